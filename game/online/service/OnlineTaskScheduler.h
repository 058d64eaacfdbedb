// The online service's task scheduler: four priority levels (3 highest), each
// a ring of 64 task slots with four counters, and one worker thread,
// "Online Task Scheduler", that runs the released tasks.
//
// The road of a task: Enqueue (main thread) stores it at slot queued mod 64
// and raises queued; the main thread's Update raises released; the worker
// runs it and raises run; the next Update runs its callbacks and Finish,
// releases it and raises retired. There is no lock: each counter has one
// writer. queued, released and retired are the main thread's, run is the
// worker's; released is stored with release order after the slot is
// written, run after the task's state and reply are, and each side loads the
// other's counter with acquire order. The main thread writes run only while
// no worker thread exists (CancelPending, and the failing of released tasks
// when the thread cannot be made).
//
// Nothing on the road allocates: the rings are fixed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "tov/Memory/Memory.h"
#include "tov/Threads/Thread.h"

class TQOnlineTask;

class TQOnlineTaskScheduler {
public:
    TOV_DECLARE_ALLOCATION

    static constexpr int32_t kLevelCount = 4;
    static constexpr uint32_t kSlotCount = 64;
    static constexpr int32_t kHighestLevel = kLevelCount - 1;
    // The worker's stack: the tasks build JSON pages and the platform's
    // replies on it, far more than a few kilobytes need.
    static constexpr uint32_t kWorkerStackSize = 256u * 1024u;
    static constexpr const char* kWorkerName = "Online Task Scheduler";
    // Milliseconds the worker sleeps after a pass that found no task, unless
    // a release wakes it sooner.
    static constexpr int32_t kIdleSleepMilliseconds = 10;
    // Passes the idle worker yields before it sleeps.
    static constexpr uint32_t kIdleYields = 2000;

    // How the worker thread is made; tests give one that fails.
    using ThreadCreator = tov::Thread* (*)(tov::ThreadRunnable* runnable, uint32_t stackSize,
                                           const char* name);

    explicit TQOnlineTaskScheduler(ThreadCreator creator = &tov::Thread::Create);
    // Stops the worker; tasks still held are destroyed without their
    // callbacks.
    virtual ~TQOnlineTaskScheduler();
    TQOnlineTaskScheduler(const TQOnlineTaskScheduler&) = delete;
    TQOnlineTaskScheduler& operator=(const TQOnlineTaskScheduler&) = delete;

    // Main thread, every call below.
    // Makes the worker, held at its start gate, when there is none; true
    // when a worker exists afterwards.
    [[nodiscard]] virtual bool Start();
    // Ends and deletes the worker; nothing without one.
    virtual void Stop();
    // Once a frame: releases the queued tasks, retires the run ones. Without
    // a worker it first tries to make one; when that fails, released tasks
    // fail at once so that every callback still runs, once.
    virtual void Update();
    // Holds the worker at its gate, checked between tasks (never inside a
    // task). Answers the previous suspend count; 0 without a worker.
    virtual int32_t Suspend();
    // Lets a held worker go on; 0 without a worker.
    virtual int32_t Resume();
    // Fails every released task that has not run; they retire, with their
    // callbacks, at the next Update.
    virtual void CancelPending();
    virtual bool HasPendingTasks() const;
    // Takes the task (the scheduler owns it from now on) at the level,
    // clamped to 0..3. False when the task refused or its ring is full; its
    // callbacks have then already run, during this call.
    virtual bool Enqueue(TQOnlineTask* task, int32_t level);

    bool HasThread() const { return m_thread != nullptr; }
    tov::Thread* GetThread() const { return m_thread; }
    uint32_t GetQueued(int32_t level) const {
        return m_levels[level].queued.load(std::memory_order_relaxed);
    }
    uint32_t GetReleased(int32_t level) const {
        return m_levels[level].released.load(std::memory_order_relaxed);
    }
    uint32_t GetRun(int32_t level) const {
        return m_levels[level].run.load(std::memory_order_acquire);
    }
    uint32_t GetRetired(int32_t level) const {
        return m_levels[level].retired.load(std::memory_order_relaxed);
    }

private:
    // The counters each thread writes on lines of their own: sharing one,
    // every task's run and retirement sent it back and forth, the waiting
    // side's next look at the ring a fetch of the line the other had just
    // taken over. Kept a line's length apart by padding rather than by
    // alignment, which the class's allocation does not give.
    static constexpr size_t kLine = 64;
    struct Level {
        // Main thread writes, worker reads (acquire); changes once a batch.
        std::atomic<uint32_t> released{0};
        char apartFromReleased[kLine];
        // Worker writes (release), main reads (acquire).
        std::atomic<uint32_t> run{0};
        char apartFromRun[kLine];
        // Main thread only.
        std::atomic<uint32_t> queued{0};
        std::atomic<uint32_t> retired{0};
        char apartFromRetired[kLine];
        TQOnlineTask* slots[kSlotCount] = {};
    };

    class Worker final : public tov::ThreadRunnable {
    public:
        explicit Worker(TQOnlineTaskScheduler* scheduler) : m_scheduler(scheduler) {}
        uint32_t Execute(tov::Thread* thread) override;
        // Written by the main thread; read by the worker between passes.
        std::atomic<bool> stop{false};
        // The idle worker's wake-up: set (under the lock) by a release or a
        // stop. Only the sleep waits on it, never the rings.
        std::mutex wakeLock;
        std::condition_variable wake;
        bool woken = false;  // guarded by wakeLock
        // Set by the worker before it sleeps, cleared after: a release wakes
        // only a sleeping worker (a missed wake-up costs one idle sleep).
        std::atomic<bool> sleeping{false};

        void Wake();

    private:
        TQOnlineTaskScheduler* m_scheduler;
    };

    // Releases and retires every level; failUnrun (only without a worker)
    // fails the released tasks first.
    void Step(bool failUnrun);
    void ResumeIfHeld();
    // The worker's pass: runs the first released task from level 3 down;
    // false when none was found.
    bool RunOne();
    // Worker thread: a released task waits at some level.
    bool HasReleasedTask() const;
    static void Discard(TQOnlineTask* task);

    ThreadCreator m_creator;
    Level m_levels[kLevelCount];
    tov::Thread* m_thread = nullptr;
    Worker m_worker{this};
};
