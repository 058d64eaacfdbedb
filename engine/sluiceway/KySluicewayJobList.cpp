// Partitioning a task's elements into blocks and job lists.
#include "engine/sluiceway/KySluicewayJobList.h"

#include <algorithm>

#include "engine/sluiceway/KySluicewayPools.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"

// ---- Partitioner

void KySluicewayPartitioner::Init(KySluicewayTask& task) {
    // The task is kept as a plain pointer and read again by each FillWorkload, so it must outlive
    // the partitioning.
    m_task = &task;
    // A size of 0 counts as unlimited, like a negative one.
    m_blockSize = task.GetBlockSize() <= 0 ? 0x7FFFFFFFu : static_cast<uint32_t>(task.GetBlockSize());
    m_nextElement = 0;
    m_totalElements = 0;
    // Fixed inputs are passed over because each block gets them whole, so their length says
    // nothing about the range to cut.
    for (uint32_t i = 0; i < task.GetInputCount(); ++i) {
        const KySluicewayStream* input = task.GetInput(i);
        if (!input->IsFixedInput() && input->GetElementCount() != 0) {
            m_totalElements = input->GetElementCount();
            return;
        }
    }
    // If no output has elements either, the total stays 0, HasElementsLeft is false from the start
    // and Build makes no workload.
    for (uint32_t i = 0; i < task.GetOutputCount(); ++i) {
        if (task.GetOutput(i)->GetElementCount() != 0) {
            m_totalElements = task.GetOutput(i)->GetElementCount();
            return;
        }
    }
}

void KySluicewayPartitioner::FillBlock(const KySluicewayStream& stream, KySluicewayStreamBlock& block,
                                       uint32_t first, uint32_t count) const {
    block.m_base = stream.GetBase();
    if (block.m_base == nullptr) {
        block = KySluicewayStreamBlock();
        return;
    }
    block.m_byteOffset = stream.GetByteOffset(first);
    // A stream shorter than the task's element range gives its blocks only
    // the elements it holds, so no kernel writes past its memory.
    const uint32_t held = first < stream.GetElementCount() ? stream.GetElementCount() - first : 0;
    // For a stream of 10 elements, a block of 4 from element 8 gets 2, and one from element 12
    // gets 0; testing first against the count keeps the unsigned subtraction from wrapping.
    block.m_count = std::min(count, held);
    block.m_stride = stream.GetStride();
}

void KySluicewayPartitioner::FillInputBlock(const KySluicewayStream& stream, KySluicewayStreamBlock& block) const {
    if (stream.IsFixedInput()) {
        FillBlock(stream, block, 0, stream.GetElementCount());
        return;
    }
    FillBlock(stream, block, m_nextElement, std::min(m_totalElements - m_nextElement, m_blockSize));
}

void KySluicewayPartitioner::FillOutputBlock(const KySluicewayStream& stream, KySluicewayStreamBlock& block) const {
    FillBlock(stream, block, m_nextElement, std::min(m_totalElements - m_nextElement, m_blockSize));
}

void KySluicewayPartitioner::FillWorkload(KySluicewayWorkload& workload) {
    const uint32_t remaining = m_totalElements - m_nextElement;
    workload.m_elementCount = std::min(remaining, m_blockSize);
    workload.m_firstElement = m_nextElement;
    KySluicewayTask& task = *m_task;
    // Inputs come first in the block array and outputs follow, so output i is at the input count
    // plus i. All of them read m_nextElement, which must therefore move only after the last block
    // is filled.
    for (uint32_t i = 0; i < task.GetInputCount(); ++i) FillInputBlock(*task.GetInput(i), workload.m_blocks[i]);
    for (uint32_t i = 0; i < task.GetOutputCount(); ++i)
        FillOutputBlock(*task.GetOutput(i), workload.m_blocks[task.GetInputCount() + i]);
    // Ten elements in blocks of 4 give 0 to 3, 4 to 7 and 8 to 9. Stopping exactly at the total
    // keeps the subtractions above from going below zero.
    m_nextElement = remaining > m_blockSize ? m_nextElement + m_blockSize : m_totalElements;
}

// ---- Job lists

KySluicewayJobList::~KySluicewayJobList() {
    ReturnWorkloads();
}

void KySluicewayJobList::ReturnWorkloads() {
    KySluicewayPools* pools = KySluicewayPools::Get();
    for (uint32_t i = 0; i < m_workloads.GetCount(); ++i) {
        if (pools != nullptr) pools->workloads.Give(m_workloads[i]);
    }
    m_workloads.Clear();
    m_workloadCount = 0;
}

bool KySluicewayJobList::AddWorkload(KySluicewayTask& task, KySluicewayPartitioner* partitioner, uint32_t index) {
    // Workloads left from an earlier Build are used again in place; the pool is asked only past
    // the end of the array.
    if (index >= m_workloads.GetCount()) {
        KySluicewayPools* pools = KySluicewayPools::Get();
        KySluicewayWorkload* fresh = pools != nullptr ? pools->workloads.Take() : nullptr;
        if (fresh == nullptr) return false;
        if (!m_workloads.Add(fresh)) {
            pools->workloads.Give(fresh);
            return false;
        }
    }
    KySluicewayWorkload& workload = *m_workloads[index];
    const uint32_t blocks = task.GetInputCount() + task.GetOutputCount();
    const bool compact = (task.GetFlags() & KySluicewayTask::kCompact) != 0;
    // A block array that is too large is normally kept, but a compact task wants the exact size:
    // capacity 6 for 4 blocks is replaced only then.
    if (workload.m_blockCapacity < blocks || (compact && workload.m_blockCapacity != blocks)) {
        auto* array = static_cast<KySluicewayStreamBlock*>(tov::Malloc(sizeof(KySluicewayStreamBlock) * blocks));
        // With no blocks a null result is not a failure.
        if (array == nullptr && blocks > 0) return false;
        // The old array goes only after the new one is there, so a failed allocation leaves the
        // workload with an array that matches its capacity.
        tov::Free(workload.m_blocks);
        workload.m_blocks = array;
        workload.m_blockCapacity = blocks;
    }
    // A reused array still holds the last build's blocks, and without a partitioner nothing
    // overwrites them.
    for (uint32_t i = 0; i < blocks; ++i) workload.m_blocks[i] = KySluicewayStreamBlock();
    workload.m_inputCount = static_cast<uint16_t>(task.GetInputCount());
    workload.m_outputCount = static_cast<uint16_t>(task.GetOutputCount());
    workload.m_elementCount = 0;
    workload.m_firstElement = 0;
    if (partitioner != nullptr) partitioner->FillWorkload(workload);
    workload.m_kernel = task.GetKernel();
    return true;
}

bool KySluicewayJobList::Build(KySluicewayTask& task, KySluicewayPartitioner* partitioner) {
    m_done.store(0, std::memory_order_relaxed);
    m_workloadCount = 0;
    if (partitioner == nullptr) {
        // The sync task: one workload that covers nothing.
        if (AddWorkload(task, nullptr, 0)) m_workloadCount = 1;
    } else {
        // The partitioner keeps its position between lists: 100,000 blocks fill one list with
        // 65,535 and leave 34,465 for the next.
        while (partitioner->HasElementsLeft() && m_workloadCount < kMaxWorkloads) {
            if (!AddWorkload(task, partitioner, m_workloadCount)) break;
            ++m_workloadCount;
        }
    }
    KySluicewayPools* pools = KySluicewayPools::Get();
    // Returns what a longer earlier build left over, and also a workload that was added but could
    // not get its blocks.
    for (uint32_t i = m_workloadCount; i < m_workloads.GetCount(); ++i)
        if (pools != nullptr) pools->workloads.Give(m_workloads[i]);
    // The pointers just given back must leave the array, or ReturnWorkloads would give them to the
    // pool a second time.
    m_workloads.SetCount(m_workloadCount);
    if ((task.GetFlags() & KySluicewayTask::kCompact) != 0) m_workloads.Trim();
    // A list that could not grow (memory out) ends the partitioning too.
    return partitioner != nullptr && partitioner->HasElementsLeft() && m_workloadCount == kMaxWorkloads;
}

bool KySluicewayJobList::SameBlocks(const KySluicewayJobList& other) const {
    // Two empty lists do not count as the same, since there are no blocks to follow.
    if (m_workloadCount != other.m_workloadCount || m_workloadCount == 0) return false;
    for (uint32_t i = 0; i < m_workloadCount; ++i) {
        const KySluicewayWorkload& a = *m_workloads[i];
        const KySluicewayWorkload& b = *other.m_workloads[i];
        if (a.m_firstElement != b.m_firstElement || a.m_elementCount != b.m_elementCount)
            return false;
    }
    return true;
}

void KySluicewayJobList::ExecuteWorkload(uint32_t index) {
    // The index must be below GetWorkloadCount. GetRunCount is 1 even for an empty list, so a
    // claimed 0 alone does not prove that a workload exists.
    KySluicewayWorkload& workload = *m_workloads[index];
    if (workload.m_kernel != nullptr) workload.m_kernel->Execute(workload);
}

void KySluicewayJobList::Execute() {
    // Runs on the calling thread and touches neither the claims nor m_done.
    for (uint32_t i = 0; i < m_workloadCount; ++i) {
        KySluicewayWorkload& workload = *m_workloads[i];
        if (workload.m_kernel != nullptr) workload.m_kernel->Execute(workload);
    }
}
