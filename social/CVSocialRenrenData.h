#pragma once
// Share content for the "renren" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialRenrenData : CVSocialSnsData {
    CVSocialRenrenData();
    std::optional<std::string> url, appName;
};
