// The low-pass value mapping, the filter kernels and the voice low-pass object.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/LowPassKernels.h"
#include "audio/engine/objects/VoiceLowPass.h"

namespace {

// Checks the voice low-pass from the value mapping up to whole multi-channel buffers.
// LowPassValueToCutoff turns a value into a cutoff or a bypass, AuLowPassCoefficients turns the
// cutoff into a filter, and FilterChannel runs that on one plane with four floats of state.
// CAuVoiceLowPass adds gliding, bypass and several channels, and is compared sample for sample
// with that one-channel path. The fixture sets up the memory pool and the output rate, which both
// the cutoff limit and the glide's step length depend on.
class LowPassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x10000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
        ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
    }
    void TearDown() override {
        // The rate is shared by all tests in the process, and a mapping case that fails at 24000
        // would otherwise leave it there for the next one.
        ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
        AU::MemoryMgr::Term();
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }
};

// Planar storage for one buffer of `frames` per channel.
struct LowPassPlanes {
    std::vector<float> samples;
    AuMixBuffer buffer;
    // The planes lie one after another, so mask 0x3F with 256 frames takes 1536 floats. The buffer
    // points into this object's own vector, and a copy of the struct would still point at the
    // original's samples.
    LowPassPlanes(uint32_t mask, uint16_t frames) : samples(std::popcount(mask) * frames) {
        buffer.data = samples.data();
        buffer.channelMask = mask;
        buffer.maxFrames = frames;
        buffer.validFrames = frames;
    }
};

// Deterministic white noise in -0.5..0.5.
struct LowPassNoise {
    uint32_t seed = 12345;
    float Next() {
        // The multiplication wraps at 32 bits by design. The top 24 bits are kept because a float
        // holds them exactly; dividing by 2^24 gives 0 up to just below 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
};

TEST_F(LowPassTest, ValuesMapToCutoffsOrBypass) {
    struct Case {
        uint32_t rate;
        float value;
        uint8_t motion;
        bool bypass;
        float cutoff;  // checked when not bypassed
    } cases[] = {
        {48000, -5.0f, 0, true, 0},
        {48000, 0.1f, 0, true, 0},
        {48000, 0.11f, 0, false, 19952.334f},
        {48000, 30.0f, 0, false, 7000.0f},
        {48000, 100.0f, 0, false, 16.797443f},
        {24000, 21.0f, 0, true, 0},
        {24000, 21.5f, 0, false, 10683.334f},
        {48000, 0.1f, 1, true, 0},
        {48000, 1.0f, 1, true, 0},
        {48000, 2.0f, 1, false, 183.77f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, value " << c.value << " motion " << int(c.motion));
        ASSERT_EQ(CAuPitchResampler::SetOutputRate(c.rate), AU_Success);
        // Starts at an impossible cutoff, so a call that reports no bypass but writes nothing
        // fails the comparison below.
        float cutoff = -1.0f;
        EXPECT_EQ(LowPassValueToCutoff(c.value, c.motion, cutoff), c.bypass);
        if (!c.bypass) {
            EXPECT_NEAR(cutoff, c.cutoff, c.cutoff * 1e-4f);
        }
    }
    ASSERT_EQ(CAuPitchResampler::SetOutputRate(24000), AU_Success);
    // The step halves with the rate, so it lasts the same time: 64 / 24000 and 128 / 48000 are
    // both about 2.67 ms.
    EXPECT_EQ(AuLowPassStepFrames(), 64u);
    ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
    EXPECT_EQ(AuLowPassStepFrames(), 128u);
}

TEST_F(LowPassTest, ValueThirtyIsThreeDecibelsDownAtSevenKilohertzOnNoise) {
    CAuVoiceLowPass filter;
    ASSERT_EQ(filter.Init(0x4, 0), AU_Success);
    filter.SetValue(30.0f);
    ASSERT_EQ(filter.Filter().bypass, 0);

    // Cross-spectrum of input and output in the 7 kHz bin of 480-frame
    // blocks (100 Hz per bin), averaged over many blocks of noise.
    constexpr uint32_t kBlock = 480, kBin = 70, kBlocks = 400;
    // 400 blocks of 480 make 192000 samples, which the filter takes as exactly 750 buffers of 256.
    // Its state has to carry over from one buffer to the next.
    std::vector<float> input(kBlock * kBlocks), output;
    LowPassNoise noise;
    for (float& s : input) s = noise.Next();
    output = input;
    for (uint32_t first = 0; first < output.size(); first += 256) {
        AuMixBuffer buffer;
        buffer.data = output.data() + first;
        buffer.channelMask = 0x4;
        buffer.maxFrames = 256;
        buffer.validFrames = static_cast<uint16_t>(std::min<size_t>(256, output.size() - first));
        EXPECT_EQ(filter.Process(buffer), buffer.validFrames);
    }
    std::complex<double> cross = 0.0;
    double power = 0.0;
    // Block 0 is left out because the filter starts there from silence.
    for (uint32_t b = 1; b < kBlocks; ++b) {
        std::complex<double> x = 0.0, y = 0.0;
        for (uint32_t i = 0; i < kBlock; ++i) {
            const std::complex<double> w = std::polar(1.0, -2.0 * M_PI * kBin * i / kBlock);
            x += w * static_cast<double>(input[b * kBlock + i]);
            y += w * static_cast<double>(output[b * kBlock + i]);
        }
        // Multiplying by the conjugate of the input keeps the part of the output that follows it,
        // while unrelated leakage averages out. The sum over the input power is the gain at 7 kHz,
        // and -3.01 dB means an amplitude of about 0.707.
        cross += y * std::conj(x);
        power += std::norm(x);
    }
    EXPECT_NEAR(20.0 * std::log10(std::abs(cross) / power), -3.01, 0.15);
}

TEST_F(LowPassTest, BypassLeavesSamplesUntouchedForVoicesAndMotion) {
    for (uint8_t motion : {0, 1}) {
        // One value sits on the bypass limit and one far below the range; both must return the
        // samples bit for bit.
        for (float value : {0.1f, -20.0f}) {
            SCOPED_TRACE(testing::Message() << "motion " << int(motion) << " value " << value);
            CAuVoiceLowPass filter;
            ASSERT_EQ(filter.Init(0x3, motion), AU_Success);
            EXPECT_EQ(filter.KernelKind(), 1);
            filter.SetValue(value);
            LowPassPlanes planes(0x3, 256);
            LowPassNoise noise;
            for (float& s : planes.samples) s = noise.Next();
            const std::vector<float> before = planes.samples;
            filter.Process(planes.buffer);
            EXPECT_EQ(planes.samples, before);
        }
    }
}

TEST_F(LowPassTest, GlideFromZeroToFiftyStepsOncePerBlock) {
    CAuVoiceLowPass filter;
    ASSERT_EQ(filter.Init(0x4, 0), AU_Success);
    filter.SetValue(0.0f);
    // The first value after Init is taken at once; only this second one starts a glide, with its
    // step count at 0.
    filter.SetValue(50.0f);
    EXPECT_EQ(filter.Filter().steps, 0u);
    filter.SetValue(50.0f);  // the same value again does not restart the glide
    EXPECT_EQ(filter.Filter().steps, 0u);

    LowPassPlanes planes(0x4, 256);
    LowPassNoise noise;
    for (float& s : planes.samples) s = noise.Next();

    // The first block runs at 50/8, the second at 12.5, from silent state.
    std::vector<float> expected = planes.samples;
    AuLowPassFilter reference;
    // Kept across both blocks, since new coefficients must not reset the filter's memory.
    float state[4] = {};
    for (uint32_t block = 0; block < 2; ++block) {
        float cutoff = 0.0f;
        ASSERT_FALSE(LowPassValueToCutoff(6.25f * (block + 1), 0, cutoff));
        AuLowPassCoefficients(cutoff, reference);
        FilterChannel(reference, state, expected.data() + block * 128, 128);
    }
    filter.Process(planes.buffer);
    EXPECT_EQ(planes.samples, expected);

    // Each call restarts from where the last one stopped; step 8 lands on 50.
    const float afterCall[] = {12.5f, 31.25f, 42.96875f + 2.34375f, 50.0f};
    EXPECT_FLOAT_EQ(filter.Filter().currentValue, afterCall[0]);
    for (uint32_t call = 1; call < 4; ++call) {
        filter.Process(planes.buffer);
        EXPECT_FLOAT_EQ(filter.Filter().currentValue, afterCall[call]) << call;
    }
    EXPECT_EQ(filter.Filter().steps, AU_LOWPASS_SETTLED);
}

TEST_F(LowPassTest, EnteringBypassClearsEveryChannelsState) {
    CAuVoiceLowPass filter;
    ASSERT_EQ(filter.Init(0x3F, 0), AU_Success);
    EXPECT_EQ(filter.KernelKind(), 2);
    filter.SetValue(60.0f);
    LowPassPlanes planes(0x3F, 256);
    LowPassNoise noise;
    for (float& s : planes.samples) s = noise.Next();
    filter.Process(planes.buffer);
    // Without this the zeros checked at the end would prove nothing. State holds four floats per
    // channel, so index 22 belongs to the sixth.
    EXPECT_NE(filter.State()[5 * 4 + 2], 0.0f);  // the LFE plane was filtered too

    filter.SetValue(0.0f);
    // Four calls of two steps are just enough: the value ends at 45, 22.5, 5.625 and 0, and step 7
    // is still near 0.7, above the bypass limit.
    for (int call = 0; call < 4; ++call) filter.Process(planes.buffer);
    EXPECT_EQ(filter.Filter().bypass, 1);
    for (uint32_t i = 0; i < 6 * 4; ++i) EXPECT_EQ(filter.State()[i], 0.0f) << i;
}

TEST_F(LowPassTest, ShortBuffersGiveTheSameSamplesAsOneLongOne) {
    AuLowPassFilter coefficients;
    float cutoff = 0.0f;
    ASSERT_FALSE(LowPassValueToCutoff(45.0f, 0, cutoff));
    AuLowPassCoefficients(cutoff, coefficients);
    LowPassNoise noise;
    std::vector<float> whole(23);
    for (float& s : whole) s = noise.Next();
    std::vector<float> pieces = whole;
    float stateWhole[4] = {}, statePieces[4] = {};
    FilterChannel(coefficients, stateWhole, whole.data(), 23);
    // Seven pieces of 3 and a last one of 2, each going on from the state the previous one left.
    for (uint32_t first = 0; first < 23; first += 3)
        FilterChannel(coefficients, statePieces, pieces.data() + first, std::min(3u, 23 - first));
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(std::memcmp(stateWhole, statePieces, sizeof(stateWhole)), 0);
}

// Kernels that run channels side by side must give each plane exactly what
// the one-channel filter gives it, settled and gliding.
TEST_F(LowPassTest, MultiChannelKernelsMatchTheOneChannelFilterPerPlane) {
    for (const uint32_t mask : {0x3u, 0x7u, 0x3Fu}) {
        for (const bool glide : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " glide " << glide);
            const uint32_t channels = static_cast<uint32_t>(std::popcount(mask));
            LowPassPlanes planes(mask, 300);
            LowPassNoise noise;
            for (float& s : planes.samples) s = noise.Next();
            const std::vector<float> input = planes.samples;
            CAuVoiceLowPass filter;
            ASSERT_EQ(filter.Init(mask, 0), AU_Success);
            (void)filter.SetValue(40.0f);
            if (glide) (void)filter.SetValue(60.0f);
            // Copied before Process, which moves the step count and the current value that the
            // reference run has to start from.
            const AuLowPassFilter before = filter.Filter();
            (void)filter.Process(planes.buffer);

            // The same run, one plane at a time through FilterChannel.
            std::vector<float> expected = input;
            // A gliding run of 300 frames splits into 128, 128 and 44, so the short last block
            // takes a step too: 42.5, 45 and 47.5 on the way from 40 to 60. A settled run is one
            // piece.
            const uint32_t step = glide ? AuLowPassStepFrames() : 300;
            for (uint32_t c = 0; c < channels; ++c) {
                // Every channel starts again from the same snapshot, because all planes share one
                // glide.
                AuLowPassFilter coefficients = before;
                float state[4] = {};
                for (uint32_t first = 0; first < 300; first += step) {
                    if (glide && coefficients.steps < AU_LOWPASS_SETTLED) {
                        ++coefficients.steps;
                        const float value =
                            coefficients.steps == AU_LOWPASS_SETTLED
                                ? coefficients.targetValue
                                : before.currentValue +
                                      static_cast<float>(coefficients.steps) *
                                          (before.targetValue - before.currentValue) * 0.125f;
                        float cutoff = 0.0f;
                        ASSERT_FALSE(LowPassValueToCutoff(value, 0, cutoff));
                        AuLowPassCoefficients(cutoff, coefficients);
                    }
                    FilterChannel(coefficients, state, expected.data() + c * 300 + first,
                                  std::min(step, 300 - first));
                }
                // The states must match as well, or the next buffer would drift apart even though
                // this one agrees.
                for (uint32_t s = 0; s < 4; ++s)
                    EXPECT_EQ(filter.State()[c * 4 + s], state[s]) << "channel " << c;
            }
            EXPECT_EQ(planes.samples, expected);
        }
    }
}

}  // namespace
