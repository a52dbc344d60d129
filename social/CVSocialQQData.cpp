/*
 * Names the content "qq" through the base; qqMessageType starts at 0.
 */
#include "social/CVSocialQQData.h"

CVSocialQQData::CVSocialQQData()
    : CVSocialSnsData("qq")
{
}
