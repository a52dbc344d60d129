/*
 * Hands out the one process-wide settings object and makes separately owned copies, so that
 * changing a copy leaves the shared defaults alone.
 */
#include "social/platforms/CVSocialToastSettings.h"

CVSocialToastSettings& CVSocialToastSettings::getSharedSettings()
{
    static CVSocialToastSettings shared;
    return shared;
}

std::unique_ptr<CVSocialToastSettings> CVSocialToastSettings::copy() const
{
    auto copied = std::make_unique<CVSocialToastSettings>();
    copied->gravity = gravity;
    copied->duration = duration;
    copied->postition = postition;
    copied->isHidden = isHidden;
    return copied;
}
