/*
 * Plays the alert sound if its switch is on, reading the settings at each call so that a change
 * applies to the next alert.
 */
#include "shell/AlertSound.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/SystemSound.h"

void AlertSound::play()
{
    if (ns::UserDefaults::standard().stringForKey("Flage") != "1")
        return;
    svc::SystemSound::play(chosenSoundId());
}

unsigned AlertSound::chosenSoundId()
{
    ns::Value music = ns::UserDefaults::standard().objectForKey("MUSIC_KEY");
    long long sound = music.is_number_integer() ? music.get<long long>()
                                                : ns::intValue(music.is_string() ? music.get<std::string>() : "");
    // A stored 1005 is used as it is; 0 or -3 gives the default.
    return sound > 0 ? static_cast<unsigned>(sound) : kDefaultSoundId;
}
