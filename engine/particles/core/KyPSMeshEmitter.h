// KyPSMeshEmitter: emits particles from the surface of meshes: a vertex,
// the centre or a point of a triangle, or the centre or a point of one of
// its edges, the velocity along the mesh normal, in a random direction or
// by the direction rule. A skinned mesh is sampled in its deformed pose.
// Every read of the mesh's data is bounded: a choice that would leave it
// skips the particle.
//
// Threads: the updating thread (the meshes' streams are locked for
// reading).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/core/KyPSEmitter.h"

class KyPSMeshEmitter : public KyPSEmitter {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSMeshEmitter)
public:
    enum EmissionSource : uint32_t {
        kVertex = 0,
        kTriangleCentre = 1,
        kEdgeCentre = 2,
        kTrianglePoint = 3,
        kEdgePoint = 4,
    };
    enum VelocitySource : uint32_t {
        kNormal = 0,
        kRandom = 1,
        kDirection = 2,
    };

    KyPSMeshEmitter() = default;
    KyPSMeshEmitter(const KyFixedString& name, KyAVObject* emitterObject, KyMesh* mesh,
                    uint32_t emissionSource, uint32_t velocitySource);

    // False, the list unchanged, for a mesh whose primitives or streams the
    // emitter cannot sample.
    bool AddMesh(KyMesh* mesh);
    uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_meshes.size()); }
    KyMesh* GetMeshAt(uint32_t index) const {
        return index < m_meshes.size() ? m_meshes[index] : nullptr;
    }
    // Takes the mesh out of the list (nothing for an index past it).
    void RemoveMeshAt(uint32_t index) {
        if (index < m_meshes.size()) m_meshes.erase(m_meshes.begin() + index);
    }
    KyAVObject* GetEmitterObject() const override { return m_pkEmitterObject; }
    void SetEmitterObject(KyAVObject* object) { m_pkEmitterObject = object; }
    uint32_t GetEmissionSource() const { return m_uiEmissionSource; }
    uint32_t GetVelocitySource() const { return m_uiVelocitySource; }
    void SetEmissionSource(uint32_t source) { m_uiEmissionSource = source; }
    void SetVelocitySource(uint32_t source) { m_uiVelocitySource = source; }

    bool ComputePositionAndVelocity(KyPSParticleSystem* system, const KyQuatTransform& transform,
                                    KyPoint3& position, KyPoint3& velocity) override;
    // floor(u × count), a draw of exactly 1 kept on the last.
    static uint32_t Pick(float u, uint32_t count);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    struct Sample;
    // The start point (and normal) in the mesh's frame; false when the
    // mesh gives none.
    bool SampleMesh(KyMesh* mesh, float speed, KyPoint3& point, KyPoint3& velocity);

    std::vector<KyMesh*, tov::StdAllocator<KyMesh*>> m_meshes;  // not owned
    KyAVObject* m_pkEmitterObject = nullptr;                    // not owned
    uint32_t m_uiEmissionSource = kVertex;
    uint32_t m_uiVelocitySource = kNormal;
};
