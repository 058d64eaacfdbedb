// The session's side of the career: the world the career reaches the game
// through (the content database, the players' guitar classes, the wall
// clock), and the career port that the data modules use, installed while
// the music service lives.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/career/TQCareerWorld.h"
#include "game/play/SongFlowPorts.h"
#include "tov/Strings/utf8string.h"

class JSONObject;

class TQSessionCareerWorld final : public ITQCareerWorld {
public:
    DatabaseService* GetDatabase() override;
    int32_t GetPlayerGuitarClass(int32_t player) override;
    double NowSeconds() override;
    bool ObtainAchievement(int32_t player, int32_t id) override;
    bool GetPlayerOptionBool(int32_t player, const char* name) override;
    void CompletePlayNextCommand(int32_t player, const char* command) override;
};

// The song flow's statistics in the session: a better score's points, the
// accuracies, technique hits, the average level and the points awards go to
// the career (TQStats) of the session's world, and so do the records (the
// best streak, the highest phrase and solo section levels and the score
// with its mastery and technique challenge).
class TQSessionStatistics final : public ITQStatistics {
public:
    explicit TQSessionStatistics(ITQCareerWorld& world) : m_world(world) {}
    void AddSongPoints(int32_t playerIndex, uint64_t points) override;
    void ReportLongestStreak(int32_t playerIndex, const tov::ID128& song, int32_t streak) override;
    void ReportHighestPhraseLevel(int32_t playerIndex, const tov::ID128& song, int32_t level,
                                  const char* phrase) override;
    void ReportSoloSection(int32_t playerIndex, const tov::ID128& song, const char* name,
                           int32_t number, int32_t average) override;
    void ReportHighScore(int32_t playerIndex, const tov::ID128& song, uint64_t score,
                         uint64_t previousBest, uint64_t newBest) override;
    void ReportAveragePhraseLevel(int32_t playerIndex, const tov::ID128& song,
                                  float average) override;
    void ReportAccuracy(int32_t playerIndex, const tov::ID128& song, const char* name,
                        float ratio) override;
    void AddTechniqueHits(int32_t playerIndex, const char* name, uint32_t count) override;
    void AddPointsFromTemplate(int32_t playerIndex, const char* name) override;
    // The session's music manager hears the crowd's minimum density.
    void UpdateCrowdDensity(int32_t playerIndex) override;

private:
    ITQCareerWorld& m_world;
};

// Sets the career port of the data modules to the session's career, and
// back to the default.
void TQInstallSessionCareer();
void TQRemoveSessionCareer();
ITQCareerWorld& TQGetSessionCareerWorld();
// A player's profile became ready: both guitar classes get their first rank
// and both timelines a running session.
void TQSessionCareerProfileReady(int32_t player);
// The bass content came in: the player's tones and guitar are checked again
// (the bass tone slots too).
void TQSessionCareerBassContentReady(int32_t player);
// The points award of that key ("FVPAwards.Entries"), paid once per profile
// or every time; keys from scripts over 256 bytes or with control
// characters are refused.
void TQSessionAddAwardPoints(int32_t player, const char* key, bool once);

// ---- What a headless run shows of the career.
// The profile's "FretvaultPoints" (the total over both classes); 0 without
// a profile.
uint64_t TQSessionCareerPoints(ITQCareerWorld& world, int32_t player);
// "career: player <n> +<added> points (<total>), rank <index> <name>,
// <count> timeline points" for the player's current class; `before` is the
// total the song started from.
tov::utf8string TQDescribeSessionCareer(ITQCareerWorld& world, int32_t player, uint64_t before);
// "career: records: score <s>, streak <n>, phrase level <l>; unlocked <key>,
// ..." for the player's current class: the records and the player's unlocks,
// recorded then pending ("nothing" without any).
tov::utf8string TQDescribeSessionRecords(ITQCareerWorld& world, int32_t player);
// The career-owned members of a profile, copied by name into `career` when
// the profile holds them.
void TQCopyCareerMembers(const JSONObject* profile, JSONObject& career);
