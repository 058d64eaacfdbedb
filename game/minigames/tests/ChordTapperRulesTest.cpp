// The chord shooter's play rules: the notes asked, the judge, the life, the
// count-down, the level rise and the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "game/minigames/chordshooter/ChordTapperRules.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

using namespace chordshooter;

// Gives each of the six strings one note, numbered from 0, so a fret of -1 is still handed over as
// a note and not left out. The tests use this to show how an unplayed string is treated.
ChordTapper_Chord Chord(std::array<int32_t, 6> frets) {
    ChordTapper_Chord chord;
    for (int32_t i = 0; i < 6; ++i) chord.notes.push_back({i, frets[size_t(i)]});
    return chord;
}

TEST(ChordTapperRules, ExpectedNotesByInstrument) {
    // The asked notes are the open strings 40, 45, 50, 55, 59, 64 plus the fret: 45 + 3 = 48, 50 +
    // 2 = 52, 59 + 1 = 60. String 0 has fret -1 and is asked for its open note, 40, not 39. Kind 2
    // without the simulated flag starts from 28 instead, so its string 1 gives 33 + 3 = 36.
    const ChordTapper_Chord c = Chord({-1, 3, 2, 0, 1, 0});
    const struct {
        int32_t kind;
        bool simulated;
        std::array<int32_t, 6> notes;
    } kCases[] = {
        {1, false, {40, 48, 52, 55, 60, 64}},
        {0, false, {40, 48, 52, 55, 60, 64}},
        {2, true, {40, 48, 52, 55, 60, 64}},
        // The bass has no strings 4 and 5: nothing is asked of them.
        {2, false, {28, 36, 40, 43, -1, -1}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.kind << " " << k.simulated);
        EXPECT_EQ(ExpectedNotes(c, k.kind, k.simulated), k.notes);
    }
    ChordTapper_Chord odd;
    // Strings 7 and -1 lie outside the six and must be skipped, not used as an index. What is left
    // is fret 2 on string 0, 40 + 2 = 42; the strings without a note are asked for open.
    odd.notes = {{7, 3}, {-1, 2}, {0, 2}};
    EXPECT_EQ(ExpectedNotes(odd, 1, false), (std::array<int32_t, 6>{42, 45, 50, 55, 59, 64}));
}

TEST(ChordTapperRules, TheJudgeCountsLoudFrames) {
    // The two sides of the loudness gate. A frame has to pass the decibels and the percentage: the
    // fourth frame of "quiet keeps the wrong count" is at -20 dB but at 40 percent, and it counts
    // neither as a match nor as wrong.
    constexpr float kLoud = -20.0f;
    constexpr float kQuiet = -60.0f;
    struct Frame {
        float decibels;
        float percent;
        bool matched;
        int32_t result;
    };
    const struct {
        const char* what;
        std::vector<Frame> frames;
    } kCases[] = {
        {"two matching frames", {{kLoud, 80, true, 0}, {kLoud, 80, true, 1}}},
        {"one matching then quiet", {{kLoud, 80, true, 0}, {kQuiet, 80, true, 0}, {kLoud, 80, false, 0}}},
        {"five wrong", {{kLoud, 80, false, 0}, {kLoud, 80, false, 0}, {kLoud, 80, false, 0},
                        {kLoud, 80, false, 0}, {kLoud, 80, false, 4}}},
        {"quiet keeps the wrong count",
         {{kLoud, 80, false, 0}, {kLoud, 80, false, 0}, {kLoud, 80, false, 0},
          {kLoud, 40, false, 0}, {kLoud, 80, false, 0}, {kLoud, 80, false, 4}}},
        {"-60 dB whatever the chord", {{kQuiet, 90, true, 0}, {kQuiet, 90, true, 0}, {kQuiet, 90, true, 0}}},
        {"a wrong frame breaks the match", {{kLoud, 80, true, 0}, {kLoud, 80, false, 0}, {kLoud, 80, true, 0},
                                            {kLoud, 80, true, 1}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The judge carries its counts from one call to the next, so a case needs a new one. Two
        // matching frames in a row give 1, and the fifth wrong frame gives 4; with counts left
        // over from the case before, both would come too early.
        ChordJudge judge;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const Frame& f = c.frames[i];
            EXPECT_EQ(judge.Judge(f.decibels, f.percent, f.matched), f.result);
        }
    }
    ChordJudge judge;
    // Comparisons with NaN are false, so the gate has to turn such a level down. Two calls are
    // needed here: a single matching frame gives nothing even when it is loud, and would prove
    // nothing.
    judge.Judge(std::nanf(""), 90.0f, true);
    EXPECT_EQ(judge.Judge(std::nanf(""), 90.0f, true), kInputNothing);
}

TEST(ChordTapperRules, TheJudgeAsksThePortForTheExpectedNotes) {
    // Frames: a loud C twice, quiet, a loud frame missing the top note.
    RecordingMinigameServices services;
    // Gives {40, 48, 52, 55, 60, 64}. Taking 64 out of the heard set below leaves the highest
    // string silent, which is enough to make a loud frame wrong.
    const std::array<int32_t, 6> expected =
        ExpectedNotes(Chord({-1, 3, 2, 0, 1, 0}), 1, false);
    const std::set<int32_t> all(expected.begin(), expected.end());
    std::set<int32_t> missing = all;
    missing.erase(64);
    // Levels and heard notes are scripted frame by frame, which is why AdvanceFrame stands between
    // the calls. The four calls below meet 80, 80, 20 and 80 percent, and the fourth is the first
    // to meet the set without 64.
    services.levelScript = {80.0f, 80.0f, 20.0f, 80.0f, 80.0f, 80.0f};
    services.notesScript = {all, all, all, missing, missing, missing};
    ChordJudge judge;
    EXPECT_EQ(JudgeChordInput(services, 0, expected, judge), kInputNothing);
    services.AdvanceFrame();
    EXPECT_EQ(JudgeChordInput(services, 0, expected, judge), kInputChord);
    services.AdvanceFrame();
    EXPECT_EQ(JudgeChordInput(services, 0, expected, judge), kInputNothing);
    // After the chord and the quiet frame no match is left over, so a later chord needs two
    // matching frames again. The loud frame without the top note then starts the wrong count at 1,
    // far from the five that give a result.
    EXPECT_EQ(judge.matchingFrames, 0);
    services.AdvanceFrame();
    EXPECT_EQ(JudgeChordInput(services, 0, expected, judge), kInputNothing);
    EXPECT_EQ(judge.wrongFrames, 1);
}

TEST(ChordTapperRules, LifeProgressWarningAndLamps) {
    // Percentages round up while life is left: 2 of 300 and 1 of 300 both show as 1, so a living
    // player does not see 0. Damage of 5 against a life of 1 stops at 0, and negative damage does
    // not heal: 5 of 10 stays at 50.
    const struct {
        int32_t maximum;
        int32_t life;
        int32_t damage;
        int32_t oldPercent;
        int32_t newPercent;
    } kCases[] = {{10, 10, 3, 100, 70}, {10, 1, 5, 10, 0}, {300, 2, 1, 1, 1}, {10, 5, -3, 50, 50}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.life << " of " << c.maximum);
        ChordTapperLife life;
        life.Reset(c.maximum);
        // Reset fills the life to its maximum, so the starting life of the case has to be put in
        // after it.
        life.shown = c.life;
        const LifeChange change = life.ApplyDamage(c.damage);
        EXPECT_TRUE(change.progress);
        EXPECT_EQ(change.oldPercent, c.oldPercent);
        EXPECT_EQ(change.newPercent, c.newPercent);
    }
    ChordTapperLife life;
    life.Reset(10);
    life.flashPeriod = 2.0f;
    life.ApplyDamage(6);  // 4 left
    EXPECT_FALSE(life.warning);
    EXPECT_EQ(life.Lamp(), 0);
    const int32_t kLamps[] = {1, 2, 2, 3};  // lives 3, 2, 1, 0
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(3 - i);
        const LifeChange change = life.ApplyDamage(1);
        // The switch is reported on the step from 4 to 3 alone, while the warning itself stays on
        // below that. A caller can start the warning's effects on the switch without starting them
        // again at lives 2, 1 and 0.
        EXPECT_EQ(change.warningSwitched, i == 0);
        EXPECT_TRUE(life.warning);
        EXPECT_EQ(life.Lamp(), kLamps[i]);
    }
    EXPECT_FALSE(life.ApplyDamage(1).progress);  // nothing left to show
    EXPECT_FLOAT_EQ(life.dangerLevel, 1.0f);
    EXPECT_FLOAT_EQ(life.StepDangerFilter(0.5f), 0.75f * 0.5f * 0.7f);
    // The committed life is kept apart from the shown one and follows another rule: it may fall
    // below zero, 1 - 3 = -2, but once it is there further damage is ignored. The shown life stops
    // at 0.
    life.committed = 1;
    life.CommitDamage(3);
    EXPECT_EQ(life.committed, -2);
    life.CommitDamage(3);
    EXPECT_EQ(life.committed, -2);
    ChordTapperLife none;
    none.Reset(0);  // refused: a life of at least one
    EXPECT_EQ(none.maximum, 1);
}

TEST(ChordTapperRules, TheStartCountDownCallsThreeTwoOneStop) {
    float accumulator = 0.0f;
    std::vector<std::string> calls;
    int32_t firstSeconds = 0;
    bool done = false;
    // The caller owns the accumulator and passes it back in on each step. The limit of 50 steps, 5
    // s, keeps the loop from running forever if the count-down does not report its end.
    for (int i = 0; i < 50 && !done; ++i) {
        const CountDownStep step = StepCountDown(accumulator, 0.1f);
        calls.insert(calls.end(), step.calls.begin(), step.calls.end());
        firstSeconds += step.firstSecond ? 1 : 0;
        done = step.done;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, (std::vector<std::string>{"start3", "start2", "start1", "stop"}));
    EXPECT_EQ(firstSeconds, 1);
    // The finished count-down clears the caller's accumulator, so the same variable can serve the
    // next one without a reset.
    EXPECT_FLOAT_EQ(accumulator, 0.0f);
}

TEST(ChordTapperRules, MusicLevelAndScore) {
    // Two neighbouring levels share a music level, as in (level + 1) / 2 with whole numbers: 1 and
    // 2 give 1, 3 gives 2, 30 gives 15.
    const std::pair<int32_t, float> kLevels[] = {{1, 1.0f}, {2, 1.0f}, {3, 2.0f}, {30, 15.0f}};
    for (const auto& [level, music] : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_FLOAT_EQ(MusicLevel(level), music);
    }
    EXPECT_EQ(ZombiePoints(3, 10, 2), 60);
    // The sum would be 1000000050; the score is held at nine nines. Negative points are ignored,
    // and a product too large for 32 bits, as in the last check, is held at INT32_MAX and does not
    // wrap round to a negative score.
    EXPECT_EQ(AddScore(999999990, 60), 999999999);
    EXPECT_EQ(AddScore(100, -5), 100);
    EXPECT_EQ(ZombiePoints(INT32_MAX, 10, 25), INT32_MAX);
}

TEST(ChordTapperRules, ClearedChordsRaiseLevelAndChordLevel) {
    ChordTapper_Config config("none");
    // A chord cleared within 2 s is quick, the limit included: 1.0, 2.0 and 1.5 below all count.
    // Three quick ones raise the chord level.
    config.hardCoreTimeForEachChord = 2.0f;
    config.hardCoreLevelUpCount = 3.0f;
    ChordTapper_Level level;
    level.waveRequired = 4;
    config.levels.push_back(level);
    ChordTapperProgress progress;
    // Quick chords: the third raises the chord level.
    EXPECT_FALSE(progress.ChordCleared(1.0f, config));
    EXPECT_FALSE(progress.ChordCleared(2.0f, config));
    EXPECT_FALSE(progress.ChordCleared(1.5f, config));
    EXPECT_EQ(progress.chordLevel, 2);
    EXPECT_EQ(progress.quickChords, 0);
    EXPECT_EQ(progress.level, 1);
    // The fourth cleared chord meets the wave requirement.
    EXPECT_TRUE(progress.ChordCleared(5.0f, config));
    EXPECT_EQ(progress.level, 2);
    // The slow fourth chord adds no quick one, yet the chord level goes from 2 to 3, because a new
    // level raises it too. Both counters start again from zero.
    EXPECT_EQ(progress.chordLevel, 3);
    EXPECT_EQ(progress.chordsCleared, 0);
    EXPECT_EQ(progress.quickChords, 0);
}

TEST(ChordTapperWave, PositionsAndSpreads) {
    ChordTapper_Chord c = Chord({-1, 3, 2, 0, 1, 0});
    const std::vector<ChordTapper_Note> positions = WavePositions(c);
    // Zombies stand at fretted notes: the unplayed string 0 and the open strings 3 and 5 give no
    // position. The order is that of the strings.
    EXPECT_EQ(positions, (std::vector<ChordTapper_Note>{{1, 3}, {2, 2}, {4, 1}}));
    const WaveSpread spread = SpreadOf(c, 3);
    EXPECT_FLOAT_EQ(spread.first, 0.0f);
    // Three zombies get five slots, two of them spare: four steps of 1.25 cover 5 frets. With four
    // zombies and four slots, further down, three steps of 5/3 cover the same 5.
    EXPECT_FLOAT_EQ(spread.step, 1.25f);
    EXPECT_EQ(spread.slots, 5);
    tov::SRand(11);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const std::vector<float> rows = DrawSpreadRows(spread, 3);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(std::set<float>(rows.begin(), rows.end()).size(), 3u);
        for (float row : rows) {
            const float slot = row / 1.25f;
            // A row has to fall on a slot, a whole multiple of the step, and the set above shows
            // that no two zombies share one. The fixed seed makes the twenty draws repeatable.
            EXPECT_FLOAT_EQ(slot, std::round(slot));
            EXPECT_GE(row, 0.0f);
            EXPECT_LE(row, 5.0f);
        }
    }
    // An alternative adds its position; no spare slots then.
    c.alternatives = {{3, 2}};
    EXPECT_EQ(WavePositions(c).size(), 4u);
    const WaveSpread withAlternative = SpreadOf(c, 4);
    EXPECT_EQ(withAlternative.slots, 4);
    EXPECT_FLOAT_EQ(withAlternative.step, 5.0f / 3.0f);
    // One slot: no step; a chord of open strings starts below fret 20.
    c.alternatives = {{3, 2}};
    EXPECT_FLOAT_EQ(SpreadOf(c, 1).step, 0.0f);
    EXPECT_FLOAT_EQ(SpreadOf(Chord({0, 0, 0, -1, 0, 0}), 0).first, 19.0f);
    // More than nine positions: the first nine.
    ChordTapper_Chord big = Chord({5, 5, 5, 5, 5, 5});
    // Six fretted notes and four alternatives make ten positions. The chord's own notes come
    // first, so the one dropped is the last alternative, {3, 7}.
    big.alternatives = {{0, 7}, {1, 7}, {2, 7}, {3, 7}};
    const std::vector<ChordTapper_Note> nine = WavePositions(big);
    ASSERT_EQ(nine.size(), 9u);
    EXPECT_EQ(nine.back(), (ChordTapper_Note{2, 7}));
}

TEST(ChordTapperWave, WalkTimesRatingsAndSingleShots) {
    ChordTapper_Config config("none");
    config.lowestZombieWalkingTime = 1.0f;
    config.maxComboForSpeedAdjustment = 100;
    ChordTapper_Level level;
    level.moveTime = 3.0f;
    config.levels.push_back(level);
    // The walk shortens with the combo, from the level's 3 s toward the lowest 1 s: a combo of 50
    // out of 100 is halfway, 2 s. A combo of 150 is held to 100 and does not go below the lowest
    // time.
    EXPECT_FLOAT_EQ(config.WalkTime(1, 50), 2.0f);
    EXPECT_FLOAT_EQ(config.WalkTime(1, 150), 1.0f);
    // The rating follows the share of the time used: 0.5 of 2 s is a quarter and gives 0, a half
    // gives 1, three quarters and more give 2. A total time of zero has no share to take and gives
    // 2.
    const std::pair<float, int32_t> kRatings[] = {{0.5f, 0}, {1.0f, 1}, {1.5f, 2}, {2.5f, 2}};
    for (const auto& [active, rating] : kRatings) {
        SCOPED_TRACE(active);
        EXPECT_EQ(ShotRating(active, 2.0f), rating);
    }
    EXPECT_EQ(ShotRating(0.0f, 0.0f), 2);
    tov::SRand(5);
    const int32_t first = SingleShotTarget(-1, 0, 3);
    ASSERT_GE(first, 0);
    ASSERT_LT(first, 3);
    // In states 13 to 15 the target already chosen is kept. State 16 draws again, and thirty draws
    // from the seeded generator reach all three zombies.
    for (int32_t state : {13, 14, 15}) EXPECT_EQ(SingleShotTarget(first, state, 3), first);
    std::set<int32_t> drawn;
    for (int i = 0; i < 30; ++i) drawn.insert(SingleShotTarget(first, 16, 3));
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_EQ(SingleShotTarget(-1, 0, 0), -1);  // none raised: no target
}

TEST(ChordTapperRules, AChordIsPresentedOnceInOrder) {
    ChordTapper_Config config("none");
    config.chordNameCenterShowDelay = 0.1f;
    config.chordNameCenterFlyDelay = 0.3f;
    config.moundRiseDelay = 0.2f;
    config.chordNameBoxShowDelay = 0.2f;
    ChordPresentation presentation;
    presentation.Start(config);
    std::vector<std::pair<int, std::string>> seen;
    // The last event comes at frame 12, 0.6 s; running on to frame 200, 10 s, shows that none of
    // them is given twice.
    for (int frame = 1; frame <= 200; ++frame) {
        const ChordPresentation::Step step = presentation.Advance(0.05f);
        if (step.showCentre) seen.push_back({frame, "centre"});
        if (step.fly) seen.push_back({frame, "fly"});
        if (step.rise) seen.push_back({frame, "rise"});
        if (step.showBox) seen.push_back({frame, "box"});
    }
    // Centre at 0.1 s; the mounds 0.2 s and the flight 0.3 s after it; the
    // box 0.2 s after the flight.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                        {2, "centre"}, {6, "rise"}, {8, "fly"}, {12, "box"}}));
    // A new chord starts them all again.
    presentation.Start(config);
    EXPECT_TRUE(presentation.Advance(0.2f).showCentre);
}

}  // namespace
