// A capture source fed by its owner: tests and tools hand it samples, which it
// delivers at once on the caller's thread.
#pragma once

#include <atomic>

#include "audio/input/SoundCapture.h"

class BufferCapture : public SoundCapture {
public:
    bool Start() override;
    void Stop() override;
    bool IsRunning() const override { return m_running.load(std::memory_order_acquire); }
    const char* GetDescription() const override { return "buffer"; }

    // Delivers the samples while running; answers the last callback answer,
    // or -1 when stopped.
    int Push(const float* samples, size_t count);

private:
    std::atomic<bool> m_running{false};
};
