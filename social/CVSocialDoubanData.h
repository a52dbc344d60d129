#pragma once
// Share content for the "douban" platform.

#include "social/CVSocialSnsData.h"

struct CVSocialDoubanData : CVSocialSnsData {
    CVSocialDoubanData();
};
