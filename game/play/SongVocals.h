// The vocals of a song: the sung notes of the song's vocals arrangement
// (time, pitch, length), judged against what up to two microphones hear
// (input codes 1 and 3), handed to the lyrics display, and summed up for
// the scripts every 45 notes ("OnVocalsMessage": the notes since the last
// message and the singing percentage of those notes). The vocals chart has
// phrase levels of its own: the player's saved ones are restored when the
// song is prepared, and after the song they are reported and saved under
// the vocals arrangement, as the instrument's are under its arrangement.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/ChartRecords.h"
#include "game/play/SongData.h"
#include "tov/Math/ID128.h"

class ITQResultsData;
namespace tov {
class DataStream;
}

// The microphones' input codes.
constexpr int32_t kFirstMicrophoneCode = 1;
constexpr int32_t kSecondMicrophoneCode = 3;
// Notes between two "OnVocalsMessage"s.
constexpr int32_t kVocalsMessageNotes = 45;
// A pitch at or below this has no definite note: any pitch heard counts.
constexpr int32_t kIndefinitePitch = 24;

// The judging state of one vocal record.
struct TQVocalJudgeState {
    bool closed = false;   // heard, or closed when it ended
    bool seen = false;     // visited by the judge
    // The record of each microphone's matcher (codes 1 and 3) that watches
    // the note; -1 none. One per microphone: a single slot would be taken
    // from one matcher to the other every frame.
    int32_t matcherSlots[2] = {-1, -1};
    bool sung = false;     // the microphone matched it while it was due
    float score = 0.0f;    // 0 to 1, set when closed
};

// What the vocals reach outside: the microphones' note matchers, their
// input slots, the lyrics display and the game's entity and times. Each
// does nothing and answers "absent" by default.
class ITQVocalsHost {
public:
    virtual ~ITQVocalsHost() = default;
    // ---- the note matcher of an input code
    // A record expecting the vocal; -1 when there is no matcher.
    virtual int32_t AddExpectedVocal(int32_t /*code*/, const TQChartVocal& /*vocal*/) { return -1; }
    virtual bool IsRecordActive(int32_t /*code*/, int32_t /*slot*/) { return false; }
    virtual bool IsPitchMatched(int32_t /*code*/, int32_t /*pitch*/) { return false; }
    virtual bool IsAnyPitchDetected(int32_t /*code*/) { return false; }
    virtual void FinishRecord(int32_t /*code*/, int32_t /*slot*/) {}
    virtual float GetRecordScore(int32_t /*code*/, int32_t /*slot*/) { return 0.0f; }
    virtual void ResetRecord(int32_t /*code*/, int32_t /*slot*/) {}
    // ---- the player inputs
    // The slot that holds the code after a refresh; -1 for none.
    virtual int32_t FindInputSlot(int32_t /*code*/, bool /*refresh*/) { return -1; }
    virtual void StartInput(int32_t /*code*/, const char* /*playEvent*/, const char* /*stopEvent*/,
                            float /*volume*/, float /*noiseFloor*/) {}
    virtual void StopInput(int32_t /*slot*/) {}
    // The input clock (seconds of input received) of the note-detection
    // host of the first slot that holds the code, or of the default host
    // when no slot does, back to 0.
    virtual void ResetInputClock(int32_t /*code*/) {}
    // ---- the song directory
    // Whether the song of the id has its data: false only when the
    // directory lists the song and neither its data nor its loaded flag is
    // there (an unlisted song is ready).
    virtual bool IsSongLoaded(const tov::ID128& /*song*/) { return true; }
    // ---- the lyrics display
    virtual void ShowLyrics(const TQSongData& /*chart*/, const std::vector<TQVocalJudgeState>&) {}
    virtual void SetLyricsTime(float /*songTime*/) {}
    // ---- the game
    virtual float GetSongTime() { return 0.0f; }
    virtual float GetSmoothedSongTime() { return GetSongTime(); }
    // The game's current phrase iteration and the starts of it and the next
    // (no end for the last); false without one.
    virtual bool GetIterationWindow(float& /*start*/, float& /*end*/) { return false; }
    virtual bool IsAutoPlay() { return false; }
    virtual void SendGameEvent(const char* /*name*/) {}
    virtual void SendGameEventWithArgs(const char* /*name*/, const tov::DataStream& /*arguments*/) {}
};

// The singing percentage of the vocals a to b: their sung lengths weighted
// by score over all their lengths, truncated; 0 for a = b and for notes
// whose lengths sum to 0.
int32_t TQVocalsAccuracy(const TQSongData& chart, const std::vector<TQVocalJudgeState>& states,
                         int32_t a, int32_t b);

class TQPlaySongVocals {
public:
    explicit TQPlaySongVocals(ITQVocalsHost* host = nullptr);

    // Null is the do-nothing host; it must outlive the component.
    void SetHost(ITQVocalsHost* host);
    void SetRequested(bool requested) { m_requested = requested; }
    void SetVocalsArrangement(const tov::ID128& id) { m_vocalsId = id; }
    const tov::ID128& GetVocalsArrangement() const { return m_vocalsId; }
    // The vocals chart of the arrangement record; false (and no vocals)
    // without one, or when its vocal records are out of time order.
    bool LoadVocals(TQSongDataPtr chart);
    // Judging state and phrase levels back to the chart's start; the
    // lyrics display gets the chart.
    void Prepare();
    // The player's saved phrase levels of the vocals arrangement go into the
    // vocals' levels (`playerCode` 1 or 2; TQSongSaves::LoadPhraseLevels);
    // nothing without a chart or an arrangement id.
    void LoadSavedPhraseValues(ITQResultsData& data, int32_t playerCode);
    // After a song: the phrase statistics of the vocals chart are reported
    // and saved under the vocals arrangement, with no game entity and no
    // action (TQReportPhraseStats); nothing without a chart.
    void ReportPhrases(ITQResultsData& data, int32_t playerCode);
    // The game's start: ResetForGame.
    void Init();
    // With a vocal track: both microphones' input clocks to 0, the message
    // block back to the first 45 notes, running, no note judged yet.
    void ResetForGame();
    // The vocal track's song data is ready (an unlisted song is).
    bool IsSongDataReady() const;
    // The singing percentage of the notes first..last (TQVocalsAccuracy);
    // 0 without a chart.
    int32_t ComputeAccuracyPercent(int32_t last, int32_t first) const;
    // Drops the judged notes and the chart; harmless when done already.
    void ReleaseVocalData();
    void StartMicrophones();
    void OnSongStart();
    void Update();
    void StopMicrophones();
    void Release();
    // Judges vocal v (-1 none) with the microphone of the code (1 or 3).
    void JudgeVocal(int32_t v, int32_t code);

    bool IsActive() const { return m_active; }
    const TQSongData* GetChart() const { return m_chart.Get(); }
    const std::vector<TQVocalJudgeState>& GetStates() const { return m_states; }
    // The vocals chart's phrase levels; null without a chart.
    const TQArrangementProgress* GetLevels() const { return m_levels.get(); }
    TQArrangementProgress* GetLevels() { return m_levels.get(); }
    int32_t GetCurrentVocal() const { return m_currentVocal; }

private:
    ITQVocalsHost* m_host;
    bool m_requested = false;
    bool m_active = false;
    int32_t m_firstSlot = -1;
    int32_t m_secondSlot = -1;
    int32_t m_currentVocal = -1;
    tov::ID128 m_vocalsId;
    TQSongDataPtr m_chart;
    std::unique_ptr<TQArrangementProgress> m_levels;  // over m_chart, while it is held
    std::vector<TQVocalJudgeState> m_states;
    int32_t m_lastMessage = -1;
    int32_t m_nextMessage = -1;
};
