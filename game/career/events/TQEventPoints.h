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
constexpr uint32_t kHasDecreaseBaseline = 0xE19A466E;    // Boolean, event song
constexpr uint32_t kDecreaseBaselinePlays = 0x69DD4D6A;  // UInt32, event song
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

// ---- Lowering a song's points for a struggling player.
// The best recent score plus 100, never below 1000; allowed when the
// current points are above 1000 and the proposal is below them less 100.
bool ProposeLoweredCQP(uint64_t bestRecentScore, uint32_t current, uint32_t& proposal);
// The best of the player's last three recorded scores of the song.
bool GetBestRecentScore(ITQPlayNextWorld& world, const tov::ID128& song, int32_t player,
                        uint64_t& score);
// The song's plays since its baseline; the first call sets the baseline
// (the current play count) and answers false.
bool GetPlaysSinceBaseline(ITQPlayNextWorld& world, uint32_t eventId, int32_t player,
                           const char* assetIdText, const tov::ID128& song, uint32_t& count);
// Not in master mode, with the song's unqualified item, the numbers
// allowing it and three plays since the baseline.
bool IsDecreasingCQPAllowed(ITQPlayNextWorld& world, const char* assetIdText, int32_t player,
                            uint32_t eventId);
// Lowers the song's points (and its unqualified item's) when the numbers
// allow it, and takes the play count as the new baseline.
void DecreaseCQP(ITQPlayNextWorld& world, int32_t player, uint32_t eventId,
                 const char* assetIdText);

}  // namespace TQEvents
