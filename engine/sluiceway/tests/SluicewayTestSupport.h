// What the task-system tests share: the library started with a chosen
// worker count, kernels that record their blocks, and a data source whose
// lock can be held shut.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/main/system/KySystem.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

namespace sluicewaytest {

// Starts the library with `workers` workers (0: single-threaded).
class SluicewayTest : public ::testing::Test {
protected:
    void StartLibrary(uint32_t workers);
    void TearDown() override { KySluicewayLibrary::Shutdown(); }
};

// Records the first element and count of every block it runs.
class RecordingKernel : public KySluicewayKernel {
public:
    RecordingKernel() : KySluicewayKernel("RecordingKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
    struct Block {
        uint32_t first;
        uint32_t count;
        std::vector<KySluicewayStreamBlock> streams;
    };
    std::vector<Block> Sorted();

    std::mutex mutex;
    std::vector<Block> blocks;
};

// Writes first + e + 1 into every float element of its first output.
class FillKernel : public KySluicewayKernel {
public:
    FillKernel() : KySluicewayKernel("FillKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
};

// A region of floats whose lock waits while the gate is shut.
class GatedSource : public KyTaskDataSource {
public:
    explicit GatedSource(float* data, uint32_t count) : data(data), count(count) {}
    uint32_t GetRegionCount(uint32_t) const override { return count; }
    uint32_t GetStride() const override { return sizeof(float); }
    void* LockRegion(uint32_t) override;
    void Unlock() override { ++unlocks; }
    void AddTaskWriter() override { mask |= kTaskWrite; }
    void AddTaskReader() override { mask |= kTaskRead; }
    uint8_t GetTaskLockMask() const override { return mask; }
    void ResetTaskLockMask() override { mask = 0; }

    float* data;
    uint32_t count;
    uint8_t mask = 0;
    std::atomic<bool> open{true};
    std::atomic<bool> entered{false};
    std::atomic<int> locks{0};
    std::atomic<int> unlocks{0};
};

// A workflow reference held by the test.
struct WorkflowRef {
    KySluicewayWorkflow* workflow = KySluicewayWorkflow::GetFreeWorkflow();
    ~WorkflowRef() {
        if (workflow != nullptr) workflow->DecRefCount();
    }
    KySluicewayWorkflow* operator->() const { return workflow; }
};

// One task of the workflow, bound to the streams; the workflow holds it.
KySluicewayTask* AddTask(KySluicewayWorkflow* workflow, KySluicewayKernel* kernel, int32_t blockSize,
                         const std::vector<KySluicewayStream*>& inputs,
                         const std::vector<KySluicewayStream*>& outputs);

}  // namespace sluicewaytest
