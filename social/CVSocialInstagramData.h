#pragma once
// Share content for the "instagram" platform.

#include "social/CVSocialSnsData.h"

struct CVSocialInstagramData : CVSocialSnsData {
    CVSocialInstagramData();
};
