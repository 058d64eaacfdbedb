// The particle system: arrays, adding and removing, the resolve of spawn
// and death requests, next spawn times, world space and the frame.
#include "engine/particles/core/KyPSParticleSystem.h"

#include <cmath>
#include <cstring>

#include "engine/main/render/KyRenderer.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

KY_IMPLEMENT_RTTI(KyPSParticleSystem, KyMesh)

const char* KyPSAlignMethod::GetName(uint32_t method) {
    switch (method) {
    case kPerParticle:
        return "Per Particle";
    case kLocalFixed:
        return "Local Fixed";
    case kLocalPosition:
        return "Local Position";
    case kLocalVelocity:
        return "Local Velocity";
    case kCamera:
        return "Camera";
    default:
        return nullptr;
    }
}

namespace {

template <typename T>
T* AllocateArray(uint32_t count, bool& failed) {
    if (failed) return nullptr;
    auto* array = static_cast<T*>(tov::AlignedMalloc(static_cast<size_t>(count) * sizeof(T), 16));
    if (array == nullptr) failed = true;
    return array;
}

template <typename T>
void FreeArray(T*& array) {
    tov::AlignedFree(array);
    array = nullptr;
}

template <typename T>
void CopyElement(T* array, uint32_t to, uint32_t from) {
    if (array != nullptr) array[to] = array[from];
}

}  // namespace

KyPSParticleSystem::KyPSParticleSystem() = default;

KyPSParticleSystem::KyPSParticleSystem(KyPSSimulator* simulator, uint32_t maxNumParticles, uint32_t normalMethod,
                                       const KyPoint3& normalDirection, uint32_t upMethod,
                                       const KyPoint3& upDirection, bool hasNextSpawnTimes, bool hasColors,
                                       bool hasRotations, bool hasRotationAxes, bool hasAnimatedTextures,
                                       bool worldSpace, KyPSBoundUpdater* boundUpdater)
    : m_pkSimulator(simulator),
      m_spBoundUpdater(boundUpdater),
      m_uiNormalMethod(normalMethod),
      m_kNormalDirection(normalDirection),
      m_uiUpMethod(upMethod),
      m_kUpDirection(upDirection),
      m_bWorldSpace(worldSpace) {
    AllocateParticleData(maxNumParticles, hasNextSpawnTimes, hasColors, hasRotations, hasRotationAxes,
                         hasAnimatedTextures);
}

KyPSParticleSystem::~KyPSParticleSystem() {
    // The modifiers' tasks read the arrays: they finish before anything goes.
    ResetModifiers();
    ReleaseDependentSpawners();
    m_pkDeathSpawner = nullptr;
    m_pkLivingSpawner = nullptr;
    m_spawners.clear();
    m_emitters.clear();
    m_spBoundUpdater = nullptr;
    FreeParticleData();
}

KyPSParticleSystem* KyPSParticleSystem::Create(uint32_t maxNumParticles, uint32_t normalMethod,
                                               const KyPoint3& normalDirection, uint32_t upMethod,
                                               const KyPoint3& upDirection, bool hasNextSpawnTimes,
                                               bool hasColors, bool hasRotations, bool hasAnimatedTextures,
                                               bool worldSpace, bool hasBoundUpdater,
                                               bool addFacingQuadGenerator, bool attach) {
    auto* simulator = new (std::nothrow) KyPSSimulator();
    if (simulator == nullptr) return nullptr;
    KyPointer<KyMeshModifier> holdSimulator(simulator);
    simulator->AddStep(new (std::nothrow) KyPSSimulatorGeneralStep());
    simulator->AddStep(new (std::nothrow) KyPSSimulatorForcesStep());
    simulator->AddStep(new (std::nothrow) KyPSSimulatorCollidersStep());
    simulator->AddStep(new (std::nothrow) KyPSSimulatorFinalStep());
    KyPSBoundUpdater* updater = hasBoundUpdater ? new (std::nothrow) KyPSBoundUpdater(-1) : nullptr;
    auto* system = new (std::nothrow)
        KyPSParticleSystem(simulator, maxNumParticles, normalMethod, normalDirection, upMethod, upDirection,
                           hasNextSpawnTimes, hasColors, hasRotations, false, hasAnimatedTextures, worldSpace,
                           updater);
    if (system == nullptr) {
        delete updater;
        return nullptr;
    }
    system->AddModifierAt(system->GetModifierCount(), simulator, attach);
    if (addFacingQuadGenerator) {
        auto* generator = new (std::nothrow) KyPSFacingQuadGenerator();
        if (generator != nullptr) system->AddModifierAt(system->GetModifierCount(), generator, attach);
    }
    return system;
}

// ---- Particle data

void KyPSParticleSystem::AllocateParticleData(uint32_t capacity, bool hasNextSpawnTimes, bool hasColors,
                                              bool hasRotations, bool hasRotationAxes, bool hasAnimatedTextures) {
    FreeParticleData();
    if (capacity > kMaxCapacity) {
        TOV_LOG(tov::kLogErr2, "particle system: capacity %u clamped to %u", capacity, kMaxCapacity);
        capacity = kMaxCapacity;
    }
    m_uiMaxNumParticles = capacity;
    m_uiNumParticles = 0;
    m_uiPendingStart = 0;
    m_uiPendingCount = 0;
    if (capacity == 0) return;
    bool failed = false;
    m_pkPositions = AllocateArray<KyPoint3>(capacity, failed);
    m_pkVelocities = AllocateArray<KyPoint3>(capacity, failed);
    m_pfAges = AllocateArray<float>(capacity, failed);
    m_pfLifeSpans = AllocateArray<float>(capacity, failed);
    m_pfLastUpdates = AllocateArray<float>(capacity, failed);
    m_puiFlags = AllocateArray<uint32_t>(capacity, failed);
    m_pfInitialSizes = AllocateArray<float>(capacity, failed);
    m_pfSizes = AllocateArray<float>(capacity, failed);
    if (hasNextSpawnTimes) m_pfNextSpawnTimes = AllocateArray<float>(capacity, failed);
    if (hasColors) m_puiColors = AllocateArray<uint32_t>(capacity, failed);
    if (hasRotations) {
        m_pfRotInitAngles = AllocateArray<float>(capacity, failed);
        m_pfRotAngles = AllocateArray<float>(capacity, failed);
        m_pfRotSpeeds = AllocateArray<float>(capacity, failed);
    }
    if (hasRotationAxes) m_pkRotAxes = AllocateArray<KyPoint3>(capacity, failed);
    if (hasAnimatedTextures) m_pfAnimOffsets = AllocateArray<float>(capacity, failed);
    if (failed) {
        TOV_LOG(tov::kLogErr1, "particle system: no memory for %u particles; it holds none", capacity);
        FreeParticleData();
    }
}

void KyPSParticleSystem::FreeParticleData() {
    FreeArray(m_pkPositions);
    FreeArray(m_pkVelocities);
    FreeArray(m_pfAges);
    FreeArray(m_pfLifeSpans);
    FreeArray(m_pfLastUpdates);
    FreeArray(m_puiFlags);
    FreeArray(m_pfInitialSizes);
    FreeArray(m_pfSizes);
    FreeArray(m_pfNextSpawnTimes);
    FreeArray(m_puiColors);
    FreeArray(m_pfRotInitAngles);
    FreeArray(m_pfRotAngles);
    FreeArray(m_pfRotSpeeds);
    FreeArray(m_pkRotAxes);
    FreeArray(m_pfAnimOffsets);
    // No array is ever null under a capacity.
    m_uiMaxNumParticles = 0;
    m_uiNumParticles = 0;
    m_uiPendingStart = 0;
    m_uiPendingCount = 0;
}

uint32_t KyPSParticleSystem::AddParticle() {
    if (m_uiPendingCount == 0) m_uiPendingStart = m_uiNumParticles;
    const uint64_t index = uint64_t{m_uiPendingStart} + m_uiPendingCount;
    if (index >= m_uiMaxNumParticles) return kInvalidIndex;
    ++m_uiPendingCount;
    return static_cast<uint32_t>(index);
}

void KyPSParticleSystem::CompleteAddingParticles(bool boundUpdate) {
    const uint32_t live = m_uiNumParticles;
    const uint32_t start = m_uiPendingStart;
    if (live >= start) {
        m_uiNumParticles = live + m_uiPendingCount;
        if (boundUpdate && m_spBoundUpdater && m_uiNumParticles != 0 && live == 0)
            m_spBoundUpdater->UpdateBound(this);
    } else {
        // Removals while the batch was pending left holes from live to
        // start - 1: the new particles at the end fill them.
        m_uiNumParticles = start + m_uiPendingCount;
        uint32_t hole = live;
        while (hole < start && m_uiNumParticles > start) {
            RemoveParticle(hole);
            ++hole;
        }
        if (hole < start) m_uiNumParticles = hole;
    }
    m_uiPendingCount = 0;
    m_uiPendingStart = m_uiNumParticles;
}

void KyPSParticleSystem::RemoveParticle(uint32_t index) {
    if (m_uiNumParticles == 0) return;
    const uint32_t last = m_uiNumParticles - 1;
    CopyElement(m_pkPositions, index, last);
    CopyElement(m_pkVelocities, index, last);
    CopyElement(m_pfAges, index, last);
    CopyElement(m_pfLifeSpans, index, last);
    CopyElement(m_pfLastUpdates, index, last);
    CopyElement(m_puiFlags, index, last);
    CopyElement(m_pfInitialSizes, index, last);
    CopyElement(m_pfSizes, index, last);
    CopyElement(m_pfNextSpawnTimes, index, last);
    CopyElement(m_puiColors, index, last);
    CopyElement(m_pfRotInitAngles, index, last);
    CopyElement(m_pfRotAngles, index, last);
    CopyElement(m_pfRotSpeeds, index, last);
    CopyElement(m_pkRotAxes, index, last);
    CopyElement(m_pfAnimOffsets, index, last);
    m_uiNumParticles = last;
}

void KyPSParticleSystem::InitializeParticle(uint32_t index) {
    if (m_pfAnimOffsets != nullptr)
        m_pfAnimOffsets[index] = static_cast<float>(tov::Rand() * 2.0 / 32767.0 - 1.0);
}

void KyPSParticleSystem::InitializeSpawnedParticle(uint32_t index) {
    InitializeParticle(index);
    if (m_pkSimulator == nullptr) return;
    auto* general = static_cast<KyPSSimulatorGeneralStep*>(
        m_pkSimulator->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
    if (general != nullptr) general->ResetParticle(this, index);
}

bool KyPSParticleSystem::ComputeNextSpawnTime(float time, float age, float lifeSpan, float& out) const {
    out = FLT_MAX;
    if (m_spawnRateKeys.empty() || !(lifeSpan > 0.0f)) return false;
    const float e = age / lifeSpan;
    const uint32_t count = static_cast<uint32_t>(m_spawnRateKeys.size());
    float rate;
    if (count == 1) {
        rate = m_spawnRateKeys[0].value;
    } else {
        uint32_t k = 0;
        while (k < count && m_spawnRateKeys[k].time < e) ++k;
        if (k == 0) {
            rate = m_spawnRateKeys[0].value;
        } else {
            if (k == count) k = count - 1;  // past the last: the line through the last two
            const SpawnRateKey& a = m_spawnRateKeys[k - 1];
            const SpawnRateKey& b = m_spawnRateKeys[k];
            const float d = b.time - a.time;
            if (d <= 0.0f) rate = a.value;
            else rate = a.value * (1.0f - (e - a.time) / d) + b.value * (1.0f - (b.time - e) / d);
        }
    }
    if (!(rate > 0.0f)) return false;
    out = time + 1.0f / rate;
    return true;
}

void KyPSParticleSystem::SetSpawnRateKeys(const SpawnRateKey* keys, uint32_t count) {
    if (count > 255) count = 255;
    m_spawnRateKeys.assign(keys, keys + (keys != nullptr ? count : 0));
}

void KyPSParticleSystem::ResetParticleSystem(float time) {
    if (m_pkSimulator != nullptr) m_pkSimulator->ResetSimulator(this);
    for (const KyPointer<KyPSEmitter>& emitter : m_emitters)
        if (emitter) emitter->ResetTransformHistory();
    m_uiNumParticles = 0;
    m_uiPendingStart = 0;
    m_uiPendingCount = 0;
    m_fLastUpdateTime = time;
}

void KyPSParticleSystem::CompleteSimulation() {
    ResolveParticles();
    if (m_spBoundUpdater) m_spBoundUpdater->UpdateBound(this);
    m_bUpdatePending = false;
}

void KyPSParticleSystem::RecordUpdateTime(const KyUpdateProcess& process) {
    if (process.m_bUpdateControllers) m_fLastUpdateTime = process.m_fTime;
}

void KyPSParticleSystem::ResolveParticles() {
    CompleteAddingParticles(false);
    ResolveSpawnAndDeath(m_fLastUpdateTime);
    CompensateWorldScale();
}

void KyPSParticleSystem::ResolveSpawnAndDeath(float time) {
    for (uint32_t i = 0; i < m_uiNumParticles; ++i) {
        uint32_t& flags = m_puiFlags[i];
        const uint32_t id = (flags >> kSpawnerIDShift) & kSpawnerIDMask;
        uint32_t request = 0;
        if ((flags & kKillRequest) != 0) {
            flags &= ~kKillRequest;
            request |= kResolveKill;
        } else if (m_pkLivingSpawner != nullptr && m_pfNextSpawnTimes != nullptr &&
                   m_pfNextSpawnTimes[i] <= time) {
            request |= kResolveSpawn | id;
            flags &= ~kSpawnRequest;
        }
        if ((flags & kSpawnRequest) != 0) {
            flags &= ~kSpawnRequest;
            request |= kResolveSpawn | id;
        }
        if (request != 0) m_resolveList.push_back({i, request});
    }
    // Descending: a removal moves the last particle, which is done already.
    for (size_t n = m_resolveList.size(); n-- > 0;) {
        const ResolveEntry entry = m_resolveList[n];
        if ((entry.request & kResolveSpawn) != 0) {
            const uint32_t id = entry.request & 0xFFFF;
            KyPSSpawner* spawner = id < m_spawnerTable.size() ? m_spawnerTable[id] : nullptr;
            if (spawner != nullptr) {
                float spawnTime = time;
                if (m_pfNextSpawnTimes != nullptr) {
                    spawnTime = m_pfNextSpawnTimes[entry.index];
                    ComputeNextSpawnTime(time, m_pfAges[entry.index], m_pfLifeSpans[entry.index],
                                         m_pfNextSpawnTimes[entry.index]);
                }
                spawner->Spawn(time, spawnTime, entry.index, this);
            }
        }
        if ((entry.request & kResolveKill) != 0) RemoveParticle(entry.index);
    }
    m_spawnerTable.clear();
    m_resolveList.clear();
}

void KyPSParticleSystem::CompensateWorldScale() {
    const float scale = m_kWorld.scale;
    if (!m_bWorldSpace || !m_bTransformUpdated || scale == m_fPreviousWorldScale) return;
    // A scale of 0 (or one that is not a number) has no inverse to apply.
    if (!(scale != 0.0f) || !std::isfinite(scale) || !std::isfinite(m_fPreviousWorldScale)) return;
    const float factor = m_fPreviousWorldScale / scale;
    for (uint32_t i = 0; i < m_uiNumParticles; ++i) m_pkPositions[i] = m_pkPositions[i] * factor;
    // Once per change: the positions now answer to the current scale.
    m_fPreviousWorldScale = scale;
}

// ---- Emitters and spawners

void KyPSParticleSystem::AddEmitter(KyPSEmitter* emitter) {
    if (emitter != nullptr) m_emitters.emplace_back(emitter);
}

KyPSEmitter* KyPSParticleSystem::GetEmitterByName(const KyFixedString& name, uint32_t* index) const {
    for (uint32_t i = 0; i < m_emitters.size(); ++i) {
        if (m_emitters[i] && m_emitters[i]->GetName() == name) {
            if (index != nullptr) *index = i;
            return m_emitters[i];
        }
    }
    if (index != nullptr) *index = GetEmitterCount();
    return nullptr;
}

void KyPSParticleSystem::AddSpawner(KyPSSpawner* spawner) {
    if (spawner == nullptr) return;
    if (spawner->GetMasterParticleSystem() == this) spawner->SetMasterParticleSystem(nullptr);
    m_spawners.emplace_back(spawner);
}

uint32_t KyPSParticleSystem::AddDependentSpawner(KyPSSpawner* spawner) {
    m_dependentSpawners.push_back(spawner);
    return static_cast<uint32_t>(m_dependentSpawners.size() - 1);
}

void KyPSParticleSystem::RemoveDependentSpawner(KyPSSpawner* spawner) {
    for (size_t i = 0; i < m_dependentSpawners.size(); ++i) {
        if (m_dependentSpawners[i] != spawner) continue;
        m_dependentSpawners[i] = m_dependentSpawners.back();
        m_dependentSpawners.pop_back();
        return;
    }
}

void KyPSParticleSystem::ReleaseDependentSpawners() {
    for (KyPSSpawner* spawner : m_dependentSpawners) spawner->ClearMasterParticleSystem();
    m_dependentSpawners.clear();
}

uint32_t KyPSParticleSystem::AddToSpawnerTable(KyPSSpawner* spawner) {
    m_spawnerTable.push_back(spawner);
    return static_cast<uint32_t>(m_spawnerTable.size() - 1);
}

void KyPSParticleSystem::SetBoundUpdater(KyPSBoundUpdater* updater) {
    m_spBoundUpdater = updater;
}

void* KyPSParticleSystem::GetArrayFor(uint32_t stream) const {
    switch (stream) {
    case KyPSSemantics::kPosition:
        return m_pkPositions;
    case KyPSSemantics::kVelocity:
        return m_pkVelocities;
    case KyPSSemantics::kAge:
        return m_pfAges;
    case KyPSSemantics::kLifeSpan:
        return m_pfLifeSpans;
    case KyPSSemantics::kLastUpdate:
        return m_pfLastUpdates;
    case KyPSSemantics::kFlags:
        return m_puiFlags;
    case KyPSSemantics::kInitSize:
        return m_pfInitialSizes;
    case KyPSSemantics::kSize:
        return m_pfSizes;
    case KyPSSemantics::kRotAxis:
        return m_pkRotAxes;
    case KyPSSemantics::kRotInitAngle:
        return m_pfRotInitAngles;
    case KyPSSemantics::kRotAngle:
        return m_pfRotAngles;
    case KyPSSemantics::kRotSpeed:
        return m_pfRotSpeeds;
    case KyPSSemantics::kColor:
        return m_puiColors;
    default:
        return nullptr;
    }
}

void* KyPSParticleSystem::GetArrayFor(const KyFixedString& semantic) const {
    return GetArrayFor(KyPSSemantics::Find(semantic));
}

bool KyPSParticleSystem::IsParticleSystem(const KyAVObject* object) {
    return KyIsKindOf(&ms_RTTI, object);
}

// ---- Scene object

void KyPSParticleSystem::SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) {
    selective = true;
    rigid = false;
    SetFlag(kSelectiveUpdate, true);
    SetFlag(kSelectiveTransforms, true);
    SetFlag(kSelectiveRigid, false);
}

void KyPSParticleSystem::PrepareForUpdate(const KyUpdateProcess& process) {
    if (!process.m_bUpdateControllers) return;
    if (m_bUpdatePending)
        CompleteModifierTasks({KySync::SYNC_UPDATE, KySync::SYNC_ANY, nullptr, nullptr});
    m_bUpdatePending = true;
    if (m_fLastUpdateTime == kNoTime) m_fLastUpdateTime = process.m_fTime;
    if (process.m_fTime < m_fLastUpdateTime) ResetParticleSystem(process.m_fTime);
}

void KyPSParticleSystem::UpdateDownward(KyUpdateProcess& process) {
    PrepareForUpdate(process);
    KyMesh::UpdateDownward(process);
    RecordUpdateTime(process);
}

void KyPSParticleSystem::UpdateSelectedDownward(KyUpdateProcess& process) {
    PrepareForUpdate(process);
    KyMesh::UpdateSelectedDownward(process);
    RecordUpdateTime(process);
}

void KyPSParticleSystem::UpdateRigidDownwardPass(KyUpdateProcess& process) {
    UpdateSelectedDownward(process);
}

void KyPSParticleSystem::UpdateWorldData() {
    m_fPreviousWorldScale = m_kWorld.scale;
    KyMesh::UpdateWorldData();
    m_kSavedWorld = m_kWorld;
    if (m_bWorldSpace) {
        m_kWorld.rotate = KyTransform::Identity();
        m_kWorld.translate = KyPoint3();
    }
    m_bTransformUpdated = true;
}

void KyPSParticleSystem::UpdateWorldBound() {
    if (!m_bWorldSpace) {
        KyMesh::UpdateWorldBound();
        return;
    }
    const KyBound& model = GetModelBound();
    if (m_spBoundUpdater) {
        m_kWorldBound.center = model.center * m_kWorld.scale;
        m_kWorldBound.radius = model.radius * m_kWorld.scale;
    } else {
        m_kWorldBound.Update(model, m_kSavedWorld);
    }
}

void KyPSParticleSystem::RenderImmediate(KyRenderer& renderer) {
    if (m_uiNumParticles > 0) {
        KyMesh::RenderImmediate(renderer);
        return;
    }
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
}

void KyPSParticleSystem::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMesh::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSParticleSystem"));
    strings.Add(KyGetDebugStringUInt("MaxNumParticles", m_uiMaxNumParticles));
    strings.Add(KyGetDebugStringUInt("NumParticles", m_uiNumParticles));
    strings.Add(KyGetDebugStringBool("WorldSpace", m_bWorldSpace));
    strings.Add(KyGetDebugStringUInt("Emitters", GetEmitterCount()));
    strings.Add(KyGetDebugStringUInt("Spawners", GetSpawnerCount()));
}
