#pragma once
// Share content for the "email" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialEmailData : CVSocialSnsData {
    CVSocialEmailData();
    std::optional<std::string> title;  // the mail's subject
};
