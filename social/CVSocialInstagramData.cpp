/*
 * Tags share content as "instagram" through the base class constructor.
 */
#include "social/CVSocialInstagramData.h"

CVSocialInstagramData::CVSocialInstagramData()
    : CVSocialSnsData("instagram")
{
}
