#pragma once
// The live-flash alert sound, shared by the start-up and the live-flash
// screen: it sounds only while "Flage" is "1", with the sound id the user
// chose ("MUSIC_KEY", a number or its text), or the default one.

class AlertSound {
public:
    // Plays when no alert sound was chosen.
    static constexpr unsigned kDefaultSoundId = 1007;

    static void play();
    // The id play() would sound now.
    static unsigned chosenSoundId();
};
