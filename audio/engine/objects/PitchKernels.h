// Conversion and resampling kernels of the pitch stage: 16-bit interleaved or
// float planar source frames in, float planar frames at the output rate out,
// by linear interpolation between neighbouring input frames.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"

class CAuPitchResampler;

// (input, output, output capacity in frames, state) -> AU_DataReady when the
// output reached its capacity, AU_DataNeeded when the input ran out first.
// Callers promise at least one input frame and one frame of room.
using AuPitchKernel = AURESULT (*)(AuMixBuffer& input, AuMixBuffer& output, uint32_t capacity,
                                   CAuPitchResampler& resampler);

constexpr uint32_t AU_PITCH_KERNEL_COUNT = 24;  // 3 states x 8 formats

// Audio thread. Index state * 8 + format index.
AuPitchKernel AuGetPitchKernel(uint32_t index);
// The portable table entry, whatever SelectKernels chose.
AuPitchKernel AuGetPortablePitchKernel(uint32_t index);
// The SSE2 copy kernel for 16-bit format index 0-3; null without SSE2.
AuPitchKernel AuGetSse2CopyKernel(uint32_t formatIndex);
void AuUseSse2CopyKernels(bool useSse2);

// Interleaved <-> planar float, LFE (mask bit 0x8) moved to the last plane and
// back; `frames` frames starting at frame 0 of both sides.
void AuDeinterleaveFloat(const float* interleaved, AuMixBuffer& planar, uint32_t frames);
void AuInterleaveFloat(const AuMixBuffer& planar, float* interleaved, uint32_t frames);

// Planar output channel of interleaved channel j in a frame of `channels`.
uint32_t AuPlanarChannelOf(uint32_t channelMask, uint32_t channels, uint32_t interleaved);
