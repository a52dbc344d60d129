#pragma once
// Share content for the "sms" platform.

#include "social/CVSocialSnsData.h"

struct CVSocialSmsData : CVSocialSnsData {
    CVSocialSmsData();
};
