// One expected note or chord on the highway as the judge sees it: its time
// window, the matcher record it was registered under and how far judging
// got; and the list of active gems the song game walks every frame.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/play/ChartRecords.h"

// Float32 properties of the music-manager entity that give the window
// offsets, seconds from the note time.
constexpr uint32_t kChordEarlyOffsetProperty = 0x80E53ECC;
constexpr uint32_t kChordLateOffsetProperty = 0x789B7336;
constexpr uint32_t kSingleEarlyOffsetProperty = 0x78F1843C;
constexpr uint32_t kSingleLateOffsetProperty = 0x84D6B564;
constexpr uint32_t kOpenLowStringLateProperty = 0x7DE9A0E4;

// The offsets a gem's window is made from. The defaults stand in for the
// music manager's model when the content does not set them.
struct TQGemWindowOffsets {
    float chordEarly = -0.15f;
    float chordLate = 0.15f;
    float singleEarly = -0.15f;
    float singleLate = 0.15f;
    float openLowStringLate = 0.0f;  // added for string 0, fret 0
};

// Steps of the waiting judge.
enum TQJudgeStep : int32_t {
    kStepAttackAndSustain = 0,
    kStepBend = 1,
    kStepSlide = 2,
    kStepSingleCheck = 3,
};

struct TQGem {
    // Fills the note fields and the window from the note; a chord when the
    // note has a chord template, else a single note. The expected note is the
    // string and fret's under the chart's tuning code on the player's class.
    void Init(const TQChartNote& note, const TQGemWindowOffsets& offsets, int32_t tuningCode,
              int32_t guitarClass, bool octaveUp);
    // An "other" gem: no note record, its window around `time`.
    void InitOther(float time, float early, float late);

    bool IsInWindow(float t) const { return windowOpenTime <= t && t <= windowCloseTime; }
    bool IsInDetectRange(float t) const { return detectOpenTime <= t && t <= detectCloseTime; }
    bool IsJudgeable() const { return isSingleNote || isChord || isOtherGem; }
    float Sustain() const { return noteRecord != nullptr ? noteRecord->sustain : 0.0f; }

    float noteTime = 0.0f;
    const TQChartNote* noteRecord = nullptr;  // the chart's, shared read-only
    bool isSingleNote = false;
    bool isChord = false;
    bool isOtherGem = false;
    float windowOpenTime = 0.0f;  // in window while open <= t <= close
    float windowCloseTime = 0.0f;
    float detectOpenTime = 0.0f;  // detection asked while open <= t <= close
    float detectCloseTime = 0.0f;
    float holdUntilTime = 0.0f;  // a hit gem is done from here on
    float expireTime = 0.0f;     // any gem is done after this
    float earlyOffset = 0.0f;
    float lateOffset = 0.0f;
    bool isHit = false;
    bool isJudged = false;
    bool hitResult = false;  // real or auto-played hit
    float hitTime = 0.0f;
    bool isDone = false;  // booked; never judged again
    int32_t detectAttempts = 0;
    int32_t matcherRecordIndex = -1;
    int32_t matcherInput = 5;
    int32_t sequenceNumber = 0;
    int32_t fret = -1;
    bool isOpenString = false;
    int32_t expectedNote = -1;  // MIDI, under the chart's tuning
    int32_t instrumentClass = 1;
    bool bassOctaveUp = false;
    double detectorClockAtWindow = -1.0;
    bool isSkipped = false;
    bool isForcedCurrent = false;
    bool techniqueEnded = false;
    bool sustainEffectActive = false;  // the highway shows the technique held
    bool chordVariant = false;         // the highway's variant of a chord gem
    float techniqueQuality = -1.0f;    // stored when the gem is released
    std::vector<int32_t> stepQueue;    // TQJudgeStep codes, front first
};

// The active gems. A released slot holds null and is taken again first, so
// indexes of living gems never move.
class TQNoteList {
public:
    // Numbers judgeable gems in the order they join.
    TQGem* Add(std::unique_ptr<TQGem> gem);
    void Release(size_t slot) { m_slots[slot].reset(); }
    void Clear() { m_slots.clear(); }
    size_t SlotCount() const { return m_slots.size(); }
    TQGem* At(size_t slot) const { return m_slots[slot].get(); }
    size_t LiveCount() const;

private:
    std::vector<std::unique_ptr<TQGem>> m_slots;
    int32_t m_sequence = 0;
};
