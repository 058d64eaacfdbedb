// The low-pass filter a voice or mix stage runs over its buffer, following
// the low-pass value with a short glide.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/objects/LowPassKernels.h"

// Audio thread only. Its state lives in the lower-engine pool.
class CAuVoiceLowPass {
public:
    CAuVoiceLowPass() = default;
    virtual ~CAuVoiceLowPass();
    CAuVoiceLowPass(const CAuVoiceLowPass&) = delete;
    CAuVoiceLowPass& operator=(const CAuVoiceLowPass&) = delete;

    // Pass-through until the first SetValue; AU_InsufficientMemory without a
    // state block.
    [[nodiscard]] AURESULT Init(uint32_t channelMask, uint8_t motion);
    void Term();
    // Filters the buffer in place; returns its valid frame count.
    uint32_t Process(AuMixBuffer& buffer);
    // Values outside 0..100 are clamped. The first value after Init is
    // taken at once; later ones glide over eight steps.
    AURESULT SetValue(float value);

    const AuLowPassFilter& Filter() const { return m_filter; }
    const float* State() const { return m_state; }
    uint8_t KernelKind() const { return m_kernelKind; }

private:
    AuLowPassFilter m_filter;
    float* m_state = nullptr;  // four floats per channel, lower-engine pool
    uint32_t m_stateBytes = 0;
    uint8_t m_kernelKind = 0;  // 0 one channel, 1 two, 2 more
    bool m_firstSet = true;
};
