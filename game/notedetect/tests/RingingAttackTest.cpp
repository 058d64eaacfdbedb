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

}  // namespace
