/*
 * Hands the base its fixed platform name, so callers supply none.
 */
#include "social/CVSocialYXTimelineData.h"

CVSocialYXTimelineData::CVSocialYXTimelineData()
    : CVSocialSnsData("yxtimeline")
{
}
