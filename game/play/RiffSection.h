// The practised section of the riff games (one phrase iteration, or an
// interval of consecutive iterations), how it is chosen from the game-start
// command, the level and mastery measures over it, and the speed-drop
// controller of the two speed modes.
//
// A single iteration keeps its levels as the only entry of the level
// vectors, so every measure reads one layout.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class TQArrangementProgress;
class TQSongData;

struct TQRiffSection {
    bool isSingle = false;      // the section is one phrase iteration
    int32_t iteration = -1;     // that iteration (single)
    int32_t phrase = -1;        // the phrase it plays (single)
    bool isInterval = false;    // the section is an interval of iterations
    int32_t sectionIndex = -1;  // the song section that named it; -1 none
    int32_t first = -1;         // first iteration of the section, included
    int32_t last = -1;          // last iteration, included (never past the chart)
    float startTime = -1.0f;    // song time of the section's start, seconds
    float endTime = -1.0f;      // and of its end
    // One entry per iteration first..last. -1 in the best levels and the
    // levels before change means "not changed yet".
    std::vector<int32_t> startLevels;  // the leveller: levels at set-up
    std::vector<int32_t> maxLevels;    // the phrases' maximum difficulty
    std::vector<int32_t> currentLevels;
    std::vector<int32_t> bestLevels;          // the leveller
    std::vector<int32_t> levelsBeforeChange;  // the speed modes

    bool HasIterations() const { return isSingle || isInterval; }
    size_t IterationCount() const { return currentLevels.size(); }
};

// What a section choice found besides the record.
struct TQRiffSectionChoice {
    bool fromCommand = false;  // a game-start command chose it
    tov::utf8string title;     // "%s #%d" of the song section, or the phrase's name; may be empty
    bool namedBySection = false;
};

// The section from the game-start command ("StartPhraseIterationIndex",
// "EndPhraseIterationIndex", "SongAssetId") and the song's attributes
// ("PhraseIterations" with "StartTime" and "EndTime"). A command missing
// one of the five values counts as absent; one whose indices lie outside
// the attributes' iterations or the chart, or whose end is before its
// start, is refused with a log line and counts as absent too. Answers
// whether a section was chosen; `section` is cleared first either way.
bool TQChooseRiffSection(const TQSongData& chart, const TQArrangementProgress& progress,
                         const JSONObject* command, const JSONObject* attributes,
                         TQRiffSection& section, TQRiffSectionChoice& choice);

// ---- Measures; every division by 0 answers 0.

// floor(100 x sum(L + 1) / sum(M + 1)).
int32_t TQLevelMastery(const std::vector<int32_t>& levels, const std::vector<int32_t>& maxima);
// floor(100 x sum(L) / sum(M)).
int32_t TQPlainLevelRatio(const std::vector<int32_t>& levels, const std::vector<int32_t>& maxima);
// floor(100 x sum(min(level, M + 1)) / sum(M + 1)).
int32_t TQMasteryAtLevel(uint32_t level, const std::vector<int32_t>& maxima);
// max(M + 1); 0 without iterations.
int32_t TQLevelCount(const std::vector<int32_t>& maxima);
// Levels where the -1 entries ("not changed") take the current level.
std::vector<int32_t> TQLevelsOrCurrent(const std::vector<int32_t>& levels,
                                       const std::vector<int32_t>& current);
// Notes of the section's iterations, each at its level.
int32_t TQSectionNoteCount(const TQSongData& chart, const TQRiffSection& section);

// The speed-drop controller: while the song stands frozen waiting for the
// player, the speed drains at `dropRate` per second, at most `dropBudget`
// per freeze; the mode refills the budget on every frame the song moves.
struct TQRiffSpeedDrop {
    float referenceSpeed = 100.0f;  // speed at the start of an attempt, percent
    float speed = 100.0f;           // current speed, percent, never below 0
    float dropBudget = 100.0f;      // speed the current freeze may still take
    float dropRate = 0.7f;          // speed lost per second of freeze
    float budgetFactor = 2.5f;      // the budget refill is budgetFactor x dropRate
    double lastClock = 0.0;         // clock time of the previous update
    bool clockStarted = false;      // lastClock holds a value

    // The set-up values; N notes give the rate 100 / N / 2.5 (0.7 without notes).
    void SetUp(int32_t noteCount);
    void Refill() { dropBudget = budgetFactor * dropRate; }
    // Once a frame with the clock (seconds) and the song's frozen flag. A
    // clock that goes back or is no number moves nothing.
    void Update(double clock, bool frozen);
};
