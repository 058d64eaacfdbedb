// The qualification points of an event's songs (CQPRequired): the score a
// player must reach on a song to qualify it, from the song's phrase
// iterations at levels derived from the player's own and from the song's
// difficulty ratings, raised to the next multiple of 100; their sum over a
// set list and the event's thresholds derived from it.
//
// Song attributes are outside input: a number that is NaN or infinite reads
// as absent. Main thread only.
#pragma once

#include <cstdint>

#include "game/career/events/TQEventRecords.h"

namespace eventids {
constexpr uint32_t kMinimumPoints = 0x9C194AEF;          // UInt32, event
constexpr uint32_t kMinimumPointsReduced = 0x7D309D57;   // UInt32, event
constexpr uint32_t kMinimumPointsOverride = 0x7C39A600;  // UInt32, event
constexpr uint32_t kHasEncore = 0xF7063939;              // Boolean, event
constexpr uint32_t kEncorePointsRequired = 0x871D87E2;   // UInt32, event
}  // namespace eventids

namespace TQEvents {

// False (out untouched) without "Phrases", a "PhraseIterations" array, or
// with an iteration that has no usable "PhraseIndex", a negative
// "MaxDifficulty" or no score at its level.
bool ComputeCQPFromAttributes(ITQPlayNextWorld& world, uint32_t& cqp, int32_t player,
                              const tov::ID128& song, const JSONObject& attributes);
bool ComputeSongCQP(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                    uint32_t& cqp);
// The set list's CQPRequired summed (32-bit); false, with the partial sum,
// when a song or its value cannot be read.
bool SumSetListCQP(ITQPlayNextWorld& world, tun::Entity* event, uint32_t& sum);
void UpdateMinimumPoints(ITQPlayNextWorld& world, tun::Entity* event);
// 85 % of the sum, truncated.
void UpdateMinimumPointsReduced(ITQPlayNextWorld& world, tun::Entity* event);
// Only for an event with an encore: the smaller of 120 % of the sum and
// 85 % of the set list's songs at the encore song's target score.
void UpdateEncorePointsRequired(ITQPlayNextWorld& world, tun::Entity* event,
                                const JSONObject* encoreAttributes);
bool GetEventSongCQP(ITQPlayNextWorld& world, uint32_t eventId, int32_t player,
                     const char* assetIdText, uint32_t& cqp);
// The song in the first open event whose set list holds it.
bool GetAnyEventSongCQP(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                        uint32_t& cqp);

}  // namespace TQEvents
