/*
 * Names the content "renren"; url and appName start unset.
 */
#include "social/CVSocialRenrenData.h"

CVSocialRenrenData::CVSocialRenrenData()
    : CVSocialSnsData("renren")
{
}
