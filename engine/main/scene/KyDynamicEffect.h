// KyDynamicEffect: the base of lights and projected-texture effects. An
// effect acts on the subtrees of the nodes that list it; it keeps the nodes
// it affects and the nodes it must not affect, and the shadow generator of
// the shadow system when it casts shadows. The concrete effects are in
// effects/.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyAVObject.h"

class KyShadowGenerator;

class KyDynamicEffect : public KyAVObject {
    KY_DECLARE_RTTI
public:
    // Effect types: lights 0 to 7 (ambient 0, point 2, directional 3, spot 4,
    // their shadowed forms 5 to 7), texture effects 8, none 255.
    static constexpr uint8_t kLastLightType = 7;
    static constexpr uint8_t kTextureEffectType = 8;
    static constexpr uint8_t kNoEffectType = 255;
    // Texture types of texture effects.
    enum TextureType : int32_t {
        kNotTextureEffect = -1, kProjectedLight = 0, kProjectedShadow = 1, kEnvironmentMap = 2, kFogMap = 3
    };

    KyDynamicEffect();
    // Leaves every affected node, empties the unaffected list, and lets the
    // shadow manager (when there is one) delete its shadow generator.
    ~KyDynamicEffect() override;

    uint8_t GetEffectType() const { return m_ucEffectType; }
    // Texture effects answer their texture type.
    virtual int32_t GetTextureType() const { return kNotTextureEffect; }
    // A process-wide serial number: the sort key of effect states.
    uint32_t GetIndex() const { return m_uiIndex; }
    bool GetSwitch() const { return m_bOn; }
    void SetSwitch(bool on) { m_bOn = on; }
    uint32_t GetRevision() const { return m_uiRevision; }
    void IncRevision(uint32_t by = 1) { m_uiRevision += by; }
    KyShadowGenerator* GetShadowGenerator() const;
    // The shadow manager attaches the generators it registers.
    void SetShadowGenerator(KyShadowGenerator* generator);

    bool AttachAffectedNode(KyNode* node);
    bool DetachAffectedNode(KyNode* node);
    bool DetachAllAffectedNodes();
    bool AttachUnaffectedNode(KyNode* node);
    bool IsUnaffectedNode(const KyNode* node) const;
    bool DetachAllUnaffectedNodes();
    const KyPointerList<KyNode*>& GetAffectedNodeList() const { return m_kAffectedNodeList; }
    const KyPointerList<KyNode*>& GetUnaffectedNodeList() const { return m_kUnaffectedNodeList; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    void CopyMembers(KyDynamicEffect* clone, KyCloneContext& context);
    void SetEffectType(uint8_t type) { m_ucEffectType = type; }

private:
    friend class KyNode;
    // A generator switches the light to its shadowed form and back.
    friend class KyShadowGenerator;
    KyPointer<KyShadowGenerator> m_spShadowGenerator;
    bool m_bOn = true;
    uint8_t m_ucEffectType = kNoEffectType;
    uint32_t m_uiIndex;
    uint32_t m_uiPushCount = 0;  // copied by cloning
    uint32_t m_uiRevision = 1;
    KyPointerList<KyNode*> m_kAffectedNodeList;
    KyPointerList<KyNode*> m_kUnaffectedNodeList;
};
