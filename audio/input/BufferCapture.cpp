// The owner-fed capture source.
#include "audio/input/BufferCapture.h"

// Start and Stop flip one atomic flag; Push reads it once before delivering, so a Stop during
// delivery goes unnoticed there.
bool BufferCapture::Start() {
    m_running.store(true, std::memory_order_release);
    return true;
}

void BufferCapture::Stop() {
    m_running.store(false, std::memory_order_release);
}

int BufferCapture::Push(const float* samples, size_t count) {
    if (!IsRunning()) return -1;
    return Deliver(samples, count);
}
