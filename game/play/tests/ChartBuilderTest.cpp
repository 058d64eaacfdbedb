// The chart builder: the beat grid, shared phrases, cut texts and a
// finished chart's counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/ChartBuilder.h"

namespace {

TEST(ChartBuilder, BeatsFillThePeriodGridUpToOnePeriodBeforeTheEnd) {
    const struct {
        float length;
        float period;
        std::vector<float> times;
        std::vector<int16_t> measures;
    } rows[] = {
        {2.0f, 0.5f, {0.0f, 0.5f, 1.0f, 1.5f}, {0, -1, -1, -1}},
        {4.5f, 0.5f, {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f},
         {0, -1, -1, -1, 1, -1, -1, -1, 2}},
        {0.3f, 0.5f, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        TQChartBuilder builder;
        builder.Begin();
        builder.SetBeatPeriod(row.period);
        builder.GenerateBeats(row.length);
        const TQSongData& chart = *builder.GetChart();
        ASSERT_EQ(chart.beats.size(), row.times.size());
        for (size_t i = 0; i < row.times.size(); ++i) {
            EXPECT_FLOAT_EQ(chart.beats[i].time, row.times[i]);
            EXPECT_EQ(chart.beats[i].measure, row.measures[i]);
        }
    }
}

TEST(ChartBuilder, UsesOfOneNameShareTheirPhrase) {
    TQSongDataPtr chart;
    TQChartBuilder::Create(chart);
    TQChartPhrase single;
    std::strcpy(single.name, "single");
    single.fixedDifficulty = 1;
    TQChartPhrase chord;
    std::strcpy(chord.name, "chord");
    // Both are filled in by each call: phrase is the index of the shared phrase, use the index of
    // the new iteration. The second "single" keeps phrase 0 but is use 1.
    int32_t phrase = -1;
    int32_t use = -1;
    TQChartBuilder::AppendTemplateUse(*chart, 1.0f, single, phrase, use);
    EXPECT_EQ(phrase, 0);
    TQChartBuilder::AppendTemplateUse(*chart, 2.0f, single, phrase, use);
    EXPECT_EQ(phrase, 0);
    EXPECT_EQ(use, 1);
    TQChartBuilder::AppendTemplateUse(*chart, 3.0f, chord, phrase, use);
    EXPECT_EQ(phrase, 1);
    ASSERT_EQ(chart->phrases.size(), 2u);
    EXPECT_EQ(chart->phrases[0].fixedDifficulty, 1) << "the source's flags";
    EXPECT_EQ(chart->phraseIterations.size(), 3u);
    // Appending also extends the song to the latest time used, here the third use at 3 s.
    EXPECT_FLOAT_EQ(chart->songLength, 3.0f);
}

TEST(ChartBuilder, AnEventTooLongIsCutToItsFirst255Bytes) {
    TQSongDataPtr chart;
    TQChartBuilder::Create(chart);
    const std::string text(300, 'x');
    // A false result reports the cut, not a rejection: the shortened event is still appended,
    // which is why two actions are counted below.
    EXPECT_FALSE(TQChartBuilder::AppendEvent(*chart, 1.5f, text.c_str()));
    EXPECT_TRUE(TQChartBuilder::AppendEvent(*chart, 2.0f, "SoundNotify(PE_VO_7755)"));
    ASSERT_EQ(chart->controlActions.size(), 2u);
    // The bounded length check stays inside the field even if its text had no NUL.
    EXPECT_EQ(strnlen(chart->controlActions[0].text, kChartActionTextSize), 255u);
    EXPECT_STREQ(chart->controlActions[1].text, "SoundNotify(PE_VO_7755)");
}

// Finished, the chart's counts are those of a loaded arrangement: notes per
// iteration and phrase, the chords' pitches, the anchor's end.
TEST(ChartBuilder, AFinishedChartCountsItsNotesPerIteration) {
    TQChartBuilder builder;
    builder.Begin();
    // The static append functions work directly on the builder's own chart through this reference,
    // and Finish then fills in the counts, pitches and end times.
    TQSongData& chart = *builder.GetChart();
    TQChartPhrase phrase;
    std::strcpy(phrase.name, "single");
    int32_t p = -1;
    int32_t u = -1;
    TQChartBuilder::AppendMarker(chart, 0.0f, 3);
    TQChartBuilder::AppendTemplateUse(chart, 0.0f, phrase, p, u);
    TQChartNote note;
    note.string = 2;
    note.fret = 5;
    TQChartBuilder::AppendNote(chart, 1.0f, note);
    TQChartBuilder::AppendNote(chart, 2.0f, note);
    TQChordTemplate shape;
    shape.frets[0] = 3;
    shape.frets[1] = 2;
    TQChartBuilder::AppendShapedNote(chart, 3.0f, shape, TQChartNote());
    TQChartBuilder::AppendShapedNote(chart, 4.0f, shape, TQChartNote());
    // The first time, 6 s, becomes the end of the song and with it the end of the open anchor. The
    // hand shape itself starts at 2.5 s.
    TQChartBuilder::AppendSpan(chart, 6.0f, 2.5f, 4.5f);
    ASSERT_TRUE(builder.Finish());
    EXPECT_EQ(chart.chordTemplates.size(), 1u) << "one shape however many chords";
    ASSERT_EQ(chart.levels.size(), 1u);
    const TQChartLevel& level = chart.levels[0];
    // Two single notes and two chords, all within the single iteration that starts at 0 s.
    EXPECT_EQ(level.notesPerIteration, (TQArray<int32_t>{4}));
    EXPECT_EQ(level.notes[2].chordTemplate, 0);
    EXPECT_EQ(level.notes[1].iteration, 0);
    EXPECT_NE(chart.chordTemplates[0].midiNotes[0], -1);
    EXPECT_FLOAT_EQ(level.anchors[0].endTime, 6.0f);
    EXPECT_FLOAT_EQ(level.handShapes[0].startTime, 2.5f);
    // Beat 15 lies at 15 * 0.374 = 5.61 s and still fits under 5.626 s, while beat 16 at 5.984 s
    // does not, so beats 0 to 15 remain.
    EXPECT_EQ(chart.beats.size(), 16u) << "every 0.374 s up to 5.626 s";
}

}  // namespace
