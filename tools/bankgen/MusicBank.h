// The music bank: a music switch and a playlist container over segments of
// two tones, to load the music nodes from the command line
// (`fv_bankgen music`) and in the tools' tests.
//   Mood  a music switch on the switch group "Intensity" at 120 beats per
//         minute in 4/4: "Calm" (the default) plays the segment Calm,
//         "Tense" the segment Tense; a change waits for the next bar and
//         fades over 100 ms. A stinger on the trigger "Hit" plays Sting.
//   Song  a playlist container: Verse, then a group playing Chorus or
//         Verse at random, twice over.
#pragma once

#include <string>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

inline constexpr const char* kMusicSwitchGroup = "Intensity";
inline constexpr const char* kMusicSwitchCalm = "Calm";
inline constexpr const char* kMusicSwitchTense = "Tense";

BankDescription MakeMusicBank(const std::string& name = "Music");

}  // namespace bankgen
