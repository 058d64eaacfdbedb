// The matcher of one host: up to 100 expected notes and chords registered by
// the game's judge, tested block by block against the newest frame (was the
// technique performed, is the note being held), classified on request, and
// the reference tone of the expected notes used in no-instrument mode.
//
// Threads: registration, release and queries run on the main thread, the
// update on the detection thread. Every access to the records takes
// m_lock, so a reader sees each record whole. The detector's frame lock
// may be taken while m_lock is held, never the other way round.
#pragma once

#include <cstdint>

#include "game/notedetect/FloatArray.h"
#include "game/notedetect/JudgeNote.h"
#include "game/notedetect/NoteRecord.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

class TQNoteDetectionHost;
class TQNoteDetector;

class TQNoteMatcher {
public:
    static constexpr int32_t kSlotCount = 100;

    explicit TQNoteMatcher(TQNoteDetectionHost* host);
    virtual ~TQNoteMatcher() = default;
    TQNoteMatcher(const TQNoteMatcher&) = delete;
    TQNoteMatcher& operator=(const TQNoteMatcher&) = delete;

    TOV_DECLARE_ALLOCATION

    // Registers the judge's note with the matcher of the input and writes
    // the input id and the slot (-1 when all slots are in use) into it. A
    // note that already holds a slot gives that record back first.
    static int32_t DetectSingleNote(TQJudgeNote& note, int32_t inputId);
    static int32_t DetectChord(TQJudgeNote& note, int32_t inputId, const int32_t chordNotes[6]);
    static TQNoteRecord MakeCueRecord(float time, int32_t note, float sustain);
    // An open-ended tremolo on the note: its window starts two seconds
    // before `now` and lasts twenty, and its picks are counted every block
    // for as long as it lives (GetTremoloCount), in the window or past it.
    static TQNoteRecord MakeTremoloRecord(float now, int32_t note, int32_t string);
    static TQNoteRecord RecordFromNote(const TQJudgeNote& note);
    // Releases the record the note holds in the matcher of its input.
    static void ReleaseNote(TQJudgeNote& note);
    // Raised the first time a note that already held a slot was registered.
    static bool WasSlotReRegistered();

    // The first free slot, or -1.
    int32_t AddRecord(const TQNoteRecord& record);
    int32_t ReleaseSlot(int32_t slot);
    void ResetAllRecords();
    void SetLateTest(int32_t slot);
    void SetHoldAlways(int32_t slot);

    bool IsSlotActive(int32_t slot);
    bool IsHeld(int32_t slot);
    bool WasTechniqueSeen(int32_t slot);
    bool WasTechniquePassed(int32_t slot);
    float GetHitRatio(int32_t slot);
    float GetHeldVolume(int32_t slot);
    int32_t GetTremoloCount(int32_t slot);
    float GetBendProgress(int32_t slot);
    // Classifies when not yet done; -1 (and -1, -1) for an inactive slot.
    int32_t GetClassification(int32_t slot, int32_t& fret, int32_t& string);
    // What was played since `seconds` ago (since registration when
    // negative), as a TQPlayedClass code.
    int32_t ClassifyPlayedNote(float seconds, int32_t slot);
    // A copy of the record; false for a slot out of range.
    bool GetRecord(int32_t slot, TQNoteRecord& out);
    int32_t GetLastSlot();

    // Detection thread, once per block after the detector's analysis.
    void Update();
    // Detection thread: the reference tone of the expected notes.
    const float* GetSyntheticSignal() const { return m_syntheticSignal.data(); }
    int32_t GetSyntheticLength() const { return int32_t(m_syntheticSignal.size()); }

private:
    static bool IsValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
    void TechniqueTest(TQNoteRecord& record, TQNoteDetector& detector, float now);
    // The latest attack (or, before any, `now`) lies in the record's window.
    bool StruckInWindow(const TQNoteRecord& record, float now) const;
    bool HoldTest(TQNoteRecord& record, TQNoteDetector& detector);
    int32_t TremoloAttacks(int32_t note, TQNoteDetector& detector);
    int32_t Classify(float seconds, TQNoteRecord& record);
    void BuildReferenceTone(float now);
    int32_t SlideTargetNote(const TQNoteRecord& record) const;

    TQNoteDetectionHost* m_host;
    tov::CriticalSection m_lock;
    TQNoteRecord m_records[kSlotCount];  // m_lock
    int32_t m_lastSlot = -1;             // m_lock
    int32_t m_lastFrameId = -1;          // m_lock

    // Detection thread only. The game time of the latest attack the frames
    // carried (-1 before any): a slide or a sustain starts when its note was
    // struck in the window, not when a later frame still hears it there.
    double m_lastAttackTime = -1.0;
    int32_t m_tremoloStart[128];
    float m_tremoloLeast[128];
    uint8_t m_tremoloLastAnswer[128];
    FloatArray m_syntheticSignal;
};

TQNoteMatcher* TQGetNoteMatcherForInput(int32_t inputId);
