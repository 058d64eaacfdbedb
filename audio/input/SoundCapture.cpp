// Delivery of captured samples to the analysis callback.
#include "audio/input/SoundCapture.h"

void SoundCapture::SetAnalysisCallback(unsigned slot, AnalysisCallback callback) {
    // Callback and slot change under one lock, so Deliver cannot pair a new callback with an old
    // slot.
    tov::ScopedLock guard(m_callbackLock);
    m_callback = callback;
    m_slot = slot;
}

void SoundCapture::SetMonitorCallback(unsigned slot, MonitorCallback callback, void* context) {
    tov::ScopedLock guard(m_callbackLock);
    m_monitor = callback;
    m_monitorContext = context;
    m_monitorSlot = slot;
}

int SoundCapture::Deliver(const float* samples, size_t count) {
    int answer = 0;
    while (count > 0) {
        // 10000 samples go out as 4096, 4096 and 1808, with the lock released between pieces so a
        // replacement can get in.
        size_t piece = count < kMaxDelivery ? count : kMaxDelivery;
        {
            tov::ScopedLock guard(m_callbackLock);
            if (m_callback != nullptr) answer = m_callback(m_slot, samples, unsigned(piece));
            if (m_monitor != nullptr)
                m_monitor(m_monitorContext, m_monitorSlot, samples, unsigned(piece));
        }
        // Counted even when no callback is set; SoundInputMgr::IsDelivering relies on this total.
        m_delivered.fetch_add(piece, std::memory_order_release);
        samples += piece;
        count -= piece;
    }
    return answer;
}
