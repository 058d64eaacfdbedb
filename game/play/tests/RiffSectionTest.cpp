// The riff games' section: its choice from the start command, its level
// and mastery measures and the speed drop.
#include <gtest/gtest.h>

#include <cmath>

#include "game/play/ArrangementProgress.h"
#include "game/play/RiffSection.h"
#include "game/play/tests/RiffCharts.h"

namespace {

using riffcharts::Attributes;
using riffcharts::Chart;
using riffcharts::Command;
using riffcharts::Json;

struct Choice {
    bool chosen = false;
    TQRiffSection section;
    TQRiffSectionChoice choice;
};

// Runs the chooser against progress made fresh from the chart, so no phrase has a best level yet
// and bestLevels come out as -1. A null command is passed on as it is and stands for a start
// without one.
Choice Choose(const TQSongData& chart, const JSONObject* command, const JSONObject* attributes) {
    TQArrangementProgress progress;
    progress.Init(chart);
    Choice out;
    out.chosen = TQChooseRiffSection(chart, progress, command, attributes, out.section, out.choice);
    return out;
}

TEST(RiffSection, EqualIndicesMakeOneIterationNamedBySongSectionOrPhrase) {
    // Iteration i lasts from 10 * i to 10 * (i + 1) seconds and plays phrase i. The one song
    // section, verse number 2, covers 10 to 20, so iteration 1 is named after it, while iteration
    // 2, at 20 to 30, falls back to its phrase name and section index -1.
    TQSongDataPtr chart = Chart({2, 3, 1}, 4, {{"verse", 2, 10.0f, 20.0f}});
    const struct {
        int32_t iteration;
        const char* title;
        int32_t sectionIndex;
    } cases[] = {{1, "verse #2", 0}, {2, "phrase2", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iteration);
        const Choice out =
            Choose(*chart, Command(c.iteration, c.iteration).Get(), Attributes(3).Get());
        ASSERT_TRUE(out.chosen);
        EXPECT_TRUE(out.section.isSingle);
        EXPECT_FALSE(out.section.isInterval);
        EXPECT_EQ(out.section.iteration, c.iteration);
        EXPECT_EQ(out.section.phrase, c.iteration);
        EXPECT_EQ(out.section.IterationCount(), 1u);
        EXPECT_EQ(out.section.maxLevels[0], chart->phrases[size_t(c.iteration)].maxDifficulty);
        EXPECT_EQ(out.section.startTime, 10.0f * float(c.iteration));
        EXPECT_EQ(out.section.endTime, 10.0f * float(c.iteration + 1));
        EXPECT_STREQ(out.choice.title.c_str(), c.title);
        EXPECT_EQ(out.section.sectionIndex, c.sectionIndex);
    }
}

TEST(RiffSection, ACommandWithoutOneOfItsValuesCountsAsAbsent) {
    TQSongDataPtr chart = Chart({1, 1, 1});
    const char* cases[][2] = {
        {R"({"EndPhraseIterationIndex": 1, "SongAssetId": "s"})", nullptr},
        {R"({"StartPhraseIterationIndex": 0, "SongAssetId": "s"})", nullptr},
        {R"({"StartPhraseIterationIndex": 0, "EndPhraseIterationIndex": 1})", nullptr},
        {R"({"StartPhraseIterationIndex": 0, "EndPhraseIterationIndex": 1, "SongAssetId": "s"})",
         R"({"PhraseIterations": [{"StartTime": 0}, {"StartTime": 10}]})"},
        {R"({"StartPhraseIterationIndex": 0, "EndPhraseIterationIndex": 1, "SongAssetId": "s"})",
         R"({"PhraseIterations": [{"EndTime": 10}, {"EndTime": 20}]})"},
        {R"({"StartPhraseIterationIndex": 0, "EndPhraseIterationIndex": 1, "SongAssetId": "s"})",
         R"({"Other": []})"},
    };
    // The first three rows each lack one command member and use full attributes; the last three
    // have a full command, but their attributes lack the end times, the start times or the whole
    // iteration list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        JSONObjectPtr attributes = c[1] != nullptr ? Json(c[1]) : Attributes(3);
        EXPECT_FALSE(Choose(*chart, Json(c[0]).Get(), attributes.Get()).chosen);
    }
    EXPECT_FALSE(Choose(*chart, nullptr, Attributes(3).Get()).chosen);
}

TEST(RiffSection, IndicesOutsideTheSongAreRefusedAndIntervalsStayInsideTheChart) {
    TQSongDataPtr chart = Chart({1, 2, 3, 4});
    // The song's attributes list six iterations, the chart four.
    const struct {
        int32_t start, end;
        bool chosen;
        int32_t last;
    } cases[] = {{1, 5, true, 3},   {0, 3, true, 3},    {4, 5, false, -1},
                 {2, 1, false, -1}, {-1, 2, false, -1}, {1, 6, false, -1}};
    // The indices must lie within the six listed iterations, and the interval is then cut to the
    // chart's four. 1..5 therefore ends at 3 and has 3 iterations, 4..5 starts behind the chart
    // and is refused, and 1..6 names an index the attributes do not have.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const Choice out = Choose(*chart, Command(c.start, c.end).Get(), Attributes(6).Get());
        EXPECT_EQ(out.chosen, c.chosen);
        EXPECT_EQ(out.section.last, c.last);
        if (!c.chosen) continue;
        EXPECT_TRUE(out.section.isInterval);
        EXPECT_EQ(out.section.IterationCount(), size_t(c.last - c.start + 1));
        EXPECT_EQ(out.section.maxLevels.size(), out.section.IterationCount());
        EXPECT_EQ(out.section.bestLevels, std::vector<int32_t>(out.section.IterationCount(), -1));
        // The end time is not cut with the interval: 1..5 keeps 10 * 6 = 60 seconds, although its
        // last iteration in the chart is number 3.
        EXPECT_EQ(out.section.endTime, 10.0f * float(c.end + 1)) << "the command's end time";
    }
}

TEST(RiffSection, MeasuresDivideSafely) {
    const struct {
        std::vector<int32_t> levels, maxima;
        int32_t mastery, ratio;
    } cases[] = {
        {{0, 0}, {0, 0}, 100, 0},  // every phrase has one level only
        {{}, {}, 0, 0},            // no iterations
        {{1, 2}, {3, 3}, 62, 50},  // 5/8 and 3/6
        {{3, 3}, {3, 3}, 100, 100},
    };
    // Mastery adds one to each level and maximum, the plain ratio does not. Levels {1, 2} of {3,
    // 3} give (2 + 3) / (4 + 4) = 62.5, cut to 62, and 3 / 6 = 50. With maxima of zero the first
    // is 2 / 2 = 100, while the second has a zero divisor and must answer 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.levels));
        EXPECT_EQ(TQLevelMastery(c.levels, c.maxima), c.mastery);
        EXPECT_EQ(TQPlainLevelRatio(c.levels, c.maxima), c.ratio);
    }
    EXPECT_EQ(TQMasteryAtLevel(3, {}), 0) << "no section";
    EXPECT_EQ(TQMasteryAtLevel(2, {3, 1}), 66) << "min(2, 4) + min(2, 2) over 6";
    EXPECT_EQ(TQMasteryAtLevel(0, {0}), 0);
    EXPECT_EQ(TQLevelCount({2, 5, 1}), 6);
    EXPECT_EQ(TQLevelCount({}), 0);
    // A best level of -1 means there is none yet, so the current level 2 takes its place; the best
    // level 4 stays although the current one is 3.
    EXPECT_EQ(TQLevelsOrCurrent({-1, 4}, {2, 3}), (std::vector<int32_t>{2, 4}));
}

TEST(RiffSpeedDrop, AFreezeCostsItsBudgetAtMost) {
    const int32_t notes = 8;  // 100 / 8 = 12.5 per full freeze
    const struct {
        double seconds;
        float speed;
    } cases[] = {{2.5, 87.5f}, {1.0, 95.0f}, {10.0, 87.5f}, {0.0, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        TQRiffSpeedDrop drop;
        drop.SetUp(notes);
        drop.Refill();
        drop.Update(0.0, false);
        // One second of freeze costs 5, so 2.5 seconds use up the 12.5 and ten seconds cost no
        // more. The unfrozen update at 0 gives the clock its starting point; for 0.0 seconds the
        // loop does not run and the speed stays 100.
        for (double t = 0.25; t <= c.seconds + 1e-9; t += 0.25) drop.Update(t, true);
        EXPECT_NEAR(drop.speed, c.speed, 1e-3);
    }
}

TEST(RiffSpeedDrop, SpeedNeverFallsBelowZeroAndBadClocksMoveNothing) {
    TQRiffSpeedDrop drop;
    drop.SetUp(1);  // a freeze may cost 100
    drop.speed = 30.0f;
    drop.Refill();
    drop.Update(0.0, true);
    // The freeze may cost 100 but only 30 is left, so the result shows the floor at zero.
    drop.Update(100.0, true);
    EXPECT_EQ(drop.speed, 0.0f);
    TQRiffSpeedDrop held;
    held.SetUp(0);
    EXPECT_FLOAT_EQ(held.dropRate, 0.7f) << "no notes keep the set-up rate";
    held.Update(5.0, true);
    for (double clock : {std::nan(""), 1.0, -1e9, HUGE_VAL}) held.Update(clock, true);
    EXPECT_EQ(held.speed, 100.0f) << "only a clock moving forward drains";
}

}  // namespace
