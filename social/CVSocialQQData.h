#pragma once
// Share content for the "qq" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialQQData : CVSocialSnsData {
    CVSocialQQData();
    std::optional<std::string> url, title;
    int qqMessageType { 0 };
};
