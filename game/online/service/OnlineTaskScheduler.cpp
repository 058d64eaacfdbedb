// The online task scheduler: four lock-free rings and their worker thread.
#include "game/online/service/OnlineTaskScheduler.h"

#include <chrono>
#include <thread>

#include "game/online/service/OnlineTask.h"
#include "tov/Assert/Assert.h"

// Moves tasks through one ring per priority level, each with the running counters retired, run,
// released and queued, where none passes the next. Enqueue fills a slot and advances queued, Step
// advances released and wakes the worker, RunOne runs a task and advances run, and Step then runs
// the callbacks and advances retired. Release stores paired with acquire loads on released and run
// hand the tasks between the threads, so the rings need no lock. Construction starts no thread;
// Start or the first Update does.
TQOnlineTaskScheduler::TQOnlineTaskScheduler(ThreadCreator creator) : m_creator(creator) {}

// The worker is stopped first so that nothing else uses the slots. Tasks not yet retired are then
// released without their callbacks or Finish being run.
TQOnlineTaskScheduler::~TQOnlineTaskScheduler() {
    Stop();
    for (Level& level : m_levels) {
        const uint32_t queued = level.queued.load(std::memory_order_relaxed);
        for (uint32_t i = level.retired.load(std::memory_order_relaxed); i != queued; ++i) {
            Discard(level.slots[i % kSlotCount]);
            level.slots[i % kSlotCount] = nullptr;
        }
    }
}

void TQOnlineTaskScheduler::Discard(TQOnlineTask* task) {
    if (task != nullptr) task->Release();
}

bool TQOnlineTaskScheduler::Start() {
    if (m_thread != nullptr) return true;
    // An earlier Stop left the flag set, and a new worker would leave its loop at once.
    m_worker.stop.store(false, std::memory_order_release);
    m_thread = m_creator != nullptr ? m_creator(&m_worker, kWorkerStackSize, kWorkerName) : nullptr;
    return m_thread != nullptr;
}

// The flag is set before the wake and the resume so that the worker finds it whichever way it was
// waiting. A task already in Run is completed first, so this call can block for as long as that
// takes.
void TQOnlineTaskScheduler::Stop() {
    if (m_thread == nullptr) return;
    m_worker.stop.store(true, std::memory_order_release);
    m_worker.Wake();
    // A held worker, also one that never ran, must see the flag.
    while (m_thread->GetState() == tov::Thread::kSuspended && m_thread->Resume() > 1) {
    }
    m_thread->WaitForCompletion();
    delete m_thread;
    m_thread = nullptr;
}

void TQOnlineTaskScheduler::ResumeIfHeld() {
    if (m_thread == nullptr) return;
    if (m_thread->GetState() == tov::Thread::kSuspended) m_thread->Resume();
    // Orders the release before the look at the flag, as the worker orders
    // its flag before its last look at the rings.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The two fences ensure that at least one side sees the other's store: either the flag reads
    // true here and the worker is woken, or the worker finds the released task and does not wait.
    if (m_worker.sleeping.load(std::memory_order_relaxed)) m_worker.Wake();
}

void TQOnlineTaskScheduler::Worker::Wake() {
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        // Set under the lock, so a wake that arrives just before the worker waits is remembered
        // and ends that wait immediately.
        woken = true;
    }
    wake.notify_one();
}

int32_t TQOnlineTaskScheduler::Suspend() {
    return m_thread != nullptr ? m_thread->Suspend() : 0;
}

int32_t TQOnlineTaskScheduler::Resume() {
    if (m_thread == nullptr) return 0;
    return m_thread->GetState() == tov::Thread::kSuspended ? m_thread->Resume() : 0;
}

// After false the callbacks have already run and the task may be destroyed, so the caller must not
// touch it again. Levels out of range are clamped: -5 becomes 0.
bool TQOnlineTaskScheduler::Enqueue(TQOnlineTask* task, int32_t level) {
    TOV_ASSERT_MSG(task != nullptr, "Enqueue takes a task");
    if (task == nullptr) return false;
    if (level < 1) level = 0;
    if (level >= kHighestLevel) level = kHighestLevel;
    task->AddRef();
    task->SetScheduler(this);
    if (!task->Accept()) {
        TQOnlineTask::RunCallbacks(task);
        task->Release();
        return false;
    }
    Level& ring = m_levels[level];
    const uint32_t queued = ring.queued.load(std::memory_order_relaxed);
    // The unsigned difference is the number of occupied slots even after the counter wraps: queued
    // 2 minus retired 0xFFFFFFFF is 3.
    if (queued - ring.retired.load(std::memory_order_relaxed) >= kSlotCount) {
        task->Finish();
        TQOnlineTask::RunCallbacks(task);
        task->Release();
        return false;
    }
    ring.slots[queued % kSlotCount] = task;
    task->SetState(kOnlineTaskQueued);
    // Relaxed is enough because the worker never reads queued; it sees the task only through
    // released.
    ring.queued.store(queued + 1, std::memory_order_relaxed);
    return true;
}

void TQOnlineTaskScheduler::Update() {
    // A missing worker is tried again on each Update; if that fails, the waiting tasks are failed
    // so that their callbacks still run.
    if (m_thread == nullptr && !Start()) {
        Step(true);
        return;
    }
    Step(false);
}

void TQOnlineTaskScheduler::Step(bool failUnrun) {
    for (int32_t index = kHighestLevel; index >= 0; --index) {
        Level& level = m_levels[index];
        const uint32_t queued = level.queued.load(std::memory_order_relaxed);
        uint32_t released = level.released.load(std::memory_order_relaxed);
        if (queued != released) {
            released = queued;
            // Publishes the slots and task contents written so far to the worker's acquire load;
            // from here until run passes them, the tasks are the worker's.
            level.released.store(released, std::memory_order_release);
            ResumeIfHeld();
        }
        if (failUnrun) {
            TOV_ASSERT_MSG(m_thread == nullptr, "run is the worker's while it exists");
            // With run at 5 and released at 8, tasks 5, 6 and 7 are marked failed and run becomes
            // 8, so the loop below retires them in this same pass.
            uint32_t run = level.run.load(std::memory_order_relaxed);
            for (; run != released; ++run)
                level.slots[run % kSlotCount]->SetState(kOnlineTaskFailed);
            level.run.store(run, std::memory_order_release);
        }
        // Callbacks may queue: a task queued here at this or a higher level
        // waits for the next Update, at a lower one it is released below.
        uint32_t retired = level.retired.load(std::memory_order_relaxed);
        // The acquire makes the state and data written by Run visible. Reading run each time also
        // retires tasks that finish during the loop.
        while (retired != level.run.load(std::memory_order_acquire)) {
            TQOnlineTask* task = level.slots[retired % kSlotCount];
            level.slots[retired % kSlotCount] = nullptr;
            TQOnlineTask::RunCallbacks(task);
            task->Finish();
            task->Release();
            ++retired;
            // Stored only after the callbacks, so the slot still counts as occupied while they
            // run.
            level.retired.store(retired, std::memory_order_relaxed);
        }
    }
}

// Retires what has already run, then fails the released tasks that have not. The callbacks of
// those failed tasks run in the next Update, not in this call. Run may be advanced here only
// because the worker is stopped, so Start must come last.
void TQOnlineTaskScheduler::CancelPending() {
    Stop();
    Step(false);
    for (int32_t index = kHighestLevel; index >= 0; --index) {
        Level& level = m_levels[index];
        const uint32_t released = level.released.load(std::memory_order_relaxed);
        uint32_t run = level.run.load(std::memory_order_relaxed);
        for (; run != released; ++run) {
            TQOnlineTask* task = level.slots[run % kSlotCount];
            if (task->GetState() == kOnlineTaskQueued) task->SetState(kOnlineTaskFailed);
        }
        level.run.store(run, std::memory_order_release);
    }
    (void)Start();
}

bool TQOnlineTaskScheduler::HasPendingTasks() const {
    for (const Level& level : m_levels) {
        // Tasks that have run but still await their callbacks count as pending too.
        if (level.queued.load(std::memory_order_relaxed) !=
            level.retired.load(std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// Runs at most one task, then returns so that the next call looks from the highest level again; a
// running task is never interrupted by a higher one.
bool TQOnlineTaskScheduler::RunOne() {
    for (int32_t index = kHighestLevel; index >= 0; --index) {
        Level& level = m_levels[index];
        const uint32_t run = level.run.load(std::memory_order_relaxed);
        if (run == level.released.load(std::memory_order_acquire)) continue;
        TQOnlineTask* task = level.slots[run % kSlotCount];
        task->SetState(kOnlineTaskRunning);
        task->SetState(task->Run() ? kOnlineTaskSucceeded : kOnlineTaskFailed);
        // Must be the worker's last step with this task, since the main thread may destroy it as
        // soon as run has moved on.
        level.run.store(run + 1, std::memory_order_release);
        return true;
    }
    return false;
}

bool TQOnlineTaskScheduler::HasReleasedTask() const {
    for (const Level& level : m_levels) {
        if (level.run.load(std::memory_order_relaxed) !=
            level.released.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

uint32_t TQOnlineTaskScheduler::Worker::Execute(tov::Thread* thread) {
    uint32_t idlePasses = 0;
    while (!stop.load(std::memory_order_acquire)) {
        if (m_scheduler->RunOne()) {
            // Only consecutive empty passes count: passes 1 to kIdleYields yield, and the next one
            // goes to sleep.
            idlePasses = 0;
        } else if (++idlePasses <= kIdleYields) {
            // Tasks come in bursts (a completion queues the next task of its
            // request): a short while of yielding answers the next one
            // without the wake-up's latency.
            std::this_thread::yield();
            continue;
        } else {
            idlePasses = 0;
            sleeping.store(true, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (!m_scheduler->HasReleasedTask()) {
                std::unique_lock<std::mutex> guard(wakeLock);
                wake.wait_for(guard, std::chrono::milliseconds(kIdleSleepMilliseconds),
                              [this] { return woken || stop.load(std::memory_order_acquire); });
                // Cleared while the lock is held, so the next sleep waits for a new wake.
                woken = false;
            }
            sleeping.store(false, std::memory_order_relaxed);
        }
        // The suspension gate: between tasks, never inside one.
        thread->WaitWhileSuspended();
    }
    return 0;
}
