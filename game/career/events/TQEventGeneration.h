// New career events: the venue of the next event, the event record at that
// venue, its set list from the song manifests (one arrangement per song,
// the songs the player's open events hold left out while enough others
// remain), master mode, encores, totals, title, Play Next entries and the
// statistics later generations read.
//
// A venue already in use (the last played, those of the open events) is
// avoided: it ranks below every unused venue, so it is chosen only when no
// other venue accepts the player's points. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/events/TQEventRecords.h"

namespace eventids {
constexpr uint32_t kEventType = 0x0012FE84;  // String, event
}  // namespace eventids

namespace TQEvents {

// Some element of "FretvaultPointsRanges" has Minimum <= points < Maximum.
bool VenueAcceptsPoints(const JSONObject& venue, uint64_t points);
// A manifest entry taken for a set list: its "PersistentID" text, the id
// parsed from it and its ordering key.
struct TQSetListCandidate {
    tov::utf8string text;
    float score = 0.0f;
    tov::ID128 song;
};
// Each candidate's song ordering key (its id already parsed from the text),
// then the highest key first; ties come out in any order.
void ScoreAndSortSongCandidates(ITQPlayNextWorld& world, int32_t player,
                                std::vector<TQSetListCandidate>& candidates);
bool ChooseVenueForNewEvent(ITQPlayNextWorld& world, int32_t player, tov::utf8string& venueKey);
// True also when fewer songs than the size, or none, could be added; false
// without a size for the player.
bool BuildEventSetList(ITQPlayNextWorld& world, int32_t player, tun::Entity* event);
void CreditEventVenue(ITQPlayNextWorld& world, tun::Entity* event, int32_t player);
void RecordNewEventStatistics(ITQPlayNextWorld& world, int32_t player, int32_t guitarClass,
                              tun::Entity* event);
// A failed set list leaves no event behind (the id stays taken).
bool GenerateEventAtVenue(ITQPlayNextWorld& world, int32_t player, const char* venueKey);

}  // namespace TQEvents
