/*
 * Hands the base its fixed platform name, so callers supply none.
 */
#include "social/CVSocialYXSessionData.h"

CVSocialYXSessionData::CVSocialYXSessionData()
    : CVSocialSnsData("yxsession")
{
}
