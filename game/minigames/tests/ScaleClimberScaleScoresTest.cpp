// The scale climber's per-scale scores: the stored array and its checks,
// the bests of a finished game and the totals over the scales.
#include <gtest/gtest.h>

#include "game/minigames/climber/ScaleClimberScaleScores.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// Each name is the prefix "scale " plus the index, so the tests can tell from a name which table
// row an entry was filled from. The vector has to be a local that lasts as long as the test,
// because SetScales is given its address.
std::vector<ScaleClimberScale> Scales(size_t count) {
    std::vector<ScaleClimberScale> scales(count);
    for (size_t i = 0; i < count; ++i) {
        scales[i].name = tov::utf8string(("scale " + std::to_string(i)).c_str());
    }
    return scales;
}

// Saving under "Minigame_Ninja" writes its array here, which lets the tests count and damage the
// stored records directly.
constexpr const char* kKey = "Strumfair.LocalHighScores.Specific.Minigame_Ninja";

}  // namespace

TEST(ScaleClimberScaleScores, SavedScoresLoadBackAndAWrongLengthResets) {
    RecordingMinigameServices services;
    const std::vector<ScaleClimberScale> scales = Scales(3);
    ScaleClimberScaleScores scores(services);
    scores.SetScales(&scales);
    scores.Reset();
    scores.UpdateScaleBests(1, "scale 1", 500, 7);
    scores.Save("Minigame_Ninja");
    // Three scales give four records: one leading record, then one per scale. Scale i therefore
    // sits at index i + 1, and the 500 of scale 1 is read from index 2.
    ASSERT_EQ(services.data[kKey].size(), 4u);
    EXPECT_EQ(services.data[kKey][2].integers["score"], 500);
    EXPECT_FALSE(services.data[kKey][2].hasName);

    ScaleClimberScaleScores loaded(services);
    loaded.SetScales(&scales);
    ASSERT_TRUE(loaded.LoadStored("Minigame_Ninja"));
    EXPECT_EQ(loaded.playedScales, 1u);
    EXPECT_EQ(loaded.entries[1].bestScore, 500u);
    EXPECT_EQ(loaded.entries[1].bestStreak, 7);
    EXPECT_STREQ(loaded.lastPlayedName.c_str(), "scale 1");

    // The stored array still holds 4 records, but four scales need 5, so the length check refuses
    // it. The entries are then zeroed and take their names from the new table.
    const std::vector<ScaleClimberScale> more = Scales(4);  // the table grew
    ScaleClimberScaleScores changed(services);
    changed.SetScales(&more);
    EXPECT_FALSE(changed.LoadStored("Minigame_Ninja"));
    EXPECT_EQ(changed.entries[1].bestScore, 0u);
    EXPECT_STREQ(changed.entries[3].name.c_str(), "scale 3");

    // One record of the wrong kind spoils the whole load. This object still held 500 from its good
    // load, so the zero proves that a failed load clears old bests as well as returning false.
    services.data[kKey][2].isObject = false;
    EXPECT_FALSE(loaded.LoadStored("Minigame_Ninja"));
    EXPECT_EQ(loaded.entries[1].bestScore, 0u);
}

TEST(ScaleClimberScaleScores, TheFirstScoreCountsOnceAndAZeroKeepsTheCount) {
    RecordingMinigameServices services;
    const std::vector<ScaleClimberScale> scales = Scales(3);
    ScaleClimberScaleScores scores(services);
    scores.SetScales(&scales);
    scores.Reset();
    // Writing an entry directly bypasses the count, so playedScales is set by hand to match the
    // one scale that has a score.
    scores.entries[2].bestScore = 300;
    scores.entries[2].bestStreak = 12;
    scores.playedScales = 1;
    // Scale 0 had no best yet, so the count goes from 1 to 2. The score total is 100 + 300 = 400,
    // while the combo is the larger of 5 and 12, not their sum.
    ScaleClimberScaleScores::Totals totals = scores.UpdateScaleBests(0, "scale 0", 100, 5);
    EXPECT_EQ(scores.playedScales, 2u);
    EXPECT_EQ(totals.score, 400);
    EXPECT_EQ(totals.level, 2);
    EXPECT_EQ(totals.bestCombo, 12);
    totals = scores.UpdateScaleBests(0, "scale 0", 250, 3);  // better: no new count
    EXPECT_EQ(scores.playedScales, 2u);
    EXPECT_EQ(scores.entries[0].bestScore, 250u);
    EXPECT_EQ(totals.score, 550);
    // A game of zero leaves the stored best of 250 alone but also keeps it out of the total, so
    // only the 300 of scale 2 remains.
    totals = scores.UpdateScaleBests(0, "scale 0", 0, 0);  // counted, its best not added
    EXPECT_EQ(totals.score, 300);
    EXPECT_EQ(totals.level, 2);
    EXPECT_EQ(scores.entries[0].bestScore, 250u);
    EXPECT_EQ(scores.OtherBests(0), 300);
}

TEST(ScaleClimberScaleScores, OnlyTheFirst32ScalesKeepScores) {
    RecordingMinigameServices services;
    const std::vector<ScaleClimberScale> scales = Scales(40);
    ScaleClimberScaleScores scores(services);
    scores.SetScales(&scales);
    scores.Reset();
    EXPECT_EQ(scores.ScaleCount(), 32u);
    EXPECT_STREQ(scores.entries[31].name.c_str(), "scale 31");
    // Index 35 lies past the 32 kept entries, so its 90 points enter neither the entries nor the
    // total.
    const ScaleClimberScaleScores::Totals totals = scores.UpdateScaleBests(35, "scale 35", 90, 1);
    EXPECT_EQ(totals.score, 0);
    scores.Save("Minigame_Ninja");
    EXPECT_EQ(services.data[kKey].size(), 33u);
}
