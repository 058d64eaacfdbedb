// The audio thread's loop.
#include "audio/engine/objects/EventMgrThread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <ctime>

#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/Sink.h"
#include "tov/Math/Random.h"

namespace {

std::atomic<uint32_t> g_audioThreadId{0};
constexpr int32_t kTimeCriticalPriority = 15;

// The closest this system has to a "Pro Audio" scheduling class: a real-time
// policy for this thread alone, when the process may have it. Best effort;
// the process as a whole is never moved.
void RaiseSchedulingClass() {
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) != 0) {
        AudioLogPrintf("audio thread: real-time scheduling not available; normal scheduling\n");
    }
}

}  // namespace

uint32_t CAuEventMgrThread::GetAudioThreadId() {
    return g_audioThreadId.load(std::memory_order_acquire);
}

AURESULT CAuEventMgrThread::Start(AuThreadProperties& properties, CAuAudioMgr* owner) {
    m_owner = owner;
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_wakeSignalled = false;
        m_restartSignalled = false;
    }
    m_eventsCreated = true;
    m_stop.store(false);
    properties.priority = kTimeCriticalPriority;
    AuCreateThread(&CAuEventMgrThread::ThreadProc, this, properties, &m_thread, "AU::EventManager");
    AudioLogPrintf("AuCreateThread EventMgrThread 0x%x ID = %d\n",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_thread)),
                   static_cast<int>(AuGetThreadId(m_thread)));
    return m_thread != nullptr ? AU_Success : AU_Fail;
}

void CAuEventMgrThread::Stop() {
    m_stop.store(true);
    if (m_thread != nullptr) {
        Wake();
        AuWaitAndCloseThread(m_thread);
        m_thread = nullptr;
    }
    m_eventsCreated = false;
}

void CAuEventMgrThread::Wake() {
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_wakeSignalled = true;
    }
    m_event.notify_one();
}

void CAuEventMgrThread::SignalRestart() {
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_restartSignalled = true;
    }
    m_event.notify_one();
}

CAuEventMgrThread::WaitResult CAuEventMgrThread::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> guard(m_eventLock);
    m_event.wait_for(guard, std::chrono::milliseconds(milliseconds),
                     [this] { return m_wakeSignalled || m_restartSignalled; });
    // Both signals reset themselves when they end a wait; the wake signal
    // counts first.
    if (m_wakeSignalled) {
        m_wakeSignalled = false;
        return WaitResult::kWake;
    }
    if (m_restartSignalled) {
        m_restartSignalled = false;
        return WaitResult::kRestart;
    }
    return WaitResult::kTimeout;
}

uint32_t CAuEventMgrThread::ThreadProc(void* parameter) {
    auto* self = static_cast<CAuEventMgrThread*>(parameter);
    g_audioThreadId.store(AuGetCurrentThreadId(), std::memory_order_release);
    tov::SRand(static_cast<uint32_t>(std::time(nullptr)));
    RaiseSchedulingClass();
    // A tool or test may exchange the sink from its own thread under the
    // global lock and destroy the old one; every touch of the sink here
    // holds that lock too, so none reaches a sink that is gone.
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuLowerEngine::StartOutput();
    }

    WaitResult result = WaitResult::kTimeout;
    for (;;) {
        uint32_t wait = 1;
        {
            tov::ScopedLock guard(AuGlobalLock());
            if (result == WaitResult::kRestart) {
                if (CAuSink* sink = CAuLowerEngine::GetSink()) sink->OnRestartRequest();
            }
            if (self->m_owner != nullptr) self->m_owner->Perform();
            if (CAuSink* sink = CAuLowerEngine::GetSink()) wait = sink->GetWaitTime();
        }
        result = self->Wait(wait);
        if (self->m_stop.load()) break;
    }
    g_audioThreadId.store(0, std::memory_order_release);
    return 0;
}
