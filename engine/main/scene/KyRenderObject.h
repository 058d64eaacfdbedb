// KyRenderObject: the scene object the renderer draws. To a placed object it
// adds the materials applied to it, each in a KyMaterialInstance that caches
// the shader the material chose, one of them active; and the property and
// effect states its subclass's update gathered for drawing. Meshes derive
// from it and define how it draws (RenderImmediate) and how it enters the
// visible set (OnVisible). One thread at a time, like its tree.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/KyMaterialInstance.h"

class KyRenderObject : public KyAVObject {
    KY_DECLARE_RTTI
public:
    KyRenderObject();
    ~KyRenderObject() override;

    // Draws the object at once; the subclass defines it.
    virtual void RenderImmediate(KyRenderer& renderer) = 0;

    // ---- Materials.
    // False for null and for a material already applied (by identity);
    // otherwise a new instance at the end. The active material stays.
    bool ApplyMaterial(KyMaterial* material, uint32_t materialExtraData = KyMaterialInstance::kNoExtraData);
    // An applied material becomes active; null makes none active; a new one
    // is applied and made active. Always true.
    bool ApplyMaterialAndActivate(KyMaterial* material,
                                  uint32_t materialExtraData = KyMaterialInstance::kNoExtraData);
    // False, and none active, when the material is not applied.
    bool SetActiveMaterial(KyMaterial* material);
    // Every instance asks again at its next query (true) or keeps its shader.
    void SetMaterialNeedsUpdate(bool needsUpdate);
    // The active instance's shader; null when none is active.
    KyShader* GetActiveShader();
    // SetMaterialNeedsUpdate on every render object of a subtree.
    static void RecursiveSetMaterialNeedsUpdate(KyAVObject* object, bool needsUpdate);

    uint32_t GetMaterialCount() const { return m_uiMaterialCount; }
    KyMaterialInstance* GetMaterialInstance(uint32_t index) const {
        return index < m_uiMaterialCount ? &m_pkMaterials[index] : nullptr;
    }
    int32_t GetActiveMaterialIndex() const { return m_iActiveMaterial; }
    // Null when the active index names no instance.
    KyMaterialInstance* GetActiveMaterialInstance() const {
        return GetMaterialInstance(static_cast<uint32_t>(m_iActiveMaterial));
    }
    bool GetDefaultMaterialNeedsUpdateFlag() const { return m_bDefaultNeedsUpdate; }
    void SetDefaultMaterialNeedsUpdateFlag(bool flag) { m_bDefaultNeedsUpdate = flag; }
    // Cleared by shadow code for objects below a generator's unaffected
    // receivers; material descriptors read it. Neither stored nor cloned.
    bool GetShadowReceiving() const { return m_bShadowReceiving; }
    void SetShadowReceiving(bool receiving) { m_bShadowReceiving = receiving; }

    KyPropertyState* GetPropertyState() const { return m_spPropertyState; }
    KyDynamicEffectState* GetEffectState() const { return m_spEffectState; }

    void ReleaseRendererData(KyRenderer& renderer) override;
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    void CopyMembers(KyRenderObject* clone, KyCloneContext& context);
    // Subclasses store what their property and effect updates gathered.
    void SetPropertyState(KyPropertyState* state) { m_spPropertyState = state; }
    void SetEffectState(KyDynamicEffectState* state) { m_spEffectState = state; }

private:
    // Index of the instance of this material, or -1.
    int32_t FindMaterial(const KyMaterial* material) const;
    // Appends an instance; -1 when no room can be had.
    int32_t AppendMaterial(KyMaterial* material, uint32_t materialExtraData);
    void DestroyMaterials();

    KyPointer<KyPropertyState> m_spPropertyState;
    KyPointer<KyDynamicEffectState> m_spEffectState;
    KyMaterialInstance* m_pkMaterials = nullptr;
    uint32_t m_uiMaterialCapacity = 0;
    uint32_t m_uiMaterialCount = 0;
    int32_t m_iActiveMaterial = -1;
    bool m_bDefaultNeedsUpdate = false;
    bool m_bShadowReceiving = true;
};
