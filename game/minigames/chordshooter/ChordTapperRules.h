// The rules of chord shooter play that do not touch the scene: the notes a
// chord asks of the player's instrument, the judge that turns detector
// frames into a result, the life with its warning lamps and danger filter,
// the start count-down, the level and chord level that rise with cleared
// chords, and the points of a kill. The game class runs them each play
// frame and turns what they answer into HUD calls, sounds and filters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"

class ITQMinigameServices;

namespace chordshooter {

constexpr int32_t kScoreCap = 999999999;
// The share of the life below which the warning is on.
constexpr float kWarningRatio = 0.3f;

// What the judge made of the player's sound.
enum InputResult : int32_t { kInputNothing = 0, kInputChord = 1, kInputSingleShot = 3, kInputWrong = 4 };

// The MIDI notes the detector is asked for: each string's open note (guitar
// 40 45 50 55 59 64; bass 28 33 38 43, and the guitar's with the simulated
// guitar option) raised by the chord's fret; an unplayed string keeps its
// open note and a string the instrument lacks is -1. Instrument kind 2 is
// the bass.
std::array<int32_t, 6> ExpectedNotes(const ChordTapper_Chord& chord, int32_t instrumentKind,
                                     bool simulatedGuitar);

// Two loud matching frames in a row sound the chord, five loud wrong ones
// are a wrong chord; a quiet frame (loudest below -55 dB or volume below
// 50 %) answers nothing and keeps the counts.
struct ChordJudge {
    int32_t matchingFrames = 0;
    int32_t wrongFrames = 0;
    int32_t result = kInputNothing;

    void Reset() { *this = ChordJudge{}; }
    int32_t Judge(float highestVolume, float volumePercent, bool matched);
    // The same over the port's answer: -1 quiet, 1 matched, 0 not.
    int32_t Heard(int32_t answer);
};

// One play frame of the judge: the detector of `channel` asked for the
// chord's expected notes.
int32_t JudgeChordInput(ITQMinigameServices& services, int32_t channel,
                        const std::array<int32_t, 6>& expected, ChordJudge& judge);

// What one step of the life gave the HUD: the "setLifeProgress" pair and
// whether the warning switched.
struct LifeChange {
    bool progress = false;
    int32_t oldPercent = 0;
    int32_t newPercent = 0;
    bool warningSwitched = false;
};

// The shown life (what the HUD and lamps show, hit when a zombie lands) and
// the committed life (hit when it jumps, and what loses the game).
struct ChordTapperLife {
    int32_t maximum = 6;
    int32_t shown = 6;
    int32_t committed = 6;
    bool warning = false;
    float dangerLevel = 0.0f;
    float flashPeriod = 0.0f;
    float flashTimer = 0.0f;

    // A maximum below 1 reads as 1, so the shares stay whole.
    void Reset(int32_t maximumLife);
    LifeChange ApplyDamage(int32_t amount);
    void CommitDamage(int32_t amount);
    // The lamp lit in the warning band: 1 high, 2 middle, 3 low; 0 none.
    int32_t Lamp() const;
    // One frame of the flashing filter: its strength.
    float StepDangerFilter(float dt);

private:
    bool UpdateWarning();
};

// The 3-2-1 start count-down: the calls of "playGameCountDown" and whether
// the first voice line is due, one step at a time.
struct CountDownStep {
    std::vector<std::string> calls;
    bool firstSecond = false;
    bool done = false;
};
CountDownStep StepCountDown(float& accumulator, float dt);

// "Zarororo_level": trunc((level - 1) / 2) + 1.
float MusicLevel(int32_t level);

// Level, chord level and the counts that raise them.
struct ChordTapperProgress {
    int32_t level = 1;
    int32_t chordLevel = 1;
    int32_t quickChords = 0;
    int32_t chordsCleared = 0;

    void Reset() { *this = ChordTapperProgress{}; }
    // A chord cleared after `activeTime` seconds: true when the level rises.
    bool ChordCleared(float activeTime, const ChordTapper_Config& config);
};

// The points of `count` kills at `level`, and the score they make, held to
// the cap; negative points are not added.
int32_t ZombiePoints(int32_t count, int32_t baseScore, int32_t level);
int32_t AddScore(int32_t score, int32_t points);

}  // namespace chordshooter

namespace chordshooter {

// The zombies a wave holds at most.
constexpr size_t kWaveZombies = 9;

// The positions a wave raises a zombie on: every fretted note of the chord,
// then every fretted alternative, in order; the first nine when there are
// more (one log line).
std::vector<ChordTapper_Note> WavePositions(const ChordTapper_Chord& chord);

// The fan the zombies of a wave walk in, along the frets: from the fret
// below the chord's lowest fretted note over five frets, in `slots` even
// steps (two more slots than zombies for a chord without alternatives).
struct WaveSpread {
    float first = 0.0f;
    float step = 0.0f;
    int32_t slots = 0;
};
// A single slot has no step.
WaveSpread SpreadOf(const ChordTapper_Chord& chord, int32_t raised);
// One distinct slot a zombie, drawn from the foundation's sequence; the
// rows the zombies walk to.
std::vector<float> DrawSpreadRows(const WaveSpread& spread, int32_t zombies);

// The rating of a shot after `activeTime` of `walkingTime`: 0 excellent in
// the first third, 1 good in the second, 2 ok after (or with no time).
int32_t ShotRating(float activeTime, float walkingTime);

// The zombie a single shot aims at: the current one until its state passes
// 15, else a new draw among the raised; -1 with none raised.
int32_t SingleShotTarget(int32_t current, int32_t currentState, int32_t raised);

}  // namespace chordshooter

namespace chordshooter {

// The timers that present an asked chord: its name shows in the centre,
// flies to its box, the wave rises from its mounds, and the name shows in
// the HUD's box; each happens once a chord. Start with the configuration's
// four delays when the chord is asked.
struct ChordPresentation {
    float centreTimer = 0.0f;
    float flyTimer = 0.0f;
    float moundTimer = 0.0f;
    float boxTimer = 0.0f;
    bool centreShown = false;
    bool flown = false;
    bool boxPending = false;

    struct Step {
        bool showCentre = false;  // the name in the centre, and its voice
        bool fly = false;         // the name flies to its box
        bool rise = false;        // the wave rises, the chord is shown on the ground
        bool showBox = false;     // the name leaves the centre for the HUD
    };

    void Start(const ChordTapper_Config& config);
    Step Advance(float dt);

private:
    float flyDelay_ = 0.0f;
    float moundDelay_ = 0.0f;
    float boxDelay_ = 0.0f;
};

}  // namespace chordshooter
