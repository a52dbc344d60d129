/*
 * Passes the name "twitter" to the base and adds no fields.
 */
#include "social/CVSocialTwitterData.h"

CVSocialTwitterData::CVSocialTwitterData()
    : CVSocialSnsData("twitter")
{
}
