// Voice low-pass object: value changes, coefficients and kernel choice.
#include "audio/engine/objects/VoiceLowPass.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

// Holds the filter's settings and its per-channel memory, which Init allocates, SetValue steers
// and Process hands to a kernel chosen by channel count and glide state.
CAuVoiceLowPass::~CAuVoiceLowPass() {
    Term();
}

AURESULT CAuVoiceLowPass::Init(uint32_t channelMask, uint8_t motion) {
    Term();
    // One bit per channel: mask 0x3 gives two channels and kernel kind 1.
    const uint32_t channels =
        std::min<uint32_t>(static_cast<uint32_t>(std::popcount(channelMask)), 6);
    m_kernelKind = channels == 1 ? 0 : channels == 2 ? 1 : 2;
    m_filter = AuLowPassFilter{};
    m_filter.channelMask = channelMask;
    m_filter.motion = motion;
    m_firstSet = true;
    m_stateBytes = std::max<uint32_t>(channels, 1) * AU_LOWPASS_STATE_FLOATS * sizeof(float);
    m_state = static_cast<float*>(AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, m_stateBytes));
    // With m_state null, Process leaves the buffer as it is.
    if (m_state == nullptr) {
        m_stateBytes = 0;
        return AU_InsufficientMemory;
    }
    std::memset(m_state, 0, m_stateBytes);
    return AU_Success;
}

void CAuVoiceLowPass::Term() {
    if (m_state != nullptr) {
        AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_state);
        m_state = nullptr;
        m_stateBytes = 0;
    }
}

uint32_t CAuVoiceLowPass::Process(AuMixBuffer& buffer) {
    if (m_state != nullptr) {
        // Fewer steps than AU_LOWPASS_SETTLED means a glide is still running, which needs the
        // other kernel variant.
        AuGetLowPassKernel(m_kernelKind, m_filter.steps < AU_LOWPASS_SETTLED)(buffer, m_filter,
                                                                              m_state);
    }
    return buffer.validFrames;
}

AURESULT CAuVoiceLowPass::SetValue(float value) {
    const float v = std::clamp(value, 0.0f, 100.0f);
    if (m_firstSet) {
        // Starting settled avoids an audible sweep from 0 at the start of a sound.
        m_filter.currentValue = m_filter.targetValue = v;
        m_filter.steps = AU_LOWPASS_SETTLED;
        float cutoff = 0.0f;
        const bool bypass = LowPassValueToCutoff(v, m_filter.motion, cutoff);
        m_filter.bypass = bypass ? 1 : 0;
        if (!bypass) AuLowPassCoefficients(cutoff, m_filter);
        m_firstSet = false;
    }
    // Compared with the target, not the current value, so repeating a value during a glide does
    // not restart it.
    if (v != m_filter.targetValue) {
        m_filter.targetValue = v;
        m_filter.steps = 0;
    }
    return AU_Success;
}
