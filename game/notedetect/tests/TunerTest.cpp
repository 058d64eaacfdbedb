// The precision tuner and the detector's tuning queries, driven on the
// test's thread: the tuner's input is filled and analysed as the detection
// thread does, under the tuner's lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DetectionRig.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/PrecisionTuner.h"

namespace {

class TunerRig : public DetectionRig {
public:
    TunerRig() {
        host.SetTunerFeed(true);
        tuner = host.GetTuner();
    }
    // One analysis of the 8192 samples from `from` seconds on.
    float Analyse(const Signal& signal, double from) {
        tov::ScopedLock guard(tuner->GetLock());
        const size_t first = size_t(from * 48000.0);
        float* input = tuner->GetInput();
        for (int32_t i = 0; i < TQPrecisionTuner::kFedSize; ++i)
            input[i] = first + size_t(i) < signal.size() ? signal[first + size_t(i)] : 0.0f;
        tuner->Analyse();
        return tuner->GetPitch();
    }
    TQPrecisionTuner* tuner;
};

Signal PluckForTuner(double note, float amplitude = 0.5f) {
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.duration = 2.0f;
    options.amplitude = amplitude;
    synth.Pluck(signal, 0.0, float(note), options);
    return signal;
}

TEST(PrecisionTuner, DetunedLowStringsWithinAFewCents) {
    for (int32_t string : {40, 45}) {
        for (double cents : {-10.0, 0.0, 10.0}) {
            const double note = string + cents / 100.0;
            SCOPED_TRACE(testing::Message() << "note " << note);
            TunerRig rig;
            const Signal signal = PluckForTuner(note);
            for (double from : {0.2, 0.4, 0.6}) {
                const float pitch = rig.Analyse(signal, from);
                // The answer sits on a whole lag, and the plain
                // autocorrelation's peak may be a lag or two off: six cents.
                EXPECT_NEAR(pitch, note, 0.06);
                // The tuner tells sharp from flat.
                if (cents != 0.0) {
                    EXPECT_EQ(pitch > float(string), cents > 0.0);
                }
            }
            EXPECT_EQ(rig.Detector().GetTuningPitch(), rig.tuner->GetPitch());
        }
    }
}

TEST(PrecisionTuner, QuietInputKeepsOnlyAPitchNearTheLastOne) {
    TunerRig rig;
    EXPECT_NEAR(rig.Analyse(PluckForTuner(45.0), 0.2), 45.0, 0.06);
    GuitarSynth synth;
    Signal near, far;
    synth.AddSine(near, 0.0, 0.5, MidiToFrequency(45.2), 0.0005f);  // -69 dB
    synth.AddSine(far, 0.0, 0.5, MidiToFrequency(50.0), 0.0005f);
    EXPECT_NEAR(rig.Analyse(near, 0.0), 45.2, 0.06);
    EXPECT_LT(rig.tuner->GetVolume(), -55.0f);
    EXPECT_EQ(rig.Analyse(far, 0.0), -1.0f);
    // Loud, any pitch is taken.
    Signal loud;
    synth.AddSine(loud, 0.0, 0.5, MidiToFrequency(50.0), 0.3f);
    EXPECT_NEAR(rig.Analyse(loud, 0.0), 50.0, 0.06);
}

TEST(PrecisionTuner, AveragesOfTheTunerWhileFed) {
    TunerRig rig;
    TQNoteDetector& detector = rig.Detector();
    const Signal signal = PluckForTuner(45.0);
    rig.Analyse(signal, 0.2);
    // One answer so far: the earlier ones are missing.
    EXPECT_EQ(detector.GetAverageTuningPitch(3, 0, true, false), -2.0f);
    EXPECT_NEAR(detector.GetAverageTuningPitch(3, 0, false, false), 45.0f, 0.06f);
    rig.Analyse(signal, 0.4);
    rig.Analyse(signal, 0.6);
    EXPECT_NEAR(detector.GetAverageTuningPitch(3, 0, true, true), 45.0f, 0.06f);
    EXPECT_NEAR(detector.GetAverageTuningPitch(1, 0, true, true), rig.tuner->GetPitch(), 1e-6f);
    // A jump of a semitone is no steady pitch.
    rig.Analyse(PluckForTuner(46.0), 0.2);
    EXPECT_EQ(detector.GetAverageTuningPitch(3, 0, true, true), -2.0f);
    EXPECT_GT(detector.GetAverageTuningPitch(3, 0, true, false), 45.0f);
    EXPECT_EQ(rig.tuner->GetHistory(4), -1.0f);
}

TEST(PrecisionTuner, AveragesAndTuneOfTheFramesWhenNotFed) {
    struct Case {
        double played;
        float target;
        bool inTune;
    };
    const Case cases[] = {{45.0, 45.0f, true}, {45.2, 45.0f, true}, {45.45, 45.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "played " << c.played);
        DetectionRig rig;
        TQNoteDetector& detector = rig.Detector();
        EXPECT_FALSE(detector.IsInTune(c.target)) << "no pitch yet";
        Signal signal = PluckForTuner(c.played);
        signal.resize(14 * 2048);  // whole hops, all of them ringing
        rig.Run(signal, [](size_t, const TQNoteFrame&) {});
        EXPECT_EQ(detector.IsInTune(c.target), c.inTune);
        EXPECT_NEAR(detector.GetAverageTuningPitch(4, 0, true, true), c.played, 0.06);
        // The first blocks had no pitch.
        EXPECT_EQ(detector.GetAverageTuningPitch(100, 0, true, false), -2.0f);
        EXPECT_NEAR(detector.GetAverageTuningPitch(100, 0, false, false), c.played, 0.06);
        EXPECT_EQ(detector.GetAverageTuningPitch(4, 100, false, false), 0.0f);
    }
}

TEST(PrecisionTuner, BendProgressReadsTheFramesPitchEvenWhileTheTunerIsFed) {
    DetectionRig rig;
    GuitarSynth synth;
    Signal bent;
    PluckOptions options;
    options.duration = 1.0f;
    options.bendSemitones = 2.0f;
    options.bendStart = 0.1f;
    options.bendTime = 0.1f;
    synth.Pluck(bent, 0.0, 57.0f, options);
    bent.resize(18 * 2048);
    TQNoteRecord record;
    record.note = 57;
    record.bend = 2;
    record.noteTime = 0.0f;
    record.windowStart = -1.0f;
    record.windowEnd = 2.0f;
    record.DeriveKind();
    const int32_t slot = rig.Matcher().AddRecord(record);
    rig.Run(bent, [](size_t, const TQNoteFrame&) {});
    EXPECT_NEAR(rig.Matcher().GetBendProgress(slot), 1.0f, 0.05f);

    // The tuner hears another pitch; the bend is still judged by the frame.
    rig.host.SetTunerFeed(true);
    TQPrecisionTuner& tuner = *rig.host.GetTuner();
    Signal other;
    synth.AddSine(other, 0.0, 0.5, MidiToFrequency(50.0), 0.3f);
    {
        tov::ScopedLock guard(tuner.GetLock());
        std::copy(other.begin(), other.begin() + TQPrecisionTuner::kFedSize, tuner.GetInput());
        tuner.Analyse();
    }
    EXPECT_NEAR(rig.Detector().GetTuningPitch(), 50.0f, 0.06f);
    EXPECT_NEAR(rig.Matcher().GetBendProgress(slot), 1.0f, 0.05f);
}

}  // namespace
