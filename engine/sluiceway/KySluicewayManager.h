// KySluicewayManager: runs workflows. Client threads submit workflows with a
// priority and wait for them. Threaded, a submit thread accepts them,
// prepares and analyses them and queues their job lists for the worker
// pool, and completes each workflow when its sync list has run; at most 512
// workflows are in flight, and Submit waits for room beyond that. Single
// threaded (the engine's option off, or no worker to spare), Submit runs the
// workflow at once on the caller's thread.
//
// Threads: Submit, Wait and GetActiveWorkflowCount from any client thread;
// SetThreaded and SetWorkerCount from the main thread while no client
// submits; PostCompletion from workers.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sluiceway/KySluicewayPool.h"
#include "engine/sluiceway/KySluicewaySemaphore.h"
#include "engine/sluiceway/KySluicewayWorkerPool.h"
#include "tov/Threads/CriticalSection.h"
#include "tov/Threads/Thread.h"

class KySluicewayWorkflow;
struct KyInitOptions;

using KySluicewayWorkerCountCallback = uint32_t (*)();
using KySluicewaySubmitAffinityCallback = void (*)(tov::ThreadAffinity& affinity);

// With C cores and L logical processors: 0 for one core, else
// (C − 1) + (L − C) / 2.
uint32_t KySluicewayDefaultWorkerCount();
uint32_t KySluicewayWorkerCountFor(uint32_t cores, uint32_t logical);
// Keeps the submit thread on the first processor.
void KySluicewayDefaultSubmitAffinity(tov::ThreadAffinity& affinity);
// Any processor.
void KySluicewayDefaultWorkerAffinity(uint32_t index, uint32_t count, tov::ThreadAffinity& affinity);

// A ring of workflow references: push at the tail, pop at the head; full,
// it doubles (entries laid again from index 0).
class KySluicewayRing {
public:
    explicit KySluicewayRing(uint32_t capacity) : m_capacity(capacity) {}
    ~KySluicewayRing() { tov::Free(m_items); }
    KySluicewayRing(const KySluicewayRing&) = delete;
    KySluicewayRing& operator=(const KySluicewayRing&) = delete;

    bool Push(KySluicewayWorkflow* workflow);
    KySluicewayWorkflow* Front() const { return m_count > 0 ? m_items[m_head] : nullptr; }
    KySluicewayWorkflow* Pop();
    // The i-th from the head, i below the count.
    KySluicewayWorkflow* At(uint32_t i) const { return m_items[(m_head + i) % m_capacity]; }
    // Takes the workflow out wherever it is, the others keeping their
    // order; false when it is not in the ring.
    bool Remove(const KySluicewayWorkflow* workflow);
    uint32_t GetCount() const { return m_count; }

private:
    KySluicewayWorkflow** m_items = nullptr;
    uint32_t m_capacity;
    uint32_t m_head = 0;
    uint32_t m_count = 0;
};

class KySluicewayManager {
public:
    enum State : uint32_t { kStopped = 0, kStopping = 1, kRunning = 2 };
    static constexpr uint32_t kMaxWorkflowsInFlight = 512;
    // The clients' own priority, as the workers' (see kWorkerPriority).
    static constexpr int32_t kSubmitThreadPriority = tov::Thread::kDefaultPriority;

    // Null outside the library's start-up and shutdown.
    static KySluicewayManager* Get();

    // Queues the workflow (threaded) or runs it now. A null workflow is
    // accepted and ignored; one already queued or running is refused.
    [[nodiscard]] bool Submit(KySluicewayWorkflow* workflow, uint32_t priority);
    // Queues the workflow like Submit, for a client that waits for it
    // without limit soon: the submit thread is not woken, and that Wait
    // takes it and runs it with the workers (any client's wait without
    // limit does). The submit thread still launches it when it wakes for
    // other work first, and a wait with a limit, a Stop, SetThreaded(false)
    // or a Submit waiting for room hands it to that thread, so it never
    // waits unseen.
    [[nodiscard]] bool SubmitForWaiter(KySluicewayWorkflow* workflow, uint32_t priority);
    // True once the workflow is idle, complete or aborted; false while it is
    // queued or running at the deadline. Microseconds; -1 waits without
    // limit, 0 only looks. Threaded, a wait without limit works for its
    // workflow: one the submit thread has not taken yet it launches and
    // completes itself, and of a launched one it runs workloads the workers
    // have not claimed; then it sleeps until the workflow ends. A wait with
    // a limit yields until the deadline and runs nothing.
    static bool Wait(KySluicewayWorkflow* workflow, int64_t timeoutMicroseconds = -1);
    // Workflows accepted and not yet launched (0 when not threaded).
    uint32_t GetActiveWorkflowCount() const;
    // Workflows submitted and not yet complete or aborted.
    uint32_t GetInFlightCount() const { return m_inFlight.load(std::memory_order_acquire); }
    // Whether tasks are still running: the workflows in flight, less those
    // queued for their waiter (nothing of theirs is prepared or locked
    // before that wait), 0 when the manager is not running (the renderer's
    // device reset waits for 0).
    uint32_t GetActiveTaskCount() const;
    // Counts raised for the submit thread so far (launches to make and
    // completions to handle): each is a wake-up when it sleeps.
    uint32_t GetSubmitThreadWakeCount() const { return m_submitWakes.load(std::memory_order_acquire); }
    bool SetThreaded(bool on);
    // 0 stops the threads after the work in flight; from 0 starts them.
    bool SetWorkerCount(uint32_t count);
    uint32_t GetWorkerCount() const;
    // Null when not threaded.
    KySluicewayWorkerPool* GetWorkerPool() const { return m_pool; }
    bool IsThreaded() const { return m_threaded.load(std::memory_order_acquire); }
    uint32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // A worker ran a workflow's sync list.
    void PostCompletion(KySluicewayWorkflow* workflow);

    // ---- The library's start-up and shutdown (main thread).
    static bool Create(const KyInitOptions* options);
    static void Destroy();

    // ---- The submit thread.
    void RunSubmitThread();

    KY_SLUICEWAY_ALLOCATION

private:
    KySluicewayManager();
    ~KySluicewayManager();
    class SubmitRunnable;
    struct Message {
        Message* next;
        KySluicewayWorkflow* workflow;
    };

    bool CreateWorkerPool(uint32_t count);
    void DestroyWorkerPool();
    bool StartSubmitThread(const char* name);
    void StopSubmitThread();
    bool Queue(KySluicewayWorkflow* workflow, uint32_t priority, bool wakeSubmitThread);
    void ExecuteNow(KySluicewayWorkflow* workflow);
    // Under m_lock: one count more for the submit thread.
    void RaiseSubmitCount();
    // Under m_lock: the workflow (null: every one) queued for its waiter
    // and still pending gets its count, so the submit thread launches it.
    void HandOverLocked(const KySluicewayWorkflow* workflow);
    // Under m_lock: every pending workflow aborted.
    void AbortPendingLocked();
    // The waiting client's side of Wait without limit.
    void WaitAndHelp(KySluicewayWorkflow* workflow);
    // Takes the workflow out of the pending ring for its waiter; false when
    // the submit thread has it already.
    bool TakePending(KySluicewayWorkflow* workflow);
    void RunOnWaiter(KySluicewayWorkflow* workflow);
    void StartRunning(KySluicewayWorkflow* workflow);
    void Launch(KySluicewayWorkflow* workflow);
    void Complete(KySluicewayWorkflow* workflow);
    // Drops the manager's reference and sets the final state.
    void End(KySluicewayWorkflow* workflow, uint32_t state);
    void Abort(KySluicewayWorkflow* workflow);
    // Handles posted completions; answers how many.
    uint32_t HandleCompletions(bool consumeCounts);
    void ClearMessages();
    bool Start(uint32_t count);
    void Stop();

    tov::CriticalSection m_lock;
    std::atomic<uint32_t> m_state{kStopped};
    std::atomic<bool> m_threaded{true};
    KySluicewayWorkerPool* m_pool = nullptr;
    tov::Thread* m_submitThread = nullptr;
    SubmitRunnable* m_submitRunnable = nullptr;
    // One count per accepted workflow and per posted completion.
    KySluicewaySemaphore m_submitSemaphore{0, 4 * kMaxWorkflowsInFlight + 1};
    // Guarded by m_lock: accepted workflows not yet taken by the submit thread.
    KySluicewayRing m_pending{100};
    // Pending workflows queued for their waiter, without a count; changed
    // under m_lock, read without it.
    std::atomic<uint32_t> m_unwoken{0};
    std::atomic<uint32_t> m_submitWakes{0};
    // The submit thread's own: workflows by priority, and how many it holds.
    KySluicewayRing* m_rings[4] = {};
    std::atomic<uint32_t> m_held{0};
    std::atomic<uint32_t> m_launched{0};
    std::atomic<uint32_t> m_inFlight{0};
    // Completion messages and their free nodes, guarded by m_messageLock.
    tov::CriticalSection m_messageLock;
    Message* m_messages = nullptr;
    Message* m_freeMessages = nullptr;
    KySluicewayWorkerCountCallback m_workerCountCallback = &KySluicewayDefaultWorkerCount;
    KySluicewaySubmitAffinityCallback m_submitAffinity = &KySluicewayDefaultSubmitAffinity;
    KySluicewayWorkerAffinityCallback m_workerAffinity = &KySluicewayDefaultWorkerAffinity;
};
