// Whether an event's songs are qualified, the Play Next items a new or a
// changed set list needs, and the crediting of an event's song points.
//
// A set-list song counts as unqualified for as long as the player's Play
// Next list holds its "EventUnqualifiedSong(<event>,<song>)" item; an encore
// is qualified by its latest score reaching its target. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/events/TQEventRecords.h"

namespace eventids {
constexpr uint32_t kScoresPublished = 0x3B5E2C71;  // Boolean, event
}  // namespace eventids

namespace TQEvents {

bool IsEventSongQualified(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                          uint32_t eventId);
// True when the asset id cannot be read or the player has no score of it.
bool HasNoScore(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player);
// The latest score is below the song's target ("TargetScoreUnplugged" in
// master mode), or there is nothing to compare; false for a song without
// points or asset id.
bool IsBelowTarget(ITQPlayNextWorld& world, tun::Entity* eventSong, int32_t player);
// The same against "TargetScore" for a song given by its asset id.
bool IsSongBelowTarget(ITQPlayNextWorld& world, const char* assetIdText, int32_t player);

// The untried and unqualified items of the added songs; the other songs'
// unqualified items take their points and the event's master mode.
void QueueSetListQualification(ITQPlayNextWorld& world,
                               const std::vector<tov::utf8string>& added, int32_t player,
                               uint32_t eventId);
// The event's own item, then every set-list song's; the event item is
// qualified at once when no song needed one.
void QueueNewEventQualification(ITQPlayNextWorld& world, tun::Entity* event, int32_t player);
// After a set-list change the event item waits for its songs again.
void MarkEventUnqualified(ITQPlayNextWorld& world, uint32_t eventId, int32_t player);

// Credits every event song's points once: each song's improvement over the
// player's best as its score is booked, the rest in one sum. A second call
// for the same event credits nothing and answers true; false without the
// event.
bool PublishEventScores(ITQPlayNextWorld& world, int32_t player, uint32_t eventId);

}  // namespace TQEvents
