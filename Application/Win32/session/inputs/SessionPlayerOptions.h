// The players' stored options and guitar class, as the content database
// holds them in the players' profiles ("Options" of profile 0 or 1). Without
// a session, a database or the option, the reads answer false and leave the
// value alone; the guitar class is then 1 (a standard guitar).
//
// Main thread only.
#pragma once

#include <cstdint>

bool TQReadPlayerOptionFloat(int32_t player, const char* name, float& value);
bool TQReadPlayerOptionBool(int32_t player, const char* name, bool& value);
// False when the profile has no options to write into.
bool TQWritePlayerOptionNumber(int32_t player, const char* name, double value);
// 1 standard guitar, 2 bass.
int32_t TQGetPlayerGuitarClass(int32_t player);
