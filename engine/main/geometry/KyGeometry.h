// KyGeometry: the drawable placed object of older scene-graph files. It
// points to shared model data (KyGeometryData), optionally to a skin
// instance, and keeps a material list with the rules of KyRenderObject.
// Here it is loaded, linked, saved, cloned and bounded, never drawn: the
// mesh library turns it into a mesh after a load. KyTriBasedGeom is the
// base of the triangle families.
//
// Threads: one at a time, like its tree.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/geometry/KyGeometryData.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/KyMaterialInstance.h"

class KySkinInstance;

class KyGeometry : public KyAVObject {
    KY_DECLARE_RTTI
public:
    KyGeometry();
    ~KyGeometry() override;

    // Ignored for null; a collision object is told before the data changes.
    virtual void SetModelData(KyGeometryData* data);
    KyGeometryData* GetModelData() const { return m_spModelData; }
    KySkinInstance* GetSkinInstance() const { return m_spSkinInstance; }
    void SetSkinInstance(KySkinInstance* skin);

    // ---- Materials, as on a render object.
    bool ApplyMaterial(KyMaterial* material, uint32_t materialExtraData = KyMaterialInstance::kNoExtraData);
    bool ApplyMaterialAndActivate(KyMaterial* material,
                                  uint32_t materialExtraData = KyMaterialInstance::kNoExtraData);
    bool SetActiveMaterial(KyMaterial* material);
    virtual void SetMaterialNeedsUpdate(bool needsUpdate);
    uint32_t GetMaterialCount() const { return static_cast<uint32_t>(m_materials.size()); }
    const KyMaterialInstance* GetMaterialInstance(uint32_t index) const {
        return index < m_materials.size() ? &m_materials[index] : nullptr;
    }
    int32_t GetActiveMaterialIndex() const { return m_iActiveMaterial; }
    // True after construction (a render object starts with false).
    bool GetDefaultMaterialNeedsUpdateFlag() const { return m_bDefaultNeedsUpdate; }
    virtual void SetDefaultMaterialNeedsUpdateFlag(bool flag) { m_bDefaultNeedsUpdate = flag; }

    KyPropertyState* GetPropertyState() const { return m_spPropertyState; }
    KyDynamicEffectState* GetEffectState() const { return m_spEffectState; }

    void SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) override;
    void PushPropertiesDown(KyPropertyState* state) override;
    void PushEffectsDown(KyDynamicEffectState* state) override;
    // The skin's model bound (or the data's) under the world transform.
    void UpdateWorldBound() override;
    void ReleaseRendererData(KyRenderer& renderer) override;
    // Older geometry is never drawn.
    void OnVisible(KyCullingProcess& culler) override {}

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    void CopyMembers(KyGeometry* clone, KyCloneContext& context);

private:
    int32_t FindMaterial(const KyMaterial* material) const;

    KyPointer<KyPropertyState> m_spPropertyState;
    KyPointer<KyDynamicEffectState> m_spEffectState;
    KyPointer<KyGeometryData> m_spModelData;
    KyPointer<KySkinInstance> m_spSkinInstance;
    std::vector<KyMaterialInstance, tov::StdAllocator<KyMaterialInstance>> m_materials;
    int32_t m_iActiveMaterial = -1;
    bool m_bDefaultNeedsUpdate = true;
};

// The base of the triangle families.
class KyTriBasedGeom : public KyGeometry {
    KY_DECLARE_RTTI
public:
    // The three vertex positions of a triangle; false (null) for a
    // triangle or a vertex the data does not hold.
    virtual bool GetTriangle(uint16_t triangle, KyPoint3*& p0, KyPoint3*& p1, KyPoint3*& p2) const;
    KyTriBasedGeomData* GetTriData() const { return KyDynamicCast<KyTriBasedGeomData>(GetModelData()); }
};
