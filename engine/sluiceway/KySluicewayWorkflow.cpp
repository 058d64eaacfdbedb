// Workflows: tasks, staging, queueing and immediate execution.
#include "engine/sluiceway/KySluicewayWorkflow.h"

#include <algorithm>

#include "engine/sluiceway/KySluicewayPools.h"
#include "engine/sluiceway/KySluicewayWorkerPool.h"

KySluicewayWorkflow* KySluicewayWorkflow::GetFreeWorkflow() {
    KySluicewayPools* pools = KySluicewayPools::Get();
    KySluicewayWorkflow* workflow = pools != nullptr ? pools->workflows.Take() : nullptr;
    if (workflow == nullptr) return nullptr;
    workflow->SetState(kIdle);
    workflow->m_priority = 0;
    workflow->m_refCount.store(1, std::memory_order_relaxed);
    return workflow;
}

void KySluicewayWorkflow::ReleaseToPool() {
    Clear();
    SetState(kIdle);
    if (KySluicewayPools* pools = KySluicewayPools::Get()) pools->workflows.Give(this);
}

bool KySluicewayWorkflow::AddTask(KySluicewayTask* task) {
    if (task == nullptr || !m_tasks.Add(task)) return false;
    task->IncRefCount();
    task->SetWorkflow(this);
    return true;
}

KySluicewayTask* KySluicewayWorkflow::AddSyncTask(uint32_t inputCapacity, uint32_t outputCapacity, bool sync) {
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(inputCapacity, outputCapacity);
    if (task == nullptr) return nullptr;
    if (sync) task->MakeSyncTask(&KySluicewayPools::Get()->nopKernel);
    const bool added = AddTask(task);
    task->DecRefCount();  // the workflow's reference keeps it
    return added ? task : nullptr;
}

void KySluicewayWorkflow::Clear() {
    for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) m_tasks[i]->DecRefCount();
    m_tasks.Clear();
    m_jobLists.Clear();
    m_syncTaskId = 0;
}

void KySluicewayWorkflow::Prepare() {
    KySluicewayTask* sync = nullptr;
    for (uint32_t i = 0; i < m_tasks.GetCount() && sync == nullptr; ++i)
        if (m_tasks[i]->IsSyncMarked()) sync = m_tasks[i];
    if (sync == nullptr) sync = AddSyncTask(0, 0, true);
    m_syncTaskId = sync != nullptr ? sync->GetID() : 0;
    for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) {
        m_tasks[i]->ClearResetFlag();
        m_tasks[i]->Prepare();
    }
}

void KySluicewayWorkflow::Analyze() {
    for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) {
        KySluicewayTask* task = m_tasks[i];
        if (!task->IsEnabled() || (task->GetFlags() & KySluicewayTask::kAnalysed) != 0) continue;
        task->ComputeStage();
        task->MarkAnalysed();
    }
    std::sort(m_tasks.GetData(), m_tasks.GetData() + m_tasks.GetCount(),
              [](const KySluicewayTask* a, const KySluicewayTask* b) { return a->GetStage() < b->GetStage(); });
}

void KySluicewayWorkflow::ResetTasks() {
    for (uint32_t i = m_tasks.GetCount(); i-- > 0;) {
        KySluicewayTask* task = m_tasks[i];
        if ((task->GetFlags() & (KySluicewayTask::kAnalysed | KySluicewayTask::kReset)) == 0) task->Unanalyse();
    }
    m_jobLists.Clear();
}

KySluicewayJobList* KySluicewayWorkflow::QueueJobLists(KySluicewayWorkerPool& pool,
                                                       bool clientRuns) {
    m_jobLists.Clear();
    KySluicewayJobList* kept = nullptr;
    // Workers to wake: at most one a workload. Beside a client that runs
    // workloads too, no more than the other processors hold: one more would
    // share the processor of the client while it runs a workload the others
    // end up waiting for.
    uint32_t budget = pool.GetWorkerCount();
    // Of the budget, the sleeping workers that may be woken (the spinning
    // ones come first and need no wake-up).
    uint32_t sleepers = budget;
    if (clientRuns) {
        budget = std::min(budget, pool.GetProcessorCount() - 1);
        uint32_t runs = 0;
        uint64_t work = 0;
        bool measured = true;
        for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) {
            const KySluicewayTask* task = m_tasks[i];
            if (!task->IsEnabled() || task->GetStage() == KySluicewayJobList::kSyncStage) continue;
            for (uint32_t j = 0; j < task->GetJobListCount(); ++j) {
                const KySluicewayJobList* list = task->GetJobList(j);
                runs += list->GetRunCount();
                work += static_cast<uint64_t>(list->GetRunCount()) * list->GetWorkloadTime();
                measured = measured && list->GetWorkloadTime() != 0;
            }
        }
        budget = runs > 1 ? std::min(budget, runs - 1) : 0;
        sleepers = budget;
        // Only the workers worth their wake-up (the pool's rule, the
        // spinning ones counted as awake), once the lists' blocks have been
        // timed.
        if (measured) {
            const uint32_t spinning = std::min(pool.GetSpinningCount(), budget);
            budget = pool.WakesWorthIt(work, runs, budget, spinning);
            sleepers = budget > spinning ? budget - spinning : 0;
        }
    }
    // Queued together (the pool's lock taken once for them all).
    constexpr uint32_t kBatch = 16;
    KySluicewayWorkerPool::Queueing batch[kBatch];
    uint32_t batched = 0;
    for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) {
        KySluicewayTask* task = m_tasks[i];
        if (!task->IsEnabled()) continue;
        for (uint32_t j = 0; j < task->GetJobListCount(); ++j) {
            KySluicewayJobList* list = task->GetJobList(j);
            list->ResetClaims();
            list->m_workflow = this;
            list->m_workflowId = m_syncTaskId;
            list->m_stage = task->GetStage();
            FollowEarlierBlocks(i, *list);
            m_jobLists.Add(list);
            if (clientRuns && list->m_stage == KySluicewayJobList::kSyncStage && kept == nullptr) {
                kept = list;
                continue;
            }
            // Without a client to run them, every list wakes at least one
            // worker, so none waits unseen.
            uint32_t wake = std::min(budget, list->GetRunCount());
            budget -= wake;
            const uint32_t sleeping = std::min(sleepers, wake);
            sleepers -= sleeping;
            if (!clientRuns && wake == 0) wake = 1;
            if (batched == kBatch) {
                pool.Enqueue(batch, batched);
                batched = 0;
            }
            batch[batched++] = {list, wake, clientRuns ? sleeping : wake};
        }
    }
    pool.Enqueue(batch, batched);
    return kept;
}

// The tasks are in stage order: those before `index` with a lower stage are
// the ones the list's task may read. It follows their blocks only when
// every one of them is blockwise with one list cut like this one.
void KySluicewayWorkflow::FollowEarlierBlocks(uint32_t index, KySluicewayJobList& list) const {
    const KySluicewayTask& task = *m_tasks[index];
    if (!task.IsBlockwise() || task.GetJobListCount() != 1 ||
        list.m_stage == KySluicewayJobList::kSyncStage)
        return;
    for (uint32_t k = 0; k < index; ++k) {
        const KySluicewayTask& earlier = *m_tasks[k];
        if (!earlier.IsEnabled() || earlier.GetStage() >= task.GetStage()) continue;
        if (!earlier.IsBlockwise() || earlier.GetJobListCount() != 1 ||
            !list.SameBlocks(*earlier.GetJobList(0)) || !list.Follow(earlier.GetJobList(0))) {
            list.ClearFollowed();
            return;
        }
    }
}

void KySluicewayWorkflow::ExecuteAll() {
    for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) {
        KySluicewayTask* task = m_tasks[i];
        if (!task->IsEnabled()) continue;
        for (uint32_t j = 0; j < task->GetJobListCount(); ++j) task->GetJobList(j)->Execute();
    }
    ReleaseTasks();
    SetState(kComplete);
}

void KySluicewayWorkflow::ReleaseTasks() {
    for (uint32_t i = 0; i < m_tasks.GetCount(); ++i) m_tasks[i]->Release();
}
