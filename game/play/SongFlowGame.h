// The plain song mode: it plays the chosen arrangement from start to end at
// the played level of every phrase, spawns a gem for each of those notes as
// it comes into view, lets the timed judge decide each one and books every
// result once. The song state ends when the song is finished.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/play/NoteBook.h"
#include "game/play/NoteGem.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongGame.h"

// What a finished song leaves behind; kept after the game restarts.
struct TQFlowResults {
    int32_t playedNotes = 0;  // notes of the chart at the played levels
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
                             private ITQGameEntityPort {
public:
    // Seconds ahead of the song time that a note gets its gem.
    static constexpr float kSpawnLead = 3.0f;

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

    // The level of a phrase as played: the requested level, or the top
    // when none is asked, never above the phrase's maximum.
    int32_t PlayedLevelOfPhrase(int32_t phrase) const;
    const TQFlowResults& GetResults() const { return m_results; }
    const TQNoteBook* GetBook() const { return m_book.get(); }

private:
    // ITQJudgeHooks
    void BookNoteResult(bool hit, TQGem& gem) override;
    // ITQGameEntityPort, over the game's script port
    void SendEvent(const char* name, const TQEventArgs* arguments) override;
    void SendGameEvent(const char* name, const TQEventArgs& arguments) override;
    void SetFloatProperty(uint32_t id, float value) override;
    void SetDoubleProperty(uint32_t id, double value) override;
    void SetIntProperty(uint32_t id, int32_t value) override;
    void SetStringProperty(uint32_t id, const char* value) override;
    double ReadDoubleProperty(uint32_t id) override;

    void PreparePlayedNotes();
    void SpawnNotes(float untilTime);
    // Forgets the gems made so far; only booked notes stay spawned.
    void RestartSpawning();
    void ReleaseFinishedGems();
    void TakeResults();

    TQNoteList m_notes;
    std::unique_ptr<TQNoteJudge> m_judge;
    std::unique_ptr<TQNoteBook> m_book;
    std::unique_ptr<TQNoteSpawner> m_spawner;
    // This mode draws no highway; gems are made all the same.
    ITQHighwayPort m_noHighway;
    TQGemWindowOffsets m_offsets;
    // The chart's notes at the played levels, in time order, with how often
    // each was booked.
    std::vector<const TQChartNote*> m_played;
    std::vector<int32_t> m_bookings;
    // Where the next spawning pass starts: everything before it was offered.
    float m_spawnedUntil = 0.0f;
    TQFlowResults m_results;
};
