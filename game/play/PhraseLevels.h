// The level every phrase iteration plays at, as the song game keeps it: one
// fixed level when dynamic difficulty is off, the controller's levels when it
// is on; the cache the highway reads, and the summary the sound engine and
// the note look-ahead follow.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/play/DynamicDifficulty.h"
#include "game/play/NoteBook.h"
#include "runtime/tun/Ids.h"

class ITQResultsData;
class ITQSoundPort;
class JSONObject;
namespace tun {
class Entity;
}

// Where the profile keeps each arrangement's level list.
namespace levellistprops {
constexpr uint32_t kContainer = 0xDFE884EA;  // EntityRef, profile entity
constexpr tun::FlatModelID kContainerModel = 0x0F02A5DB;
constexpr uint32_t kCurrentLists = 0xB04FABC6;    // AssocEntityRef, container
constexpr uint32_t kReferenceLists = 0xB3890D0B;  // AssocEntityRef, container
constexpr tun::FlatModelID kListModel = 0x25468BDC;
constexpr uint32_t kValues = 0x380F4703;  // AssocFloat32, level list: "0" ... "50"
}  // namespace levellistprops

// Game-entity properties read with the game settings.
constexpr uint32_t kForcedLevelProperty = 0x81551A03;
constexpr uint32_t kDefaultLevelProperty = 0x26196652;
constexpr uint32_t kDynamicDifficultyActiveProperty = 0xEDF53E7A;
constexpr uint32_t kLevelUpAccuracyProperty = 0x667F1257;
constexpr uint32_t kFailAccuracyProperty = 0x44EE60C3;
constexpr uint32_t kHardFailAccuracyProperty = 0xAD1DD6B6;
constexpr uint32_t kDifficultyEventsProperty = 0x4F4D6317;

// Seconds of highway shown ahead at a level: the arrangement's visual
// density at the level (the last entry above 31) / 5 x the highway scale.
float TQNoteWindow(const float density[32], int32_t level, float highwayScale);

class TQPhraseLevels : public ITQBookingHooks {
public:
    static constexpr int32_t kCachedIterations = 257;

    // The progress (with its chart) and the ports outlive the object;
    // `currentIteration` is the booking's, read at each use.
    TQPhraseLevels(TQArrangementProgress& progress, ITQDifficultyPort& port, ITQSoundPort& sound,
                   ITQGameEntityPort& entity, const int32_t& currentIteration);

    // ---- Booking hooks
    // Every frame and after every booking. The iterations' levels are set
    // again only when the fixed level, the chart or the progress's levels
    // (its level revision) changed since the last pass; otherwise only the
    // phrase ranges are taken again, from what the last pass gathered of the
    // settled iterations, and from the current iteration: a frame costs the
    // chart's phrases, not its iterations.
    void ApplyFixedLevel() override;
    void UpdatePhraseLevels(int32_t iteration) override;
    bool IsDynamicDifficultyEnabled() override;

    int32_t GetPhraseIterationLevel(int32_t i) const;
    void SetPhraseIterationLevel(int32_t i, float level);
    void SetFixedLevel();
    void UpdatePhraseLevelRanges();
    void CachePhraseLevels();
    // The cached level; fixedLevel past the cache.
    int32_t CachedLevel(int32_t i) const;
    // Counts the changes of the cached levels, so a reader of them knows
    // when what it derived from them is out of date.
    uint32_t CacheRevision() const { return m_cacheRevision; }
    void ApplyDynamicDifficulty();
    void ResetDynamicDifficulty();
    // Load the tables and the player's repetitions; without tables dynamic
    // difficulty stays off for the song.
    void LoadDifficultyProfile(const TQProfileKey& key);
    void SaveDifficultyProfile(const TQProfileKey& key);
    // Over every iteration of the chart, or only those of the range once
    // one is set (a riff game's section; first -1: the whole chart again).
    void ComputeDifficultyStats(float& highest, float& lowest, float& average) const;
    void SetStatsIterations(int32_t first, int32_t last) {
        m_statsFirst = first;
        m_statsLast = last;
    }
    void PublishDifficultySummary(bool init, float frameDelta);
    void Probe(float t, const TQInstrumentDescriptor& instrument, int32_t inputCode);

    // ---- Settings of the game entity and the profile
    int32_t forcedLevel = -1;
    int32_t defaultLevel = 0;
    int32_t secondForcedLevel = -1;  // set by the flow mode
    int32_t fixedLevel = 0;
    bool dynamicAllowed = false;  // "TQ.Profile.UseNDD"
    bool dynamicActive = false;
    float levelUpAccuracy = 100.0f;
    float failAccuracy = 0.0f;
    float hardFailAccuracy = 0.0f;
    bool eventsAllowed = false;  // the entity allows them and the song position is known
    bool audioFrozen = false;
    // ---- Look-ahead
    float noteLookAhead = 4.0f;
    float lookAheadRate = 1.0f;  // per second
    float highwayScale = 4.0f;
    float visualDensity[32];
    float previousHighest = 0.0f;
    int32_t nextWatchedIteration = -1;

    TQDynamicDifficulty controller;

    // ---- The profile's level lists (one per arrangement key under the
    // level-data container), the resets the menus offer and the starting
    // levels of an arrangement not played yet. `data` gives the entities,
    // the profiles and the content's static root; each answers without
    // change when the profile, the container or a list is missing.
    static tun::Entity* GetArrangementLevels(ITQResultsData& data, tun::EntityID profile,
                                             const char* arrangementKey);
    // The zero values at the start of the arrangement's current list.
    static bool CountLeadingZeroLevels(ITQResultsData& data, int32_t player,
                                       const char* arrangementKey, uint32_t& count);
    // Copies the current lists into the reference set, once: while the
    // reference set has keys nothing is copied.
    static void SnapshotLevels(ITQResultsData& data, int32_t player);
    static void ClearCurrentLevels(ITQResultsData& data, int32_t player);
    static void RestoreLevels(ITQResultsData& data, int32_t player);
    // Every saved phrase's current difficulty becomes min(level, its
    // highest), its counter 0.
    static void SetPhraseDifficulties(ITQResultsData& data, int32_t player, uint32_t level);
    static void ResetToLowest(ITQResultsData& data, int32_t player);
    static void ResetToHighest(ITQResultsData& data, int32_t player);
    // The first "ArrangementsPDT"."PlayerSkillLevels" entry (by
    // "ValidationOrder") the player's play count and skill vector pass
    // names the "InitialDefinitions" the new list starts from (at most 51
    // values). Null when the player has played nothing, has no lists, or no
    // entry passes.
    static tun::Entity* AssignStartingLevels(ITQResultsData& data, tun::EntityID profile,
                                             const char* arrangementKey);
    // The difficulty port's maps over the level lists: the profile entity's
    // id as the key pair, the current list of a key as its entries (false
    // without one), and values written into the current list, made with
    // the container when missing (keys "0" to "50"; values that are not
    // finite are passed over).
    static TQProfileKey ProfileKeyOf(tun::EntityID profile);
    static tun::EntityID ProfileOfKey(const TQProfileKey& key);
    static bool ReadLevelList(ITQResultsData& data, tun::EntityID profile,
                              const char* arrangementKey,
                              std::vector<std::pair<std::string, float>>& entries);
    static bool WriteLevelList(ITQResultsData& data, tun::EntityID profile,
                               const char* arrangementKey, const TQArray<float>& values);

private:
    // The level a fixed-level pass plays: forced, second forced or default.
    int32_t WantedFixedLevel() const;
    bool FixedLevelsInPlace(int32_t level) const;
    void GatherSettledRanges();
    void TakeIterationRange(int32_t phrase, int32_t last, int32_t lowest, int32_t highest);
    void CountIterationsOfPhrases() const;

    // What the last full fixed-level pass set, so the next one knows
    // whether the iterations' levels still stand.
    struct FixedPass {
        bool valid = false;
        int32_t level = 0;
        const TQSongData* chart = nullptr;
        uint64_t revision = 0;
        size_t iterations = 0;
        size_t phrases = 0;
        size_t levels = 0;
    };
    // Per phrase with settled iterations: the level of its last settled
    // iteration and the lowest and highest among them.
    struct SettledRange {
        int32_t phrase = 0;
        int32_t last = 0;
        int32_t lowest = 0;
        int32_t highest = 0;
    };

    TQArrangementProgress& m_progress;
    ITQSoundPort& m_sound;
    ITQGameEntityPort& m_entity;
    const int32_t& m_currentIteration;
    int32_t m_cache[kCachedIterations];
    uint32_t m_cacheRevision = 0;
    // What the cache was last filled from: the iterations' levels change
    // only with the progress's level revision, and the entries past them
    // are the fixed level.
    struct CacheSource {
        bool valid = false;
        uint64_t revision = 0;
        int32_t fixedLevel = 0;
    };
    CacheSource m_cacheSource;
    bool m_tablesMissing = false;
    FixedPass m_fixedPass;
    // What the log last named as prepared: a full pass that sets the same
    // level over the same chart again is not logged again.
    struct LoggedPass {
        const TQSongData* chart = nullptr;
        int32_t level = -1;
        size_t iterations = 0;
    };
    LoggedPass m_logged;
    // One log line per full fixed-level pass that prepared new levels.
    void LogPreparedLevels();
    std::vector<SettledRange> m_settledRanges;
    // Iterations per phrase index of the chart they were counted from (the
    // difficulty summary sums phrases, not iterations); a chart does not
    // change while a game plays it.
    mutable const TQSongData* m_countedChart = nullptr;
    mutable size_t m_countedIterations = 0;
    int32_t m_statsFirst = -1;  // the iterations the stats cover; -1: all
    int32_t m_statsLast = -1;
    mutable std::vector<int32_t> m_iterationsOfPhrase;
};
