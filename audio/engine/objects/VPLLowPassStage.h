// The last stage of a voice's chain: the voice low-pass filter over the
// buffer, following the voice's low-pass value. As the end of the chain it is
// the stage through which the voice reaches the others.
//
// Thread safety: audio thread only.
#pragma once

#include <cstdint>

#include "audio/engine/objects/VPLNode.h"
#include "audio/engine/objects/VoiceLowPass.h"

class CAuPlaybackInstance;

class CAuVPLLowPassStage : public CAuVPLNode {
public:
    // The filter for the format's channels; the instance gives the value
    // Process follows (none: the value SetValue or ProcessWith left).
    [[nodiscard]] AURESULT Init(CAuPlaybackInstance* instance, const AuAudioFormat& format,
                                bool motion);
    void Term();
    bool IsInitialized() const { return m_initialized; }
    // A chained item took over the voice: its low-pass value is read.
    void SetInstance(CAuPlaybackInstance* instance) { m_pInstance = instance; }

    // The value Process follows without an instance: a voice's own, which
    // its positioning raises above the instance's.
    void SetValue(float value) { m_value = value; }
    float Value() const { return m_value; }
    // Takes the instance's or the given low-pass value, then filters the
    // buffer when it holds frames.
    void Process(AuMixBuffer& buffer);
    // AU_Fail without data; else filters with the value and AU_Success.
    AURESULT ProcessWith(AuMixBuffer& buffer, float value);

private:
    CAuVoiceLowPass m_filter;
    CAuPlaybackInstance* m_pInstance = nullptr;
    float m_value = 0.0f;
    bool m_initialized = false;
};
