/*
 * Passes the name "tencent" to the base; title and author start unset.
 */
#include "social/CVSocialTencentData.h"

CVSocialTencentData::CVSocialTencentData()
    : CVSocialSnsData("tencent")
{
}
