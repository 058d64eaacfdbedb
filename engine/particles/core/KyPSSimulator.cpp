// The simulator: attach and its bindings, the pass, completion.
#include "engine/particles/core/KyPSSimulator.h"

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSimulatorStep.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

KY_IMPLEMENT_RTTI(KyPSSimulator, KyMeshModifier)
KY_IMPLEMENT_CLONING(KyPSSimulator)

KyPSSimulator::KyPSSimulator() = default;

KyPSSimulator::~KyPSSimulator() {
    // A mesh detaches its modifiers before it lets them go; a simulator
    // dropped attached (never added to a mesh) still frees what it made.
    if (!m_bDetached) Unbind(nullptr, GetStepCount());
}

// The clone gets its own copies of the steps, in the same order. Tasks, streams and the last time
// are not copied here, so the clone needs its own attach before it can run.
void KyPSSimulator::CopyMembers(KyPSSimulator* clone, KyCloneContext& context) {
    KyMeshModifier::CopyMembers(clone, context);
    for (const KyPointer<KyPSSimulatorStep>& step : m_steps) {
        if (!step) continue;
        KyObject* copy = step->Clone(context);
        if (copy != nullptr) clone->AddStep(static_cast<KyPSSimulatorStep*>(copy));
    }
}

void KyPSSimulator::LoadBinary(KyStream& stream) {
    KyMeshModifier::LoadBinary(stream);
    // The steps are saved after the simulator: they resolve at link time.
    stream.ReadLinkIDList();
}

void KyPSSimulator::ResolveLinks(KyStream& stream) {
    KyMeshModifier::ResolveLinks(stream);
    // Links are consumed in saved order, which is the order the steps run in. One that gives no
    // step is passed over, so later steps move down an index.
    const uint32_t count = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < count; ++i)
        if (auto* step = KyDynamicCast<KyPSSimulatorStep>(stream.ResolveLinkID())) AddStep(step);
}

bool KyPSSimulator::RegisterForSave(KyStream& stream) {
    if (!KyMeshModifier::RegisterForSave(stream)) return false;
    for (const KyPointer<KyPSSimulatorStep>& step : m_steps)
        if (step) step->RegisterForSave(stream);
    return true;
}

void KyPSSimulator::SaveBinary(KyStream& stream) {
    KyMeshModifier::SaveBinary(stream);
    stream.Write(static_cast<uint32_t>(m_steps.size()));
    for (const KyPointer<KyPSSimulatorStep>& step : m_steps) stream.SaveLinkID(step);
}

bool KyPSSimulator::IsEqual(const KyObject* other) const {
    if (!KyMeshModifier::IsEqual(other)) return false;
    const auto* simulator = static_cast<const KyPSSimulator*>(other);
    // Steps are compared by position: the same steps in another order make the simulators unequal.
    if (m_steps.size() != simulator->m_steps.size()) return false;
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (!KyBothAbsentOrEqual<KyObject>(m_steps[i].Get(), simulator->m_steps[i].Get())) return false;
    return true;
}

// Steps can be added only while detached, because tasks and bindings are built from the list at
// attach. After a -1 the caller must not touch a step it held no reference to, since it has been
// deleted.
int32_t KyPSSimulator::AddStep(KyPSSimulatorStep* step) {
    if (!m_bDetached || step == nullptr) {
        // Not kept: a caller's new step would otherwise be lost.
        if (step != nullptr && step->GetRefCount() == 0) delete step;
        return -1;
    }
    m_steps.emplace_back(step);
    return static_cast<int32_t>(m_steps.size() - 1);
}

KyPSSimulatorStep* KyPSSimulator::GetStepByType(const KyRTTI* rtti) const {
    for (const KyPointer<KyPSSimulatorStep>& step : m_steps)
        if (KyIsKindOf(rtti, step.Get())) return step;
    return nullptr;
}

// Waits for running tasks first, then forgets the last time so that a submit at the same time as
// before is not skipped as a repeat.
void KyPSSimulator::ResetSimulator(KyPSParticleSystem* system) {
    CompleteTasks(system, {});
    m_fLastTime = -1.0f;
}

bool KyPSSimulator::AreRequirementsMet(KyMesh* mesh, uint32_t) const {
    return KyIsKindOf(&KyPSParticleSystem::ms_RTTI, mesh);
}

void KyPSSimulator::GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate, bool& isRigid) const {
    needsUpdate = true;
    needsTransformUpdate = true;
    isRigid = false;
}

bool KyPSSimulator::Attach(KyMesh* mesh) {
    AddSubmitSyncPoint(KySync::SYNC_UPDATE);
    AddCompleteSyncPoint(KySync::SYNC_VISIBLE);
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr) return false;
    // Attaching again undoes the earlier attach, so tasks and streams are rebuilt and never
    // doubled.
    if (!m_bDetached) Unbind(system, GetStepCount());
    // A system with no room for particles counts as attached but gets no tasks, so SubmitTasks has
    // nothing to loop over.
    if (system->GetMaxNumParticles() == 0) {
        m_fLastTime = -1.0f;
        m_bDetached = false;
        return true;
    }
    const uint32_t count = GetStepCount();
    for (uint32_t a = 0; a < count; ++a) {
        KyPSSimulatorStep* step = m_steps[a];
        KySluicewayTask* task = step->Attach(system);
        if (task == nullptr) {
            // Nothing of this attach survives for the next one: the steps
            // attached so far are detached and their streams destroyed.
            Unbind(system, a);
            return false;
        }
        // Tasks and workflows are pushed together, one per step, so index i means the same step in
        // all three lists. SubmitTasks relies on this.
        m_tasks.push_back(task);
        m_workflows.push_back(new (std::nothrow) KyHeldWorkflow());
        task->SetKernel(step->GetKernel());
        // Blocks of one task run on several workers at once. Each step's
        // kernel reads a particle's own elements only, so a block of a
        // later step may start as soon as the same block of the earlier
        // steps has run: a step no longer waits for the slowest block of
        // the one before it.
        task->SetBlockSize(kBlockSize);
        task->SetBlockwise(true);
        for (uint32_t j = 0; j < step->GetInputCount(); ++j) {
            const KyFixedString& semantic = step->GetInputSemantic(j);
            KySluicewayStream* stream = nullptr;
            // An earlier step's output stream is shared as this step's input, which is what makes
            // the two tasks depend on each other. For example, a step that writes velocity hands
            // that very stream to a later step that reads it.
            for (const Binding& binding : m_outputBindings) {
                if (binding.semantic == semantic) {
                    stream = binding.stream;
                    break;
                }
            }
            // With no earlier producer the step reads through its own stream. Only such streams
            // enter the input list; a shared one stays in the output list alone, so Unbind deletes
            // each stream once.
            if (stream == nullptr) {
                stream = step->GetInputStream(j);
                m_inputBindings.push_back({semantic, stream});
            }
            step->AssociateInputStream(system, semantic, stream);
            task->AddInput(stream);
        }
        // Outputs are listed only after this step's inputs are bound. Otherwise a step that both
        // reads and writes positions would find its own output and depend on itself.
        for (uint32_t j = 0; j < step->GetOutputCount(); ++j) {
            const KyFixedString& semantic = step->GetOutputSemantic(j);
            KySluicewayStream* stream = step->GetOutputStream(j);
            m_outputBindings.push_back({semantic, stream});
            step->AssociateOutputStream(system, semantic, stream);
            task->AddOutput(stream);
        }
        // With three steps, tasks 0 and 1 output the sync stream and task 2 takes it as input. A
        // single step has only the input side.
        if (a + 1 < count) task->AddOutput(&m_syncStream);
        else task->AddInput(&m_syncStream);
    }
    m_fLastTime = -1.0f;
    m_bDetached = false;
    return true;
}

// The order matters: workers must be finished before steps detach, and tasks are released before
// the streams they refer to are deleted. The system is null when called from the destructor or
// when the mesh is not a particle system, and is passed on to the steps as such.
void KyPSSimulator::Unbind(KyPSParticleSystem* system, uint32_t attachedSteps) {
    for (KyHeldWorkflow* workflow : m_workflows) {
        workflow->WaitAndDrop();
        delete workflow;
    }
    m_workflows.clear();
    for (uint32_t i = 0; i < attachedSteps && i < m_steps.size(); ++i) m_steps[i]->Detach(system);
    for (KySluicewayTask*& task : m_tasks) KyReleaseTask(task);
    m_tasks.clear();
    // A step that failed its attach may have made streams before it
    // failed: it destroys its own; the lists hold those of attached steps.
    for (const Binding& binding : m_inputBindings) delete binding.stream;
    for (const Binding& binding : m_outputBindings) delete binding.stream;
    m_inputBindings.clear();
    m_outputBindings.clear();
    // The sync stream is a member and outlives the attach, so it is emptied for the next one
    // instead of deleted.
    m_syncStream.SetElementCount(0);
    m_syncStream.ReleaseBindings();
}

bool KyPSSimulator::Detach(KyMesh* mesh) {
    // When already detached, the count is 0 and no step is detached a second time.
    Unbind(KyDynamicCast<KyPSParticleSystem>(mesh), m_bDetached ? 0 : GetStepCount());
    m_bDetached = true;
    RemoveSubmitSyncPoint(KySync::SYNC_UPDATE);
    RemoveCompleteSyncPoint(KySync::SYNC_VISIBLE);
    return true;
}

bool KyPSSimulator::SubmitTasks(KyMesh* mesh, const KySyncArgs& args, KySluicewayWorkflowManager* manager) {
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr || args.m_pkUpdateProcess == nullptr || manager == nullptr) return false;
    const float t = args.m_pkUpdateProcess->m_fTime;
    // A time is simulated once. Only an exact match is skipped, so a time that runs backwards is
    // still submitted.
    if (t == m_fLastTime) return false;
    // The previous pass must end before new particles are merged in, since its tasks work on the
    // same arrays. The particle count is read after the merge so that new particles are included.
    CompleteTasks(mesh, {});
    system->CompleteAddingParticles(true);
    // The last time is left unchanged here, so a later call at this same time can still run once
    // particles exist.
    if (system->GetNumParticles() == 0) return false;
    bool submitted = false;
    const uint32_t key = KySync::GroupKey(KySync::SYNC_UPDATE, KySync::SYNC_VISIBLE);
    for (uint32_t i = 0; i < m_tasks.size(); ++i) {
        // Update prepares the step's data for this time and must come before its task is queued. A
        // step that answers false is left out of this pass only.
        if (!m_steps[i]->Update(system, t)) continue;
        m_workflows[i]->Hold(manager->AddTask(m_tasks[i], key, false));
        submitted = true;
    }
    m_fLastTime = t;
    return submitted;
}

bool KyPSSimulator::CompleteTasks(KyMesh* mesh, const KySyncArgs&) {
    bool finished = false;
    for (KyHeldWorkflow* workflow : m_workflows) {
        if (!workflow->IsHeld()) continue;
        workflow->WaitAndDrop();
        finished = true;
    }
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    // The system resolves its particles only if a workflow was really waited for, so a second call
    // in the same frame does not resolve them twice.
    if (finished && system != nullptr) system->CompleteSimulation();
    return true;
}

// Looks at held workflows without waiting. Since CompleteTasks is what drops them, a submitted
// pass stays incomplete until that call.
bool KyPSSimulator::IsComplete(KyMesh*, const KySyncArgs&) {
    for (const KyHeldWorkflow* workflow : m_workflows)
        if (workflow->IsHeld()) return false;
    return true;
}

void KyPSSimulator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMeshModifier::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulator"));
    strings.Add(KyGetDebugStringUInt("NumSteps", GetStepCount()));
    for (const KyPointer<KyPSSimulatorStep>& step : m_steps)
        if (step) step->GetDebugStrings(strings);
}

void KyPSSimulator::FixUpClone(KyCloneContext& context) {
    KyMeshModifier::FixUpClone(context);
    for (const KyPointer<KyPSSimulatorStep>& step : m_steps)
        if (step) step->FixUpClone(context);
}
