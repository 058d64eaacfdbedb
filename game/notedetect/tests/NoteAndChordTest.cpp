// The note and chord tests over synthesised playing: chords and their
// neighbours, the barre rule, harmonics, palm mutes, muted strings, and the
// single-note questions the judge asks, and chords and notes over what still
// rings from the notes before.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "DetectionRig.h"
#include "game/notedetect/ChordTests.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteTests.h"
#include "audio/input/synth/Presets.h"

namespace {

Signal StrumShape(const int32_t frets[6], const AmpOptions* amp = nullptr) {
    int32_t notes[6];
    GuitarSynth::GuitarChord(frets, notes);
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.duration = 1.4f;
    synth.Strum(signal, 0.25, notes, 6, true, 0.012f, options);
    synth.EnsureLength(signal, 2.0);
    if (amp != nullptr) synth.ApplyAmp(signal, *amp);
    return signal;
}

bool ShapeMatches(TQNoteDetector& detector, const int32_t frets[6], int32_t kind) {
    int32_t notes[6];
    GuitarSynth::GuitarChord(frets, notes);
    bool anyNote = false;
    return TQNoteDetector::MatchChord(detector, notes, 6, kind, anyNote);
}

// How many blocks of [from, to) the question answers true.
size_t CountAnsweringBlocks(DetectionRig& rig, const Signal& signal, size_t from, size_t to,
                   const std::function<bool(TQNoteDetector&)>& question) {
    size_t count = 0;
    rig.Run(signal, [&](size_t index, const TQNoteFrame&) {
        if (index >= from && index < to && question(rig.Detector())) ++count;
    });
    return count;
}

constexpr int32_t kEMajor[6] = {0, 2, 2, 1, 0, 0};
constexpr int32_t kEMinor[6] = {0, 2, 2, 0, 0, 0};
constexpr int32_t kAMajor[6] = {-1, 0, 2, 2, 2, 0};
constexpr int32_t kAMinor[6] = {-1, 0, 2, 2, 1, 0};
constexpr int32_t kDMajor[6] = {-1, -1, 0, 2, 3, 2};
constexpr int32_t kFBarre[6] = {1, 3, 3, 2, 1, 1};
constexpr int32_t kFMinorBarre[6] = {1, 3, 3, 1, 1, 1};

TEST(ChordTests, ThePlayedChordMatchesANeighbouringShapeDoesNot) {
    struct Case {
        const char* what;
        const int32_t* played;
        const int32_t* neighbour;
        int32_t kind;
    };
    // Kind 0 forgives a chord that shares all but one string with the
    // played one (its peaks are all there); the miss-counting kinds do not.
    const Case cases[] = {
        {"E major, not A major", kEMajor, kAMajor, kChordPeakEnergy},
        {"E major, not E minor", kEMajor, kEMinor, kChordNoMisses},
        {"A major, not A minor", kAMajor, kAMinor, kChordPeakEnergy},
        {"A major, not D major", kAMajor, kDMajor, kChordPeakEnergy},
        {"F barre, not F minor", kFBarre, kFMinorBarre, kChordPeakEnergy},
        {"F barre, not E major", kFBarre, kEMajor, kChordPeakEnergy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signal signal = StrumShape(c.played);
        // While the strum rings at full strength.
        const size_t from = BlockOf(0.25) + 4, to = BlockOf(0.25) + 12;
        DetectionRig played, neighbour;
        EXPECT_GE(CountAnsweringBlocks(played, signal, from, to,
                              [&](TQNoteDetector& d) { return ShapeMatches(d, c.played, c.kind); }),
                  to - from - 1);
        EXPECT_EQ(CountAnsweringBlocks(neighbour, signal, from, to,
                              [&](TQNoteDetector& d) { return ShapeMatches(d, c.neighbour, c.kind); }),
                  0u);
    }
}

TEST(ChordTests, SilenceMatchesNoChordAndLoudnessIsAsked) {
    DetectionRig rig;
    Signal silence(BlockOf(1.0) * 2048, 0.0f);
    int32_t notes[6];
    GuitarSynth::GuitarChord(kEMajor, notes);
    rig.Run(silence, [&](size_t, const TQNoteFrame&) {
        for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9000}) {
            bool anyNote = true;
            EXPECT_FALSE(MatchChordIfLoud(rig.Detector(), kind, notes, 6, anyNote)) << kind;
            EXPECT_FALSE(anyNote);
        }
    });
    // The quiet answers of the measures.
    const struct {
        const char* name;
        float quiet;
    } measures[] = {{"percentPeaksInChord", 0.0f}, {"chordRatio", -1.0f},
                    {"weightedScore", -1000.0f},   {"weightedScore2", -100.0f},
                    {"chordPeakPurity", 0.0f},     {"numHighestPeaksInChord", 0.0f},
                    {"numChordPastPeaks", 0.0f},   {"no such measure", -1.0f}};
    for (const auto& measure : measures)
        EXPECT_EQ(rig.Detector().GetChordProperty(measure.name, notes), measure.quiet)
            << measure.name;
}

TEST(ChordTests, MeasuresFavourThePlayedChord) {
    const Signal signal = StrumShape(kAMajor);
    DetectionRig rig;
    int32_t played[6], other[6];
    GuitarSynth::GuitarChord(kAMajor, played);
    GuitarSynth::GuitarChord(kDMajor, other);
    rig.Run(signal, [&](size_t index, const TQNoteFrame&) {
        if (index < BlockOf(0.25) + 5 || index >= BlockOf(0.25) + 12) return;
        SCOPED_TRACE(testing::Message() << "block " << index);
        TQNoteDetector& d = rig.Detector();
        for (const char* name : {"percentPeaksInChord", "chordRatio", "weightedScore",
                                 "weightedScore2", "chordPeakPurity", "numHighestPeaksInChord",
                                 "numChordPastPeaks"})
            EXPECT_GT(d.GetChordProperty(name, played), d.GetChordProperty(name, other)) << name;
        EXPECT_EQ(d.GetChordProperty("percentPeaksInChord", played), 100.0f);
        int32_t chordPeaks = 0, others = 0, candidates = 0;
        CountPeakClasses(d, played, 6, 1.0f, chordPeaks, others, candidates);
        EXPECT_GE(chordPeaks, 4);
        EXPECT_EQ(chordPeaks + others + candidates, d.CopyCurrentFrame().chordPeakCount);
    });
}

// Strings 0, 4 and 5 on the barre's fret alone: three chord notes sound,
// but none of the fretted notes that make it an F rather than any chord
// with a barre on fret 1.
TEST(ChordTests, BarreNotesAloneDoNotMakeTheBarreChord) {
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.duration = 1.4f;
    const int32_t barreOnly[6] = {41, -1, -1, -1, 60, 65};
    synth.Strum(signal, 0.25, barreOnly, 6, true, 0.012f, options);
    synth.EnsureLength(signal, 1.8);
    int32_t chord[6];
    GuitarSynth::GuitarChord(kFBarre, chord);
    const int32_t offBarre[3] = {48, 53, 57};

    DetectionRig rig;
    int32_t judged = 0;
    rig.Run(signal, [&](size_t, const TQNoteFrame& frame) {
        if (rig.Detector().IsQuiet(50.0f) || frame.chordPeakCount < 3) return;
        bool offBarreSounds = false;
        for (int32_t i = 0; i < frame.chordPeakCount; ++i)
            offBarreSounds = offBarreSounds || std::count(offBarre, offBarre + 3,
                                                          frame.chordPeaks[i].note) > 0;
        if (offBarreSounds) return;
        ++judged;
        bool anyNote = false;
        // Kind 1 counts the same peaks without the barre rule.
        EXPECT_TRUE(TQNoteDetector::MatchChord(rig.Detector(), chord, 6, kChordPeakCount, anyNote));
        EXPECT_FALSE(
            TQNoteDetector::MatchChord(rig.Detector(), chord, 6, kChordPeakEnergy, anyNote));
    });
    EXPECT_GE(judged, 4);
}

// A driven amplifier through a cabinet resonance near 2.5 kHz puts a bump
// among the chord peaks near note 100; no chord note lies there.
TEST(ChordTests, DrivenStrumsThroughACabinetPeakStillMatch) {
    AmpOptions amp;
    amp.driveDb = 20.0f;
    amp.resonanceHz = 2500.0f;
    amp.resonanceDb = 15.0f;
    amp.resonanceQ = 3.0f;
    amp.outputLevel = 0.5f;
    for (const int32_t* frets : {kAMajor, kEMajor}) {
        SCOPED_TRACE(frets == kAMajor ? "A major" : "E major");
        const Signal signal = StrumShape(frets, &amp);
        DetectionRig rig;
        size_t matched = 0;
        rig.Run(signal, [&](size_t index, const TQNoteFrame& frame) {
            for (int32_t i = 0; i < frame.chordPeakCount; ++i)
                ASSERT_LE(frame.chordPeaks[i].note, 88) << "block " << index;
            if (index >= BlockOf(0.25) + 4 && index < BlockOf(0.25) + 12 &&
                ShapeMatches(rig.Detector(), frets, kChordPeakEnergy))
                ++matched;
        });
        EXPECT_GE(matched, 7u);
    }
}

TEST(ChordTests, ChordArithmetic) {
    int32_t e[6], a[6], f[6];
    GuitarSynth::GuitarChord(kEMajor, e);
    GuitarSynth::GuitarChord(kAMajor, a);
    GuitarSynth::GuitarChord(kFBarre, f);
    // Six distinct notes, none a semitone from another; A major has five.
    EXPECT_EQ(DistinctChordCount(e, 6), 6);
    EXPECT_EQ(DistinctChordCount(a, 6), 5);
    EXPECT_EQ(DistinctChordCount(f, 6), 6);
    const int32_t cluster[6] = {48, 49, 50, -1, -1, -1};
    EXPECT_EQ(DistinctChordCount(cluster, 6), 1);
    // The F barre is the E shape a fret up; the A major the A shape open.
    EXPECT_EQ(ChordOffset(f, kEMajor, kInstrumentGuitar), 1);
    EXPECT_EQ(ChordOffset(e, kEMajor, kInstrumentGuitar), 0);
    EXPECT_EQ(ChordOffset(a, kEMajor, kInstrumentGuitar), -1);
    EXPECT_EQ(ChordOffset(a, kAMajor, kInstrumentGuitar), 0);
}

TEST(NoteTests, HarmonicsAreHeardAtTheirFrets) {
    Signal signal;
    bool bass = false;
    ASSERT_TRUE(MakePreset("harmonic", signal, bass));  // 12th fret of string 0, 7th of string 1
    DetectionRig rig;
    size_t twelfth = 0, seventh = 0, steady = 0;
    rig.Run(signal, [&](size_t index, const TQNoteFrame&) {
        TQNoteDetector& d = rig.Detector();
        EXPECT_FALSE(TQNoteDetector::IsHarmonicDetected(3, 0, d, kHarmonicRising));
        EXPECT_FALSE(TQNoteDetector::IsHarmonicDetected(12, 0, d, 77));
        const bool first = index >= BlockOf(0.25) && index < BlockOf(1.75);
        if (TQNoteDetector::IsHarmonicDetected(12, 0, d, kHarmonicRising)) {
            EXPECT_TRUE(first) << "block " << index;
            ++twelfth;
        }
        if (TQNoteDetector::IsHarmonicDetected(7, 1, d, kHarmonicRising)) {
            EXPECT_FALSE(first) << "block " << index;
            ++seventh;
        }
        if (first && TQNoteDetector::IsHarmonicDetected(12, 0, d, kHarmonicSteady)) ++steady;
    });
    EXPECT_GE(twelfth, 3u);
    EXPECT_GE(seventh, 3u);
    EXPECT_GE(steady, 10u);
    EXPECT_EQ(NaturalHarmonicOffset(4), 24);
    EXPECT_EQ(NaturalHarmonicOffset(17), 19);
    EXPECT_EQ(NaturalHarmonicOffset(16), 12);
    EXPECT_EQ(NaturalHarmonicOffset(19), 0);
    EXPECT_EQ(NaturalHarmonicOffset(3), -1);
}

TEST(NoteTests, PalmMutesAreTheNotesThatDieAtOnce) {
    Signal muted, ringing;
    bool bass = false;
    ASSERT_TRUE(MakePreset("palm-mute", muted, bass));  // eight low E's, 0.25 s apart
    GuitarSynth synth;
    PluckOptions options;
    options.duration = 2.0f;
    options.ringTime = 8.0f;
    synth.Pluck(ringing, 0.25, 40.0f, options);
    for (const Signal* signal : {&muted, &ringing}) {
        SCOPED_TRACE(signal == &muted ? "palm-muted" : "ringing");
        DetectionRig graded, plain;
        graded.Detector().GetProperty("SetGradePalmMuteVolume", "1");
        const size_t end = BlockOf(2.2);
        const size_t gradedCount = CountAnsweringBlocks(graded, *signal, 0, end, [](TQNoteDetector& d) {
            return IsPalmMuteBeingPlayed(d, 40);
        });
        // Ungraded, a palm mute is any attack of the note.
        const size_t plainCount = CountAnsweringBlocks(plain, *signal, 0, end, [](TQNoteDetector& d) {
            return IsPalmMuteBeingPlayed(d, 40);
        });
        if (signal == &muted) {
            EXPECT_GE(gradedCount, 20u);
            EXPECT_GE(plainCount, 1u);
        } else {
            EXPECT_EQ(gradedCount, 0u);
            EXPECT_GE(plainCount, 1u);
        }
    }
}

TEST(NoteTests, StringsAreMutedOnceTheChordIsStoppedForASecond) {
    GuitarSynth synth;
    Signal signal;
    int32_t notes[6];
    GuitarSynth::GuitarChord(kEMajor, notes);
    PluckOptions options;
    options.duration = 1.0f;  // then the hand stops the strings
    synth.Strum(signal, 0.25, notes, 6, true, 0.012f, options);
    synth.AddNoise(signal, 0.0, 4.0, 1e-4f);  // the hand's faint scratch
    DetectionRig rig;
    rig.Run(signal, [&](size_t index, const TQNoteFrame&) {
        const bool muted = AreStringsMuted(rig.Detector());
        if (index < BlockOf(1.25)) {
            EXPECT_FALSE(muted) << "ringing, block " << index;
        } else if (index >= BlockOf(3.5)) {
            EXPECT_TRUE(muted) << "stopped, block " << index;
        }
    });
    EXPECT_EQ(rig.Detector().GetProperty("areStringsMuted", ""), 1.0f);
}

TEST(NoteTests, SingleNoteQuestionsFollowTheRiff) {
    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    DetectionRig rig;
    TQNoteDetector& d = rig.Detector();
    int32_t lastSeen = -1;
    std::vector<int32_t> onsetNotes;
    rig.Run(riff, [&](size_t, const TQNoteFrame& frame) {
        EXPECT_EQ(NoteIsRisingPeak(d, frame.loudestNote), frame.HasRisingPeak(frame.loudestNote));
        EXPECT_EQ(GetSustainNote(d), frame.sustainNote);
        if (frame.stableNote >= 0) {
            EXPECT_TRUE(IsStableNote(d, frame.stableNote));
            EXPECT_EQ(NearTopPeaks(d, frame.stableNote + 1), frame.stableNote);
            // The octave test hears nothing while quiet.
            EXPECT_EQ(OctaveMatch(frame.stableNote + 12, d),
                      d.IsQuiet(50.0f) ? -1 : frame.stableNote);
        }
        if (frame.longStableNote >= 0) {
            EXPECT_EQ(NearLongStableNote(d, frame.longStableNote - 1), frame.longStableNote);
        }
        const int32_t found = d.FindRecentMatch(lastSeen);
        if (found >= 0) onsetNotes.push_back(found);
        // The same frame asked again has nothing new.
        EXPECT_EQ(d.FindRecentMatch(lastSeen), -1);
    });
    // Each pluck of the riff once, in order (the last one is the first
    // note again).
    std::vector<int32_t> expected;
    for (const ScoreNote& note : kRiffScore)
        expected.push_back(GuitarSynth::kGuitarOpen[note.string] + note.fret);
    EXPECT_EQ(onsetNotes, expected);
    EXPECT_EQ(OctaveMatch(40, d), -1);  // quiet at the end
}

TEST(NoteTests, NearNoteQuestionsReadTheRisingPeaksAndTheOnsetNote) {
    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    DetectionRig rig;
    TQNoteDetector& d = rig.Detector();
    size_t risingFrames = 0, onsetFrames = 0;
    rig.Run(riff, [&](size_t index, const TQNoteFrame& frame) {
        SCOPED_TRACE(index);
        if (frame.risingPeakCount > 0) {
            ++risingFrames;
            const int32_t first = frame.risingPeaks[0].note;
            EXPECT_EQ(MatchedNoteNear(d, first + 3), first);
            EXPECT_EQ(MatchedNoteNear(d, first - 3), first);
            // Only the first two rising peaks count, and only within three
            // semitones.
            bool near = false;
            for (int32_t i = 0; i < std::min(frame.risingPeakCount, 2); ++i)
                near = near || std::abs(frame.risingPeaks[i].note - (first + 4)) <= 3;
            if (!near) {
                EXPECT_EQ(MatchedNoteNear(d, first + 4), -1);
            }
        } else {
            EXPECT_EQ(MatchedNoteNear(d, frame.loudestNote), -1);
        }
        if (frame.geeseNote >= 0) {
            ++onsetFrames;
            EXPECT_EQ(LastNoteNear(d, frame.geeseNote + 1), frame.geeseNote);
            EXPECT_EQ(LastNoteNear(d, frame.geeseNote - 1), frame.geeseNote);
            EXPECT_EQ(LastNoteNear(d, frame.geeseNote + 2), -1);
        } else {
            EXPECT_EQ(LastNoteNear(d, frame.loudestNote), -1);
        }
    });
    EXPECT_GT(risingFrames, 0u);
    EXPECT_GE(onsetFrames, kRiffScoreCount);
}

TEST(ChordTests, OpenStringsStrummedAreHeardOtherShapesAndSilenceAreNot) {
    constexpr int32_t kOpen[6] = {0, 0, 0, 0, 0, 0};
    const int32_t* open = GuitarSynth::kGuitarOpen;
    struct Case {
        const char* what;
        const int32_t* played;
        bool heard;
    };
    const Case cases[] = {
        {"open strings", kOpen, true},
        {"F barre", kFBarre, false},
        {"D major", kDMajor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signal signal = StrumShape(c.played);
        const size_t from = BlockOf(0.25) + 4, to = BlockOf(0.25) + 12;
        DetectionRig rig;
        const size_t count = CountAnsweringBlocks(rig, signal, from, to, [&](TQNoteDetector& d) {
            return StrumOpenStrings(d, kChordPeakEnergyLoose, open, 6);
        });
        if (c.heard) {
            EXPECT_GE(count, to - from - 1);
        } else {
            EXPECT_EQ(count, 0u);
        }
    }
    DetectionRig quiet;
    Signal silence(BlockOf(1.0) * 2048, 0.0f);
    quiet.Run(silence, [&](size_t, const TQNoteFrame&) {
        EXPECT_FALSE(StrumOpenStrings(quiet.Detector(), kChordPeakEnergyLoose, open, 6));
    });
    EXPECT_FALSE(StrumOpenStrings(quiet.Detector(), kChordPeakEnergyLoose, nullptr, 6));
}

TEST(NoteTests, CheckNoteInWindowSearchesTheFramesOfTheWindow) {
    GuitarSynth synth;
    Signal signal;
    synth.Pluck(signal, 0.3, 52.0f);
    signal.resize(BlockOf(0.9) * 2048, 0.0f);
    DetectionRig rig;
    rig.Run(signal, [](size_t, const TQNoteFrame&) {});
    TQNoteDetector& d = rig.Detector();
    // Start and end both negative: the newest frame only, long after the
    // attack.
    EXPECT_FALSE(TQNoteDetector::CheckNoteInWindow(52, d, 1, -1.0f, -1.0f));
    double attack = -1.0;
    EXPECT_TRUE(TQNoteDetector::CheckNoteInWindow(52, d, 1, 0.25f, 0.6f, &attack));
    // The attack found is the pluck's own, not a later frame's.
    EXPECT_NEAR(attack, 0.3, 0.05);
    double heard = -1.0;
    EXPECT_TRUE(TQNoteDetector::HeardAttackInWindow(d, 0.25f, 0.6f, &heard));
    EXPECT_NEAR(heard, 0.3, 0.05);
    attack = -1.0;
    EXPECT_FALSE(TQNoteDetector::CheckNoteInWindow(52, d, 1, 0.7f, 0.9f, &attack));
    EXPECT_EQ(attack, -1.0);
    EXPECT_FALSE(TQNoteDetector::CheckNoteInWindow(57, d, 1, 0.25f, 0.6f));
}

TEST(NoteTests, TwoNoteChordsUseTheTwoNoteTest) {
    GuitarSynth synth;
    Signal signal;
    const int32_t power[6] = {45, 52, -1, -1, -1, -1};  // A5 power chord
    PluckOptions options;
    options.duration = 1.0f;
    synth.Strum(signal, 0.25, power, 6, true, 0.012f, options);
    DetectionRig rig;
    size_t twoNote = 0;
    rig.Run(signal, [&](size_t, const TQNoteFrame&) {
        const bool asked = IsTwoNoteChord(rig.Detector(), 45, 52);
        twoNote += asked ? 1 : 0;
        for (int32_t kind : {0, 3, 7, 9}) {
            bool anyNote = false;
            // Whatever the kind, the two-note test answers.
            EXPECT_EQ(TQNoteDetector::MatchChord(rig.Detector(), power, 6, kind, anyNote), asked);
        }
    });
    EXPECT_GE(twoNote, 3u);
}


// ---- What still rings from the notes before

// A take where the first notes' strings ring on, except those the second
// chord strikes again; the second follows `gap` seconds later.
Signal RingIntoSecond(const int32_t first[6], const int32_t second[6], double gap,
                      int32_t strings = 6) {
    GuitarSynth synth;
    Signal signal;
    constexpr double kFirstAt = 0.25;
    float durations[6];
    for (int32_t s = 0; s < 6; ++s) durations[s] = second[s] >= 0 ? float(gap) : 3.0f;
    PluckOptions loud;
    loud.amplitude = 0.7f;
    synth.Strum(signal, kFirstAt, first, strings, true, 0.012f, loud, durations);
    PluckOptions options;
    options.duration = 1.5f;
    synth.Strum(signal, kFirstAt + gap, second, strings, true, 0.012f, options);
    synth.EnsureLength(signal, kFirstAt + gap + 1.0);
    return signal;
}

TQRingingNotes RingingOf(const int32_t notes[6]) {
    TQRingingNotes ringing;
    for (int32_t s = 0; s < 6; ++s) ringing.Add(notes[s]);
    return ringing;
}

struct Heard {
    size_t withRinging = 0;     // blocks the chord test passes with the notes before
    size_t withoutRinging = 0;  // and without them
    bool inWindow = false;      // the judge's window test, with them
};

// Asks the chord test over the blocks after the second chord's strum, and
// the window test once its attack is in the history.
Heard AskAfter(DetectionRig& rig, const Signal& signal, double strum, const int32_t chord[6],
               const TQRingingNotes& ringing) {
    Heard heard;
    const size_t from = BlockOf(strum) + 2, to = BlockOf(strum) + 10;
    rig.Run(signal, [&](size_t index, const TQNoteFrame&) {
        if (index < from || index >= to) return;
        bool anyNote = false;
        TQNoteDetector& d = rig.Detector();
        heard.withRinging +=
            TQNoteDetector::MatchChord(d, chord, 6, kChordPeakEnergy, anyNote, &ringing) ? 1 : 0;
        heard.withoutRinging += TQNoteDetector::MatchChord(d, chord, 6, kChordPeakEnergy, anyNote);
        heard.inWindow = heard.inWindow ||
                         TQNoteDetector::MatchChordInWindow(d, chord, 6, float(strum) - 0.1f,
                                                            float(strum) + 0.15f, anyNote, &ringing);
    });
    return heard;
}

// A chord played as charted passes in at least `blocks` blocks, never fewer
// than without the notes before, and in the window; one played wrong never.
void ExpectHeard(const Heard& heard, bool passes, size_t blocks) {
    if (passes) {
        EXPECT_GE(heard.withRinging, blocks);
        EXPECT_GE(heard.withRinging, heard.withoutRinging);
        EXPECT_TRUE(heard.inWindow);
    } else {
        EXPECT_EQ(heard.withRinging, 0u);
        EXPECT_FALSE(heard.inWindow);
    }
}

constexpr int32_t kC5[6] = {-1, 48, 55, 60, -1, -1};
constexpr int32_t kC5OneSharp[6] = {-1, 48, 55, 61, -1, -1};
constexpr int32_t kGMajor[6] = {43, 47, 50, 55, 59, 67};

TEST(ChordTests, AChordOverTheRingingStringsOfTheNotesBeforePassesAWrongOneDoesNot) {
    struct Case {
        const char* what;
        const int32_t* before;  // still ringing where the power chord leaves the string
        const int32_t* played;
        bool passes;
        // Without the notes before, the ringing peak stops the walk.
        bool needsTheNotesBefore;
    };
    const int32_t lowDSharp[6] = {51, -1, -1, -1, -1, -1};  // inside the chord's range
    const int32_t openB[6] = {-1, -1, -1, -1, 59, -1};
    const Case cases[] = {
        {"C5 after a low D sharp", lowDSharp, kC5, true, true},
        {"C5 after a G chord", kGMajor, kC5, true, false},
        {"C5 after the open B", openB, kC5, true, false},
        {"C5 a semitone sharp on one string after a low D sharp", lowDSharp, kC5OneSharp, false,
         false},
        {"C5 a semitone sharp on one string after a G chord", kGMajor, kC5OneSharp, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetectionRig rig;
        const Heard heard =
            AskAfter(rig, RingIntoSecond(c.before, c.played, 0.5), 0.75, kC5, RingingOf(c.before));
        ExpectHeard(heard, c.passes, 6);
        if (c.needsTheNotesBefore) {
            EXPECT_LT(heard.withoutRinging, heard.withRinging);
        }
    }
}

TEST(ChordTests, ABassPowerChordOverARingingStringPassesInBassMode) {
    const int32_t ringingD[6] = {-1, -1, 38, -1, -1, -1};
    const int32_t e5[6] = {28, 35, -1, -1, -1, -1};
    const int32_t e5Sharp[6] = {29, 36, -1, -1, -1, -1};
    for (const int32_t* played : {e5, e5Sharp}) {
        SCOPED_TRACE(played == e5 ? "E5 as charted" : "E5 a semitone sharp");
        DetectionRig rig(kInstrumentBass);
        const Heard heard =
            AskAfter(rig, RingIntoSecond(ringingD, played, 0.5, 4), 0.75, e5, RingingOf(ringingD));
        ExpectHeard(heard, played == e5, 2);
    }
}

TEST(NoteTests, ANoteRightAfterAChordIsANewAttack) {
    const int32_t single[6] = {-1, -1, -1, 56, -1, -1};  // string 3 fret 1, a quarter second on
    const int32_t nothing[6] = {-1, -1, -1, -1, -1, -1};
    for (const int32_t* next : {single, nothing}) {
        SCOPED_TRACE(next == single ? "the note played" : "the chord rings alone");
        DetectionRig rig;
        bool found = false, attack = false;
        rig.Run(RingIntoSecond(kGMajor, next, 0.25), [&](size_t index, const TQNoteFrame&) {
            if (index < BlockOf(0.5) || index > BlockOf(0.5) + 8) return;
            found = found || TQNoteDetector::CheckNoteInWindow(56, rig.Detector(), 0, 0.45f, 0.6f);
            attack = attack || TQNoteDetector::HeardAttackInWindow(rig.Detector(), 0.45f, 0.6f);
        });
        // The chord's own decay raises no attack of its own.
        EXPECT_EQ(found, next == single);
        EXPECT_EQ(attack, next == single);
    }
}

TEST(ChordTests, TheRingingListKeepsEachNoteOnce) {
    TQRingingNotes ringing;
    for (int32_t note : {40, 40, -1, 128, 52}) ringing.Add(note);
    EXPECT_EQ(ringing.count, 2);
    EXPECT_TRUE(ringing.Contains(52));
    EXPECT_FALSE(ringing.Contains(-1));
    for (int32_t note = 60; note < 80; ++note) ringing.Add(note);
    EXPECT_EQ(ringing.count, TQRingingNotes::kMaxNotes);
}

}  // namespace

namespace {

// A chord game asks the six notes of a chord shape and keeps the open note
// for a string the shape leaves unplayed. Strummed without that string, the
// strongest-peaks test still hears the chord whether the string is asked
// open or left out, and a shape one fret off is not heard.
TEST(ChordTests, AnUnplayedStringAskedOpenStillMatchesTheStrum) {
    const int32_t cMajor[6] = {-1, 3, 2, 0, 1, 0};
    const int32_t oneFretUp[6] = {-1, 4, 3, 0, 2, 0};
    const Signal signal = StrumShape(cMajor);
    int32_t leftOut[6];
    GuitarSynth::GuitarChord(cMajor, leftOut);
    int32_t openAsked[6];
    std::copy(leftOut, leftOut + 6, openAsked);
    openAsked[0] = 40;
    int32_t wrong[6];
    GuitarSynth::GuitarChord(oneFretUp, wrong);
    wrong[0] = 40;
    DetectionRig rig;
    int32_t loud = 0;
    int32_t leftOutMatches = 0;
    int32_t openMatches = 0;
    int32_t wrongMatches = 0;
    rig.Run(signal, [&](size_t, const TQNoteFrame&) {
        if (rig.Detector().IsQuiet(50.0f)) return;
        ++loud;
        bool anyNote = false;
        leftOutMatches +=
            TQNoteDetector::MatchChord(rig.Detector(), leftOut, 6, kChordPeakEnergy, anyNote);
        openMatches +=
            TQNoteDetector::MatchChord(rig.Detector(), openAsked, 6, kChordPeakEnergy, anyNote);
        wrongMatches +=
            TQNoteDetector::MatchChord(rig.Detector(), wrong, 6, kChordPeakEnergy, anyNote);
    });
    ASSERT_GE(loud, 4);
    EXPECT_GE(leftOutMatches, loud / 2);
    EXPECT_EQ(openMatches, leftOutMatches);
    EXPECT_EQ(wrongMatches, 0);
}

}  // namespace
