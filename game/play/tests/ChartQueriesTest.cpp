// Queries on a chart: bounds of time ranges, tie-breaks, defaults, whole-name
// lookups and the note walks around a time.
#include <gtest/gtest.h>

#include <cstring>

#include "game/play/SongData.h"

namespace {

// The chart is filled in by hand, including fields that Finalize would normally derive, and
// Finalize is never called. The queries are thus tested alone, but whoever edits the data must
// keep the derived fields in step with it.
class ChartQueries : public testing::Test {
protected:
    void SetUp() override {
        chart = new TQSongData();
        TQSongData& c = *chart;
        // The sections meet at 3.0, which shows which of the two owns a shared border.
        for (auto [start, end] : {std::pair{1.0f, 3.0f}, std::pair{3.0f, 6.0f}}) {
            TQChartSection section;
            section.startTime = start;
            section.endTime = end;
            c.sections.push_back(section);
        }
        for (float start : {1.0f, 2.0f, 4.0f}) {
            TQChartPhraseIteration iteration;
            iteration.phrase = 0;
            iteration.startTime = start;
            c.phraseIterations.push_back(iteration);
        }
        TQChartPhrase phrase;
        std::strcpy(phrase.name, "verse riff");
        c.phrases.push_back(phrase);
        TQChordTemplate chord;
        std::strcpy(chord.name, "Am7");
        c.chordTemplates.push_back(chord);

        TQChartLevel& level = c.levels.emplace_back();
        // The gap from 4.0 to 5.0 gives the queries a time between anchors where nothing is found.
        for (auto [start, end] :
             {std::pair{1.0f, 2.0f}, std::pair{2.0f, 4.0f}, std::pair{5.0f, 6.0f}}) {
            TQChartAnchor anchor;
            anchor.startTime = start;
            anchor.endTime = end;
            level.anchors.push_back(anchor);
        }
        // Both shapes touch 1.5, so a query there has two candidates.
        for (auto [start, end] : {std::pair{1.0f, 1.5f}, std::pair{1.5f, 2.5f}}) {
            TQChartHandShape shape;
            shape.startTime = start;
            shape.endTime = end;
            level.handShapes.push_back(shape);
        }
        // time, sustain, iteration
        const std::tuple<float, float, int32_t> notes[] = {
            {1.0f, 0.0f, 0}, {1.2f, 0.5f, 0}, {1.4f, 0.0f, 0},  // 1.4 starts inside 1.2's sustain
            {2.0f, 0.0f, 1}, {2.5f, 0.0f, 1}, {4.0f, 0.0f, 2},
        };
        for (auto [time, sustain, iteration] : notes) {
            TQChartNote note;
            note.time = time;
            note.sustain = sustain;
            note.iteration = iteration;
            note.phrase = 0;
            note.string = 0;
            level.notes.push_back(note);
        }
        // Must match the iteration column of the notes above: three notes in iteration 0, two in 1
        // and one in 2.
        level.notesPerIteration = {3, 2, 1};
    }

    TQSongDataPtr chart;
};

// At 2.0 the first anchor is already over and the second is found. At 1.5 both hand shapes hold
// the time, since a shape includes its end, and the first in the list wins; at 2.5 the second
// shape is still found.
TEST_F(ChartQueries, AnAnchorEndsWhereTheNextBeginsAndAHandShapeIncludesItsEnd) {
    struct Row {
        float t;
        bool anchorFound;
        int32_t anchor;
        bool shapeFound;
        int32_t shape;
    };
    const Row rows[] = {
        {0.5f, false, -1, false, -1}, {1.0f, true, 0, true, 0},     {1.5f, true, 0, true, 0},
        {2.0f, true, 1, true, 1},     {2.5f, true, 1, true, 1},     {4.0f, false, -1, false, -1},
        {5.5f, true, 2, false, -1},   {6.0f, false, -1, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        int32_t anchor = -1;
        int32_t shape = -1;
        EXPECT_EQ(chart->FindIndexAtTime(row.t, 0, anchor), row.anchorFound);
        // The index is compared only after a hit, because this test makes no demand on what a miss
        // leaves in it.
        if (row.anchorFound) {
            EXPECT_EQ(anchor, row.anchor);
        }
        EXPECT_EQ(chart->FindHandShapeAt(row.t, 0, shape), row.shapeFound);
        if (row.shapeFound) {
            EXPECT_EQ(shape, row.shape);
        }
    }
}

TEST_F(ChartQueries, SectionsByTimeAndByIteration) {
    int32_t section = -1;
    EXPECT_FALSE(chart->FindSectionAt(0.5f, section));
    EXPECT_TRUE(chart->FindSectionAt(3.0f, section));
    EXPECT_EQ(section, 1);
    EXPECT_FALSE(chart->FindSectionAt(6.0f, section));
    // Iteration 1 starts at 2.0, which lies in the section from 1.0 to 3.0.
    EXPECT_TRUE(chart->FindSectionOfPhraseIteration(1, section));
    EXPECT_EQ(section, 0);
    EXPECT_FALSE(chart->FindSectionOfPhraseIteration(-1, section));

    // Read after the query for -1, so that query has no part in the count. Each of the three bad
    // indices below must add exactly one error.
    const uint32_t errors = TQGetChartIndexErrorCount();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(chart->FindSectionOfPhraseIteration(3, section));
    // An index outside the list still yields a usable record with default fields, which callers
    // can read without a check.
    EXPECT_EQ(chart->GetSection(2).firstIteration, -1);
    EXPECT_STREQ(chart->GetSection(-5).name, "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TQGetChartIndexErrorCount(), errors + 3);
    EXPECT_FLOAT_EQ(chart->GetSection(1).startTime, 3.0f);
}

TEST_F(ChartQueries, LookupsAnswerTheirDefaultsWhenNothingMatches) {
    // The level comes first and the phrase second. A miss answers with a record whose phrase and
    // level are -1.
    const TQChartPhraseLevelFlags& none = chart->FindPhraseLevelFlags(3, 7);
    EXPECT_EQ(none.phrase, -1);
    EXPECT_EQ(none.level, -1);
    EXPECT_EQ(none.flagX + none.flagY + none.flagZ, 0);
    TQChartPhraseLevelFlags flags;
    flags.phrase = 7;
    flags.level = 3;
    flags.flagY = 1;
    chart->phraseLevelFlags.push_back(flags);
    chart->phraseLevelFlags.push_back(flags);
    // Comparing addresses shows that the answer is the list's own element and not a copy, and that
    // the first of two equal entries wins.
    EXPECT_EQ(&chart->FindPhraseLevelFlags(3, 7), &chart->phraseLevelFlags[0]);

    EXPECT_EQ(chart->FindKeyedValue(0), -1);
    // The search goes by the second number and returns the first: 2 matches both entries and gives
    // 4 from the earlier one. Looking for 4 fails because 4 is only ever a result.
    chart->keyedValues.push_back({4, 2, 0});
    chart->keyedValues.push_back({5, 2, 0});
    EXPECT_EQ(chart->FindKeyedValue(2), 4);
    EXPECT_EQ(chart->FindKeyedValue(4), -1);
}

// Neither a shorter text nor one with a trailing space matches, so a search by prefix would fail
// this test.
TEST_F(ChartQueries, NamesCompareAsWholeTexts) {
    int32_t index = -1;
    EXPECT_TRUE(chart->FindChordTemplateByName("Am7", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(chart->FindChordTemplateByName("Am", index));
    EXPECT_FALSE(chart->FindChordTemplateByName("Am7 ", index));
    EXPECT_TRUE(chart->FindPhraseByName("verse riff", index));
    EXPECT_FALSE(chart->FindPhraseByName("verse", index));
}

TEST_F(ChartQueries, VocalsInARangeStopAtItsEnd) {
    for (float time : {1.0f, 2.0f, 3.0f}) chart->vocals.push_back({time, 60, 0.5f, "la"});
    int32_t vocal = -1;
    EXPECT_TRUE(chart->FindVocalIn(1.5f, 3.0f, vocal));
    EXPECT_EQ(vocal, 1);
    EXPECT_FALSE(chart->FindVocalIn(3.0f, 1.0f, vocal));
    EXPECT_FALSE(chart->FindVocalIn(2.1f, 3.0f, vocal));
}

TEST_F(ChartQueries, IterationsOfAPhraseInALevel) {
    int32_t iteration = -1;
    EXPECT_TRUE(chart->FindIterationOfPhraseInLevel(0, 0, iteration));
    EXPECT_EQ(iteration, 0);
    // The chart has one phrase and one level, so an index of 1 in either argument finds nothing.
    EXPECT_FALSE(chart->FindIterationOfPhraseInLevel(0, 1, iteration));
    EXPECT_FALSE(chart->FindIterationOfPhraseInLevel(1, 0, iteration));
    EXPECT_TRUE(chart->PhraseHasNotesInLevel(0, 0));
    // Iterations 1 and 2 still have notes, yet the answer turns false: only the phrase's first
    // iteration is looked at.
    chart->levels[0].notesPerIteration[0] = 0;
    EXPECT_FALSE(chart->PhraseHasNotesInLevel(0, 0));
}

// Both walks are strict about the time, so a note exactly at x is neither next nor previous. The
// sustain case works out as follows: the note at 1.4 lies before 1.2 + 0.5 = 1.7, so it is passed
// over and the one at 1.2 is returned.
TEST_F(ChartQueries, NextAndPreviousNotesAroundATime) {
    struct Row {
        const char* name;
        // The two walks treat a foreign note differently. The next walk gives up when it meets
        // one, while the previous walk returns the first one: from 3.0 in iteration 0 that is note
        // 3 at 2.0, not the later note 4 at 2.5.
        bool previous;  // else next
        int32_t iteration;
        float x;
        bool found;
        int32_t note;
    };
    const Row rows[] = {
        {"next from before the iteration's first note", false, 0, 0.5f, true, 0},
        {"next passes a note of its iteration at x", false, 0, 1.0f, true, 1},
        {"next stops at another iteration's note at x", false, 0, 2.0f, false, -1},
        {"next after the last note", false, 2, 4.0f, false, -1},
        {"previous skips a note inside a sustain", true, 0, 1.9f, true, 1},
        {"previous stops at another iteration", true, 0, 3.0f, true, 3},
        {"previous before anything", true, 0, 1.0f, false, -1},
        {"previous of an iteration the chart does not have", true, 99, 3.0f, false, -1},
        {"previous of iteration -1", true, -1, 3.0f, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t note = -1;
        const bool found = row.previous ? chart->FindPreviousNote(0, row.iteration, row.x, note)
                                        : chart->FindNextNote(0, row.iteration, row.x, note);
        EXPECT_EQ(found, row.found);
        if (row.found) {
            EXPECT_EQ(note, row.note);
        }
    }
}

TEST_F(ChartQueries, TheSectionAtAnIterationIsFoundOnlyForIterationsOfTheList) {
    // Iterations start at 1, 2 and 4; sections are [1, 3) and [3, 6).
    const struct {
        int32_t iteration;
        bool found;
        int32_t section;
    } rows[] = {{0, true, 0}, {1, true, 0}, {2, true, 1}, {-1, false, -1}, {3, false, -1}, {1000, false, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.iteration);
        int32_t section = -1;
        // Despite its name, the query takes an iteration and gives a section, the one that holds
        // the iteration's start: iteration 2 starts at 4.0 and so gives section 1. A miss must
        // leave the caller's value untouched, which is why the section is compared in every row.
        EXPECT_EQ(chart->FindPhraseIterationAt(row.iteration, section), row.found);
        EXPECT_EQ(section, row.section);
    }
    std::strcpy(chart->sections[1].name, "chorus");
    // Unlike GetSection, this one answers null for an index outside the list, so its callers have
    // to check.
    ASSERT_NE(chart->GetSectionRecord(1), nullptr);
    EXPECT_STREQ(chart->GetSectionRecord(1)->name, "chorus");
    EXPECT_EQ(chart->GetSectionRecord(2), nullptr);
    EXPECT_EQ(chart->GetSectionRecord(-1), nullptr);
}

}  // namespace
