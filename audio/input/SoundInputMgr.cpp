// The sound-input manager's slots.
#include "audio/input/SoundInputMgr.h"

SoundInputMgr& SoundInputMgr::GetInstance() {
    static SoundInputMgr s_instance;
    return s_instance;
}

SoundInputMgr::~SoundInputMgr() {
    Shutdown();
}

void SoundInputMgr::SetAnalysisCallback(int32_t slot, AnalysisCallback callback) {
    if (!IsValidSlot(slot)) return;
    tov::ScopedLock guard(m_lock);
    if (m_slots[slot] != nullptr) m_slots[slot]->SetAnalysisCallback(unsigned(slot), callback);
}

int32_t SoundInputMgr::GetSampleRate(int32_t slot) {
    if (!IsValidSlot(slot)) return 0;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr ? m_slots[slot]->GetSampleRate() : 0;
}

bool SoundInputMgr::IsInputRunning(int32_t slot) {
    if (!IsValidSlot(slot)) return false;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot] != nullptr && m_slots[slot]->IsRunning();
}

SoundCapture* SoundInputMgr::GetSlotDevice(int32_t slot) {
    if (!IsValidSlot(slot)) return nullptr;
    tov::ScopedLock guard(m_lock);
    return m_slots[slot];
}

void SoundInputMgr::SetSlotCapture(int32_t slot, SoundCapture* capture) {
    if (!IsValidSlot(slot)) {
        if (capture != nullptr) {
            capture->Stop();
            delete capture;
        }
        return;
    }
    SoundCapture* previous;
    {
        tov::ScopedLock guard(m_lock);
        previous = m_slots[slot];
        m_slots[slot] = capture;
    }
    // Outside the lock: stopping may wait for the capture's own thread.
    if (previous != nullptr) {
        previous->Stop();
        delete previous;
    }
}

void SoundInputMgr::Shutdown() {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) SetSlotCapture(slot, nullptr);
}
