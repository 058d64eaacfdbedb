// The scale climber's rules of score, speed and time.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/climber/ScaleClimberScoring.h"

TEST(ScaleClimberScoring, LongPlatformsGiveOneAwardAndStepsBoth) {
    // Points are step x level x 10. A step platform adds step x 10 x (level + 10): at step 7 and
    // level 40 that is 70 x 50 = 3500 on top of 2800. The multiplier text is level + 10, and it is
    // filled in even when step 0 earns nothing.
    const struct {
        int32_t step, level;
        bool stepPlatform;
        int32_t points;
        const char* multiplier;
    } kCases[] = {{3, 1, false, 30, "11!"},         // 3 x 1 x 10
                  {3, 1, true, 30 + 330, "11!"},    // + 1.1 x 30 x 10
                  {7, 40, false, 2800, "50!"},
                  {7, 40, true, 2800 + 3500, "50!"},
                  {0, 5, true, 0, "15!"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.step) + " at " + std::to_string(c.level));
        const climber::LandingAward award = climber::ScoreLanding(c.step, c.level, c.stepPlatform);
        EXPECT_EQ(award.points, c.points);
        // The score text leaves out the level and the bonus: step 7 at level 40 shows 70, though
        // 2800 or 6300 points are given.
        EXPECT_EQ(award.scoreText, std::to_string(c.step * 10));
        EXPECT_EQ(award.multiplierText, c.multiplier);
    }
}

TEST(ScaleClimberScoring, HitMessagesFollowTheComboAndTheInterval) {
    // A message comes when the combo is one past a multiple of the interval, as 9 = 2 x 4 + 1;
    // combo 2 at interval 4 gives 0. Combos 5 at 4 and 3 at 2 are both one interval on yet differ
    // in kind, so the kind is not the number of intervals passed. Interval 0 must give 0 before
    // any remainder is taken, since dividing by zero is undefined.
    const struct {
        int32_t combo, interval, kind;
    } kCases[] = {{1, 4, 3}, {5, 4, 4}, {9, 4, 5}, {2, 4, 0}, {3, 2, 3}, {7, 3, 5},
                  {1, 0, 0}, {5, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.combo) + " / " + std::to_string(c.interval));
        EXPECT_EQ(climber::HitMessageKind(c.combo, c.interval), c.kind);
    }
}

TEST(ScaleClimberScoring, SpeedLevelsStopAtFortyAndSpeakEveryFifth) {
    climber::SpeedLevel speed;
    int32_t spoken = 0;
    // The loop ends only because SpeedUp returns false at the cap. The voice over is looked up
    // after the rise, so the levels heard are 5, 10 and so on to 40, eight in all.
    while (speed.SpeedUp(false)) {
        if (climber::SpeedVoiceOver(speed.level) != nullptr) ++spoken;
    }
    EXPECT_EQ(speed.level, 40);
    EXPECT_EQ(spoken, 8);
    EXPECT_STREQ(climber::SpeedVoiceOver(5), "PE_VO_14009");
    EXPECT_STREQ(climber::SpeedVoiceOver(40), "PE_VO_14016");
    EXPECT_EQ(climber::SpeedVoiceOver(11), nullptr);
    EXPECT_FALSE(speed.SpeedUp(false));
    speed.Reset();  // a fall
    EXPECT_EQ(speed.level, 1);
    // The level is 1, far below the cap, so this refusal comes from the flag alone.
    EXPECT_FALSE(speed.SpeedUp(true));  // auto run keeps the level
    EXPECT_EQ(speed.level, 1);
}

// Levels 8 and 9 pin the edge between the first two bands. The flag lowers the stage at level 40
// from 100 to 40.
TEST(ScaleClimberScoring, MusicStageByLevelBand) {
    EXPECT_FLOAT_EQ(climber::MusicStage(1, false), 20.0f);
    EXPECT_FLOAT_EQ(climber::MusicStage(8, false), 20.0f);
    EXPECT_FLOAT_EQ(climber::MusicStage(9, false), 40.0f);
    EXPECT_FLOAT_EQ(climber::MusicStage(40, false), 100.0f);
    EXPECT_FLOAT_EQ(climber::MusicStage(40, true), 40.0f);
}

TEST(ScaleClimberScoring, ThreeTimeVoiceOversCanComeInOneFrame) {
    climber::TimeVoiceOvers voices;
    int32_t count = 0;
    // Starting at 10 seconds passes all three marks at once. Only the first count entries of the
    // returned array are meant to be read, and a line already spoken stays silent as the time
    // falls on to 9.
    std::array<const char*, 3> lines = voices.Update(10.0f, count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(lines[0], "PE_VO_12005");
    EXPECT_STREQ(lines[2], "PE_VO_12003");
    voices.Update(9.0f, count);
    EXPECT_EQ(count, 0);
    voices.Update(25.0f, count);  // time added back: the two lower ones speak again
    // Going back to 25 seconds rearms two marks but not the highest. At 15 just one of them is
    // passed again, so the count is 1 and not 3.
    voices.Update(15.0f, count);
    ASSERT_EQ(count, 1);
}

TEST(ScaleClimberScoring, TheStartCountDownCountsThreeTwoOne) {
    climber::StartCountDown countDown;
    std::vector<std::string> hud;
    int32_t voices = 0;
    bool done = false;
    // The limit of 100 steps, 10 seconds of game time, makes a count down that never finishes fail
    // the test instead of hanging it.
    for (int i = 0; i < 100 && !done; ++i) {
        const climber::StartCountDown::Step step = countDown.Run(0.1f);
        // Most steps carry no hud text, so the list holds just the changes, in order.
        if (!step.hud.empty()) hud.push_back(step.hud);
        if (step.voiceOver != nullptr) ++voices;
        done = step.done;
        if (done) {
            EXPECT_TRUE(step.gameStartMessage);
        }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(hud, (std::vector<std::string>{"start3", "start2", "start1", "stop"}));
    EXPECT_EQ(voices, 1);
    EXPECT_FALSE(countDown.onScreen);
}

TEST(ScaleClimberScoring, TargetScoresLessTheOtherScales) {
    // Starting from -5, a value no row here gives, shows that the call writes both bounds even for
    // an empty table.
    int32_t lower = -5, upper = -5;
    std::array<int32_t, 10> none{};
    EXPECT_EQ(climber::FindTargetScore(0, none, 0, lower, upper), 9);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 0);
    const std::array<int32_t, 10> table = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    EXPECT_EQ(climber::FindTargetScore(50, table, 0, lower, upper), 0);
    EXPECT_EQ(upper, 100);
    // The target is the row the score has yet to pass: 250 lies between 200 and 300, so row 2 is
    // returned with those two as bounds. Above the last row the result is -1 and the lower bound
    // is that row's 1000.
    EXPECT_EQ(climber::FindTargetScore(250, table, 0, lower, upper), 2);
    EXPECT_EQ(lower, 200);
    EXPECT_EQ(upper, 300);
    EXPECT_EQ(climber::FindTargetScore(2000, table, 0, lower, upper), -1);
    EXPECT_EQ(lower, 1000);
    // Bests of the other scales come off every row.
    EXPECT_EQ(climber::FindTargetScore(250, table, 150, lower, upper), 3);
    // With 150 taken off, rows 2 and 3 become 150 and 250. The score of 250 equals row 3 and still
    // has it as its target, so a row must be beaten, not just reached.
    EXPECT_EQ(lower, 150);
    EXPECT_EQ(upper, 250);
    // The difference is held at zero: 1000 - 1500 gives 0, not -500.
    EXPECT_EQ(climber::BestScore(1000, 1500), 0);
    EXPECT_EQ(climber::BestScore(1000, 300), 700);
}

TEST(ScaleClimberScoring, VoiceOversOfTheLastSecondsAndTheCombos) {
    EXPECT_STREQ(climber::CountDownVoiceOver(0), "PE_VO_14008");
    EXPECT_STREQ(climber::CountDownVoiceOver(5), "PE_VO_17003");
    EXPECT_EQ(climber::CountDownVoiceOver(6), nullptr);
    // Being a multiple of five is not enough for a combo line: 45 and 200 have one, 40 and 55 do
    // not.
    EXPECT_STREQ(climber::ComboVoiceOver(45), "PE_VO_10016");
    EXPECT_STREQ(climber::ComboVoiceOver(200), "PE_VO_10032");
    EXPECT_EQ(climber::ComboVoiceOver(40), nullptr);
    EXPECT_EQ(climber::ComboVoiceOver(55), nullptr);
}
