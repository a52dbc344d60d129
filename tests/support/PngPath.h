#pragma once
// Where a test writes the PNGs a person looks at: $BRENMOOR_PNG_DIR when set,
// else the test's home.

#include <string>

namespace testsupport {

std::string pngPath(const std::string& name);

}  // namespace testsupport
