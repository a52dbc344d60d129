/*
 * Hands the name "email" to the base; the subject starts unset.
 */
#include "social/CVSocialEmailData.h"

CVSocialEmailData::CVSocialEmailData()
    : CVSocialSnsData("email")
{
}
