// Worker threads: taking job lists in stage order, resizing, shutdown.
#include "engine/sluiceway/KySluicewayWorkerPool.h"

#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

#include "engine/sluiceway/KySluicewayJobList.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStageWait.h"

namespace {

// What a wake-up costs the client beyond its latency (see WakesWorthIt).
constexpr uint64_t kWakeCost = 20000;
// A worker's spin for work before it sleeps (see GetSpinLimit).
constexpr uint64_t kSpinFor = 100000;

// Tells the processor this is a wait loop: on x86 the pause gives the
// other hyper-thread the core's pipeline and leaves the loop without a
// memory-order flush when the watched value changes.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t ClampedNanoseconds(int64_t nanoseconds) {
    return static_cast<uint32_t>(std::clamp<int64_t>(nanoseconds, 1, 0xFFFFFFFF));
}

}  // namespace

uint32_t KySluicewayWorkerRunnable::Execute(tov::Thread*) {
    m_pool.RunWorker(*this);
    return 0;
}

KySluicewayWorkerPool::KySluicewayWorkerPool(KySluicewayManager& manager,
                                             KySluicewayWorkerAffinityCallback affinity)
    : m_manager(manager), m_affinity(affinity) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        m_processorCount = static_cast<uint32_t>(CPU_COUNT(&set));
}

KySluicewayWorkerPool::~KySluicewayWorkerPool() {
    Shutdown();
}

bool KySluicewayWorkerPool::StartWorker(uint32_t index, uint32_t count) {
    auto* runnable = new (std::nothrow) KySluicewayWorkerRunnable(*this, index);
    if (runnable == nullptr) return false;
    tov::Thread* thread = tov::Thread::Create(runnable, tov::Thread::kDefaultStackSize, "Sluiceway Worker Thread");
    if (thread == nullptr) {
        delete runnable;
        return false;
    }
    thread->SetPriority(kWorkerPriority);
    tov::ThreadAffinity affinity{0xFFFFFFFF, 0xFFFFFFFF};
    if (m_affinity != nullptr) m_affinity(index, count, affinity);
    thread->SetAffinity(affinity);
    m_runnables[index] = runnable;
    m_threads[index] = thread;
    return true;
}

bool KySluicewayWorkerPool::CreateWorkers(uint32_t count) {
    if (count > kMaxWorkers) count = kMaxWorkers;
    for (uint32_t i = 0; i < count; ++i) {
        if (!StartWorker(i, count)) return false;
        m_workerCount.store(i + 1, std::memory_order_release);
        m_threads[i]->Resume();
    }
    return true;
}

void KySluicewayWorkerPool::Enqueue(const Queueing* lists, uint32_t count) {
    const uint32_t workers = m_workerCount.load(std::memory_order_acquire);
    for (uint32_t done = 0; done < count;) {
        {
            std::lock_guard<KySluicewayRingLock> hold(m_lock);
            for (; done < count && m_queued < kJobRingCapacity; ++done) {
                KySluicewayJobList* list = lists[done].list;
                uint32_t wake = std::min(lists[done].wake, workers);
                const uint32_t sleepers = std::min(lists[done].sleepers, wake);
                if (m_head < 0) m_head = static_cast<int32_t>(m_tail);
                m_ring[m_tail] = list;
                m_tail = (m_tail + 1) % kJobRingCapacity;
                m_queued.fetch_add(1, std::memory_order_release);
                // The spinning workers first: they see the list at once and
                // cost no system call. Of the sleeping ones, one now, the
                // others by the workers that find work left as they start:
                // the queueing thread makes one wake-up at most, and a
                // worker that would come too late is never woken. Under the
                // lock, so a worker that found the ring empty and dropped
                // the counts left over cannot drop this one, and a spinning
                // worker counted on here sees the list before it can sleep.
                const uint32_t spinners = std::min(FreeSpinnersLocked(), wake);
                m_spinPromised += spinners;
                uint32_t woken = std::min(wake - spinners, sleepers);
                // The rule's trial wake-up (WakesWorthIt) goes out now and
                // is kept through the drain once every block is claimed: the
                // worker it is for comes up, finds the blocks gone and spins
                // for the next list. Drained like the others, it was lost
                // whenever the blocks were claimed before a wake-up's time,
                // which small blocks always are, and the workers that slept
                // stayed asleep: on the crowd's four 9-us blocks the client
                // ran two a frame beside one or two spinning workers, where
                // three spinning ones take three.
                if (woken > 0 && m_trialWakeOwed.exchange(false, std::memory_order_relaxed)) {
                    WakeOneLocked(true);
                    --woken;
                } else if (spinners == 0 && woken > 0) {
                    WakeOneLocked();
                    --woken;
                }
                m_extraWakes = std::min(m_extraWakes + woken, workers - 1);
            }
        }
        if (done < count) sched_yield();
    }
}

void KySluicewayWorkerPool::WakeOneLocked(bool kept) {
    m_wakeReleasedAt.store(SteadyNanoseconds(), std::memory_order_relaxed);
    m_workWakes.fetch_add(1, std::memory_order_relaxed);
    if (kept)
        m_jobSemaphore.ReleaseKept();
    else
        m_jobSemaphore.Release();
}

uint32_t KySluicewayWorkerPool::FreeSpinnersLocked() const {
    const uint32_t spinning = m_spinning.load(std::memory_order_relaxed);
    return spinning > m_spinPromised ? spinning - m_spinPromised : 0;
}

void KySluicewayWorkerPool::BringOneLocked() {
    if (FreeSpinnersLocked() > 0)
        ++m_spinPromised;
    else
        WakeOneLocked();
}

void KySluicewayWorkerPool::BringOneOwedLocked() {
    if (m_extraWakes == 0 || m_queued.load(std::memory_order_relaxed) == 0) return;
    --m_extraWakes;
    BringOneLocked();
}

void KySluicewayWorkerPool::LeaveSpinLocked() {
    m_spinning.fetch_sub(1, std::memory_order_relaxed);
    if (m_spinPromised > 0) --m_spinPromised;
}

// How long a worker that ran out of work spins before it sleeps: 100 us.
// A frame's tasks come in bursts: the crowd's four 12-us blocks follow the
// main thread's own 22-35 us of sorting and batching (50-70 us on a loaded
// machine), and a worker that took one block of a burst is free some 10-25
// us before the burst ends; a worker asleep by the next burst costs it a
// wake-up (the measured latency, 5-40 us here, 150 us and more loaded, and
// some 20 us of system call and data moving, WakesWorthIt), longer than the
// block it would take, so the client ran the blocks alone and four workers
// were no faster than one. 100 us bridges that gap with room for the load;
// what it costs is bounded: at most 100 us of a processor for each worker
// after each burst (a worker that takes a block of every burst spins only
// the gaps between them), and every worker of an idle program is asleep
// 100 us after its last task. Only a worker that has just run work or was
// woken for it spins, and only while the spinning and running workers
// together are fewer than the processors less one (one spinning on the
// client's processor would share it with the client while it runs the
// last block).
uint32_t KySluicewayWorkerPool::GetSpinLimit() const {
    const uint32_t set = m_spinLimit.load(std::memory_order_relaxed);
    return set != 0 ? set : static_cast<uint32_t>(kSpinFor);
}

void KySluicewayWorkerPool::SpinForWork(const KySluicewayWorkerRunnable& runnable, int64_t until) {
    for (uint32_t turn = 0;; ++turn) {
        if (m_queued.load(std::memory_order_acquire) > 0 || runnable.IsStopped() ||
            m_resizing.load(std::memory_order_acquire))
            return;
        SpinPause();
        // The clock every 16 pauses (a few hundred nanoseconds).
        if ((turn & 15) == 15 && SteadyNanoseconds() >= until) return;
    }
}

void KySluicewayWorkerPool::NoteWakeLatency(uint32_t nanoseconds) {
    const uint32_t mean = GetWakeLatency();
    m_wakeLatency.store(mean == 0 ? nanoseconds : mean - mean / 4 + nanoseconds / 4,
                        std::memory_order_relaxed);
}

// A woken worker helps the client only if blocks are left for it once it
// runs: the client works alone for the wake-up's time, and of what is left
// each thread should get a block at least, or the client waits at the end
// for a block it would have run itself sooner. A wake-up costs the client
// more than its latency L: the release's system call and the blocks' data
// moving to the other core and back, which on the crowd's frame (a 12-us
// wake-up, 12-us blocks) came to some 20 us beyond the share of the blocks
// the worker took; so it counts as W = L + 20 us. A spinning worker is
// awake: it takes a block as soon as the list is queued, with no system
// call, so the S spinning ones (at most the budget) always come; they and
// the client, S + 1 threads, run (S + 1) W of the work while a sleeping
// worker wakes. With T the mean time of a workload (as their last runs
// measured them), of the rest each thread should get a block: wake
// min(budget - S, (work - (S + 1) W) / T - (S + 1)) sleeping workers, none
// when the work is shorter. Without measurements (L or T 0) that is the
// whole budget. On a loaded machine L grows past the work of small blocks
// and the client runs them alone or with the spinning workers, paying no
// wake-up at all; one such queueing in 32 still wakes one sleeping worker,
// so L follows the load down again, and a worker so woken runs a block or,
// come too late for one, finds none, and spins after it: the spinning
// workers grow to what the bursts can use (only a worker that has run work
// or was woken for it spins). That wake-up is kept through the drain of a
// list whose blocks are all claimed (Enqueue).
uint32_t KySluicewayWorkerPool::WakesWorthIt(uint64_t work, uint32_t runs, uint32_t budget,
                                             uint32_t spinning) {
    if (budget == 0 || runs == 0) return 0;
    const uint32_t awake = std::min(spinning, budget);
    const uint64_t measured = GetWakeLatency();
    const uint64_t mean = work / runs;
    if (measured == 0 || mean == 0 || awake == budget) return budget;
    const uint64_t running = awake + 1;
    const uint64_t meanwhile = running * (measured + kWakeCost);
    const uint64_t left = work > meanwhile ? (work - meanwhile) / mean : 0;
    const uint32_t wakes =
        left > running ? static_cast<uint32_t>(std::min<uint64_t>(left - running, budget - awake)) : 0;
    if (wakes > 0) return awake + wakes;
    if ((m_wakesLeftOut.fetch_add(1, std::memory_order_relaxed) & 31) != 31) return awake;
    m_trialWakeOwed.store(true, std::memory_order_relaxed);
    return awake + 1;
}

uint32_t KySluicewayWorkerPool::GetQueuedCount() {
    std::lock_guard<KySluicewayRingLock> hold(m_lock);
    return m_queued;
}

void KySluicewayWorkerPool::EraseLocked(uint32_t position) {
    for (uint32_t i = position; i + 1 < m_queued; ++i)
        m_ring[(static_cast<uint32_t>(m_head) + i) % kJobRingCapacity] =
            m_ring[(static_cast<uint32_t>(m_head) + i + 1) % kJobRingCapacity];
    m_tail = (m_tail + kJobRingCapacity - 1) % kJobRingCapacity;
    if (m_queued.fetch_sub(1, std::memory_order_release) == 1) {
        m_head = -1;
        m_tail = 0;
        m_spinPromised = 0;
        // Every workload is claimed: a worker not up yet would only find
        // nothing, and one up late would spend the wake-ups still owed on
        // the next list, which the queueing thread may have meant its
        // client to run alone (but for the rule's kept trial wake-up).
        m_jobSemaphore.Drain();
        m_extraWakes = 0;
    }
}

void KySluicewayWorkerPool::EraseFromRing(const KySluicewayJobList* list) {
    std::lock_guard<KySluicewayRingLock> hold(m_lock);
    for (uint32_t i = 0; i < m_queued; ++i) {
        if (m_ring[(static_cast<uint32_t>(m_head) + i) % kJobRingCapacity] == list) {
            EraseLocked(i);
            return;
        }
    }
}

bool KySluicewayWorkerPool::LowerStageRunning(uint32_t slot, Blocker blocker) const {
    const uint32_t workers = m_workerCount.load(std::memory_order_acquire);
    for (uint32_t other = 0; other < kMaxWorkers + kHelperSlots; ++other) {
        if (other == slot || (other >= workers && other < kMaxWorkers)) continue;
        if (m_workflowIds[other].load(std::memory_order_acquire) == blocker.workflowId &&
            m_stages[other].load(std::memory_order_acquire) < blocker.stage)
            return true;
    }
    return false;
}

void KySluicewayWorkerPool::AwaitLowerStage(uint32_t slot, Blocker blocker,
                                            KySluicewayStageWait& wait) const {
    // The pool's records only, without the lock: the claims of the threads
    // still running that stage go on meanwhile. A block not ready is one a
    // thread with a lower stage still runs: a run's end may have readied it.
    while (LowerStageRunning(slot, blocker) && !m_resizing.load(std::memory_order_acquire) &&
           !(blocker.follows && m_finishedRuns.load(std::memory_order_acquire) != blocker.finished))
        wait.Pause();
}

bool KySluicewayWorkerPool::ClaimFollowingLocked(uint32_t slot, const KySluicewayWorkflow* only,
                                                 Claimed& claimed) {
    // The same block of the workflow's other blockwise lists first, on the
    // thread that ran it last: the block's elements are in that thread's
    // cache (run on another processor, the colliders' blocks took 42 us
    // where 27 on the same). A list that follows no blocks is taken so only
    // as the ring-order search would: no lower stage of its workflow queued
    // before it or running.
    const LastClaim chain = m_lastClaims[slot];
    uint32_t lowestSeen = 0xFFFFFFFFu;
    for (uint32_t position = 0; chain.workflowId != 0 && position < m_queued; ++position) {
        KySluicewayJobList* list =
            m_ring[(static_cast<uint32_t>(m_head) + position) % kJobRingCapacity];
        if (list->m_workflowId != chain.workflowId || (only != nullptr && list->m_workflow != only))
            continue;
        const uint32_t stage = list->m_stage;
        const bool follows = list->FollowsBlocks();
        const bool eligible =
            (follows || list->HasFollowers()) &&
            (follows || (lowestSeen >= stage &&
                         !LowerStageRunning(slot, Blocker{list->m_workflowId, list->m_stage})));
        lowestSeen = std::min(lowestSeen, stage);
        bool last = false;
        if (!eligible || !list->ClaimExactly(chain.workload, last)) continue;
        if (last) EraseLocked(position);
        NoteClaim(slot, list, chain.workload);
        m_workflowIds[slot].store(list->m_workflowId, std::memory_order_release);
        m_stages[slot].store(list->m_stage, std::memory_order_release);
        claimed = {list, chain.workload};
        return true;
    }
    return false;
}

bool KySluicewayWorkerPool::ClaimLocked(uint32_t slot, const KySluicewayWorkflow* only,
                                        Claimed& claimed, Blocker& blocked) {
    blocked = {};
    if (ClaimFollowingLocked(slot, only, claimed)) return true;
    // Workflows whose first queued list waits for a lower stage: their
    // later lists wait too, even when that stage ends during the search
    // (its threads leave their records without the lock).
    constexpr uint32_t kPassedOver = 16;
    const KySluicewayWorkflow* passedOver[kPassedOver];
    uint32_t passed = 0;
    for (uint32_t position = 0; position < m_queued;) {
        KySluicewayJobList* list =
            m_ring[(static_cast<uint32_t>(m_head) + position) % kJobRingCapacity];
        if (only != nullptr && list->m_workflow != only) {
            ++position;
            continue;
        }
        const bool follows = list->FollowsBlocks();
        if (!follows &&
            std::find(passedOver, passedOver + passed, list->m_workflow) != passedOver + passed) {
            ++position;
            continue;
        }
        // Not before its lower stages have run: the thread waits with no
        // workload in hand (see `blocked`). The count of finished runs is
        // read before the blocks' readiness, so a run that ends after the
        // look is seen by the wait.
        const Blocker blocker{list->m_workflowId, list->m_stage, follows,
                              m_finishedRuns.load(std::memory_order_acquire)};
        if (!follows && LowerStageRunning(slot, blocker)) {
            if (blocked.workflowId == 0) blocked = blocker;
            if (passed == kPassedOver) return false;
            passedOver[passed++] = list->m_workflow;
            ++position;
            continue;
        }
        const uint32_t count = list->GetRunCount();
        bool last = false;
        const uint32_t workload =
            list->Claim(PreferredLocked(slot, list), last, FavouredLocked(slot, list));
        if (workload >= count && follows && list->HasUnclaimed()) {
            // Its free blocks wait for the lists it follows.
            if (blocked.workflowId == 0) blocked = blocker;
            if (std::find(passedOver, passedOver + passed, list->m_workflow) ==
                passedOver + passed) {
                if (passed == kPassedOver) return false;
                passedOver[passed++] = list->m_workflow;
            }
            ++position;
            continue;
        }
        // A list whose last workload is claimed leaves the ring before that
        // workload runs, so no list is still queued once its workflow ends.
        if (last || workload >= count)
            EraseLocked(position);
        else
            ++position;
        if (workload >= count) continue;
        NoteClaim(slot, list, workload);
        m_workflowIds[slot].store(list->m_workflowId, std::memory_order_release);
        m_stages[slot].store(list->m_stage, std::memory_order_release);
        claimed = {list, workload};
        return true;
    }
    return false;
}

uint32_t KySluicewayWorkerPool::PreferredLocked(uint32_t slot, const KySluicewayJobList* list) const {
    return m_lastClaims[slot].list == list ? m_lastClaims[slot].workload
                                           : KySluicewayJobList::kMaxWorkloads;
}

uint64_t KySluicewayWorkerPool::FavouredLocked(uint32_t slot,
                                               const KySluicewayJobList* list) const {
    const LastClaim& record = m_lastClaims[slot];
    if (!list->FollowsBlocks() && !list->HasFollowers()) return record.blocks;
    return record.workflowId == 0 ? record.blocks : record.previousBlocks;
}

void KySluicewayWorkerPool::NoteClaim(uint32_t slot, const KySluicewayJobList* list, uint32_t workload) {
    LastClaim& record = m_lastClaims[slot];
    const bool blockwise = list->FollowsBlocks() || list->HasFollowers();
    if (blockwise) {
        // A run of blockwise claims after another list's starts anew.
        if (record.workflowId == 0) {
            record.previousBlocks = record.blocks;
            record.blocks = 0;
        }
        if (workload < 64) record.blocks |= uint64_t{1} << workload;
    }
    record.list = list;
    record.workload = workload;
    record.workflowId = blockwise ? list->m_workflowId : 0;
}

void KySluicewayWorkerPool::Run(uint32_t slot, Claimed claimed) {
    KySluicewayJobList* list = claimed.list;
    // Lists of one workflow are queued in stage order and claimed from the
    // first queued: waiting for the lower stages still run by other threads
    // is enough to keep the order. Each of those threads keeps its record
    // until its last workload of that list has run. A claim from the ring
    // waited before it was made (ClaimLocked), so this passes at once but
    // for the sync list a helping client keeps out of the ring.
    KySluicewayStageWait wait;
    // A list that follows blocks claimed only blocks whose inputs have run.
    if (!list->FollowsBlocks())
        while (LowerStageRunning(slot, Blocker{list->m_workflowId, list->m_stage})) wait.Pause();
    for (uint32_t workload = claimed.workload;;) {
        const uint32_t count = list->GetRunCount();
        // The wake-up rule weighs the other lists' blocks; the sync list's
        // empty one needs no clock.
        const bool timed = list->m_stage != KySluicewayJobList::kSyncStage;
        if (slot < kMaxWorkers) m_workerRuns.fetch_add(1, std::memory_order_relaxed);
        if (workload < list->GetWorkloadCount() && timed) {
            const int64_t start = SteadyNanoseconds();
            list->ExecuteWorkload(workload);
            list->NoteWorkloadTime(ClampedNanoseconds(SteadyNanoseconds() - start));
        } else if (workload < list->GetWorkloadCount()) {
            list->ExecuteWorkload(workload);
        }
        // A block others follow: the thread that ran it takes the same block
        // of the next stage in the hold that marks it run, so no thread
        // waiting for blocks to follow sees it ready first. One that did,
        // between the mark and the claim's hold, took one in fifteen of the
        // particle step's following blocks on four workers, each then run
        // away from the cache that held the block's elements. The block is
        // claimed only once ready and by a thread that is running: no block
        // waits for its owner, and one readied by another thread's run (a
        // list that follows two) goes to the ring as before.
        if (list->HasFollowers()) {
            Claimed following{};
            bool found = false;
            {
                std::lock_guard<KySluicewayRingLock> hold(m_lock);
                list->FinishWorkload(workload);
                m_finishedRuns.fetch_add(1, std::memory_order_acq_rel);
                found = ClaimFollowingLocked(slot, list->m_workflow, following);
                if (found && slot < kMaxWorkers) BringOneOwedLocked();
            }
            if (!found) break;
            list = following.list;
            workload = following.workload;
            continue;
        }
        uint32_t next = count;
        // A list that follows blocks goes back to the ring after each one:
        // its next stage comes first.
        if (workload + 1 < count && !list->FollowsBlocks()) {
            bool last = false;
            next = list->Claim(count, last, FavouredLocked(slot, list));
            if (last) EraseFromRing(list);
            if (next < count) NoteClaim(slot, list, next);
        }
        list->FinishWorkload(workload);
        m_finishedRuns.fetch_add(1, std::memory_order_acq_rel);
        if (next >= count) break;
        workload = next;
    }
    KySluicewayWorkflow* workflow = list->m_workflow;
    const bool last = list->m_stage == KySluicewayJobList::kSyncStage;
    m_workflowIds[slot].store(0, std::memory_order_release);
    m_stages[slot].store(0, std::memory_order_release);
    if (!last) return;
    if (workflow->IsRunByWaiter())
        workflow->SignalRan();
    else
        m_manager.PostCompletion(workflow);
}

void KySluicewayWorkerPool::RunWorker(KySluicewayWorkerRunnable& runnable) {
    const uint32_t index = runnable.GetIndex();
    // The stage wait's naps (KySluicewayStageWait) end within a microsecond of
    // their time, not the default 50 us later.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    // Whether the worker ran work or was woken for it since it last spun
    // (either says work comes in bursts now); the end of its spin (0: none
    // under way); whether it counts among the spinning workers.
    bool busy = false;
    int64_t spinEnd = 0;
    bool spinning = false;
    const auto leaveSpin = [&] {
        if (!spinning) return;
        std::lock_guard<KySluicewayRingLock> hold(m_lock);
        LeaveSpinLocked();
        spinning = false;
    };
    while (!runnable.IsStopped()) {
        if (m_resizing.load(std::memory_order_acquire)) {
            leaveSpin();
            spinEnd = 0;
            m_parked.fetch_add(1, std::memory_order_acq_rel);
            m_resumeSemaphore.Wait();
            m_parked.fetch_sub(1, std::memory_order_acq_rel);
            if (m_removeIndex.load(std::memory_order_acquire) == static_cast<int32_t>(index)) {
                m_acknowledgeSemaphore.Release();
                return;
            }
            continue;
        }
        Claimed claimed{};
        bool found = false;
        Blocker blocked{};
        bool spin = false;
        {
            std::lock_guard<KySluicewayRingLock> hold(m_lock);
            if (spinning) LeaveSpinLocked();
            found = ClaimLocked(index, nullptr, claimed, blocked);
            if (found && spinning) m_spinClaims.fetch_add(1, std::memory_order_relaxed);
            if (found) BringOneOwedLocked();
            // Only an empty ring puts a worker to sleep; the counts raised
            // for lists that others took meanwhile would only wake workers
            // to find nothing. A list queued after this raises its own.
            if (!found && blocked.workflowId == 0) {
                m_jobSemaphore.Drain();
                m_extraWakes = 0;
                // A worker that has just run work or was woken for it spins
                // first (GetSpinLimit), also after another thread took what it
                // saw, as long as its spin lasts: one woken for blocks
                // others took meanwhile is awake for the next ones.
                const int64_t now = SteadyNanoseconds();
                if (busy) spinEnd = now + GetSpinLimit();
                busy = false;
                // Spinning and running workers together leave the client a
                // processor.
                const uint32_t awake = m_spinning.load(std::memory_order_relaxed) +
                                       m_running.load(std::memory_order_relaxed);
                spin = spinEnd != 0 && now < spinEnd && awake + 1 < m_processorCount;
                if (spin)
                    m_spinning.fetch_add(1, std::memory_order_relaxed);
                else
                    spinEnd = 0;
            }
        }
        spinning = spin;
        if (spin) {
            SpinForWork(runnable, spinEnd);
            continue;
        }
        if (!found && blocked.workflowId != 0) {
            busy = true;
            m_running.fetch_add(1, std::memory_order_relaxed);
            KySluicewayStageWait wait;
            AwaitLowerStage(index, blocked, wait);
            m_running.fetch_sub(1, std::memory_order_relaxed);
            continue;
        }
        if (!found) {
            m_sleeping.fetch_add(1, std::memory_order_relaxed);
            m_jobSemaphore.Wait();
            m_sleeping.fetch_sub(1, std::memory_order_relaxed);
            busy = true;
            // The first worker up after a wake-up for work times it.
            const int64_t released = m_wakeReleasedAt.exchange(0, std::memory_order_relaxed);
            if (released != 0) NoteWakeLatency(ClampedNanoseconds(SteadyNanoseconds() - released));
            continue;
        }
        m_running.fetch_add(1, std::memory_order_relaxed);
        Run(index, claimed);
        m_running.fetch_sub(1, std::memory_order_relaxed);
        busy = true;
    }
    leaveSpin();
    m_exited.fetch_add(1, std::memory_order_acq_rel);
}

int32_t KySluicewayWorkerPool::AcquireHelper() {
    for (uint32_t helper = 0; helper < kHelperSlots; ++helper)
        if (!m_helperTaken[helper].exchange(true, std::memory_order_acq_rel))
            return static_cast<int32_t>(helper);
    return -1;
}

void KySluicewayWorkerPool::ReleaseHelper(int32_t helper) {
    if (helper >= 0) m_helperTaken[helper].store(false, std::memory_order_release);
}

void KySluicewayWorkerPool::Help(int32_t helper, const KySluicewayWorkflow* workflow,
                                 KySluicewayJobList* own) {
    const uint32_t slot = kMaxWorkers + static_cast<uint32_t>(helper);
    for (;;) {
        Claimed claimed{};
        bool found = false;
        Blocker blocked{};
        {
            std::lock_guard<KySluicewayRingLock> hold(m_lock);
            found = ClaimLocked(slot, workflow, claimed, blocked);
        }
        if (found) {
            Run(slot, claimed);
            continue;
        }
        if (blocked.workflowId == 0) break;
        KySluicewayStageWait wait;
        AwaitLowerStage(slot, blocked, wait);
    }
    if (own == nullptr) return;
    {
        std::lock_guard<KySluicewayRingLock> hold(m_lock);
        m_workflowIds[slot].store(own->m_workflowId, std::memory_order_release);
        m_stages[slot].store(own->m_stage, std::memory_order_release);
    }
    bool last = false;
    Run(slot, {own, own->Claim(0, last)});
}

void KySluicewayWorkerPool::WaitIdle() {
    for (;;) {
        bool idle = GetQueuedCount() == 0;
        const uint32_t count = m_workerCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count && idle; ++i) idle = m_workflowIds[i].load(std::memory_order_acquire) == 0;
        if (idle) return;
        sched_yield();
    }
}

void KySluicewayWorkerPool::ParkAll() {
    m_resizing.store(true, std::memory_order_release);
    const uint32_t count = m_workerCount.load(std::memory_order_acquire);
    while (m_parked.load(std::memory_order_acquire) < count) {
        m_jobSemaphore.Release();
        sched_yield();
    }
}

// Every parked worker is out of the park before the next resize: a worker
// woken but not yet counted out made the next ParkAll see its count reached
// while that worker still ran, and a worker to be removed that had read the
// index before it was set went back to work and never acknowledged (a
// removal under load hung in about one run of 400).
void KySluicewayWorkerPool::AwaitResumed() {
    while (m_parked.load(std::memory_order_acquire) > 0) sched_yield();
}

bool KySluicewayWorkerPool::AddWorker() {
    const uint32_t count = m_workerCount.load(std::memory_order_acquire);
    if (count >= kMaxWorkers) return false;
    ParkAll();
    m_workflowIds[count].store(0, std::memory_order_relaxed);
    m_stages[count].store(0, std::memory_order_relaxed);
    const bool started = StartWorker(count, count + 1);
    if (started) m_workerCount.store(count + 1, std::memory_order_release);
    m_resizing.store(false, std::memory_order_release);
    for (uint32_t i = 0; i < count; ++i) m_resumeSemaphore.Release();
    AwaitResumed();
    if (started) m_threads[count]->Resume();
    return started;
}

bool KySluicewayWorkerPool::RemoveWorker() {
    const uint32_t count = m_workerCount.load(std::memory_order_acquire);
    if (count <= 1) return false;
    ParkAll();
    const uint32_t last = count - 1;
    KySluicewayWorkerRunnable* runnable = m_runnables[last];
    tov::Thread* thread = m_threads[last];
    m_runnables[last] = nullptr;
    m_threads[last] = nullptr;
    m_removeIndex.store(static_cast<int32_t>(last), std::memory_order_release);
    m_workerCount.store(last, std::memory_order_release);
    m_resizing.store(false, std::memory_order_release);
    for (uint32_t i = 0; i < count; ++i) m_resumeSemaphore.Release();
    m_acknowledgeSemaphore.Wait();
    AwaitResumed();
    m_removeIndex.store(-1, std::memory_order_release);
    thread->WaitForCompletion();
    delete thread;
    delete runnable;
    return true;
}

bool KySluicewayWorkerPool::SetWorkerCount(uint32_t count) {
    if (count == 0) return false;
    if (count > kMaxWorkers) count = kMaxWorkers;
    while (GetWorkerCount() < count)
        if (!AddWorker()) return false;
    while (GetWorkerCount() > count)
        if (!RemoveWorker()) return false;
    return true;
}

void KySluicewayWorkerPool::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    const uint32_t count = m_workerCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) m_runnables[i]->Stop();
    // A worker may drop a count on its way to sleep: wake until all are out.
    while (m_exited.load(std::memory_order_acquire) < count) {
        m_jobSemaphore.Release();
        sched_yield();
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Deleting a thread object waits for its thread to end.
        delete m_threads[i];
        delete m_runnables[i];
        m_threads[i] = nullptr;
        m_runnables[i] = nullptr;
    }
    m_workerCount.store(0, std::memory_order_release);
}
