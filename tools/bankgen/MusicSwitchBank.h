// The music-switch bank: a music switch to hear a switch change land on the
// musical grid (`fv_bankgen music-switch`, played by fv_soundplay).
//   Play_Moods  plays the music switch Moods on the switch group "Mood" at
//               120 beats per minute in 4/4: "Calm" (the default) plays the
//               segment Calm_Bars (220 Hz), "Tense" the segment Tense_Bars
//               (330 Hz); each segment is four bars of one tone, a voice
//               per beat. A change waits for the next bar, the old segment
//               fading out over the 100 ms before it and the new one in
//               over the 100 ms after; the first segment starts at once.
#pragma once

#include <string>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

inline constexpr const char* kMusicSwitchBankGroup = "Mood";
inline constexpr const char* kMusicSwitchBankCalm = "Calm";
inline constexpr const char* kMusicSwitchBankTense = "Tense";
inline constexpr const char* kMusicSwitchBankEvent = "Play_Moods";

BankDescription MakeMusicSwitchBank(const std::string& name = "MusicSwitch");

}  // namespace bankgen
