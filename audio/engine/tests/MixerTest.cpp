// Mixing kernels: gain ramps, zero gains, the stereo fold and the other bus
// layouts, the interleaved writers and the 16-bit conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/engine/objects/Mixer.h"

namespace {

// A step of 1/256 is exact in a float, so many tests can compare ramped gains with no tolerance.
constexpr uint16_t kMixFrames = 256;

// Planar storage of one buffer record.
struct MixPlanes {
    // Plane p starts at sample p * frames. The buffer points into samples, so a copy of this
    // struct has its own samples but a buffer that still points at the original's; read a copy
    // through samples.
    std::vector<float> samples;
    AuMixBuffer buffer;
    MixPlanes(AuChannelMask mask, uint16_t frames, float fill = 0.0f)
        : samples(static_cast<size_t>(std::popcount(mask)) * frames, fill) {
        buffer.data = samples.data();
        buffer.channelMask = mask;
        buffer.maxFrames = frames;
    }
};

// Per input channel: the gains the buffer starts on and those it heads for.
struct MixGains {
    std::vector<AuSpeakerVector> next;
    std::vector<AuSpeakerVector> previous;
    // Each call adds the next input channel: from goes into previous, to into next. Speakers a
    // list leaves out stay at zero, as the new vectors are value-initialised. The result refers to
    // this object, so a chain begun on a temporary must be copied into a value within the same
    // statement.
    MixGains& Channel(std::initializer_list<float> from, std::initializer_list<float> to) {
        previous.emplace_back();
        next.emplace_back();
        std::copy(from.begin(), from.end(), previous.back().values);
        std::copy(to.begin(), to.end(), next.back().values);
        return *this;
    }
};

// With ==, 0 and -0 would pass as equal and a NaN would not equal itself; comparing the bytes
// settles both.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Init sets the length that ramps are spread over, so the buffers given to this mixer are 256
// frames long.
CAuMixer MixerOf256() {
    CAuMixer mixer;
    mixer.Init(kMixFrames);
    return mixer;
}

}  // namespace

TEST(MixerRamp, RisingGainGivesFrameOver256) {
    std::vector<float> source(kMixFrames, 1.0f);
    std::vector<float> destination(kMixFrames, 0.0f);
    MixerOf256().MixChannel(source.data(), destination.data(), 0.0f, 1.0f / kMixFrames);
    // The gain is applied before it is stepped, so frame 0 gets 0 and frame 255 gets 255/256, not
    // 1.
    for (uint32_t i = 0; i < kMixFrames; ++i) {
        ASSERT_EQ(destination[i], static_cast<float>(i) / kMixFrames) << "frame " << i;
    }
}

TEST(MixerRamp, AddsIntoTheDestinationAndHoldsAConstantGain) {
    std::vector<float> source(kMixFrames);
    std::vector<float> destination(kMixFrames);
    for (uint32_t i = 0; i < kMixFrames; ++i) {
        // Small whole numbers from -3 to 3 keep each result exact: 0.5 - 3 * 0.25 = -0.25.
        source[i] = static_cast<float>(i % 7) - 3.0f;
        destination[i] = 0.5f;
    }
    MixerOf256().MixChannel(source.data(), destination.data(), 0.25f, 0.0f);
    for (uint32_t i = 0; i < kMixFrames; ++i) ASSERT_EQ(destination[i], 0.5f + source[i] * 0.25f);
}

// The gain of a voice leaving previous at frame 0 reaches next exactly one
// step past the buffer: the following buffer starts there without a jump.
TEST(MixerRamp, VoiceGainEndsOneStepShortOfNext) {
    MixPlanes voice(0x4, kMixFrames, 1.0f);
    MixPlanes bus(0x3, kMixFrames);
    const MixGains gains = MixGains().Channel({0.5f, 0.0f}, {1.0f, 0.0f});
    MixerOf256().MixMonoToStereo(voice.buffer, gains.next[0], gains.previous[0], bus.buffer);
    const float step = 0.5f / kMixFrames;
    EXPECT_EQ(bus.buffer.Plane(0)[0], 0.5f);
    // 0.5 + 255 * step is the same as 1 - step, about 0.998.
    EXPECT_EQ(bus.buffer.Plane(0)[kMixFrames - 1], 1.0f - step);
    EXPECT_EQ(bus.buffer.validFrames, kMixFrames);
}

TEST(MixerRamp, SseAndPortableFormsAgreeBitForBit) {
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    const struct {
        float gain;
        float increment;
    } rows[] = {{0.0f, 1.0f / 256}, {0.3f, 0.0f}, {0.9f, -0.0013f}, {0.1234f, 0.000777f}};
    // 13 frames do not fill whole four-float SSE registers, so the leftover frames are compared
    // too.
    for (uint32_t frames : {256u, 24u, 13u}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << frames << " frames, gain " << row.gain
                                            << " increment " << row.increment);
            std::vector<float> source(frames);
            std::vector<float> start(frames);
            for (uint32_t i = 0; i < frames; ++i) {
                source[i] = sample(random);
                start[i] = sample(random);
            }
            // The kernels add into their destination, so both must start from the same contents.
            std::vector<float> portable = start;
            std::vector<float> sse = start;
            AuMixChannelPortable(source.data(), portable.data(), frames, row.gain, row.increment);
            AuMixChannelSse2(source.data(), sse.data(), frames, row.gain, row.increment);
            for (uint32_t i = 0; i < frames; ++i) ASSERT_TRUE(SameBits(portable[i], sse[i])) << i;
        }
    }
}

// A plane with no gain before or after is not written at all: negative
// zeros in it stay negative zeros and a NaN in the source does not spread.
TEST(MixerVoice, ZeroGainsLeavePlanesUntouched) {
    // A NaN source and planes of -0 both give away a needless write: 0 * NaN is NaN, and -0 + 0 is
    // +0.
    MixPlanes voice(0x4, kMixFrames, std::numeric_limits<float>::quiet_NaN());
    MixPlanes bus(0x3F, kMixFrames, -0.0f);
    MixPlanes before = bus;
    // This is the one frame with a real sample, so the centre plane is checked there: 1 * 0.5 =
    // 0.5.
    voice.buffer.data[3] = 1.0f;
    const MixGains centreOnly = MixGains().Channel({0, 0, 0.5f}, {0, 0, 0.5f});
    MixerOf256().MixMonoTo51(voice.buffer, centreOnly.next[0], centreOnly.previous[0], bus.buffer);
    for (uint32_t plane = 0; plane < 6; ++plane) {
        if (plane == AuSpeaker_Center) continue;
        EXPECT_EQ(std::memcmp(bus.buffer.Plane(plane), before.samples.data() + plane * kMixFrames,
                              kMixFrames * sizeof(float)),
                  0)
            << "plane " << plane;
    }
    EXPECT_EQ(bus.buffer.Plane(AuSpeaker_Center)[3], 0.5f);
}

TEST(MixerVoice, StereoVoiceThroughUnitGainsPassesUnchanged) {
    MixPlanes voice(0x3, kMixFrames);
    for (uint32_t i = 0; i < kMixFrames; ++i) {
        voice.buffer.Plane(0)[i] = std::sin(0.05f * static_cast<float>(i));
        voice.buffer.Plane(1)[i] = std::cos(0.03f * static_cast<float>(i));
    }
    MixPlanes bus(0x3, kMixFrames);
    // Each channel goes to its own side at a constant gain of 1, and adding to zeroed planes
    // leaves the values as they were.
    const MixGains gains = MixGains().Channel({1, 0}, {1, 0}).Channel({0, 1}, {0, 1});
    MixerOf256().MixToBus(voice.buffer, gains.next.data(), gains.previous.data(), bus.buffer);
    EXPECT_EQ(bus.samples, voice.samples);
}

// Into a stereo bus each side takes its front gain plus half the power of
// the centre and its rear speaker; LFE is dropped.
TEST(MixerVoice, FoldIntoStereoKeepsPower) {
    MixPlanes voice(0x4, kMixFrames, 1.0f);
    MixPlanes bus(0x3, kMixFrames);
    const MixGains gains = MixGains().Channel({0.6f, 0.0f, 0.8f, 0.4f, 0.2f, 1.0f},
                                              {0.6f, 0.0f, 0.8f, 0.4f, 0.2f, 1.0f});
    MixerOf256().MixToBus(voice.buffer, gains.next.data(), gains.previous.data(), bus.buffer);
    // Powers are summed under the root: left is sqrt(0.76), about 0.872, and right is sqrt(0.34),
    // about 0.583. The LFE gain of 1 would show at once if it were counted.
    const float left = std::sqrt(0.36f + (0.64f + 0.16f) * 0.5f);
    const float right = std::sqrt(0.0f + (0.64f + 0.04f) * 0.5f);
    // Steps of 51 take in both the first frame and the last, 255.
    for (uint32_t i = 0; i < kMixFrames; i += 51) {
        EXPECT_FLOAT_EQ(bus.buffer.Plane(0)[i], left);
        EXPECT_FLOAT_EQ(bus.buffer.Plane(1)[i], right);
    }
}

TEST(MixerVoice, FoldRampsFromThePreviousFoldToTheNext) {
    MixPlanes voice(0x4, kMixFrames, 1.0f);
    MixPlanes bus(0x3, kMixFrames);
    // Only the centre: each side gets sqrt(c^2 / 2).
    const MixGains gains = MixGains().Channel({0, 0, 0.0f}, {0, 0, 1.0f});
    MixerOf256().MixToBus(voice.buffer, gains.next.data(), gains.previous.data(), bus.buffer);
    const float next = std::sqrt(0.5f);
    EXPECT_EQ(bus.buffer.Plane(0)[0], 0.0f);
    // Each end is folded first and the ramp runs straight between the results, 0 and 0.707, so
    // halfway gives 0.354.
    EXPECT_FLOAT_EQ(bus.buffer.Plane(0)[128], next * 0.5f);
    EXPECT_FLOAT_EQ(bus.buffer.Plane(1)[255], next * 255.0f / 256.0f);
}

TEST(MixerVoice, EachBusLayoutTakesItsSpeakers) {
    // Speaker k's gain is (k + 1) / 10; plane p of the bus must carry the
    // gain of the speaker it stands for.
    const MixGains gains = MixGains().Channel({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
                                              {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    // Bus planes are packed without gaps: mask 0x33 has no centre or LFE, so its plane 2 carries
    // speaker 3 with gain 0.4.
    const struct {
        AuChannelMask mask;
        std::vector<float> planeGains;
    } rows[] = {
        {0x33, {0.1f, 0.2f, 0.4f, 0.5f}},
        {0x3F, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
        {0x7, {0.0f, 0.0f, 0.0f}},  // not a bus layout: nothing mixed
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "bus mask 0x" << std::hex << row.mask);
        MixPlanes voice(0x4, kMixFrames, 1.0f);
        MixPlanes bus(row.mask, kMixFrames);
        MixerOf256().MixToBus(voice.buffer, gains.next.data(), gains.previous.data(), bus.buffer);
        for (uint32_t plane = 0; plane < row.planeGains.size(); ++plane)
            EXPECT_EQ(bus.buffer.Plane(plane)[17], row.planeGains[plane]) << "plane " << plane;
    }
}

TEST(MixerVoice, MultichannelVoiceAddsEveryChannel) {
    MixPlanes voice(0x3, kMixFrames);
    std::fill_n(voice.buffer.Plane(0), kMixFrames, 1.0f);
    std::fill_n(voice.buffer.Plane(1), kMixFrames, 2.0f);
    MixPlanes bus(0x3F, kMixFrames);
    const MixGains gains =
        MixGains().Channel({0, 0, 0.5f}, {0, 0, 0.5f}).Channel({0, 0, 0.25f}, {0, 0, 0.25f});
    MixerOf256().MixToBus(voice.buffer, gains.next.data(), gains.previous.data(), bus.buffer);
    // 1 * 0.5 + 2 * 0.25 = 1: the second channel adds to the plane and does not replace the first.
    EXPECT_EQ(bus.buffer.Plane(AuSpeaker_Center)[40], 1.0f);
}

TEST(MixerOutput, StereoFramesInterleaveWithTheirRamps) {
    MixPlanes bus(0x3, kMixFrames);
    std::fill_n(bus.buffer.Plane(0), kMixFrames, 1.0f);
    std::fill_n(bus.buffer.Plane(1), kMixFrames, -1.0f);
    MixPlanes out(0x3, kMixFrames, 9.0f);  // written, not added to
    // The writer takes next before previous; swapped, the left ramp would fall instead of rise.
    AuSpeakerVector previous{{0.0f, 0.5f}};
    AuSpeakerVector next{{1.0f, 0.5f}};
    MixerOf256().WriteStereoOutput(bus.buffer, next, previous, out.buffer);
    for (uint32_t i = 0; i < kMixFrames; ++i) {
        ASSERT_EQ(out.samples[2 * i], static_cast<float>(i) / kMixFrames) << i;
        ASSERT_EQ(out.samples[2 * i + 1], -0.5f) << i;
    }
    EXPECT_EQ(out.buffer.validFrames, kMixFrames);
}

TEST(MixerOutput, FiveOneFramesPutLfeFourth) {
    MixPlanes bus(0x3F, kMixFrames);
    for (uint32_t plane = 0; plane < 6; ++plane)
        std::fill_n(bus.buffer.Plane(plane), kMixFrames, static_cast<float>(plane + 1));
    MixPlanes out(0x3F, kMixFrames);
    AuSpeakerVector gains{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f}};
    // The planes keep the LFE last, at index 5, while the frames want it fourth, so the two rear
    // channels move back one place.
    MixerOf256().Write51Output(bus.buffer, gains, gains, out.buffer);
    const float frame[6] = {1.0f, 2.0f, 3.0f, 3.0f, 4.0f, 5.0f};  // FL FR C LFE(6 x 0.5) RL RR
    for (uint32_t i : {0u, 100u, 255u}) {
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(out.samples[6 * i + k], frame[k]) << i << "/" << k;
    }
}

TEST(MixerInt16, RoundsAndSaturatesAlikeInBothForms) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float cases[32] = {
        0.0f,         1.0f,         -1.0f,         2.0f,      -2.0f, 0.5f,   -0.5f,  1e-6f,
        nan,          1e20f,        -1e20f,        0.25f,     0.75f, -0.75f, 0.999f, -0.999f,
        1.5f / 32767, 2.5f / 32767, -1.5f / 32767, 3.0f,      -3.0f, 0.1f,   0.2f,   0.3f,
        65540.0f,     -65540.0f,    1.00002f,      -1.00002f, 0.6f,  0.7f,   0.8f,   0.9f};
    int16_t portable[32];
    int16_t sse[32];
    // The large inputs matter because scaling can pass the 32-bit integer range: 65540 * 32767 is
    // just above 2^31. SSE's conversion gives the lowest integer there, so a positive value has to
    // be limited beforehand to end at 32767.
    AuFloatToInt16Portable(32, portable, cases);
    AuFloatToInt16Sse2(32, sse, cases);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(portable[i], sse[i]) << "case " << i;
    // Samples are scaled by 32767, so -1 gives -32767, and -32768 takes an input below -1, such as
    // -2. Checking the portable results is enough, as the loop above has compared the SSE ones
    // with them.
    const struct {
        uint32_t index;
        int16_t expected;
    } known[] = {{0, 0},      {1, 32767}, {2, -32767}, {3, 32767},
                 {4, -32768}, {5, 16384}, {6, -16384}};  // 16383.5: ties go to even
    for (const auto& row : known)
        EXPECT_EQ(portable[row.index], row.expected) << "case " << row.index;
}
