// The arrangement progress of one play: sized from the chart, reset to the
// start levels, section levels and mastery, and checked counters.
#include <gtest/gtest.h>

#include "game/play/ArrangementProgress.h"
#include "game/play/SongData.h"
#include "tools/songgen/SongGenerator.h"

namespace {

// Two phrases (top levels 10 and 4); iterations 0, 1 of phrase 0 in section
// 0; iteration 2 of phrase 1 in section 1; section 2 holds none.
TQSongDataPtr MasteryChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->phrases.resize(2);
    chart->phrases[0].maxDifficulty = 10;
    chart->phrases[1].maxDifficulty = 4;
    // The position in this list is the iteration index, so phrase 0 comes round twice before
    // phrase 1 does.
    for (int32_t phrase : {0, 0, 1}) {
        TQChartPhraseIteration iteration;
        iteration.phrase = phrase;
        chart->phraseIterations.push_back(iteration);
    }
    // Both bounds of a section are inclusive: section 0 covers iterations 0 and 1. Section 2 keeps
    // the values of a new section, and the mastery test relies on those meaning an empty range.
    chart->sections.resize(3);
    chart->sections[0].firstIteration = 0;
    chart->sections[0].lastIteration = 1;
    chart->sections[1].firstIteration = 2;
    chart->sections[1].lastIteration = 2;
    // This is the only level, index 0. Its two lists hold different numbers, so a check can tell
    // them apart: for iteration 1 they give 4 and 7.
    TQChartLevel& level = chart->levels.emplace_back();
    level.countedNotesPerIteration = {3, 4, 5};
    level.notesPerIteration = {6, 7, 8};
    return chart;
}

TEST(ArrangementProgress, InitSizesEveryListFromTheChart) {
    songgen::SongSettings settings;
    // Vocals are switched on because the test reads vocalStates[0], which needs at least one vocal
    // in the chart.
    settings.vocals = true;
    const songgen::GeneratedSong song = songgen::GenerateSong(settings);
    const TQSongData& chart = *song.chart;
    TQArrangementProgress progress;
    progress.Init(chart);
    // Init keeps the chart's address instead of a copy, so the chart has to outlive the progress.
    EXPECT_EQ(progress.chart, &chart);
    EXPECT_EQ(progress.phraseStates.size(), chart.phrases.size());
    EXPECT_EQ(progress.iterationStates.size(), chart.phraseIterations.size());
    // The marks are nested, one list per level with one mark per hand shape. The ASSERT stops the
    // test before a wrong outer size is indexed.
    ASSERT_EQ(progress.handShapeMarks.size(), chart.levels.size());
    EXPECT_EQ(progress.handShapeMarks[1].size(), chart.levels[1].handShapes.size());
    EXPECT_EQ(progress.beatMarks.size(), chart.beats.size());
    EXPECT_EQ(progress.vocalStates.size(), chart.vocals.size());
    EXPECT_EQ(progress.vocalStates[0].valueA, -1);
    EXPECT_EQ(progress.chordStats.size(), chart.chordTemplates.size());
    // This size is fixed and does not come from the chart, so valid technique indices run from 0
    // to 10.
    EXPECT_EQ(progress.techniqueStats.size(), 11u);
    EXPECT_EQ(progress.actionStates.size(), chart.controlActions.size());
    EXPECT_EQ(progress.cueStates.size(), chart.crowdCues.size());
    const TQPhraseState& phrase = progress.phraseStates[0];
    // -1 means that no start level is set. The lowest level begins at the largest int32 and the
    // highest at the smallest, so the first real level replaces both in a running minimum and
    // maximum.
    EXPECT_EQ(phrase.startLevel, -1);
    EXPECT_EQ(phrase.lowestLevel, 2147483647);
    EXPECT_EQ(phrase.highestLevel, -2147483647 - 1);
    EXPECT_FLOAT_EQ(progress.iterationStates[0].bestAccuracy, 1.0f);
}

TEST(ArrangementProgress, ResetReturnsToTheStartLevelsAndKeepsWhichActionsRan) {
    TQSongDataPtr chart = MasteryChart();
    chart->controlActions.resize(1);
    chart->crowdCues.resize(1);
    chart->beats.resize(2);
    TQArrangementProgress progress;
    progress.Init(*chart);
    // The values fill the fields in declaration order. Reset must bring the 3 back as current,
    // highest and lowest level and keep the 2 as starting repetitions.
    progress.phraseStates[0] = {3, 2, 7, 1, 9, 5};
    progress.phraseStates[1].startLevel = -1;
    progress.phraseStates[1].currentLevel = 4;
    progress.iterationStates[1].countedHits = 5;
    progress.iterationStates[1].level = 2;
    progress.CountChordHit(-1);  // reported, ignored
    progress.techniqueStats[3].hits = 2;
    progress.actionStates[0] = {1, 4};
    progress.cueStates[0] = 1;
    progress.beatMarks[1] = 1;

    progress.Reset();
    EXPECT_EQ(progress.phraseStates[0].currentLevel, 3);
    EXPECT_EQ(progress.phraseStates[0].highestLevel, 3);
    EXPECT_EQ(progress.phraseStates[0].lowestLevel, 3);
    EXPECT_EQ(progress.phraseStates[0].startingRepetitions, 2);
    EXPECT_EQ(progress.phraseStates[1].currentLevel, -1);
    // A start level of -1 is copied to the current level, but the lowest level stops at 0.
    EXPECT_EQ(progress.phraseStates[1].lowestLevel, 0);
    EXPECT_EQ(progress.iterationStates[1].countedHits, 0u);
    EXPECT_EQ(progress.iterationStates[1].level, -1);
    EXPECT_EQ(progress.techniqueStats[3].hits, 0u);
    EXPECT_EQ(progress.cueStates[0], 0);
    EXPECT_EQ(progress.beatMarks[1], 0);
    // Counters, cue states and beat marks go back to 0, while the action state passes through
    // Reset untouched.
    EXPECT_EQ(progress.actionStates[0].fired, 1);
    EXPECT_EQ(progress.actionStates[0].runCount, 4);

    // Clearing sets the start level to 0, forgetting sets it to -1. The two are not
    // interchangeable, because Reset carries the start level over into the current level.
    progress.ClearStartLevels();
    EXPECT_EQ(progress.phraseStates[0].startLevel, 0);
    EXPECT_EQ(progress.phraseStates[0].startingRepetitions, 0);
    progress.ForgetStartLevels();
    EXPECT_EQ(progress.phraseStates[1].startLevel, -1);
}

TEST(ArrangementProgress, SectionMasteryWeighsLevelsReachedAgainstTopLevels) {
    TQSongDataPtr chart = MasteryChart();
    TQArrangementProgress progress;
    progress.Init(*chart);
    struct Row {
        int32_t level0;
        int32_t level1;
        int32_t section;
        float mastery;
    };
    // Mastery is the sum of levels reached over the sum of top levels, per iteration and in
    // percent. Level 5 of phrase 0 gives (5 + 5) / (10 + 10) = 50, and level 3 of phrase 1 gives 3
    // / 4 = 75.
    const Row rows[] = {
        {0, 0, 0, 0.0f},   {5, 0, 0, 50.0f}, {10, 0, 0, 100.0f},
        {-1, 3, 1, 75.0f}, {5, 4, 2, 0.0f},  // a section without iterations
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level0 * 100 + row.level1 * 10 + row.section);
        progress.phraseStates[0].currentLevel = row.level0;
        progress.phraseStates[1].currentLevel = row.level1;
        EXPECT_FLOAT_EQ(progress.GetSectionMastery(row.section), row.mastery);
    }
    // A level below 0 is listed as 0. The list has one entry per iteration, so phrase 0 appears
    // twice.
    progress.phraseStates[0].currentLevel = -3;
    progress.phraseStates[0].highestLevel = 6;
    EXPECT_EQ(progress.GetSectionLevels(0), (TQArray<int32_t>{0, 0}));
    EXPECT_EQ(progress.GetSectionHighestLevels(0), (TQArray<int32_t>{6, 6}));

    // The error counter may already stand above 0, so the check compares the difference: one error
    // for section 3 and one for section -1.
    const uint32_t errors = TQGetChartIndexErrorCount();
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(progress.GetSectionMastery(3), 0.0f);
    EXPECT_TRUE(progress.GetSectionLevels(-1).empty());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TQGetChartIndexErrorCount(), errors + 2);
}

TEST(ArrangementProgress, IterationLevelsCarryTheLevelsCounts) {
    TQSongDataPtr chart = MasteryChart();
    TQArrangementProgress progress;
    progress.Init(*chart);
    // The iteration comes first, then the level. The note count 4 is the level's counted notes for
    // iteration 1.
    progress.SetIterationLevel(1, 0);
    EXPECT_EQ(progress.iterationStates[1].level, 0);
    EXPECT_FLOAT_EQ(progress.iterationStates[1].levelValue, 0.0f);
    EXPECT_EQ(progress.iterationStates[1].noteCount, 4);
    EXPECT_EQ(progress.iterationStates[1].levelNoteIndex, 7);

    progress.iterationStates[1].level = 2;
    progress.phraseStates[1].startLevel = 6;  // iteration 2 has no level yet
    // The expected values fit an end that is not included: 0 covers no iteration and gives 0,
    // while 2 covers iterations 0 and 1 and gives 2. Both -1 and 99 take in iteration 2 as well,
    // which falls back on its phrase's start level, 6.
    EXPECT_EQ(progress.GetHighestIterationLevel(0), 0);
    EXPECT_EQ(progress.GetHighestIterationLevel(2), 2);
    EXPECT_EQ(progress.GetHighestIterationLevel(-1), 6);
    EXPECT_EQ(progress.GetHighestIterationLevel(99), 6);

    progress.CountChordHit(0);  // no chord templates: reported
    progress.CountTechniqueMiss(kTechniqueSlap);
    progress.CountTechniqueHit(kTechniqueSlap);
    // 11 is the first index past the technique statistics, so this call must not touch the list.
    progress.CountTechniqueHit(11);
    EXPECT_EQ(progress.techniqueStats[kTechniqueSlap].hits, 1u);
    EXPECT_EQ(progress.techniqueStats[kTechniqueSlap].misses, 1u);
}

}  // namespace
