#pragma once
// Share content for the "mgtimeline" platform.

#include "social/CVSocialMingleFields.h"
#include "social/CVSocialSnsData.h"

struct CVSocialMingleTimelineData : CVSocialSnsData, CVSocialMingleFields {
    CVSocialMingleTimelineData();
};
