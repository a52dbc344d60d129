/*
 * Names the content "sms" through the base and adds nothing else here.
 */
#include "social/CVSocialSmsData.h"

CVSocialSmsData::CVSocialSmsData()
    : CVSocialSnsData("sms")
{
}
