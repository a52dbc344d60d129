/*
 * Passes "mgsession" to the base; the Mingle fields keep their defaults.
 */
#include "social/CVSocialMingleSessionData.h"

CVSocialMingleSessionData::CVSocialMingleSessionData()
    : CVSocialSnsData("mgsession")
{
}
