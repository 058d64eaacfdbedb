// A task: a kernel applied to the elements of its input streams, writing its
// output streams. Tasks come from a pool with one reference; the workflow
// that runs a task prepares it (locks its data sources, stages it, builds
// its job lists) and releases it when the run completes. The analysis is
// kept between runs until a binding, pointer, stride or count changes.
//
// Threads: any thread binds and sets up a task; binding waits on the task's
// lock, which the preparing thread holds from Prepare to Release, so
// bindings never change during a run.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sluiceway/KySluicewayJobList.h"
#include "engine/sluiceway/KySluicewayPool.h"
#include "tov/Threads/CriticalSection.h"

class KySluicewayKernel;
class KySluicewayStream;
class KySluicewayWorkflow;

class KySluicewayTask {
public:
    enum Flags : uint16_t {
        kStaged = 0x001,     // stage computed in the current analysis
        kRoot = 0x002,       // no input has a producer
        kLeaf = 0x004,       // no output has a consumer
        kSync = 0x008,       // the workflow's sync task
        kAligned = 0x010,    // every stream's data is 128-byte aligned
        kAnalysed = 0x020,   // prepared and staged
        kFresh = 0x040,      // set at creation and recycling
        kEnabled = 0x080,    // takes part in execution
        kCompact = 0x100,    // arrays trimmed to their counts
        kReset = 0x200,      // analysis discarded; must be prepared again
        kBlockwise = 0x400,  // each block reads only its own block of earlier tasks' outputs
    };
    static constexpr uint16_t kInitialFlags = kFresh | kEnabled | kReset;
    static constexpr int32_t kUnlimitedBlock = -1;

    // A task from the pool with room for the given streams, holding one
    // reference; null when the library is not started or memory is out.
    static KySluicewayTask* GetFreeTask(uint32_t inputCapacity, uint32_t outputCapacity);

    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference returns the task to its pool.
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) ReturnToPool();
    }

    // Binding, under the task's lock. The stream's data source hears that a
    // task reads (or writes) it. False when memory is out.
    bool AddInput(KySluicewayStream* stream);
    bool AddOutput(KySluicewayStream* stream);
    // An unknown stream changes nothing.
    void RemoveInput(KySluicewayStream* stream);
    void RemoveOutput(KySluicewayStream* stream);

    void SetKernel(KySluicewayKernel* kernel) { m_kernel = kernel; }
    // Elements per block; kUnlimitedBlock for one block over everything.
    void SetBlockSize(int32_t size) { m_blockSize = size; }
    void SetEnabled(bool on) { SetFlag(kEnabled, on); }
    void SetCompact(bool on) { SetFlag(kCompact, on); }
    // Every block of this task reads only the same elements of what the
    // earlier tasks of its workflow write, and writes only its own: its
    // blocks may then run as soon as the same blocks of the earlier tasks
    // that say so too have run, not after the whole of their stages (see
    // KySluicewayJobList::Follow). Binding, like the block size.
    void SetBlockwise(bool on) { SetFlag(kBlockwise, on); }
    bool IsBlockwise() const { return (m_flags & kBlockwise) != 0; }

    KySluicewayKernel* GetKernel() const { return m_kernel; }
    int32_t GetBlockSize() const { return m_blockSize; }
    uint16_t GetFlags() const { return m_flags; }
    bool IsEnabled() const { return (m_flags & kEnabled) != 0; }
    uint16_t GetStage() const { return m_stage; }
    // A serial, never 0: workers hold 0 while idle.
    uint32_t GetID() const { return m_id; }
    uint32_t GetInputCount() const { return m_inputs.GetCount(); }
    uint32_t GetOutputCount() const { return m_outputs.GetCount(); }
    KySluicewayStream* GetInput(uint32_t index) const { return m_inputs[index]; }
    KySluicewayStream* GetOutput(uint32_t index) const { return m_outputs[index]; }
    uint32_t GetJobListCount() const { return m_jobLists.GetCount(); }
    KySluicewayJobList* GetJobList(uint32_t index) const { return m_jobLists[index]; }
    bool IsSyncMarked() const { return m_syncMarker != 0; }

    // ---- For the workflow (the running thread).
    // Enters the task's lock (left by Release on the same thread), locks the
    // data sources and analyses the task when its analysis was dropped.
    void Prepare();
    void Release();
    // A binding changed: the task is analysed again at its next run.
    void Unanalyse();
    // Drops the job lists and partitioner; stage 0; reset flag set.
    void ResetAnalysis();
    void ComputeStage();
    void MarkAnalysed() { m_flags |= kAnalysed; }
    void ClearResetFlag() { m_flags &= static_cast<uint16_t>(~kReset); }
    void MakeSyncTask(KySluicewayKernel* nop);
    void SetWorkflow(KySluicewayWorkflow* workflow) { m_workflow = workflow; }

    // Pool-made only.
    KySluicewayTask();
    ~KySluicewayTask();
    KySluicewayTask(const KySluicewayTask&) = delete;
    KySluicewayTask& operator=(const KySluicewayTask&) = delete;

private:
    void SetFlag(uint16_t bit, bool on) { m_flags = static_cast<uint16_t>(on ? (m_flags | bit) : (m_flags & ~bit)); }
    void ReturnToPool();
    void RefreshStream(KySluicewayStream& stream);
    void BuildJobLists();

    std::atomic<uint32_t> m_refCount{0};
    tov::CriticalSection m_lock;
    KySluicewayWorkflow* m_workflow = nullptr;
    KySluicewayArray<KySluicewayStream*> m_inputs;
    KySluicewayArray<KySluicewayStream*> m_outputs;
    const uint32_t m_id;
    // The job builder: the lists of the current analysis and its partitioner.
    KySluicewayArray<KySluicewayJobList*> m_jobLists;
    KySluicewayPartitioner* m_partitioner = nullptr;
    KySluicewayKernel* m_kernel = nullptr;
    int32_t m_blockSize = kUnlimitedBlock;
    uint16_t m_stage = 0;
    uint16_t m_flags = kInitialFlags;
    uint8_t m_syncMarker = 0;

    friend class KySluicewayPartitioner;
    friend class KySluicewayJobList;
};
