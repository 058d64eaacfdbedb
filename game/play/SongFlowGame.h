// The plain song mode: it plays the chosen arrangement from start to end at
// the level each phrase iteration plays (one fixed level, or the levels of
// dynamic difficulty), spawns a gem for each of those notes as it comes into
// view, keeps the fret-hand anchor current, lets the timed judge decide each
// note, books every result once and reports technique progress. The song
// state ends when the song is finished.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "game/play/NoteBook.h"
#include "game/play/NoteGem.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongGame.h"
#include "game/play/TechniqueEvents.h"

// What a finished song leaves behind; kept after the game restarts.
struct TQFlowResults {
    int32_t playedNotes = 0;  // notes of the chart at the levels the iterations ended at
    int32_t bookedNotes = 0;  // played notes booked at least once
    int32_t doubleBooked = 0;  // played notes booked more than once
    float hits = 0.0f;
    float misses = 0.0f;
    float accuracy = 0.0f;  // counted hits over counted judged notes
    double score = 0.0;
    bool finished = false;  // the song state ended
};

class TQGame_PlaySong_Flow : public TQGame_PlaySong,
                             private ITQJudgeHooks,
                             private ITQBookingHooks,
                             private ITQGameEntityPort,
                             private ITQSoundPort {
public:
    explicit TQGame_PlaySong_Flow(uint16_t playerNumber = 1);
    ~TQGame_PlaySong_Flow() override;

    // Registers the mode under "TQGame_PlaySong_Flow"; false when taken.
    static bool Register();

    bool RefreshArrangement() override;
    void LoadSongData() override;
    int32_t UpdateSong() override;
    void OnSongEnd() override;
    void Restart() override;
    void FailNotesInWindow(float songTime) override;
    void RebuildNoteLists() override;
    void ClearNoteLists() override;
    void DisplayScore() override;
    void ResetAnchors() override;
    void ResetDynamicDifficulty() override;
    void ApplyDynamicDifficulty() override;
    void ApplyFixedLevel() override;
    void LoadDifficultyProfile() override;
    void SaveDifficultyProfile() override;
    void PublishDifficultySummary(bool init) override;
    int32_t GetCurrentAnchorFret() const override;
    // The judging road made again over the game's progress, then the whole
    // chart simulated at the levels 1, 9, 17 and 25.
    void RunGuitarSimulation() override;

    // Makes the judging road over the chart set on the game: levels, book,
    // judge, spawner and technique events. LoadSongData runs it; a caller
    // that sets the chart itself runs it after.
    void BuildJudgingRoad();
    // The level the phrase iterations of the phrase play at when none has
    // been played yet: the requested level, or the top when none is asked,
    // never above the phrase's maximum.
    int32_t PlayedLevelOfPhrase(int32_t phrase) const;
    // The default level handed to the levels: the requested one, or the top.
    int32_t DefaultLevel() const;

    // ---- Simulation run: the whole chart spawned and played without audio
    // at one level, nothing booked.
    void BeginSimulation() { m_simulating = true; }
    void EndSimulation() { m_simulating = false; }
    bool IsSimulating() const { return m_simulating; }
    // Where the next simulation step starts; the current iteration goes
    // back to the first.
    void StartSimulationAt(float t);
    // 1 while more of the chart is left, 0 when done or not simulating.
    int32_t SimulateStep(float level);
    // Every gem, its record and its anchor let go; the spawned set emptied.
    void ClearAllNotes();
    const TQFlowResults& GetResults() const { return m_results; }
    const TQNoteBook* GetBook() const { return m_book.get(); }
    const TQPhraseLevels* GetLevels() const { return m_levels.get(); }
    TQPhraseLevels* GetLevels() { return m_levels.get(); }
    const TQNoteSpawner* GetSpawner() const { return m_spawner.get(); }
    const TQNoteList& GetNotes() const { return m_notes; }

private:
    // ITQJudgeHooks
    void BookNoteResult(bool hit, TQGem& gem) override;
    void UpdateTechniqueEvents(TQGem& gem) override;
    void EndTechniqueEvents(TQGem& gem) override;
    void ProbeDifficulty(float t) override;
    // ITQBookingHooks, forwarded to the levels (made after the book)
    void UpdatePhraseLevels(int32_t iteration) override;
    bool IsDynamicDifficultyEnabled() override;
    // ITQSoundPort, over the game's sound port
    void PostEvent(const char* name) override;
    void SetStoredRTPCValue(const char* name, float value) override;
    // ITQGameEntityPort, over the game's script port
    void SendEvent(const char* name, const TQEventArgs* arguments) override;
    void SendGameEvent(const char* name, const TQEventArgs& arguments) override;
    void SetFloatProperty(uint32_t id, float value) override;
    void SetDoubleProperty(uint32_t id, double value) override;
    void SetIntProperty(uint32_t id, int32_t value) override;
    void SetStringProperty(uint32_t id, const char* value) override;
    double ReadDoubleProperty(uint32_t id) override;
    void ResetProperty(uint32_t id) override;

    // The game's settings as the levels read them.
    void SyncLevelSettings();
    void StartPhrasesAtFixedLevel();
    void SpawnNotes(float untilTime);
    // Forgets the gems made so far; only booked notes stay spawned.
    void RestartSpawning();
    // Gems whose result is booked and whose window is over leave the list;
    // their technique ends and their matcher record is given back.
    void RecycleNoteEntities(float t);
    void ReleaseNote(TQGem& gem);
    void TakeResults();

    TQNoteList m_notes;
    std::unique_ptr<TQPhraseLevels> m_levels;
    std::unique_ptr<TQNoteJudge> m_judge;
    std::unique_ptr<TQNoteBook> m_book;
    std::unique_ptr<TQNoteSpawner> m_spawner;
    std::unique_ptr<TQTechniqueEvents> m_techniques;
    TQGemWindowOffsets m_offsets;
    // How often each note record was booked.
    std::unordered_map<const TQChartNote*, int32_t> m_bookings;
    // Where the next spawning pass starts: everything before it was offered.
    float m_spawnedUntil = 0.0f;
    double m_lastFrameTime = -1.0;
    bool m_simulating = false;
    float m_simulationClock = 0.0f;
    TQFlowResults m_results;
};
