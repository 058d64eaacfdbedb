// The worker threads and the ring of job lists they take from. The thread
// that launches a workflow queues its job lists in stage order; a worker
// claims the next workload of the first list in the ring (a list leaves the
// ring once its last workload is claimed, so several workers run the blocks
// of one list at once), and before it runs a workload of stage s it waits
// until no other thread still runs one of the same workflow with a lower
// stage, so stages run in order while everything of one stage runs in
// parallel. A worker sleeps on the job semaphore only when the ring is
// empty; queueing a list wakes one, and a worker that claims a workload
// while more are left wakes the next, up to one a workload.
//
// A client waiting for its workflow helps: it claims workloads of that
// workflow's lists only, under the same stage rule (`Help`), in one of the
// helper slots the stage check reads beside the workers' own.
//
// Resizing parks every worker on the resume semaphore, changes the count and
// resumes them; the semaphore counts every release, so no parked worker
// misses its wake-up.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sluiceway/KySluicewaySemaphore.h"
#include "engine/sluiceway/KySluicewayPool.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"
#include "tov/Threads/Thread.h"

class KySluicewayJobList;
class KySluicewayManager;
class KySluicewayWorkerPool;
class KySluicewayWorkflow;

// (worker index, worker count, out affinity); the pair starts at all ones.
using KySluicewayWorkerAffinityCallback = void (*)(uint32_t index, uint32_t count, tov::ThreadAffinity& affinity);

class KySluicewayWorkerRunnable : public tov::ThreadRunnable {
public:
    KySluicewayWorkerRunnable(KySluicewayWorkerPool& pool, uint32_t index) : m_pool(pool), m_index(index) {}
    uint32_t Execute(tov::Thread* thread) override;
    void Stop() { m_stop.store(true, std::memory_order_release); }
    bool IsStopped() const { return m_stop.load(std::memory_order_acquire); }
    uint32_t GetIndex() const { return m_index; }

    KY_SLUICEWAY_ALLOCATION

private:
    KySluicewayWorkerPool& m_pool;
    const uint32_t m_index;
    std::atomic<bool> m_stop{false};
};

class KySluicewayWorkerPool {
public:
    static constexpr uint32_t kJobRingCapacity = 128;
    // Slots of the per-worker records; they never move, so workers read
    // them without the lock while the pool resizes.
    static constexpr uint32_t kMaxWorkers = 64;
    // Client threads helping at the same time.
    static constexpr uint32_t kHelperSlots = 8;
    static constexpr int32_t kWorkerPriority = 5;

    KySluicewayWorkerPool(KySluicewayManager& manager, KySluicewayWorkerAffinityCallback affinity);
    // Shuts the workers down when Shutdown was not called.
    ~KySluicewayWorkerPool();
    KySluicewayWorkerPool(const KySluicewayWorkerPool&) = delete;
    KySluicewayWorkerPool& operator=(const KySluicewayWorkerPool&) = delete;

    // Creates and starts n workers (at most kMaxWorkers); false when a
    // thread cannot be made (those made keep running).
    bool CreateWorkers(uint32_t count);
    // The launching thread: waits (yielding) while the ring is full, then
    // queues the list, wakes one worker and leaves up to `wake` - 1 more to
    // be woken by the workers that find blocks left.
    void Enqueue(KySluicewayJobList* list, uint32_t wake = 1);
    // Yields until the ring is empty and every worker is idle.
    void WaitIdle();
    // A client thread's helper slot; -1 when every slot is taken.
    int32_t AcquireHelper();
    void ReleaseHelper(int32_t helper);
    // A client thread with a helper slot: runs claimable workloads of the
    // workflow until none is left in the ring (stage waits included), then
    // the list `own` the client kept out of the ring, when given.
    void Help(int32_t helper, const KySluicewayWorkflow* workflow,
              KySluicewayJobList* own = nullptr);
    // Adds or removes one worker at a time; 0 is refused.
    bool SetWorkerCount(uint32_t count);
    // Stops and joins every worker.
    void Shutdown();
    uint32_t GetWorkerCount() const { return m_workerCount.load(std::memory_order_acquire); }
    // Processors the process may run on (at least 1), read at creation.
    uint32_t GetProcessorCount() const { return m_processorCount; }
    // Nanoseconds from a wake-up's release to the woken worker running, a
    // running mean; 0 before the first. Woken workers note it.
    uint32_t GetWakeLatency() const { return m_wakeLatency.load(std::memory_order_relaxed); }
    void NoteWakeLatency(uint32_t nanoseconds);
    // Wake-ups released for queued work so far.
    uint32_t GetWorkWakeCount() const { return m_workWakes.load(std::memory_order_relaxed); }
    // How many of a list's workers a client that runs the workloads too
    // should wake for `work` nanoseconds in `runs` workloads, at most
    // `budget` (see the rule in the source).
    uint32_t WakesWorthIt(uint64_t work, uint32_t runs, uint32_t budget);
    uint32_t GetQueuedCount();

    // ---- Worker threads.
    void RunWorker(KySluicewayWorkerRunnable& runnable);

    KY_SLUICEWAY_ALLOCATION

private:
    bool StartWorker(uint32_t index, uint32_t count);
    bool AddWorker();
    bool RemoveWorker();
    // Sets the resizing flag and wakes workers until all have parked.
    void ParkAll();
    // Under m_lock: one worker woken for a queued list, the time noted.
    void WakeOneLocked();

    struct Claimed {
        KySluicewayJobList* list;
        uint32_t workload;
    };
    // Under m_lock: claims the next workload of the first list in the ring
    // (of `only`'s lists when given) and records it in `slot`; lists whose
    // workloads are all claimed leave the ring.
    bool ClaimLocked(uint32_t slot, const KySluicewayWorkflow* only, Claimed& claimed);
    void EraseLocked(uint32_t position);
    void EraseFromRing(const KySluicewayJobList* list);
    // Waits for the lower stages, runs the claimed workload and the further
    // ones of its list this thread claims, clears the slot's record and
    // reports the end of a sync list.
    void Run(uint32_t slot, Claimed claimed);

    KySluicewayManager& m_manager;
    KySluicewayWorkerAffinityCallback m_affinity;
    tov::CriticalSection m_lock;
    // Runnables and threads: changed only while every worker is parked.
    KySluicewayWorkerRunnable* m_runnables[kMaxWorkers] = {};
    tov::Thread* m_threads[kMaxWorkers] = {};
    std::atomic<uint32_t> m_workerCount{0};
    // The job ring, guarded by m_lock.
    KySluicewayJobList* m_ring[kJobRingCapacity] = {};
    int32_t m_head = -1;
    uint32_t m_tail = 0;
    uint32_t m_queued = 0;
    // Workers still to wake for what is queued, each by a worker that
    // claims work while more is left.
    uint32_t m_extraWakes = 0;
    // A count for each worker to wake; the ring tells what there is to do.
    KySluicewaySemaphore m_jobSemaphore{0, kJobRingCapacity* kMaxWorkers};
    KySluicewaySemaphore m_resumeSemaphore{0, kMaxWorkers};
    KySluicewaySemaphore m_acknowledgeSemaphore{0, 1};
    std::atomic<uint32_t> m_parked{0};
    // Workers that left their loop on a stop.
    std::atomic<uint32_t> m_exited{0};
    // What each worker, then each helper, runs: the workflow id (0 idle) and
    // stage of its list.
    std::atomic<uint32_t> m_workflowIds[kMaxWorkers + kHelperSlots] = {};
    std::atomic<uint32_t> m_stages[kMaxWorkers + kHelperSlots] = {};
    std::atomic<bool> m_helperTaken[kHelperSlots] = {};
    std::atomic<int32_t> m_removeIndex{-1};
    std::atomic<bool> m_resizing{false};
    // When the last wake-up for work was released (steady nanoseconds; 0
    // once a woken worker took it), and the measured wake-up time.
    std::atomic<int64_t> m_wakeReleasedAt{0};
    std::atomic<uint32_t> m_wakeLatency{0};
    // Queueings the rule left to their client alone.
    std::atomic<uint32_t> m_wakesLeftOut{0};
    std::atomic<uint32_t> m_workWakes{0};
    bool m_shutDown = false;
    uint32_t m_processorCount = 1;
};
