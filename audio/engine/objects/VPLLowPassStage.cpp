// The voice's low-pass stage.
#include "audio/engine/objects/VPLLowPassStage.h"

#include "audio/engine/objects/PlaybackInstance.h"

// Feeds the voice's current low-pass value to a filter and runs that filter over the buffer, and
// leaves the buffer alone until Init has succeeded.
AURESULT CAuVPLLowPassStage::Init(CAuPlaybackInstance* instance, const AuAudioFormat& format,
                                  bool motion) {
    // Term also zeroes the stored value, so a SetValue made before Init is lost.
    Term();
    m_pInstance = instance;
    const AURESULT result = m_filter.Init(format.GetChannelMask(), motion ? 1 : 0);
    m_initialized = result == AU_Success;
    return result;
}

void CAuVPLLowPassStage::Term() {
    if (m_initialized) m_filter.Term();
    m_initialized = false;
    m_pInstance = nullptr;
    m_value = 0.0f;
}

void CAuVPLLowPassStage::Process(AuMixBuffer& buffer) {
    if (!m_initialized) return;
    if (m_pInstance != nullptr) m_value = m_pInstance->GetEffectiveParams().lowPass;
    (void)m_filter.SetValue(m_value);
    // The filter has its new value by now, so even an empty buffer moves the glide target.
    if (buffer.data != nullptr && buffer.validFrames > 0) m_filter.Process(buffer);
}

AURESULT CAuVPLLowPassStage::ProcessWith(AuMixBuffer& buffer, float value) {
    if (!m_initialized || buffer.data == nullptr) return AU_Fail;
    (void)m_filter.SetValue(value);
    m_filter.Process(buffer);
    return AU_Success;
}
