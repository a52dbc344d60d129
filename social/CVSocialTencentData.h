#pragma once
// Share content for the "tencent" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialTencentData : CVSocialSnsData {
    CVSocialTencentData();
    std::optional<std::string> title, author;
};
