// The cut, EQ, noise, gate and lo-fi stages of the tone effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/tone/ToneCutStage.h"
#include "audio/tone/ToneEqStage.h"
#include "audio/tone/ToneGateStage.h"
#include "audio/tone/ToneLofiStage.h"
#include "audio/tone/ToneNoiseGenerator.h"
#include "audio/tone/ToneNoiseStage.h"
#include "audio/tone/tests/ToneTestRig.h"

namespace {

// Compares exactly, after narrowing the design's doubles to the floats a stage stores. With no
// tolerance, a stage that hands the designer slightly different arguments fails.
bool SameSection(const ToneBiquad& s, const BiquadDesign& d) {
    return s.b0 == float(d.b0) && s.b1 == float(d.b1) && s.b2 == float(d.b2) &&
           s.a1 == float(d.a1) && s.a2 == float(d.a2);
}

// Resonance 100 leaves a fifth of the damping at 0: 1.414 / 5 = 0.2828. A negative resonance is
// not clamped and gives more damping than 0 does.
TEST(ToneStages, ResonanceToDamping) {
    EXPECT_DOUBLE_EQ(ToneResonanceToDamping(0), 1.414);
    EXPECT_NEAR(ToneResonanceToDamping(100), 0.2828, 1e-12);
    EXPECT_GT(ToneResonanceToDamping(-25), 1.414);
}

TEST(ToneCutStage, SlopesDoubleTheSections) {
    const ToneFilterDesigner designer(48000);
    BiquadDesign highPass, lowPass, identity;
    designer.DesignHighPass2(120, ToneResonanceToDamping(50), highPass);
    designer.DesignLowPass2(5000, ToneResonanceToDamping(0), lowPass);
    // Only slope 1 fills the second sections. Slope 2 behaves like slope 0 and leaves them as the
    // identity, which is a default-constructed design.
    for (int32_t slope : {0, 1, 2}) {
        SCOPED_TRACE(slope);
        StageRig<ToneCutStage> rig(48000, 2);
        // The low-pass group comes first in this initializer: slope, cutoff 5000, resonance 0,
        // then the high-pass slope, 120 and 50. Swapping the groups would still compile.
        rig.stage.Update({slope, 5000.0f, 0.0f, slope, 120.0f, 50.0f});
        // The rig has two channels, and one update has to reach the state of both.
        for (const ToneCutChannel& state : rig.states) {
            EXPECT_TRUE(SameSection(state.highPass1, highPass));
            EXPECT_TRUE(SameSection(state.lowPass1, lowPass));
            EXPECT_TRUE(SameSection(state.highPass2, slope == 1 ? highPass : identity));
            EXPECT_TRUE(SameSection(state.lowPass2, slope == 1 ? lowPass : identity));
        }
    }
}

TEST(ToneEqStage, FilterTypes) {
    const ToneFilterDesigner designer(48000);
    BiquadDesign highPass, peak, lowPass, identity;
    designer.DesignHighPass2(800, ToneResonanceToDamping(30), highPass);
    // The peak does not use the damping conversion of the other two types. Resonance 30 becomes 1
    // + 9 * 0.09 = 1.81, where 0.09 is 0.3 squared.
    designer.DesignEqPeak(800, 1.0 + 9.0 * 0.09, 6.0, peak);
    designer.DesignLowPass2(800, ToneResonanceToDamping(30), lowPass);
    // Runs parallel to the types below. The types 3 and -1 lie outside the three filters and leave
    // the signal as it is.
    const BiquadDesign* expected[] = {&highPass, &peak, &lowPass, &identity, &identity};
    const int32_t types[] = {0, 1, 2, 3, -1};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(types[i]);
        StageRig<ToneEqStage> rig(48000);
        rig.stage.Update({types[i], 800.0f, 30.0f, 6.0f});
        EXPECT_TRUE(SameSection(rig.states[0].section, *expected[i]));
    }
}

// Pins the starting state and the exact sequence. Other tests rely on this by running a fresh
// generator beside the effect and comparing the two states.
TEST(ToneNoiseGenerator, Sequence) {
    ToneNoiseGenerator generator;
    EXPECT_EQ(generator.GetState(), 784329u);
    const float expected[] = {0.08275004662573338f, -0.41368219000287354f, -0.36593978805467486f,
                              0.12872835178859532f};
    for (float value : expected) EXPECT_FLOAT_EQ(generator.Next(), value);
    EXPECT_EQ(generator.GetState(), 552884061u);
    // Both start beyond the opposite end of the range, so the first draw replaces them. The range
    // is half-open: -0.5 may occur, 0.5 may not.
    float lowest = 1.0f, highest = -1.0f;
    for (int32_t i = 0; i < 100000; ++i) {
        const float v = generator.Next();
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, -0.5f);
    EXPECT_LT(highest, 0.5f);
    EXPECT_LT(lowest, -0.49f);
    EXPECT_GT(highest, 0.49f);
}

TEST(ToneNoiseStage, LevelsAndDucking) {
    StageRig<ToneNoiseStage> rig(48000);
    ToneNoiseSettings settings;
    settings.levelDb = -30.0f;
    rig.stage.Update(settings);
    // The amplitude lies 6 dB below the setting: 10^(-36/20) = 0.0158489 for a level of -30 dB.
    EXPECT_NEAR(rig.states[0].amplitude, 0.0158489f, 1e-7f);
    settings.levelDb = -140.0f;
    rig.stage.Update(settings);
    // Exactly zero, not merely tiny: a level this low switches the noise off.
    EXPECT_EQ(rig.states[0].amplitude, 0.0f);

    // The smoothed gain starts at 0 and recovers at the recovery rate; with
    // the default 0 dB threshold loud input never ducks.
    settings.levelDb = -20.0f;
    settings.recoveryMs = 20.0f;
    rig.stage.Update(settings);
    ToneNoiseGenerator generator;
    std::vector<float> noise(4800), signal(4800, 0.9f);
    generator.Fill(noise.data(), int32_t(noise.size()));
    rig.stage.Process(0, signal.data(), noise.data(), 1);
    // 20 ms at 48 kHz are 960 samples. Each sample closes 1/960 of the distance to the target, so
    // the first step from 0 towards 1 lands on 1/960.
    EXPECT_FLOAT_EQ(rig.states[0].gain, 1.0f / 960.0f);
    rig.stage.Process(0, signal.data() + 1, noise.data() + 1, 4799);
    // After 4800 samples, five times the recovery time, about e^-5 = 0.7 % of the distance is
    // left, just enough to pass 0.99.
    EXPECT_GT(rig.states[0].gain, 0.99f);

    // A -20 dB threshold ducks the noise towards -20 dB while the input is
    // louder, then lets it recover once the input has been quiet for 1 ms.
    settings.duckThresholdDb = -20.0f;
    rig.stage.Update(settings);
    std::fill(signal.begin(), signal.end(), 0.5f);
    rig.stage.Process(0, signal.data(), noise.data(), 480);
    EXPECT_NEAR(rig.states[0].gain, 0.1f, 1e-3f);
    std::fill(signal.begin(), signal.end(), 0.0f);
    // 1 ms is 48 samples, so 47 quiet ones end one short of the hold and the gain may not have
    // started to recover.
    rig.stage.Process(0, signal.data(), noise.data(), 47);
    EXPECT_NEAR(rig.states[0].gain, 0.1f, 1e-3f);  // still held
    rig.stage.Process(0, signal.data(), noise.data(), 4800);
    EXPECT_GT(rig.states[0].gain, 0.99f);
}

TEST(ToneGateStage, HoldsOpenThenCloses) {
    StageRig<ToneGateStage> rig(48000);
    // In order: threshold in dB, closed gain in dB, then opening, hold and closing times in ms. At
    // 48 kHz the times become 48, 480 and 4800 samples, and -20 dB becomes a gain of 0.1.
    rig.stage.Update({-30.0f, -20.0f, 1.0f, 10.0f, 100.0f});
    const ToneGateChannel& state = rig.states[0];
    EXPECT_EQ(state.holdLength, 480);
    EXPECT_FLOAT_EQ(state.fall, 1.0f / 4800.0f);
    EXPECT_FLOAT_EQ(state.rise, 1.0f / 48.0f);
    EXPECT_FLOAT_EQ(state.closedGain, 0.1f);

    // Fades in from 0 at the opening rate.
    float loud = 0.5f;
    rig.stage.Process(0, &loud, 1);
    // The gain moves before it is applied, so even the first sample is scaled by 1/48 and not by
    // 0.
    EXPECT_FLOAT_EQ(loud, 0.5f / 48.0f);
    std::vector<float> signal(4800, 0.5f);
    rig.stage.Process(0, signal.data(), int32_t(signal.size()));
    const float open = state.gain;
    EXPECT_GT(open, 0.999f);

    // Quiet input: the target stays open for 478 more samples, so the gain
    // keeps rising towards 1; the 479th quiet sample starts the closing.
    const float quiet = 0.001f;
    float previous = open;
    // One sample per call lets the gain be checked after each step, and requires the hold count to
    // carry over between calls.
    for (int32_t j = 1; j <= 478; ++j) {
        float x = quiet;
        rig.stage.Process(0, &x, 1);
        ASSERT_GE(state.gain, previous) << j;
        previous = state.gain;
    }
    float x = quiet;
    rig.stage.Process(0, &x, 1);
    // The first closing step covers 1/4800 of the distance from the last held gain to the closed
    // gain, not to 0.
    EXPECT_FLOAT_EQ(state.gain, previous + (0.1f - previous) / 4800.0f);
    // Ten times the closing time leaves about 0.9 * e^-10 of the distance, well inside the
    // tolerance.
    signal.assign(48000, quiet);
    rig.stage.Process(0, signal.data(), int32_t(signal.size()));
    EXPECT_NEAR(state.gain, 0.1f, 1e-3f);
}

TEST(ToneGateStage, ZeroClosedGainNeverAttenuatesOnceOpen) {
    StageRig<ToneGateStage> rig(48000);
    // Uses the default settings as constructed, so changing those defaults can break this test.
    // One second of a sine peaking at only 0.001 must still end at full gain.
    rig.stage.Update(ToneGateSettings{});
    std::vector<float> signal = SineSignal(100, 48000, 48000, 0.001f);
    rig.stage.Process(0, signal.data(), int32_t(signal.size()));
    EXPECT_NEAR(rig.states[0].gain, 1.0f, 1e-5f);
}

TEST(ToneLofiStage, BitsHoldAndBandLimit) {
    StageRig<ToneLofiStage> rig(48000);
    rig.stage.Update({6, 3, 40.0f});
    const ToneLofiChannel& state = rig.states[0];
    // The reduction counts the bits dropped from 24: 24 - 13 = 11.
    EXPECT_EQ(state.reduction, 13);  // 11 bits
    EXPECT_EQ(state.holdLength, 3);
    // With b1 at zero and b2 the negative of b0, the section passes neither DC nor the Nyquist
    // frequency.
    EXPECT_NEAR(state.bandLimit.b0, 0.364963f, 1e-6f);
    EXPECT_EQ(state.bandLimit.b1, 0.0f);
    EXPECT_NEAR(state.bandLimit.b2, -0.364963f, 1e-6f);
    EXPECT_NEAR(state.bandLimit.a1, -1.266503f, 1e-6f);
    EXPECT_NEAR(state.bandLimit.a2, 0.268414f, 1e-6f);

    const std::vector<float> input = SineSignal(441, 48000, 30, 0.7f);
    for (size_t i = 0; i < input.size(); ++i) {
        // Works on a copy because the stage writes its result in place, while later steps still
        // need the untouched input as their source.
        float x = input[i];
        rig.stage.Process(0, &x, 1);
        // For example, samples 3, 4 and 5 all have to hold input 3.
        const float source = input[i - i % 3];  // a new sample every third
        SCOPED_TRACE(i);
        EXPECT_EQ(std::fmod(state.held * 1024.0f, 1.0f), 0.0f);  // multiples of 2^-10
        // The error stays within half a step of 2^-10, so the value is rounded to the nearest step
        // and not cut off.
        EXPECT_NEAR(state.held, source, 1.0f / 2048.0f + 1e-6f);
    }
}

TEST(ToneLofiStage, BandLimitFollowsThePercentage) {
    const ToneFilterDesigner designer(48000);
    const struct {
        float percent;
        double highCorner;
    } cases[] = {{0.0f, 20000.0}, {100.0f, 1000.0}, {25.0f, 10500.0}, {-10.0f, 21900.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        StageRig<ToneLofiStage> rig(48000);
        rig.stage.Update({0, 0, c.percent});
        BiquadDesign expected;
        designer.DesignBandLimit(20.0, c.highCorner, expected);
        EXPECT_TRUE(SameSection(rig.states[0].bandLimit, expected));
    }
}

TEST(ToneLofiStage, OutOfRangeSettingsStaySafe) {
    // Indexes clamp to the table; a hold doubles above 48 kHz without
    // overflowing; a signal far above full scale saturates.
    StageRig<ToneLofiStage> high(48000), low(48000), fast(96000);
    high.stage.Update({40, 0, 0.0f});
    EXPECT_EQ(high.states[0].reduction, 22);
    low.stage.Update({-2, 0, 0.0f});
    EXPECT_EQ(low.states[0].reduction, 0);
    fast.stage.Update({0, 5, 0.0f});
    EXPECT_EQ(fast.states[0].holdLength, 10);
    fast.stage.Update({0, INT32_MAX, 0.0f});
    // Doubling this count would overflow, so it stays at the largest int. The negative count below
    // becomes 0.
    EXPECT_EQ(fast.states[0].holdLength, INT32_MAX);
    fast.stage.Update({0, -4, 0.0f});
    EXPECT_EQ(fast.states[0].holdLength, 0);

    // NaN is included because it fails every ordinary comparison, and once inside a recursive
    // filter it would never leave again.
    float loud[3] = {1e6f, -1e6f, NAN};
    for (int32_t i = 0; i < 3; ++i) {
        low.stage.Process(0, &loud[i], 1);
        EXPECT_TRUE(std::isfinite(low.states[0].held)) << i;
    }
}

}  // namespace
