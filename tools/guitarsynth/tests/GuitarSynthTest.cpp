// The synthesiser: repeatable, at the pitches asked, and through WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/notedetect/Autocorrelator.h"
#include "audio/input/synth/GuitarSynth.h"
#include "audio/input/synth/Presets.h"
#include "tools/guitarsynth/SignalFile.h"

namespace {

// A 19200-sample window spans about 2.5 Hz per natural bin; padding to this length only samples
// its smooth peak more finely, which gives the parabola three points close to the top.
constexpr int32_t kTransformLength = 1 << 18;  // 0.18 Hz bins at 48 kHz

// The strongest frequency between lowHz and highHz: a Hann-windowed stretch
// of the signal, zero-padded into a long transform, with the peak bin refined
// by the parabola through its neighbours' log magnitudes.
double StrongestFrequency(const Signal& s, size_t from, size_t count, double lowHz, double highHz) {
    // Built on the first call and shared by later ones, so power below is meaningful only after
    // Transform has run on the current signal.
    static TQAutocorrelator transform(kTransformLength);
    std::vector<float> padded(kTransformLength, 0.0f);
    // Needs count of at least 2, no more than kTransformLength, and from + count within the
    // signal; nothing here checks that.
    for (size_t i = 0; i < count; ++i)
        padded[i] = float((0.5 - 0.5 * std::cos(2.0 * M_PI * i / (count - 1))) * s[from + i]);
    transform.Transform(padded.data());
    const double binHz = 48000.0 / kTransformLength;
    auto power = [&](int32_t bin) {
        double re = transform.Real(bin), im = transform.Imaginary(bin);
        return re * re + im * im;
    };
    // The search starts at the truncated low bin, which must be 1 or more because best - 1 is read
    // later. For 55 Hz, the band 49.5 to 60.5 Hz covers bins 270 to 330.
    int32_t best = int32_t(lowHz / binHz);
    for (int32_t bin = best; bin <= int32_t(highHz / binHz); ++bin)
        if (power(bin) > power(best)) best = bin;
    const double left = std::log(power(best - 1)), centre = std::log(power(best)),
                 right = std::log(power(best + 1));
    // Vertex of the parabola, in bins from the peak: logs 1, 3, 2 give 0.5 * (1 - 2) / (1 - 6 + 2)
    // = 0.17, towards the larger neighbour. Pure silence ends as NaN, which EXPECT_NEAR rejects.
    const double offset = 0.5 * (left - right) / (left - 2.0 * centre + right);
    return (best + offset) * binHz;
}

// Root mean square of count samples; count must not be zero and the range must lie inside the
// signal.
double Rms(const Signal& s, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

TEST(GuitarSynth, SameCallsGiveTheSameSamples) {
    for (const char* const* name = kPresetNames; *name != nullptr; ++name) {
        Signal first, second;
        bool bass = false;
        ASSERT_TRUE(MakePreset(*name, first, bass)) << *name;
        ASSERT_TRUE(MakePreset(*name, second, bass));
        // Samples are compared exactly, so a preset that uses random numbers must restart their
        // sequence on every call.
        EXPECT_EQ(first, second) << *name;
        EXPECT_GE(first.size(), 2u * 48000u) << *name;
        const auto [lowest, highest] = std::minmax_element(first.begin(), first.end());
        EXPECT_GE(*lowest, -1.0f) << *name;
        EXPECT_LE(*highest, 1.0f) << *name;
    }
    Signal ignored;
    bool bass = false;
    EXPECT_FALSE(MakePreset("no such preset", ignored, bass));
}

TEST(GuitarSynth, NotesSoundAtTheirPitch) {
    struct Case {
        const char* what;
        double expectedHz;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*make)(GuitarSynth&, Signal&);
    };
    const Case cases[] = {
        {"pluck A4", 440.0, [](GuitarSynth& g, Signal& s) { g.Pluck(s, 0.0, 69.0f); }},
        {"pluck low E", 82.407, [](GuitarSynth& g, Signal& s) { g.Pluck(s, 0.0, 40.0f); }},
        {"bass A", 55.0, [](GuitarSynth& g, Signal& s) { g.Pluck(s, 0.0, 33.0f); }},
        {"sine 10 cents sharp", GuitarSynth::NoteToHz(57, 10),
         [](GuitarSynth& g, Signal& s) {
             // Expected and generated frequency both come from NoteToHz, so this checks that
             // AddSine keeps the frequency it is given.
             g.AddSine(s, 0.0, 1.0, GuitarSynth::NoteToHz(57, 10), 0.5f);
         }},
        {"bent a tone", 493.88,
         [](GuitarSynth& g, Signal& s) {
             PluckOptions o;
             // Two semitones above note 69 is note 71, 493.88 Hz. The bend is set to finish well
             // before the measured stretch begins at 0.2 s.
             o.bendSemitones = 2.0f;
             o.bendStart = 0.0f;
             o.bendTime = 0.05f;
             g.Pluck(s, 0.0, 69.0f, o);
         }},
        {"octave harmonic", 164.81,
         [](GuitarSynth& g, Signal& s) {
             PluckOptions o;
             o.harmonic = 2;
             g.Pluck(s, 0.0, 40.0f, o);
         }},
    };
    for (const Case& c : cases) {
        // A fresh synthesiser for each case keeps one case's state out of the next.
        GuitarSynth synth;
        Signal signal;
        c.make(synth, signal);
        // Measures 0.2 s to 0.6 s, past the attack. The band of 10% either side shuts out the
        // octave, so a louder second partial cannot be taken for the note.
        double found =
            StrongestFrequency(signal, 9600, 19200, c.expectedHz * 0.9, c.expectedHz * 1.1);
        // 0.2% is about 3.5 cents, or 0.88 Hz at 440 Hz.
        EXPECT_NEAR(found, c.expectedHz, c.expectedHz * 0.002) << c.what;
    }
}

TEST(GuitarSynth, TechniquesShapeTheLevel) {
    GuitarSynth synth;
    Signal open, muted, dead, noise;
    synth.Pluck(open, 0.0, 45.0f);
    PluckOptions options;
    options.palmMute = true;
    synth.Pluck(muted, 0.0, 45.0f, options);
    // Clears palmMute, so the dead note is tested on its own.
    options = {};
    options.deadNote = true;
    // 0.3 s is 14400 samples, exactly where the window measured below ends (9600 + 4800).
    options.duration = 0.3f;
    synth.Pluck(dead, 0.0, 45.0f, options);
    // A palm-muted string dies within a few tenths of a second.
    EXPECT_GT(Rms(open, 24000, 4800), 20.0 * Rms(muted, 24000, 4800));
    EXPECT_LT(Rms(dead, 9600, 4800), 1e-4);
    synth.AddNoise(noise, 0.0, 1.0, 0.01f);
    // The level passed to AddNoise is thus held to be an RMS value, within 5%, not a peak.
    EXPECT_NEAR(Rms(noise, 0, 48000), 0.01, 0.0005);

    // An unplayed string (-1) stays -1. Index 2 has open note 50, so fret 2 gives 52; index 5 is
    // open at 64.
    const int32_t frets[6] = {-1, 0, 2, 2, 2, 0};
    int32_t notes[6];
    GuitarSynth::GuitarChord(frets, notes);
    EXPECT_EQ(notes[0], -1);
    EXPECT_EQ(notes[2], 52);
    EXPECT_EQ(notes[5], 64);
}

TEST(GuitarSynth, NoteFallsToExactSilenceOnceInaudible) {
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.ringTime = 0.2f;  // every partial is below -120 dB after 0.4 s
    // Far longer than the ring, so that the loop below has samples to check after the sound has
    // died.
    options.duration = 3.0f;
    synth.Pluck(signal, 0.0, 45.0f, options);
    EXPECT_GT(Rms(signal, 0, 4800), 0.01);
    // ASSERT stops at the first sample that is not zero instead of reporting thousands.
    for (size_t i = synth.SampleAt(0.5); i < signal.size(); ++i)
        ASSERT_EQ(signal[i], 0.0f) << "sample " << i;
}

TEST(GuitarSynth, AmplifierDrivesAndResonates) {
    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    GuitarSynth synth;
    // A plain tone stays what it was: the default amplifier touches nothing.
    Signal plain = riff;
    synth.ApplyAmp(plain, AmpOptions());
    EXPECT_EQ(plain, riff);

    // Drive compresses the peaks towards full scale, never beyond.
    Signal driven = riff;
    AmpOptions drive;
    drive.driveDb = 30.0f;
    synth.ApplyAmp(driven, drive);
    const auto [low, high] = std::minmax_element(driven.begin(), driven.end());
    EXPECT_GT(*high, 0.95f);
    EXPECT_LE(*high, 1.0f);
    EXPECT_GE(*low, -1.0f);

    // The cabinet's peak lifts a sine at its centre by its gain and leaves
    // one far below it alone.
    AmpOptions cabinet;
    cabinet.resonanceHz = 3000.0f;
    cabinet.resonanceDb = 12.0f;
    cabinet.resonanceQ = 4.0f;
    for (const double hz : {3000.0, 200.0}) {
        Signal sine;
        synth.AddSine(sine, 0.0, 1.0, hz, 0.1f);
        synth.ApplyAmp(sine, cabinet);
        // The second half of the tone is measured, after the filter has settled. Its 24000 samples
        // hold whole cycles of both tones (1500 and 100), so the RMS of the dry sine is 0.1 /
        // sqrt(2).
        const double gainDb = 20.0 * std::log10(Rms(sine, 24000, 24000) / (0.1 / std::sqrt(2.0)));
        EXPECT_NEAR(gainDb, hz == 3000.0 ? 12.0 : 0.0, 0.3) << hz;
    }
}

TEST(GuitarSynth, SignalsGoThroughWavFiles) {
    Signal riff, back;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    std::string path = std::string(FV_TEST_BINARY_DIR) + "/riff.wav";
    ASSERT_TRUE(WriteSignal(path.c_str(), riff, 48000, true));
    int32_t rate = 0;
    ASSERT_TRUE(ReadSignal(path.c_str(), back, rate));
    EXPECT_EQ(rate, 48000);
    // Exact equality means the written format must hold each sample without rounding.
    EXPECT_EQ(back, riff);
    // Reached only when the ASSERTs above pass; a failed write or read leaves the file in place
    // for inspection.
    std::remove(path.c_str());
}

}  // namespace
