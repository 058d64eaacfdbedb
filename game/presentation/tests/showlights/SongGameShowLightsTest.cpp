// The song game as the show lights read it: the phrase iteration current
// at the song time, the section holding it and the section's name.
#include <gtest/gtest.h>

#include <cstring>

#include "game/play/SongData.h"
#include "game/play/SongGame.h"
#include "game/presentation/showlights/SongGameShowLights.h"

namespace {

// Checks what the show lights get from a real song game through the adapter: marker index, beat
// period, section lookup and section name. Each test hands a chart to the game and reads the
// answers back through the adapter alone. The chart is taken away from the game at the end,
// because it was declared later and so is released before the game is destroyed.
TEST(SongGameShowLights, TheCurrentIterationIsTheLastOneBeforeTheSongTime) {
    TQGame_PlaySong game;
    TQSongGameShowLights lights;
    lights.SetGame(&game);
    EXPECT_EQ(lights.GetCurrentMarkerIndex(), -1);  // no chart
    EXPECT_FLOAT_EQ(lights.GetBeatPeriod(), 1.0f);
    TQSongDataPtr chart = new TQSongData();
    game.SetChart(chart.Get());
    EXPECT_EQ(lights.GetCurrentMarkerIndex(), -1);  // no iterations
    for (const float start : {1.0f, 2.0f, 4.0f}) {
        TQChartPhraseIteration iteration;
        iteration.startTime = start;
        chart->phraseIterations.push_back(iteration);
    }
    const struct {
        float time;
        int32_t index;
    } rows[] = {{0.0f, 0}, {1.0f, 0}, {1.5f, 0}, {2.0f, 0}, {2.5f, 1}, {4.5f, 2}, {100.0f, 2}};
    // An iteration counts once its start lies strictly before the song time: at 2.0 the index is
    // still 0, at 2.5 it is 1. Times up to the first start give 0, not -1.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        game.SetSongTime(row.time);
        EXPECT_EQ(lights.GetCurrentMarkerIndex(), row.index);
    }
    game.SetChart(nullptr);
}

TEST(SongGameShowLights, ASectionNameEndsAtItsZeroOrTheRecordsEnd) {
    TQGame_PlaySong game;
    TQSongGameShowLights lights;
    lights.SetGame(&game);
    TQSongDataPtr chart = new TQSongData();
    TQChartSection verse;
    std::strcpy(verse.name, "verse2");
    verse.startTime = 0.0f;
    verse.endTime = 5.0f;
    TQChartSection full;
    // With every byte filled, the length of 32 expected below can come just from the size of the
    // field.
    std::memset(full.name, 'a', sizeof full.name);  // no terminating zero
    full.startTime = 5.0f;
    full.endTime = 9.0f;
    chart->sections.push_back(verse);
    chart->sections.push_back(full);
    for (const float start : {1.0f, 6.0f}) {
        TQChartPhraseIteration iteration;
        iteration.startTime = start;
        chart->phraseIterations.push_back(iteration);
    }
    game.SetChart(chart.Get());
    int32_t section = -1;
    ASSERT_TRUE(lights.FindPhraseIterationAt(0, section));
    EXPECT_STREQ(lights.GetSectionName(section).c_str(), "verse2");
    ASSERT_TRUE(lights.FindPhraseIterationAt(1, section));
    EXPECT_EQ(lights.GetSectionName(section).length(), 32u);
    // Two iterations exist, so index 2 is the first one past the end.
    EXPECT_FALSE(lights.FindPhraseIterationAt(2, section));
    EXPECT_STREQ(lights.GetSectionName(7).c_str(), "");
    game.SetChart(nullptr);
}

}  // namespace
