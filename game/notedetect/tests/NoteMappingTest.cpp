// Strings and frets to notes and back, for both instruments and every tuning.
#include <gtest/gtest.h>

#include <cmath>

#include "DetectionRig.h"
#include "game/notedetect/NoteMapping.h"

namespace {

// Pins the conversion from instrument, string, fret and tuning code to a MIDI note, first against
// a table of known notes, then by converting back over a whole sweep. Further tests cover how an
// arrangement or a player profile picks the instrument, and how notes and frequencies convert. The
// two "unknown kind" flags are process-wide state that outlives a test, so their checks allow for
// an earlier raise.
struct MidiCase {
    int32_t instrument, string, fret, tuning, note;
};

TEST(NoteMapping, StringAndFretGiveTheSoundingNote) {
    // A tuning code is not one shift for the whole neck: code 3 takes guitar string 5 from 64 down
    // to 62 but leaves string 2 at its usual 50.
    const MidiCase cases[] = {
        {kInstrumentGuitar, 0, 0, 0, 40}, {kInstrumentGuitar, 5, 12, 0, 76},
        {kInstrumentGuitar, 0, 0, 1, 38}, {kInstrumentGuitar, 3, 2, 2, 56},
        {kInstrumentGuitar, 5, 0, 3, 62}, {kInstrumentGuitar, 2, 0, 3, 50},
        {kInstrumentBass, 3, 5, 0, 48},   {kInstrumentBass, 0, 0, 2, 27},
        {kInstrumentBass, 1, 3, 3, 34},
    };
    for (const MidiCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "instrument " << c.instrument << " string " << c.string
                                        << " fret " << c.fret << " tuning " << c.tuning);
        EXPECT_EQ(MidiOf(c.instrument, c.string, c.fret, c.tuning), c.note);
    }
}

// A round trip cannot see an error that both directions share; the table above covers that by
// fixing absolute notes.
TEST(NoteMapping, FretOfUndoesMidiOfEverywhere) {
    for (int32_t instrument : {kInstrumentGuitar, kInstrumentBass})
        for (int32_t tuning = 0; tuning < kTuningCodeCount; ++tuning)
            for (int32_t string = 0; string < (instrument == kInstrumentBass ? 4 : 6); ++string)
                for (int32_t fret = 0; fret <= 24; ++fret)
                    ASSERT_EQ(FretOf(instrument, MidiOf(instrument, string, fret, tuning), string,
                                     tuning),
                              fret)
                        << instrument << "/" << tuning << "/" << string << "/" << fret;
}

TEST(NoteMapping, StringsAnInstrumentLacksHaveNoNote) {
    EXPECT_EQ(MidiOf(kInstrumentBass, 4, 0, 0), -1);
    EXPECT_EQ(MidiOf(kInstrumentGuitar, 6, 0, 0), -1);
    EXPECT_EQ(MidiOf(kInstrumentGuitar, -1, 3, 0), -1);
    // The fret conversion reaches a fifth and sixth bass string; the chord
    // table does not.
    EXPECT_EQ(FretOnStringOf(kInstrumentBass, 50, 4), 3);
    // The two lookups answer differently for a missing string, 0 here and -1 from MidiOf, so a
    // caller cannot test both the same way.
    EXPECT_EQ(OpenNoteOfString(kInstrumentBass, 4), 0);
    EXPECT_EQ(OpenNoteOfString(kInstrumentGuitar, 4), 59);
}

TEST(NoteMapping, ArrangementDecidesTheInstrument) {
    // The flag is raised once per process: an earlier run may have raised it.
    const bool seenBefore = WasUnknownArrangementKindSeen();
    struct Case {
        TQArrangementKindRecord arrangement;
        int32_t instrument;
        int32_t octaveOf40;
    };
    const Case cases[] = {
        {{1, false}, kInstrumentGuitar, 40},
        {{2, false}, kInstrumentBass, 40},
        {{2, true}, kInstrumentGuitar, 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetInstrumentKind(c.arrangement), c.instrument);
        EXPECT_EQ(OctaveForGuitarPlayedBass(40, c.arrangement), c.octaveOf40);
    }
    // A bass part on a guitar uses the guitar's open strings.
    EXPECT_EQ(TQGetMidiNote({2, true}, 0, 0, 0), 40);
    EXPECT_EQ(TQGetMidiNote({2, false}, 0, 0, 0), 28);
    // The "no note" value passes through unchanged; adding the octave blindly would turn -1 into
    // 11, a real note.
    EXPECT_EQ(OctaveForGuitarPlayedBass(-1, {2, true}), -1);
    // Must come before kind 7 is asked: it shows that the known kinds leave the flag alone, and
    // the next call raises it.
    EXPECT_EQ(WasUnknownArrangementKindSeen(), seenBefore);
    EXPECT_EQ(GetInstrumentKind({7, false}), kInstrumentGuitar);
    EXPECT_TRUE(WasUnknownArrangementKindSeen());
    EXPECT_STREQ(InstrumentName(kInstrumentBass), "Bass");
    EXPECT_STREQ(InstrumentName(kInstrumentGuitar), "Standard");
}

TEST(NoteMapping, PlayerKindComesFromTheProfile) {
    EnvironmentScope scope;
    scope.environment.playerKinds[1] = 2;
    scope.environment.playerKinds[2] = 2;
    scope.environment.guitarSimulated[2] = 1;
    // Kind 9 is unknown: it falls back to guitar and raises the flag checked last.
    scope.environment.playerKinds[3] = 9;
    EXPECT_EQ(GetInstrumentKindOfPlayer(0), kInstrumentGuitar);
    EXPECT_EQ(GetInstrumentKindOfPlayer(1), kInstrumentBass);
    EXPECT_EQ(GetInstrumentKindOfPlayer(2), kInstrumentGuitar);
    EXPECT_EQ(GetInstrumentKindOfPlayer(3), kInstrumentGuitar);
    EXPECT_TRUE(WasUnknownPlayerKindSeen());
}

TEST(NoteMapping, NotesAndFrequencies) {
    EXPECT_DOUBLE_EQ(FrequencyToMidi(440.0), 69.0);
    EXPECT_NEAR(FrequencyToMidi(220.0), 57.0, 1e-12);
    EXPECT_NEAR(MidiToFrequency(40.0), 82.406889, 1e-5);
    EXPECT_NEAR(FrequencyToMidi(MidiToFrequency(52.37)), 52.37, 1e-9);
    EXPECT_FLOAT_EQ(NoteToHz(69), 440.0f);
    // Note 128 is still answered, as 440 * 2^(59/12); 129 is the first note refused.
    EXPECT_NEAR(NoteToHz(128), 13289.75f, 0.01f);
    EXPECT_EQ(NoteToHz(129), -1.0f);
    EXPECT_EQ(NoteToHz(-1), -1.0f);
}

}  // namespace
