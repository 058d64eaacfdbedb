// The baseball game's configuration file: the timing windows that turn a
// swing into a home run, triple, double or single (for fast and curve
// balls), the hit ball's flight times, the input delays and the note ranges
// that decide, by the player's level, which strings and frets are pitched,
// how fast and how often a pitch is a curve ball. Read through the port's
// file system when the game initialises. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// The pitch tempo levels 1..19 and their beat periods (seconds per beat):
// 70 beats a minute at level 1, 4 more each level, 142 at level 19; 0 for
// a level outside the table.
constexpr int32_t kBaseballTempoLevels = 19;
float BaseballBeatPeriod(int32_t tempoLevel);
// The level's period over the period of level 1 (1.0 at level 1).
float BaseballTempoRatio(int32_t tempoLevel);

// One "NoteRange" element.
struct TQBaseballNoteRange {
    static constexpr int32_t kStrings = 6;
    static constexpr int32_t kMaxFrets = 22;  // values kept of one fret list
    static constexpr int32_t kHighestFret = 24;

    int32_t maxLevel = -1;      // serves levels up to this one; -1 no upper bound
    int32_t minTempoLevel = 1;  // 1..19, not above maxTempoLevel
    int32_t maxTempoLevel = 1;
    // 1 + the last string (E, A, D, G, B, e) with a fret listed; 0 none.
    int32_t stringCount = 0;
    int32_t maxFretCount = 0;  // the longest fret list
    // Per string (0 = "E-String") the listed frets (0..24); 0 past the list.
    std::array<std::array<int32_t, kMaxFrets>, kStrings> frets{};
    int32_t fretCounts[kStrings] = {};  // values of each string's list
    // A pitch is a curve ball when (random mod 100) + 1 is below it; 0..101.
    int32_t curveBallPercent = 0;
    // Percent chances of bends of 1, 2 and 3 half steps; each 0..100.
    int32_t bendLevelOne = 0;
    int32_t bendLevelTwo = 0;
    int32_t bendLevelThree = 0;

    // r = (random mod 100) + 1: 1 when r <= one, 2 when <= one + two, 3 when
    // <= the sum of all three, else 0.
    int32_t PickBendLevel() const;
    // Some fret of 1 or more lies on one of the first stringCount strings.
    bool HasPitchableFret() const;
};

// Splits the text at spaces and commas, reads each token as a base-10
// integer and writes at most `capacity` of them to `out`; answers the number
// written. Tokens that are not numbers are skipped; a text of any length is
// read, and values past the capacity are dropped with one log line.
int32_t TQParseIntList(const char* text, int32_t* out, int32_t capacity);

class TQBaseballConfig {
public:
    static constexpr int32_t kMaxRanges = 30;

    // "Data\TQAssets\TQ_ZazoDoror\BaseBall\Baseball_Config.xml", or
    // "Baseball_BassConfig.xml" for the bass file.
    static tov::utf8string Path(bool bass);

    // Reads the file anew (the ranges start over). False when it is not
    // read, has no "song" or gives no usable range; the configuration then
    // keeps one built-in range so that every level is served. A cap, fly
    // time or delay that is not a finite, non-negative number is refused
    // with one log line (0 kept); frets outside 0..24 are dropped; a range
    // without a fret of 1 or more is dropped; tempo levels are clamped to
    // 1..19 and ordered; bend percentages clamped to 0..100, the curve-ball
    // value to 0..101; ranges past 30 are ignored with one log line.
    bool Load(ITQMinigameServices& services, const char* path);

    float SingleCap(float ratio, bool curve) const;
    float DoubleCap(float ratio, bool curve) const;
    float TripleCap(float ratio, bool curve) const;
    float HomeRunCap(float ratio, bool curve) const;
    float InputDelayFor(bool curve) const { return curve ? bendInputDelay : inputDelay; }
    // The hit ball's flight time for kinds 1..4; 0 for other kinds.
    float FlyTime(int32_t kind) const;
    // The first range whose maxLevel reaches the level or is -1; the last
    // range when none does (there is always at least one after Load).
    const TQBaseballNoteRange& FindNoteRange(int32_t level) const;
    // minTempoLevel + random mod (max - min + 1) of the level's range.
    int32_t PickTempoLevel(int32_t level) const;

    std::array<TQBaseballNoteRange, kMaxRanges> ranges{};
    int32_t rangeCount = 0;
    float homeRunCap = 0.0f, tripleCap = 0.0f, doubleCap = 0.0f, singleCap = 0.0f;
    float bendHomeRunCap = 0.0f, bendTripleCap = 0.0f, bendDoubleCap = 0.0f, bendSingleCap = 0.0f;
    float flySingle = 0.0f, flyDouble = 0.0f, flyTriple = 0.0f, flyHomerun = 0.0f;
    float inputDelay = 0.0f, bendInputDelay = 0.0f;
    int32_t beatHintTimes = 0;

private:
    void UseBuiltInRange();
};
