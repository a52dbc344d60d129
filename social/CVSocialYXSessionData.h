#pragma once
// Share content for the "yxsession" platform.

#include "social/CVSocialSnsData.h"

#include <optional>
#include <string>

struct CVSocialYXSessionData : CVSocialSnsData {
    CVSocialYXSessionData();
    int yxMessageType { 0 };
    std::optional<std::string> url;
};
