// The particle system: arrays, adding and removing, the resolve of spawn
// and death requests, next spawn times, world space and the frame.
#include "engine/particles/core/KyPSParticleSystem.h"

#include <cmath>
#include <array>
#include <cstring>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyStream.h"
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

// Keeps the particles of one system in parallel arrays whose live part is the dense range from 0
// to m_uiNumParticles - 1. New particles are reserved past that range and join it in one batch,
// and a removal moves the last particle into the gap. An update first settles any pass still
// pending and handles time running backwards, then lets the mesh update, then records the time.
// When a simulation pass completes, the pending batch is joined, spawn and kill requests found in
// the flags are carried out, world-space positions are adjusted to a changed scale, and the bound
// is recomputed. Loading, saving and cloning must agree on which optional arrays exist.
KY_IMPLEMENT_RTTI(KyPSParticleSystem, KyMesh)
KY_IMPLEMENT_CLONING(KyPSParticleSystem)

const char* KyPSAlignMethod::GetName(uint32_t method) {
    // An unknown value gives null, not a placeholder text, so a caller that prints the name has to
    // handle null itself, as GetDebugStrings does.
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

// The kernels' blocks of 1,024 particles start on a cache line of every
// array when the array does: two threads running neighbouring blocks then
// never write one line.
constexpr size_t kArrayAlignment = 64;

// The failed flag is shared by a run of allocations: after one fails the later ones return null
// without trying, and the caller checks once at the end. The elements are not initialised, so a
// slot holds garbage until something writes the new particle.
template <typename T>
T* AllocateArray(uint32_t count, bool& failed) {
    if (failed) return nullptr;
    // The count is widened before the multiplication, so the byte size is worked out in size_t and
    // not in 32 bits.
    auto* array = static_cast<T*>(
        tov::AlignedMalloc(static_cast<size_t>(count) * sizeof(T), kArrayAlignment));
    if (array == nullptr) failed = true;
    return array;
}

// Takes the pointer by reference so that it is null afterwards. The rest of the class reads a null
// array as "this system does not have that data", and a second free finds nothing to release.
template <typename T>
void FreeArray(T*& array) {
    tov::AlignedFree(array);
    array = nullptr;
}

// Optional arrays are null when the system was made without them. The test here lets
// RemoveParticle name every array without asking which ones exist.
template <typename T>
void CopyElement(T* array, uint32_t to, uint32_t from) {
    if (array != nullptr) array[to] = array[from];
}

}  // namespace

// Leaves the system without particle data; LoadBinary or CopyMembers allocates it later, once the
// capacity and the optional arrays are known.
KyPSParticleSystem::KyPSParticleSystem() = default;

// The simulator is kept as a plain pointer and is not added to the modifiers here. The caller has
// to add it, as Create does, because the modifier list is what keeps it alive.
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
    // Spawners of other systems may point at this one as their master without holding it. They are
    // told to let go while the system is still whole.
    ReleaseDependentSpawners();
    m_pkDeathSpawner = nullptr;
    m_pkLivingSpawner = nullptr;
    m_spawners.clear();
    m_emitters.clear();
    m_spBoundUpdater = nullptr;
    FreeParticleData();
}

// Builds a simulator with its steps in the order general, forces, colliders, final, and hands it
// to the new system. Rotation axes are not offered here: the constructor gets false for them. If
// the arrays cannot be allocated the system is still returned, with a capacity of 0.
KyPSParticleSystem* KyPSParticleSystem::Create(uint32_t maxNumParticles, uint32_t normalMethod,
                                               const KyPoint3& normalDirection, uint32_t upMethod,
                                               const KyPoint3& upDirection, bool hasNextSpawnTimes,
                                               bool hasColors, bool hasRotations, bool hasAnimatedTextures,
                                               bool worldSpace, bool hasBoundUpdater,
                                               bool addFacingQuadGenerator, bool attach) {
    auto* simulator = new (std::nothrow) KyPSSimulator();
    if (simulator == nullptr) return nullptr;
    // Holds a reference for the length of the function. If the system cannot be made, the early
    // return releases the simulator and its steps; otherwise the modifier list has taken over by
    // the time this pointer goes.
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
        // No smart pointer holds the updater yet, since the system that would have taken it was
        // not made, so it is deleted by hand.
        delete updater;
        return nullptr;
    }
    // The simulator goes in before the quad generator, so it comes first in the modifier list.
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
    // Old arrays go first, so a second call drops every particle. This also runs before the first
    // allocation, which means the array pointers must start out null in the class.
    FreeParticleData();
    // The capacity can come straight from a file through LoadBinary, so the limit is applied here,
    // where every path that allocates passes.
    if (capacity > kMaxCapacity) {
        TOV_LOG(tov::kLogErr2, "particle system: capacity %u clamped to %u", capacity, kMaxCapacity);
        capacity = kMaxCapacity;
    }
    m_uiMaxNumParticles = capacity;
    m_uiNumParticles = 0;
    m_uiPendingStart = 0;
    m_uiPendingCount = 0;
    // With no capacity all arrays stay null, and AddParticle refuses every request because index 0
    // is already out of range.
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
    // The three rotation arrays exist together or not at all. Other code tests only m_pfRotAngles
    // to learn whether the system has rotations, so they must not be split.
    if (hasRotations) {
        m_pfRotInitAngles = AllocateArray<float>(capacity, failed);
        m_pfRotAngles = AllocateArray<float>(capacity, failed);
        m_pfRotSpeeds = AllocateArray<float>(capacity, failed);
    }
    if (hasRotationAxes) m_pkRotAxes = AllocateArray<KyPoint3>(capacity, failed);
    if (hasAnimatedTextures) m_pfAnimOffsets = AllocateArray<float>(capacity, failed);
    // One failure gives up all the arrays, including those that were allocated. A system with only
    // some of its required arrays would be written through null by the kernels or the resolve.
    if (failed) {
        TOV_LOG(tov::kLogErr1, "particle system: no memory for %u particles; it holds none", capacity);
        FreeParticleData();
    }
}

// A new per-particle array has to be added here and also in AllocateParticleData, RemoveParticle
// and CopyMembers. If it is left out of RemoveParticle, a moved particle keeps the removed one's
// value in that array.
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

// Reserves a slot and returns its index without making the particle live; that happens in
// CompleteAddingParticles. With 10 live and a capacity of 12, three calls return 10, 11 and
// kInvalidIndex. The caller fills the slot's arrays in between.
uint32_t KyPSParticleSystem::AddParticle() {
    // The start is fixed by the first particle of a batch. Removals may lower m_uiNumParticles
    // afterwards, but the reserved slots must stay where they are because their indices were
    // already handed out.
    if (m_uiPendingCount == 0) m_uiPendingStart = m_uiNumParticles;
    // The sum is taken in 64 bits so that it cannot wrap round to a small index and pass the
    // capacity test.
    const uint64_t index = uint64_t{m_uiPendingStart} + m_uiPendingCount;
    if (index >= m_uiMaxNumParticles) return kInvalidIndex;
    ++m_uiPendingCount;
    return static_cast<uint32_t>(index);
}

// Makes the pending batch live and closes any gap between it and the live range, so the live
// particles are dense again. With nothing pending it leaves the live count as it is, even after
// removals.
void KyPSParticleSystem::CompleteAddingParticles(bool boundUpdate) {
    const uint32_t live = m_uiNumParticles;
    const uint32_t start = m_uiPendingStart;
    if (live >= start) {
        m_uiNumParticles = live + m_uiPendingCount;
        // The bound is recomputed only when the system goes from empty to having particles.
        // Otherwise it is left to the end of the simulation pass.
        if (boundUpdate && m_spBoundUpdater && m_uiNumParticles != 0 && live == 0)
            m_spBoundUpdater->UpdateBound(this);
    } else {
        // Removals while the batch was pending left holes from live to
        // start - 1: the new particles at the end fill them.
        m_uiNumParticles = start + m_uiPendingCount;
        // With 7 live, a start of 10 and 5 pending, the count is set to 15; filling holes 7, 8 and
        // 9 takes the particles from 14, 13 and 12 and leaves 12 live. The count is raised first
        // because RemoveParticle takes its replacement from the end of the range.
        uint32_t hole = live;
        while (hole < start && m_uiNumParticles > start) {
            RemoveParticle(hole);
            ++hole;
        }
        // Fewer new particles than holes: with 7 live, a start of 10 and 2 pending, holes 7 and 8
        // are filled and the batch is used up. The count must then drop from 10 to 9, or the
        // unfilled hole at 9 would count as live.
        if (hole < start) m_uiNumParticles = hole;
    }
    m_uiPendingCount = 0;
    m_uiPendingStart = m_uiNumParticles;
}

// Overwrites the particle with the last live one and shortens the range, so the cost does not
// depend on the count but the order of particles changes. Any index held for the last particle is
// stale afterwards. The index is not checked; it has to be below the live count. Removing the last
// particle copies it onto itself.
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

// Sets up only the animation offset. A random value of 0 gives -1 and one of 32767 gives 1, spread
// evenly between, so particles born together do not share one offset.
void KyPSParticleSystem::InitializeParticle(uint32_t index) {
    if (m_pfAnimOffsets != nullptr)
        m_pfAnimOffsets[index] = static_cast<float>(tov::Rand() * 2.0 / 32767.0 - 1.0);
}

// InitializeParticle is virtual, so a derived system's own setup runs here as well. The general
// step's reset comes after it and is skipped when there is no simulator or it has no such step.
void KyPSParticleSystem::InitializeSpawnedParticle(uint32_t index) {
    InitializeParticle(index);
    if (m_pkSimulator == nullptr) return;
    auto* general = static_cast<KyPSSimulatorGeneralStep*>(
        m_pkSimulator->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
    if (general != nullptr) general->ResetParticle(this, index);
}

// Takes the spawn rate from the keys at the particle's relative age and sets the next time one
// interval of 1 / rate later. With keys of 10 at 0 and 30 at 1, a particle a quarter through its
// life gets a rate of 15, so it spawns again after 1/15 of a time unit.
bool KyPSParticleSystem::ComputeNextSpawnTime(float time, float age, float lifeSpan, float& out) const {
    // FLT_MAX stands for no further spawn: the resolve's test against the current time does not
    // pass. It is set before the early returns, so out is valid even when the result is false.
    out = FLT_MAX;
    if (m_spawnRateKeys.empty() || !(lifeSpan > 0.0f)) return false;
    const float e = age / lifeSpan;
    const uint32_t count = static_cast<uint32_t>(m_spawnRateKeys.size());
    float rate;
    if (count == 1) {
        rate = m_spawnRateKeys[0].value;
    } else {
        // Finds the first key at or after the relative age. An age at or before the first key
        // takes that key's value unchanged, whereas past the last key the line is continued, so
        // the rate may fall to 0 or below and end the spawning.
        uint32_t k = 0;
        while (k < count && m_spawnRateKeys[k].time < e) ++k;
        if (k == 0) {
            rate = m_spawnRateKeys[0].value;
        } else {
            if (k == count) k = count - 1;  // past the last: the line through the last two
            const SpawnRateKey& a = m_spawnRateKeys[k - 1];
            const SpawnRateKey& b = m_spawnRateKeys[k];
            const float d = b.time - a.time;
            // Two keys at the same time would divide by zero; the earlier key's value is used
            // instead.
            if (d <= 0.0f) rate = a.value;
            else rate = a.value * (1.0f - (e - a.time) / d) + b.value * (1.0f - (b.time - e) / d);
        }
    }
    // Written as a negated comparison so that a rate that is not a number is turned away too,
    // along with 0 and negative rates.
    if (!(rate > 0.0f)) return false;
    out = time + 1.0f / rate;
    return true;
}

void KyPSParticleSystem::SetSpawnRateKeys(const SpawnRateKey* keys, uint32_t count) {
    // The file form stores the number of keys in one byte, so more than 255 could not be saved.
    // Keys past that are cut off here.
    if (count > 255) count = 255;
    m_spawnRateKeys.assign(keys, keys + (keys != nullptr ? count : 0));
}

// Empties the system but keeps its arrays and capacity. The emitters forget their earlier
// transforms, so motion from before the reset does not reach the next emission. PrepareForUpdate
// calls this when time runs backwards.
void KyPSParticleSystem::ResetParticleSystem(float time) {
    if (m_pkSimulator != nullptr) m_pkSimulator->ResetSimulator(this);
    for (const KyPointer<KyPSEmitter>& emitter : m_emitters)
        if (emitter) emitter->ResetTransformHistory();
    m_uiNumParticles = 0;
    m_uiPendingStart = 0;
    m_uiPendingCount = 0;
    m_fLastUpdateTime = time;
}

// The particles are resolved before the bound is computed, so the bound covers the ones just added
// and leaves out the ones just killed. Clearing the pending flag tells the next PrepareForUpdate
// that nothing of this pass is left to wait for.
void KyPSParticleSystem::CompleteSimulation() {
    ResolveParticles();
    if (m_spBoundUpdater) m_spBoundUpdater->UpdateBound(this);
    m_bUpdatePending = false;
}

// An update that does not run controllers leaves the clock alone. Its time must not count as
// simulated, or the next full update would see too little time passed.
void KyPSParticleSystem::RecordUpdateTime(KyUpdateProcess& process) {
    if (process.m_bUpdateControllers) m_fLastUpdateTime = process.m_fTime;
}

void KyPSParticleSystem::ResolveParticles() {
    // The batch joins first so that the scan for requests sees a dense range that includes the new
    // particles. No bound is asked for, since CompleteSimulation computes it right after.
    CompleteAddingParticles(false);
    ResolveSpawnAndDeath(m_fLastUpdateTime);
    CompensateWorldScale();
}

// Works in two passes: the first collects requests and clears their bits, the second spawns and
// removes. Nothing moves during the scan, so the indices in the list are still right when the
// second pass starts.
void KyPSParticleSystem::ResolveSpawnAndDeath(float time) {
    // Without a living spawner only the request bits ask for anything: runs
    // of particles without them are passed over 16 at a time. The look at
    // every particle's branches took the updating thread 12.4 us at the end
    // of each pass of 10,000 particles without requests, which no worker
    // shares (the resolve and the bound now 2.1 us).
    const bool timed = m_pkLivingSpawner != nullptr && m_pfNextSpawnTimes != nullptr;
    constexpr uint32_t kRun = 16;
    for (uint32_t i = 0; i < m_uiNumParticles; ++i) {
        if (!timed) {
            // With 40 particles and no requests this steps from 0 to 16 to 32 and stops, since 48
            // is past the end; the last 8 are then looked at one by one. A run holding a request
            // is left to the code below, and the runs start again from the next particle.
            while (i + kRun <= m_uiNumParticles) {
                uint32_t any = 0;
                for (uint32_t k = 0; k < kRun; ++k) any |= m_puiFlags[i + k];
                if ((any & (kKillRequest | kSpawnRequest)) != 0) break;
                i += kRun;
            }
            // When the count is a multiple of 16 the skipping can end exactly at the count, where
            // there is no flag word to read.
            if (i >= m_uiNumParticles) break;
        }
        uint32_t& flags = m_puiFlags[i];
        const uint32_t id = (flags >> kSpawnerIDShift) & kSpawnerIDMask;
        uint32_t request = 0;
        // A killed particle does not go through the timed branch, so it spawns only if its spawn
        // bit was set as well.
        if ((flags & kKillRequest) != 0) {
            flags &= ~kKillRequest;
            request |= kResolveKill;
        } else if (m_pkLivingSpawner != nullptr && m_pfNextSpawnTimes != nullptr &&
                   m_pfNextSpawnTimes[i] <= time) {
            request |= kResolveSpawn | id;
            // A particle that is due by its time and also carries the spawn bit would otherwise be
            // asked for twice. Clearing the bit here leaves one request.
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
        // Take requests to kill 3 and 9 among 10 particles. Going down, 9 is dropped and then 8
        // moves into 3. Going up, killing 3 would move the doomed 9 into its place, and the later
        // removal at 9 would drop particle 8 instead.
        const ResolveEntry entry = m_resolveList[n];
        if ((entry.request & kResolveSpawn) != 0) {
            const uint32_t id = entry.request & 0xFFFF;
            // The ID is an index into the table that AddToSpawnerTable filled for this pass. An ID
            // past its end finds no spawner and the spawn request is dropped.
            KyPSSpawner* spawner = id < m_spawnerTable.size() ? m_spawnerTable[id] : nullptr;
            if (spawner != nullptr) {
                float spawnTime = time;
                if (m_pfNextSpawnTimes != nullptr) {
                    // The time the spawn was due is read before the next one overwrites it. The
                    // spawner gets both the current time and the due time, which may lie earlier
                    // within the update.
                    spawnTime = m_pfNextSpawnTimes[entry.index];
                    ComputeNextSpawnTime(time, m_pfAges[entry.index], m_pfLifeSpans[entry.index],
                                         m_pfNextSpawnTimes[entry.index]);
                }
                spawner->Spawn(time, spawnTime, entry.index, this);
            }
        }
        // The kill comes after the spawn because the spawner is given the particle's index; once
        // removed, that slot would hold another particle.
        if ((entry.request & kResolveKill) != 0) RemoveParticle(entry.index);
    }
    // Spawner IDs are good for one pass only. The table has to be filled again before the next
    // one, or the IDs in the flags would refer to nothing.
    m_spawnerTable.clear();
    m_resolveList.clear();
}

// Keeps world-space particles where they are when the system's scale changes, since that scale
// still applies when they are drawn. With the scale going from 2 to 4, a position of 10 becomes 5:
// 10 times 2 and 5 times 4 are both 20. Systems in local space are left to grow with their scale.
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

// Returns the first emitter of that name. On a miss the index is set to the emitter count, one
// past the last valid one, so it must not be used without a check.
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
    // A null master means that the spawner spawns into the system that holds it. A master naming
    // this same system is turned into that form, as ResolveLinks and FixUpClone do too.
    if (spawner->GetMasterParticleSystem() == this) spawner->SetMasterParticleSystem(nullptr);
    m_spawners.emplace_back(spawner);
}

// The pointer is kept without ownership, so a spawner has to be taken off the list before it goes
// away. The returned index holds only until a removal moves the last entry into a gap.
uint32_t KyPSParticleSystem::AddDependentSpawner(KyPSSpawner* spawner) {
    m_dependentSpawners.push_back(spawner);
    return static_cast<uint32_t>(m_dependentSpawners.size() - 1);
}

// Drops the first match by moving the last entry over it, which changes the order. A spawner added
// twice has to be removed twice; one that is not listed changes nothing.
void KyPSParticleSystem::RemoveDependentSpawner(KyPSSpawner* spawner) {
    for (size_t i = 0; i < m_dependentSpawners.size(); ++i) {
        if (m_dependentSpawners[i] != spawner) continue;
        m_dependentSpawners[i] = m_dependentSpawners.back();
        m_dependentSpawners.pop_back();
        return;
    }
}

void KyPSParticleSystem::ReleaseDependentSpawners() {
    // The list is walked while the spawners are told, so this call must not come back into
    // RemoveDependentSpawner, which would change the list under the loop.
    for (KyPSSpawner* spawner : m_dependentSpawners) spawner->ClearMasterParticleSystem();
    m_dependentSpawners.clear();
}

// Returns the ID that a particle's flags carry to name its spawner. It has to fit in the ID bits
// of the flags, and it is valid until the next resolve clears the table.
uint32_t KyPSParticleSystem::AddToSpawnerTable(KyPSSpawner* spawner) {
    m_spawnerTable.push_back(spawner);
    return static_cast<uint32_t>(m_spawnerTable.size() - 1);
}

void KyPSParticleSystem::SetBoundUpdater(KyPSBoundUpdater* updater) {
    m_spBoundUpdater = updater;
}

// Gives the kernels their arrays by stream number. A null result means either an unknown stream or
// an optional array this system was made without. Next spawn times and animation offsets have no
// stream here.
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
    // Goes through the virtual overload, so streams added by a derived system can be found by name
    // as well.
    return GetArrayFor(KyPSSemantics::Find(semantic));
}

bool KyPSParticleSystem::IsParticleSystem(const KyAVObject* object) {
    return KyIsKindOf(&ms_RTTI, object);
}

// ---- Scene object

void KyPSParticleSystem::SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) {
    // The transforms argument has no influence: the system reports itself as selective and not
    // rigid, both to the caller and in its own flags. Particles change on their own, so it cannot
    // be moved along as a rigid part.
    selective = true;
    rigid = false;
    SetFlag(kSelectiveUpdate, true);
    SetFlag(kSelectiveTransforms, true);
    SetFlag(kSelectiveRigid, false);
}

void KyPSParticleSystem::PrepareForUpdate(const KyUpdateProcess& process) {
    if (!process.m_bUpdateControllers) return;
    // The flag is still set when the last pass was not completed, for instance because nothing
    // asked for its result. That pass must finish before a new one starts writing the same arrays.
    if (m_bUpdatePending)
        CompleteModifierTasks({KySync::SYNC_UPDATE, KySync::SYNC_ANY, nullptr, nullptr});
    m_bUpdatePending = true;
    // On the first update the last time becomes the current time, so the system starts with no
    // elapsed time and not with a jump from kNoTime.
    if (m_fLastUpdateTime == kNoTime) m_fLastUpdateTime = process.m_fTime;
    // Time ran backwards, as when an animation is rewound. Ages and spawn times would lie in the
    // future, so the system starts over from the new time. The tasks were completed above, so none
    // still works on the arrays when the count drops to 0.
    if (process.m_fTime < m_fLastUpdateTime) ResetParticleSystem(process.m_fTime);
}

void KyPSParticleSystem::UpdateDownward(KyUpdateProcess& process) {
    // The order matters: the mesh's update runs with m_fLastUpdateTime still at the previous
    // update, from which the elapsed time can be told. Recording the new time earlier would make
    // that time zero.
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
    // The rigid pass takes the selective path, so the preparation before and the recording of time
    // after the mesh's update happen here too.
    UpdateSelectedDownward(process);
}

void KyPSParticleSystem::UpdateWorldData() {
    // The old scale is saved before the mesh computes the new world transform.
    // CompensateWorldScale needs both to rescale world-space positions.
    m_fPreviousWorldScale = m_kWorld.scale;
    KyMesh::UpdateWorldData();
    // The full transform is kept before a world-space system drops its rotation and translation,
    // which its particles already contain. Only the scale stays in m_kWorld. UpdateWorldBound
    // still needs the full one when no bound updater is present.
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
    // A bound updater computes the model bound from the particles, whose positions are already in
    // world space, so only the scale is applied. Without one the bound is fixed in the system's
    // own space and has to be placed with the full saved transform.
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
    // With nothing to draw, the mesh's drawing is skipped, but the modifier tasks due by the
    // render sync still have to be completed here.
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
}

void KyPSParticleSystem::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMesh::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSParticleSystem"));
    strings.Add(KyGetDebugStringPointer("Simulator", m_pkSimulator));
    strings.Add(KyGetDebugStringPointer("BoundUpdater", m_spBoundUpdater.Get()));
    strings.Add(KyGetDebugStringUInt("NumEmitters", GetEmitterCount()));
    strings.Add(KyGetDebugStringUInt("NumSpawners", GetSpawnerCount()));
    strings.Add(KyGetDebugStringPointer("DeathSpawner", m_pkDeathSpawner));
    strings.Add(KyGetDebugStringPointer("LivingSpawner", m_pkLivingSpawner));
    strings.Add(KyGetDebugStringUInt("MaxNumParticles", m_uiMaxNumParticles));
    strings.Add(KyGetDebugStringUInt("NumParticles", m_uiNumParticles));
    strings.Add(KyGetDebugStringBool("HasColors", m_puiColors != nullptr));
    strings.Add(KyGetDebugStringBool("HasRotations", m_pfRotAngles != nullptr));
    strings.Add(KyGetDebugStringBool("HasRotationAxes", m_pkRotAxes != nullptr));
    strings.Add(KyGetDebugStringBool("HasAnimatedTextures", m_pfAnimOffsets != nullptr));
    const char* normal = KyPSAlignMethod::GetName(m_uiNormalMethod);
    const char* up = KyPSAlignMethod::GetName(m_uiUpMethod);
    strings.Add(KyGetDebugStringText("NormalMethod", normal != nullptr ? normal : "Unknown"));
    strings.Add(KyGetDebugStringText("UpMethod", up != nullptr ? up : "Unknown"));
    strings.Add(KyGetDebugStringPoint3("NormalDirection", m_kNormalDirection));
    strings.Add(KyGetDebugStringPoint3("UpDirection", m_kUpDirection));
    strings.Add(KyGetDebugStringBool("WorldSpace", m_bWorldSpace));
    if (!m_spawnRateKeys.empty()) {
        strings.Add(KyGetDebugStringUInt("Num Spawn Rate Keys", static_cast<uint32_t>(m_spawnRateKeys.size())));
        for (const SpawnRateKey& key : m_spawnRateKeys) {
            strings.Add(KyGetDebugStringFloat("Spawn Rate Key Time", key.time));
            strings.Add(KyGetDebugStringFloat("Spawn Rate Key Value", key.value));
        }
    }
}

// ---- File form, equality and cloning

namespace {

// Versions are packed one byte per part with the major number highest, so 0x14 is 20 and plain
// integer comparison orders them correctly.
constexpr uint32_t kFileWithAlignment = 0x14060100;   // 20.6.1.0
constexpr uint32_t kFileWithLegacyFlag = 0x1E000002;  // 30.0.0.2
constexpr uint32_t kNoLink = 0xFFFFFFFF;

// The spawner, when it is one of the list; a death or living spawner the
// system does not hold would outlive nothing that keeps it.
KyPSSpawner* HeldSpawner(KyObject* object, const std::vector<KyPointer<KyPSSpawner>,
                                                         tov::StdAllocator<KyPointer<KyPSSpawner>>>& list) {
    // A link that is empty or names an object of another type gives null without a log line. Only
    // a real spawner outside the list is reported.
    auto* spawner = KyDynamicCast<KyPSSpawner>(object);
    if (spawner == nullptr) return nullptr;
    for (const KyPointer<KyPSSpawner>& held : list)
        if (held == spawner) return spawner;
    TOV_LOG(tov::kLogErr2, "particle system: a death or living spawner that is not one of its spawners is dropped");
    return nullptr;
}

}  // namespace

// Reads the fields in the order SaveBinary writes them, leaving out those that older versions
// lack. Particles themselves are not stored, only the capacity and which arrays exist, so a loaded
// system starts empty.
void KyPSParticleSystem::LoadBinary(KyStream& stream) {
    KyMesh::LoadBinary(stream);
    const uint32_t version = stream.GetFileVersion();
    m_kLoad = {};
    m_kLoad.version = version;
    // Links resolve once every record is read: the objects they name are
    // saved after the system.
    stream.ReadLinkID();  // simulator
    stream.ReadLinkID();  // bound updater
    stream.ReadLinkIDList();
    stream.ReadLinkIDList();
    stream.ReadLinkID();  // death spawner
    uint32_t capacity = 0;
    stream.Read(capacity);
    stream.Read(m_kLoad.hasColors);
    stream.Read(m_kLoad.hasRotations);
    stream.Read(m_kLoad.hasRotationAxes);
    if (version >= kFileWithAlignment) stream.Read(m_kLoad.hasAnimatedTextures);
    stream.Read(m_bWorldSpace);
    m_uiNormalMethod = KyPSAlignMethod::kCamera;
    m_kNormalDirection = KyPoint3{};
    m_uiUpMethod = KyPSAlignMethod::kCamera;
    m_kUpDirection = KyPoint3{};
    m_spawnRateKeys.clear();
    bool hasLivingSpawner = false;
    if (version >= kFileWithAlignment) {
        stream.Read(m_uiNormalMethod);
        KyLoad(stream, m_kNormalDirection);
        stream.Read(m_uiUpMethod);
        KyLoad(stream, m_kUpDirection);
        // The file has no flag for next spawn times. Their array is wanted exactly when a living
        // spawner is linked, so the ID is looked at here, though the link itself is resolved
        // later.
        hasLivingSpawner = stream.ReadAndReturnLinkID() != kNoLink;
        uint8_t count = 0;
        stream.Read(count);
        // Each key takes 8 bytes, two floats. The claim is tested against the rest of the data
        // before reading, and a count that cannot fit yields no keys at all.
        if (uint64_t{count} * 8 > stream.BytesLeft()) {
            stream.MarkDamaged("a particle system claims more spawn rate keys than its record holds");
            count = 0;
        }
        for (uint32_t k = 0; k < count; ++k) {
            SpawnRateKey key;
            stream.Read(key.value);
            stream.Read(key.time);
            m_spawnRateKeys.push_back(key);
        }
    }
    // Only the files of exactly 20.6.1.0 emit by the current rule before
    // the flag was stored.
    m_bLegacyEmission = version != kFileWithAlignment;
    if (version >= kFileWithLegacyFlag) stream.Read(m_bLegacyEmission);
    AllocateParticleData(capacity, hasLivingSpawner, m_kLoad.hasColors, m_kLoad.hasRotations,
                         m_kLoad.hasRotationAxes, m_kLoad.hasAnimatedTextures);
}

// Takes the links in exactly the order LoadBinary read them. A link left out or taken twice would
// shift every later one onto the wrong object.
void KyPSParticleSystem::ResolveLinks(KyStream& stream) {
    KyMesh::ResolveLinks(stream);
    KyObject* simulator = stream.ResolveLinkID();
    // The simulator is one of the mesh's modifiers, which hold it.
    m_pkSimulator = nullptr;
    // m_pkSimulator owns nothing, so a simulator is accepted only if the modifier list keeps it
    // alive.
    for (uint32_t i = 0; i < GetModifierCount(); ++i)
        if (GetModifierAt(i) == simulator) m_pkSimulator = KyDynamicCast<KyPSSimulator>(simulator);
    if (simulator != nullptr && m_pkSimulator == nullptr)
        TOV_LOG(tov::kLogErr2, "particle system: a simulator that is not one of its modifiers is dropped");
    SetBoundUpdater(KyDynamicCast<KyPSBoundUpdater>(stream.ResolveLinkID()));
    m_emitters.clear();
    // The stored count decides how many links are taken, even when some turn out null or of the
    // wrong type. Those are left out of the list, but their place in the sequence is used up.
    const uint32_t emitters = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < emitters; ++i)
        if (auto* emitter = KyDynamicCast<KyPSEmitter>(stream.ResolveLinkID())) m_emitters.emplace_back(emitter);
    m_spawners.clear();
    const uint32_t spawners = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < spawners; ++i) {
        auto* spawner = KyDynamicCast<KyPSSpawner>(stream.ResolveLinkID());
        if (spawner == nullptr) continue;
        // Older files name no master system; a spawner into this system
        // spawns here anyway.
        if (m_kLoad.version < kFileWithAlignment || spawner->GetMasterParticleSystem() == this)
            spawner->SetMasterParticleSystem(nullptr);
        m_spawners.emplace_back(spawner);
    }
    // Has to come after the spawner list is filled, since only members of that list are accepted.
    m_pkDeathSpawner = HeldSpawner(stream.ResolveLinkID(), m_spawners);
    m_pkLivingSpawner = nullptr;
    // Older files had no such link, and LoadBinary read none. Taking one here would use up a link
    // that belongs to something else.
    if (m_kLoad.version >= kFileWithAlignment) m_pkLivingSpawner = HeldSpawner(stream.ResolveLinkID(), m_spawners);
}

void KyPSParticleSystem::FinishLinks(KyStream& stream) {
    // Files before the colour moved into the general step's keys: the
    // first emitter's colour becomes one key at 0, before the steps attach.
    if (m_kLoad.version < kFileWithAlignment && m_puiColors != nullptr && m_pkSimulator != nullptr) {
        auto* general = static_cast<KyPSSimulatorGeneralStep*>(
            m_pkSimulator->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
        const KyPSEmitter* emitter = nullptr;
        for (const KyPointer<KyPSEmitter>& e : m_emitters)
            if (e) {
                emitter = e;
                break;
            }
        // Colour keys the step already has are kept; the emitter's colour is used only where there
        // are none.
        if (general != nullptr && emitter != nullptr && general->GetParameters().numColorKeys == 0) {
            const KyPSColorKey key{emitter->m_kColor, 0.0f};
            general->SetColorKeys(&key, 1);
        }
    }
    KyMesh::FinishLinks(stream);
}

bool KyPSParticleSystem::RegisterForSave(KyStream& stream) {
    // The tasks must be done before the system is written, so that nothing changes its data during
    // the save.
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
    if (!KyMesh::RegisterForSave(stream)) return false;
    if (m_spBoundUpdater) m_spBoundUpdater->RegisterForSave(stream);
    for (const KyPointer<KyPSEmitter>& emitter : m_emitters)
        if (emitter) emitter->RegisterForSave(stream);
    // The death and living spawners need no call of their own: each is expected to be one of this
    // list, which is also the condition for getting them back on load.
    for (const KyPointer<KyPSSpawner>& spawner : m_spawners)
        if (spawner) spawner->RegisterForSave(stream);
    return true;
}

// Writes the newest form without any version test. A field added here needs a version constant, a
// test in LoadBinary, and, if it is a link, the same place in ResolveLinks.
void KyPSParticleSystem::SaveBinary(KyStream& stream) {
    KyMesh::SaveBinary(stream);
    stream.SaveLinkID(m_pkSimulator);
    stream.SaveLinkID(m_spBoundUpdater);
    stream.Write(static_cast<uint32_t>(m_emitters.size()));
    for (const KyPointer<KyPSEmitter>& emitter : m_emitters) stream.SaveLinkID(emitter);
    stream.Write(static_cast<uint32_t>(m_spawners.size()));
    for (const KyPointer<KyPSSpawner>& spawner : m_spawners) stream.SaveLinkID(spawner);
    stream.SaveLinkID(m_pkDeathSpawner);
    stream.Write(m_uiMaxNumParticles);
    stream.Write(m_puiColors != nullptr);
    stream.Write(m_pfRotAngles != nullptr);
    stream.Write(m_pkRotAxes != nullptr);
    stream.Write(m_pfAnimOffsets != nullptr);
    stream.Write(m_bWorldSpace);
    stream.Write(m_uiNormalMethod);
    KySave(stream, m_kNormalDirection);
    stream.Write(m_uiUpMethod);
    KySave(stream, m_kUpDirection);
    stream.SaveLinkID(m_pkLivingSpawner);
    // The count fits the byte because SetSpawnRateKeys stops at 255 and a file cannot bring more.
    stream.Write(static_cast<uint8_t>(m_spawnRateKeys.size()));
    for (const SpawnRateKey& key : m_spawnRateKeys) {
        stream.Write(key.value);
        stream.Write(key.time);
    }
    stream.Write(m_bLegacyEmission);
}

// Compares how two systems are set up, not their live particles. The simulator and the death and
// living spawners are only compared for being there or not; the emitters and spawners are compared
// in list order.
bool KyPSParticleSystem::IsEqual(const KyObject* other) const {
    if (!KyMesh::IsEqual(other)) return false;
    // The cast relies on the mesh's comparison above having turned away objects of another type.
    const auto* s = static_cast<const KyPSParticleSystem*>(other);
    if ((m_pkSimulator == nullptr) != (s->m_pkSimulator == nullptr)) return false;
    if (!KyBothAbsentOrEqual<KyObject>(m_spBoundUpdater.Get(), s->m_spBoundUpdater.Get())) return false;
    if (m_emitters.size() != s->m_emitters.size() || m_spawners.size() != s->m_spawners.size()) return false;
    for (size_t i = 0; i < m_emitters.size(); ++i)
        if (!KyBothAbsentOrEqual<KyObject>(m_emitters[i].Get(), s->m_emitters[i].Get())) return false;
    for (size_t i = 0; i < m_spawners.size(); ++i)
        if (!KyBothAbsentOrEqual<KyObject>(m_spawners[i].Get(), s->m_spawners[i].Get())) return false;
    if ((m_pkDeathSpawner == nullptr) != (s->m_pkDeathSpawner == nullptr) ||
        (m_pkLivingSpawner == nullptr) != (s->m_pkLivingSpawner == nullptr))
        return false;
    // Optional arrays are compared by presence alone, since their contents belong to the live
    // particles.
    const auto present = [](const KyPSParticleSystem* p) {
        return std::array<bool, 5>{p->m_pfNextSpawnTimes != nullptr, p->m_puiColors != nullptr,
                                   p->m_pfRotAngles != nullptr, p->m_pkRotAxes != nullptr,
                                   p->m_pfAnimOffsets != nullptr};
    };
    if (present(this) != present(s)) return false;
    if (m_spawnRateKeys.size() != s->m_spawnRateKeys.size()) return false;
    for (size_t k = 0; k < m_spawnRateKeys.size(); ++k)
        if (m_spawnRateKeys[k].value != s->m_spawnRateKeys[k].value ||
            m_spawnRateKeys[k].time != s->m_spawnRateKeys[k].time)
            return false;
    return m_uiMaxNumParticles == s->m_uiMaxNumParticles && m_bWorldSpace == s->m_bWorldSpace &&
           m_uiNormalMethod == s->m_uiNormalMethod && m_kNormalDirection == s->m_kNormalDirection &&
           m_uiUpMethod == s->m_uiUpMethod && m_kUpDirection == s->m_kUpDirection &&
           m_bLegacyEmission == s->m_bLegacyEmission;
}

// Copies the settings and the live particles and clones the bound updater, emitters and spawners.
// The simulator and the death and living spawners are left to FixUpClone, because their copies can
// be looked up only once the clone map is filled.
void KyPSParticleSystem::CopyMembers(KyPSParticleSystem* clone, KyCloneContext& context) {
    // The tasks write the arrays: the copy reads them once they finished.
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
    KyMesh::CopyMembers(clone, context);
    if (m_spBoundUpdater) clone->SetBoundUpdater(static_cast<KyPSBoundUpdater*>(m_spBoundUpdater->Clone(context)));
    for (const KyPointer<KyPSEmitter>& emitter : m_emitters)
        if (emitter) clone->m_emitters.emplace_back(static_cast<KyPSEmitter*>(emitter->Clone(context)));
    for (const KyPointer<KyPSSpawner>& spawner : m_spawners)
        if (spawner) clone->m_spawners.emplace_back(static_cast<KyPSSpawner*>(spawner->Clone(context)));
    clone->AllocateParticleData(m_uiMaxNumParticles, m_pfNextSpawnTimes != nullptr, m_puiColors != nullptr,
                                m_pfRotAngles != nullptr, m_pkRotAxes != nullptr, m_pfAnimOffsets != nullptr);
    // If the clone's allocation failed its capacity is 0 and does not match. Its count then stays
    // 0, and it remains an empty system with the same settings.
    if (clone->m_uiMaxNumParticles == m_uiMaxNumParticles) {
        clone->m_uiNumParticles = m_uiNumParticles;
        clone->m_uiPendingStart = m_uiPendingStart;
        clone->m_uiPendingCount = m_uiPendingCount;
        // The live particles' ages and update times run on the system's
        // clock: without it the copy's next pass would start from its own
        // first time and age nothing.
        clone->m_fLastUpdateTime = m_fLastUpdateTime;
        const uint32_t n = m_uiNumParticles;
        const auto copy = [n](auto* to, const auto* from) {
            if (to != nullptr && from != nullptr && n != 0) std::memcpy(to, from, sizeof(*from) * n);
        };
        copy(clone->m_pkPositions, m_pkPositions);
        copy(clone->m_pkVelocities, m_pkVelocities);
        copy(clone->m_pfAges, m_pfAges);
        copy(clone->m_pfLifeSpans, m_pfLifeSpans);
        copy(clone->m_pfLastUpdates, m_pfLastUpdates);
        copy(clone->m_puiFlags, m_puiFlags);
        copy(clone->m_pfInitialSizes, m_pfInitialSizes);
        copy(clone->m_pfSizes, m_pfSizes);
        copy(clone->m_pfNextSpawnTimes, m_pfNextSpawnTimes);
        copy(clone->m_puiColors, m_puiColors);
        copy(clone->m_pfRotInitAngles, m_pfRotInitAngles);
        copy(clone->m_pfRotAngles, m_pfRotAngles);
        copy(clone->m_pfRotSpeeds, m_pfRotSpeeds);
        copy(clone->m_pkRotAxes, m_pkRotAxes);
        copy(clone->m_pfAnimOffsets, m_pfAnimOffsets);
    }
    clone->m_bWorldSpace = m_bWorldSpace;
    clone->m_bUpdatePending = m_bUpdatePending;
    clone->m_uiNormalMethod = m_uiNormalMethod;
    clone->m_kNormalDirection = m_kNormalDirection;
    clone->m_uiUpMethod = m_uiUpMethod;
    clone->m_kUpDirection = m_kUpDirection;
    clone->m_spawnRateKeys = m_spawnRateKeys;
    clone->m_bLegacyEmission = m_bLegacyEmission;
}

// Runs on the original, finds its copy in the clone map and points the copy's plain pointers at
// the cloned objects. Without it they would be left unset, since CopyMembers does not touch them.
void KyPSParticleSystem::FixUpClone(KyCloneContext& context) {
    KyMesh::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = KyDynamicCast<KyPSParticleSystem>(found);
    if (clone == nullptr) return;
    const auto mapped = [&context](KyObject* object) -> KyObject* {
        KyObject* copy = nullptr;
        // An object that has no copy maps to itself, so the clone then refers to the same object
        // as the original.
        if (object != nullptr && context.m_cloneMap.GetAt(object, copy) && copy != nullptr) return copy;
        return object;
    };
    clone->m_pkSimulator = KyDynamicCast<KyPSSimulator>(mapped(m_pkSimulator));
    if (m_spBoundUpdater) m_spBoundUpdater->FixUpClone(context);
    for (const KyPointer<KyPSEmitter>& emitter : m_emitters)
        if (emitter) emitter->FixUpClone(context);
    for (const KyPointer<KyPSSpawner>& spawner : m_spawners)
        if (spawner) spawner->FixUpClone(context);
    // A cloned spawner into the copy spawns in the copy's own space.
    for (const KyPointer<KyPSSpawner>& spawner : clone->m_spawners)
        if (spawner && spawner->GetMasterParticleSystem() == clone) spawner->SetMasterParticleSystem(nullptr);
    // The death and living spawners were cloned as members of the spawner list, so the map leads
    // to the very copies that the clone's list holds.
    clone->m_pkDeathSpawner = KyDynamicCast<KyPSSpawner>(mapped(m_pkDeathSpawner));
    clone->m_pkLivingSpawner = KyDynamicCast<KyPSSpawner>(mapped(m_pkLivingSpawner));
}
