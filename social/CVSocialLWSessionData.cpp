/*
 * Names the content "lwsession" through the base; url starts unset.
 */
#include "social/CVSocialLWSessionData.h"

CVSocialLWSessionData::CVSocialLWSessionData()
    : CVSocialSnsData("lwsession")
{
}
