// Low-pass value mapping, coefficients and the six filter kernels.
#include "audio/engine/objects/LowPassKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/engine/core/PitchResampler.h"

namespace {

float OutputRate() {
    return static_cast<float>(CAuPitchResampler::OutputRate().sampleRate);
}

uint32_t ChannelsOf(uint8_t kind, const AuLowPassFilter& filter) {
    if (kind == 0) return 1;
    if (kind == 1) return 2;
    return std::min<uint32_t>(static_cast<uint32_t>(std::popcount(filter.channelMask)), 6);
}

// Each sample waits on the one before it, so a lone channel leaves the
// floating-point units idle most of the time; two channels side by side keep
// two independent chains in flight. Each channel's arithmetic is the same as
// FilterChannel's, so the samples are too.
void FilterChannelPair(const AuLowPassFilter& filter, float* state, float* __restrict left,
                       float* __restrict right, uint32_t frames) {
    float lx1 = state[0], lx2 = state[1], ly1 = state[2], ly2 = state[3];
    float rx1 = state[4], rx2 = state[5], ry1 = state[6], ry2 = state[7];
    const float b0 = filter.b0, b1 = filter.b1, c1 = filter.c1, c2 = filter.c2;
    for (uint32_t i = 0; i < frames; ++i) {
        const float lx = left[i];
        const float rx = right[i];
        const float ly = c2 * ly2 + (b0 * (lx + lx2) + b1 * lx1) + c1 * ly1;
        const float ry = c2 * ry2 + (b0 * (rx + rx2) + b1 * rx1) + c1 * ry1;
        lx2 = lx1;
        lx1 = lx;
        ly2 = ly1;
        ly1 = ly;
        rx2 = rx1;
        rx1 = rx;
        ry2 = ry1;
        ry1 = ry;
        left[i] = ly;
        right[i] = ry;
    }
    state[0] = lx1;
    state[1] = lx2;
    state[2] = ly1;
    state[3] = ly2;
    state[4] = rx1;
    state[5] = rx2;
    state[6] = ry1;
    state[7] = ry2;
}

void FilterPlanes(const AuLowPassFilter& filter, float* state, const AuMixBuffer& buffer,
                  uint32_t channels, uint32_t first, uint32_t frames) {
    uint32_t c = 0;
    for (; c + 1 < channels; c += 2) {
        FilterChannelPair(filter, state + c * AU_LOWPASS_STATE_FLOATS, buffer.Plane(c) + first,
                          buffer.Plane(c + 1) + first, frames);
    }
    if (c < channels)
        FilterChannel(filter, state + c * AU_LOWPASS_STATE_FLOATS, buffer.Plane(c) + first, frames);
}

template <uint8_t kKind>
void Settled(AuMixBuffer& buffer, AuLowPassFilter& filter, float* state) {
    if (filter.bypass) return;
    FilterPlanes(filter, state, buffer, ChannelsOf(kKind, filter), 0, buffer.validFrames);
}

// The glide's start and span are taken at each call while the step count
// runs on across calls, so later steps start from where the last call left
// off; the eighth step lands on the target whatever the start.
template <uint8_t kKind>
void Gliding(AuMixBuffer& buffer, AuLowPassFilter& filter, float* state) {
    const uint32_t channels = ChannelsOf(kKind, filter);
    const uint32_t stepFrames = AuLowPassStepFrames();
    const float start = filter.currentValue;
    const float span = filter.targetValue - start;
    for (uint32_t first = 0; first < buffer.validFrames; first += stepFrames) {
        const uint32_t frames = std::min<uint32_t>(stepFrames, buffer.validFrames - first);
        if (filter.steps < AU_LOWPASS_SETTLED) {
            ++filter.steps;
            filter.currentValue = filter.steps == AU_LOWPASS_SETTLED
                                      ? filter.targetValue
                                      : start + static_cast<float>(filter.steps) * span * 0.125f;
            float cutoff = 0.0f;
            const bool bypass = LowPassValueToCutoff(filter.currentValue, filter.motion, cutoff);
            if (!bypass) {
                AuLowPassCoefficients(cutoff, filter);
            } else if (!filter.bypass) {
                // Leaving bypass later starts the filter from silence.
                std::memset(state, 0, channels * AU_LOWPASS_STATE_FLOATS * sizeof(float));
            }
            filter.bypass = bypass ? 1 : 0;
        }
        if (filter.bypass) continue;
        FilterPlanes(filter, state, buffer, channels, first, frames);
    }
}

}  // namespace

uint32_t AuLowPassStepFrames() {
    // 0.000020833333 is the f32 just below 1/48000; the product rounds to
    // single precision, which keeps 128 frames at 48 kHz rather than 127.
    const float scaled = OutputRate() * 0.000020833333f;
    return std::max<uint32_t>(1, static_cast<uint32_t>(scaled * 128.0f));
}

bool LowPassValueToCutoff(float value, uint8_t motion, float& cutoff) {
    if (value <= 0.1f) return true;
    if (motion) {
        cutoff = 187.5f - value * 1.865f;
        return cutoff >= 185.625f;
    }
    if (value < 30.0f) {
        cutoff = (30.0f - value) * 433.33334f + 7000.0f;
    } else {
        cutoff = static_cast<float>(
            std::pow(static_cast<double>(1.09f), static_cast<double>(100.0f - value)) * 16.797443f);
    }
    return static_cast<long double>(cutoff) >=
           static_cast<long double>(OutputRate()) * static_cast<long double>(0.45f);
}

void AuLowPassCoefficients(float cutoff, AuLowPassFilter& filter) {
    const long double angle = static_cast<long double>(3.1415927f) * cutoff / OutputRate();
    const float k = static_cast<float>(1.0L / std::tan(angle));
    const float b0 = 1.0f / (k * k + k * 1.4142135f + 1.0f);
    filter.b0 = b0;
    filter.b1 = 2.0f * b0;
    filter.c1 = (1.0f - k * k) * b0 * -2.0f;
    filter.c2 = -((1.0f - k * 1.4142135f + k * k) * b0);
}

void FilterChannel(const AuLowPassFilter& filter, float* state, float* samples, uint32_t frames) {
    float x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
    const float b0 = filter.b0, b1 = filter.b1, c1 = filter.c1, c2 = filter.c2;
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = samples[i];
        const float y = c2 * y2 + (b0 * (x + x2) + b1 * x1) + c1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = y;
    }
    state[0] = x1;
    state[1] = x2;
    state[2] = y1;
    state[3] = y2;
}

AuLowPassKernel AuGetLowPassKernel(uint8_t kind, bool gliding) {
    static constexpr AuLowPassKernel kSettled[] = {Settled<0>, Settled<1>, Settled<2>};
    static constexpr AuLowPassKernel kGliding[] = {Gliding<0>, Gliding<1>, Gliding<2>};
    const uint8_t index = std::min<uint8_t>(kind, 2);
    return gliding ? kGliding[index] : kSettled[index];
}
