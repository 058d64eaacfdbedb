// KyNode: the grouping object of the scene tree. An array of children (slots
// may be empty), the dynamic effects that act on its subtree, and the node
// bound that rigid updates carry by one transform.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/scene/KyAVObject.h"

class KyDynamicEffect;

class KyNode : public KyAVObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyNode)
    explicit KyNode(uint16_t initialChildCount = 0);
    // Detaches the effects, then every child.
    ~KyNode() override;

    // ---- Children (counted by the array).
    // With firstAvailable the first empty slot is filled, else the slot
    // after the last used one.
    virtual void AttachChild(KyAVObject* child, bool firstAvailable = false);
    virtual KyPointer<KyAVObject> DetachChild(KyAVObject* child);
    virtual KyPointer<KyAVObject> DetachChildAt(uint32_t index);
    // Stores a child at an index and answers the one it replaced.
    virtual KyPointer<KyAVObject> SetAt(uint32_t index, KyAVObject* child);
    virtual bool GrowChildArray(uint16_t size);
    // The world bound again, up to the root.
    virtual void UpdateUpward();
    // Used size: one past the highest slot used (empty slots included).
    uint32_t GetArrayCount() const { return m_kChildren.GetSize(); }
    uint32_t GetChildCount() const { return m_kChildren.GetEffectiveSize(); }
    // Through the base: the array's GetAt hands out a counted copy, two
    // atomic counts a child on every walk of the tree (culling, updates).
    KyAVObject* GetAt(uint32_t index) const {
        return index < m_kChildren.GetSize() ? m_kChildren.GetBase()[index].Get() : nullptr;
    }

    // ---- Effects (not counted here; the effect lists its nodes).
    bool AttachEffect(KyDynamicEffect* effect);
    bool DetachEffect(KyDynamicEffect* effect);
    bool DetachAllEffects();
    const KyPointerList<KyDynamicEffect*>& GetEffectList() const { return m_kEffectList; }

    void UpdateControllers(float time) override;
    void UpdateNodeBound() override;
    KyAVObject* GetObjectByName(const KyFixedString& name) override;
    void GetObjectsByType(const KyRTTI* rtti, KyTArray<KyAVObject*>& found, bool exact) override;
    void SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) override;
    void UpdateDownward(KyUpdateProcess& process) override;
    void UpdateSelectedDownward(KyUpdateProcess& process) override;
    void UpdateRigidDownwardPass(KyUpdateProcess& process) override;
    void PushPropertiesDown(KyPropertyState* state) override;
    void PushEffectsDown(KyDynamicEffectState* state) override;
    void UpdateWorldBound() override;
    void OnVisible(KyCullingProcess& culler) override;
    void ReleaseRendererData(KyRenderer& renderer) override;
    KyPointer<KyDynamicEffectState> UpdateEffectsUpward() override;

    // The deepest tree a file may hold.
    static constexpr uint32_t kMaxLoadedDepth = 4096;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    bool IsSelfOrAncestor(const KyAVObject* object) const;
    // Copies or merges a child's non-empty bound into the world bound.
    void MergeChildBound(const KyAVObject* child);
    KyPointer<KyDynamicEffectState> PushLocalEffects(KyDynamicEffectState* state, bool copyOnWrite);
    void RemoveChildAt(uint32_t index);

    KyTArray<KyPointer<KyAVObject>> m_kChildren;
    KyPointerList<KyDynamicEffect*> m_kEffectList;
    KyBound m_kNodeBound;
};
