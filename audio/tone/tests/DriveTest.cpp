// Drive: its derived constants, how its gain starts, its asymmetry and the
// limits that keep the curve lookup inside its table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/tone/ToneDriveStage.h"
#include "audio/tone/tests/ToneTestRig.h"

namespace {

TEST(ToneDriveStage, Type3AtHalfDrive) {
    StageRig<ToneDriveStage> rig(48000, 2);
    rig.stage.Update({3, 50.0f, 30.0f, 0.0f});
    for (const ToneDriveChannel& state : rig.states) {
        // Envelope corner 150 + 0.5·(300 + 0.3·11700 - 150) = 1980 Hz.
        EXPECT_NEAR(state.envelopeB0, 0.115296, 1e-6);
        EXPECT_NEAR(state.envelopeB1, 0.115296, 1e-6);
        EXPECT_NEAR(state.envelopeA1, -0.769409, 1e-6);
        EXPECT_NEAR(state.rise, 0.025765, 1e-6);
        EXPECT_NEAR(state.fall, 0.144742, 1e-6);
        EXPECT_NEAR(state.level, 0.855258, 1e-6);
        EXPECT_NEAR(state.makeup, 9.4907, 1e-3);
        EXPECT_NEAR(state.curve[1], 0.571554, 1e-6);
        EXPECT_EQ(state.curve[0], 1.0f);
        EXPECT_NEAR(state.threshold, 0.0039811, 1e-7);
        EXPECT_EQ(state.gain, 0.0f);  // an update never touches running state
    }
}

TEST(ToneDriveStage, NoDriveOnlyClipsOnceTheGainHasRisen) {
    for (int32_t type = 0; type < ToneDriveStage::kTypeCount; ++type) {
        SCOPED_TRACE(type);
        StageRig<ToneDriveStage> rig(48000);
        rig.stage.Update({type, 0.0f, 50.0f, 0.0f});
        const ToneDriveChannel& state = rig.states[0];
        EXPECT_FLOAT_EQ(state.makeup, 1.0f);
        for (float entry : state.curve) ASSERT_EQ(entry, 1.0f);
        std::vector<float> signal = SineSignal(220, 48000, 48000, 0.5f);
        rig.stage.Process(0, signal.data(), int32_t(signal.size()));
        EXPECT_NEAR(state.gain, 1.0f, 1e-5);
    }
}

TEST(ToneDriveStage, OutputRisesFromSilenceAfterInit) {
    StageRig<ToneDriveStage> rig(48000);
    rig.stage.Update({0, 0.0f, 0.0f, 0.0f});
    std::vector<float> signal(480, 0.5f);
    rig.stage.Process(0, signal.data(), int32_t(signal.size()));
    // The first sample sees only one step of the gain smoother.
    EXPECT_LT(std::fabs(signal[0]), 0.5f * 0.05f);
    EXPECT_GT(std::fabs(signal[100]), 10.0f * std::fabs(signal[0]));
}

TEST(ToneDriveStage, AsymmetryShapesTheNegativeHalf) {
    std::vector<float> negative = SineSignal(110, 48000, 4800, 0.2f);
    for (float& x : negative) x = -std::fabs(x);
    std::vector<float> mirror(negative.size());
    for (size_t i = 0; i < negative.size(); ++i) mirror[i] = -negative[i];
    auto run = [](std::vector<float> signal, float asymmetry) {
        StageRig<ToneDriveStage> rig(48000);
        rig.stage.Update({2, 0.0f, 0.0f, asymmetry});
        rig.stage.Process(0, signal.data(), int32_t(signal.size()));
        return signal;
    };
    // 50 %: negative samples vanish before the clip.
    for (float y : run(negative, 50.0f)) ASSERT_EQ(y, 0.0f);
    // 100 %: negative samples turn positive, as their mirror image plays.
    EXPECT_EQ(run(negative, 100.0f), run(mirror, 0.0f));
    // -100 %: negative samples triple.
    const std::vector<float> plain = run(negative, 0.0f);
    const std::vector<float> tripled = run(negative, -100.0f);
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(tripled[i], 3.0f * plain[i], 1e-5f);
}

// A very bright envelope filter rings below zero and above half the level
// after a click; the curve lookup must still stay inside the table.
TEST(ToneDriveStage, RingingEnvelopeStaysInsideTheCurve) {
    StageRig<ToneDriveStage> rig(44100);
    rig.stage.Update({9, 100.0f, 100.0f, 0.0f});
    std::vector<float> clicks(4410, 0.0f);
    for (size_t i = 0; i < clicks.size(); i += 7) clicks[i] = (i / 7) % 2 ? 1.0f : -1.0f;
    float lowest = 0.0f;
    for (size_t i = 0; i < clicks.size(); ++i) {
        rig.stage.Process(0, &clicks[i], 1);
        lowest = std::min(lowest, rig.states[0].envelope);
        ASSERT_TRUE(std::isfinite(clicks[i]));
        ASSERT_LE(std::fabs(clicks[i]), 2.0f);
    }
    EXPECT_LT(lowest, 0.0f);  // the case did occur
}

TEST(ToneDriveStage, SelectorsOutsideTheirRangesClamp) {
    struct Case {
        ToneDriveSettings given;
        ToneDriveSettings same;
    };
    const Case cases[] = {
        {{12, 40.0f, 50.0f, 0.0f}, {9, 40.0f, 50.0f, 0.0f}},
        {{-3, 40.0f, 50.0f, 0.0f}, {0, 40.0f, 50.0f, 0.0f}},
        {{4, 400.0f, 50.0f, 0.0f}, {4, 105.0f, 50.0f, 0.0f}},
        {{4, -20.0f, 50.0f, 0.0f}, {4, 0.0f, 50.0f, 0.0f}},
        {{4, NAN, 50.0f, 0.0f}, {4, 0.0f, 50.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.type);
        SCOPED_TRACE(c.given.amount);
        StageRig<ToneDriveStage> a(48000), b(48000);
        a.stage.Update(c.given);
        b.stage.Update(c.same);
        EXPECT_EQ(std::memcmp(&a.states[0], &b.states[0], sizeof(ToneDriveChannel)), 0);
    }
    // The last point of the makeup curve is read exactly at 105 %.
    StageRig<ToneDriveStage> top(48000);
    top.stage.Update({9, 105.0f, 0.0f, 0.0f});
    EXPECT_TRUE(std::isfinite(top.states[0].makeup));
    EXPECT_GT(top.states[0].makeup, 0.0f);
}

}  // namespace
