#pragma once
// Where the application's resources live: the folder named by
// BRENMOOR_RESOURCES when it is set and not empty, else the build tree's
// resources folder. Read anew at each call.

#include <string>

namespace ns {

std::string resourcesFolder();

}  // namespace ns
