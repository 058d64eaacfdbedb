// KyAVObject: an object with a place in the scene. Local and world
// transforms, a world bound, render-state properties, an optional collision
// object, and the flags that drive the update passes.
//
// Update passes, each from an object down through its subtree:
//   full       UpdateDownward: controllers (when the process asks), world
//              transform, world bound merged up from the children;
//   selective  UpdateSelectedDownward: only the subtrees that
//              SetUpdateSelectionFlags marked (bit 1), rigid subtrees by one
//              transform of their cached node bound.
// One thread updates, culls, clones or streams a tree at a time.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyPointerList.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObjectNET.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"

class KyNode;
class KyAVObject;
class KyCullingProcess;
class KyRenderer;

// The context handed down an update pass.
class KyUpdateProcess : public KySharedObject {
public:
    // Called with each object an update starts from, before and after.
    virtual void PreUpdate(KyAVObject* object) {}
    virtual void PostUpdate(KyAVObject* object) {}

    float m_fTime = 0.0f;
    // The full passes run controllers only while this is set.
    bool m_bUpdateControllers = true;
    // Set together with the first by Update (time, flag); not read here.
    bool m_bUpdateSecondary = true;
    // Meshes submit their modifiers' update-time work into the manager
    // while this is set (the mesh library's processes hold one).
    bool m_bSubmitModifiers = true;
    // Modifiers that submit once per distinct time submit again at an
    // unchanged time while this is set.
    bool m_bForceSubmit = false;
    class KySluicewayWorkflowManager* m_pkWorkflowManager = nullptr;
};

// The collision side of an object; no concrete class exists yet.
class KyCollisionObject : public KyObject {
    KY_DECLARE_RTTI
public:
    KyAVObject* GetSceneObject() const { return m_pkSceneObject; }
    virtual void SetSceneObject(KyAVObject* object) { m_pkSceneObject = object; }
    virtual void UpdateWorldData() = 0;
    // After linking, with the file version.
    virtual void PostLinkObject(uint32_t fileVersion, uint32_t reserved) {}

private:
    KyAVObject* m_pkSceneObject = nullptr;
};

class KyAVObject : public KyObjectNET {
    KY_DECLARE_RTTI
public:
    // Flag bits.
    static constexpr uint16_t kAppCulled = 0x0001;
    static constexpr uint16_t kSelectiveUpdate = 0x0002;
    static constexpr uint16_t kSelectiveTransforms = 0x0004;
    static constexpr uint16_t kSelectivePropertyControllers = 0x0008;
    static constexpr uint16_t kSelectiveRigid = 0x0010;
    static constexpr uint16_t kNoDepthSort = 0x0040;
    static constexpr uint16_t kAlwaysAnimated = 0x0080;
    static constexpr uint16_t kIsNode = 0x0100;
    static constexpr uint16_t kSkipUpdate = 0x0200;
    static constexpr uint16_t kNotCulledByParent = 0x0400;

    KyAVObject();
    ~KyAVObject() override;

    // ---- Update passes.
    virtual void UpdateControllers(float time);
    virtual void UpdateNodeBound() {}
    virtual KyAVObject* GetObjectByName(const KyFixedString& name);
    virtual void GetObjectsByType(const KyRTTI* rtti, KyTArray<KyAVObject*>& found, bool exact);
    virtual void SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid);
    virtual void UpdateDownward(KyUpdateProcess& process);
    virtual void UpdateSelectedDownward(KyUpdateProcess& process);
    virtual void UpdateRigidDownwardPass(KyUpdateProcess& process) { UpdateSelectedDownward(process); }
    virtual void PushPropertiesDown(KyPropertyState* state) {}
    virtual void PushEffectsDown(KyDynamicEffectState* state) {}
    virtual void UpdateWorldData();
    virtual void UpdateWorldBound() {}
    // The culler found the object visible: nodes pass it on to their
    // children, render objects add themselves to its visible set.
    virtual void OnVisible(KyCullingProcess& culler) {}
    // Lets the renderer drop what it made for this object: the data of its
    // material property (nodes: and of their effects and children).
    virtual void ReleaseRendererData(KyRenderer& renderer);

    // With the engine-wide process; nothing before one is set.
    void Update(float time, bool updateControllers = true);
    void Update(KyUpdateProcess& process);
    static void SetDefaultUpdateProcess(KyUpdateProcess* process);
    static KyUpdateProcess* GetDefaultUpdateProcess();
    // The selective pass from this object (after SetUpdateSelectionFlags).
    void UpdateSelected(KyUpdateProcess& process);

    // Rebuilds the property and effect states of the subtree.
    void UpdateProperties();
    void UpdateEffects();
    virtual KyPointer<KyPropertyState> UpdatePropertiesUpward();
    virtual KyPointer<KyDynamicEffectState> UpdateEffectsUpward() { return nullptr; }

    // ---- Properties: attached at the front; counted.
    void AttachProperty(KyProperty* property);
    // The first property of the type in list order (the last attached).
    KyProperty* GetProperty(int32_t type) const;
    KyPointer<KyProperty> RemoveProperty(int32_t type);
    void DetachAllProperties();
    const KyPointerList<KyProperty*>& GetPropertyList() const { return m_kPropertyList; }

    void SetCollisionObject(KyCollisionObject* object);
    KyCollisionObject* GetCollisionObject() const { return m_spCollisionObject; }
    // Hands the object to the culler unless the application hides it.
    void Cull(KyCullingProcess& culler);
    // Detaches from the old parent first; used by KyNode.
    void SetParent(KyNode* parent);

    // ---- Accessors.
    KyNode* GetParent() const { return m_pkParent; }
    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    bool GetFlag(uint16_t bit) const { return (m_uFlags & bit) != 0; }
    void SetFlag(uint16_t bit, bool on) {
        m_uFlags = static_cast<uint16_t>(on ? (m_uFlags | bit) : (m_uFlags & ~bit));
    }
    bool GetAppCulled() const { return GetFlag(kAppCulled); }
    void SetAppCulled(bool culled) { SetFlag(kAppCulled, culled); }
    const KyTransform& GetLocalTransform() const { return m_kLocal; }
    void SetLocalTransform(const KyTransform& transform) { m_kLocal = transform; }
    const KyPoint3& GetTranslate() const { return m_kLocal.translate; }
    void SetTranslate(const KyPoint3& translate) { m_kLocal.translate = translate; }
    const KyMatrix3& GetRotate() const { return m_kLocal.rotate; }
    void SetRotate(const KyMatrix3& rotate) { m_kLocal.rotate = rotate; }
    float GetScale() const { return m_kLocal.scale; }
    void SetScale(float scale) { m_kLocal.scale = std::fabs(scale); }
    const KyTransform& GetWorldTransform() const { return m_kWorld; }
    const KyBound& GetWorldBound() const { return m_kWorldBound; }
    void SetWorldBound(const KyBound& bound) { m_kWorldBound = bound; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

    // Copies into an existing object of the same class with every property
    // shared instead of cloned.
    void CopyMembersSharedProperties(KyAVObject* clone, KyCloneContext& context);

protected:
    void CopyMembers(KyAVObject* clone, KyCloneContext& context);
    void OnControllersChanged() override { ResetControllerCounts(); }
    // Runs the object's controllers and, when asked, its properties'.
    void UpdateObjectControllers(float time, bool withProperties);
    // Whether any own controller animates the transform.
    bool HasTransformController() const;
    bool PropertiesHaveControllers() const;
    // Stores the own properties into the state (copied first when asked).
    KyPointer<KyPropertyState> PushLocalProperties(KyPropertyState* state, bool copyOnWrite);
    // A change of the controller chain or the property list: count again.
    void ResetControllerCounts() {
        m_iPropertyControllerCount = -1;
        m_iOwnControllerCount = -2;
    }

    uint16_t m_uFlags = kSelectiveRigid;
    KyNode* m_pkParent = nullptr;  // not counted: the parent's array holds us
    KyBound m_kWorldBound;
    KyTransform m_kLocal;
    KyTransform m_kWorld;
    // Each property holds one reference.
    KyPointerList<KyProperty*> m_kPropertyList;
    KyPointer<KyCollisionObject> m_spCollisionObject;
    int32_t m_iPropertyControllerCount = -1;
    int32_t m_iOwnControllerCount = -2;
    // KyProperty::GetControllerChainRevision when the properties were counted.
    uint32_t m_uiCountedChainRevision = 0;

    friend class KyNode;
};
