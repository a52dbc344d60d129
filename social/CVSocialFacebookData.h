#pragma once
// Share content for the "facebook" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialFacebookData : CVSocialSnsData {
    CVSocialFacebookData();
    std::optional<std::string> title, url;
};
