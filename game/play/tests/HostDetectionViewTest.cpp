// Note queries asked of the real detection hosts: a synthesised pluck or
// strum runs through host 0 block by block on the test's thread, and the
// queries of input code 0 find its matcher and detector.
#include <gtest/gtest.h>

#include "game/notedetect/tests/DetectionRig.h"
#include "game/play/HostDetectionView.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteQuery.h"

namespace {

constexpr int32_t kOpenE[6] = {40, 47, 52, 56, 59, 64};
constexpr int32_t kOpenAMinor[6] = {-1, 45, 52, 57, 60, 64};

class HostDetectionViews : public testing::Test {
protected:
    void SetUp() override {
        TQCreateNoteDetectionHosts();
        host = TQNoteDetectionHost::GetByIndex(0);
        ASSERT_NE(host, nullptr);
        // A start and stop builds the guitar analysis and leaves no thread:
        // the blocks below are analysed on the test's thread.
        host->Start(1);
        host->Stop();
        host->GetDetector()->ResetForStart();
        SetNoteDetectionView(&view);
    }
    void TearDown() override {
        SetNoteDetectionView(nullptr);
        TQDestroyNoteDetectionHosts();
    }

    // Analyses the signal up to `seconds`, stamping each frame with the song
    // time at its end, as the session's feeder does.
    void RunUntil(const Signal& signal, double seconds) {
        std::vector<float> block(TQNoteDetectionHost::kHop, 0.0f);
        while (time + kHopSeconds <= seconds) {
            const size_t offset = size_t(time * 48000.0 + 0.5);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = offset + i < signal.size() ? signal[offset + i] : 0.0f;
            time += kHopSeconds;
            host->SetInputTime(time);
            scope.environment.gameTime = float(time);
            host->ProcessBlock(block.data(), TQNoteDetectionHost::kHop);
        }
    }

    static TQNoteQuery Single(int32_t note, float noteTime) {
        TQNoteQuery query;
        query.isSingleNote = 1;
        query.expectedNote = note;
        query.string = 2;
        query.fret = note - 50;
        query.noteTime = noteTime;
        query.windowStart = -0.1f;
        query.windowEnd = 0.2f;
        query.inputCode = 0;
        return query;
    }
    static TQNoteQuery Chord(float noteTime = 0.5f) {
        TQNoteQuery query;
        query.isChord = 1;
        query.chordTemplate = 0;
        query.noteTime = noteTime;
        query.windowStart = -0.1f;
        query.windowEnd = 0.2f;
        query.inputCode = 0;
        return query;
    }
    static TQChordTemplate Template(const int32_t notes[6]) {
        TQChordTemplate chord;
        for (int32_t s = 0; s < 6; ++s) chord.midiNotes[s] = notes[s];
        return chord;
    }

    EnvironmentScope scope;  // the environment and a capture in slot 0
    TQHostDetectionView view;
    TQNoteDetectionHost* host = nullptr;
    double time = 0.0;
    GuitarSynth synth;
};

TEST_F(HostDetectionViews, APluckIsHeardInItsWindowOnlyAsItsOwnNote) {
    Signal signal;
    synth.Pluck(signal, 0.5, 55.0f);
    RunUntil(signal, 1.0);

    const struct {
        int32_t note;
        float noteTime;
        bool heard;
    } cases[] = {
        {55, 0.5f, true},   // the note, its window around the pluck
        {57, 0.5f, false},  // another note at the same time
        {55, 2.0f, false},  // the note, but its window lies later
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " at " << c.noteTime);
        EXPECT_EQ(Single(c.note, c.noteTime).EvaluateSingle(), c.heard);
    }
    EXPECT_EQ(view.GetHeardNote(0), 55);
    EXPECT_NEAR(view.GetAnalysisClock(0), time, 1e-6);
    // Code 5 asks the default host, which heard nothing.
    TQNoteQuery other = Single(55, 0.5f);
    other.inputCode = 5;
    EXPECT_FALSE(other.EvaluateSingle());
    EXPECT_EQ(view.GetAnalysisClock(5), -1.0);
}

TEST_F(HostDetectionViews, AStrummedChordMatchesItsOwnTemplate) {
    Signal signal;
    synth.Strum(signal, 0.5, kOpenE, 6);
    RunUntil(signal, 0.7);
    const TQInstrumentDescriptor guitar;
    EXPECT_TRUE(Chord().EvaluateChord(Template(kOpenE), guitar));
    EXPECT_FALSE(Chord().EvaluateChord(Template(kOpenAMinor), guitar));
    // The strum belongs to its own window only, however long it rings.
    EXPECT_FALSE(Chord(0.2f).EvaluateChord(Template(kOpenE), guitar));
    EXPECT_GT(view.GetChordStrength(0), 0.0f);
}

TEST_F(HostDetectionViews, APlayedNoteCountsOnlyInsideItsOwnWindow) {
    // The frames carry the time their sound was played: an attack early or
    // late inside the window counts, one outside does not, however long its
    // onset lingers or its samples waited.
    scope.environment.inputClock = true;
    const struct {
        float shift;
        bool heard;
    } rows[] = {{-0.2f, false}, {-0.14f, true}, {-0.1f, true}, {0.0f, true},
                {0.1f, true},   {0.14f, true},  {0.2f, false}};
    const TQInstrumentDescriptor guitar;
    for (const auto& row : rows) {
        for (const bool chord : {false, true}) {
            SCOPED_TRACE(testing::Message() << (chord ? "chord" : "note") << " " << row.shift);
            host->GetDetector()->ResetForStart();
            time = 0.0;
            Signal signal;
            // Something rings before it, as in a song.
            synth.Pluck(signal, 0.5, 47.0f);
            if (chord)
                synth.Strum(signal, 1.0 + row.shift, kOpenAMinor, 6);
            else
                synth.Pluck(signal, 1.0 + row.shift, 55.0f);
            RunUntil(signal, 1.0 + 0.15 + TQNoteJudge::kAttackConfirmation);
            TQNoteQuery query = chord ? Chord(1.0f) : Single(55, 1.0f);
            query.windowStart = -0.15f;
            query.windowEnd = 0.15f;
            EXPECT_EQ(chord ? query.EvaluateChord(Template(kOpenAMinor), guitar)
                            : query.EvaluateSingle(),
                      row.heard);
        }
    }
}

TEST_F(HostDetectionViews, SilenceAnswersNoChordAndNoNote) {
    Signal signal;
    synth.EnsureLength(signal, 1.0);
    RunUntil(signal, 1.0);
    EXPECT_LT(view.GetLevel(0), TQNoteQuery::kSilentLevel);
    EXPECT_FALSE(Chord().EvaluateChord(Template(kOpenE), TQInstrumentDescriptor()));
    EXPECT_FALSE(Single(55, 0.5f).EvaluateSingle());
    EXPECT_EQ(view.GetHeardNote(0), -1);
}

TEST_F(HostDetectionViews, ASustainRecordSeesItsAttackAndIsReleasedOnce) {
    TQNoteQuery query = Single(55, 0.5f);
    query.sustain = 1;
    query.sustainLength = 0.5f;
    query.RegisterSingle();
    ASSERT_GE(query.matcherRecord, 0);
    const int32_t record = query.matcherRecord;
    EXPECT_TRUE(view.IsRecordActive(0, record));
    EXPECT_FALSE(query.EvaluateSingle());  // nothing played yet

    Signal signal;
    synth.Pluck(signal, 0.5, 55.0f);
    RunUntil(signal, 1.0);
    EXPECT_TRUE(query.EvaluateSingle());
    EXPECT_GE(view.GetTechniqueQuality(0, record), 0.0f);

    query.ReleaseMatcherRecord();
    EXPECT_EQ(query.matcherRecord, -1);
    EXPECT_FALSE(view.IsRecordActive(0, record));
    EXPECT_EQ(view.GetTechniqueQuality(0, record), -1.0f);
}

TEST(HostDetectionView, AnswersAsSilentWithoutTheHosts) {
    TQHostDetectionView view;
    TQNoteQueryRecord record;
    const int32_t notes[6] = {40, -1, -1, -1, -1, -1};
    EXPECT_EQ(view.AddNoteRecord(0, record), -1);
    EXPECT_FALSE(view.IsRecordActive(0, 0));
    EXPECT_LT(view.GetLevel(0), TQNoteQuery::kSilentLevel);
    EXPECT_FALSE(view.MatchChord(0, notes, true, -1.0f, -1.0f, TQRingingNotes()));
    EXPECT_FALSE(view.CheckNoteInWindow(0, 40, 0, 0.0f, 1.0f));
    EXPECT_EQ(view.GetAnalysisClock(0), -1.0);
    EXPECT_EQ(view.GetInputGain(0), -1.0f);
}

}  // namespace
