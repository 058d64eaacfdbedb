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
#include "tov/Strings/InternedString.h"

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
    static constexpr uint16_t SHADOWMAPS_DIRTY = 0x0001;
    static constexpr uint16_t NODE_LISTS_CHANGED = 0x0002;  // casters or maps changed
    static constexpr uint16_t STATIC = 0x0004;              // node changes do not dirty the maps
    static constexpr uint16_t ACTIVE = 0x0008;
    static constexpr uint16_t RENDER_BACKFACES = 0x0010;
    static constexpr uint16_t STRICT_SIZE = 0x0020;  // no map of another size will do
    static constexpr uint16_t AUTO_NEAR = 0x0040;
    static constexpr uint16_t AUTO_FAR = 0x0080;
    static constexpr uint16_t AUTO_DIR_FRUSTUM_WIDTH = 0x0100;
    static constexpr uint16_t AUTO_DIR_POSITION = 0x0200;
    // A new generator's, and one of a switched-off light's.
    static constexpr uint16_t kDefaultFlags = 0x03DB;
    static constexpr uint16_t kSwitchedOffFlags = kDefaultFlags & ~ACTIVE;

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
    uint32_t GetShadowMapCount() { return CountShadowMaps(); }
    // Null without a map-at hook.
    KyShadowMap* ShadowMapAt(uint32_t index);
    KyShadowMap* GetShadowMap(uint32_t index) { return ShadowMapAt(index); }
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
    bool IsDepthBiasDefault() const { return UsesDefaultDepthBias(); }
    // Re-marks the maps for rendering (SHADOWMAPS_DIRTY, and each map).
    void MarkShadowMapsDirty();
    // False at once when SHADOWMAPS_DIRTY is clear; true without maps or
    // while a map's click waits to render; otherwise the flag clears.
    bool AreShadowMapsDirty();
    // True: the caster or receiver sets (or the maps) changed, and unless
    // STATIC the maps render again. False clears the bit.
    void SetNodeListsChanged(bool changed);
    // False unless ACTIVE. Takes the map off the manager's unassigned list
    // (by the entry when given), makes this generator its clicks' owner,
    // asks them to render and hands the map to the assign hook.
    bool AssignShadowMap(KyShadowMap* map, uint32_t index, void* unassignedEntry, uintptr_t renderObject);
    // Every map from the hooks goes back to the manager, then the release
    // hook runs and the receivers update their materials.
    void ReleaseShadowMaps();
    // The maps are going away under the generator (the manager closes or
    // changes its click generator): owners cleared, the release hook run,
    // nothing handed back.
    void ForgetShadowMaps();
    // The receivers (culled ones too) ask for new materials: whether they
    // sample a map changed.
    void UpdateReceiverMaterials();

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

    // ---- Activation. False without a light; a change is refused while the
    // light is switched off (activation) or no manager exists, and the
    // manager may refuse it. Deactivation hands the maps back unless
    // keepMaps. Whatever the result, the light's effect type follows ACTIVE
    // (a plain light type raised by 3 to its shadowed form, and back).
    bool SetActive(bool active, bool refreshReceivers = false, bool keepMaps = false);
    bool GetActive() const { return (m_uFlags & ACTIVE) != 0; }
    // The manager's, for a generator leaving it.
    void ClearActiveFlag() { SetFlag(ACTIVE, false); }
    // The effect type of `effect` to its shadowed form or back.
    static void FollowActivation(KyDynamicEffect* effect, bool active);

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    void SetFlag(uint16_t bit, bool on) {
        m_uFlags = static_cast<uint16_t>(on ? (m_uFlags | bit) : (m_uFlags & ~bit));
    }
    bool GetShadowWriteCulling() const { return (m_uFlags & RENDER_BACKFACES) != 0; }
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
    // The light camera's planes and a directional light's half-width (the
    // click generator fits them under the AUTO_ flags).
    float GetNearClippingDistance() const { return m_fNearClippingDistance; }
    void SetNearClippingDistance(float distance) { m_fNearClippingDistance = distance; }
    float GetFarClippingDistance() const { return m_fFarClippingDistance; }
    void SetFarClippingDistance(float distance) { m_fFarClippingDistance = distance; }
    float GetDirectionalFrustumWidth() const { return m_fDirectionalFrustumWidth; }
    void SetDirectionalFrustumWidth(float width) { m_fDirectionalFrustumWidth = width; }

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

    // ---- The file record: technique name, flags, the unaffected casters
    // and receivers, the light, depth bias, size hint and (from 20.3.0.7)
    // the near, far and width values. Distances that are not finite or are
    // negative read 0; a size hint of 0 reads 1024, one past 2048 reads
    // 2048. Node counts past the bytes left, or a light link that is no
    // light, refuse the record with a log line (the rest of the file loads).
    // Linking registers the generator with the shadow manager.
    static constexpr uint32_t kVersionFittingValues = 0x14030007;  // 20.3.0.7
    static constexpr const char* kLoaderName = "KyShadowGenerator";
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    // True when the last load refused the record.
    bool WasRecordRefused() const { return m_bRecordRefused; }

private:
    void ReturnShadowMaps(bool updateReceivers);
    // A distance as the file gives it: finite and not negative, else 0.
    static float ReadDistance(KyStream& stream);

    Hooks m_kHooks;
    uint16_t m_uFlags = kDefaultFlags;
    KyShadowTechnique* m_pkTechnique = nullptr;  // the shadow manager's
    KyDynamicEffect* m_pkEffect = nullptr;       // the light owns us
    KyShadowMap* m_pkOwnedMap = nullptr;         // the shadow system's pools own it
    float m_fDepthBias = 0.0f;
    float m_fNearClippingDistance = 0.0f;
    float m_fFarClippingDistance = 0.0f;
    float m_fDirectionalFrustumWidth = 0.0f;
    uint32_t m_uiShadowWriteParameter = 0;
    uint16_t m_uSizeHint = 1024;
    KyPointerList<KyNode*> m_kUnaffectedCasters;
    KyPointerList<KyNode*> m_kUnaffectedReceivers;
    KyFixedString m_kLoadedTechniqueName;  // between LoadBinary and ResolveLinks
    uint32_t m_uiLoadedCasterCount = 0;
    uint32_t m_uiLoadedReceiverCount = 0;
    bool m_bRecordRefused = false;
    uint8_t m_ucRecordedLists = 0;  // link lists LoadBinary recorded
};
