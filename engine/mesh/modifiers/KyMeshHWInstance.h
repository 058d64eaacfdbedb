// KyMeshHWInstance: a scene object that stands for one instance of an
// instanced master mesh. It is never drawn or culled itself (its
// app-culled flag is set): the master mesh draws it from the transform the
// instancing modifier writes from this object's world transform and its
// per-axis scale. The instance node given at construction is the scene
// object whose place it takes; that node is drawn by itself again once the
// instance goes.
//
// Threads: the scene's thread.
#pragma once

#include "engine/main/scene/KyAVObject.h"

class KyMesh;
class KyMeshModifier;

class KyMeshHWInstance : public KyAVObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMeshHWInstance)
public:
    KyMeshHWInstance();
    KyMeshHWInstance(KyMesh* mesh, KyAVObject* instanceNode);
    ~KyMeshHWInstance() override;

    // The mesh that draws the instance; its first instancing modifier
    // becomes this object's modifier (null with a null mesh).
    void SetMasterMesh(KyMesh* mesh);
    KyMesh* GetMasterMesh() const { return m_pkMasterMesh; }
    KyMeshModifier* GetInstancingModifier() const { return m_pkModifier; }
    // The mesh the creating code made the instance for; nothing here reads it.
    KyMesh* GetOwnerMesh() const { return m_pkOwnerMesh; }
    void SetOwnerMesh(KyMesh* mesh) { m_pkOwnerMesh = mesh; }
    KyAVObject* GetInstanceNode() const { return m_spInstanceNode; }
    // Row r of the instance's transform is multiplied by component r.
    KyPoint3& GetInstanceScale() { return m_kScale; }
    const KyPoint3& GetInstanceScale() const { return m_kScale; }
    // Places the instance in the world until its next update; the modifier
    // writes the instance's record from it.
    void SetWorldTransform(const KyTransform& world) {
        m_kWorld = world;
        MarkTransformsChanged();
    }

    void UpdateDownward(KyUpdateProcess& process) override;
    void UpdateSelectedDownward(KyUpdateProcess& process) override;
    void UpdateRigidDownwardPass(KyUpdateProcess& process) override;
    void UpdateWorldBound() override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    void FixUpClone(KyCloneContext& context) override;

private:
    void MarkTransformsChanged();

    KyMesh* m_pkMasterMesh = nullptr;  // not counted: the mesh's modifier holds this object
    KyMesh* m_pkOwnerMesh = nullptr;   // not counted
    KyPointer<KyAVObject> m_spInstanceNode;
    KyMeshModifier* m_pkModifier = nullptr;  // not counted: the master's
    KyPoint3 m_kScale{1.0f, 1.0f, 1.0f};
};
