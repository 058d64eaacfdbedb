// The low-pass value's mapping to a cutoff and the second-order Butterworth
// kernels that voices run in place over their planar buffers.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"

// Coefficients and glide of one low-pass filter. Audio thread only.
struct AuLowPassFilter {
    float b0 = 1.0f;  // b2 equals b0
    float b1 = 0.0f;
    float c1 = 0.0f;  // feedback coefficients, negated
    float c2 = 0.0f;
    float currentValue = 0.0f;  // low-pass value 0..100 the coefficients are at
    float targetValue = 0.0f;   // value the glide moves to
    uint32_t steps = 8;         // 8 settled; 0..7 gliding
    uint32_t channelMask = 0;
    uint8_t motion = 0;  // motion voices map values their own way
    uint8_t bypass = 1;  // the current value needs no filtering
};

// Four floats per channel: x1, x2, y1, y2.
constexpr uint32_t AU_LOWPASS_STATE_FLOATS = 4;
constexpr uint32_t AU_LOWPASS_SETTLED = 8;

// Frames between two glide steps at the engine's output rate (128 at 48 kHz).
uint32_t AuLowPassStepFrames();

// True when the value needs no filtering; otherwise `cutoff` holds the
// frequency in Hz.
bool LowPassValueToCutoff(float value, uint8_t motion, float& cutoff);
// Butterworth coefficients for `cutoff` at the engine's output rate.
void AuLowPassCoefficients(float cutoff, AuLowPassFilter& filter);
// Direct form I in place; `state` is one channel's four floats.
void FilterChannel(const AuLowPassFilter& filter, float* state, float* samples, uint32_t frames);

// Kernel kinds: 0 one channel, 1 two channels, 2 every channel of the mask.
using AuLowPassKernel = void (*)(AuMixBuffer& buffer, AuLowPassFilter& filter, float* state);
AuLowPassKernel AuGetLowPassKernel(uint8_t kind, bool gliding);
