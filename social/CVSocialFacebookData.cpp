/*
 * Hands the name "facebook" to the base; title and url start unset.
 */
#include "social/CVSocialFacebookData.h"

CVSocialFacebookData::CVSocialFacebookData()
    : CVSocialSnsData("facebook")
{
}
