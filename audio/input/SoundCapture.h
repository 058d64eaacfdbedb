// A capture object: one source of instrument samples placed in a slot of the
// sound-input manager. It hands every delivery to the slot's analysis
// callback on the capture path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

// (slot, samples, count) → the receiver's answer; a delivery holds at most
// kMaxDelivery samples.
using AnalysisCallback = int (*)(unsigned slot, const float* samples, unsigned count);
// A second receiver beside analysis: what the player hears of the input.
using MonitorCallback = void (*)(void* context, unsigned slot, const float* samples,
                                 unsigned count);

class SoundCapture {
public:
    static constexpr int32_t kSampleRate = 48000;
    static constexpr size_t kMaxDelivery = 4096;

    SoundCapture() = default;
    virtual ~SoundCapture() = default;
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    TOV_DECLARE_ALLOCATION

    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // The stream is open and active.
    virtual bool IsRunning() const = 0;
    // False once the device is gone (unplugged while it ran).
    virtual bool IsPresent() const { return true; }
    // An instrument (the players' inputs give it code 0 or 2), or another
    // device such as a microphone (1 or 3).
    virtual bool IsInstrument() const { return true; }
    // Short text for logs and tools.
    virtual const char* GetDescription() const = 0;
    // Seconds from a sound at the input to its delivery (the device's and
    // the stream's buffering); 0 for a source that is not a device.
    virtual double GetInputLatency() const { return 0.0; }

    int32_t GetSampleRate() const { return kSampleRate; }

    // Once this returns, no delivery still runs the previous callback: a
    // receiver may be destroyed right after it has removed itself.
    void SetAnalysisCallback(unsigned slot, AnalysisCallback callback);
    // The same promise as above; the monitor hears every delivery after the
    // analysis callback.
    void SetMonitorCallback(unsigned slot, MonitorCallback callback, void* context);

    uint64_t GetDeliveredSamples() const { return m_delivered.load(std::memory_order_acquire); }

protected:
    // Splits the samples into deliveries of at most kMaxDelivery; answers the
    // last callback answer (0 without a callback).
    int Deliver(const float* samples, size_t count);

private:
    // Held around each callback invocation and around its replacement, so a
    // removal waits for a delivery in progress. Only the capture path and a
    // rare replacement take it.
    tov::CriticalSection m_callbackLock;
    AnalysisCallback m_callback = nullptr;  // guarded by m_callbackLock
    unsigned m_slot = 0;                    // guarded by m_callbackLock
    MonitorCallback m_monitor = nullptr;    // guarded by m_callbackLock
    void* m_monitorContext = nullptr;       // guarded by m_callbackLock
    unsigned m_monitorSlot = 0;             // guarded by m_callbackLock
    std::atomic<uint64_t> m_delivered{0};
};
