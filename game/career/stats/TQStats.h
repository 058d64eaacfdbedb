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


// ---- Records after a song ("BestStreak", "HighestPhraseLevel",
// "HighestSoloSectionLevel", "HighestScore" of the class's statistics), with
// their timeline points where the configuration's thresholds are reached.
void RecordBestStreak(ITQCareerWorld& world, int32_t player, uint32_t streak,
                      const tov::ID128& song);
void RecordHighestPhraseLevel(ITQCareerWorld& world, int32_t player, uint32_t level,
                              const char* phraseName, const tov::ID128& song);
void RecordSoloSectionLevel(ITQCareerWorld& world, int32_t player, uint32_t level,
                            const char* sectionName, int32_t sectionNumber,
                            const tov::ID128& song);
// The score record, the mastery milestones and achievements, then song
// mastery and the technique challenge. Scores saturate to 32 bits.
void ProcessSongScore(ITQCareerWorld& world, int32_t player, const tov::ID128& song, double score,
                      double previousHigh, double currentHigh);

// ---- Song mastery.
void ProcessSongMastery(ITQCareerWorld& world, int32_t player, int32_t guitarClass, uint32_t score,
                        const tov::ID128& song);
bool IsArrangementPlayable(ITQCareerWorld& world, int32_t player, int32_t guitarClass,
                           const JSONObject* attributes);
// False also for a catalogue without any arrangement that counts: "every
// song mastered" needs one mastered song.
bool AreAllSongsMastered(ITQCareerWorld& world, int32_t player, int32_t guitarClass);

// ---- Technique challenges.
void RecordTechniqueScore(ITQCareerWorld& world, int32_t player, int32_t score,
                          const tov::ID128& song);

// ---- Player statistics.
void RefreshProgressStatistics(ITQCareerWorld& world, int32_t player);
void UpdateSongStatistics(ITQCareerWorld& world, int32_t player);
// A played song joins the profile's "SongsSave.SongTable", which the song
// statistics, the events and the encores read: its entry (made for the song
// when missing) counts the play in "PlayedCount", keeps the ten latest
// "Scores" and the best as "HighScore", and is marked "Unplugged" once a
// score reaches the unplugged mastery's 200000. A score that is no finite
// number counts as 0.
void BookSongPlayed(ITQCareerWorld& world, int32_t player, const tov::ID128& song, double score);
uint32_t CountPlayableArrangements(ITQCareerWorld& world, int32_t player, int32_t guitarClass);
void UpdateAchievementsEarned(ITQCareerWorld& world, int32_t player);
void UpdateShowsPlayed(ITQCareerWorld& world, int32_t player);
// The play timer of player 0, kept in "Transient"."PlayTimer.0.StartTimestamp".
void StartPlayTimer(ITQCareerWorld& world);
void StopPlayTimer(ITQCareerWorld& world);

// ---- Gear won.
void UpdateGearWonCounts(ITQCareerWorld& world, int32_t player, int32_t guitarClass);

// ---- Achievements from unlocks and gear counts.
void OnUnlockGranted(ITQCareerWorld& world, int32_t guitarClass, int32_t player, const char* key);
void ObtainRankAchievement(ITQCareerWorld& world, int32_t player, int32_t rankStep);
void CheckGearAchievement(ITQCareerWorld& world, int32_t guitarClass, int32_t player);
void CheckBassGearAchievement(ITQCareerWorld& world, int32_t guitarClass, int32_t player);

}  // namespace TQStats
