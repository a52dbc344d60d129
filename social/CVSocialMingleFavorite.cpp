/*
 * Passes "mgfavorate" to the base; the Mingle fields keep their defaults.
 */
#include "social/CVSocialMingleFavorite.h"

CVSocialMingleFavorite::CVSocialMingleFavorite()
    : CVSocialSnsData("mgfavorate")
{
}
