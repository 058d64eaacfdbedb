// Base behaviour of the voice pipeline's stages: pass the call to the input.
#include "audio/engine/objects/VPLNode.h"

// Hands each call to the stage's input, so it travels along the chain until a stage overrides it
// or no input is left.
void CAuVPLNode::ReleaseBuffer() {
    if (m_pInput != nullptr) m_pInput->ReleaseBuffer();
}

AURESULT CAuVPLNode::TimeSkip(uint32_t& frames) {
    if (m_pInput != nullptr) return m_pInput->TimeSkip(frames);
    // Cleared so that the caller does not take its own request for frames skipped.
    frames = 0;
    return AU_Fail;
}

void CAuVPLNode::SuspendForVirtual(AuVirtualQueueBehavior behavior) {
    if (m_pInput != nullptr) m_pInput->SuspendForVirtual(behavior);
}

AURESULT CAuVPLNode::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    if (m_pInput != nullptr) return m_pInput->ResumeFromVirtual(behavior, seekPending);
    return AU_Success;
}

AURESULT CAuVPLNode::Restart() {
    if (m_pInput != nullptr) return m_pInput->Restart();
    return AU_Fail;
}
