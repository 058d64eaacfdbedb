// The crowd's mesh work on the task workers.
#include "game/presentation/crowd/CrowdMeshModifier.h"

#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

namespace {
// Carries the crowd from a time step to a full set of vertices. SubmitTasks moves and sorts the
// fans, builds the batches and points reusable tasks at stretches of sprites; the tasks fill the
// shared vertex arrays, and CompleteTasks waits for them. m_submitted is the record of work in
// flight, so whatever changes sprites, tables or batches has to go through CompleteTasks first, as
// PrepareDraw does before handing the batches out. Where no task can be had or the submission is
// refused, RunOnMainThread fills the same slots directly.
constexpr size_t kVertices = static_cast<size_t>(kCrowdMaxFans) * 4;
}

// One task reused frame to frame, its streams rebound to its batch; every
// task sits in the modifier's one workflow, submitted once a frame.
struct TQCrowdMeshModifier::Entry {
    KySluicewayTask* task = nullptr;
    KySluicewayStream sprites{nullptr, sizeof(TQCrowdSprite), 0};
    KySluicewayStream orientation;
    KySluicewayStream size;
    KySluicewayStream table1{nullptr, sizeof(const TQCrowdFrame*), 0};
    KySluicewayStream table2{nullptr, sizeof(const TQCrowdFrame*), 0};
    // Output strides are a whole quad, not a vertex: 4 corners of 3 floats are 48 bytes, of 2
    // floats 32, of 1 float 16. One element is then one sprite in each per-sprite stream.
    KySluicewayStream positions{nullptr, 48, 0};
    KySluicewayStream uv0{nullptr, 32, 0};
    KySluicewayStream uv2{nullptr, 32, 0};
    KySluicewayStream weights{nullptr, 16, 0};

    // The task keeps pointers to this entry's streams, so an entry must not move in memory; the
    // modifier holds entries by unique_ptr for that reason.
    Entry(TQCrowdSystem& system, KySluicewayKernel* kernel, KySluicewayWorkflow* workflow)
        : orientation(const_cast<TQCrowdQuaternion*>(&system.FocusOrientation()),
                      sizeof(TQCrowdQuaternion), 1, true),
          size(nullptr, sizeof(uint32_t), 1, true) {
        task = KySluicewayTask::GetFreeTask(5, 4);
        task->SetBlockSize(TQCrowdMeshModifier::kSpritesPerBlock);
        task->SetKernel(kernel);
        // The order is the kernel's contract: Execute reads these as inputs 0 to 4, and the
        // outputs below as 0 to 3.
        for (KySluicewayStream* input : {&sprites, &orientation, &size, &table1, &table2})
            task->AddInput(input);
        for (KySluicewayStream* output : {&positions, &uv0, &uv2, &weights})
            task->AddOutput(output);
        workflow->AddTask(task);
    }
    ~Entry() { task->DecRefCount(); }
    // A task left without a batch this frame runs over no sprite.
    void Idle() {
        for (KySluicewayStream* stream : {&sprites, &table1, &table2, &positions, &uv0, &uv2, &weights})
            stream->SetElementCount(0);
    }
};

// The arrays get their full size here and are not resized afterwards, because task streams point
// straight into them.
TQCrowdMeshModifier::TQCrowdMeshModifier(TQCrowdSystem& system)
    : m_system(system),
      m_positions(kVertices * 3),
      m_uv0(kVertices * 2),
      m_uv2(kVertices * 2),
      m_weights(kVertices),
      m_table1(kCrowdMaxFans, nullptr),
      m_table2(kCrowdMaxFans, nullptr) {
    m_system.SetTaskFence(this);
}

// The order matters: running tasks still use the arrays and streams, so they are waited for first.
// The workflow is cleared before the entries go, as its tasks refer to streams stored inside them.
TQCrowdMeshModifier::~TQCrowdMeshModifier() {
    CompleteTasks();
    m_system.SetTaskFence(nullptr);
    if (m_workflow != nullptr) m_workflow->Clear();
    m_entries.clear();
    if (m_workflow != nullptr) m_workflow->DecRefCount();
}

void TQCrowdMeshModifier::CompleteTasks() {
    if (!m_submitted) return;
    KySluicewayManager::Wait(m_workflow, -1);
    m_submitted = false;
}

// Stays false after the workers have finished, until CompleteTasks has waited; it does not ask the
// manager.
bool TQCrowdMeshModifier::IsIdle() const {
    return !m_submitted;
}

const std::vector<TQCrowdBatch>& TQCrowdMeshModifier::PrepareDraw() {
    CompleteTasks();
    return m_batches;
}

void TQCrowdMeshModifier::RunOnMainThread(const TQCrowdBatch& batch) {
    // The batch's tables are in m_table1 and m_table2 already.
    const size_t first = static_cast<size_t>(batch.start);
    // Index of the batch's first vertex: a batch starting at sprite 10 has v = 40, so its
    // positions begin at float 120 and its coordinates at 80.
    const size_t v = first * 4;
    CrowdKernelRun(m_system.Sprites() + first, static_cast<size_t>(batch.count),
                   m_system.FocusOrientation(), m_system.SpriteSize(), &m_table1[first],
                   &m_table2[first], {&m_positions[v * 3], &m_uv0[v * 2], &m_uv2[v * 2], &m_weights[v]});
    ++m_mainThreadRuns;
}

void TQCrowdMeshModifier::SubmitTasks() {
    const float step = m_system.TakeTimeStep();
    // Written this way round so that a NaN step also returns. The batches and vertices of the last
    // step then stay as they are.
    if (!(step > 0.0f)) return;
    CompleteTasks();
    m_system.AdvanceFans(step);
    m_system.UpdateMembers(step);
    m_system.SortFans(true);
    m_usedEntries = 0;
    m_mainThreadRuns = 0;
    m_system.BuildBatches(m_batches);
    KySluicewayManager* manager = KySluicewayManager::Get();
    if (manager != nullptr && m_workflow == nullptr)
        m_workflow = KySluicewayWorkflow::GetFreeWorkflow();
    // Each sprite's two frame tables, so one task can run over the runs of
    // many clips: a task a stretch of touching batches, split into blocks
    // the workers share.
    std::vector<std::pair<size_t, size_t>> onTasks;  // first batch, past the last
    for (size_t b = 0; b < m_batches.size();) {
        size_t end = b + 1;
        // Joins batches while each starts where the one before ends. Batches (start 0, count 300),
        // (300, 200) and (600, 50) give two stretches: the first two batches with 500 sprites,
        // then the third alone.
        while (end < m_batches.size() &&
               m_batches[end].start == m_batches[end - 1].start + m_batches[end - 1].count)
            ++end;
        for (size_t i = b; i < end; ++i) {
            const TQCrowdBatch& batch = m_batches[i];
            // Only the address is stored, and workers read through it until the wait, so a clip's
            // frames must stay in place that long.
            const TQCrowdFrame* table1 = batch.clip->frames.data();
            const TQCrowdFrame* table2 = batch.blendClip != nullptr ? batch.blendClip->frames.data() : table1;
            for (int32_t s = batch.start; s < batch.start + batch.count; ++s) {
                m_table1[static_cast<size_t>(s)] = table1;
                m_table2[static_cast<size_t>(s)] = table2;
            }
        }
        if (manager == nullptr || m_workflow == nullptr || m_usedEntries == kMaxTasks) {
            for (size_t i = b; i < end; ++i) RunOnMainThread(m_batches[i]);
            b = end;
            continue;
        }
        onTasks.emplace_back(b, end);
        if (m_usedEntries == static_cast<int32_t>(m_entries.size()))
            m_entries.push_back(std::make_unique<Entry>(m_system, &m_kernel, m_workflow));
        Entry& entry = *m_entries[static_cast<size_t>(m_usedEntries++)];
        const size_t first = static_cast<size_t>(m_batches[b].start);
        const uint32_t count =
            static_cast<uint32_t>(m_batches[end - 1].start + m_batches[end - 1].count - m_batches[b].start);
        entry.sprites.SetData(const_cast<TQCrowdSprite*>(m_system.Sprites() + first));
        entry.sprites.SetElementCount(count);
        entry.size.SetData(const_cast<uint32_t*>(&m_system.SpriteSizeField()));
        entry.table1.SetData(const_cast<const TQCrowdFrame**>(&m_table1[first]));
        entry.table1.SetElementCount(count);
        entry.table2.SetData(const_cast<const TQCrowdFrame**>(&m_table2[first]));
        entry.table2.SetElementCount(count);
        entry.positions.SetData(&m_positions[first * 12]);
        entry.positions.SetElementCount(count);
        entry.uv0.SetData(&m_uv0[first * 8]);
        entry.uv0.SetElementCount(count);
        entry.uv2.SetData(&m_uv2[first * 8]);
        entry.uv2.SetElementCount(count);
        entry.weights.SetData(&m_weights[first * 4]);
        entry.weights.SetElementCount(count);
        b = end;
    }
    // Every stretch has already run on the main thread, or there was none, so there is nothing to
    // wait for.
    if (m_usedEntries == 0) return;
    // The workflow holds the task of every entry ever made. One not rebound this time would run
    // again over its old stretch and write into slots that now belong to other tasks.
    for (size_t e = static_cast<size_t>(m_usedEntries); e < m_entries.size(); ++e)
        m_entries[e]->Idle();
    // Queued for CompleteTasks' wait, which runs it; nothing wakes for it now.
    m_submitted = manager->SubmitForWaiter(m_workflow, 1);
    // The frame tables are already filled, so the stretches meant for tasks can run here batch by
    // batch. Those past the task limit ran in the loop above and are not in onTasks.
    if (!m_submitted)
        for (const auto& [first, end] : onTasks)
            for (size_t i = first; i < end; ++i) RunOnMainThread(m_batches[i]);
}
