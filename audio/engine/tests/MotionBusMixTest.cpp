// One motion bus taking voices: which planes feed which, LFE left out, and
// sums that equal adding each input channel in turn.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/core/MotionRouting.h"

namespace {

// Planar storage the test owns, so no buffer cache is needed.
struct MotionPlanes {
    std::vector<float> samples;
    AuMixBuffer buffer;
    MotionPlanes(AuChannelMask mask, uint16_t frames) : samples(AuChannelCount(mask) * frames) {
        buffer.data = samples.data();
        buffer.channelMask = mask;
        buffer.maxFrames = frames;
        buffer.validFrames = frames;
        buffer.state = AU_DataReady;
    }
};

// Values whose sums round differently when added in another order.
float Sample(uint32_t channel, uint32_t i) {
    return 0.1f * static_cast<float>(channel + 1) + 1e-3f * static_cast<float>(i % 37) -
           3.3e-5f * static_cast<float>(i % 11);
}

TEST(MotionBusMix, EachOutputAddsTheInputChannelsInTurnWithoutLfe) {
    struct Row {
        const char* name;
        AuChannelMask voiceMask;
        AuChannelMask busMask;
        uint16_t voiceFrames;
    };
    const Row rows[] = {
        {"3.1 into stereo", 0x0F, 0x03, 37},  // FL FR C LFE: LFE carries no gains
        {"5.1 into quad", 0x3F, 0x33, 40},
        {"mono into stereo", 0x04, 0x03, 40},
        {"stereo into 5.1, short voice", 0x03, 0x3F, 19},
    };
    // Mask bits and speaker lanes of the six planes, in plane order.
    const AuChannelMask planeBits[6] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x8};
    const uint32_t planeLanes[6] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight, AuSpeaker_Center,
                                    AuSpeaker_RearLeft,  AuSpeaker_RearRight,  AuSpeaker_Lfe};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MotionPlanes voice(row.voiceMask, 40);
        voice.buffer.validFrames = row.voiceFrames;
        for (uint32_t c = 0; c < AuChannelCount(row.voiceMask); ++c) {
            for (uint32_t i = 0; i < 40; ++i) voice.samples[c * 40 + i] = Sample(c, i);
        }
        AuVoiceGains gains{};
        for (uint32_t in = 0; in < AuVoiceGains::kMaxChannels; ++in) {
            for (uint32_t lane = 0; lane < 6; ++lane)
                gains.next[in].values[lane] = (in + lane) % 3 == 1 ? 0.0f : 0.3f + 0.07f * in;
        }
        AuMotionBus bus;
        MotionPlanes storage(row.busMask, 40);
        bus.buffer = storage.buffer;
        bus.buffer.validFrames = 0;
        for (float& s : storage.samples) s = 0.01f;
        std::vector<float> expected = storage.samples;

        // Twice, so the second voice lands on the first one's sums.
        for (int pass = 0; pass < 2; ++pass) {
            bus.Mix(voice.buffer, gains);
            uint32_t in = 0;
            uint32_t plane = 0;
            for (uint32_t inPlane = 0; inPlane < 6; ++inPlane) {
                if ((row.voiceMask & planeBits[inPlane]) == 0) continue;
                const float* from = voice.samples.data() + 40 * plane++;
                if (planeBits[inPlane] == 0x8) continue;
                uint32_t out = 0;
                for (uint32_t outPlane = 0; outPlane < 6; ++outPlane) {
                    if ((row.busMask & planeBits[outPlane]) == 0) continue;
                    const float gain = gains.next[in].values[planeLanes[outPlane]];
                    float* to = expected.data() + 40 * out++;
                    if (gain == 0.0f) continue;
                    for (uint32_t i = 0; i < row.voiceFrames; ++i) to[i] += from[i] * gain;
                }
                ++in;
            }
        }
        EXPECT_EQ(storage.samples, expected);
        EXPECT_EQ(bus.buffer.validFrames, row.voiceFrames);
        EXPECT_EQ(bus.buffer.state, AU_DataReady);
    }
}

}  // namespace
