/*
 * Names the content "lwtimeline" through the base; url starts unset.
 */
#include "social/CVSocialLWTimelineData.h"

CVSocialLWTimelineData::CVSocialLWTimelineData()
    : CVSocialSnsData("lwtimeline")
{
}
