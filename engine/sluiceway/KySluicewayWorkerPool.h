// The worker threads and the ring of job lists they take from. The thread
// that launches a workflow queues its job lists in stage order; a worker
// claims the next workload of the first list in the ring (a list leaves the
// ring once its last workload is claimed, so several workers run the blocks
// of one list at once), and it claims a workload of stage s only once no
// other thread still runs one of the same workflow with a lower stage
// (until then it waits holding nothing, and the lists of other workflows
// behind stay claimable), so stages run in order while everything of one
// stage runs in parallel. A list of a blockwise task that follows the
// blocks of its lower lists (KySluicewayJobList::Follow) is held to those
// blocks instead of the stage: a particle step's colliders, 10 blocks of
// 40-90 us, left the threads that finished early idle until the slowest
// block ended, and the stage after waited for it. A worker that has just
// run work and finds the ring empty spins for a bounded time (see GetSpinLimit), watching the
// ring, before it sleeps on the job semaphore, so the next blocks of a
// frame find it awake; it sleeps only when the ring is empty. Queueing a list hands it to a
// spinning worker when there is one (no system call) or wakes a sleeping
// one, and a worker that claims a workload while more are left brings the
// next the same way, up to one a workload.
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
#include <mutex>

#include "engine/sluiceway/KySluicewayPool.h"
#include "engine/sluiceway/KySluicewayRingLock.h"
#include "engine/sluiceway/KySluicewaySemaphore.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/Thread.h"

class KySluicewayJobList;
class KySluicewayStageWait;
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
    // The clients' own priority (the threads' default). Above it, a worker
    // woken or spinning on the processor of a client that runs blocks too
    // took that processor from it, one to three times a particle step, and
    // the step's end waited for the client's block.
    static constexpr int32_t kWorkerPriority = tov::Thread::kDefaultPriority;

    KySluicewayWorkerPool(KySluicewayManager& manager, KySluicewayWorkerAffinityCallback affinity);
    // Shuts the workers down when Shutdown was not called.
    ~KySluicewayWorkerPool();
    KySluicewayWorkerPool(const KySluicewayWorkerPool&) = delete;
    KySluicewayWorkerPool& operator=(const KySluicewayWorkerPool&) = delete;

    // Creates and starts n workers (at most kMaxWorkers); false when a
    // thread cannot be made (those made keep running).
    bool CreateWorkers(uint32_t count);
    // A list to queue for `wake` workers: the spinning ones first, then of
    // the sleeping ones at most `sleepers`, one woken now and the others
    // left to the workers that find blocks left.
    struct Queueing {
        KySluicewayJobList* list;
        uint32_t wake = 1;
        uint32_t sleepers = 0xFFFFFFFF;
    };
    // The launching thread: queues the lists in their order, all under one
    // hold of the lock while the ring has room (waiting, yielding, while it
    // is full). One hold for a workflow's lists: spinning workers see the
    // first list at once and all go for the lock, and a launching thread
    // that took it again for each further list waited behind them every
    // time (2-5 us a list on a particle step of four workers, the last
    // worker's first block 8 us after the others').
    void Enqueue(const Queueing* lists, uint32_t count);
    void Enqueue(KySluicewayJobList* list, uint32_t wake = 1, uint32_t sleepers = 0xFFFFFFFF) {
        const Queueing one{list, wake, sleepers};
        Enqueue(&one, 1);
    }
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
    // How many workers a client that runs the workloads too should bring
    // to `work` nanoseconds in `runs` workloads, at most `budget`, while
    // `spinning` workers are awake and waiting for work: those first, then
    // the sleeping ones worth their wake-up (see the rule in the source).
    uint32_t WakesWorthIt(uint64_t work, uint32_t runs, uint32_t budget, uint32_t spinning = 0);
    uint32_t GetQueuedCount();
    // Workers spinning for work now, and workers asleep on the job
    // semaphore now (read without the lock: a moment's picture).
    uint32_t GetSpinningCount() const { return m_spinning.load(std::memory_order_relaxed); }
    uint32_t GetSleepingCount() const { return m_sleeping.load(std::memory_order_relaxed); }
    // Workloads a worker claimed while spinning, so far: each one work that
    // reached a worker without a wake-up.
    uint32_t GetSpinClaimCount() const { return m_spinClaims.load(std::memory_order_relaxed); }
    // Workloads the workers (not helping clients) ran so far.
    uint32_t GetWorkerRunCount() const { return m_workerRuns.load(std::memory_order_relaxed); }
    // Nanoseconds a worker spins for work before it sleeps (see the rule in
    // the source); SetSpinLimit overrides the rule (0: the rule again).
    uint32_t GetSpinLimit() const;
    void SetSpinLimit(uint32_t nanoseconds) { m_spinLimit.store(nanoseconds, std::memory_order_relaxed); }

    // ---- Worker threads.
    void RunWorker(KySluicewayWorkerRunnable& runnable);

    KY_SLUICEWAY_ALLOCATION

private:
    bool StartWorker(uint32_t index, uint32_t count);
    bool AddWorker();
    bool RemoveWorker();
    // Sets the resizing flag and wakes workers until all have parked.
    void ParkAll();
    // After the resume releases: until every parked worker has left the park.
    void AwaitResumed();
    // Under m_lock: one worker woken for a queued list, the time noted;
    // `kept`: the wake-up outlasts the drain of a list fully claimed.
    void WakeOneLocked(bool kept = false);
    // Under m_lock: one worker brought to the queued work, a spinning one
    // not yet counted on when there is one, else a sleeping one woken.
    void BringOneLocked();
    // Under m_lock: one worker brought (BringOneLocked) for a wake-up an
    // earlier queueing left owed, while lists are still queued.
    void BringOneOwedLocked();
    // Under m_lock: spinning workers that no queued work counts on yet.
    uint32_t FreeSpinnersLocked() const;
    // Under m_lock: a spinning worker stops spinning.
    void LeaveSpinLocked();
    // Until work is queued, the worker is stopped or the pool resizes, or
    // `until` (steady nanoseconds) has passed.
    void SpinForWork(const KySluicewayWorkerRunnable& runnable, int64_t until);

    struct Claimed {
        KySluicewayJobList* list;
        uint32_t workload;
    };
    // The workflow id and stage of a list passed over (id 0: none); for a
    // list that follows blocks, the pool's finished runs when its blocks
    // were found not ready.
    struct Blocker {
        uint32_t workflowId = 0;
        uint32_t stage = 0;
        bool follows = false;
        uint32_t finished = 0;
    };
    // Under m_lock: claims the next workload of the first list in the ring
    // (of `only`'s lists when given) and records it in `slot`; lists whose
    // workloads are all claimed leave the ring. A list whose workflow still
    // runs a lower stage on another thread is passed over, and `blocked`
    // names the first so passed (none: a null workflow id): the thread
    // waits for that stage holding nothing and tries again. A thread that
    // claimed a workload and then waited for the stage before it held that
    // workload through the wait, and on a loaded machine lost its processor
    // there (the wait yields after 50 us) for a time slice of other work:
    // the others ran the rest of the stage and waited for that one workload
    // at its end (a quarter and more of a particle step on four workers).
    // A list that follows blocks (KySluicewayJobList::Follow) is not held
    // to the stage rule: a thread claims the workloads whose blocks the
    // lists it follows have run, and when none is ready yet passes it over
    // (so do the later lists of its workflow, but for those that follow
    // blocks too: their own readiness keeps their order) and waits for a
    // run to end somewhere.
    bool ClaimLocked(uint32_t slot, const KySluicewayWorkflow* only, Claimed& claimed,
                     Blocker& blocked);
    // Under m_lock: the block the slot ran last, of another blockwise list
    // of its workflow, when it is free and ready (the start of ClaimLocked,
    // and of a thread that has just run a block others follow, see Run).
    bool ClaimFollowingLocked(uint32_t slot, const KySluicewayWorkflow* only, Claimed& claimed);
    // Whether a thread other than `slot` runs a workload of the workflow at
    // a stage below the blocker's.
    bool LowerStageRunning(uint32_t slot, Blocker blocker) const;
    // Until no other thread does (or the pool resizes); for a list that
    // follows blocks, until a run has ended since it was passed over.
    void AwaitLowerStage(uint32_t slot, Blocker blocker, KySluicewayStageWait& wait) const;
    void EraseLocked(uint32_t position);
    // The workload a thread's slot ran last of the list (a block's outputs
    // stay in the cache of the thread that wrote them: a frame's blocks
    // claimed in arrival order moved between processors every frame and
    // took twice as long on a worker as on the client), none otherwise.
    uint32_t PreferredLocked(uint32_t slot, const KySluicewayJobList* list) const;
    // For a list that is not blockwise: the workloads of the blockwise
    // lists the thread has just run (their outputs are in its cache).
    uint64_t FavouredLocked(uint32_t slot, const KySluicewayJobList* list) const;
    void NoteClaim(uint32_t slot, const KySluicewayJobList* list, uint32_t workload);
    void EraseFromRing(const KySluicewayJobList* list);
    // Waits for the lower stages, runs the claimed workload and the further
    // ones of its list this thread claims (of a block others follow, that
    // block's next stage), clears the slot's record and reports the end of
    // a sync list.
    void Run(uint32_t slot, Claimed claimed);

    KySluicewayManager& m_manager;
    KySluicewayWorkerAffinityCallback m_affinity;
    // Its holds are short (a claim, a queueing, an erase), and the spinning
    // workers all go for it the moment a list is queued: with a lock that
    // slept at once, the fourth worker of a particle step ran its first block
    // 7 us after the first, the queueing thread left it 6 us after its last
    // list; with one that slept after a short spin, a thread slept on it one
    // and a half times a step (see KySluicewayRingLock).
    KySluicewayRingLock m_lock;
    // Runnables and threads: changed only while every worker is parked.
    KySluicewayWorkerRunnable* m_runnables[kMaxWorkers] = {};
    tov::Thread* m_threads[kMaxWorkers] = {};
    std::atomic<uint32_t> m_workerCount{0};
    // The job ring, guarded by m_lock.
    KySluicewayJobList* m_ring[kJobRingCapacity] = {};
    int32_t m_head = -1;
    uint32_t m_tail = 0;
    // Changed under m_lock; spinning workers watch it without.
    std::atomic<uint32_t> m_queued{0};
    // Workers still to wake for what is queued, each by a worker that
    // claims work while more is left.
    uint32_t m_extraWakes = 0;
    // Workers spinning, and how many of them queued work counts on (both
    // changed under m_lock; the spinners are read without it as a hint).
    std::atomic<uint32_t> m_spinning{0};
    uint32_t m_spinPromised = 0;
    std::atomic<uint32_t> m_sleeping{0};
    // Workers running a claimed workload.
    std::atomic<uint32_t> m_running{0};
    std::atomic<uint32_t> m_spinClaims{0};
    // Workloads run to their end, by any thread (what a thread that waits
    // for blocks to follow watches). Raised at every workload's end: on a
    // line of their own, so that the end does not take from the spinning
    // workers the line of the queued count they watch.
    alignas(64) std::atomic<uint32_t> m_finishedRuns{0};
    std::atomic<uint32_t> m_workerRuns{0};
    alignas(64) std::atomic<uint32_t> m_spinLimit{0};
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
    // The list and workload each worker, then each helper, claimed last;
    // only the thread in the slot touches its entry, written at every claim:
    // a line each, so that one thread's claim takes no line from another.
    struct alignas(64) LastClaim {
        const KySluicewayJobList* list = nullptr;
        uint32_t workload = 0;
        // The workflow's id when the list was blockwise (followed or
        // following blocks), else 0.
        uint32_t workflowId = 0;
        // The workloads (of the first 64) of the blockwise lists the thread
        // claimed since its last claim of another list: what a list that
        // is not blockwise, cut alike (the quads after the particle steps),
        // favours.
        uint64_t blocks = 0;
        // Those of the run before: what the blockwise lists favour.
        uint64_t previousBlocks = 0;
    };
    LastClaim m_lastClaims[kMaxWorkers + kHelperSlots] = {};
    std::atomic<int32_t> m_removeIndex{-1};
    std::atomic<bool> m_resizing{false};
    // When the last wake-up for work was released (steady nanoseconds; 0
    // once a woken worker took it), and the measured wake-up time.
    std::atomic<int64_t> m_wakeReleasedAt{0};
    std::atomic<uint32_t> m_wakeLatency{0};
    // Queueings the rule left to their client alone.
    std::atomic<uint32_t> m_wakesLeftOut{0};
    // The rule's trial wake-up, due with the next list queued (Enqueue).
    std::atomic<bool> m_trialWakeOwed{false};
    std::atomic<uint32_t> m_workWakes{0};
    bool m_shutDown = false;
    uint32_t m_processorCount = 1;
};
