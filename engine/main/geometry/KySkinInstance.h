// KySkinInstance: binds one older geometry to its bone objects, with the
// bind-pose data (KySkinData) and the partitions (KySkinPartition) shared
// between instances. Deforming is the mesh library's; here the instance
// computes the skinned geometry's model bound.
//
// Threads: one at a time, like its tree.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/geometry/KySkinData.h"
#include "engine/main/geometry/KySkinPartition.h"
#include "engine/main/scene/KyAVObject.h"

class KySkinInstance : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySkinInstance)
public:
    KySkinInstance() = default;

    KySkinData* GetSkinData() const { return m_spSkinData; }
    void SetSkinData(KySkinData* data);
    KySkinPartition* GetSkinPartition() const { return m_spSkinPartition; }
    // Neither is counted: the scene tree holds them.
    KyAVObject* GetRootParent() const { return m_pkRootParent; }
    void SetRootParent(KyAVObject* root) { m_pkRootParent = root; }
    uint32_t GetBoneCount() const { return static_cast<uint32_t>(m_bones.size()); }
    KyAVObject* GetBone(uint32_t index) const { return index < m_bones.size() ? m_bones[index] : nullptr; }
    void SetBone(uint32_t index, KyAVObject* bone) {
        if (index < m_bones.size()) m_bones[index] = bone;
    }

    // The skinned geometry's bound in its model space: bone 0's bound and
    // those of the bones marked for selective update, merged in world space,
    // moved by the skin transform times the inverse of the root parent's
    // world transform. Empty (zero) without bones.
    void ComputeModelBound(KyBound& bound) const;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPointer<KySkinData> m_spSkinData;
    KyPointer<KySkinPartition> m_spSkinPartition;
    KyAVObject* m_pkRootParent = nullptr;
    std::vector<KyAVObject*, tov::StdAllocator<KyAVObject*>> m_bones;
};
