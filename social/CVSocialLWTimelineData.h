#pragma once
// Share content for the "lwtimeline" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialLWTimelineData : CVSocialSnsData {
    CVSocialLWTimelineData();
    std::optional<std::string> url;
};
