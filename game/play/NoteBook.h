// Books every final result of the judge once: the counters of the song and
// of the gem's phrase iteration, that iteration's accuracies, the score, the
// chord and technique statistics, the note streak, and the note events.
// Also the phrase
// iteration the song time is in, bonus points from the scripts, and what the
// game entity shows of all that.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/NoteGem.h"

class TQArrangementProgress;
class TQNoteBook;
struct TQPhraseIterationState;
class ITQGameEntityPort;

// Properties of the game entity written here (ids of the game's flat model).
constexpr uint32_t kIterationAccuracyProperty = 0xEC71BE6E;       // float
constexpr uint32_t kIterationBestAccuracyProperty = 0xD441158C;   // float
constexpr uint32_t kIterationWorstAccuracyProperty = 0xD4905D93;  // float
constexpr uint32_t kTotalScoreProperty = 0x5A1FC3F7;              // double
constexpr uint32_t kCurrentIterationProperty = 0x3F9F8538;        // int
constexpr uint32_t kCurrentPhraseProperty = 0x8577EECD;           // int
constexpr uint32_t kCurrentPhraseNameProperty = 0xCE38E79A;       // string
constexpr uint32_t kCurrentIterationLevelProperty = 0x6DB542CD;   // int
constexpr uint32_t kCurrentPhraseMaxLevelProperty = 0xCAEDE5EF;   // int
constexpr uint32_t kPreviousIterationLevelProperty = 0x4712E77B;  // int
// Read: bonus points the scripts ask to add (double).
constexpr uint32_t kBonusRequestProperty = 0xB18E28FE;

// What a booking asks of the difficulty and replay code of the song game.
class ITQBookingHooks {
public:
    virtual ~ITQBookingHooks() = default;
    virtual void ApplyFixedLevel() {}
    virtual void UpdatePhraseLevels(int32_t /*iteration*/) {}
    virtual bool IsDynamicDifficultyEnabled() { return false; }
    virtual void RecordReplayProgress(float /*t*/) {}
    // The score step of a booking: the book's own by default; a game whose
    // mode keeps no note score (a practice mode, a replay that shows its
    // recorded score) leaves it out.
    virtual void UpdateNoteState(TQNoteBook& book, bool hit, const TQGem& gem);
};

class TQNoteBook {
public:
    // The progress (and its chart) outlive the book.
    TQNoteBook(TQArrangementProgress& progress, ITQGameEntityPort& entity, ITQBookingHooks& hooks);

    // One final result of a gem. A gem whose note has no phrase iteration
    // is not booked.
    void BookNoteResult(bool hit, const TQGem& gem);
    // The score step of a booking, through the hooks' UpdateNoteState.
    void AddNoteScore(bool hit, const TQGem& gem);
    // Adds the scripts' pending bonus points; every frame.
    void DisplayScore();
    // Advances to the next phrase iteration once the song time reaches its
    // start, at most one per call, and publishes where the song is.
    void UpdatePhraseInstance(float t);
    // Counters, scores and the current iteration back to the start.
    void Reset();
    // The song's counters and score of another book (one over a progress
    // that was replaced); the iterations' own states stay with their
    // progress.
    void CopyCountersFrom(const TQNoteBook& other);

    // The timing of a judged hit in percent: -100 at the early edge of the
    // window, 0 on time, 100 at the late edge.
    static float TimingPercent(const TQGem& gem);

    // Set by the song game each frame: note events go out only in the song
    // state; the song time stamps the replay samples.
    bool inSongState = true;
    float songTime = 0.0f;
    // Modes may weigh the score; the song game's is 1.
    double scoreScale = 1.0;

    // ---- Song counters
    float countedHits = 0.0f;
    float countedMisses = 0.0f;
    float countedAccuracy = 0.0f;
    float allHits = 0.0f;
    float allMisses = 0.0f;
    float allAccuracy = 0.0f;
    // ---- Score
    double rawNoteScore = 0.0;
    double hitNoteCount = 0.0;
    double shownNoteScore = 0.0;
    double bonusScore = 0.0;
    double totalScore = 0.0;
    // ---- Note streak: notes and chords hit in a row (a miss ends it) and
    // the longest of the song, which becomes the last song's
    // "LongestStreak".
    uint32_t streak = 0;
    uint32_t longestStreak = 0;
    // ---- Where the song is
    int32_t currentIteration = -1;
    int32_t currentPhrase = -1;

private:
    void PublishIteration();

    TQArrangementProgress& m_progress;
    ITQGameEntityPort& m_entity;
    ITQBookingHooks& m_hooks;
};

// Marks the iteration's outcome as final (through the progress, so readers
// of its levels see the change).
void TQMarkPhraseIterationSettled(TQArrangementProgress& progress, int32_t iteration);
