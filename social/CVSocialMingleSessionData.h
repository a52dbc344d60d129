#pragma once
// Share content for the "mgsession" platform.

#include "social/CVSocialMingleFields.h"
#include "social/CVSocialSnsData.h"

struct CVSocialMingleSessionData : CVSocialSnsData, CVSocialMingleFields {
    CVSocialMingleSessionData();
};
