// The finaliser of charts built in memory: pitches per instrument, ends of
// iterations, anchors, sections and hand shapes, the counts, the scores and
// the beats, on small hand-built charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "game/play/SongData.h"
#include "tools/songgen/TestPlaySession.h"

namespace {

// A chart as the builder hands it over: authored fields, counts sized and zero.
class BuiltChart {
public:
    // Twenty seconds is the end that open-ended things fall back to: an anchor with no later start
    // and the last iteration both end at 20 here. A test that needs another length overwrites it
    // before it calls Finalize.
    BuiltChart() : chart(new TQSongData()) { chart->songLength = 20.0f; }

    // The reference points into the chart's own list, so use it before the next AddPhrase, which
    // may move the elements. The same holds for AddLevel.
    TQChartPhrase& AddPhrase(int32_t maxDifficulty) {
        TQChartPhrase phrase;
        phrase.maxDifficulty = maxDifficulty;
        chart->phrases.push_back(phrase);
        return chart->phrases.back();
    }
    // The phrase index goes in unchecked, so a test can point an iteration at a phrase that does
    // not exist. Iterations keep the order of the calls, even when two share a start.
    void AddIteration(int32_t phrase, float start) {
        TQChartPhraseIteration iteration;
        iteration.phrase = phrase;
        iteration.startTime = start;
        chart->phraseIterations.push_back(iteration);
    }
    void AddSection(float start) {
        TQChartSection section;
        section.startTime = start;
        chart->sections.push_back(section);
    }
    TQChartLevel& AddLevel() {
        chart->levels.emplace_back();
        return chart->levels.back();
    }
    // The sustain is a length and not an end time: a note at 1.5 with a sustain of 2.0 ends at
    // 3.5. The iteration and the phrase keep their defaults, because Finalize is what fills them
    // in.
    static TQChartNote Note(float time, int32_t string, int32_t fret, float sustain = 0.0f) {
        TQChartNote note;
        note.time = time;
        note.string = string;
        note.fret = fret;
        note.sustain = sustain;
        return note;
    }
    // Sizes each level's count lists from the phrases and iterations present at this moment, then
    // runs the real Finalize and hands back its result. Everything must therefore be added before
    // the call, or the lists would be too short for it. The per-phrase list holds floats because
    // it ends up as an average over iterations.
    bool Finalize() {
        for (TQChartLevel& level : chart->levels) {
            level.notesPerPhrase.assign(chart->phrases.size(), 0.0f);
            level.countedNotesPerIteration.assign(chart->phraseIterations.size(), 0);
            level.notesPerIteration.assign(chart->phraseIterations.size(), 0);
        }
        return chart->Finalize();
    }

    // Public, so that tests can set what has no Add method, such as the tuning or the beats, and
    // read the results afterwards.
    TQSongDataPtr chart;
};

// A pitch is the open string plus the fret. String 3 opens at 55 on a guitar, so fret 2 gives 57;
// a bass lies an octave lower, 43 + 2 = 45. The type is compared with its case, which is why
// "bass" gets guitar pitches.
TEST(ChartFinalizer, ChordPitchesFollowTheExactArrangementTypeAndTuning) {
    struct Row {
        const char* type;
        int32_t tuning;
        int32_t string0Open;  // MIDI of the open lowest string
        int32_t string3Fret2;
    };
    // Tuning 1 lowers only the lowest string, by two semitones (40 to 38), and leaves string 3 at
    // 57. Tuning 2 lowers both checked strings by one (39 and 56). Tuning 3 on a bass takes string
    // 0 from 28 to 26 and leaves string 3 at 45.
    const Row rows[] = {
        {"Bass", 0, 28, 45}, {"ArticulationBass", 0, 28, 45},
        {"bass", 0, 40, 57}, {"Lead", 0, 40, 57},
        {"Lead", 1, 38, 57}, {"Rhythm", 2, 39, 56},
        {"Bass", 3, 26, 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " tuning " + std::to_string(row.tuning));
        BuiltChart built;
        built.chart->arrangementType = row.type;
        built.chart->tuning = row.tuning;
        TQChordTemplate chord;
        // Fret 0 is an open string and has a pitch. Strings left at their default fret are not
        // played and must come out as -1.
        chord.frets[0] = 0;
        chord.frets[3] = 2;
        built.chart->chordTemplates.push_back(chord);
        built.AddLevel();
        built.Finalize();
        const TQChordTemplate& done = built.chart->chordTemplates[0];
        EXPECT_EQ(done.midiNotes[0], row.string0Open);
        EXPECT_EQ(done.midiNotes[3], row.string3Fret2);
        EXPECT_EQ(done.midiNotes[1], -1);
        EXPECT_EQ(done.midiNotes[5], -1);
    }
}

// The end of the last iteration is the later of the song length and its own start, here max(3, 5)
// = 5, so an iteration never gets a negative length. The first one ends where the second starts,
// also at 5, and is empty.
TEST(ChartFinalizer, TheLastIterationEndsAtItsStartWhenTheSongIsShorter) {
    BuiltChart built;
    built.chart->songLength = 3.0f;
    built.AddPhrase(0);
    built.AddIteration(0, 5.0f);
    built.AddIteration(0, 5.0f);
    built.AddSection(0.0f);
    built.AddSection(1.0f);
    built.AddLevel();
    ASSERT_TRUE(built.Finalize());
    EXPECT_FLOAT_EQ(built.chart->phraseIterations[0].endTime, 5.0f);
    EXPECT_FLOAT_EQ(built.chart->phraseIterations[1].endTime, 5.0f);
    EXPECT_FLOAT_EQ(built.chart->sections[0].endTime, 1.0f);
    EXPECT_FLOAT_EQ(built.chart->sections[1].endTime, 3.0f);
    // Section 1 runs from 1 to 3 and both iterations start at 5, so none falls inside it and the
    // index stays at -1.
    EXPECT_EQ(built.chart->sections[1].firstIteration, -1);
}

TEST(ChartFinalizer, AnchorsEndAtTheNextLaterStartAndPlayUntilTheirLastNote) {
    BuiltChart built;
    built.AddPhrase(0);
    built.AddIteration(0, 0.0f);
    built.AddIteration(0, 2.5f);
    TQChartLevel& level = built.AddLevel();
    // The two anchors at 1.0 do not end each other, since only a strictly later start counts. Both
    // run on to 2.0.
    for (float start : {1.0f, 1.0f, 2.0f, 4.0f}) {
        TQChartAnchor anchor;
        anchor.startTime = start;
        anchor.fret = 3;
        level.anchors.push_back(anchor);
    }
    // This note and the next reach the same play end by different ways: 1.2 + 0.3 + 0.1 and 1.5 +
    // 0 + 0.1 are both 1.6.
    level.notes.push_back(BuiltChart::Note(1.2f, 0, 3, 0.3f));
    level.notes.push_back(BuiltChart::Note(1.5f, 1, 3, 0.0f));
    level.notes.push_back(BuiltChart::Note(2.2f, 2, 3, 5.0f));  // sustains past the anchor
    ASSERT_TRUE(built.Finalize());
    const auto& anchors = built.chart->levels[0].anchors;
    EXPECT_FLOAT_EQ(anchors[0].endTime, 2.0f);
    EXPECT_FLOAT_EQ(anchors[1].endTime, 2.0f);
    EXPECT_FLOAT_EQ(anchors[2].endTime, 4.0f);
    // No anchor starts after 4.0, so the song length closes this one.
    EXPECT_FLOAT_EQ(anchors[3].endTime, 20.0f);
    EXPECT_FLOAT_EQ(anchors[0].playEndTime, 1.6f);   // the latest end plus 0.1
    EXPECT_FLOAT_EQ(anchors[2].playEndTime, 4.0f);   // capped at the anchor's end
    EXPECT_FLOAT_EQ(anchors[3].playEndTime, 20.0f);  // no note: the end
    EXPECT_EQ(anchors[0].iteration, 0);
    EXPECT_EQ(anchors[3].iteration, 1);
}

// The anchors' ends, play ends and iterations by the definition itself:
// every other anchor and every note looked at for each anchor.
struct AnchorByScan {
    float endTime;
    float playEndTime;
    int32_t iteration;
};
// Copies of what Finalize reads, since it writes its results into the same records. The scan must
// work from the values as they were before the call.
struct ChartBeforeFinalize {
    float songLength;
    std::vector<TQChartPhraseIteration> iterations;
    std::vector<TQChartAnchor> anchors;
    std::vector<TQChartNote> notes;
};
// Works out one anchor in time proportional to the whole chart, with no need for any order among
// the anchors or notes. That makes it slow but simple enough to serve as the yardstick for
// Finalize.
AnchorByScan FinalizeAnchorByScan(const ChartBeforeFinalize& chart, const TQChartAnchor& anchor) {
    // Starts at or beyond this time do not end an anchor, and it also closes the last iteration.
    constexpr float kBound = 10000.0f;
    float end = std::numeric_limits<float>::max();
    for (const TQChartAnchor& other : chart.anchors)
        if (other.startTime > anchor.startTime && other.startTime < kBound)
            end = std::min(end, other.startTime);
    // The maximum still standing means that no later start was found. An anchor at 10001 in a song
    // of 120 lands here too and gets an end of 120, before its own start; no note can then lie
    // inside it.
    if (end == std::numeric_limits<float>::max()) end = chart.songLength;
    float playEnd = 0.0f;
    bool anyNote = false;
    // The range is half-open, so a note exactly at the anchor's end belongs to the next anchor.
    for (const TQChartNote& note : chart.notes) {
        if (note.time >= anchor.startTime && note.time < end) {
            const float noteEnd = note.time + note.sustain + 0.1f;
            // The first note's end is taken as it is instead of being compared with the initial 0,
            // so a negative end stays negative and is turned down by the return below.
            playEnd = anyNote ? std::max(playEnd, noteEnd) : noteEnd;
            anyNote = true;
        }
    }
    playEnd = std::min(playEnd, end);
    // An anchor outside every iteration keeps the value it came with.
    int32_t iteration = anchor.iteration;
    const auto& iterations = chart.iterations;
    // The first range that holds the start wins, which matters once the starts are out of order.
    // With 2, 55.5, 30, 30, 90 a start of 40 falls in index 0, as 2 <= 40 < 55.5, while 60 skips
    // the empty ranges at 1 and 2 and lands in index 3.
    for (size_t u = 0; u < iterations.size(); ++u) {
        const float next = u + 1 < iterations.size() ? iterations[u + 1].startTime : kBound;
        if (iterations[u].startTime <= anchor.startTime && anchor.startTime < next) {
            iteration = int32_t(u);
            break;
        }
    }
    return {end, anyNote && playEnd > 0.0f ? playEnd : end, iteration};
}

// Runs random charts through Finalize and compares every anchor and note with the plain scan. The
// cases include a single anchor without notes and notes without any anchor, as well as charts
// where anchors or notes are many.
TEST(ChartFinalizer, AnchorsOutOfOrderFinalizeAsTheScanOverEveryAnchorAndNoteDoes) {
    struct Case {
        uint32_t seed;
        int32_t anchors;
        int32_t notes;
        bool iterationsOutOfOrder;
    } cases[] = {
        {1, 1, 0, false},  {2, 12, 40, false}, {3, 60, 300, false},
        {4, 200, 50, false}, {5, 40, 400, true}, {6, 0, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        // A fixed seed makes a failing case repeatable. The float distribution may give other
        // numbers with another standard library, so the expected values are computed and never
        // written down.
        std::mt19937 random(c.seed);
        auto uniform = [&](float low, float high) {
            return std::uniform_real_distribution<float>(low, high)(random);
        };
        BuiltChart built;
        built.chart->songLength = 120.0f;
        built.AddPhrase(0);
        // The repeated start at 30 makes an empty iteration, so times from 30 on belong to the
        // second of the two.
        for (float start : {2.0f, 30.0f, 30.0f, 55.5f, 90.0f}) built.AddIteration(0, start);
        if (c.iterationsOutOfOrder)
            std::swap(built.chart->phraseIterations[1], built.chart->phraseIterations[3]);
        TQChartLevel& level = built.AddLevel();
        for (int32_t a = 0; a < c.anchors; ++a) {
            TQChartAnchor anchor;
            // Repeated starts, starts before the first iteration and past
            // the time bound among them; the list in no order.
            const int32_t pick = int32_t(random() % 10);
            // One draw in ten lies past the bound, one in ten repeats an earlier start, and the
            // rest fall between 0 and 118. The first anchor has nothing to repeat and takes a
            // uniform start instead.
            anchor.startTime = pick == 0   ? 10000.0f + uniform(0.0f, 5.0f)
                               : pick == 1 && a > 0 ? level.anchors[random() % size_t(a)].startTime
                                                    : uniform(0.0f, 118.0f);
            anchor.fret = 1 + int32_t(random() % 12);
            level.anchors.push_back(anchor);
        }
        // Every fourth note sustains for up to 8 seconds, which lets many play ends run into the
        // cap at the anchor's end.
        for (int32_t n = 0; n < c.notes; ++n)
            level.notes.push_back(BuiltChart::Note(uniform(0.0f, 119.0f), n % 6, 3,
                                                   n % 4 == 0 ? uniform(0.0f, 8.0f) : 0.0f));
        // The notes go in sorted by time. Only the anchors, and in one case the iterations, are
        // out of order.
        std::sort(level.notes.begin(), level.notes.end(),
                  [](const TQChartNote& a, const TQChartNote& b) { return a.time < b.time; });
        // Must be taken before Finalize, which overwrites these fields in place.
        const ChartBeforeFinalize before{
            built.chart->songLength,
            {built.chart->phraseIterations.begin(), built.chart->phraseIterations.end()},
            {level.anchors.begin(), level.anchors.end()},
            {level.notes.begin(), level.notes.end()}};
        ASSERT_TRUE(built.Finalize());
        const auto& anchors = built.chart->levels[0].anchors;
        ASSERT_EQ(anchors.size(), size_t(c.anchors));
        for (size_t a = 0; a < anchors.size(); ++a) {
            SCOPED_TRACE(testing::Message() << "anchor " << a << " at " << anchors[a].startTime);
            // Looked up by the same index on both sides, so the comparison also requires Finalize
            // to leave the anchors in their authored order.
            const AnchorByScan expected = FinalizeAnchorByScan(before, before.anchors[a]);
            // Compared exactly, without a tolerance. The scan therefore has to add time, sustain
            // and 0.1 in an order that rounds just as Finalize does.
            EXPECT_EQ(anchors[a].endTime, expected.endTime);
            EXPECT_EQ(anchors[a].playEndTime, expected.playEndTime);
            EXPECT_EQ(anchors[a].iteration, expected.iteration);
        }
        for (const TQChartNote& note : built.chart->levels[0].notes) {
            SCOPED_TRACE(testing::Message() << "note at " << note.time);
            // Notes find their iteration by the same rule as anchors, so an anchor placed at the
            // note's time can stand in for it. Only the iteration of the scan's answer is used.
            TQChartAnchor probe;
            probe.startTime = note.time;
            probe.iteration = TQChartNote().iteration;  // a note no iteration holds keeps it
            EXPECT_EQ(note.iteration, FinalizeAnchorByScan(before, probe).iteration);
        }
    }
}

TEST(ChartFinalizer, NotesAreCountedPerPhraseAndIterationAndSlidesExtended) {
    BuiltChart built;
    built.AddPhrase(1);
    built.AddPhrase(0);
    built.AddIteration(0, 0.0f);
    built.AddIteration(1, 2.0f);
    built.AddIteration(0, 4.0f);
    // Both levels get the same notes, so a difference between levels cannot hide which one a count
    // was taken from; the checks below read level 1.
    for (int32_t l = 0; l < 2; ++l) {
        TQChartLevel& level = built.AddLevel();
        // It belongs to no iteration and enters none of the counts, yet it still sets the chart's
        // first note time to -1.
        level.notes.push_back(BuiltChart::Note(-1.0f, 0, 1));  // before every iteration
        level.notes.push_back(BuiltChart::Note(0.5f, 0, 2));
        TQChartNote uncounted = BuiltChart::Note(1.0f, 1, 2);
        // The mark keeps this note out of countedNotesPerIteration only, which gives 1 for
        // iteration 0 where notesPerIteration gives 2. The average per phrase and the note total
        // still include it.
        uncounted.uncounted = 1;
        level.notes.push_back(uncounted);
        TQChartNote slideToOpen = BuiltChart::Note(2.5f, 2, 4, 0.5f);
        // A slide to fret 0 adds no extension, which is why the list below holds only the slide to
        // fret 7, placed at that note's end: 4.5 + 0.25 = 4.75.
        slideToOpen.slideTarget = 0;
        level.notes.push_back(slideToOpen);
        TQChartNote slide = BuiltChart::Note(4.5f, 3, 4, 0.25f);
        slide.slideTarget = 7;
        level.notes.push_back(slide);
    }
    ASSERT_TRUE(built.Finalize());
    const TQSongData& chart = *built.chart;
    const TQChartLevel& level = chart.levels[1];
    EXPECT_EQ(level.notes[0].iteration, -1);
    EXPECT_EQ(level.notes[1].iteration, 0);
    EXPECT_EQ(level.notes[3].phrase, 1);
    EXPECT_EQ(level.notes[4].iteration, 2);
    EXPECT_EQ(level.notes[4].phrase, 0);
    EXPECT_EQ(chart.phrases[0].iterationCount, 2);
    EXPECT_EQ(chart.phrases[1].iterationCount, 1);
    EXPECT_FLOAT_EQ(level.notesPerPhrase[0], 1.5f);  // three notes over two iterations
    EXPECT_FLOAT_EQ(level.notesPerPhrase[1], 1.0f);
    EXPECT_EQ(level.countedNotesPerIteration[0], 1);
    EXPECT_EQ(level.notesPerIteration[0], 2);
    ASSERT_EQ(level.slideExtensions.size(), 1u);
    EXPECT_FLOAT_EQ(level.slideExtensions[0].time, 4.75f);
    EXPECT_EQ(level.slideExtensions[0].fret, 7);
    EXPECT_FLOAT_EQ(chart.firstNoteTime, -1.0f);
    EXPECT_FLOAT_EQ(chart.lastNoteEnd, 4.75f);
    EXPECT_EQ(chart.maxDifficulty, 1u);
    // Phrase 0 counts at level 1, phrase 1 at level 0: 2 + 1 + 1.
    EXPECT_DOUBLE_EQ(chart.noteTotal, 4.0);
    // The average weighs each phrase by its iterations: phrase 0 comes twice with 1 and phrase 1
    // once with 0, so (1 + 0 + 1) / 3.
    EXPECT_FLOAT_EQ(chart.averageDifficulty, 2.0f / 3.0f);
}

// A string used in a section is also marked in the section before it, but not in the one after.
// Marks from all levels are merged into the same sections.
TEST(ChartFinalizer, AStringShowsOneSectionAheadOfItsUse) {
    BuiltChart built;
    built.chart->arrangementType = "Lead";
    TQChordTemplate chord;
    // The chord note below names no string of its own. Strings 1 and 2 are marked because the
    // template frets them.
    chord.frets[1] = 2;
    chord.frets[2] = 2;
    built.chart->chordTemplates.push_back(chord);
    for (float start : {0.0f, 1.0f, 2.0f, 3.0f}) built.AddSection(start);
    TQChartLevel& low = built.AddLevel();
    low.notes.push_back(BuiltChart::Note(0.5f, 0, 3));
    TQChartLevel& high = built.AddLevel();
    // This note goes in ahead of the chord at 1.5, so the marks are expected to come out right for
    // notes that are not in time order.
    high.notes.push_back(BuiltChart::Note(3.5f, 5, 3));
    TQChartNote chordNote;
    chordNote.time = 1.5f;
    chordNote.chordTemplate = 0;
    high.notes.push_back(chordNote);
    ASSERT_TRUE(built.Finalize());
    auto used = [&](int32_t section, int32_t string) {
        return built.chart->sections[size_t(section)].stringsUsed[string];
    };
    // String 5 is first used in section 3, so it shows from section 2 on. A sum of zero means that
    // neither earlier section has it.
    EXPECT_EQ(used(0, 5) + used(1, 5), 0);
    EXPECT_EQ(used(2, 5), 1);
    EXPECT_EQ(used(3, 5), 1);
    EXPECT_EQ(used(0, 1), 1);  // shown ahead of section 1's chord
    EXPECT_EQ(used(1, 2), 1);
    EXPECT_EQ(used(0, 0), 1);
    // String 0 is used only in section 0, and the mark does not carry forward.
    EXPECT_EQ(used(1, 0), 0);
}

// Without a session the maximum score is 100000, and 100000 / 400 notes gives 250 each. With the
// entity's value it is 50000 / 400 = 125.
TEST(ChartFinalizer, MaxScoreComesFromTheGameEntityAndDividesOverTheNoteTotal) {
    for (const bool withSession : {false, true}) {
        SCOPED_TRACE(withSession ? "game entity with a maximum score" : "no session");
        // Declared outside the if so that the session is still alive when Finalize runs; it goes
        // away at the end of each pass.
        std::unique_ptr<songgen::TestPlaySession> session;
        if (withSession) {
            session.reset(new songgen::TestPlaySession());
            // The value has to be in place before Finalize, which reads the maximum score from it.
            session->entityValues[0x64085AAA] = 50000.0;
        }
        BuiltChart built;
        built.AddPhrase(0);
        built.AddIteration(0, 0.0f);
        TQChartLevel& level = built.AddLevel();
        for (int32_t n = 0; n < 400; ++n)
            level.notes.push_back(BuiltChart::Note(float(n) * 0.01f, 0, 1));
        ASSERT_TRUE(built.Finalize());
        EXPECT_DOUBLE_EQ(built.chart->noteTotal, 400.0);
        EXPECT_DOUBLE_EQ(built.chart->maxScore, withSession ? 50000.0 : 100000.0);
        EXPECT_DOUBLE_EQ(built.chart->scorePerNote, withSession ? 125.0 : 250.0);
    }
}

TEST(ChartFinalizer, BeatsNumberTheirMeasuresAndAverageTheFirstFourIntervals) {
    struct Row {
        std::vector<float> times;
        float beatLength;
        float firstBeat;
    };
    // A single beat has no interval, so both results stay at 0 even though it lies at 3.0. In the
    // second row the beat at 9.0 must not count: the intervals up to 1.5 are 0.5 each, while all
    // four together would average 9 / 4 = 2.25.
    const Row rows[] = {
        {{3.0f}, 0.0f, 0.0f},
        {{0.0f, 0.5f, 1.0f, 1.5f, 9.0f}, 0.5f, 0.0f},
        {{1.0f, 2.0f}, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.times.size());
        BuiltChart built;
        for (size_t i = 0; i < row.times.size(); ++i) {
            TQChartBeat beat;
            beat.time = row.times[i];
            // Odd beats start a measure, numbered 11 and 13 here, and -1 marks a beat that starts
            // none.
            beat.measure = i % 2 == 1 ? int16_t(i + 10) : int16_t(-1);
            built.chart->beats.push_back(beat);
        }
        // The beat steps run only for a chart that has a level.
        built.AddLevel();
        ASSERT_TRUE(built.Finalize());
        EXPECT_FLOAT_EQ(built.chart->beatLength, row.beatLength);
        EXPECT_FLOAT_EQ(built.chart->firstBeatTime, row.firstBeat);
        const auto& beats = built.chart->beats;
        EXPECT_EQ(beats[0].measure, 0);  // before the first measure start
        EXPECT_EQ(beats[0].measureStart, 0);
        if (beats.size() >= 3) {
            EXPECT_EQ(beats[1].measure, 11);
            EXPECT_EQ(beats[1].measureStart, 1);
            EXPECT_EQ(beats[1].beatInMeasure, 0);
            // A beat that starts no measure takes over the number of the one before it, and its
            // place is counted from 0 at the measure's start.
            EXPECT_EQ(beats[2].measure, 11);
            EXPECT_EQ(beats[2].beatInMeasure, 1);
        }
    }
}

// A note fits when it starts and also ends within the shape. The one at 1.5 starts inside the
// first shape but ends at 3.5, past 2.0, so the shape's last end comes from the note before it:
// 1.0 + 0.5.
TEST(ChartFinalizer, HandShapesSpanTheNotesThatFitInsideThem) {
    BuiltChart built;
    TQChartLevel& level = built.AddLevel();
    level.notes.push_back(BuiltChart::Note(0.5f, 0, 1));
    level.notes.push_back(BuiltChart::Note(1.0f, 0, 1, 0.5f));
    level.notes.push_back(BuiltChart::Note(1.5f, 0, 1, 2.0f));  // sustains past the end
    level.notes.push_back(BuiltChart::Note(3.0f, 0, 1));
    for (auto [start, end] :
         {std::pair{1.0f, 2.0f}, std::pair{2.5f, 2.8f}, std::pair{2.9f, 3.5f}}) {
        TQChartHandShape shape;
        shape.startTime = start;
        shape.endTime = end;
        level.handShapes.push_back(shape);
    }
    ASSERT_TRUE(built.Finalize());
    const auto& shapes = built.chart->levels[0].handShapes;
    EXPECT_FLOAT_EQ(shapes[0].firstNoteTime, 1.0f);
    EXPECT_FLOAT_EQ(shapes[0].lastNoteEnd, 1.5f);
    // The two values are swapped for an empty shape, so a first time later than the last end tells
    // that it holds no note.
    EXPECT_FLOAT_EQ(shapes[1].firstNoteTime, 2.8f);  // no note: end, then start
    EXPECT_FLOAT_EQ(shapes[1].lastNoteEnd, 2.5f);
    EXPECT_FLOAT_EQ(shapes[2].firstNoteTime, 3.0f);
    EXPECT_FLOAT_EQ(shapes[2].lastNoteEnd, 3.0f);
}

// Finalize reports false here but has already set the iteration ends, the highest difficulty and
// the maximum score. A caller that sees false still has a partly filled chart.
TEST(ChartFinalizer, AChartWithoutLevelsStopsAfterTheScore) {
    BuiltChart built;
    built.AddPhrase(2);
    built.AddIteration(0, 0.0f);
    TQChartBeat beat;
    // A measure number on the beats would give them a measure start if the beat steps ran, so the
    // zeros at the end of the test mean something.
    beat.measure = 1;
    built.chart->beats.push_back(beat);
    built.chart->beats.push_back(beat);
    built.chart->beats[1].time = 4.0f;
    // A marker value: with no notes to divide by, the score per note must be left as it was.
    built.chart->scorePerNote = 7.0;
    EXPECT_FALSE(built.Finalize());
    EXPECT_DOUBLE_EQ(built.chart->maxScore, 100000.0);
    EXPECT_DOUBLE_EQ(built.chart->noteTotal, 0.0);
    EXPECT_DOUBLE_EQ(built.chart->scorePerNote, 7.0);
    EXPECT_EQ(built.chart->maxDifficulty, 2u);
    EXPECT_FLOAT_EQ(built.chart->phraseIterations[0].endTime, 20.0f);
    // The beat steps did not run.
    EXPECT_FLOAT_EQ(built.chart->beatLength, 0.0f);
    EXPECT_EQ(built.chart->beats[0].measureStart, 0);
}

TEST(ChartFinalizer, AnIndexOutsideItsListIsReportedAndSkipped) {
    BuiltChart built;
    built.AddPhrase(0);
    built.AddIteration(3, 0.0f);  // no such phrase
    built.AddLevel().notes.push_back(BuiltChart::Note(0.5f, 0, 1));
    // The count runs on across tests in the same process, so only its growth can be checked.
    const uint32_t before = TQGetChartIndexErrorCount();
    // The report is printed to standard output. The capture keeps it out of the test log and has
    // to be closed by GetCapturedStdout.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(built.Finalize());
    testing::internal::GetCapturedStdout();
    EXPECT_GT(TQGetChartIndexErrorCount(), before);
    // The bad index is dropped and not redirected to the one phrase that exists.
    EXPECT_EQ(built.chart->phrases[0].iterationCount, 0);
}

}  // namespace
