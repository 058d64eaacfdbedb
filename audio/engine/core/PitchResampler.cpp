// Step, ramp and kernel choice of a voice's pitch stage.
#include "audio/engine/core/PitchResampler.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/engine/core/BankValues.h"
#include "audio/engine/objects/PitchKernels.h"

namespace {

// Turns a voice's pitch in cents into a 16.16 step and runs the matching conversion kernels over
// its buffers. Init comes first and leaves the step at 0; SetPitch then sets the step and picks
// copy, fixed or ramp, and Execute combines that state with the format index to find a kernel. The
// kernels receive the resampler itself, so offsets, read position and ramp position carry over
// between calls. ChangeFormat swaps the source format mid-play, while the output-rate values are
// one static set shared by every voice.
AuOutputRateValues g_outputRate;

constexpr float kMaxCents = 2400.0f;

}  // namespace

AURESULT CAuPitchResampler::SetOutputRate(uint32_t rate) {
    if (rate == 0) {
        return AU_InvalidParameter;
    }
    // Each value is cut to a whole number: 48000 gives 5 ms, 1 ms and 128 frames, 24000 gives 10
    // ms, 2 ms and 64 frames.
    g_outputRate.sampleRate = rate;
    g_outputRate.bufferMs = static_cast<uint32_t>(256.0 / (rate * 0.001));
    g_outputRate.quarterBufferMs = static_cast<uint32_t>(256000.0 / rate * 0.25);
    g_outputRate.framesPer128 = static_cast<uint32_t>(rate / 48000.0 * 128.0);
    return AU_Success;
}

const AuOutputRateValues& CAuPitchResampler::OutputRate() {
    return g_outputRate;
}

void CAuPitchResampler::SelectKernels(uint32_t processorFeatures) {
    AuUseSse2CopyKernels((processorFeatures & 0x2) != 0);
}

// Channel counts share kernels in pairs, and float formats sit 4 above the 16-bit ones: six float
// channels give 4 + 3 = 7. No channels, more than six, or another sample width gives 255.
uint8_t CAuPitchResampler::FormatIndex(const AuAudioFormat& format) {
    const uint32_t channels = format.GetNumChannels();
    uint8_t byChannels = 0;
    if (channels == 1) {
        byChannels = 0;
    } else if (channels == 2) {
        byChannels = 1;
    } else if (channels == 3 || channels == 4) {
        byChannels = 2;
    } else if (channels == 5 || channels == 6) {
        byChannels = 3;
    } else {
        return AU_PITCH_NO_KERNEL;
    }
    switch (format.GetBitsPerSample()) {
        case 16:
            return byChannels;
        case 32:
            return static_cast<uint8_t>(4 + byChannels);
        default:
            return AU_PITCH_NO_KERNEL;
    }
}

AURESULT CAuPitchResampler::Init(const AuAudioFormat& format, uint32_t outputRate) {
    inputOffset = 0;
    outputOffset = 0;
    // Position 1.0 lies between input frames 0 and 1, so output starts on the first real frame and
    // not on the history.
    readPosition = AU_PITCH_UNITY_STEP;
    currentStep = 0;
    targetStep = 0;
    rampPosition = 0;
    lastPitch = 0.0f;
    // Makes the next SetPitch jump to its step, as there is no earlier pitch to ramp from.
    firstTime = true;
    state = AU_PITCH_STATE_COPY;
    channelCount = static_cast<uint8_t>(std::popcount(format.GetChannelMask()));
    blockAlign = static_cast<uint8_t>(format.GetBlockAlign());
    formatIndex = FormatIndex(format);
    // Rates come from media headers: a zero would be divided by below and in
    // every step computation.
    if (format.sampleRate == 0 || outputRate == 0 || formatIndex == AU_PITCH_NO_KERNEL) {
        formatIndex = AU_PITCH_NO_KERNEL;
        rateDivisor = 1;
        rateRatio = 1.0f;
        return AU_InvalidFile;
    }
    // Keeps the ramp equally long in time at lower rates: at 24000 the divisor is 2, so 1024 units
    // pass in 512 frames. Above 48000 the division gives 0, which is raised to 1 so that a ramp
    // still advances.
    rateDivisor = std::max<uint32_t>(1, 48000 / outputRate);
    rateRatio = static_cast<float>(format.sampleRate) / static_cast<float>(outputRate);
    return AU_Success;
}

// The factor is 1/1200, so 1200 cents double the step. A 24000 Hz source on a 48000 Hz output at
// +1200 cents gives 2 * 0.5 * 65536 = 65536, exactly unity, and can use the copy kernels.
uint32_t CAuPitchResampler::StepFor(float cents) const {
    const float exponent = cents * 0.00083333335f;
    const double step = std::round(static_cast<double>(std::exp2(exponent) * rateRatio * 65536.0f));
    // A step of 0 would never move through the input; one beyond 16 bits of
    // whole frames could not be held by the 16.16 positions.
    return static_cast<uint32_t>(std::clamp(step, 1.0, static_cast<double>(0xFFFF0000u)));
}

uint32_t CAuPitchResampler::SetPitch(float cents) {
    const float x = AuBankValue::Clamp(cents, -kMaxCents, kMaxCents);
    if (firstTime) {
        currentStep = targetStep = StepFor(x);
        // A full ramp position with equal steps means there is nothing to ramp. Storing the pitch
        // below also makes the change test that follows fail.
        rampPosition = AU_PITCH_RAMP_LENGTH;
        lastPitch = x;
        firstTime = false;
    }
    if (x != lastPitch) {
        if (state == AU_PITCH_STATE_RAMP) {
            // Freeze the step where the ramp had brought it.
            const int32_t current = static_cast<int32_t>(currentStep);
            const int32_t target = static_cast<int32_t>(targetStep);
            // The product is taken in 64 bits because a large step difference times 1024 can pass
            // 32 bits. From 65536 towards 131072 at position 512, the step moves by 32768 and
            // freezes at 98304.
            const int64_t moved =
                static_cast<int64_t>(target - current) * static_cast<int32_t>(rampPosition) / 1024;
            currentStep = static_cast<uint32_t>(current + static_cast<int32_t>(moved));
        }
        rampPosition = 0;
        targetStep = StepFor(x);
        lastPitch = x;
    }
    // Runs on every call, so an unchanged pitch keeps an unfinished ramp going, and a pitch change
    // too small to alter the rounded step starts none.
    if (currentStep != targetStep) {
        state = AU_PITCH_STATE_RAMP;
    } else {
        state = currentStep != AU_PITCH_UNITY_STEP ? AU_PITCH_STATE_FIXED : AU_PITCH_STATE_COPY;
    }
    return currentStep;
}

// Jumps to the new step without a ramp. The kernel state is not chosen here; the next SetPitch
// does that.
void CAuPitchResampler::SetPitchImmediate(float cents) {
    if (!firstTime && cents == lastPitch) {
        return;
    }
    const float x = AuBankValue::Clamp(cents, -kMaxCents, kMaxCents);
    currentStep = targetStep = StepFor(x);
    rampPosition = AU_PITCH_RAMP_LENGTH;
    lastPitch = x;
}

AURESULT CAuPitchResampler::Execute(AuMixBuffer& input, AuMixBuffer& output) {
    if (input.validFrames == 0) {
        return AU_NoMoreData;
    }
    if (formatIndex == AU_PITCH_NO_KERNEL) {
        return AU_InvalidFile;
    }
    // Kernels write up to the capacity: never past the buffer's planes.
    const uint32_t capacity = std::min<uint32_t>(framesWanted, output.maxFrames);
    AURESULT result = AU_DataNeeded;
    do {
        if (outputOffset >= capacity) {
            break;  // no room: kernels are only called with at least one frame
        }
        // The table holds eight formats per state: stereo float (5) in the ramp state (2) is entry
        // 21. The state is read again on each pass, so a ramp that ends inside a buffer hands the
        // rest to the fixed kernel.
        result = AuGetPitchKernel(formatIndex + 8 * state)(input, output, capacity, *this);
        // A ramp that cannot take one more output frame is over.
        if (state == AU_PITCH_STATE_RAMP && rampPosition + rateDivisor > AU_PITCH_RAMP_LENGTH) {
            currentStep = targetStep;
            // Stays fixed even when the ramp ended on unity; the next SetPitch moves it to copy.
            state = AU_PITCH_STATE_FIXED;
        }
    } while (input.validFrames > 0 && output.validFrames < capacity);
    return result;
}

AURESULT CAuPitchResampler::ChangeFormat(const AuAudioFormat& format, float cents,
                                         AuMixBuffer& pending, uint32_t outputRate) {
    const uint8_t newIndex = FormatIndex(format);
    // All refusals come before the first change, so a failed call leaves the voice's old format in
    // force.
    if (format.sampleRate == 0 || outputRate == 0 || newIndex == AU_PITCH_NO_KERNEL) {
        return AU_InvalidFile;
    }
    constexpr uint32_t kMaxPendingFrames = 512;
    const uint32_t pendingChannels = pending.NumChannels();
    if (outputOffset > kMaxPendingFrames || pendingChannels > 6) {
        return AU_Fail;  // more than the audio thread's scratch holds
    }
    float history[6] = {};
    // The history must be read while the format index still tells how it is stored. It travels as
    // floats, and channels the old format lacked stay 0.
    SaveHistory(history);
    // Depends on state, channel count and format index, so it is taken before SetPitch and the
    // assignments below change them.
    const bool wasInterleaved = WritesInterleaved();
    const float ratio = static_cast<float>(format.sampleRate) / static_cast<float>(outputRate);
    if (ratio != rateRatio) {
        rateRatio = ratio;
        // The old step belongs to another source rate, so SetPitch jumps to the new one. With an
        // equal ratio a pitch change still ramps.
        firstTime = true;
    }
    rateDivisor = std::max<uint32_t>(1, 48000 / outputRate);
    SetPitch(cents);
    formatIndex = newIndex;
    channelCount = static_cast<uint8_t>(std::popcount(format.GetChannelMask()));
    blockAlign = static_cast<uint8_t>(format.GetBlockAlign());
    const bool nowInterleaved = WritesInterleaved();
    if (nowInterleaved != wasInterleaved && outputOffset > 0) {
        float scratch[6 * kMaxPendingFrames];
        const uint32_t samples = outputOffset * pendingChannels;
        if (nowInterleaved) {
            // Goes through the scratch because both layouts occupy the same memory, and reordering
            // in place would overwrite samples not yet read.
            AuInterleaveFloat(pending, scratch, outputOffset);
            std::copy_n(scratch, samples, pending.data);
        } else {
            std::copy_n(pending.data, samples, scratch);
            AuDeinterleaveFloat(scratch, pending, outputOffset);
        }
    }
    // Needs the new format index and channel count, which decide how the values are stored.
    RestoreHistory(history);
    return AU_Success;
}

// Divides the rate conversion out again: a 24000 Hz source on a 48000 Hz output at 0 cents has
// step 0.5 and ratio 0.5, which gives 1.0.
float CAuPitchResampler::GetPitchRatio() const {
    return static_cast<float>(currentStep) / 65536.0f / rateRatio;
}

// Each output frame moves the read position by one step of input frames.
uint32_t CAuPitchResampler::OutputToInputFrames(uint32_t frames) const {
    return static_cast<uint32_t>(
        static_cast<float>(currentStep) / 65536.0f * static_cast<float>(frames) + 0.5f);
}

uint32_t CAuPitchResampler::InputToOutputFrames(uint32_t frames) const {
    const float step = static_cast<float>(currentStep) / 65536.0f;
    // The step is 0 between Init and the first SetPitch.
    if (step <= 0.0f) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<float>(frames) / step + 0.5f);
}

void CAuPitchResampler::SaveHistory(float* out) const {
    if (formatIndex >= 8) {
        return;
    }
    for (uint32_t c = 0; c < std::min<uint32_t>(channelCount, 6); ++c) {
        out[c] = formatIndex < 4 ? static_cast<float>(previous.i16[c]) / 32768.0f : previous.f32[c];
    }
}

void CAuPitchResampler::RestoreHistory(const float* in) {
    if (formatIndex >= 8) {
        return;
    }
    for (uint32_t c = 0; c < std::min<uint32_t>(channelCount, 6); ++c) {
        if (formatIndex < 4) {
            // Floats may exceed full scale, and converting an out-of-range value to 16 bits is
            // undefined: 1.5 becomes 49150.5 and is held at 32767.
            const float scaled = std::clamp(in[c] * 32767.0f, -32768.0f, 32767.0f);
            previous.i16[c] = static_cast<int16_t>(scaled);
        } else {
            previous.f32[c] = in[c];
        }
    }
}
