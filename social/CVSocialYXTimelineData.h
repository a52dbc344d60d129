#pragma once
// Share content for the "yxtimeline" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialYXTimelineData : CVSocialSnsData {
    CVSocialYXTimelineData();
    int yxMessageType { 0 };
    std::optional<std::string> url;
};
