// Gear, tones and venues won: cabinet families, the unlocks an authentic
// song tone brings, the tone designer for downloaded gear, and the rewards
// of a finished arcade game.
#pragma once

#include <cstdint>

#include "game/career/TQCareerWorld.h"
#include "tov/Strings/utf8string.h"

namespace TQRewards {

// Both out-arguments are needed; nothing is done when either is missing.
void CountCabinetsWon(ITQCareerWorld& world, int32_t player, int32_t guitarClass, uint32_t* won,
                      uint32_t* total);
// The key cut before its second-to-last underscore (Cabinet_A_B_C gives
// Cabinet_A); empty for a key with fewer than two underscores.
tov::utf8string GetCabinetGroupKey(const char* unlockKey);
void UnlockCabinetGroup(ITQCareerWorld& world, int32_t player, const char* groupKey);
void ProcessToneUnlocks(ITQCareerWorld& world, const char* presetKey, int32_t player);
void GrantToneDesignerForDownloadedGear(ITQCareerWorld& world);
// Gear records and presets by "Key", without regard to case.
JSONObjectPtr FindPedal(ITQCareerWorld& world, const char* key);
JSONObjectPtr FindTonePreset(ITQCareerWorld& world, const char* key);

// The arcade game of that exact name, or null.
JSONObjectPtr FindStrumfairGame(ITQCareerWorld& world, const char* name);
void OnStrumfairGameCompleted(ITQCareerWorld& world, const char* name, int32_t player);

}  // namespace TQRewards
