#pragma once
// Share content for the "twitter" platform.

#include "social/CVSocialSnsData.h"

struct CVSocialTwitterData : CVSocialSnsData {
    CVSocialTwitterData();
};
