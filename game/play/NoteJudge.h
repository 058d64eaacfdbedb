// Decides, frame by frame, whether each gem of the active list was played:
// the timed judge of normal play and the waiting judge of practice, which
// holds the song until the current note is played. Every final result goes
// to the hooks exactly once; so do the technique and highway calls, which the
// song game routes to the booking, the technique events and the highway.
//
// Main thread only. The matcher records are written by the detection thread;
// the judge reads their flags through the note-detection view and writes
// only the judged and in-use marks.
#pragma once

#include <cstdint>

#include "game/play/NoteGem.h"
#include "game/play/NoteQuery.h"

class TQSongData;

// What the judge asks of the song game. Every call has a harmless default so
// a game (or test) implements only what it shows or books.
class ITQJudgeHooks {
public:
    virtual ~ITQJudgeHooks() = default;
    // A final result; called once per gem.
    virtual void BookNoteResult(bool /*hit*/, TQGem& /*gem*/) {}
    virtual void UpdateTechniqueEvents(TQGem& /*gem*/) {}
    virtual void EndTechniqueEvents(TQGem& /*gem*/) {}
    virtual void ShowHitNote(TQGem& /*gem*/) {}
    virtual void ShowMissedNote(TQGem& /*gem*/) {}
    virtual void ShowFretHint(TQGem& /*gem*/) {}
    // The instant level-up probe of dynamic difficulty.
    virtual void ProbeDifficulty(float /*t*/) {}
    // A hit to append to the replay being recorded.
    virtual void RecordHit(const TQGem& /*gem*/) {}
    // The late-play watch starts on a missed gem.
    virtual void StartLatePlayWatch(const TQGem& /*gem*/) {}
    // The waiting judge holds the song: freeze its audio now.
    virtual void FreezeSongAudio() {}
    // A game that knows what was played without a detector (a replay): 1
    // played, 0 not; -1 asks the detector.
    virtual int32_t DetectWithoutDetector(const TQGem& /*gem*/) { return -1; }
};

// Settings the song game refreshes before judging.
struct TQJudgeSettings {
    // The game's auto-play setting, or no input while the session is not
    // quitting; every gem is hit at its note time and nothing is asked.
    bool autoPlay = false;
    // Auto-play as the waiting judge reads it: the setting or no input.
    bool waitingAutoPlay = false;
    bool dynamicDifficulty = false;
    int32_t inputCode = TQNoteQuery::kNoInput;
    TQInstrumentDescriptor instrument;
};

// What the waiting judge leaves in the deferred unfreeze word when the song
// may go on; the game tick that finds it unfreezes the audio.
constexpr int32_t kDeferredUnfreeze = 15;

class TQNoteJudge {
public:
    static constexpr int32_t kMaxWaitingIterations = 10;
    static constexpr float kRestrikeFactor = 0.99f;
    static constexpr float kRestrikeDecayPerSecond = 5.0f;
    // How far past a window's end the detector must have heard before an
    // attack at the end of the window is known (about three analysis hops:
    // a strum's chord filling in, and how long past its expiry a gem waits
    // for a detector that lags.
    static constexpr float kAttackConfirmation = 0.25f;
    static constexpr float kLateDetectionLimit = 0.5f;
    // A chord is heard over what still rings of the notes played before it:
    // the last three judged as played (a chord being one) within two
    // seconds before it. Strings further back have been struck again or
    // died away.
    static constexpr int32_t kRingingNotesBack = 3;
    static constexpr float kRingingSeconds = 2.0f;

    // The chart and list outlive the judge (the song game holds all three).
    TQNoteJudge(TQNoteList& notes, const TQSongData& chart, ITQJudgeHooks& hooks);

    TQJudgeSettings settings;

    // ---- Timed judge
    void JudgeFrame(float t);
    // One matcher query for the gem, registering it first when needed.
    bool DetectNote(TQGem& gem);
    // Past its expiry a gem is still asked until the detector has heard
    // kAttackConfirmation past it, and for kLateDetectionLimit at most.
    bool IsLateDetectionOpen(const TQGem& gem, float t) const;
    // Books every unhit gem inside its detection range as a miss.
    void FailNotesInWindow(float t);

    // ---- Waiting judge
    // `waiting` is the game's frozen flag (a copy is fine); `unfreeze` its
    // deferred unfreeze word; frameDelta decays the re-strike guard.
    void JudgeNotes(float t, bool& waiting, int32_t& unfreeze, float frameDelta);
    TQGem* PickCurrentNote() const;
    void BuildStepQueue(TQGem& gem);
    void JudgeStep(TQGem& gem, float t, bool waiting);
    // The re-strike guard's verdict on a chord detection.
    bool CheckChordRestrike(const TQGem& gem, bool detected);
    // A practice mode that uses the guard starts it fresh.
    void EnableRestrikeGuard();
    bool IsRestrikeGuardEnabled() const { return m_restrikeEnabled; }

    // The song game keeps this in step with its audio.
    bool audioFrozen = false;
    // Set by the player's skip command; the stalled note is let go.
    bool skipRequest = false;

    // ---- Read by the game and its presentation
    bool IsInWindow() const { return m_inWindow; }
    bool LastResult() const { return m_lastResult; }
    float EarliestPassedNoteTime() const { return m_earliestPassedNoteTime; }
    // Back to the start of a song.
    void Reset();
    // The notes judged as played before the gem that may still ring into it.
    void CollectRingingNotes(const TQGem& gem, TQRingingNotes& ringing) const;

private:
    // A note judged as played: its time and pitches (-1 for strings not
    // played), newest last.
    struct PlayedNote {
        float time = -1.0f;
        int32_t pitches[kChartStringCount] = {-1, -1, -1, -1, -1, -1};
    };
    void RememberPlayed(const TQGem& gem);

    void BuildQuery(const TQGem& gem, TQNoteQuery& query) const;
    void Register(TQGem& gem);
    void MarkHit(TQGem& gem, float t, bool result);
    void FinishGem(TQGem& gem, bool hit);
    bool PassesTechniqueTest(TQGem& gem, int32_t step, bool waiting);
    bool Stalls(const TQGem& gem, float t) const;

    TQNoteList& m_notes;
    const TQSongData& m_chart;
    ITQJudgeHooks& m_hooks;
    float m_lastJudgedTime = -1.0f;
    bool m_inWindow = false;
    bool m_lastResult = false;
    float m_earliestPassedNoteTime = -1.0f;
    // Re-strike guard: a chord struck once and ringing must not count again
    // for the next identical chord unless it is struck harder.
    bool m_restrikeEnabled = false;
    int32_t m_restrikeChord = -1;
    float m_restrikeThreshold = 0.0f;
    // The latest notes judged as played, a ring of the newest ones.
    static constexpr int32_t kPlayedKept = 8;
    PlayedNote m_played[kPlayedKept];
    int32_t m_playedCount = 0;
    int32_t m_playedNext = 0;
};
