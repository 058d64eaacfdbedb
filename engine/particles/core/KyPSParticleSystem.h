// KyPSParticleSystem: a mesh that owns the per-particle arrays of up to
// MaxNumParticles particles, the emitters that make particles, the spawners
// that make particles from others and an optional bound updater. A
// KyPSSimulator (one of its modifiers) advances it on the task system's
// workers; quad generators (further modifiers) turn the live particles into
// geometry.
//
// Live particles occupy 0 to NumParticles - 1. Particles added by emitters
// stay outside that range until CompleteAddingParticles, which fills holes
// left by removals first. Kills and spawns are requests in the flag word,
// carried out by one resolve per pass in descending index order.
//
// Threads: the updating thread. Between the simulator's submit and its
// complete the tasks own the arrays; every path here that reads them
// completes the modifiers first.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "tov/Memory/Memory.h"

class KyPSSimulator;
class KyPSBoundUpdater;
class KyPSEmitter;
class KyPSSpawner;

// The alignment methods of the normal and up directions; bit 0 marks the
// per-particle ones.
namespace KyPSAlignMethod {
constexpr uint32_t kPerParticle = 1;
constexpr uint32_t kLocalFixed = 2;
constexpr uint32_t kLocalPosition = 5;
constexpr uint32_t kLocalVelocity = 9;
constexpr uint32_t kCamera = 16;
// "Per Particle" ... "Camera"; null for any other value.
const char* GetName(uint32_t method);
}  // namespace KyPSAlignMethod

class KyPSParticleSystem : public KyMesh {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSParticleSystem)
public:
    // Flag word of a particle.
    static constexpr uint32_t kGenerationMask = 0x00000FFF;
    static constexpr uint32_t kSpawnerIDShift = 12;
    static constexpr uint32_t kSpawnerIDMask = 0xFFF;
    static constexpr uint32_t kNoSpawner = 0xFFF;
    static constexpr uint32_t kKillRequest = 1u << 24;
    static constexpr uint32_t kSpawnRequest = 1u << 25;
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFF;
    // A capacity past this is clamped to it: the arrays of a larger one
    // would be a file's word, not a scene's need.
    static constexpr uint32_t kMaxCapacity = 1048576;
    static constexpr float kNoTime = -FLT_MAX;

    struct SpawnRateKey {
        float value = 0.0f;  // spawns per second
        float time = 0.0f;   // fraction of the life span
    };

    KyPSParticleSystem();
    KyPSParticleSystem(KyPSSimulator* simulator, uint32_t maxNumParticles, uint32_t normalMethod,
                       const KyPoint3& normalDirection, uint32_t upMethod, const KyPoint3& upDirection,
                       bool hasNextSpawnTimes, bool hasColors, bool hasRotations, bool hasRotationAxes,
                       bool hasAnimatedTextures, bool worldSpace, KyPSBoundUpdater* boundUpdater);
    ~KyPSParticleSystem() override;

    // A system with a simulator of the general, forces, colliders and
    // final steps (no forces or colliders yet), a bound
    // updater when asked (UpdateSkip -1) and a facing quad generator when
    // asked, both modifiers added with the attach flag.
    static KyPSParticleSystem* Create(uint32_t maxNumParticles, uint32_t normalMethod,
                                      const KyPoint3& normalDirection, uint32_t upMethod,
                                      const KyPoint3& upDirection, bool hasNextSpawnTimes, bool hasColors,
                                      bool hasRotations, bool hasAnimatedTextures, bool worldSpace,
                                      bool hasBoundUpdater, bool addFacingQuadGenerator, bool attach);

    // ---- Particle data.
    // Frees every array, then allocates those asked for. A failed
    // allocation leaves no arrays and capacity 0 (one log line).
    void AllocateParticleData(uint32_t capacity, bool hasNextSpawnTimes, bool hasColors, bool hasRotations,
                              bool hasRotationAxes, bool hasAnimatedTextures);
    void FreeParticleData();
    // The index of a new pending particle, or kInvalidIndex when full.
    uint32_t AddParticle();
    // Pending particles become live (filling holes first).
    virtual void CompleteAddingParticles(bool boundUpdate);
    virtual void InitializeParticle(uint32_t index);
    virtual void InitializeSpawnedParticle(uint32_t index);
    // The last live particle moves into the index.
    virtual void RemoveParticle(uint32_t index);
    // False (out the largest float) without keys, with a life span not
    // above 0 or a rate not above 0.
    bool ComputeNextSpawnTime(float time, float age, float lifeSpan, float& out) const;
    virtual void ResetParticleSystem(float time);
    virtual void CompleteSimulation();
    virtual void RecordUpdateTime(KyUpdateProcess& process);
    virtual void ResolveParticles();
    void ResolveSpawnAndDeath(float time);

    // ---- Emitters and spawners.
    void AddEmitter(KyPSEmitter* emitter);
    uint32_t GetEmitterCount() const { return static_cast<uint32_t>(m_emitters.size()); }
    KyPSEmitter* GetEmitterAt(uint32_t index) const {
        return index < m_emitters.size() ? m_emitters[index].Get() : nullptr;
    }
    // The first of that name and its index; null and the count when none.
    KyPSEmitter* GetEmitterByName(const KyFixedString& name, uint32_t* index = nullptr) const;
    void AddSpawner(KyPSSpawner* spawner);
    uint32_t GetSpawnerCount() const { return static_cast<uint32_t>(m_spawners.size()); }
    KyPSSpawner* GetSpawnerAt(uint32_t index) const {
        return index < m_spawners.size() ? m_spawners[index].Get() : nullptr;
    }
    uint32_t AddDependentSpawner(KyPSSpawner* spawner);
    void RemoveDependentSpawner(KyPSSpawner* spawner);
    void ReleaseDependentSpawners();
    uint32_t GetDependentSpawnerCount() const { return static_cast<uint32_t>(m_dependentSpawners.size()); }
    KyPSSpawner* GetDeathSpawner() const { return m_pkDeathSpawner; }
    void SetDeathSpawner(KyPSSpawner* spawner) { m_pkDeathSpawner = spawner; }
    KyPSSpawner* GetLivingSpawner() const { return m_pkLivingSpawner; }
    void SetLivingSpawner(KyPSSpawner* spawner) { m_pkLivingSpawner = spawner; }
    // The pass's spawner table; the steps append, the resolve empties it.
    uint32_t AddToSpawnerTable(KyPSSpawner* spawner);
    uint32_t GetSpawnerTableCount() const { return static_cast<uint32_t>(m_spawnerTable.size()); }
    // Counts past 255 are cut to 255; values and times are taken as they
    // stand.
    void SetSpawnRateKeys(const SpawnRateKey* keys, uint32_t count);

    // ---- Members.
    KyPSSimulator* GetSimulator() const { return m_pkSimulator; }
    void SetSimulator(KyPSSimulator* simulator) { m_pkSimulator = simulator; }
    KyPSBoundUpdater* GetBoundUpdater() const { return m_spBoundUpdater; }
    void SetBoundUpdater(KyPSBoundUpdater* updater);
    uint32_t GetMaxNumParticles() const { return m_uiMaxNumParticles; }
    uint32_t GetNumParticles() const { return m_uiNumParticles; }
    uint32_t GetPendingCount() const { return m_uiPendingCount; }
    uint32_t GetPendingStart() const { return m_uiPendingStart; }
    float GetLastUpdateTime() const { return m_fLastUpdateTime; }
    bool GetWorldSpace() const { return m_bWorldSpace; }
    void SetWorldSpace(bool worldSpace) { m_bWorldSpace = worldSpace; }
    bool GetLegacyEmission() const { return m_bLegacyEmission; }
    void SetLegacyEmission(bool legacy) { m_bLegacyEmission = legacy; }
    bool GetUpdatePending() const { return m_bUpdatePending; }
    const KyTransform& GetSavedWorldTransform() const { return m_kSavedWorld; }
    uint32_t GetNormalMethod() const { return m_uiNormalMethod; }
    const KyPoint3& GetNormalDirection() const { return m_kNormalDirection; }
    uint32_t GetUpMethod() const { return m_uiUpMethod; }
    const KyPoint3& GetUpDirection() const { return m_kUpDirection; }

    KyPoint3* GetPositions() const { return m_pkPositions; }
    KyPoint3* GetVelocities() const { return m_pkVelocities; }
    float* GetAges() const { return m_pfAges; }
    float* GetLifeSpans() const { return m_pfLifeSpans; }
    float* GetLastUpdateTimes() const { return m_pfLastUpdates; }
    uint32_t* GetFlags() const { return m_puiFlags; }
    float* GetInitialSizes() const { return m_pfInitialSizes; }
    float* GetSizes() const { return m_pfSizes; }
    float* GetNextSpawnTimes() const { return m_pfNextSpawnTimes; }
    uint32_t* GetColors() const { return m_puiColors; }
    float* GetRotationInitialAngles() const { return m_pfRotInitAngles; }
    float* GetRotationAngles() const { return m_pfRotAngles; }
    float* GetRotationSpeeds() const { return m_pfRotSpeeds; }
    KyPoint3* GetRotationAxes() const { return m_pkRotAxes; }
    float* GetAnimationOffsets() const { return m_pfAnimOffsets; }
    bool HasColors() const { return m_puiColors != nullptr; }
    bool HasRotations() const { return m_pfRotAngles != nullptr; }
    // The array of a particle semantic (KyPSSemantics numbers); null for
    // one the system lacks.
    virtual void* GetArrayFor(uint32_t stream) const;
    void* GetArrayFor(const KyFixedString& semantic) const;

    // True for this class and its subclasses: the shadow visitor's test.
    static bool IsParticleSystem(const KyAVObject* object);

    // ---- Scene object.
    void SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) override;
    void UpdateDownward(KyUpdateProcess& process) override;
    void UpdateSelectedDownward(KyUpdateProcess& process) override;
    void UpdateRigidDownwardPass(KyUpdateProcess& process) override;
    void UpdateWorldData() override;
    void UpdateWorldBound() override;
    void RenderImmediate(KyRenderer& renderer) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // ---- File form. The newest layout is always written; older files
    // keep the defaults of the rows they lack. NumParticles is not stored:
    // a loaded system starts empty.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    // Completes last frame's outstanding pass, sets update pending and
    // resets the system when time ran backwards.
    void PrepareForUpdate(const KyUpdateProcess& process);
    void CompensateWorldScale();

private:
    struct ResolveEntry {
        uint32_t index;
        uint32_t request;  // spawner id in the low 16 bits, bit 16 spawn, bit 24 kill
    };
    static constexpr uint32_t kResolveSpawn = 1u << 16;
    static constexpr uint32_t kResolveKill = 1u << 24;
    template <typename T>
    using Array = std::vector<T, tov::StdAllocator<T>>;

    KyPSSimulator* m_pkSimulator = nullptr;
    KyPointer<KyPSBoundUpdater> m_spBoundUpdater;
    Array<KyPointer<KyPSEmitter>> m_emitters;
    Array<KyPointer<KyPSSpawner>> m_spawners;
    Array<KyPSSpawner*> m_dependentSpawners;
    KyPSSpawner* m_pkDeathSpawner = nullptr;
    KyPSSpawner* m_pkLivingSpawner = nullptr;
    float m_fLastUpdateTime = kNoTime;
    uint32_t m_uiMaxNumParticles = 0;
    uint32_t m_uiNumParticles = 0;
    uint32_t m_uiPendingStart = 0;
    uint32_t m_uiPendingCount = 0;
    Array<ResolveEntry> m_resolveList;
    KyTransform m_kSavedWorld;
    KyPoint3* m_pkPositions = nullptr;
    KyPoint3* m_pkVelocities = nullptr;
    float* m_pfAges = nullptr;
    float* m_pfLifeSpans = nullptr;
    float* m_pfLastUpdates = nullptr;
    uint32_t* m_puiFlags = nullptr;
    float* m_pfInitialSizes = nullptr;
    float* m_pfSizes = nullptr;
    KyPoint3* m_pkRotAxes = nullptr;
    float* m_pfRotInitAngles = nullptr;
    float* m_pfRotAngles = nullptr;
    float* m_pfRotSpeeds = nullptr;
    uint32_t* m_puiColors = nullptr;
    float* m_pfNextSpawnTimes = nullptr;
    float* m_pfAnimOffsets = nullptr;
    uint32_t m_uiNormalMethod = KyPSAlignMethod::kCamera;
    KyPoint3 m_kNormalDirection;
    uint32_t m_uiUpMethod = KyPSAlignMethod::kCamera;
    KyPoint3 m_kUpDirection;
    Array<KyPSSpawner*> m_spawnerTable;
    float m_fPreviousWorldScale = 1.0f;
    bool m_bWorldSpace = true;
    bool m_bUpdatePending = false;
    bool m_bTransformUpdated = false;
    Array<SpawnRateKey> m_spawnRateKeys;
    bool m_bLegacyEmission = false;
    // What a load read before its links resolve: the optional arrays and
    // the file's version.
    struct LoadState {
        uint32_t version = 0;
        bool hasColors = false;
        bool hasRotations = false;
        bool hasRotationAxes = false;
        bool hasAnimatedTextures = false;
    };
    LoadState m_kLoad;
};
