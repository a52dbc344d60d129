/*
 * Fixes the platform name with which the base is built.
 */
#include "social/CVSocialBlipperData.h"

CVSocialBlipperData::CVSocialBlipperData()
    : CVSocialSnsData("blipper")
{
}
