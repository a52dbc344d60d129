#pragma once
// Share content for the "lwsession" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialLWSessionData : CVSocialSnsData {
    CVSocialLWSessionData();
    std::optional<std::string> url;
};
