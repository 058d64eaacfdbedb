// What events pay out: a guitar chosen by the points the player brings (the
// scripts unlock and present it), a rare pedal for an encore and a song for
// a double encore (both unlocked here). Each picks among the catalog entries
// still locked for the player. Main thread only.
#pragma once

#include <cstdint>

#include "game/career/events/TQEventRecords.h"

namespace TQEvents {

// The first locked guitar of the player's class in the category whose
// points range holds the points (category 0 when none does); else the first
// of the category with the most locked guitars of the class. False when no
// locked guitar of the class takes part.
bool SelectGuitarReward(ITQPlayNextWorld& world, int32_t player, uint64_t points,
                        tov::utf8string& key);
// The locked rare pedal of the lowest "UnlockOrder" (-1 when absent;
// catalog order among equals).
void UnlockRarePedalReward(ITQPlayNextWorld& world, int32_t player);
// One locked song key at random (the anthem avoided when there is a choice,
// and always for a bass player), with its arrangements' unlock keys.
void UnlockSongReward(ITQPlayNextWorld& world, int32_t player);

}  // namespace TQEvents
