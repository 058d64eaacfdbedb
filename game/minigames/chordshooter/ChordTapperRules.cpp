// The chord shooter's play rules.
#include "game/minigames/chordshooter/ChordTapperRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/minigames/framework/MinigameServices.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace chordshooter {

namespace {

constexpr std::array<int32_t, 6> kGuitarOpen = {40, 45, 50, 55, 59, 64};
// Each bass string is 12 below the guitar string of the same index. The -1 entries mark strings
// the bass lacks.
constexpr std::array<int32_t, 6> kBassOpen = {28, 33, 38, 43, -1, -1};
constexpr float kQuietDecibels = -55.0f;
constexpr float kQuietPercent = 50.0f;
constexpr int32_t kMatchingFramesNeeded = 2;
constexpr int32_t kWrongFramesNeeded = 5;

// The product is taken in 64 bits, as a life above about 21 million times 100 would overflow 32.
// The division rounds down, and maximum must not be 0.
int32_t Percent(int32_t life, int32_t maximum) {
    return int32_t(int64_t(life) * 100 / maximum);
}

}  // namespace

// Starts from the open strings of the instrument and adds the fret, one step per fret: fret 3 on
// string 0 gives 43 on a guitar and 31 on a bass.
std::array<int32_t, 6> ExpectedNotes(const ChordTapper_Chord& chord, int32_t instrumentKind,
                                     bool simulatedGuitar) {
    std::array<int32_t, 6> notes =
        instrumentKind == 2 && !simulatedGuitar ? kBassOpen : kGuitarOpen;
    for (const ChordTapper_Note& note : chord.notes) {
        if (note.string < 0 || note.string >= 6 || note.fret == -1) continue;
        // Adding a fret to -1 would turn a missing string into a real note number.
        if (notes[size_t(note.string)] < 0) continue;
        notes[size_t(note.string)] += note.fret;
    }
    return notes;
}

// The comparisons are negated so that a NaN volume counts as quiet. Exactly -55 dB and 50 percent
// are loud enough.
int32_t ChordJudge::Judge(float highestVolume, float volumePercent, bool matched) {
    const bool quiet = !(highestVolume >= kQuietDecibels) || !(volumePercent >= kQuietPercent);
    return Heard(quiet ? -1 : (matched ? 1 : 0));
}

int32_t JudgeChordInput(ITQMinigameServices& services, int32_t channel,
                        const std::array<int32_t, 6>& expected, ChordJudge& judge) {
    return judge.Heard(services.JudgeChord(channel, expected.data()));
}

// Smooths the answers of single frames: two matching frames in a row make the chord, five wrong
// ones in a row make it wrong, and until then the former result stands. A negative answer clears
// the result at once but leaves both counters, so a match, a silence and another match still make
// the chord.
int32_t ChordJudge::Heard(int32_t answer) {
    if (answer < 0) {
        result = kInputNothing;
        return result;
    }
    if (answer > 0) {
        ++matchingFrames;
        wrongFrames = 0;
        // Without the result test the counters would be cleared again and again while a chord is
        // held. As it is they keep growing, so after a short silence one matching frame can be
        // enough to bring the chord back.
        if (matchingFrames >= kMatchingFramesNeeded && result != kInputChord) {
            result = kInputChord;
            matchingFrames = wrongFrames = 0;
        }
    } else {
        ++wrongFrames;
        matchingFrames = 0;
        if (wrongFrames >= kWrongFramesNeeded && result != kInputWrong) {
            result = kInputWrong;
            matchingFrames = wrongFrames = 0;
        }
    }
    return result;
}

// The minimum of 1 keeps the divisions by maximum valid.
void ChordTapperLife::Reset(int32_t maximumLife) {
    maximum = std::max(maximumLife, 1);
    shown = committed = maximum;
    warning = false;
    dangerLevel = 0.0f;
}

// Lowers only the shown life; the committed life waits for CommitDamage. With no shown life left
// it returns an untouched change. A negative amount counts as 0.
LifeChange ChordTapperLife::ApplyDamage(int32_t amount) {
    LifeChange change;
    if (shown <= 0) return change;
    change.progress = true;
    change.oldPercent = std::max(Percent(shown, maximum), 1);
    shown = std::max(shown - std::max(amount, 0), 0);
    change.newPercent = Percent(shown, maximum);
    // Keeps 0 percent for a life that is really gone: 2 of 300 would round down to 0 and is
    // reported as 1.
    if (change.newPercent == 0 && shown > 0) change.newPercent = 1;
    change.warningSwitched = UpdateWarning();
    return change;
}

// Tests before subtracting, so the last hit can take the value below zero: 1 less 5 leaves -4. An
// end test has to use <= 0.
void ChordTapperLife::CommitDamage(int32_t amount) {
    if (committed > 0) committed -= std::max(amount, 0);
}

// Returns true only when the warning changes, not while it lasts. The danger level is refreshed on
// each call: 0 at the threshold, 0.5 halfway below it and 1 with no life left.
bool ChordTapperLife::UpdateWarning() {
    const float ratio = float(shown) / float(maximum);
    bool switched = false;
    if (ratio <= kWarningRatio && !warning) {
        warning = true;
        flashTimer = flashPeriod;
        switched = true;
    } else if (ratio > kWarningRatio && warning) {
        warning = false;
        switched = true;
    }
    dangerLevel = warning ? 1.0f - float(shown) / (float(maximum) * kWarningRatio) : 0.0f;
    return switched;
}

// Splits the warning band into thirds. With a band of 30, a life of 21 gives lamp 1, 15 gives lamp
// 2 and 5 gives lamp 3.
int32_t ChordTapperLife::Lamp() const {
    if (!warning) return 0;
    const float band = float(maximum) * kWarningRatio;
    if (float(shown) >= 0.6667f * band) return 1;
    if (float(shown) >= 0.3333f * band) return 2;
    return 3;
}

// A falling sawtooth: the strength drops towards 0 over one flash period, then jumps back. At full
// danger its peak is 0.5 * 0.7 = 0.35.
float ChordTapperLife::StepDangerFilter(float dt) {
    if (!warning) return 0.0f;
    flashTimer -= dt;
    if (flashTimer <= 0.0f) flashTimer = flashPeriod;
    // A period of 0 would divide by it: the filter then holds its half.
    const float phase = flashPeriod > 0.0f ? flashTimer / flashPeriod : 1.0f;
    return std::fabs(phase * 0.5f) * (dangerLevel * 0.7f);
}

// Acts only when the accumulator passes a whole second: start3 at 1 s, start2 at 2 s, start1 at 3
// s, stop at 4 s. A long frame skips calls: 2.5 s from zero sends start2 alone and firstSecond
// stays false.
CountDownStep StepCountDown(float& accumulator, float dt) {
    CountDownStep step;
    const int32_t before = int32_t(accumulator);
    accumulator += std::max(dt, 0.0f);
    const int32_t seconds = int32_t(accumulator);
    if (seconds == before) return step;
    if (seconds > 3) {
        // Back to zero so that the caller can run the next countdown with the same accumulator.
        accumulator = 0.0f;
        step.calls.push_back("stop");
        step.done = true;
        return step;
    }
    step.firstSecond = seconds == 1;
    char text[16];
    std::snprintf(text, sizeof text, "start%d", int(4 - seconds));
    step.calls.push_back(text);
    return step;
}

// Integer division pairs the levels: 1 and 2 give 1, 3 and 4 give 2, 5 gives 3.
float MusicLevel(int32_t level) { return float((level - 1) / 2 + 1); }

// Returns true when the level rises. The chord level has two sources, quick chords and a new
// level, so one call can raise it by two. A slow chord does not reset the quick count, and neither
// does a new level.
bool ChordTapperProgress::ChordCleared(float activeTime, const ChordTapper_Config& config) {
    if (activeTime <= config.hardCoreTimeForEachChord) {
        ++quickChords;
        if (float(quickChords) >= config.hardCoreLevelUpCount) {
            ++chordLevel;
            quickChords = 0;
        }
    }
    ++chordsCleared;
    const ChordTapper_Level* record = config.Level(level);
    // A level without a record needs no chords, so each cleared chord then raises the level.
    const uint32_t required = record != nullptr ? uint32_t(record->waveRequired) : 0u;
    if (uint32_t(chordsCleared) < required) return false;
    ++level;
    ++chordLevel;
    chordsCleared = 0;
    return true;
}

int32_t ZombiePoints(int32_t count, int32_t baseScore, int32_t level) {
    const int64_t points = int64_t(count) * baseScore * level;
    return int32_t(std::clamp<int64_t>(points, INT32_MIN, INT32_MAX));
}

// The sum is taken in 64 bits so that it can't wrap before the cap applies.
int32_t AddScore(int32_t score, int32_t points) {
    if (points <= 0) return score;
    return int32_t(std::min<int64_t>(int64_t(score) + points, kScoreCap));
}

}  // namespace chordshooter

namespace chordshooter {

// Fretted notes come before the alternatives, so cutting the list to the wave's size drops
// alternatives first.
std::vector<ChordTapper_Note> WavePositions(const ChordTapper_Chord& chord) {
    std::vector<ChordTapper_Note> positions;
    for (const std::vector<ChordTapper_Note>* list : {&chord.notes, &chord.alternatives}) {
        for (const ChordTapper_Note& note : *list) {
            if (note.fret != -1 && note.fret != 0) positions.push_back(note);
        }
    }
    if (positions.size() > kWaveZombies) {
        TOV_LOG(tov::kLogErr2, "chord %s asks %u zombies, the first %u raised", chord.name.c_str(),
                unsigned(positions.size()), unsigned(kWaveZombies));
        positions.resize(kWaveZombies);
    }
    return positions;
}

// Spreads the slots evenly over five rows, from one before the lowest fretted note. A lowest fret
// of 3 with four zombies and no alternatives gives 2 + 4 slots, one row apart, from row 2 to row
// 7. The two spare slots leave gaps.
WaveSpread SpreadOf(const ChordTapper_Chord& chord, int32_t raised) {
    WaveSpread spread;
    int32_t lowest = 20;
    for (const ChordTapper_Note& note : chord.notes) {
        if (note.fret != 0 && note.fret != -1) lowest = std::min(lowest, note.fret);
    }
    spread.first = float(lowest - 1);
    spread.slots = std::max(raised, 0) + (chord.alternatives.empty() ? 2 : 0);
    spread.step = spread.slots > 1 ? 5.0f / float(spread.slots - 1) : 0.0f;
    return spread;
}

// Draws without replacement, so no two zombies share a slot. If there are more zombies than slots,
// fewer rows than asked come back.
std::vector<float> DrawSpreadRows(const WaveSpread& spread, int32_t zombies) {
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < spread.slots; ++i) slots.push_back(i);
    std::vector<float> rows;
    for (int32_t i = 0; i < zombies && !slots.empty(); ++i) {
        const size_t r = size_t(tov::CRand()) % slots.size();
        rows.push_back(spread.first + spread.step * float(slots[r]));
        slots.erase(slots.begin() + std::ptrdiff_t(r));
    }
    return rows;
}

// With a walking time of 10 s, a chord cleared at 3 s is excellent, at 5 s good and at 7 s ok. A
// walking time of 0 skips the division and rates ok.
int32_t ShotRating(float activeTime, float walkingTime) {
    const float x = walkingTime > 0.0f ? activeTime / walkingTime : 1.0f;
    if (x < 0.333f) return kRatingExcellent;
    if (x < 0.667f) return kRatingGood;
    return kRatingOk;
}

// Stays on the current zombie while its state is 15 or lower, which also saves a random draw. A
// new draw does not look at the state of the zombie it picks.
int32_t SingleShotTarget(int32_t current, int32_t currentState, int32_t raised) {
    if (raised <= 0) return -1;
    if (current >= 0 && current < raised && currentState <= 15) return current;
    return tov::CRand() % raised;
}

}  // namespace chordshooter

namespace chordshooter {

namespace {

// A timer parked far past any chord's life once it has fired.
constexpr float kFired = 100.0f;

}  // namespace

void ChordPresentation::Start(const ChordTapper_Config& config) {
    *this = ChordPresentation{};
    // The delays are copied after the reset, which would wipe them, and Advance then needs no
    // config.
    centreTimer = config.chordNameCenterShowDelay;
    flyDelay_ = config.chordNameCenterFlyDelay;
    moundDelay_ = config.moundRiseDelay;
    boxDelay_ = config.chordNameBoxShowDelay;
}

// Runs a chain: the centre name starts the flight and mound timers, and the flight starts the box
// timer. Each timer is set before its own countdown in the same call, so with delays of 0 all the
// steps come due in one frame. Each flag in the result is true for a single call, so the caller
// must act on it at once.
ChordPresentation::Step ChordPresentation::Advance(float dt) {
    Step step;
    centreTimer -= dt;
    if (centreTimer <= 0.0f && !centreShown) {
        centreShown = true;
        flyTimer = flyDelay_;
        moundTimer = moundDelay_;
        boxPending = false;
        step.showCentre = true;
    }
    if (centreShown) {
        flyTimer -= dt;
        if (flyTimer <= 0.0f && !flown) {
            flown = true;
            boxTimer = boxDelay_;
            boxPending = true;
            step.fly = true;
        }
        moundTimer -= dt;
        if (moundTimer <= 0.0f) {
            // The mound has no flag of its own, so this parked value is what keeps the rise from
            // being reported again on the next frame.
            moundTimer = kFired;
            step.rise = true;
        }
    }
    // Clearing boxPending ends this countdown, so the box is shown once per Start.
    if (boxPending) {
        boxTimer -= dt;
        if (boxTimer <= 0.0f) {
            boxTimer = kFired;
            boxPending = false;
            step.showBox = true;
        }
    }
    return step;
}

}  // namespace chordshooter
