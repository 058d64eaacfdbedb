// The mesh particle system: generations and their pools, the particles'
// objects under the container, their placement by the mesh-align step's
// arrays, the scene-graph forwarding and the file form.
#include "engine/particles/core/KyPSMeshParticleSystem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "tov/Math/Random.h"

// Gives every particle its own scene object and keeps the two in step. The object in a container
// slot belongs to the particle with the same index, so each operation that moves a particle must
// move its object as well. A new particle takes an object from its generation's pool, or a clone
// of that generation's master when the pool is empty, and removal or a reset hands the object
// back. Each update copies position, rotation and scale from the particle arrays into the objects.
// The container is not attached to the system as a child, so transforms, properties, effects and
// culling are forwarded to it by hand.
KY_IMPLEMENT_RTTI(KyPSMeshParticleSystem, KyPSParticleSystem)
KY_IMPLEMENT_CLONING(KyPSMeshParticleSystem)

KyPSMeshParticleSystem::KyPSMeshParticleSystem() = default;

// The base is built before the members, so the capacity is known when the pool size is limited by
// it. The pools are only reserved here: they can be filled once masters have been set.
KyPSMeshParticleSystem::KyPSMeshParticleSystem(
    KyPSSimulator* simulator, uint32_t maxNumParticles, uint32_t normalMethod,
    const KyPoint3& normalDirection, uint32_t upMethod, const KyPoint3& upDirection,
    bool hasNextSpawnTimes, bool hasColors, bool hasRotations, bool hasRotationAxes,
    bool worldSpace, KyPSBoundUpdater* boundUpdater, uint16_t numGenerations, uint32_t poolSize,
    bool autoFillPools)
    : KyPSParticleSystem(simulator, maxNumParticles, normalMethod, normalDirection, upMethod,
                         upDirection, hasNextSpawnTimes, hasColors, hasRotations, hasRotationAxes,
                         false, worldSpace, boundUpdater),
      m_uiPoolSize(PoolSizeWithinCapacity(poolSize)),
      m_bAutoFillPools(autoFillPools) {
    MakePools(numGenerations);
    MakeContainer();
    AllocateMeshArrays();
}

KyPSMeshParticleSystem::~KyPSMeshParticleSystem() {
    // The modifiers go first, while the rotation and scale arrays that GetArrayFor hands out still
    // exist.
    ResetModifiers();
    FreeMeshArrays();
    m_pools.clear();
    m_masters.clear();
    m_spContainer = nullptr;
}

KyPSMeshParticleSystem* KyPSMeshParticleSystem::Create(
    uint32_t maxNumParticles, uint32_t normalMethod, const KyPoint3& normalDirection,
    uint32_t upMethod, const KyPoint3& upDirection, bool hasNextSpawnTimes, bool hasColors,
    bool hasRotations, bool worldSpace, bool hasBoundUpdater, bool attach, uint16_t numGenerations,
    uint32_t poolSize, bool autoFillPools, float scaleAmount, float scaleRest, float scaleLimit) {
    auto* simulator = new (std::nothrow) KyPSSimulator();
    if (simulator == nullptr) return nullptr;
    // Holds a reference for the length of this function, so the simulator is released on the
    // failure path and survives on the other one through the system's own reference.
    KyPointer<KyMeshModifier> holdSimulator(simulator);
    simulator->AddStep(new (std::nothrow) KyPSSimulatorGeneralStep());
    simulator->AddStep(new (std::nothrow) KyPSSimulatorForcesStep());
    simulator->AddStep(new (std::nothrow) KyPSSimulatorCollidersStep());
    simulator->AddStep(new (std::nothrow) KyPSSimulatorFinalStep());
    // The align step is added last, after the steps that move the particles, since it produces the
    // rotations and scales used to place the objects.
    simulator->AddStep(new (std::nothrow)
                           KyPSSimulatorMeshAlignStep(scaleAmount, scaleRest, scaleLimit));
    KyPSBoundUpdater* updater = hasBoundUpdater ? new (std::nothrow) KyPSBoundUpdater(-1) : nullptr;
    auto* system = new (std::nothrow) KyPSMeshParticleSystem(
        simulator, maxNumParticles, normalMethod, normalDirection, upMethod, upDirection,
        hasNextSpawnTimes, hasColors, hasRotations, hasRotations, worldSpace, updater,
        numGenerations, poolSize, autoFillPools);
    if (system == nullptr) {
        // When the allocation fails the constructor does not run and nothing has taken over the
        // updater, so it is deleted here.
        delete updater;
        return nullptr;
    }
    system->AddModifierAt(system->GetModifierCount(), simulator, attach);
    return system;
}

// ---- Pools, masters and arrays

// A pool never holds more than the capacity's worth of objects. A made
// system and a loaded one keep their size by this one rule, so that a made
// system (a converted older one) saves a size its load keeps.
uint32_t KyPSMeshParticleSystem::PoolSizeWithinCapacity(uint32_t poolSize) const {
    // A requested size of 500 with room for 200 particles becomes 200.
    return poolSize < GetMaxNumParticles() ? poolSize : GetMaxNumParticles();
}

void KyPSMeshParticleSystem::MakePools(uint16_t count) {
    // Clearing drops the objects pooled so far, whereas the masters are merely resized and keep
    // the entries below the new count. Both vectors get the same length here, which lets the other
    // methods use one generation index for both.
    m_pools.clear();
    m_pools.resize(count);
    for (Pool& pool : m_pools)
        pool.reserve(m_uiPoolSize < GetMaxNumParticles() ? m_uiPoolSize : GetMaxNumParticles());
    m_masters.resize(count);
}

void KyPSMeshParticleSystem::MakeContainer() {
    const uint32_t capacity = GetMaxNumParticles();
    // The node takes a 16-bit size, so the capacity is limited before the cast: 70000 becomes
    // 65535 and not the 4464 that truncation would give.
    m_spContainer =
        new (std::nothrow) KyNode(static_cast<uint16_t>(capacity < 0xFFFF ? capacity : 0xFFFF));
}

void KyPSMeshParticleSystem::AllocateMeshArrays() {
    FreeMeshArrays();
    const size_t capacity = GetMaxNumParticles();
    if (capacity == 0) return;
    // Nine floats per particle hold the three columns of its rotation, one after another.
    m_pfRotations = static_cast<float*>(tov::AlignedMalloc(capacity * 9 * sizeof(float), 16));
    m_pfScales = static_cast<float*>(tov::AlignedMalloc(capacity * sizeof(float), 16));
    // Either both arrays exist or neither does. The rest of the class relies on this and tests
    // m_pfRotations alone before using the scales.
    if (m_pfRotations == nullptr || m_pfScales == nullptr) FreeMeshArrays();
}

void KyPSMeshParticleSystem::FreeMeshArrays() {
    tov::AlignedFree(m_pfRotations);
    tov::AlignedFree(m_pfScales);
    m_pfRotations = nullptr;
    m_pfScales = nullptr;
}

KyPointer<KyAVObject> KyPSMeshParticleSystem::SetMasterParticle(uint16_t generation,
                                                                KyAVObject* master) {
    if (generation >= m_masters.size()) return nullptr;
    // The old master is held before the slot is overwritten, so it is still alive when it reaches
    // the caller. Objects already pooled or in use stay clones of the old master.
    KyPointer<KyAVObject> previous = m_masters[generation];
    m_masters[generation] = master;
    return previous;
}

KyAVObject* KyPSMeshParticleSystem::GetMasterParticle(uint16_t generation) const {
    return generation < m_masters.size() ? m_masters[generation].Get() : nullptr;
}

uint32_t KyPSMeshParticleSystem::GetPoolCount(uint16_t generation) const {
    return generation < m_pools.size() ? static_cast<uint32_t>(m_pools[generation].size()) : 0;
}

void KyPSMeshParticleSystem::FillPools() {
    for (size_t g = 0; g < m_pools.size(); ++g) {
        // A generation without a master is left with the pool it has.
        if (!m_masters[g]) continue;
        while (m_pools[g].size() < m_uiPoolSize) {
            KyPointer<KyObject> clone = m_masters[g]->Clone();
            auto* object = KyDynamicCast<KyAVObject>(clone.Get());
            // Without this exit the loop would not end, because a clone that is no KyAVObject adds
            // nothing to the pool.
            if (object == nullptr) break;
            m_pools[g].emplace_back(object);
        }
    }
}

// An object that finds its pool full is let go with the last pointer to it. With a pool size of 0
// nothing is kept, and each new particle costs a clone.
void KyPSMeshParticleSystem::Recycle(uint16_t generation, KyPointer<KyAVObject> object) {
    if (!object || generation >= m_pools.size()) return;
    if (m_pools[generation].size() < m_uiPoolSize) m_pools[generation].push_back(object);
}

uint16_t KyPSMeshParticleSystem::GenerationOf(uint32_t index) const {
    const uint32_t flags = GetFlags() != nullptr ? GetFlags()[index] : 0;
    const uint32_t generation = flags & kGenerationMask;
    const uint32_t last = m_pools.empty() ? 0 : static_cast<uint32_t>(m_pools.size() - 1);
    // A generation past the last pool is taken as the last one: with 3 pools, 7 becomes 2. With no
    // pools or no flags the result is 0, so callers still have to compare it with the vector
    // sizes.
    return static_cast<uint16_t>(generation < last ? generation : last);
}

KyAVObject* KyPSMeshParticleSystem::GetParticleObject(uint32_t index) const {
    return m_spContainer ? m_spContainer->GetAt(index) : nullptr;
}

void* KyPSMeshParticleSystem::GetArrayFor(uint32_t stream) const {
    // These two streams live in this class and are null when the capacity is 0 or the allocation
    // failed.
    if (stream == KyPSSemantics::kRotation) return m_pfRotations;
    if (stream == KyPSSemantics::kScale) return m_pfScales;
    return KyPSParticleSystem::GetArrayFor(stream);
}

// ---- Particles

void KyPSMeshParticleSystem::InitializeParticle(uint32_t index) {
    KyPSParticleSystem::InitializeParticle(index);
    if (index >= GetMaxNumParticles() || !m_spContainer) return;
    uint32_t* flags = GetFlags();
    // Flags of 0 mean that no generation has been chosen yet, so one is drawn: with 4 pools a
    // random value of 10 gives generation 2. A particle whose flags are already set keeps its
    // generation, as does one under legacy emission.
    if (flags[index] == 0 && !GetLegacyEmission() && !m_pools.empty())
        flags[index] = (flags[index] & ~kGenerationMask) |
                       (static_cast<uint32_t>(tov::Rand()) % static_cast<uint32_t>(m_pools.size()));
    const uint16_t generation = GenerationOf(index);
    KyPointer<KyAVObject> object;
    if (generation < m_pools.size() && !m_pools[generation].empty()) {
        // Taking from the back moves no other entry. The local pointer keeps the object alive
        // between leaving the pool and entering the container.
        object = m_pools[generation].back();
        m_pools[generation].pop_back();
    } else if (generation < m_masters.size() && m_masters[generation]) {
        KyPointer<KyObject> clone = m_masters[generation]->Clone();
        object = KyDynamicCast<KyAVObject>(clone.Get());
    }
    // Without a master the particle has no object: nothing draws or
    // updates for it.
    if (object) {
        // The object stays hidden until CompleteAddingParticles shows it, so it does not appear
        // before it has been placed.
        object->SetAppCulled(true);
        // Animations start at time 0 because RecordUpdateTime later runs each object at its
        // particle's age, not at the scene's time.
        KyTimeController::StartAnimations(object, 0.0f);
        // RecordUpdateTime may take a column from the object's present rotation. Without this
        // reset a pooled object would bring along the one from its former particle.
        object->SetRotate(KyTransform::Identity());
    }
    // The slot is written even when there is no object, so it does not keep one from an earlier
    // particle at the same index.
    m_spContainer->SetAt(index, object);
    if (object) {
        // The system's state now, always: an object back from a pool would
        // otherwise keep the state it had when its particle died. A system
        // that has none yet gives a default state and no effects.
        KyPointer<KyPropertyState> properties = GetPropertyState();
        if (!properties) properties = new (std::nothrow) KyPropertyState();
        if (properties) object->PushPropertiesDown(properties);
        object->PushEffectsDown(GetEffectState());
    }
    // The steps are looked up by type on each call, since a simulator need not have been put
    // together by Create. A missing one is skipped.
    KyPSSimulator* simulator = GetSimulator();
    KyPSSimulatorStep* general = simulator != nullptr
                                     ? simulator->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI)
                                     : nullptr;
    if (general != nullptr)
        static_cast<KyPSSimulatorGeneralStep*>(general)->ResetParticle(this, index);
    KyPSSimulatorStep* align = simulator != nullptr
                                   ? simulator->GetStepByType(&KyPSSimulatorMeshAlignStep::ms_RTTI)
                                   : nullptr;
    if (align != nullptr) {
        static_cast<KyPSSimulatorMeshAlignStep*>(align)->ResetParticle(this, index);
    } else if (m_pfRotations != nullptr) {
        // Without an align step nothing else here gives the new slot a rotation or scale, so it
        // gets the identity and 1. Otherwise RecordUpdateTime would read uninitialised memory or a
        // former particle's values.
        float* r = m_pfRotations + 9 * static_cast<size_t>(index);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(r, identity, sizeof(identity));
        m_pfScales[index] = 1.0f;
    }
}

void KyPSMeshParticleSystem::InitializeSpawnedParticle(uint32_t index) {
    InitializeParticle(index);
}

void KyPSMeshParticleSystem::CompleteAddingParticles(bool boundUpdate) {
    if (m_spContainer && GetPendingCount() > 0) {
        // Shown where they were made; filling holes moves them with their
        // particles.
        const uint32_t start = GetPendingStart();
        for (uint32_t i = start; i < start + GetPendingCount(); ++i)
            if (KyAVObject* object = m_spContainer->GetAt(i)) object->SetAppCulled(false);
    }
    KyPSParticleSystem::CompleteAddingParticles(boundUpdate);
}

void KyPSMeshParticleSystem::RemoveParticle(uint32_t index) {
    const uint32_t n = GetNumParticles();
    if (n == 0 || index >= n) return;
    const uint32_t last = n - 1;
    // The generation has to be read before the base call, after which the flags at this index may
    // belong to another particle.
    const uint16_t generation = GenerationOf(index);
    if (m_pfRotations != nullptr && index != last) {
        // The last particle fills the hole. The test for index != last also keeps memcpy from
        // being given the same memory as source and target.
        std::memcpy(m_pfRotations + 9 * static_cast<size_t>(index),
                    m_pfRotations + 9 * static_cast<size_t>(last), 9 * sizeof(float));
        m_pfScales[index] = m_pfScales[last];
    }
    KyPSParticleSystem::RemoveParticle(index);
    if (!m_spContainer) return;
    // With 5 particles and index 1, the object in slot 4 is detached, the one in slot 1 is taken
    // out, and the first then goes into slot 1. If the removed particle is the last one, a single
    // detach does both jobs.
    KyPointer<KyAVObject> moved = m_spContainer->DetachChildAt(last);
    KyPointer<KyAVObject> removed = moved;
    if (index != last) {
        removed = m_spContainer->DetachChildAt(index);
        m_spContainer->SetAt(index, moved);
    }
    Recycle(generation, removed);
}

void KyPSMeshParticleSystem::ResetParticleSystem(float time) {
    if (GetSimulator() != nullptr) GetSimulator()->ResetSimulator(this);
    if (m_spContainer) {
        // The loop needs the particle count and the generation flags as they were, so the base's
        // reset comes after it.
        for (uint32_t i = 0; i < GetNumParticles(); ++i) {
            const uint16_t generation = GenerationOf(i);
            Recycle(generation, m_spContainer->DetachChildAt(i));
        }
    }
    KyPSParticleSystem::ResetParticleSystem(time);
}

void KyPSMeshParticleSystem::RecordUpdateTime(KyUpdateProcess& process) {
    KyPSParticleSystem::RecordUpdateTime(process);
    const uint32_t n = GetNumParticles();
    if (n == 0 || !m_spContainer || m_pfRotations == nullptr) return;
    // Saved because the loop replaces the process's time for each object. It is put back at the
    // end for whatever the caller updates next.
    const float time = process.m_fTime;
    for (uint32_t i = 0; i < n; ++i) {
        KyAVObject* object = m_spContainer->GetAt(i);
        if (object == nullptr) continue;
        // The position is in the system's frame and is set as the object's local translation;
        // UpdateWorldData gives the container the system's world transform to match.
        object->SetTranslate(GetPositions()[i]);
        // The stored scale may carry a sign, but the object is given its size alone.
        object->SetScale(std::fabs(m_pfScales[i]));
        const float* r = m_pfRotations + 9 * static_cast<size_t>(i);
        KyPoint3 c0{r[0], r[1], r[2]};
        KyPoint3 c1{r[3], r[4], r[5]};
        KyPoint3 c2{r[6], r[7], r[8]};
        const KyMatrix3& current = object->GetRotate();
        const KyPoint3 zero;
        KyMatrix3 rotation;
        if (c0 == zero) {
            // A frame without its first column keeps the object's.
            const KyPoint3 a{current.m[0][0], current.m[1][0], current.m[2][0]};
            const KyPoint3 u = KyUnitCross(c2, a);
            rotation.SetCols(a, u, KyPoint3::Cross(a, u));
        } else if (c2 == zero) {
            // The mirror case: the third column comes from the object, u is made perpendicular to
            // it and to c0, and the last cross product makes the frame square again.
            const KyPoint3 b{current.m[0][2], current.m[1][2], current.m[2][2]};
            const KyPoint3 u = KyUnitCross(b, c0);
            rotation.SetCols(c0, u, KyPoint3::Cross(c0, u));
        } else {
            rotation.SetCols(c0, c1, c2);
        }
        object->SetRotate(rotation);
        // A particle of age 0.5 has its object's animations evaluated at 0.5, so objects born at
        // different times play independently.
        process.m_fTime = GetAges()[i];
        object->UpdateDownward(process);
    }
    process.m_fTime = time;
}

// ---- Scene graph

void KyPSMeshParticleSystem::SetUpdateSelectionFlags(bool& selective, bool transforms,
                                                     bool& rigid) {
    KyPSParticleSystem::SetUpdateSelectionFlags(selective, transforms, rigid);
    if (m_spContainer) {
        // The container's answers go into locals and are dropped; the call is made so that the
        // container sets its own flags.
        bool containerSelective = false;
        bool containerRigid = false;
        m_spContainer->SetUpdateSelectionFlags(containerSelective, true, containerRigid);
    }
    // The particles' objects are placed anew on each update, so the system does not report itself
    // as rigid whatever the base found.
    rigid = false;
}

void KyPSMeshParticleSystem::UpdateWorldData() {
    KyPSParticleSystem::UpdateWorldData();
    if (!m_spContainer) return;
    // The container has no parent here, so the system's world transform is written as its local
    // one. The base call must come first to bring m_kWorld up to date.
    m_spContainer->SetRotate(m_kWorld.rotate);
    m_spContainer->SetTranslate(m_kWorld.translate);
    m_spContainer->SetScale(std::fabs(m_kWorld.scale));
    m_spContainer->UpdateWorldData();
}

void KyPSMeshParticleSystem::UpdateWorldBound() {
    // The bound updater keeps the model bound in world terms here.
    m_kWorldBound = GetModelBound();
    // The container gets the same bound as the system instead of one merged from its children.
    if (m_spContainer) m_spContainer->SetWorldBound(GetModelBound());
}

void KyPSMeshParticleSystem::PushPropertiesDown(KyPropertyState* state) {
    KyPSParticleSystem::PushPropertiesDown(state);
    // The system's own state after the base call is passed on, not the argument, so properties set
    // on the system itself reach the objects too. PushEffectsDown follows the same rule.
    if (m_spContainer) m_spContainer->PushPropertiesDown(GetPropertyState());
}

void KyPSMeshParticleSystem::PushEffectsDown(KyDynamicEffectState* state) {
    KyPSParticleSystem::PushEffectsDown(state);
    if (m_spContainer) m_spContainer->PushEffectsDown(GetEffectState());
}

void KyPSMeshParticleSystem::OnVisible(KyCullingProcess& culler) {
    KyPSParticleSystem::OnVisible(culler);
    if (m_spContainer) m_spContainer->OnVisible(culler);
}

void KyPSMeshParticleSystem::ReleaseRendererData(KyRenderer& renderer) {
    KyPSParticleSystem::ReleaseRendererData(renderer);
    if (m_spContainer) m_spContainer->ReleaseRendererData(renderer);
    // Pooled objects are not in the container, so its call does not reach them, yet they may hold
    // renderer data from an earlier use.
    for (const Pool& pool : m_pools)
        for (const KyPointer<KyAVObject>& object : pool)
            if (object) object->ReleaseRendererData(renderer);
}

namespace {

// A mesh is added; a node is searched through its children.
void AppendMeshesUnder(KyAVObject* object, std::vector<KyMesh*>& meshes) {
    // The search stops at a mesh, and an object that is neither a mesh nor a node adds nothing.
    if (auto* mesh = KyDynamicCast<KyMesh>(object)) {
        meshes.push_back(mesh);
        return;
    }
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) AppendMeshesUnder(node->GetAt(i), meshes);
}

}  // namespace

void KyPSMeshParticleSystem::AppendToMeshList(std::vector<KyMesh*>& meshes) {
    // The system lists itself and the meshes under its masters. The clones in the container and
    // the pools are left out.
    meshes.push_back(this);
    for (const KyPointer<KyAVObject>& master : m_masters) AppendMeshesUnder(master, meshes);
}

void KyPSMeshParticleSystem::RenderImmediate(KyRenderer&) {
    // The tasks are completed before the count is tested, so that none stays pending when there is
    // nothing to draw. No geometry is submitted here: the objects are reached through the
    // container in OnVisible.
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
    if (GetNumParticles() == 0) return;
    for (KyTimeController* controller = GetControllers(); controller != nullptr;
         controller = controller->GetNext())
        controller->PreDraw();
}

// ---- File form, equality and cloning

void KyPSMeshParticleSystem::LoadBinary(KyStream& stream) {
    KyPSParticleSystem::LoadBinary(stream);
    // The order of the reads mirrors SaveBinary. The pool size is kept as read until ResolveLinks
    // limits it to the capacity.
    stream.ReadLinkIDList();
    stream.Read(m_uiPoolSize);
    stream.Read(m_bAutoFillPools);
}

void KyPSMeshParticleSystem::ResolveLinks(KyStream& stream) {
    KyPSParticleSystem::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    // The limit is applied before MakePools, and the arrays follow after it, once the base has
    // resolved its own links.
    m_uiPoolSize = PoolSizeWithinCapacity(m_uiPoolSize);
    MakePools(static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF));
    for (uint32_t g = 0; g < count; ++g) {
        // Each link is resolved even when there is no slot for it, to keep the stream's position
        // right for whatever resolves next. Of 70000 links the first 65535 become masters and 4465
        // are dropped.
        auto* master = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
        if (g < m_masters.size()) m_masters[g] = master;
    }
    AllocateMeshArrays();
}

void KyPSMeshParticleSystem::FinishLinks(KyStream& stream) {
    KyPSParticleSystem::FinishLinks(stream);
    // A system built by the default constructor has no container until this point, which is one
    // reason the other methods test for it.
    MakeContainer();
    // The pools fill after the load's check of every master
    // (KyDropParticlePrototypeCycles): a master that holds its system would
    // be cloned without end.
}

bool KyPSMeshParticleSystem::RegisterForSave(KyStream& stream) {
    // When the base returns false the walk ends here and the masters are not visited.
    if (!KyPSParticleSystem::RegisterForSave(stream)) return false;
    // Pools and live objects are not registered. They are clones of the masters and can be made
    // again after a load.
    for (const KyPointer<KyAVObject>& master : m_masters)
        if (master) master->RegisterForSave(stream);
    return true;
}

void KyPSMeshParticleSystem::SaveBinary(KyStream& stream) {
    KyPSParticleSystem::SaveBinary(stream);
    stream.Write(static_cast<uint32_t>(m_masters.size()));
    for (const KyPointer<KyAVObject>& master : m_masters) stream.SaveLinkID(master);
    stream.Write(m_uiPoolSize);
    stream.Write(m_bAutoFillPools);
}

bool KyPSMeshParticleSystem::IsEqual(const KyObject* other) const {
    if (!KyPSParticleSystem::IsEqual(other)) return false;
    const auto* s = static_cast<const KyPSMeshParticleSystem*>(other);
    if (m_masters.size() != s->m_masters.size() || m_uiPoolSize != s->m_uiPoolSize ||
        m_bAutoFillPools != s->m_bAutoFillPools)
        return false;
    // Masters are compared by content, and two empty slots count as equal. Pools and live objects
    // play no part.
    for (size_t g = 0; g < m_masters.size(); ++g)
        if (!KyBothAbsentOrEqual<KyObject>(m_masters[g].Get(), s->m_masters[g].Get())) return false;
    return true;
}

void KyPSMeshParticleSystem::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSParticleSystem::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSMeshParticleSystem"));
    strings.Add(KyGetDebugStringUInt("NumGenerations", GetNumGenerations()));
    strings.Add(KyGetDebugStringUInt("PoolSize", m_uiPoolSize));
    strings.Add(KyGetDebugStringBool("AutoFillPools", m_bAutoFillPools));
}

void KyPSMeshParticleSystem::CopyMembers(KyPSMeshParticleSystem* clone, KyCloneContext& context) {
    KyPSParticleSystem::CopyMembers(clone, context);
    clone->m_uiPoolSize = m_uiPoolSize;
    clone->m_bAutoFillPools = m_bAutoFillPools;
    // The pool size is copied first because MakePools reserves by it, and the master slots exist
    // only after this call.
    clone->MakePools(GetNumGenerations());
    for (size_t g = 0; g < m_masters.size(); ++g)
        if (m_masters[g])
            clone->m_masters[g] = static_cast<KyAVObject*>(m_masters[g]->Clone(context));
    clone->AllocateMeshArrays();
    // Values are copied for the live particles alone; the entries beyond them are written when a
    // particle is initialised there.
    const size_t n = clone->GetNumParticles();
    if (n != 0 && clone->m_pfRotations != nullptr && m_pfRotations != nullptr) {
        std::memcpy(clone->m_pfRotations, m_pfRotations, n * 9 * sizeof(float));
        std::memcpy(clone->m_pfScales, m_pfScales, n * sizeof(float));
    }
    // Without automatic filling the clone starts with empty pools, and InitializeParticle clones
    // the masters as particles arrive.
    if (m_bAutoFillPools)
        for (size_t g = 0; g < m_pools.size(); ++g)
            for (const KyPointer<KyAVObject>& pooled : m_pools[g])
                if (pooled)
                    clone->m_pools[g].emplace_back(
                        static_cast<KyAVObject*>(pooled->Clone(context)));
}

void KyPSMeshParticleSystem::FixUpClone(KyCloneContext& context) {
    KyPSParticleSystem::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = KyDynamicCast<KyPSMeshParticleSystem>(found);
    if (clone == nullptr) return;
    // The clone gets an empty container of its own. The live objects are not cloned with it, and
    // methods that walk the slots pass over the empty ones.
    clone->MakeContainer();
    for (const KyPointer<KyAVObject>& master : m_masters)
        if (master) master->FixUpClone(context);
    // This condition must match the one in CopyMembers, since pooled objects have clones to fix up
    // only when they were cloned there.
    if (m_bAutoFillPools)
        for (const Pool& pool : m_pools)
            for (const KyPointer<KyAVObject>& pooled : pool)
                if (pooled) pooled->FixUpClone(context);
}
