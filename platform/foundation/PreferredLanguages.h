#pragma once
// The user's languages, most preferred first: the setting
// "device.preferredLanguages", else the locale environment ("zh_CN.UTF-8"
// reads as "zh-CN"), else "en".

#include <string>
#include <vector>

namespace ns {

std::vector<std::string> preferredLanguages();

}  // namespace ns
