// KyShadowGenerator: what the shadow system keeps for one light that casts
// shadows, as far as the scene graph and the render framework see it: its
// flags, its technique, the light it belongs to, the nodes whose objects
// neither cast nor receive its shadows, and the hook table through which
// everything else asks for its shadow maps. Which hooks are installed (one
// map, a cube map, slices of a map) is the business of the click generator
// that prepares it; this file holds the one-map set and the standard
// shader-value hook. One thread prepares and renders shadows; nothing here
// locks.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyPointerList.h"
#include "engine/main/object/KyObject.h"

class KyAVObject;
class KyDynamicEffect;
class KyNode;
class KyPropertyState;
class KyShadowMap;
class KyShadowTechnique;

class KyShadowGenerator : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyShadowGenerator)
    // Flag bits.
    static constexpr uint16_t kMapsDirty = 0x0001;
    static constexpr uint16_t kInEffectState = 0x0002;   // set by the effect propagation
    static constexpr uint16_t kStaticMaps = 0x0004;      // maps are not re-marked by propagation
    static constexpr uint16_t kActive = 0x0008;
    static constexpr uint16_t kShadowWriteCulling = 0x0010;

    // The hook table; a null hook is one not provided. `value` is the
    // caller's, passed on unchanged.
    using MapLookupHook = KyShadowMap* (*)(KyShadowGenerator* generator, uintptr_t value, uint32_t slot);
    using MapAssignHook = bool (*)(KyShadowGenerator* generator, uintptr_t value, KyShadowMap* map, uint32_t slot);
    using MapAtHook = KyShadowMap* (*)(KyShadowGenerator* generator, uint32_t index);
    using MapCountHook = uint32_t (*)(KyShadowGenerator* generator);
    // Fills at least four 32-bit values of `buffer` for an object-mapping
    // code; true when it did. The further values pass through unchanged.
    using ShaderValueHook = bool (*)(void* buffer, uint32_t bufferSize, KyShadowGenerator* generator,
                                     uintptr_t value0, uintptr_t value1, uint32_t mappingCode,
                                     const KyPropertyState* properties, uintptr_t value2, uintptr_t value3,
                                     uintptr_t value4, uintptr_t value5);
    using MapReleaseHook = void (*)(KyShadowGenerator* generator);
    struct Hooks {
        MapLookupHook lookup = nullptr;
        MapAssignHook assign = nullptr;
        MapAtHook at = nullptr;
        MapCountHook count = nullptr;
        ShaderValueHook shaderValue = nullptr;
        MapReleaseHook release = nullptr;
    };
    // The slot a caller asks with when any slot will do (a renderer asking
    // for the map a drawn receiver samples).
    static constexpr uint32_t kAnySlot = 255;
    // The object-mapping codes the standard shader-value hook answers.
    static constexpr uint32_t kShadowBias = 28;
    static constexpr uint32_t kShadowVSMPowerEpsilon = 29;

    KyShadowGenerator();
    explicit KyShadowGenerator(KyDynamicEffect* effect);
    ~KyShadowGenerator() override;

    // ---- The hooks' answers.
    // 0 without a map-count hook.
    uint32_t CountShadowMaps();
    // Null without a map-at hook.
    KyShadowMap* ShadowMapAt(uint32_t index);
    // The map of a slot for the caller's value (a renderer passes the drawn
    // object and kAnySlot); null without a lookup hook.
    KyShadowMap* RetrieveShadowMap(uintptr_t value, uint32_t slot);
    // With a shadow manager that holds a visitor: the casters of the light,
    // culled objects left out. Otherwise the list stays as it is.
    void BuildCasterList(KyPointerList<KyAVObject*>& casters);
    // Whether the depth bias is exactly the technique's default for the
    // light's kind and the culling flag; false without a technique, an
    // effect, or for an effect that is no shadowing light.
    bool UsesDefaultDepthBias() const;
    // Re-marks the maps for rendering (flag kMapsDirty, and each map).
    void MarkShadowMapsDirty();

    // ---- The one-map set: the owned map answers slot 0 (and 255, the
    // caller's "any" slot) and index 0.
    static KyShadowMap* SingleMapLookup(KyShadowGenerator* generator, uintptr_t value, uint32_t slot);
    static bool SingleMapAssign(KyShadowGenerator* generator, uintptr_t value, KyShadowMap* map, uint32_t slot);
    static KyShadowMap* SingleMapAt(KyShadowGenerator* generator, uint32_t index);
    static uint32_t SingleMapCount(KyShadowGenerator* generator);
    static void SingleMapRelease(KyShadowGenerator* generator);
    // ShadowBias {bias, 0, 0, 0}, ShadowVSMPowerEpsilon {10, 0.001, 0, 0};
    // false for any other code or a buffer under four values.
    static bool StandardShaderValue(void* buffer, uint32_t bufferSize, KyShadowGenerator* generator,
                                    uintptr_t value0, uintptr_t value1, uint32_t mappingCode,
                                    const KyPropertyState* properties, uintptr_t value2, uintptr_t value3,
                                    uintptr_t value4, uintptr_t value5);
    // The one-map set with the standard shader-value hook.
    static Hooks SingleMapHooks();

    const Hooks& GetHooks() const { return m_kHooks; }
    // The last installation wins.
    void SetHooks(const Hooks& hooks) { m_kHooks = hooks; }

    // ---- Activation: refused while the light is switched off; raises the
    // light's effect type to its shadowed form (by 3) and back.
    bool SetActive(bool active);
    bool GetActive() const { return (m_uFlags & kActive) != 0; }

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    void SetFlag(uint16_t bit, bool on) {
        m_uFlags = static_cast<uint16_t>(on ? (m_uFlags | bit) : (m_uFlags & ~bit));
    }
    bool GetShadowWriteCulling() const { return (m_uFlags & kShadowWriteCulling) != 0; }
    // Handed to the renderer before a shadow click draws.
    uint32_t GetShadowWriteParameter() const { return m_uiShadowWriteParameter; }
    void SetShadowWriteParameter(uint32_t value) { m_uiShadowWriteParameter = value; }
    KyShadowTechnique* GetShadowTechnique() const { return m_pkTechnique; }
    void SetShadowTechnique(KyShadowTechnique* technique) { m_pkTechnique = technique; }
    // The shadow manager's technique of that name (its default when none
    // has it); with updateDepthBias the depth bias becomes the technique's
    // default for the light's kind. The maps are redrawn for it.
    void SetShadowTechnique(const char* name, bool updateDepthBias);
    KyDynamicEffect* GetDynamicEffect() const { return m_pkEffect; }
    void SetDynamicEffect(KyDynamicEffect* effect) { m_pkEffect = effect; }
    KyShadowMap* GetOwnedMap() const { return m_pkOwnedMap; }
    // The edge length the generator's maps are asked for.
    uint16_t GetSizeHint() const { return m_uSizeHint; }
    void SetSizeHint(uint16_t size) { m_uSizeHint = size; }
    float GetDepthBias() const { return m_fDepthBias; }
    void SetDepthBias(float bias) { m_fDepthBias = bias; }

    // ---- Nodes whose objects cast no shadow, or receive none. Attaching an
    // unaffected receiver clears the receiving flag of its render objects.
    bool AttachUnaffectedCasterNode(KyNode* node);
    bool AttachUnaffectedReceiverNode(KyNode* node);
    // True when removed; a receiver's render objects receive shadows again.
    bool DetachUnaffectedCasterNode(KyNode* node);
    bool DetachUnaffectedReceiverNode(KyNode* node);
    const KyPointerList<KyNode*>& GetUnaffectedCasterNodes() const { return m_kUnaffectedCasters; }
    const KyPointerList<KyNode*>& GetUnaffectedReceiverNodes() const { return m_kUnaffectedReceivers; }

    void FixUpClone(KyCloneContext& context) override;

private:
    Hooks m_kHooks;
    uint16_t m_uFlags = 0;
    KyShadowTechnique* m_pkTechnique = nullptr;  // the shadow manager's
    KyDynamicEffect* m_pkEffect = nullptr;       // the light owns us
    KyShadowMap* m_pkOwnedMap = nullptr;         // the shadow system's pools own it
    float m_fDepthBias = 0.0f;
    uint32_t m_uiShadowWriteParameter = 0;
    uint16_t m_uSizeHint = 1024;
    KyPointerList<KyNode*> m_kUnaffectedCasters;
    KyPointerList<KyNode*> m_kUnaffectedReceivers;
};
