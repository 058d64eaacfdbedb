// The crowd's mesh work on the task workers.
#include "game/presentation/crowd/CrowdMeshModifier.h"

#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

namespace {
constexpr size_t kVertices = static_cast<size_t>(kCrowdMaxFans) * 4;
}

// One task reused frame to frame, its streams rebound to its batch.
struct TQCrowdMeshModifier::Entry {
    KySluicewayWorkflow* workflow = nullptr;
    KySluicewayTask* task = nullptr;
    bool submitted = false;
    KySluicewayStream sprites{nullptr, sizeof(TQCrowdSprite), 0};
    KySluicewayStream orientation;
    KySluicewayStream size;
    KySluicewayStream table1;
    KySluicewayStream table2;
    KySluicewayStream positions{nullptr, 48, 0};
    KySluicewayStream uv0{nullptr, 32, 0};
    KySluicewayStream uv2{nullptr, 32, 0};
    KySluicewayStream weights{nullptr, 16, 0};

    Entry(TQCrowdSystem& system, KySluicewayKernel* kernel)
        : orientation(const_cast<TQCrowdQuaternion*>(&system.FocusOrientation()), sizeof(TQCrowdQuaternion), 1,
                      true),
          size(nullptr, sizeof(uint32_t), 1, true),
          table1(nullptr, sizeof(TQCrowdFrame), kCrowdMaxFrames, true),
          table2(nullptr, sizeof(TQCrowdFrame), kCrowdMaxFrames, true) {
        workflow = KySluicewayWorkflow::GetFreeWorkflow();
        task = KySluicewayTask::GetFreeTask(5, 4);
        task->SetKernel(kernel);
        for (KySluicewayStream* input : {&sprites, &orientation, &size, &table1, &table2}) task->AddInput(input);
        for (KySluicewayStream* output : {&positions, &uv0, &uv2, &weights}) task->AddOutput(output);
        workflow->AddTask(task);
    }
    ~Entry() {
        if (submitted) KySluicewayManager::Wait(workflow, -1);
        workflow->DecRefCount();
        task->DecRefCount();
    }
};

TQCrowdMeshModifier::TQCrowdMeshModifier(TQCrowdSystem& system)
    : m_system(system), m_positions(kVertices * 3), m_uv0(kVertices * 2), m_uv2(kVertices * 2), m_weights(kVertices) {
    m_system.SetTaskFence(this);
}

TQCrowdMeshModifier::~TQCrowdMeshModifier() {
    CompleteTasks();
    m_system.SetTaskFence(nullptr);
    m_entries.clear();
}

void TQCrowdMeshModifier::CompleteTasks() {
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (!entry->submitted) continue;
        KySluicewayManager::Wait(entry->workflow, -1);
        entry->submitted = false;
    }
}

bool TQCrowdMeshModifier::IsIdle() const {
    for (const std::unique_ptr<Entry>& entry : m_entries)
        if (entry->submitted) return false;
    return true;
}

const std::vector<TQCrowdBatch>& TQCrowdMeshModifier::PrepareDraw() {
    CompleteTasks();
    return m_batches;
}

void TQCrowdMeshModifier::RunOnMainThread(const TQCrowdBatch& batch) {
    const TQCrowdSprite* sprites = m_system.Sprites();
    const TQCrowdFrame* table1 = batch.clip->frames.data();
    const TQCrowdFrame* table2 = batch.blendClip != nullptr ? batch.blendClip->frames.data() : table1;
    for (int32_t i = batch.start; i < batch.start + batch.count; ++i) {
        const size_t v = static_cast<size_t>(i) * 4;
        TQCrowdQuadOut out{&m_positions[v * 3], &m_uv0[v * 2], &m_uv2[v * 2], &m_weights[v]};
        CrowdKernelSprite(sprites[i], m_system.FocusOrientation(), m_system.SpriteSize(), table1, table2, out);
    }
    ++m_mainThreadRuns;
}

void TQCrowdMeshModifier::SubmitTasks() {
    const float step = m_system.TakeTimeStep();
    if (!(step > 0.0f)) return;
    CompleteTasks();
    m_system.AdvanceFans(step);
    m_system.UpdateMembers(step);
    m_system.SortFans(true);
    m_usedEntries = 0;
    m_mainThreadRuns = 0;
    m_system.BuildBatches(m_batches);
    KySluicewayManager* manager = KySluicewayManager::Get();
    for (const TQCrowdBatch& batch : m_batches) {
        if (manager == nullptr || m_usedEntries == kMaxTasks) {
            RunOnMainThread(batch);
            continue;
        }
        if (m_usedEntries == static_cast<int32_t>(m_entries.size()))
            m_entries.push_back(std::make_unique<Entry>(m_system, &m_kernel));
        Entry& entry = *m_entries[static_cast<size_t>(m_usedEntries++)];
        const size_t first = static_cast<size_t>(batch.start);
        const uint32_t count = static_cast<uint32_t>(batch.count);
        entry.sprites.SetData(const_cast<TQCrowdSprite*>(m_system.Sprites() + first));
        entry.sprites.SetElementCount(count);
        entry.size.SetData(const_cast<uint32_t*>(&m_system.SpriteSizeField()));
        entry.table1.SetData(const_cast<TQCrowdFrame*>(batch.clip->frames.data()));
        const TQCrowdClip* source = batch.blendClip != nullptr ? batch.blendClip : batch.clip;
        entry.table2.SetData(const_cast<TQCrowdFrame*>(source->frames.data()));
        entry.positions.SetData(&m_positions[first * 12]);
        entry.positions.SetElementCount(count);
        entry.uv0.SetData(&m_uv0[first * 8]);
        entry.uv0.SetElementCount(count);
        entry.uv2.SetData(&m_uv2[first * 8]);
        entry.uv2.SetElementCount(count);
        entry.weights.SetData(&m_weights[first * 4]);
        entry.weights.SetElementCount(count);
        entry.submitted = manager->Submit(entry.workflow, 1);
        if (!entry.submitted) RunOnMainThread(batch);
    }
}
