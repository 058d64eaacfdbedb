// The record of one play of an arrangement: the notes judged hit, the level
// of every phrase iteration and the score over time, and the technique
// samples. A song game fills it while it records and hands it to the
// session, which keeps the last one of each player; replay mode reads it.
// The files of replays on disk are listed and pruned by the session
// (Application/Win32/content/ReplayFiles.h); nothing here touches them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/ChartRecords.h"
#include "game/play/RefObject.h"
#include "tov/Strings/utf8string.h"

namespace tov {
struct ID128;
}

// The level of one phrase iteration at a booked note.
struct TQReplayLevelSample {
    int32_t phraseIteration = 0;
    float songTime = 0.0f;  // seconds
    float level = 0.0f;
};

// The total score after a booked note.
struct TQReplayScoreSample {
    float songTime = 0.0f;  // seconds
    float totalScore = 0.0f;
};

// How far the technique of one note got at a song time.
struct TQReplayTechniqueSample {
    float songTime = 0.0f;  // seconds; set by AddTechniqueSample
    int32_t kind = 0;       // technique kind code
    float noteTime = 0.0f;  // identifies the note, seconds
    int32_t detected = 0;
    int32_t qualityPercent = 0;
    int32_t bendProgressPercent = 0;
    int32_t intensity = 0;
};

class TQReplay : public TQRefObject {
public:
    TQReplay() = default;
    ~TQReplay() override = default;

    // Sets the recording flag and forgets the notes of an earlier take.
    void BeginRecording();
    bool IsRecording() const { return m_recording; }
    void SetRecording(bool recording) { m_recording = recording; }

    void AddNoteRecord(const TQChartNote& note) { m_noteRecords.push_back(note); }
    void AddLevelSample(const TQReplayLevelSample& sample) { m_levelSamples.push_back(sample); }
    void AddScoreSample(const TQReplayScoreSample& sample) { m_scoreSamples.push_back(sample); }
    // Appends the sample stamped with `songTime`, unless the last sample is
    // of the same note and less than 0.1 s older: the technique barely moves
    // within a tenth of a second, and the replay would grow every frame.
    void AddTechniqueSample(const TQReplayTechniqueSample& sample, float songTime);
    // The latest sample of the note at `noteTime` taken before `songTime`;
    // null when there is none.
    const TQReplayTechniqueSample* FindTechniqueSample(float songTime, float noteTime) const;

    // A value of the game and the end time, stored when the song ends.
    void SetEndValues(float valueA, float endTime) {
        m_endValueA = valueA;
        m_endTime = endTime;
    }
    float GetEndValueA() const { return m_endValueA; }
    float GetEndTime() const { return m_endTime; }
    // The arrangement's persistent id as 32 hexadecimal digits; empty before
    // Submit.
    const tov::utf8string& GetName() const { return m_name; }

    const std::vector<TQChartNote>& GetNoteRecords() const { return m_noteRecords; }
    const std::vector<TQReplayLevelSample>& GetLevelSamples() const { return m_levelSamples; }
    const std::vector<TQReplayScoreSample>& GetScoreSamples() const { return m_scoreSamples; }
    const std::vector<TQReplayTechniqueSample>& GetTechniqueSamples() const {
        return m_techniqueSamples;
    }

    // The replay file: everything above, written to a temporary name and
    // renamed once complete; false when it could not be written. Reading
    // refuses (false, with one log line naming the file) a file that is not
    // a whole replay or holds a time or a score that is not a finite number,
    // and leaves this replay as it was then.
    bool WriteToFile(const char* nativePath) const;
    bool ReadFromFile(const char* nativePath);

    // Names the replay after the arrangement and stores it in the session's
    // song-data slot of the player (0 or 1; the session ignores others),
    // which releases the replay held there. Without a session the replay is
    // only named.
    static void Submit(TQReplay* replay, int32_t playerSlot, const tov::ID128& persistentId);

private:
    std::vector<TQChartNote> m_noteRecords;  // copies of the notes judged hit
    std::vector<TQReplayLevelSample> m_levelSamples;
    std::vector<TQReplayScoreSample> m_scoreSamples;
    std::vector<TQReplayTechniqueSample> m_techniqueSamples;
    float m_endValueA = 0.0f;
    float m_endTime = 0.0f;  // song seconds
    bool m_recording = false;
    tov::utf8string m_name;
};
