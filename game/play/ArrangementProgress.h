// What one game changes while it plays an arrangement, kept apart from the
// shared chart: the level of every phrase, the state and accuracy of every
// phrase iteration, which presentation elements were shown, which timed
// actions ran, and hits and misses per chord template and technique kind.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/ChartRecords.h"
#include "game/play/NoteClassification.h"

class TQSongData;

struct TQPhraseState {
    int32_t startLevel = -1;          // the level the phrase starts at; -1 none
    int32_t startingRepetitions = 0;  // read by the difficulty controller
    int32_t currentLevel = -1;
    int32_t lowestLevel = 2147483647;
    int32_t highestLevel = -2147483647 - 1;
    int32_t controllerValue = 0;  // stored by the difficulty controller with each change
};

struct TQPhraseIterationState {
    int32_t level = -1;          // played in this iteration
    float levelValue = 1.0f;     // as requested; may be fractional
    float accuracy = 0.0f;       // counted hits / counted judged notes
    float bestAccuracy = 1.0f;   // still reachable; only lowered
    float worstAccuracy = 0.0f;  // already secured; only raised
    uint32_t countedHits = 0;
    uint32_t countedMisses = 0;
    int32_t noteCount = 0;  // notes of the iteration at its level
    uint32_t allHits = 0;
    uint32_t allMisses = 0;
    int32_t levelNoteIndex = 0;  // the level's other per-iteration count
    bool settled = false;        // the outcome can no longer change
    bool lastFlag = false;
};

struct TQHandShapeMark {
    uint8_t shown = 0;
    uint8_t other = 0;
};

struct TQVocalState {
    uint8_t shown = 0;
    uint8_t extraA = 0;
    uint8_t extraB = 0;
    int32_t valueA = -1;
    uint8_t extraC = 0;
    int32_t valueB = 0;
};

struct TQHitMissCount {
    uint32_t hits = 0;
    uint32_t misses = 0;
};

struct TQActionState {
    uint8_t fired = 0;
    uint16_t runCount = 0;
};

class TQArrangementProgress {
public:
    TOV_DECLARE_ALLOCATION

    // Sizes and fills every member from the chart, which must outlive the
    // progress (the game holds it).
    void Init(const TQSongData& chart);
    // Presentation marks cleared; phrases back to their start levels;
    // iterations, chord, technique and cue statistics back to their
    // start. Which control actions ran is kept.
    void Reset();
    void ClearPresentationMarks();
    void ClearStartLevels();
    void ForgetStartLevels();

    // Index-checked: an index outside its list is reported and ignored.
    void CountChordHit(int32_t chordTemplate);
    void CountChordMiss(int32_t chordTemplate);
    void CountTechniqueHit(int32_t kind);
    void CountTechniqueMiss(int32_t kind);

    // Level L's counts for iteration i come with the level; the value
    // asked for (it may be fractional) is kept beside it, the level itself
    // when none is given.
    void SetIterationLevel(int32_t iteration, int32_t level);
    void SetIterationLevel(int32_t iteration, int32_t level, float levelValue);
    // The iteration's outcome can no longer change. Index-checked.
    void SettleIteration(int32_t iteration);
    // Changes whenever an iteration's level, its counts or its settled mark
    // change (Init, Reset, SetIterationLevel, SettleIteration), and only
    // then; no two progresses share a value unless one is a copy of the
    // other, unchanged since. Readers that
    // derive something from the iterations' levels (the fixed-level pass,
    // the phrase banner) keep it while this stays the same, so those fields
    // change through these calls, never by hand.
    uint64_t LevelRevision() const { return m_levelRevision; }
    // Over the first n iterations (all for -1); an iteration without a level
    // counts with its phrase's start level, negatives as 0.
    int32_t GetHighestIterationLevel(int32_t n) const;
    // Per iteration of the section, its phrase's current (or highest)
    // level, negatives as 0. Section index checked.
    TQArray<int32_t> GetSectionLevels(int32_t section) const;
    TQArray<int32_t> GetSectionHighestLevels(int32_t section) const;
    // 100 x the levels reached (1 and above) over the phrases' top levels.
    float GetSectionMastery(int32_t section) const;

    const TQSongData* chart = nullptr;
    TQArray<TQPhraseState> phraseStates;
    TQArray<TQPhraseIterationState> iterationStates;
    TQArray<TQArray<TQHandShapeMark>> handShapeMarks;  // per level, per hand shape
    TQArray<uint8_t> beatMarks;
    TQArray<TQVocalState> vocalStates;
    TQArray<TQHitMissCount> chordStats;
    TQArray<TQHitMissCount> techniqueStats;  // kTechniqueKindCount entries
    TQArray<TQActionState> actionStates;     // per control action
    TQArray<uint8_t> cueStates;              // per crowd cue: fired

private:
    static uint64_t NextLevelRevision();

    uint64_t m_levelRevision = NextLevelRevision();
    bool SectionIterations(int32_t section, int32_t& first, int32_t& last) const;
    TQArray<int32_t> SectionPhraseLevels(int32_t section, bool highest) const;
};
