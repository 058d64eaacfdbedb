// KyPSMeshParticleSystem: a particle system drawn as copies of scene
// objects. Each generation has a master object; a live particle owns a
// clone of its generation's master, held as the child at the particle's
// index of a container node outside the scene graph, placed each update at
// the particle's position with the rotation and scale the mesh-align step
// wrote, and animated by the particle's age. Objects are recycled through
// one pool per generation.
//
// Threads: the updating thread, after the simulator's pass completed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "engine/particles/core/KyPSParticleSystem.h"

class KyPSMeshParticleSystem : public KyPSParticleSystem {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSMeshParticleSystem)
public:
    // A pool size of −1 is the capacity (as is any size above it).
    static constexpr uint32_t kPoolSizeOfCapacity = 0xFFFFFFFF;

    KyPSMeshParticleSystem();
    KyPSMeshParticleSystem(KyPSSimulator* simulator, uint32_t maxNumParticles,
                           uint32_t normalMethod, const KyPoint3& normalDirection,
                           uint32_t upMethod, const KyPoint3& upDirection, bool hasNextSpawnTimes,
                           bool hasColors, bool hasRotations, bool hasRotationAxes, bool worldSpace,
                           KyPSBoundUpdater* boundUpdater, uint16_t numGenerations,
                           uint32_t poolSize, bool autoFillPools);
    ~KyPSMeshParticleSystem() override;

    // The general, forces, colliders, final and mesh-align steps (the last
    // made with the three floats), a bound updater when asked, rotation
    // axes exactly with rotations; the simulator added last.
    static KyPSMeshParticleSystem* Create(uint32_t maxNumParticles, uint32_t normalMethod,
                                          const KyPoint3& normalDirection, uint32_t upMethod,
                                          const KyPoint3& upDirection, bool hasNextSpawnTimes,
                                          bool hasColors, bool hasRotations, bool worldSpace,
                                          bool hasBoundUpdater, bool attach,
                                          uint16_t numGenerations, uint32_t poolSize,
                                          bool autoFillPools, float scaleAmount, float scaleRest,
                                          float scaleLimit);

    // The previous master of the generation (null past the count).
    KyPointer<KyAVObject> SetMasterParticle(uint16_t generation, KyAVObject* master);
    KyAVObject* GetMasterParticle(uint16_t generation) const;
    uint16_t GetNumGenerations() const { return static_cast<uint16_t>(m_pools.size()); }
    uint32_t GetPoolSize() const { return m_uiPoolSize; }
    uint32_t GetPoolCount(uint16_t generation) const;
    bool GetAutoFillPools() const { return m_bAutoFillPools; }
    void FillPools();
    KyNode* GetContainer() const { return m_spContainer; }
    // The object of a live particle (null when it has none).
    KyAVObject* GetParticleObject(uint32_t index) const;
    float* GetRotations() const { return m_pfRotations; }  // nine floats, column by column
    float* GetScales() const { return m_pfScales; }

    void* GetArrayFor(uint32_t stream) const override;
    using KyPSParticleSystem::GetArrayFor;
    void CompleteAddingParticles(bool boundUpdate) override;
    void InitializeParticle(uint32_t index) override;
    void InitializeSpawnedParticle(uint32_t index) override;
    void RemoveParticle(uint32_t index) override;
    void ResetParticleSystem(float time) override;
    void RecordUpdateTime(KyUpdateProcess& process) override;

    void SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) override;
    void UpdateWorldData() override;
    void UpdateWorldBound() override;
    void PushPropertiesDown(KyPropertyState* state) override;
    void PushEffectsDown(KyDynamicEffectState* state) override;
    void OnVisible(KyCullingProcess& culler) override;
    void RenderImmediate(KyRenderer& renderer) override;
    // Also the particles' objects and the pooled ones.
    void ReleaseRendererData(KyRenderer& renderer) override;
    // The system, then every mesh under the masters.
    void AppendToMeshList(std::vector<KyMesh*>& meshes) override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    using Pool = std::vector<KyPointer<KyAVObject>, tov::StdAllocator<KyPointer<KyAVObject>>>;
    uint16_t GenerationOf(uint32_t index) const;
    uint32_t PoolSizeWithinCapacity(uint32_t poolSize) const;
    void MakePools(uint16_t count);
    void AllocateMeshArrays();
    void FreeMeshArrays();
    // Back to its generation's pool when there is room; else released.
    void Recycle(uint16_t generation, KyPointer<KyAVObject> object);
    void MakeContainer();

    KyPointer<KyNode> m_spContainer;
    std::vector<Pool, tov::StdAllocator<Pool>> m_pools;
    std::vector<KyPointer<KyAVObject>, tov::StdAllocator<KyPointer<KyAVObject>>> m_masters;
    float* m_pfRotations = nullptr;
    float* m_pfScales = nullptr;
    uint32_t m_uiPoolSize = 0;
    bool m_bAutoFillPools = false;
};
