// The pitch stage's kernels and its step, ramp and kernel choice.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/objects/PitchKernels.h"
#include "audio/engine/tests/EngineFixture.h"

namespace {

// Storage for one buffer; 16-bit samples are stored in the float block.
struct KernelBuffer {
    std::vector<float> storage;
    AuMixBuffer buffer;

    // Six floats per frame hold the widest layout used here, 5.1, and 8 more lie behind them as a
    // margin. Each slot starts at -99, which no expected sample equals, so a slot the kernel
    // skipped or a stray write shows up in a comparison. The buffer points into this object's own
    // storage, so a copied KernelBuffer would still point at the original's samples.
    KernelBuffer(uint32_t mask, uint16_t frames) : storage(frames * 6 + 8, -99.0f) {
        buffer.data = storage.data();
        buffer.channelMask = mask;
        buffer.maxFrames = frames;
    }
    // The integers are packed interleaved at the front of the float block, two to a float slot,
    // and must fit into it. The sample count has to be a multiple of the channel count: 10 samples
    // at 2 channels make 5 valid frames.
    void Fill16(const std::vector<int16_t>& samples, uint32_t channels) {
        std::memcpy(storage.data(), samples.data(), samples.size() * sizeof(int16_t));
        buffer.validFrames = static_cast<uint16_t>(samples.size() / channels);
    }
    // Fits planar output only; interleaved floats have to be read from storage, at frame times
    // channel count plus channel.
    float At(uint32_t plane, uint32_t frame) const { return buffer.Plane(plane)[frame]; }
};

// Only 32 bits gives float planes. Any other depth becomes interleaved integers, including the 24
// bits that a later test expects Init to refuse.
AuAudioFormat PitchFormat(uint32_t rate, uint32_t mask, uint32_t bits) {
    AuAudioFormat format;
    AuSampleFormat(format, rate, mask, bits, 0, bits == 32 ? AU_FLOAT : AU_INT,
                   bits == 32 ? AU_NONINTERLEAVED : AU_INTERLEAVED);
    return format;
}

// A pitch set straight after Init takes effect at once, so the current and target steps come back
// equal; a later SetPitch to another pitch ramps. The check is an EXPECT because gtest's ASSERT
// macros return without a value and cannot be used in a function that returns one.
CAuPitchResampler MakeResampler(uint32_t sourceRate, uint32_t mask, uint32_t bits, float cents,
                                uint32_t outputRate = 48000) {
    CAuPitchResampler resampler;
    EXPECT_EQ(resampler.Init(PitchFormat(sourceRate, mask, bits), outputRate), AU_Success);
    resampler.SetPitch(cents);
    return resampler;
}

// The sum is cut to 16 bits, so start + stride * (count - 1) has to stay within 32767. With 8,
// 1000 and 1000 it runs from 1000 to 8000.
std::vector<int16_t> PitchRamp16(uint32_t count, int16_t start, int16_t stride) {
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(start + stride * i);
    return samples;
}

// Calls the kernel directly, since Execute would take the copy path for this rate and pitch. Index
// 8 plus the format number picks the fixed-step kernel, the format number alone the copy kernel.
TEST(PitchKernels, UnityStepInterpolationReproducesTheInputFrameByFrame) {
    CAuPitchResampler rs = MakeResampler(48000, 0x3, 16, 0.0f);
    rs.currentStep = rs.targetStep = AU_PITCH_UNITY_STEP;  // fixed-step kernel at step 1.0
    KernelBuffer in(0x3, 16), out(0x3, 16);
    const std::vector<int16_t> samples = {100, -100, 32767, -32768, 5, 6, 7, 8, -1, 1};
    in.Fill16(samples, 2);
    // Positions are 16.16 fixed point, with 0 on the history frame and 1.0 on the first input
    // frame, so a fresh resampler begins on real input and not on the history.
    ASSERT_EQ(rs.readPosition, AU_PITCH_UNITY_STEP);

    // The last frame sits at the end of the input: it is consumed into the
    // history and comes out first from the next buffer.
    EXPECT_EQ(AuGetPitchKernel(8 + 1)(in.buffer, out.buffer, 16, rs), AU_DataNeeded);
    EXPECT_EQ(out.buffer.validFrames, 4);
    EXPECT_EQ(rs.outputOffset, 4u);
    EXPECT_EQ(in.buffer.validFrames, 0);
    EXPECT_EQ(rs.inputOffset, 0u);
    // Four steps of 1.0 take the position from 1.0 to 5.0; taking off the five consumed frames
    // leaves 0, the history frame itself.
    EXPECT_EQ(rs.readPosition, 0u);
    EXPECT_EQ(rs.previous.i16[0], -1);
    EXPECT_EQ(rs.previous.i16[1], 1);

    // One more frame gives the held frame -1, 1 the right-hand neighbour it was waiting for. It
    // goes out as the fifth frame, behind the four already written.
    in.Fill16({77, 78}, 2);
    EXPECT_EQ(AuGetPitchKernel(8 + 1)(in.buffer, out.buffer, 16, rs), AU_DataNeeded);
    EXPECT_EQ(out.buffer.validFrames, 5);
    for (uint32_t f = 0; f < 5; ++f) {
        EXPECT_FLOAT_EQ(out.At(0, f), samples[2 * f] / 32768.0f) << f;
        EXPECT_FLOAT_EQ(out.At(1, f), samples[2 * f + 1] / 32768.0f) << f;
    }
}

TEST(PitchKernels, OctaveDownCarriesTheLastFrameIntoTheNextInputBuffer) {
    CAuPitchResampler rs = MakeResampler(24000, 0x4, 16, 0.0f);  // 24 kHz source: step 0.5
    ASSERT_EQ(rs.currentStep, 0x8000u);
    ASSERT_EQ(rs.state, AU_PITCH_STATE_FIXED);
    rs.framesWanted = 64;
    rs.previous.i16[0] = 0;
    KernelBuffer out(0x4, 64);
    const std::vector<int16_t> signal = PitchRamp16(8, 1000, 1000);  // 1000..8000

    for (uint32_t half = 0; half < 2; ++half) {
        KernelBuffer in(0x4, 4);
        in.Fill16({signal.begin() + 4 * half, signal.begin() + 4 * half + 4}, 1);
        EXPECT_EQ(rs.Execute(in.buffer, out.buffer), AU_DataNeeded);
        EXPECT_EQ(in.buffer.validFrames, 0);
    }
    // Position 1.0 starts on frame 0; every input frame gives two output frames,
    // the second halfway to the next frame, across the buffer boundary too.
    ASSERT_EQ(out.buffer.validFrames, 14);
    // Positions 1.0 to 7.5 in steps of 0.5 have a right-hand neighbour, 14 in all: 6 from the
    // first buffer and 8 from the second. Output 6 is the held sample 4000, and output 7 is 4500,
    // halfway from the history to the 5000 that opens the second buffer.
    for (uint32_t f = 0; f < 14; ++f) {
        const float expected = (1000.0f + 500.0f * f) / 32768.0f;
        EXPECT_FLOAT_EQ(out.At(0, f), expected) << f;
    }
}

TEST(PitchKernels, FullOutputReportsReadyAndKeepsTheRestOfTheInput) {
    CAuPitchResampler rs = MakeResampler(48000, 0x4, 32, 0.0f);
    KernelBuffer in(0x4, 10), out(0x4, 4);
    for (uint32_t f = 0; f < 10; ++f) in.buffer.Plane(0)[f] = static_cast<float>(f);
    in.buffer.validFrames = 10;
    rs.framesWanted = 40;  // more than the buffer holds: its 4 frames are the limit
    EXPECT_EQ(rs.Execute(in.buffer, out.buffer), AU_DataReady);
    EXPECT_EQ(out.buffer.validFrames, 4);
    // A full buffer resets the output offset, so the next call writes from the front again;
    // validFrames tells how much there is to take.
    EXPECT_EQ(rs.outputOffset, 0u);
    EXPECT_EQ(in.buffer.validFrames, 6);
    // The input is not moved down. The offset counts the 4 frames used and the second call goes on
    // from there to 8, so the same buffer has to be passed again, untouched.
    EXPECT_EQ(rs.inputOffset, 4u);
    EXPECT_EQ(rs.Execute(in.buffer, out.buffer), AU_DataReady);
    EXPECT_FLOAT_EQ(out.At(0, 0), 4.0f);
    EXPECT_EQ(rs.inputOffset, 8u);
}

TEST(PitchKernels, SixChannelSixteenBitMovesLfeToTheLastPlane) {
    // Interleaved order: left, right, centre, LFE, rear left, rear right.
    const std::vector<int16_t> frame = {1, 2, 3, 4, 5, 6};
    // Each value encodes its channel and frame, so a mix-up of either is seen: channel index 4 of
    // frame 2 holds 502.
    std::vector<int16_t> samples;
    for (int16_t f = 0; f < 3; ++f)
        for (int16_t s : frame) samples.push_back(static_cast<int16_t>(s * 100 + f));
    // Indexed by interleaved channel: index 3, the LFE, goes to plane 5, and the two rear channels
    // move down to planes 3 and 4.
    const uint32_t expectedPlane[] = {0, 1, 2, 5, 3, 4};

    struct Case {
        const char* what;
        bool throughCopy;  // step 1.0: interleaved convert, then de-interleave
    };
    for (const Case& c : {Case{"fixed step", false}, Case{"copy", true}}) {
        SCOPED_TRACE(c.what);
        CAuPitchResampler rs = MakeResampler(48000, 0x3F, 16, 0.0f);
        rs.currentStep = rs.targetStep = AU_PITCH_UNITY_STEP;
        KernelBuffer in(0x3F, 3), out(0x3F, 3);
        in.Fill16(samples, 6);
        uint32_t frames = 3;
        if (c.throughCopy) {
            std::vector<float> interleaved(18);
            // Keeps the limits and mask of the output but writes to a separate block, because the
            // copy kernel leaves interleaved floats that AuDeinterleaveFloat must then spread over
            // the real planes.
            AuMixBuffer staging = out.buffer;
            staging.data = interleaved.data();
            ASSERT_EQ(AuGetPitchKernel(3)(in.buffer, staging, 3, rs), AU_DataReady);
            AuDeinterleaveFloat(interleaved.data(), out.buffer, 3);
            std::vector<float> back(18);
            AuInterleaveFloat(out.buffer, back.data(), 3);
            EXPECT_EQ(back, interleaved);
        } else {
            // The last frame waits in the history for the next input.
            ASSERT_EQ(AuGetPitchKernel(8 + 3)(in.buffer, out.buffer, 3, rs), AU_DataNeeded);
            // The third frame was not written and still holds the fill value, so it is left out of
            // the comparison.
            frames = 2;
        }
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t j = 0; j < 6; ++j)
                EXPECT_FLOAT_EQ(out.At(expectedPlane[j], f), samples[f * 6 + j] / 32768.0f)
                    << "frame " << f << " channel " << j;
    }
}

TEST(PitchKernels, Sse2CopyKernelsMatchThePortableOnes) {
    if (AuGetSse2CopyKernel(0) == nullptr) GTEST_SKIP() << "no SSE2 on this build";
    // The seed is fixed, so a combination that fails will fail again on the next run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const uint32_t masks[] = {0x4, 0x3, 0xB, 0x3F};
    for (uint32_t format = 0; format < 4; ++format) {
        // 1, 7 and 37 are odd, so a kernel that works on several samples at a time has leftovers
        // to handle; 256 gives it a long run.
        for (uint32_t frames : {1u, 7u, 37u, 256u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " frames " << frames);
            const uint32_t channels = std::popcount(masks[format]);
            std::vector<int16_t> samples(frames * channels);
            for (int16_t& s : samples) s = static_cast<int16_t>(sample(random));
            std::vector<float> results[2];
            for (int variant = 0; variant < 2; ++variant) {
                CAuPitchResampler rs = MakeResampler(48000, masks[format], 16, 0.0f);
                rs.outputOffset = 3;  // unaligned output
                KernelBuffer in(masks[format], static_cast<uint16_t>(frames)),
                    out(masks[format], static_cast<uint16_t>(frames + 3));
                in.Fill16(samples, channels);
                AuPitchKernel kernel =
                    variant == 0 ? AuGetPortablePitchKernel(format) : AuGetSse2CopyKernel(format);
                // The third argument is where the output ends, not a number of new frames. From
                // offset 3, the end at frames + 3 is reached just as the input runs out, hence
                // AU_DataReady.
                EXPECT_EQ(kernel(in.buffer, out.buffer, frames + 3, rs), AU_DataReady);
                // The whole block is kept, with the three frames before the offset and the margin
                // behind, so the comparison also catches a write outside the range.
                results[variant] = out.storage;
                EXPECT_EQ(rs.previous.i16[channels - 1], samples.back());
            }
            EXPECT_EQ(results[0], results[1]);
        }
    }
}

TEST(PitchKernels, RampAt24kHzLasts512OutputFrames) {
    CAuPitchResampler rs = MakeResampler(24000, 0x4, 32, 0.0f, 24000);
    // At 48 kHz a ramp takes 1024 output frames. Half the output rate gives divisor 2 and half the
    // frames, so the ramp lasts equally long in time.
    ASSERT_EQ(rs.rateDivisor, 2u);
    ASSERT_EQ(rs.state, AU_PITCH_STATE_COPY);
    rs.SetPitch(1200.0f);
    ASSERT_EQ(rs.state, AU_PITCH_STATE_RAMP);
    // One frame per call makes the number of calls equal to the number of output frames.
    rs.framesWanted = 1;
    KernelBuffer in(0x4, 4000), out(0x4, 1);
    for (uint32_t f = 0; f < 4000; ++f) in.buffer.Plane(0)[f] = static_cast<float>(f);
    in.buffer.validFrames = 4000;
    uint32_t frames = 0;
    while (rs.state == AU_PITCH_STATE_RAMP) {
        ASSERT_EQ(rs.Execute(in.buffer, out.buffer), AU_DataReady);
        ++frames;
        // Ends the test if the ramp never finishes.
        ASSERT_LT(frames, 2000u);
    }
    EXPECT_EQ(frames, 512u);
    EXPECT_EQ(rs.currentStep, 0x20000u);
    // The step grew linearly from 1 to 2 input frames: about 1.5 on average.
    const uint32_t consumed = 4000 - in.buffer.validFrames;
    // 512 frames at 1.5 make 768 input frames; the tolerance of 2 takes up the fractional position
    // and the rounding of the steps.
    EXPECT_NEAR(static_cast<double>(consumed), 512 * 1.5, 2.0);
}

// The step is source rate over output rate times 2^(cents / 1200), in 16.16, so 1200 cents double
// it to 0x20000. Pitch is held within 2400 cents either way: minus infinity gives a quarter step,
// 0x4000. NaN counts as no change of pitch. The copy state needs a step of exactly 1.0, so 44100
// Hz at 0 cents still interpolates.
TEST(PitchResampler, StepsFollowPitchAndRateRatio) {
    struct Case {
        uint32_t sourceRate;
        float cents;
        uint32_t step;
        uint32_t state;
    } cases[] = {
        {48000, 0.0f, 0x10000, AU_PITCH_STATE_COPY},
        {48000, 1200.0f, 0x20000, AU_PITCH_STATE_FIXED},
        {48000, -1200.0f, 0x8000, AU_PITCH_STATE_FIXED},
        {48000, 3000.0f, 0x40000, AU_PITCH_STATE_FIXED},  // clamped to 2400
        {44100, 0.0f, 60211, AU_PITCH_STATE_FIXED},       // 0.91875 x 65536
        {48000, std::numeric_limits<float>::quiet_NaN(), 0x10000, AU_PITCH_STATE_COPY},
        {48000, -std::numeric_limits<float>::infinity(), 0x4000, AU_PITCH_STATE_FIXED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " Hz, " << c.cents << " cents");
        CAuPitchResampler rs = MakeResampler(c.sourceRate, 0x4, 16, c.cents);
        EXPECT_EQ(rs.currentStep, c.step);
        EXPECT_EQ(rs.targetStep, c.step);
        EXPECT_EQ(rs.state, c.state);
    }
}

TEST(PitchResampler, PitchChangeRampsOver1024FramesThenHoldsTheNewStep) {
    CAuPitchResampler rs = MakeResampler(48000, 0x4, 32, 0.0f);
    rs.SetPitch(1200.0f);
    EXPECT_EQ(rs.state, AU_PITCH_STATE_RAMP);
    EXPECT_EQ(rs.currentStep, 0x10000u);
    EXPECT_EQ(rs.targetStep, 0x20000u);
    // Four buffers of 256 frames make exactly the 1024 of the ramp.
    rs.framesWanted = 256;
    KernelBuffer in(0x4, 8000), out(0x4, 256);
    in.buffer.validFrames = 8000;
    std::fill_n(in.buffer.Plane(0), 8000, 0.25f);
    for (int buffer = 0; buffer < 4; ++buffer) {
        EXPECT_EQ(rs.state, AU_PITCH_STATE_RAMP) << buffer;
        EXPECT_EQ(rs.Execute(in.buffer, out.buffer), AU_DataReady);
        // Repeating the pitch already aimed at must not restart the ramp, or the state would still
        // be RAMP after the fourth buffer.
        rs.SetPitch(1200.0f);  // every buffer, as the voice does
    }
    EXPECT_EQ(rs.state, AU_PITCH_STATE_FIXED);
    EXPECT_EQ(rs.currentStep, 0x20000u);

    // A change in mid-ramp freezes the step where the ramp had brought it.
    rs.SetPitch(0.0f);
    // Puts the ramp from 2.0 to 1.0 at its midpoint by hand. The next SetPitch has to start its
    // new ramp to 0.5 from there, at 1.5 or 0x18000.
    rs.rampPosition = 512;
    rs.SetPitch(-1200.0f);
    EXPECT_EQ(rs.currentStep, 0x18000u);
    EXPECT_EQ(rs.targetStep, 0x8000u);
    EXPECT_EQ(rs.rampPosition, 0u);
}

TEST(PitchResampler, FrameCountsAndHistoryConversions) {
    CAuPitchResampler rs = MakeResampler(48000, 0x3, 16, 1200.0f);
    // Step 2.0 uses two input frames per output frame, so 100 output frames need 200 of input, and
    // 100 of input yield 50.
    EXPECT_EQ(rs.OutputToInputFrames(100), 200u);
    EXPECT_EQ(rs.InputToOutputFrames(100), 50u);
    EXPECT_FLOAT_EQ(rs.GetPitchRatio(), 2.0f);

    rs.previous.i16[0] = -32768;
    rs.previous.i16[1] = 16384;
    float saved[6] = {};
    rs.SaveHistory(saved);
    EXPECT_FLOAT_EQ(saved[0], -1.0f);
    EXPECT_FLOAT_EQ(saved[1], 0.5f);
    const float loud[2] = {2.0f, -0.5f};
    rs.RestoreHistory(loud);
    // Restoring multiplies by 32767 and truncates toward zero: 2.0 is held at the 16-bit maximum,
    // and -0.5 gives -16383.5, stored as -16383.
    EXPECT_EQ(rs.previous.i16[0], 32767);
    EXPECT_EQ(rs.previous.i16[1], -16383);
}

TEST(PitchResampler, FormatChangeMovesThePendingOutputBetweenLayouts) {
    // A 16-bit 5.1 source at step 1.0 leaves its output interleaved.
    CAuPitchResampler rs = MakeResampler(48000, 0x3F, 16, 0.0f);
    // Asking for 8 frames with 3 of input leaves the output unfinished when the format changes.
    // The copy path needs no right-hand neighbour, so the 3 frames come out without one being held
    // back.
    rs.framesWanted = 8;
    KernelBuffer in(0x3F, 3), out(0x3F, 8);
    std::vector<int16_t> samples(18);
    for (uint32_t i = 0; i < 18; ++i) samples[i] = static_cast<int16_t>(1000 * (i + 1));
    in.Fill16(samples, 6);
    ASSERT_EQ(rs.Execute(in.buffer, out.buffer), AU_DataNeeded);
    ASSERT_EQ(rs.outputOffset, 3u);

    // The source turns into float planes at a new rate: the three pending
    // frames become planar with LFE last, the history follows as floats.
    ASSERT_EQ(rs.ChangeFormat(PitchFormat(24000, 0x3F, 32), 0.0f, out.buffer, 48000), AU_Success);
    EXPECT_EQ(rs.state, AU_PITCH_STATE_FIXED);
    EXPECT_EQ(rs.currentStep, 0x8000u);
    const uint32_t plane[] = {0, 1, 2, 5, 3, 4};
    for (uint32_t f = 0; f < 3; ++f)
        for (uint32_t j = 0; j < 6; ++j)
            EXPECT_FLOAT_EQ(out.At(plane[j], f), samples[f * 6 + j] / 32768.0f) << f << " " << j;
    // Sample 12 is the first channel of the last frame, 13000. The factor 32767 cancels out, so
    // the expected value is 13000 / 32768.
    EXPECT_FLOAT_EQ(rs.previous.f32[0], samples[12] / 32767.0f * 32767.0f / 32768.0f);

    // And back: step 1.0 on 16-bit again interleaves what is pending.
    ASSERT_EQ(rs.ChangeFormat(PitchFormat(48000, 0x3F, 16), 0.0f, out.buffer, 48000), AU_Success);
    EXPECT_EQ(rs.state, AU_PITCH_STATE_COPY);
    // Goes to storage directly, as the pending frames are interleaved again and frame f starts at
    // float f * 6.
    for (uint32_t f = 0; f < 3; ++f)
        for (uint32_t j = 0; j < 6; ++j)
            EXPECT_FLOAT_EQ(out.storage[f * 6 + j], samples[f * 6 + j] / 32768.0f) << f << " " << j;
    // History goes out over 32768 and comes back over 32767, truncated.
    EXPECT_EQ(rs.previous.i16[0], static_cast<int16_t>(samples[12] / 32768.0f * 32767.0f));
    EXPECT_EQ(rs.ChangeFormat(PitchFormat(0, 0x3F, 16), 0.0f, out.buffer, 48000), AU_InvalidFile);
}

TEST(PitchResampler, RefusesZeroRatesAndFormatsWithoutKernel) {
    struct Case {
        const char* what;
        AuAudioFormat format;
        uint32_t outputRate;
    } cases[] = {
        {"source rate 0", PitchFormat(0, 0x3, 16), 48000},
        {"output rate 0", PitchFormat(48000, 0x3, 16), 0},
        {"24-bit", PitchFormat(48000, 0x3, 24), 48000},
        {"7 channels", PitchFormat(48000, 0x7F, 16), 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAuPitchResampler rs;
        EXPECT_EQ(rs.Init(c.format, c.outputRate), AU_InvalidFile);
        // A refused Init leaves this marker in place of a kernel index. SetPitch has to cope with
        // it, and Execute answers AU_InvalidFile instead of running a kernel.
        EXPECT_EQ(rs.formatIndex, AU_PITCH_NO_KERNEL);
        rs.SetPitch(0.0f);
        rs.framesWanted = 4;
        KernelBuffer in(0x3, 4), out(0x3, 4);
        in.Fill16({1, 2, 3, 4}, 2);
        EXPECT_EQ(rs.Execute(in.buffer, out.buffer), AU_InvalidFile);
    }
    EXPECT_EQ(CAuPitchResampler::SetOutputRate(0), AU_InvalidParameter);
    // The output rate is static, so setting 48000 again below also puts it back for the tests that
    // follow.
    ASSERT_EQ(CAuPitchResampler::SetOutputRate(24000), AU_Success);
    EXPECT_EQ(CAuPitchResampler::OutputRate().bufferMs, 10u);
    EXPECT_EQ(CAuPitchResampler::OutputRate().framesPer128, 64u);
    ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
    EXPECT_EQ(CAuPitchResampler::OutputRate().quarterBufferMs, 1u);
}

class PitchEngineTest : public EngineTest {};

TEST_F(PitchEngineTest, EngineStartSetsTheOutputRateAndPicksTheKernels) {
    platform.sampleRateOption = 1;
    ASSERT_EQ(Start(), AU_Success);
    EXPECT_EQ(CAuPitchResampler::OutputRate().sampleRate, 24000u);
    // Without SSE2 there is nothing to compare. Where the kernel exists, the table entry for
    // stereo 16-bit must be that one after the engine has started.
    if (AuGetSse2CopyKernel(1) != nullptr) {
        EXPECT_EQ(AuGetPitchKernel(1), AuGetSse2CopyKernel(1));
    }
    AU::SoundEngine::Term();
    // The start set the static rate to 24000; it goes back to 48000 before another test reads it.
    ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
}

}  // namespace
