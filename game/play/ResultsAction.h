// The song flow's game action: where a played song becomes lasting data and
// the results screen's data. Driven by the phrase-statistics report (Begin,
// OnPhrase per phrase, End), it writes the phrase entities' levels, stores
// the results screen's entry in the transient "SongPostPlays" array, books
// statistics, technique unlocks, mastery, the high score and play-next
// recommendations through career progression, and sets the score bar's
// audio parameter.
//
// Every lookup that finds nothing (database, attributes, records, entries,
// entities) skips the step or member that needed it; the other steps run.
// The score is kept as an unsigned 64-bit value everywhere.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/GameActionControl.h"
#include "game/play/SongFlowPorts.h"
#include "runtime/tun/Entities/Entity.h"

// Entity properties the results read and write (the play-next items' and
// the session's CurrentPlayNext are in PlayNextItems.h).
namespace resultsprops {
constexpr uint32_t kScore = 0x5A1FC3F7;           // Float64, game entity
constexpr uint32_t kMasterMode = 0x7F087B79;      // Boolean, session state entity
constexpr uint32_t kPendingCommand = 0x0C1D21C4;  // String, session state entity
constexpr uint32_t kPlayCount = 0x7D92CDDD;       // UInt32, arrangement record
constexpr uint32_t kMastered = 0xC8932E20;        // Boolean, arrangement record
}  // namespace resultsprops

class TQResultsAction : public TQGameAction {
public:
    explicit TQResultsAction(const TQFlowPorts& ports);

    void SetPorts(const TQFlowPorts& ports);

    void SetGameEntity(tun::Entity* entity) override { m_gameEntity = entity; }
    void SetSongData(const TQSongData* chart, TQArrangementProgress* levels) override;
    void SetProfileEntity(tun::Entity* profile) override { m_profileEntity = profile; }
    void SetArrangementRecord(tun::Entity* record) override { m_arrangementRecord = record; }
    void SetSongId(const tov::ID128& song) override { m_songId = song; }
    void Begin() override;
    void End() override;
    void OnPhrase(int32_t index, const TQChartPhrase& phrase, TQPhraseState& levels,
                  tun::Entity* phraseEntity) override;

    // ---- The results screen's entry (ResultsScreenData.cpp).
    // {"UIInfo", "PhraseDataArray"}; null when "UIInfo" cannot be built.
    JSONObjectPtr BuildPostPlayEntry();
    // Into "SongPostPlays" at the player index (replaced, or appended).
    void StorePostPlay(JSONObject* entry);
    JSONObjectPtr BuildSongInfo(const JSONObject* attributes);
    JSONObjectPtr BuildLessonInfo(const JSONObject* attributes, const JSONObject& lesson);
    JSONArrayPtr BuildPhraseDataArray() const;

    // The score at least the chart's maximum and every phrase at its top.
    bool PassesMasteryTest() const;

    // Switches the song flow sets before its report.
    bool recordResults = false;
    bool storeHighScore = false;  // only outside career events
    bool updateMastery = false;
    bool countTechniques = false;

    uint64_t GetScore() const { return m_score; }
    int32_t GetGuitarClass() const { return m_guitarClass; }

private:
    // The game entity's score, truncated; 0 when unset, negative or not a number.
    uint64_t ReadScore() const;
    // The chart has notes of the level for the phrase.
    bool IsLevelValid(int32_t level, int32_t phrase) const;
    // The section of the phrase's iteration at the level; -1 when none.
    int32_t SectionOfPhraseAt(int32_t level, int32_t phrase) const;
    // Summed over the iterations: counted hits, misses and notes.
    void SumIterations(uint64_t& hits, uint64_t& misses, uint64_t& notes) const;
    bool IsLessonSong() const;

    // The twelve steps of End.
    void StorePlayNextProgress();
    void RecommendWeakPhrases();
    void RecommendWeakChords();
    void RecommendTechniqueLessons();
    void RecommendUnlockedEntries();
    void BookScore();
    void StoreSectionAccuracies();
    void UpdateMastery();
    void ReportStatistics(const JSONObject* attributes);
    void CountTechniques(const JSONObject* attributes);
    void UpdateEventProgress();
    void CheckEventQualification();

    TQFlowPorts m_ports;  // every entry filled
    const TQSongData* m_chart = nullptr;
    TQArrangementProgress* m_levels = nullptr;
    tun::EntityPtr m_gameEntity;
    tun::EntityPtr m_arrangementRecord;
    tun::EntityPtr m_playerArrangementRecord;  // the profile's record, looked up by Begin
    tun::EntityPtr m_profileEntity;
    tov::ID128 m_songId;
    uint64_t m_score = 0;                // read by Begin
    tun::EntityID m_playNextRecord = 0;  // the play-next entry that started the song
    int32_t m_guitarClass = 0;           // 1 standard, 2 bass
    // Indices of the weak technique counters that have a display name.
    std::vector<int32_t> WeakTechniques(float below) const;
};
