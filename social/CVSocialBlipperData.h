#pragma once
// Share content for the "blipper" platform.

#include "social/CVSocialSnsData.h"

struct CVSocialBlipperData : CVSocialSnsData {
    CVSocialBlipperData();
};
