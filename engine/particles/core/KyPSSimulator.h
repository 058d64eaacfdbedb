// KyPSSimulator: the mesh modifier that advances a particle system. It runs
// an ordered list of steps; attach turns each into one task whose streams
// view the system's arrays, an input bound to the first earlier output of
// its semantic (so the producer runs first) and the last step's task after
// all others through a data-less sync stream. Each frame it submits the
// tasks of the steps that have work at SyncUpdate and completes them by
// SyncVisible, then the system resolves its particles.
//
// Threads: the updating thread; the tasks on the workers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "tov/Strings/InternedString.h"

class KyPSParticleSystem;
class KyPSSimulatorStep;
class KySluicewayTask;

class KyPSSimulator : public KyMeshModifier {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSimulator)
public:
    // Particles per block of a step's task.
    static constexpr int32_t kBlockSize = 1024;

    KyPSSimulator();
    ~KyPSSimulator() override;

    // -1 (nothing changes) while attached; else the step's index.
    int32_t AddStep(KyPSSimulatorStep* step);
    uint32_t GetStepCount() const { return static_cast<uint32_t>(m_steps.size()); }
    KyPSSimulatorStep* GetStepAt(uint32_t index) const {
        return index < m_steps.size() ? m_steps[index].Get() : nullptr;
    }
    KyPSSimulatorStep* GetStepByType(const KyRTTI* rtti) const;
    void ResetSimulator(KyPSParticleSystem* system);
    bool IsAttached() const { return !m_bDetached; }
    uint32_t GetTaskCount() const { return static_cast<uint32_t>(m_tasks.size()); }
    KySluicewayTask* GetTaskAt(uint32_t index) const { return m_tasks[index]; }
    float GetLastTime() const { return m_fLastTime; }
    // The streams the simulator owns between attach and detach.
    uint32_t GetInputBindingCount() const { return static_cast<uint32_t>(m_inputBindings.size()); }
    uint32_t GetOutputBindingCount() const { return static_cast<uint32_t>(m_outputBindings.size()); }
    KySluicewayStream* GetSyncStream() { return &m_syncStream; }

    // ---- Modifier.
    bool Attach(KyMesh* mesh) override;
    bool Detach(KyMesh* mesh) override;
    bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args, KySluicewayWorkflowManager* manager) override;
    bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) override;
    bool IsComplete(KyMesh* mesh, const KySyncArgs& args) override;
    bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const override;
    using KyMeshModifier::AreRequirementsMet;
    void GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate, bool& isRigid) const override;

    void GetDebugStrings(KyDebugStringArray& strings) const override;
    // File form: the step count and one link per step; null links are
    // skipped, the others appended in order.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    // The steps map what they refer to (forces' and colliders' objects).
    void FixUpClone(KyCloneContext& context) override;

private:
    struct Binding {
        KyFixedString semantic;
        KySluicewayStream* stream;  // owned from attach to detach
    };
    template <typename T>
    using Array = std::vector<T, tov::StdAllocator<T>>;
    // Undoes an attach, whole or partial: every step attached so far is
    // detached and every stream made is destroyed.
    void Unbind(KyPSParticleSystem* system, uint32_t attachedSteps);

    Array<KyPointer<KyPSSimulatorStep>> m_steps;
    Array<Binding> m_inputBindings;
    Array<Binding> m_outputBindings;
    Array<KySluicewayTask*> m_tasks;  // each holds a pool reference
    Array<KyHeldWorkflow*> m_workflows;
    KySluicewayStream m_syncStream{nullptr, 4, 0, false};
    float m_fLastTime = -1.0f;
    bool m_bDetached = true;
};
