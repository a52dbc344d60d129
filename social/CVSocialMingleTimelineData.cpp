/*
 * Passes "mgtimeline" to the base; the Mingle fields keep their defaults.
 */
#include "social/CVSocialMingleTimelineData.h"

CVSocialMingleTimelineData::CVSocialMingleTimelineData()
    : CVSocialSnsData("mgtimeline")
{
}
