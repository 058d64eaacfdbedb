// A workflow: tasks submitted and waited for as a whole. Before it runs, its
// tasks are prepared and ordered into stages (a task that reads a stream
// another task writes runs in a later stage); a sync task with stage 999
// runs last and reports the end of the run.
//
// States: idle -> queued (submitted) -> running (launched) -> complete, or
// aborted when the task system stops with it still queued. A complete
// workflow may be submitted again and keeps the analysis of its tasks.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sluiceway/KySluicewayPool.h"

class KySluicewayJobList;
class KySluicewayTask;
class KySluicewayWorkerPool;

class KySluicewayWorkflow {
public:
    enum State : uint32_t { kIdle = 0, kQueued = 1, kRunning = 2, kComplete = 3, kAborted = 4 };
    static constexpr uint32_t kPriorityCount = 4;

    // A workflow from the pool, idle, holding one reference; null when the
    // library is not started or memory is out.
    static KySluicewayWorkflow* GetFreeWorkflow();

    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference clears the workflow and returns it to its pool.
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseToPool();
    }
    // Drops a reference unless it is the last; true when it dropped one.
    bool DecRefCountUnlessLast() {
        uint32_t count = m_refCount.load(std::memory_order_acquire);
        while (count > 1)
            if (m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) return true;
        return false;
    }

    // The caller's thread, while the workflow is idle or finished: the
    // workflow takes a reference to the task.
    bool AddTask(KySluicewayTask* task);
    // A task from the pool added like AddTask; with sync, the sync task.
    KySluicewayTask* AddSyncTask(uint32_t inputCapacity, uint32_t outputCapacity, bool sync);
    // Drops every task, the job lists and the sync-task id.
    void Clear();
    // 0 to 3; larger runs first.
    void SetPriority(uint32_t priority) { m_priority = priority < kPriorityCount ? priority : kPriorityCount - 1; }
    uint32_t GetPriority() const { return m_priority; }
    uint32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // Wakes the threads blocked in AwaitStateChange.
    void SetState(uint32_t state) {
        m_state.store(state);
        if (m_stateWaiters.load() != 0) m_state.notify_all();
    }
    // Blocks while the state is still `seen`.
    void AwaitStateChange(uint32_t seen) {
        m_stateWaiters.fetch_add(1);
        m_state.wait(seen);
        m_stateWaiters.fetch_sub(1);
    }
    // Launched by the submit thread: its job lists are in the ring (a
    // waiter that helps looks for their workloads only after that).
    void SetListsQueued(bool queued) { m_listsQueued.store(queued); }
    bool AreListsQueued() const { return m_listsQueued.load(); }
    bool IsPending() const {
        const uint32_t state = GetState();
        return state == kQueued || state == kRunning;
    }
    uint32_t GetTaskCount() const { return m_tasks.GetCount(); }
    KySluicewayTask* GetTask(uint32_t index) const { return m_tasks[index]; }
    uint32_t GetSyncTaskID() const { return m_syncTaskId; }
    uint32_t GetJobListCount() const { return m_jobLists.GetCount(); }

    // ---- The running thread (the submit thread, or the caller when the
    // system is not threaded).
    // Finds or makes the sync task and prepares every task.
    void Prepare();
    // Stages the tasks that lost their analysis and sorts by stage.
    void Analyze();
    // Drops the analysis of tasks that are neither analysed nor reset.
    void ResetTasks();
    // Hands every enabled task's job lists to the workers, in stage order,
    // asking for a worker for each workload as far as there are workers. A
    // client that runs the workflow itself keeps the sync list out of the
    // ring (it is answered; the client runs it last) and counts as one of
    // the threads, so a workflow of one workload wakes nobody.
    KySluicewayJobList* QueueJobLists(KySluicewayWorkerPool& pool, bool clientRuns = false);
    // Runs every job list on this thread, then releases the tasks.
    void ExecuteAll();
    // Unlocks the data sources and leaves the task locks.
    void ReleaseTasks();

    // ---- A workflow launched by the client that waits for it: the thread
    // that runs its sync list tells that client, which completes it on its
    // own thread (the one that took the task locks).
    void SetRunByWaiter(bool on) {
        m_ran.store(0);
        m_runByWaiter.store(on);
    }
    bool IsRunByWaiter() const { return m_runByWaiter.load(std::memory_order_acquire); }
    // The manager, under its lock: pending without a count for the submit
    // thread, for its waiter to take (SubmitForWaiter).
    bool AwaitsWaiter() const { return m_awaitsWaiter; }
    void SetAwaitsWaiter(bool on) { m_awaitsWaiter = on; }
    void SignalRan() {
        m_ran.store(1);
        m_ran.notify_one();
    }
    void AwaitRan() { m_ran.wait(0); }

    // Pool-made only.
    KySluicewayWorkflow() = default;
    ~KySluicewayWorkflow() { Clear(); }
    KySluicewayWorkflow(const KySluicewayWorkflow&) = delete;
    KySluicewayWorkflow& operator=(const KySluicewayWorkflow&) = delete;

private:
    void ReleaseToPool();
    // Before the list of task `index` is queued: the lists whose blocks it
    // follows (KySluicewayJobList::Follow), when its task and every earlier
    // one of a lower stage allow it.
    void FollowEarlierBlocks(uint32_t index, KySluicewayJobList& list) const;

    KySluicewayArray<KySluicewayTask*> m_tasks;  // each holds a reference
    KySluicewayArray<KySluicewayJobList*> m_jobLists;
    uint32_t m_syncTaskId = 0;
    std::atomic<uint32_t> m_state{kIdle};
    std::atomic<uint32_t> m_refCount{0};
    std::atomic<uint32_t> m_stateWaiters{0};
    std::atomic<bool> m_runByWaiter{false};
    std::atomic<bool> m_listsQueued{false};
    std::atomic<uint32_t> m_ran{0};
    uint32_t m_priority = 0;
    bool m_awaitsWaiter = false;  // guarded by the manager's lock
};
