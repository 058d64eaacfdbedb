// Tasks: binding, preparation and analysis, release and recycling.
#include "engine/sluiceway/KySluicewayTask.h"

#include "engine/sluiceway/KySluicewayPools.h"
#include "engine/sluiceway/KySluicewayStream.h"

namespace {

// Task ids are serials rather than address bits: workers hold 0 while idle,
// and two live tasks never share an id.
std::atomic<uint32_t> s_nextTaskId{1};

// A draw that yields 0 is thrown away: after 0xFFFFFFFF the counter wraps, the next caller gets 0
// and draws again, getting 1. Relaxed order is enough because only the number itself matters.
uint32_t NextTaskId() {
    uint32_t id = s_nextTaskId.fetch_add(1, std::memory_order_relaxed);
    while (id == 0) id = s_nextTaskId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

}  // namespace

// The id belongs to the object, not to one use of it: ReturnToPool leaves it alone, so a recycled
// task keeps its id.
KySluicewayTask::KySluicewayTask() : m_id(NextTaskId()) {}

KySluicewayTask::~KySluicewayTask() {
    ResetAnalysis();
}

KySluicewayTask* KySluicewayTask::GetFreeTask(uint32_t inputCapacity, uint32_t outputCapacity) {
    KySluicewayPools* pools = KySluicewayPools::Get();
    KySluicewayTask* task = pools != nullptr ? pools->tasks.Take() : nullptr;
    if (task == nullptr) return nullptr;
    // On failure the task goes straight back with Give, not through ReturnToPool, as nothing has
    // been bound to it and its reference is not yet set.
    if (!task->m_inputs.Reserve(inputCapacity) || !task->m_outputs.Reserve(outputCapacity)) {
        pools->tasks.Give(task);
        return nullptr;
    }
    task->m_refCount.store(1, std::memory_order_relaxed);
    return task;
}

bool KySluicewayTask::AddInput(KySluicewayStream* stream) {
    if (stream == nullptr) return false;
    tov::ScopedLock hold(m_lock);
    if (!m_inputs.Add(stream)) return false;
    if (!stream->m_consumers.Add(this)) {
        // Task and stream must list each other or neither must. The stream just added is the last
        // entry, so lowering the count takes it out again.
        m_inputs.SetCount(m_inputs.GetCount() - 1);
        return false;
    }
    // Only the flag is dropped here; the old job lists and partitioner stay until the next Prepare
    // hands them back.
    m_flags &= static_cast<uint16_t>(~kAnalysed);
    if (stream->GetDataSource() != nullptr) stream->GetDataSource()->AddTaskReader();
    return true;
}

bool KySluicewayTask::AddOutput(KySluicewayStream* stream) {
    if (stream == nullptr) return false;
    tov::ScopedLock hold(m_lock);
    if (!m_outputs.Add(stream)) return false;
    if (!stream->m_producers.Add(this)) {
        m_outputs.SetCount(m_outputs.GetCount() - 1);
        return false;
    }
    m_flags &= static_cast<uint16_t>(~kAnalysed);
    if (stream->GetDataSource() != nullptr) stream->GetDataSource()->AddTaskWriter();
    return true;
}

void KySluicewayTask::RemoveInput(KySluicewayStream* stream) {
    tov::ScopedLock hold(m_lock);
    const int32_t index = m_inputs.Find(stream);
    // A stream that is not bound returns before the flag is touched, so the analysis is kept.
    if (index < 0) return;
    m_inputs.RemoveAtSwap(static_cast<uint32_t>(index));
    stream->m_consumers.Remove(this);
    m_flags &= static_cast<uint16_t>(~kAnalysed);
}

void KySluicewayTask::RemoveOutput(KySluicewayStream* stream) {
    tov::ScopedLock hold(m_lock);
    const int32_t index = m_outputs.Find(stream);
    if (index < 0) return;
    m_outputs.RemoveAtSwap(static_cast<uint32_t>(index));
    stream->m_producers.Remove(this);
    m_flags &= static_cast<uint16_t>(~kAnalysed);
}

void KySluicewayTask::Unanalyse() {
    m_flags &= static_cast<uint16_t>(~kAnalysed);
    // kReset means there is nothing left to drop, which makes repeated calls cheap, as when a
    // source changes both its pointer and its count in one refresh.
    if ((m_flags & kReset) == 0) ResetAnalysis();
}

void KySluicewayTask::ResetAnalysis() {
    KySluicewayPools* pools = KySluicewayPools::Get();
    for (uint32_t i = 0; i < m_jobLists.GetCount(); ++i) {
        // Workloads go back before their list does, since another task may take the list once it
        // is in the pool.
        m_jobLists[i]->ReturnWorkloads();
        if (pools != nullptr) pools->jobLists.Give(m_jobLists[i]);
    }
    m_jobLists.Clear();
    if (m_partitioner != nullptr && pools != nullptr) pools->partitioners.Give(m_partitioner);
    m_partitioner = nullptr;
    m_stage = 0;
    // kAnalysed is not cleared here, so callers clear it first. Flags 0x0E7 (enabled, fresh,
    // analysed, leaf, root, staged) become 0x2E0.
    m_flags = static_cast<uint16_t>((m_flags & ~(kStaged | kRoot | kLeaf | kSync | kAligned)) | kReset);
    m_syncMarker = 0;
}

void KySluicewayTask::MakeSyncTask(KySluicewayKernel* nop) {
    m_syncMarker = 1;
    m_kernel = nop;
    // With kAnalysed clear the next Prepare builds the lists, and the marker makes it do so
    // without a partitioner. ResetAnalysis wipes the marker, so a reset sync task must be marked
    // again.
    m_flags &= static_cast<uint16_t>(~(kReset | kAnalysed));
}

void KySluicewayTask::RefreshStream(KySluicewayStream& stream) {
    KyTaskDataSource* source = stream.GetDataSource();
    // m_refreshed pairs one LockRegion with one Unlock per run, even when a stream is bound as
    // both input and output.
    if (source == nullptr || stream.m_refreshed != 0) return;
    void* data = source->LockRegion(stream.GetRegion());
    if (data != stream.GetData()) {
        stream.m_data = data;
        stream.ReleaseBindings();
    }
    if ((stream.GetFlags() & KySluicewayStream::kTrackCount) != 0) {
        const uint32_t count = source->GetRegionCount(stream.GetRegion());
        if (count != stream.GetElementCount()) {
            stream.m_elementCount = count;
            stream.ReleaseBindings();
        }
    }
    stream.m_refreshed = 1;
}

void KySluicewayTask::Prepare() {
    // The lock stays held on every return path, also for a disabled task; Release leaves it.
    m_lock.Lock();
    if (!IsEnabled()) return;
    // Refreshing comes before the kAnalysed test because a moved region or changed count can drop
    // this task's own analysis.
    for (uint32_t i = 0; i < m_outputs.GetCount(); ++i) RefreshStream(*m_outputs[i]);
    for (uint32_t i = 0; i < m_inputs.GetCount(); ++i) RefreshStream(*m_inputs[i]);
    if ((m_flags & kAnalysed) != 0) return;
    if ((m_flags & kCompact) != 0) {
        m_inputs.Trim();
        m_outputs.Trim();
    }
    SetFlag(kSync, m_syncMarker != 0);
    bool leaf = true;
    bool root = true;
    bool aligned = true;
    auto check = [&aligned](KySluicewayStream& stream) {
        // The low seven bits must be zero: 0x1080 passes, 0x10C0 leaves 0x40 and clears the flag
        // for the whole task. Null data passes.
        if ((reinterpret_cast<uintptr_t>(stream.GetData()) & 0x7F) != 0) aligned = false;
    };
    for (uint32_t i = 0; i < m_outputs.GetCount(); ++i) {
        check(*m_outputs[i]);
        if (m_outputs[i]->GetConsumers().GetTaskCount() > 0) leaf = false;
    }
    for (uint32_t i = 0; i < m_inputs.GetCount(); ++i) {
        check(*m_inputs[i]);
        if (m_inputs[i]->GetProducers().GetTaskCount() > 0) root = false;
    }
    SetFlag(kLeaf, leaf);
    SetFlag(kRoot, root);
    SetFlag(kAligned, aligned);
    // The job builder: a fresh analysis starts from no lists.
    KySluicewayPools* pools = KySluicewayPools::Get();
    // Finds lists only when a binding change cleared kAnalysed without a reset; after
    // ResetAnalysis the array is already empty.
    for (uint32_t i = 0; i < m_jobLists.GetCount(); ++i) {
        m_jobLists[i]->ReturnWorkloads();
        pools->jobLists.Give(m_jobLists[i]);
    }
    m_jobLists.Clear();
    if (m_partitioner != nullptr) pools->partitioners.Give(m_partitioner);
    m_partitioner = nullptr;
    if (m_syncMarker == 0) {
        m_partitioner = pools->partitioners.Take();
        if (m_partitioner != nullptr) m_partitioner->Init(*this);
    }
    BuildJobLists();
    // There is now something to drop, so the next Unanalyse must run ResetAnalysis. kAnalysed is
    // left for MarkAnalysed to set.
    m_flags &= static_cast<uint16_t>(~kReset);
}

void KySluicewayTask::BuildJobLists() {
    KySluicewayPools* pools = KySluicewayPools::Get();
    // A task that should be partitioned but got no partitioner (memory out)
    // builds nothing rather than one empty list of a sync task.
    if (m_syncMarker == 0 && m_partitioner == nullptr) return;
    bool more = true;
    while (more) {
        KySluicewayJobList* list = pools->jobLists.Take();
        if (list == nullptr) break;
        if (!m_jobLists.Add(list)) {
            // A list the array could not record would have no owner, so it goes back at once.
            pools->jobLists.Give(list);
            break;
        }
        more = list->Build(*this, m_partitioner);
    }
    if ((m_flags & kCompact) != 0) m_jobLists.Trim();
}

// The stage is one more than the highest stage among the producers of the inputs, found by
// recursion. In a cycle of two reset tasks A and B, A visits B, B finds A marked with stage 0 and
// takes 1, and A ends with 2.
void KySluicewayTask::ComputeStage() {
    if ((m_flags & kStaged) != 0) return;
    // Marked before the producers are visited, so that a cycle (a broken
    // graph) ends instead of recursing without end.
    m_flags |= kStaged;
    if (m_syncMarker != 0) {
        m_stage = KySluicewayJobList::kSyncStage;
    } else if ((m_flags & kRoot) != 0) {
        m_stage = 0;
    } else {
        uint16_t stage = 0;
        for (uint32_t i = 0; i < m_inputs.GetCount(); ++i) {
            const KySluicewayTaskList& producers = m_inputs[i]->GetProducers();
            for (uint16_t slot = 0; slot < producers.GetUsed(); ++slot) {
                KySluicewayTask* producer = producers.GetAt(slot);
                // Skips emptied slots and the task itself: one that updates a stream in place is
                // its own producer and must not wait for itself.
                if (producer == nullptr || producer == this) continue;
                producer->ComputeStage();
                // Producers at stages 0 and 2 give stage 3.
                if (producer->m_stage + 1 > stage) stage = static_cast<uint16_t>(producer->m_stage + 1);
            }
        }
        m_stage = stage;
    }
    m_flags &= static_cast<uint16_t>(~kReset);
}

void KySluicewayTask::Release() {
    if (IsEnabled()) {
        for (KySluicewayArray<KySluicewayStream*>* streams : {&m_inputs, &m_outputs}) {
            for (uint32_t i = 0; i < streams->GetCount(); ++i) {
                KySluicewayStream& stream = *(*streams)[i];
                // A stream bound on both sides is unlocked in the input pass and skipped in the
                // output pass, its mark being clear by then.
                if (stream.GetDataSource() == nullptr || stream.m_refreshed == 0) continue;
                stream.GetDataSource()->Unlock();
                stream.m_refreshed = 0;
            }
        }
    }
    // Last, so that a thread waiting to bind cannot change the arrays while they are walked.
    m_lock.Unlock();
}

void KySluicewayTask::ReturnToPool() {
    KySluicewayPools* pools = KySluicewayPools::Get();
    if (pools == nullptr) return;
    // The pool's lock is taken before the task's; code that needs both must keep this order to
    // avoid a deadlock.
    tov::ScopedLock holdPool(pools->tasks.GetLock());
    m_flags &= static_cast<uint16_t>(~kAnalysed);
    if ((m_flags & kReset) == 0) ResetAnalysis();
    {
        tov::ScopedLock hold(m_lock);
        // The streams must forget the task before its arrays are cleared, or they would go on
        // listing a task that now serves someone else.
        for (uint32_t i = 0; i < m_inputs.GetCount(); ++i) m_inputs[i]->m_consumers.Remove(this);
        for (uint32_t i = 0; i < m_outputs.GetCount(); ++i) m_outputs[i]->m_producers.Remove(this);
        m_inputs.Clear();
        m_outputs.Clear();
    }
    m_workflow = nullptr;
    m_flags = kInitialFlags;
    m_syncMarker = 0;
    m_kernel = nullptr;
    m_blockSize = kUnlimitedBlock;
    pools->tasks.Give(this);
}
