// Attacks over ringing strings: every note of a fast passage is judged by
// its own attack though the strings before it ring on and the onset never
// falls between, a repeated note and a note after a chord are attacks of
// their own, and a chord whose strings reach the peaks over a few hops is
// heard at its attack while one a semitone off is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DetectionRig.h"
#include "game/notedetect/ChordTests.h"
#include "game/notedetect/NoteTests.h"

namespace {

// A note of a passage: when, which string (the next note on the string stops
// it) and the sounding MIDI note.
struct PassageNote {
    double time;
    int32_t string;
    int32_t note;
};

// Each note rings on until its string is struck again (or two seconds), as
// a player's strings do; `shift` plays the whole passage late (early when
// negative).
Signal PlayRinging(const std::vector<PassageNote>& notes, double shift = 0.0) {
    GuitarSynth synth;
    Signal signal;
    for (size_t i = 0; i < notes.size(); ++i) {
        double until = notes[i].time + 2.0;
        for (size_t j = i + 1; j < notes.size(); ++j)
            if (notes[j].string == notes[i].string) {
                until = notes[j].time;
                break;
            }
        PluckOptions options;
        options.duration = float(until - notes[i].time);
        synth.Pluck(signal, notes[i].time + shift, float(notes[i].note), options);
    }
    synth.EnsureLength(signal, notes.back().time + shift + 1.0);
    return signal;
}

// Sixteenths at 120 bpm over the strings, as a generated song plays them:
// no two neighbours on one string, several pitches coming back.
std::vector<PassageNote> Sixteenths() {
    const int32_t strings[] = {0, 3, 1, 4, 2, 5, 1, 3, 0, 4, 2, 5, 3, 1, 4, 0};
    const int32_t frets[] = {3, 2, 7, 1, 5, 3, 2, 4, 7, 3, 0, 1, 5, 3, 2, 5};
    std::vector<PassageNote> notes;
    for (int32_t i = 0; i < 16; ++i)
        notes.push_back({0.5 + 0.125 * i, strings[i], GuitarSynth::kGuitarOpen[strings[i]] + frets[i]});
    return notes;
}

// Plays the signal through a guitar rig whose frames carry the time of the
// sound they heard, asking `visit` after every block.
template <typename Visit>
void Hear(DetectionRig& rig, const Signal& signal, Visit visit) {
    rig.environment.inputClock = true;
    rig.Run(signal, [&](size_t, const TQNoteFrame& frame) { visit(frame); });
}

// How many of the notes the judge's window test accepts (0.15 s either side
// of the charted time), each asked once its window lies a quarter second in
// the past, as the judge asks.
int32_t JudgedHits(const std::vector<PassageNote>& notes, const Signal& signal) {
    DetectionRig rig;
    size_t next = 0;
    int32_t hits = 0;
    Hear(rig, signal, [&](const TQNoteFrame& frame) {
        while (next < notes.size() && frame.gameTime >= notes[next].time + 0.4) {
            const float time = float(notes[next].time);
            hits += TQNoteDetector::CheckNoteInWindow(notes[next].note, rig.Detector(), 0,
                                                      time - 0.15f, time + 0.15f)
                        ? 1
                        : 0;
            ++next;
        }
    });
    return hits;
}

TEST(RingingAttacks, EveryNoteOfARingingSixteenthsPassageCarriesItsOwnAttack) {
    const std::vector<PassageNote> notes = Sixteenths();
    DetectionRig rig;
    std::vector<int32_t> heardOwn(notes.size(), 0);
    Hear(rig, PlayRinging(notes), [&](const TQNoteFrame& frame) {
        if (frame.onset == 0) return;
        for (size_t i = 0; i < notes.size(); ++i) {
            // The frames that hear the note rise, in the quarter second after
            // it was struck, stand on its attack or a newer one, never on
            // one of the notes before it.
            if (frame.gameTime < notes[i].time || frame.gameTime > notes[i].time + 0.25) continue;
            if (!frame.HasRisingPeak(notes[i].note) || frame.peaks[0].note != notes[i].note) continue;
            SCOPED_TRACE(testing::Message() << "note " << i << " at " << notes[i].time);
            EXPECT_GE(frame.attackTime, notes[i].time - 0.05);
            if (frame.attackTime <= notes[i].time + 0.1) ++heardOwn[i];
        }
    });
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i << " at " << notes[i].time);
        EXPECT_GT(heardOwn[i], 0);
    }
}

TEST(RingingAttacks, ARingingSixteenthsPassageIsJudgedAlikeOnTimeLateAndEarly) {
    const std::vector<PassageNote> notes = Sixteenths();
    const int32_t onTime = JudgedHits(notes, PlayRinging(notes));
    EXPECT_GE(onTime, int32_t(notes.size()) - 1);
    for (double shift : {0.1, -0.1}) {
        SCOPED_TRACE(testing::Message() << "played " << shift << " s off");
        EXPECT_GE(JudgedHits(notes, PlayRinging(notes, shift)), onTime - 2);
    }
    // A quarter second off is no longer the note played.
    EXPECT_LE(JudgedHits(notes, PlayRinging(notes, 0.25)), int32_t(notes.size()) / 2);
}

// Whether the window test hears the note struck at `time` by an attack of
// its own (in [time - 0.03, time + 0.12]), asked once its frames are in.
bool HeardByItsOwnAttack(const Signal& signal, int32_t note, double time) {
    DetectionRig rig;
    bool heard = false;
    Hear(rig, signal, [&](const TQNoteFrame& frame) {
        if (frame.gameTime < time + 0.2 || frame.gameTime > time + 0.3) return;
        heard = heard || TQNoteDetector::CheckNoteInWindow(note, rig.Detector(), 0,
                                                          float(time) - 0.03f, float(time) + 0.12f);
    });
    return heard;
}

TEST(RingingAttacks, ARepeatedNoteAndANoteAfterAChordAreAttacksOfTheirOwn) {
    const int32_t gMajor[6] = {43, 47, 50, 55, 59, 67};
    struct Case {
        const char* what;
        double gap;           // seconds from what comes before to the note
        bool afterChord;      // a G chord rings on before it, else the same note
        int32_t string;       // where the note is struck
        int32_t note;
    };
    const Case cases[] = {
        {"the same note struck again a sixteenth on", 0.125, false, 3, 57},
        {"the same note struck again an eighth on", 0.25, false, 3, 57},
        {"a note a sixteenth after a chord", 0.125, true, 3, 57},
        {"a note an eighth after a chord", 0.25, true, 2, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuitarSynth synth;
        Signal signal;
        constexpr double kFirst = 0.5;
        PluckOptions before;
        if (c.afterChord) {
            // The chord's strings ring on but for the one the note is struck on.
            float durations[6];
            for (int32_t s = 0; s < 6; ++s) durations[s] = s == c.string ? float(c.gap) : 3.0f;
            synth.Strum(signal, kFirst, gMajor, 6, true, 0.012f, before, durations);
        } else {
            // A new pick stops the string's vibration and starts it again.
            before.duration = float(c.gap);
            synth.Pluck(signal, kFirst, float(c.note), before);
        }
        synth.Pluck(signal, kFirst + c.gap, float(c.note));
        synth.EnsureLength(signal, kFirst + c.gap + 1.0);
        EXPECT_TRUE(HeardByItsOwnAttack(signal, c.note, kFirst + c.gap));
    }
}

// A chord charted at one second whose strings are struck `spread` seconds
// apart, `late` seconds late; `sharpString` plays a semitone sharp (-1
// none).
constexpr double kChordTime = 1.0;
Signal Strummed(const int32_t chord[6], float spread, int32_t sharpString, double late) {
    int32_t notes[6];
    for (int32_t s = 0; s < 6; ++s)
        notes[s] = chord[s] >= 0 && s == sharpString ? chord[s] + 1 : chord[s];
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.duration = 1.5f;
    synth.Strum(signal, kChordTime + late, notes, 6, true, spread, options);
    synth.EnsureLength(signal, kChordTime + 2.0);
    return signal;
}

TEST(RingingAttacks, AChordWhoseStringsComeOverThreeHopsIsHeardAtItsAttack) {
    // A hop is 2048 samples: strings a hop apart reach the peaks in three
    // different hops.
    const float hop = float(kHopSeconds);
    // Chords of three notes, all of which must be heard.
    const int32_t a5[6] = {-1, 45, 52, 57, -1, -1};
    const int32_t c5[6] = {-1, 48, 55, 60, -1, -1};
    const int32_t aMinor[6] = {-1, -1, -1, 57, 60, 64};
    struct Case {
        const char* what;
        const int32_t* played;
        float spread;
        int32_t sharpString;
        double late;
        bool passes;
    };
    const Case cases[] = {
        {"C5 strummed fast", c5, 0.012f, -1, 0.0, true},
        {"C5 strummed over three hops", c5, hop, -1, 0.0, true},
        {"A minor strummed over three hops", aMinor, hop, -1, 0.0, true},
        // Its last string comes past the window: the frames of the attack
        // inside it hear the chord only with those just after them.
        {"A5 strummed over three hops a tenth of a second late", a5, hop, -1, 0.1, true},
        {"C5 strummed over three hops a tenth of a second late", c5, hop, -1, 0.1, true},
        {"C5 over three hops with its G a semitone sharp", c5, hop, 2, 0.0, false},
        {"A minor over three hops with its C a semitone sharp", aMinor, hop, 4, 0.0, false},
        {"A5 late over three hops with its A a semitone sharp", a5, hop, 1, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetectionRig rig;
        const TQRingingNotes ringing;
        bool heard = false;
        Hear(rig, Strummed(c.played, c.spread, c.sharpString, c.late),
             [&](const TQNoteFrame& frame) {
                 // Asked as the judge asks, a quarter second past the window.
                 if (frame.gameTime < kChordTime + 0.35 || frame.gameTime > kChordTime + 0.6) return;
                 bool anyNote = false;
                 heard = heard || TQNoteDetector::MatchChordInWindow(
                                      rig.Detector(), c.played, 6, float(kChordTime) - 0.15f,
                                      float(kChordTime) + 0.15f, anyNote, &ringing);
             });
        EXPECT_EQ(heard, c.passes);
    }
}

}  // namespace
