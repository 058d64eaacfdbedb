/*
 * Kernels here either log the blocks they are handed or fill their output with predictable
 * numbers, so a test can check how a task was cut. Threads may share one recording kernel, so its
 * list is written and copied under the mutex.
 */
#include "engine/sluiceway/tests/SluicewayTestSupport.h"

#include <sched.h>

#include <algorithm>

namespace sluicewaytest {

void SluicewayTest::StartLibrary(uint32_t workers) {
    KySluicewayLibrary::InitWithWorkers(workers);
}

void RecordingKernel::Execute(KySluicewayWorkload& workload) {
    // Built before the mutex is taken, so the lock covers the append alone; bound inputs come
    // first in streams, then outputs.
    Block block{workload.m_firstElement, workload.m_elementCount, {}};
    for (uint32_t i = 0; i < workload.m_inputCount + workload.m_outputCount; ++i)
        block.streams.push_back(workload.m_blocks[i]);
    std::lock_guard<std::mutex> hold(mutex);
    blocks.push_back(block);
}

std::vector<RecordingKernel::Block> RecordingKernel::Sorted() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Block> sorted = blocks;
    std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.first < b.first; });
    return sorted;
}

void FillKernel::Execute(KySluicewayWorkload& workload) {
    const KySluicewayStreamBlock& out = workload.GetOutput(0);
    for (uint32_t e = 0; e < out.m_count; ++e)
        *out.Element<float>(e) = static_cast<float>(workload.m_firstElement + e + 1);
}

void* GatedSource::LockRegion(uint32_t) {
    // Set before the spin, so another thread can see the lock was reached while the gate is shut.
    entered = true;
    while (!open.load()) sched_yield();
    ++locks;
    return data;
}

KySluicewayTask* AddTask(KySluicewayWorkflow* workflow, KySluicewayKernel* kernel, int32_t blockSize,
                         const std::vector<KySluicewayStream*>& inputs,
                         const std::vector<KySluicewayStream*>& outputs) {
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(1, 1);
    task->SetKernel(kernel);
    task->SetBlockSize(blockSize);
    for (KySluicewayStream* stream : inputs) task->AddInput(stream);
    for (KySluicewayStream* stream : outputs) task->AddOutput(stream);
    workflow->AddTask(task);
    // Drops the creator's reference; the returned pointer then relies on the workflow's hold.
    task->DecRefCount();
    return task;
}

}  // namespace sluicewaytest
