// The crowd's per-frame mesh work: advances the fans, sorts them, groups
// the sprites into batches of one clip and blend source, and runs the
// kernel on the task workers: one task over each stretch of touching
// batches (each sprite carries its batch's frame tables), in blocks of
// kSpritesPerBlock sprites the workers share (at most 100 tasks a frame;
// stretches beyond run the kernel's code on the main thread, so no batch
// draws stale corners). A task a batch cost more in hand-offs than the
// batches' work, so more workers were slower than one. The vertex arrays are the mesh's: 4 vertices
// a fan, 2,048 fans.
//
// Every task is complete before the vertices are read (PrepareDraw), before
// the next submission, and before the fans are reset, deleted or destroyed:
// the system calls CompleteTasks first through its task fence. The workflow
// is queued for that wait (SubmitForWaiter): the waiting main thread runs it
// with the workers still spinning after earlier blocks and those worth
// waking, and the submit thread is not woken each frame
// for a workflow the wait takes anyway (on a loaded machine that wake-up
// took the main thread's processor and cost more than the kernel).
//
// Main thread only; the kernel's tasks write disjoint vertex ranges.
#pragma once

#include <memory>
#include <vector>

#include "game/presentation/crowd/CrowdMeshKernel.h"
#include "game/presentation/crowd/CrowdSystem.h"

class KySluicewayStream;
class KySluicewayTask;
class KySluicewayWorkflow;

class TQCrowdMeshModifier : public ITQCrowdTaskFence {
public:
    static constexpr int32_t kMaxTasks = 100;
    // Sprites a worker takes at a time.
    static constexpr int32_t kSpritesPerBlock = 512;

    // Becomes the system's task fence; the system outlives the modifier.
    explicit TQCrowdMeshModifier(TQCrowdSystem& system);
    ~TQCrowdMeshModifier() override;
    TQCrowdMeshModifier(const TQCrowdMeshModifier&) = delete;
    TQCrowdMeshModifier& operator=(const TQCrowdMeshModifier&) = delete;

    // With a time step due: completes the last frame's tasks, advances,
    // updates and sorts the fans, builds the batches and submits their
    // tasks. Nothing without a time step.
    void SubmitTasks();
    // Waits for every task submitted; true.
    void CompleteTasks() override;
    bool IsIdle() const;
    // Completes the tasks; the batches and vertices are then whole.
    const std::vector<TQCrowdBatch>& PrepareDraw();

    const std::vector<TQCrowdBatch>& Batches() const { return m_batches; }
    int32_t UsedTasks() const { return m_usedEntries; }
    int32_t MainThreadRuns() const { return m_mainThreadRuns; }
    const float* Positions() const { return m_positions.data(); }
    const float* TexCoords0() const { return m_uv0.data(); }
    const float* TexCoords2() const { return m_uv2.data(); }
    const float* Weights() const { return m_weights.data(); }

private:
    struct Entry;
    void RunOnMainThread(const TQCrowdBatch& batch);

    TQCrowdSystem& m_system;
    TQCrowdMeshKernel m_kernel;
    KySluicewayWorkflow* m_workflow = nullptr;  // every entry's task; null until the first submit
    bool m_submitted = false;                   // submitted and not yet waited for
    std::vector<std::unique_ptr<Entry>> m_entries;
    int32_t m_usedEntries = 0;
    int32_t m_mainThreadRuns = 0;
    std::vector<TQCrowdBatch> m_batches;
    std::vector<float> m_positions;  // 3 floats a vertex
    std::vector<float> m_uv0;        // 2
    std::vector<float> m_uv2;        // 2
    std::vector<float> m_weights;    // 1
    // Each sprite's frame tables as this frame's batches give them: the
    // clip's and the blend source's (the clip's without one).
    std::vector<const TQCrowdFrame*> m_table1;
    std::vector<const TQCrowdFrame*> m_table2;
};
