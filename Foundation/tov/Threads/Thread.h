// Named threads of the engine: created suspended, configured by their creator,
// then resumed; each runs one ThreadRunnable between the per-thread set-up and
// tear-down of the foundation and the registered libraries.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "tov/Memory/Memory.h"

namespace tov {

class Thread;

// The body of a thread. The thread does not own its runnable.
class ThreadRunnable {
public:
    virtual ~ThreadRunnable() = default;
    // Runs on the new thread; the answer becomes the thread's exit code.
    virtual uint32_t Execute(Thread* thread) = 0;
};

// Only the mask is applied; the hint is kept for callers that pass one.
struct ThreadAffinity {
    uint32_t processorHint;
    uint32_t mask;
};

// Set-up and tear-down that every thread runs around its body after (and
// before) the foundation's own. The library registry installs them; null
// callbacks are skipped. Install them before threads start.
using PerThreadCallback = void (*)();
void SetLibraryPerThreadCallbacks(PerThreadCallback init, PerThreadCallback shutdown);

class Thread {
public:
    enum State : int32_t { kRunning = 0, kSuspended = 1, kComplete = 2 };
    static constexpr uint32_t kDefaultStackSize = 0xFFFFFFFF;
    static constexpr int32_t kDefaultPriority = 3;

    // Starts an operating-system thread held at its start gate (state 1,
    // suspend count 1). Null without a runnable or when the thread cannot be
    // created. kDefaultStackSize (or 0) gives the system's default stack.
    static Thread* Create(ThreadRunnable* runnable, uint32_t stackSize, const char* name);

    // Waits for a running thread to end. A thread that never passed its gate
    // ends without running its body; one held at a suspension checkpoint is
    // released so that it can finish.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Lowers the suspend count; the thread runs once it reaches 0. Answers the
    // previous count, or -1 without a thread.
    int32_t Resume();
    // Raises the suspend count and answers the previous one (-1 without a
    // thread or once it has ended). A thread not yet started stays at its
    // gate; a running thread cannot be stopped from outside on this system, so
    // it halts at its next call of WaitWhileSuspended.
    int32_t Suspend();
    // Called by the runnable on its own thread: blocks while a suspension is
    // pending. Answers whether it had to wait.
    bool WaitWhileSuspended();

    // 0 (idle) to 6 (time critical); 3 is normal.
    bool SetPriority(int32_t value);
    bool SetAffinity(const ThreadAffinity& request);
    // Waits without time-out for a running thread (state 0) and answers true;
    // a suspended or completed thread answers false at once.
    bool WaitForCompletion();
    // Replaces the stored name; null or empty leaves no name.
    void SetName(const char* name);

    const char* GetName() const { return m_name; }
    ThreadRunnable* GetRunnable() const { return m_runnable; }
    uint32_t GetStackSize() const { return m_stackSize; }
    uint32_t GetAffinityMask() const { return m_affinityMask; }
    int32_t GetPriority() const { return m_priority; }
    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    uint32_t GetExitCode() const { return m_exitCode.load(std::memory_order_acquire); }
    // The operating system's id of the thread (0 once it has been waited for).
    uint32_t GetThreadID() const { return m_threadId; }

    TOV_DECLARE_ALLOCATION

private:
    Thread(ThreadRunnable* runnable, uint32_t stackSize);
    bool Start();
    void Join();
    static void* StartRoutine(void* argument);
    void Run();

    // Driven by the creator's thread only.
    uint32_t m_affinityMask = 0xFFFFFFFF;
    uint32_t m_stackSize;
    ThreadRunnable* m_runnable;
    int32_t m_priority = kDefaultPriority;
    char* m_name = nullptr;
    pthread_t m_handle{};
    bool m_hasHandle = false;
    bool m_joined = false;
    // Written once by the new thread before Start returns (under m_gateMutex).
    uint32_t m_threadId = 0;

    // Written by the new thread as well as the creator.
    std::atomic<int32_t> m_state{kSuspended};
    std::atomic<uint32_t> m_exitCode{0xFFFFFFFF};

    // m_gateMutex guards the suspend count, the abandon flag and the id
    // hand-over; m_gate wakes the thread at its gate or checkpoint and the
    // creator waiting for the id.
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    int32_t m_suspendCount = 1;
    bool m_abandoned = false;
    bool m_idPublished = false;
};

}  // namespace tov
