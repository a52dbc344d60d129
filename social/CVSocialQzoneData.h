#pragma once
// Share content for the "qzone" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialQzoneData : CVSocialSnsData {
    CVSocialQzoneData();
    std::optional<std::string> title, url;
};
