// KySkinData: the bind pose of a skin, shared by its instances: the skin
// transform (root parent's space to the geometry's model space) and per
// bone its skin-to-bone transform, the bound of its vertices in bone space
// and its vertex weights.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Memory/Memory.h"

class KySkinData : public KyObject {
    KY_DECLARE_RTTI
public:
    struct BoneVertData {
        uint16_t m_usVert = 0;  // vertex index
        float m_fWeight = 0.0f;
        bool operator==(const BoneVertData&) const = default;
    };
    struct BoneData {
        KyTransform m_kSkinToBone;
        KyBound m_kBound;  // of the bone's vertices, in bone space
        // Empty when the file stores no weights.
        std::vector<BoneVertData, tov::StdAllocator<BoneVertData>> m_weights;
        uint16_t m_usVerts = 0;
        bool m_bHasWeights = false;
    };

    const KyTransform& GetSkinTransform() const { return m_kSkinTransform; }
    uint32_t GetBoneCount() const { return static_cast<uint32_t>(m_bones.size()); }
    const BoneData* GetBoneData(uint32_t index) const { return index < m_bones.size() ? &m_bones[index] : nullptr; }
    BoneData* GetBoneData(uint32_t index) { return index < m_bones.size() ? &m_bones[index] : nullptr; }
    void SetBoneCount(uint32_t count) { m_bones.resize(count); }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyTransform m_kSkinTransform;
    std::vector<BoneData, tov::StdAllocator<BoneData>> m_bones;
};
