// Applying a new set list to an open event (everything that depends on
// the list recomputed, the Play Next list kept in step) and keeping the
// player's guitar class supplied with an open event. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONArray.h"
#include "game/career/events/TQEventRecords.h"

namespace TQEvents {

// False for an event that is not open or a list holding the same songs.
bool UpdateEventSetList(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                        const std::vector<tov::utf8string>& setList);
// The array's texts in order; an empty array, or one with an element that
// is no string (refused whole, logged), changes nothing.
bool ModifySongs(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                 const JSONArray& songs);
// Nothing while the class has an open event; else an event at the chosen
// venue. The master event item is looked after either way.
bool GenerateMissingEvent(ITQPlayNextWorld& world, int32_t player);

}  // namespace TQEvents
