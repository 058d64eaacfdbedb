// The audio thread ("AU::EventManager"): waits for a wake-up, a sink restart
// or the sink's polling time-out, and runs one processing pass of the audio
// manager after each.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AuTypes.h"

class CAuAudioMgr;

class CAuEventMgrThread {
public:
    CAuEventMgrThread() = default;
    ~CAuEventMgrThread() { Stop(); }
    CAuEventMgrThread(const CAuEventMgrThread&) = delete;
    CAuEventMgrThread& operator=(const CAuEventMgrThread&) = delete;

    // `properties` is the engine's stored copy; its priority becomes 15
    // (time critical) whatever the game asked.
    // Each pass runs the owner's Perform.
    AURESULT Start(AuThreadProperties& properties, CAuAudioMgr* owner);
    // Safe after a failed or half-done Start; returns promptly because it
    // wakes the thread before waiting for it.
    void Stop();
    void Wake();
    // Asks the thread to let the sink restart before its next pass.
    void SignalRestart();
    bool IsRunning() const { return m_thread != nullptr; }

    // The audio thread's id (0 while none runs); read by other threads.
    static uint32_t GetAudioThreadId();

private:
    enum class WaitResult { kWake, kRestart, kTimeout };
    WaitResult Wait(uint32_t milliseconds);
    static uint32_t ThreadProc(void* parameter);

    CAuAudioMgr* m_owner = nullptr;
    AuThread* m_thread = nullptr;
    bool m_eventsCreated = false;
    std::mutex m_eventLock;  // guards the two signals
    std::condition_variable m_event;
    bool m_wakeSignalled = false;
    bool m_restartSignalled = false;
    std::atomic<bool> m_stop{false};
};
