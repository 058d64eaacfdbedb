// The fixed-level pass and the difficulty summary against the walks over
// every iteration they replace: random charts (phrases past the table, a
// negative one, levels without counts), then random steps between passes
// (the levels asked for, settled iterations, the current iteration, phrase
// records written from outside, resets, levels set from outside, dynamic
// difficulty switched on and off); after each pass every iteration, every
// phrase, the cache and the summary must equal the walks' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "game/play/ArrangementProgress.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongData.h"
#include "game/play/PlayPorts.h"

namespace {

// Refuses every load, so the tests here run without difficulty tables.
struct NoTables : ITQDifficultyPort {
    bool LoadTables(const char*, TQDifficultyTables&) override { return false; }
};

// The fixed-level pass as it walked every iteration each frame.
struct WalkedLevels {
    // -1 means that no level is forced. This one goes before secondForcedLevel, and defaultLevel
    // counts only when both are -1.
    int32_t forcedLevel = -1;
    int32_t secondForcedLevel = -1;
    int32_t defaultLevel = 0;
    // The level asked for at the last pass, before any clamping. It also answers for iterations
    // the chart does not have, and keeps its old value while dynamic difficulty skips the pass.
    int32_t fixedLevel = 0;
    bool dynamic = false;
    int32_t cache[TQPhraseLevels::kCachedIterations] = {};

    // Any index outside the states, negative ones included, gives the fixed level. The cache has a
    // fixed length, so this is what fills its entries past the end of a short chart.
    int32_t IterationLevel(const TQArrangementProgress& progress, int32_t i) const {
        if (i < 0 || size_t(i) >= progress.iterationStates.size()) return fixedLevel;
        return progress.iterationStates[size_t(i)].level;
    }

    // Dynamic difficulty runs only without a forced level.
    bool DynamicEnabled() const { return dynamic && forcedLevel == -1 && secondForcedLevel == -1; }

    // Sets every iteration's level, then carries the settled iterations and the current one into
    // the phrase records, then refills the cache. Each part reads what the one before it wrote, so
    // the order has to stay.
    void Apply(TQArrangementProgress& progress, int32_t current) {
        const TQSongData& chart = *progress.chart;
        // Leaving here keeps the levels, the phrase records, fixedLevel and the cache as the last
        // pass left them.
        if (DynamicEnabled() || chart.phraseIterations.empty()) return;
        const int32_t a = forcedLevel != -1         ? forcedLevel
                          : secondForcedLevel != -1 ? secondForcedLevel
                                                    : defaultLevel;
        fixedLevel = a;
        const int32_t levels = int32_t(chart.levels.size());
        for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
            // The phrase can be -1. Cast to size_t it becomes a huge number, so the one comparison
            // with the size refuses negative and too large indices alike, and the top is then 0.
            const int32_t p = chart.phraseIterations[i].phrase;
            const int32_t top =
                size_t(p) < chart.phrases.size() ? chart.phrases[size_t(p)].maxDifficulty : 0;
            const float x = float(std::min(std::max(a, 0), top));
            if (levels == 0) continue;
            // The level is an index into the chart's levels, so it is held below their count,
            // while levelValue keeps the number before that step. Asked for 5 with a phrase top of
            // 6 and 4 levels, x is 5, the level 3 and levelValue 5.
            const int32_t level = std::max(std::min(int32_t(x), levels - 1), 0);
            progress.SetIterationLevel(int32_t(i), level);
            progress.iterationStates[i].levelValue = std::max(x, 0.0f);
        }
        // Puts one iteration's level into its phrase's record. The current level is replaced,
        // while lowest and highest only widen: a record of 2 to 2 that takes 4 becomes 2 to 4. The
        // index is used on the chart's iterations too, so there must be at least as many of those
        // as states.
        auto take = [&](size_t i) {
            const int32_t p = chart.phraseIterations[i].phrase;
            if (size_t(p) >= progress.phraseStates.size()) return;
            TQPhraseState& phrase = progress.phraseStates[size_t(p)];
            const int32_t level = progress.iterationStates[i].level;
            phrase.currentLevel = level;
            phrase.lowestLevel = std::min(phrase.lowestLevel, level);
            phrase.highestLevel = std::max(phrase.highestLevel, level);
        };
        for (size_t i = 0; i < progress.iterationStates.size(); ++i)
            if (progress.iterationStates[i].settled) take(i);
        // Taken after the settled ones, so the current iteration has the last word on its phrase's
        // current level. The random steps also move it to -1 and past the end, which this test
        // filters out.
        if (current >= 0 && size_t(current) < progress.iterationStates.size()) take(size_t(current));
        for (int32_t i = 0; i < TQPhraseLevels::kCachedIterations; ++i)
            cache[i] = IterationLevel(progress, i);
    }

    // Counts each iteration, not each phrase, so a phrase played three times weighs three times.
    void Stats(const TQArrangementProgress& progress, float& highest, float& lowest,
               float& average) const {
        const TQSongData& chart = *progress.chart;
        highest = 0.0f;
        // Stays at 1000 when no iteration names a phrase the chart holds.
        lowest = 1000.0f;
        float sum = 0.0f;
        for (const TQChartPhraseIteration& iteration : chart.phraseIterations) {
            const int32_t p = iteration.phrase;
            if (size_t(p) >= progress.phraseStates.size()) continue;
            const TQPhraseState& phrase = progress.phraseStates[size_t(p)];
            // Only forcedLevel replaces the phrase's own level here, capped at the phrase's
            // maximum; secondForcedLevel shows up only through the levels that Apply has written.
            // The chart's phrases are indexed after a check against the states, so the two must
            // have the same length.
            int32_t v = forcedLevel != -1
                            ? std::min(forcedLevel, chart.phrases[size_t(p)].maxDifficulty)
                            : phrase.currentLevel;
            // A level of -1 stands for a phrase with no level yet. It counts with its starting
            // level, or with 0 if that is -1 too.
            if (v == -1) v = phrase.startLevel == -1 ? 0 : phrase.startLevel;
            highest = std::max(highest, float(v));
            lowest = std::min(lowest, float(v));
            sum += float(v);
        }
        // Divides by all iterations, also those passed over above. With levels 2, 2, 2 and one
        // iteration of phrase -1 the average is 6 / 4 = 1.5, not 2.
        average =
            chart.phraseIterations.empty() ? 0.0f : sum / float(chart.phraseIterations.size());
    }
};

// Draws from the caller's generator, which goes on to supply the steps, so one more draw here
// changes every step that follows. A seed gives the same chart again only with the same standard
// library, since the results of uniform_int_distribution are not fixed by the C++ standard.
TQSongDataPtr RandomChart(std::mt19937& random) {
    auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    TQSongDataPtr chart(new TQSongData());
    chart->phrases.resize(size_t(pick(1, 5)));
    for (TQChartPhrase& phrase : chart->phrases) phrase.maxDifficulty = pick(0, 6);
    const int32_t iterations = pick(3, 300);
    for (int32_t i = 0; i < iterations; ++i) {
        // Now and then a phrase the chart does not hold, or a negative one.
        const int32_t phrase = pick(0, 20) == 0   ? -1
                               : pick(0, 20) == 0 ? int32_t(chart->phrases.size())
                                                  : pick(0, int32_t(chart->phrases.size()) - 1);
        chart->phraseIterations.push_back({phrase, float(i), float(i + 1)});
    }
    // One to four levels against phrase maximums of up to 6, so the cap by the chart's levels
    // often applies after the cap by the phrase.
    chart->levels.resize(size_t(pick(1, 4)));
    for (TQChartLevel& level : chart->levels) {
        // A built chart may count fewer iterations than it has.
        const int32_t counted = pick(0, 1) == 0 ? iterations : pick(0, iterations);
        // Both lists get the same length, which may be shorter than the chart's iterations or even
        // 0, so a reader of the counts has to allow for an index past their end.
        for (int32_t i = 0; i < counted; ++i) {
            level.countedNotesPerIteration.push_back(pick(0, 9));
            level.notesPerIteration.push_back(pick(0, 9));
        }
    }
    return chart;
}

// The sizes are asserted before each loop because the loop indexes both sides. A failed ASSERT
// leaves only this function, so the caller has to ask for failures itself. The levels' float
// values are compared exactly, without a tolerance.
void ExpectSameProgress(const TQArrangementProgress& walked, const TQArrangementProgress& passed) {
    ASSERT_EQ(walked.iterationStates.size(), passed.iterationStates.size());
    for (size_t i = 0; i < walked.iterationStates.size(); ++i) {
        SCOPED_TRACE(i);
        const TQPhraseIterationState& a = walked.iterationStates[i];
        const TQPhraseIterationState& b = passed.iterationStates[i];
        EXPECT_EQ(a.level, b.level);
        EXPECT_EQ(a.levelValue, b.levelValue);
        EXPECT_EQ(a.noteCount, b.noteCount);
        EXPECT_EQ(a.levelNoteIndex, b.levelNoteIndex);
        EXPECT_EQ(a.settled, b.settled);
    }
    ASSERT_EQ(walked.phraseStates.size(), passed.phraseStates.size());
    for (size_t p = 0; p < walked.phraseStates.size(); ++p) {
        SCOPED_TRACE(p);
        const TQPhraseState& a = walked.phraseStates[p];
        const TQPhraseState& b = passed.phraseStates[p];
        EXPECT_EQ(a.startLevel, b.startLevel);
        EXPECT_EQ(a.currentLevel, b.currentLevel);
        EXPECT_EQ(a.lowestLevel, b.lowestLevel);
        EXPECT_EQ(a.highestLevel, b.highestLevel);
    }
}

TEST(FixedLevelPass, EveryStepLeavesWhatTheWalkOverEveryIterationLeaves) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        TQSongDataPtr chart = RandomChart(random);
        const int32_t iterations = int32_t(chart->phraseIterations.size());
        const int32_t phrases = int32_t(chart->phrases.size());
        // Two progresses start from one chart and get the same outside steps; one is then passed
        // over by the walk, the other by the class under test. The walk reads the chart through
        // the progress's pointer, so the chart has to outlive both.
        TQArrangementProgress walkedProgress;
        TQArrangementProgress progress;
        walkedProgress.Init(*chart);
        progress.Init(*chart);
        // The steps below change this variable and never tell the levels object, which has to see
        // the new value through the reference it was built with.
        int32_t current = -1;
        NoTables tables;
        TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(),
                              current);
        WalkedLevels walked;
        for (int32_t step = 0; step < 400; ++step) {
            SCOPED_TRACE(step);
            switch (pick(0, 11)) {
                case 0:
                    // The number is drawn once and assigned to both sides in one expression; two
                    // draws would give them different levels. One draw in four forces a level, up
                    // to 7 and so above every phrase maximum, and the others take the force away.
                    walked.forcedLevel = levels.forcedLevel = pick(0, 3) == 0 ? pick(0, 7) : -1;
                    break;
                case 1:
                    walked.secondForcedLevel = levels.secondForcedLevel =
                        pick(0, 3) == 0 ? pick(0, 7) : -1;
                    break;
                // The range goes one past both ends: -1 must come out as level 0, and 7 is above
                // every phrase's top.
                case 2: walked.defaultLevel = levels.defaultLevel = pick(-1, 7); break;
                case 3:
                case 4: {
                    const int32_t i = pick(0, iterations - 1);
                    walkedProgress.SettleIteration(i);
                    progress.SettleIteration(i);
                    break;
                }
                case 5:
                // Moves by -1 to 2, so it drifts forward through the chart with a step back now
                // and then. The limits lie outside the chart at both ends, to cover having no
                // current iteration.
                case 6: current = std::clamp(current + pick(-1, 2), -1, iterations + 1); break;
                case 7: {
                    // A mode writes a phrase's record between frames.
                    const size_t p = size_t(pick(0, phrases - 1));
                    const int32_t level = pick(-1, 6);
                    // Drawn before the loop so that both progresses get the same record. When it
                    // is false the old lowest level stays and may lie above the level just
                    // written, a state the pass has to treat as the walk does.
                    const bool lowered = pick(0, 1) == 0;
                    for (TQArrangementProgress* each : {&walkedProgress, &progress}) {
                        TQPhraseState& phrase = each->phraseStates[p];
                        phrase.currentLevel = level;
                        phrase.lowestLevel = lowered ? level : phrase.lowestLevel;
                        phrase.highestLevel = level;
                        phrase.startLevel = level;
                    }
                    break;
                }
                case 8:
                    // One in six of these steps resets, about one step in 72 overall, so that
                    // settled marks and levels have time to build up in between.
                    if (pick(0, 5) == 0) {
                        walkedProgress.Reset();
                        progress.Reset();
                    }
                    break;
                case 9: {
                    // Levels set from outside (a simulation, a replay).
                    const int32_t i = pick(0, iterations - 1);
                    const int32_t level = pick(0, int32_t(chart->levels.size()) - 1);
                    walkedProgress.SetIterationLevel(i, level);
                    progress.SetIterationLevel(i, level);
                    break;
                }
                case 10:
                    // Both of the class's switches follow the walk's single flag. Even with them
                    // on, a forced level brings the fixed pass back, which DynamicEnabled mirrors.
                    walked.dynamic = pick(0, 2) == 0;
                    levels.dynamicAllowed = levels.dynamicActive = walked.dynamic;
                    break;
                default: break;  // a booking's pass in the same frame
            }
            walked.Apply(walkedProgress, current);
            levels.ApplyFixedLevel();
            ExpectSameProgress(walkedProgress, progress);
            // While dynamic difficulty is on, the walk's fixedLevel is just what its last pass
            // left, so there is nothing to hold the class to.
            if (!walked.DynamicEnabled()) {
                EXPECT_EQ(walked.fixedLevel, levels.fixedLevel);
            }
            for (int32_t i = 0; i < TQPhraseLevels::kCachedIterations; ++i)
                ASSERT_EQ(walked.cache[i], levels.CachedLevel(i)) << "cache entry " << i;
            // Index 0 holds the walk's results, index 1 those of the class.
            float highest[2], lowest[2], average[2];
            walked.Stats(walkedProgress, highest[0], lowest[0], average[0]);
            levels.ComputeDifficultyStats(highest[1], lowest[1], average[1]);
            EXPECT_EQ(highest[0], highest[1]);
            EXPECT_EQ(lowest[0], lowest[1]);
            // An exact comparison works because the sums are whole numbers, at most 300 times 6,
            // which a float holds without rounding, so the order of adding cannot change them.
            EXPECT_EQ(average[0], average[1]);
            // Stops at the first step that differs: every later one would start from states that
            // no longer match and only repeat the failure. The traces name the seed and the step.
            if (HasFailure()) return;
        }
    }
}

// The cache of the first iterations' levels is filled every frame by the
// riff modes; refilled from the same levels it stays as it is, and after
// any change of what it reads (an iteration's level set from outside, the
// fixed level past the chart's iterations, a reset, another chart) it
// holds the levels again and counts a revision when an entry moved.
TEST(PhraseLevelCache, HoldsTheIterationsLevelsAfterEveryChange) {
    TQSongDataPtr chart(new TQSongData());
    chart->phrases.resize(2);
    for (int32_t i = 0; i < 8; ++i)
        chart->phraseIterations.push_back({i % 2, float(i), float(i + 1)});
    chart->levels.resize(4);
    TQArrangementProgress progress;
    progress.Init(*chart);
    int32_t current = 0;
    NoTables tables;
    TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(), current);
    uint32_t revision = levels.CacheRevision();
    // Refills the cache, compares each entry with the level read afresh, and then checks whether
    // the revision moved since the step before. The revision is stored at the end, so each call
    // judges its own step only and the order of the calls matters.
    auto expectCache = [&](const char* step, bool moved) {
        SCOPED_TRACE(step);
        levels.CachePhraseLevels();
        for (int32_t i = 0; i < TQPhraseLevels::kCachedIterations; ++i)
            ASSERT_EQ(levels.CachedLevel(i), levels.GetPhraseIterationLevel(i)) << "entry " << i;
        EXPECT_EQ(levels.CacheRevision() != revision, moved);
        revision = levels.CacheRevision();
    };
    for (int32_t i = 0; i < 8; ++i) progress.SetIterationLevel(i, 1);
    expectCache("levels set", true);
    expectCache("the same levels", false);
    // Goes straight to the progress, so the cache has to find the change by itself at the next
    // refill.
    progress.SetIterationLevel(5, 3);
    expectCache("one level set from outside", true);
    progress.SetIterationLevel(5, 3);
    expectCache("set to what it was", false);
    // The chart has 8 iterations; the cache entries past them answer with this field, and they
    // alone change here.
    levels.fixedLevel = 2;
    expectCache("the fixed level past the iterations", true);
    progress.Reset();
    expectCache("a reset", true);
    // With 12 iterations, entries from 8 on that answered with the fixed level now belong to real
    // iterations, and all of them are set to 3.
    TQSongDataPtr longer(new TQSongData());
    longer->phrases.resize(1);
    for (int32_t i = 0; i < 12; ++i)
        longer->phraseIterations.push_back({0, float(i), float(i + 1)});
    longer->levels.resize(4);
    progress.Init(*longer);
    for (int32_t i = 0; i < 12; ++i) progress.SetIterationLevel(i, 3);
    expectCache("another chart", true);
}

TEST(FixedLevelPass, SetsTheLevelsAgainOnlyWhenWhatTheyComeFromChanged) {
    TQSongDataPtr chart(new TQSongData());
    chart->phrases.resize(2);
    // Even iterations play phrase 0 with a top of 3, odd ones phrase 1 with a top of 1. A default
    // level of 2 therefore gives 2 on iteration 0 and min(2, 1) = 1 on iteration 1.
    chart->phrases[0].maxDifficulty = 3;
    chart->phrases[1].maxDifficulty = 1;
    for (int32_t i = 0; i < 6; ++i) chart->phraseIterations.push_back({i % 2, float(i), float(i + 1)});
    chart->levels.resize(4);
    TQArrangementProgress progress;
    progress.Init(*chart);
    int32_t current = 0;
    NoTables tables;
    TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(), current);
    levels.defaultLevel = 2;
    levels.ApplyFixedLevel();
    // Taken after the first pass, which does set levels, so that the three further passes are
    // measured against a settled state.
    const uint64_t set = progress.LevelRevision();
    EXPECT_EQ(progress.iterationStates[0].level, 2);
    EXPECT_EQ(progress.iterationStates[1].level, 1) << "the phrase's top";
    for (int32_t frame = 0; frame < 3; ++frame) levels.ApplyFixedLevel();
    EXPECT_EQ(progress.LevelRevision(), set) << "nothing changed: nothing set";
    const uint32_t cache = levels.CacheRevision();

    // Phrase 0 allows 3 and the chart's four levels end at index 3, so iteration 0 goes from 2 to
    // 3 uncapped, and the cache has to count a new revision.
    levels.defaultLevel = 3;
    levels.ApplyFixedLevel();
    EXPECT_EQ(progress.iterationStates[0].level, 3);
    EXPECT_NE(levels.CacheRevision(), cache);
    // A level set from outside is put back at the next pass.
    progress.SetIterationLevel(4, 0);
    levels.ApplyFixedLevel();
    EXPECT_EQ(progress.iterationStates[4].level, 3);
    // A phrase record written from outside takes its settled iterations'
    // level again, and the current one's.
    progress.SettleIteration(2);
    levels.ApplyFixedLevel();
    // Plain writes to the record, which cannot move the progress's level revision. A pass that
    // looked at that revision alone would miss them, so it has to notice the changed record as
    // well. Settled iteration 2 and current iteration 0 both play phrase 0 at level 3, which gives
    // the 3 expected below.
    progress.phraseStates[0].currentLevel = 0;
    progress.phraseStates[0].highestLevel = 0;
    levels.ApplyFixedLevel();
    EXPECT_EQ(progress.phraseStates[0].currentLevel, 3);
    EXPECT_EQ(progress.phraseStates[0].highestLevel, 3);
}

TEST(ArrangementProgressRevision, ChangesWithTheLevelsAndSettledMarksOnly) {
    TQSongDataPtr chart(new TQSongData());
    chart->phrases.resize(1);
    chart->phraseIterations.push_back({0, 0.0f, 1.0f});
    chart->phraseIterations.push_back({0, 1.0f, 2.0f});
    chart->levels.resize(2);
    TQArrangementProgress progress;
    // Read before Init, so that starting on a chart is seen to count as a change.
    const uint64_t made = progress.LevelRevision();
    progress.Init(*chart);
    const uint64_t started = progress.LevelRevision();
    EXPECT_NE(started, made);
    progress.SetIterationLevel(0, 1);
    const uint64_t set = progress.LevelRevision();
    EXPECT_NE(set, started);
    progress.SetIterationLevel(0, 1);
    EXPECT_EQ(progress.LevelRevision(), set) << "the same level again is no change";
    // The level stays 1 and only the value behind it becomes 1.5, so a check on the level alone
    // would wrongly skip this call.
    progress.SetIterationLevel(0, 1, 1.5f);
    EXPECT_NE(progress.LevelRevision(), set) << "the value asked for is part of it";
    EXPECT_FLOAT_EQ(progress.iterationStates[0].levelValue, 1.5f);
    const uint64_t valued = progress.LevelRevision();
    progress.SettleIteration(1);
    const uint64_t settled = progress.LevelRevision();
    EXPECT_NE(settled, valued);
    // Settling a settled iteration again changes nothing, so whoever compares revisions has no
    // work to redo.
    progress.SettleIteration(1);
    EXPECT_EQ(progress.LevelRevision(), settled);
    progress.Reset();
    EXPECT_NE(progress.LevelRevision(), settled);
    // Two progresses never share a revision unless one is a copy.
    TQArrangementProgress other;
    // Same chart and a fresh start, yet the revision has to differ; otherwise code that remembers
    // a revision could take one progress for the other. A copy may share it because its contents
    // are the same.
    other.Init(*chart);
    EXPECT_NE(other.LevelRevision(), progress.LevelRevision());
    TQArrangementProgress copy = progress;
    EXPECT_EQ(copy.LevelRevision(), progress.LevelRevision());
}

}  // namespace

// A riff game's stats cover its section's iterations only: each counted
// once with its phrase's level (the forced level capped at the phrase's
// maximum, else the phrase's level, else its starting level, else 0).
TEST(PhraseLevelStats, ASectionsStatsCoverItsIterationsOnly) {
    TQSongDataPtr chart(new TQSongData());
    chart->phrases.resize(3);
    for (auto& phrase : chart->phrases) phrase.maxDifficulty = 5;
    chart->phrases[2].maxDifficulty = 2;
    // Iterations 0..5 play phrases 0 1 2 1 0 2.
    for (int32_t i : {0, 1, 2, 1, 0, 2}) chart->phraseIterations.push_back({i, 0.0f, 1.0f});
    chart->levels.resize(6);
    TQArrangementProgress progress;
    progress.Init(*chart);
    progress.phraseStates[0].currentLevel = 5;
    progress.phraseStates[1].currentLevel = 1;
    // The starting level of 3 is above this phrase's maximum of 2 and still counts as 3: the cap
    // applies to a forced level only.
    progress.phraseStates[2].startLevel = 3;  // never played: its starting level
    int32_t current = 0;
    NoTables tables;
    TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(), current);
    struct Case {
        // The range includes both ends, so 1 to 3 is three iterations, and -1 for both means the
        // whole chart. A forced level of -1 is none.
        int32_t first, last, forced;
        float highest, lowest, average;
    };
    // The phrases count as 5, 1 and 3, so the whole chart sums to 5 + 1 + 3 + 1 + 5 + 3 = 18 over
    // 6 iterations. The range 4 to 9 finds only iterations 4 and 5, giving (5 + 3) / 2 = 4: the
    // average divides by the iterations found, not by the length asked for.
    const Case cases[] = {
        {-1, -1, -1, 5.0f, 1.0f, 18.0f / 6.0f},  // the whole chart
        {1, 3, -1, 3.0f, 1.0f, 5.0f / 3.0f},     // phrases 1 2 1
        {3, 3, -1, 1.0f, 1.0f, 1.0f},            // a single iteration
        {4, 9, -1, 5.0f, 3.0f, 4.0f},            // past the chart: what it has
        {1, 2, 4, 4.0f, 2.0f, 3.0f},             // forced 4, phrase 2 capped at 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iterations " + std::to_string(c.first) + ".." + std::to_string(c.last));
        // One levels object serves all cases, so the range and the forced level are both set each
        // time; what the case before left would otherwise still apply.
        levels.SetStatsIterations(c.first, c.last);
        levels.forcedLevel = c.forced;
        float highest = 0.0f, lowest = 0.0f, average = 0.0f;
        levels.ComputeDifficultyStats(highest, lowest, average);
        EXPECT_FLOAT_EQ(highest, c.highest);
        EXPECT_FLOAT_EQ(lowest, c.lowest);
        EXPECT_FLOAT_EQ(average, c.average);
    }
}
