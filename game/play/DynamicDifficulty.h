// Dynamic difficulty: the controller that moves each phrase up or down a
// level from how well its earlier iterations were played, with its tables
// ("NDD.<arrangement type>", else "NDD.Default"), the repetitions it keeps in
// the player's profile, and the instant level-up probe.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/play/ChartRecords.h"
#include "game/play/NoteQuery.h"

class TQArrangementProgress;
class TQSongData;
class ITQGameEntityPort;

// One table set of the content database.
struct TQDifficultyTables {
    TQArray<float> levelUpRepetitions;  // index: level; its size is the level count
    TQArray<float> levelDownRepetitions;
    TQArray<float> persistentLevelUpMin;
    TQArray<float> persistentLevelUpMax;
    TQArray<int32_t> newPhraseAverage;
    float persistentFactor = 0.5f;  // weighs both level-ups and failures
};

// The player's profile key pair; both halves 0 means no profile.
struct TQProfileKey {
    uint32_t low = 0;
    int32_t high = 0;
    bool IsEmpty() const { return low == 0 && high == 0; }
};

// The two per-level maps the profile keeps for a table set.
enum class TQRepetitionMap : int32_t { kCurrent, kLowest };

// What the controller asks of content, profile and session.
class ITQDifficultyPort {
public:
    virtual ~ITQDifficultyPort() = default;
    // The profile key pair of the player at the index; empty without a
    // signed-in profile.
    virtual TQProfileKey GetProfileKey(int32_t /*playerIndex*/) { return TQProfileKey(); }
    // The set "NDD.<name>"; false when it cannot be read whole.
    virtual bool LoadTables(const char* /*name*/, TQDifficultyTables& /*tables*/) { return false; }
    // The music service's second entity; unchanged when it has no value.
    virtual void ReadLevelChangeFlags(bool& /*levelUp*/, bool& /*levelDown*/) {}
    // Entries of the profile's difficulty entity for the table set, keyed
    // by level number; false when the profile has none yet.
    virtual bool ReadRepetitionMap(const TQProfileKey& /*key*/, const char* /*table*/,
                                   TQRepetitionMap /*map*/,
                                   std::vector<std::pair<std::string, float>>& /*entries*/) {
        return false;
    }
    virtual void WriteRepetitionMap(const TQProfileKey& /*key*/, const char* /*table*/,
                                    TQRepetitionMap /*map*/, const TQArray<float>& /*values*/) {}
    // The profile has no current map for the table set yet (an arrangement
    // the player starts for the first time): the port gives it its starting
    // map. True when one was made.
    virtual bool AssignStartingLevels(const TQProfileKey& /*key*/, const char* /*table*/) {
        return false;
    }
};

// The work record of one update.
struct TQDifficultyUpdate {
    int32_t iteration = -1;
    int32_t nextIteration = -1;  // out
    int32_t fixedLevel = -1;     // in/out
    int32_t defaultLevel = -1;
    float hardFailAccuracy = 0.0f;
    float failAccuracy = 0.0f;
    float levelUpAccuracy = 0.0f;
    bool eventsAllowed = false;
    ITQGameEntityPort* entity = nullptr;  // null: no events
};

enum TQIterationStatus : int32_t {
    kIterationNone = 0,
    kIterationGood = 1,
    kIterationWeak = 2,
    kIterationLevelUpNow = 3,
    kIterationLevelDownNow = 4,
    kIterationInstantMax = 5,
};

class TQDynamicDifficulty {
public:
    static constexpr int32_t kDefaultLevelCount = 32;

    // The port outlives the controller.
    explicit TQDynamicDifficulty(ITQDifficultyPort& port);
    virtual ~TQDynamicDifficulty() = default;

    virtual void Init(TQArrangementProgress& progress);
    virtual void RecomputeRepetitionsNeeded();
    virtual void Update(TQArrangementProgress& progress, TQDifficultyUpdate& record);
    // False (and the controller without tables) when neither the set of the
    // chart's arrangement type nor "Default" can be read.
    virtual bool LoadProfile(const TQProfileKey& key, TQArrangementProgress& progress);
    virtual void SaveProfile(const TQProfileKey& key, TQArrangementProgress& progress);
    virtual void Probe(const TQInstrumentDescriptor& instrument, TQArrangementProgress& progress,
                       float t, int32_t iteration, int32_t inputCode, int32_t tuningCode);
    virtual void MarkIteration(TQArrangementProgress& progress, int32_t phrase, int32_t iteration);

    // Reads the set for tableName, else "Default".
    bool LoadTables();
    bool HasTables() const { return !tables.levelUpRepetitions.empty(); }

    // ---- Table operations
    int32_t SkipEmptyLevels(int32_t level) const;
    // Repetitions needed to leave the level upwards; at least 1.
    int32_t GetLevelSpan(int32_t level) const;
    // Repetitions (negative) that take the level down.
    int32_t GetRatio(int32_t level) const;
    std::pair<float, float> GetWeights(int32_t level) const;
    void CountLevelUp(int32_t phrase, const TQArrangementProgress& progress);
    void CountFailure(int32_t phrase, const TQArrangementProgress& progress);
    int32_t CapLevel(int32_t level) const;
    void ApplyRepetitions(int32_t maximum, int32_t& repetitions, int32_t& level) const;

    // ---- State
    bool levelUpEnabled = true;
    bool levelDownEnabled = true;
    TQArray<float> repetitionsNeeded;
    TQArray<int32_t> levelUpCounts;
    TQArray<int32_t> failCounts;
    int32_t baseLevel = -1;
    int32_t currentMaxLevel = -1;
    int32_t levelCount = kDefaultLevelCount;
    bool usePersistentTable = false;
    bool allowInstantLevelUp = false;
    std::string tableName;
    TQDifficultyTables tables;
    float upFactor = 0.5f;
    float downFactor = 0.5f;
    TQDifficultyUpdate lastUpdate;
    int32_t currentIteration = -1;
    int32_t previousIteration = -1;
    struct IterationStatus {
        int32_t status = kIterationNone;
        int32_t repetitions = 0;
        bool instantLevelUp = false;
        bool finished = false;
    };
    std::vector<IterationStatus> iterationStatus;
    struct PhraseSnapshot {
        int32_t level = -1;
        int32_t controllerValue = 0;
    };
    std::vector<PhraseSnapshot> phraseSnapshot;
    int32_t probeIteration = -1;
    int32_t probePhrase = -1;
    std::vector<bool> probeHits;

private:
    // The highest level a table index may take: one below the level count.
    int32_t TopTableLevel() const { return levelCount - 1; }
    // Where a phrase not yet played starts at song iteration i.
    int32_t NewPhraseStart(const TQArrangementProgress& progress, int32_t i,
                           int32_t phraseMax) const;
    void FinishIteration(TQArrangementProgress& progress, int32_t i);
    void RaiseDifficultyEvent(const TQArrangementProgress& progress,
                              const TQDifficultyUpdate& record);
    bool IsArticulation() const;

    ITQDifficultyPort& m_port;
};

// Reads a table set from a content-database object; the members are read in
// their order and the first missing one fails the whole set.
class JSONObject;
bool TQReadDifficultyTables(const JSONObject* object, TQDifficultyTables& tables);
