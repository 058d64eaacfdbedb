// Progression points with their cap and awards, the rank ladders, and the
// accuracy histories with their technique awards: the player statistics
// object is the profile's "Stats" (Standard) or "StatsBass" (Bass).
#pragma once

#include <cstdint>

#include "game/career/TQCareerWorld.h"

namespace tov {
struct ID128;
}

namespace TQStats {

// ---- Points (the class's points never pass "MaximumFretvaultPoints").
// Adds under the cap of the player's class; the session and the rank are
// brought up to date also when nothing was added; "FretvaultPointsAdded"
// goes to "Header" only when something was.
void AddFretvaultPoints(ITQCareerWorld& world, int32_t player, uint64_t amount,
                        const char* reason);
uint64_t GetFretvaultPoints(ITQCareerWorld& world, int32_t player, int32_t guitarClass);
JSONObjectPtr FindPointsAward(ITQCareerWorld& world, const char* key);
bool HasEarnedPointsKey(ITQCareerWorld& world, int32_t player, const char* key);
void MarkPointsKeyEarned(ITQCareerWorld& world, int32_t player, const char* key);
void AddRepeatablePointsFromTemplate(ITQCareerWorld& world, int32_t player, const char* key);
void AddPointsFromTemplate(ITQCareerWorld& world, int32_t player, const char* key);
void AddPointsOnce(ITQCareerWorld& world, uint64_t amount, const char* key, int32_t player);
// Award keys from scripts: at most 256 bytes, no control characters.
bool IsAcceptableAwardKey(const char* key);

// ---- Ranks ("Ranks" for Standard, "RanksBass" for Bass).
void InitRank(ITQCareerWorld& world, int32_t player, int32_t guitarClass);
// -1 when the player has no rank record.
int32_t GetRankIndex(ITQCareerWorld& world, int32_t player);
int32_t GetRankIndex(ITQCareerWorld& world, int32_t player, int32_t guitarClass);
void UpdateRank(ITQCareerWorld& world, int32_t player, int32_t guitarClass);

// ---- Accuracy histories and technique awards.
void AddAccuracyHistory(ITQCareerWorld& world, int32_t player, const char* kind, float accuracy);
void RecordAccuracy(ITQCareerWorld& world, const char* kind, int32_t player, float accuracy,
                    const tov::ID128& song);
void AddTechniqueHits(ITQCareerWorld& world, int32_t player, const char* technique, uint32_t hits);
void AwardAveragePhraseLevel(ITQCareerWorld& world, int32_t player, float average,
                             const tov::ID128& song);
// One more "QualifiedSongs" in the class's statistics (a missing, NaN or
// lower count starts at 1).
void AddQualifiedSong(ITQCareerWorld& world, int32_t player, int32_t guitarClass);

}  // namespace TQStats
