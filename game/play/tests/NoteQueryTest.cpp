// Note queries against a scripted detection view: registration fills one
// matcher record, release resets it once, and evaluation picks the test that
// the note's technique calls for.
#include <gtest/gtest.h>

#include "ScriptedDetectionView.h"
#include "game/play/NoteQuery.h"
#include "game/play/SongData.h"

namespace {

class NoteQueries : public testing::Test {
protected:
    void SetUp() override {
        chart = new TQSongData();
        TQChordTemplate chord;
        chord.midiNotes[0] = 28;
        chord.midiNotes[1] = 35;
        chart->chordTemplates.push_back(chord);
    }

    static TQNoteQuery Single() {
        TQNoteQuery query;
        query.isSingleNote = 1;
        query.expectedNote = 45;
        query.string = 1;
        query.fret = 0;
        query.noteTime = 10.0f;
        query.windowStart = -0.1f;
        query.windowEnd = 0.2f;
        query.sequenceNumber = 17;
        query.inputCode = 0;
        return query;
    }
    static TQNoteQuery Chord() {
        TQNoteQuery query;
        query.isChord = 1;
        query.chordTemplate = 0;
        query.noteTime = 4.0f;
        query.windowStart = -0.15f;
        query.windowEnd = 0.15f;
        return query;
    }

    ScriptedDetectionView view;
    TQSongDataPtr chart;
};

TEST_F(NoteQueries, ABassHeardAnOctaveUpTestsChordPitchesAnOctaveHigher) {
    struct Row {
        const char* name;
        TQInstrumentDescriptor instrument;
        int32_t lowest;
    };
    const Row rows[] = {
        {"bass an octave up", {2, 1}, 40},
        {"bass", {2, 0}, 28},
        {"guitar with the flag", {1, 1}, 28},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Chord().Evaluate(row.instrument, *chart));
        EXPECT_EQ(view.chordAsked[0], row.lowest);
        EXPECT_EQ(view.chordAsked[1], row.lowest + 7);
        EXPECT_EQ(view.chordAsked[2], -1);
        // Judged over the note's window, not the frame heard last.
        EXPECT_FLOAT_EQ(view.chordWindowAsked[0], 3.85f);
        EXPECT_FLOAT_EQ(view.chordWindowAsked[1], 4.15f);
    }
    TQNoteQuery anyNote = Chord();
    anyNote.anyNoteChord = 1;
    anyNote.Evaluate({1, 0}, *chart);
    EXPECT_TRUE(view.singleNoteAsked);
}

TEST_F(NoteQueries, ASilentPlayerPlaysNoChordWhateverTheMatcherHolds) {
    // The loudness of each frame of the window is the detector's to judge;
    // a player below the level is not asked about at all.
    struct Row {
        float level;
        bool heard;
    };
    for (const Row& row : {Row{-56.0f, false}, Row{-55.0f, true}}) {
        SCOPED_TRACE(row.level);
        view.level = row.level;
        view.calls.clear();
        EXPECT_EQ(Chord().Evaluate({1, 0}, *chart), row.heard);
        EXPECT_EQ(view.calls.size(), row.heard ? 1u : 0u);
    }
    // A chord template outside the chart is reported, not read.
    TQNoteQuery beyond = Chord();
    beyond.chordTemplate = 4;
    const uint32_t errors = TQGetChartIndexErrorCount();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(beyond.Evaluate({1, 0}, *chart));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TQGetChartIndexErrorCount(), errors + 1);
}

TEST_F(NoteQueries, RegistrationFillsOneRecordAndReleasingTwiceResetsItOnce) {
    TQNoteQuery query = Single();
    query.bend = 1;
    query.bendAmount = 2;
    query.sustainLength = 0.5f;
    query.tremolo = 1;
    query.RegisterFromChart({1, 0}, *chart);
    ASSERT_EQ(query.matcherRecord, 0);
    const ScriptedDetectionView::Record& record = view.records[0];
    EXPECT_EQ(record.inputCode, 0);
    EXPECT_EQ(record.fields.expectedNote, 45);
    EXPECT_EQ(record.fields.bendAmount, 2);
    EXPECT_FLOAT_EQ(record.fields.sustain, 0.5f);
    EXPECT_FLOAT_EQ(record.fields.windowEnd, 0.2f);
    EXPECT_EQ(record.fields.tremolo, 1);
    EXPECT_EQ(record.fields.isChord, 0);

    query.ReleaseMatcherRecord();
    query.ReleaseMatcherRecord();
    EXPECT_EQ(view.resets, std::vector<int32_t>{0});
    EXPECT_EQ(query.matcherRecord, -1);

    TQNoteQuery chord = Chord();
    chord.RegisterFromChart({2, 1}, *chart);
    ASSERT_EQ(chord.matcherRecord, 1);
    EXPECT_EQ(view.records[1].fields.isChord, 1);
    EXPECT_EQ(view.records[1].fields.chordNotes[0], 40);
    // Registering again gives the held record back first.
    chord.RegisterFromChart({2, 1}, *chart);
    EXPECT_EQ(chord.matcherRecord, 2);
    EXPECT_EQ(view.resets.back(), 1);

    view.full = true;
    TQNoteQuery refused = Single();
    refused.RegisterSingle();
    EXPECT_EQ(refused.matcherRecord, -1);
}

TEST_F(NoteQueries, EachTechniqueAsksItsOwnTest) {
    struct Row {
        const char* name;
        uint8_t TQNoteQuery::*flag;
        const char* detectorCall;  // null: answered from the matcher record
    };
    const Row rows[] = {
        {"plain", nullptr, "CheckNoteInWindow"},
        {"harmonic", &TQNoteQuery::harmonic, "IsPitchDetected"},
        {"palm mute", &TQNoteQuery::palmMute, "IsPalmMuteDetected"},
        {"slap", &TQNoteQuery::slap, "IsSlapOrPluckDetected"},
        {"pluck", &TQNoteQuery::pluck, "IsSlapOrPluckDetected"},
        {"bend", &TQNoteQuery::bend, nullptr},
        {"slide", &TQNoteQuery::slide, nullptr},
        {"sustain", &TQNoteQuery::sustain, nullptr},
        {"tremolo", &TQNoteQuery::tremolo, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQNoteQuery query = Single();
        if (row.flag != nullptr) query.*row.flag = 1;
        view.calls.clear();
        const bool heard = query.Evaluate({1, 0}, *chart);
        if (row.detectorCall != nullptr) {
            EXPECT_TRUE(heard);
            ASSERT_EQ(view.calls.size(), 1u);
            EXPECT_EQ(view.calls[0], row.detectorCall);
            // A test of the current frame counts only an attack inside the
            // note's window: one that rings from earlier or sounds later is
            // not the note, whatever the frame now hears.
            view.attackHeard = false;
            EXPECT_EQ(query.Evaluate({1, 0}, *chart), row.flag == nullptr);
            view.attackHeard = true;
        } else {
            // Without a matcher record the record-based tests answer false.
            EXPECT_FALSE(heard);
            EXPECT_TRUE(view.calls.empty());
        }
    }
    TQNoteQuery plain = Single();
    plain.Evaluate({1, 0}, *chart);
    EXPECT_FLOAT_EQ(view.windowAsked.first, 9.9f);
    EXPECT_FLOAT_EQ(view.windowAsked.second, 10.2f);
    TQNoteQuery neither;
    EXPECT_FALSE(neither.Evaluate({1, 0}, *chart));
}

TEST_F(NoteQueries, RecordFlagsDecideBendsSlidesAndSustains) {
    TQNoteQuery bend = Single();
    bend.bend = 1;
    bend.RegisterSingle();
    TQNoteQuery slide = Single();
    slide.slide = 1;
    slide.RegisterSingle();
    EXPECT_FALSE(bend.Evaluate({1, 0}, *chart));

    // The bend needs the technique flag of an active record.
    view.records[size_t(bend.matcherRecord)].techniqueFlag = true;
    EXPECT_TRUE(bend.Evaluate({1, 0}, *chart));
    view.records[size_t(bend.matcherRecord)].active = false;
    EXPECT_FALSE(bend.Evaluate({1, 0}, *chart));

    // A slide answers flag B in the full evaluation, the technique flag in
    // the single-note half.
    view.records[size_t(slide.matcherRecord)].flagB = true;
    EXPECT_TRUE(slide.Evaluate({1, 0}, *chart));
    EXPECT_FALSE(slide.EvaluateSingle());
    view.records[size_t(slide.matcherRecord)].techniqueFlag = true;
    EXPECT_TRUE(slide.EvaluateSingle());

    TQNoteQuery chordQuery = Chord();
    EXPECT_FALSE(chordQuery.EvaluateSingle());
    EXPECT_FALSE(Single().EvaluateChord(chart->chordTemplates[0], {1, 0}));
    EXPECT_TRUE(chordQuery.EvaluateChord(chart->chordTemplates[0], {1, 0}));
}

TEST(NoteQueryWithoutDetection, NothingRegistersAndNothingIsHeard) {
    TQSongDataPtr chart(new TQSongData());
    TQNoteQuery query;
    query.isSingleNote = 1;
    query.RegisterSingle();
    EXPECT_EQ(query.matcherRecord, -1);
    EXPECT_FALSE(query.Evaluate({1, 0}, *chart));
    query.Init();
    EXPECT_EQ(query.inputCode, 5);
    EXPECT_EQ(query.isSingleNote, 0);
}

}  // namespace
