// The state containers a render pass is made of: render-state groups (the
// render states a pass sets, some saved before and restored after it),
// stage-state groups (one texture stage's stage and sampler states) and
// texture stages (a texture with its states and an optional texture
// transform). Everything they set goes through the render state manager's
// caches, so only changed values reach the device. All come from the
// shader system's pools (KyD3DShaderBinding) and go back to them.
//
// Device thread, except that stages are made (from their locked pool) where
// shaders are built.
#pragma once

#include <cstdint>

#include "engine/main/object/KySharedObject.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "platform/gpu/D3D9.h"

class KyTexture;

// One render state of a group's list.
class KyD3DRenderStateNode {
public:
    uint32_t m_uiState = 0;  // D3DRENDERSTATETYPE
    uint32_t m_uiValue = 0;
    KyD3DRenderStateNode* m_pkNext = nullptr;
    KyD3DRenderStateNode* m_pkPrevious = nullptr;
    bool m_bSaved = false;
    void SetPooled(bool) {}
};

class KyD3DRenderStateGroup {
public:
    KyD3DRenderStateGroup() = default;
    ~KyD3DRenderStateGroup();
    KyD3DRenderStateGroup(const KyD3DRenderStateGroup&) = delete;
    KyD3DRenderStateGroup& operator=(const KyD3DRenderStateGroup&) = delete;

    // A state already in the group takes the value (and moves to the other
    // list when the save flag differs); a new one goes to the head of its
    // list. False when no node can be had.
    bool SetRenderState(uint32_t state, uint32_t value, bool save);
    // Nothing for a state the group lacks.
    void RemoveRenderState(uint32_t state);
    bool GetRenderState(uint32_t state, uint32_t& value, bool& saved) const;
    // Unsaved states are set; saved ones are set after the current value
    // moved into the cache's saved slot.
    void Apply() const;
    // Saved states get their saved values back.
    void Restore() const;
    void Clear();

    uint32_t GetUnsavedCount() const { return m_uiUnsavedCount; }
    uint32_t GetSavedCount() const { return m_uiSavedCount; }
    bool IsPooled() const { return m_bPooled; }
    void SetPooled(bool pooled) { m_bPooled = pooled; }

    // From the pool; null when the pool cannot grow.
    static KyD3DRenderStateGroup* Acquire();
    // A pooled group goes back (its nodes too); another is deleted.
    static void Release(KyD3DRenderStateGroup* group);

    TOV_DECLARE_ALLOCATION

private:
    KyD3DRenderStateNode* Find(uint32_t state) const;
    void Unlink(KyD3DRenderStateNode* node);
    void PushHead(KyD3DRenderStateNode* node, bool saved);

    bool m_bPooled = false;
    uint32_t m_uiUnsavedCount = 0;
    KyD3DRenderStateNode* m_pkUnsaved = nullptr;
    uint32_t m_uiSavedCount = 0;
    KyD3DRenderStateNode* m_pkSaved = nullptr;
};

class KyD3DStageStateGroup {
public:
    static constexpr uint32_t kStageStates = 33;
    static constexpr uint32_t kSamplerStates = 14;
    // Internal sampler indexes to D3DSAMPLERSTATETYPE; index 13 names none.
    static constexpr uint32_t kSamplerStateMap[kSamplerStates] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0};
    enum SamplerIndex : uint32_t {
        kAddressU = 0,
        kAddressV = 1,
        kMagFilter = 4,
        kMinFilter = 5,
        kMipFilter = 6,
        kMaxAnisotropy = 9,
    };

    // Indexes past the limits are ignored.
    void SetStageState(uint32_t state, uint32_t value, bool save);
    bool GetStageState(uint32_t state, uint32_t& value, bool& saved) const;
    void SetSamplerState(uint32_t index, uint32_t value, bool save, bool useMapValue);
    bool GetSamplerState(uint32_t index, uint32_t& value, bool& saved) const;
    void ClearStageStates();
    void ClearSamplerStates();
    // Sets every held stage state (below the blend stages) and sampler
    // state of the stage through the caches.
    void Apply(uint32_t stage, bool blendStage) const;

    uint32_t GetSavedStageCount() const { return m_kSavedStage.count; }
    uint32_t GetUnsavedStageCount() const { return m_kUnsavedStage.count; }
    uint32_t GetUnsavedSamplerCount() const { return m_kUnsavedSampler.count; }
    uint32_t GetSavedSamplerCount() const { return m_kSavedSampler.count; }
    // Sampler states whose value the bound texture map gives at draw time.
    uint32_t GetUseMapValueCount() const { return m_uiUseMapValueCount; }
    bool UsesMapValue(uint32_t index) const { return index < kSamplerStates && m_abUseMapValue[index]; }
    bool IsPooled() const { return m_bPooled; }
    void SetPooled(bool pooled) { m_bPooled = pooled; }

    static KyD3DStageStateGroup* Acquire();
    static void Release(KyD3DStageStateGroup* group);

    TOV_DECLARE_ALLOCATION

private:
    template <uint32_t N>
    struct Slots {
        uint32_t count = 0;
        uint32_t values[N] = {};
        bool set[N] = {};
        void Put(uint32_t i, uint32_t value) {
            if (!set[i]) ++count;
            set[i] = true;
            values[i] = value;
        }
        void Drop(uint32_t i) {
            if (set[i]) --count;
            set[i] = false;
        }
        void Clear() { *this = Slots(); }
    };

    bool m_bPooled = false;
    Slots<kStageStates> m_kSavedStage;
    Slots<kStageStates> m_kUnsavedStage;
    Slots<kSamplerStates> m_kSavedSampler;
    Slots<kSamplerStates> m_kUnsavedSampler;
    uint32_t m_uiUseMapValueCount = 0;
    bool m_abUseMapValue[kSamplerStates] = {};
};

// Inline: stages fill these per draw.
inline void KyD3DStageStateGroup::SetSamplerState(uint32_t index, uint32_t value, bool save, bool useMapValue) {
    if (index >= kSamplerStates) return;
    (save ? m_kSavedSampler : m_kUnsavedSampler).Put(index, value);
    (save ? m_kUnsavedSampler : m_kSavedSampler).Drop(index);
    if (m_abUseMapValue[index] != useMapValue) {
        m_abUseMapValue[index] = useMapValue;
        useMapValue ? ++m_uiUseMapValueCount : --m_uiUseMapValueCount;
    }
}

inline bool KyD3DStageStateGroup::GetSamplerState(uint32_t index, uint32_t& value, bool& saved) const {
    if (index >= kSamplerStates) return false;
    if (m_kSavedSampler.set[index]) {
        value = m_kSavedSampler.values[index];
        saved = true;
        return true;
    }
    if (m_kUnsavedSampler.set[index]) {
        value = m_kUnsavedSampler.values[index];
        saved = false;
        return true;
    }
    return false;
}

class KyD3DTextureStage : public KySharedObject {
public:
    // Texture source word: top four bits.
    static constexpr uint32_t kSourceOwnMatrix = 0x00000000;
    static constexpr uint32_t kSourceGlobal = 0x10000000;
    static constexpr uint32_t kSourceProjected = 0x20000000;

    KyD3DTextureStage();
    ~KyD3DTextureStage() override;
    // A pooled stage goes back to its pool, cleared; another is deleted.
    void DeleteThis() override;

    uint32_t GetStage() const { return m_uiStage; }
    void SetStage(uint32_t stage) { m_uiStage = stage; }
    KyTexture* GetTexture() const { return m_pkTexture; }
    void SetTexture(KyTexture* texture) { m_pkTexture = texture; }
    uint32_t GetObjectTextureFlags() const { return m_uiObjectTextureFlags; }
    void SetObjectTextureFlags(uint32_t flags) { m_uiObjectTextureFlags = flags; }
    uint16_t GetShaderMapType() const { return m_usShaderMapType; }
    void SetShaderMapType(uint16_t type) { m_usShaderMapType = type; }
    KyD3DStageStateGroup* GetStateGroup() const { return m_pkStateGroup; }
    void SetHasTransform(bool has) { m_bHasTransform = has; }
    gpu::D3DMATRIX& GetTextureTransform() { return m_kTransform; }

    // Top bits 1 with a name: the shader factory's global entry of that
    // name is held (none when the factory lacks it); any other setting lets
    // it go. A non-zero word sets the has-transform flag.
    void SetTextureSource(uint32_t word, const char* globalName);
    // ADDRESSU/V from the clamp-mode table, MAG/MIN/MIPFILTER from the
    // filter-mode table (unsaved), MAXANISOTROPY held to the device's.
    void SetAddressModes(uint32_t clampMode);
    void SetFilterModes(uint32_t filterMode);
    void SetMaxAnisotropy(uint32_t value);
    // Stage and sampler states, the coordinate index, the texture (with its
    // unmipmapped and non-power-of-two rules) and the texture transform.
    void Apply();

    // The projection of a kind (1 .. 6) from a source matrix and the inverse
    // view; false (nothing written) for a kind without one.
    static bool ComputeProjection(uint32_t kind, const gpu::D3DMATRIX& source, const gpu::D3DMATRIX& inverseView,
                                  gpu::D3DMATRIX& out);

    bool IsPooled() const { return m_bPooled; }
    void SetPooled(bool pooled) { m_bPooled = pooled; }
    // From the locked pool (reference count 0); null when it cannot grow.
    static KyD3DTextureStage* Acquire();

private:
    void ResetForPool();

    uint32_t m_uiStage = 0;
    KyTexture* m_pkTexture = nullptr;  // not counted
    uint32_t m_uiObjectTextureFlags = 0;
    KyD3DStageStateGroup* m_pkStateGroup = nullptr;
    uint32_t m_uiTextureSource = 0;
    KyPointer<KyShaderFactory::ShaderRecord> m_spGlobal;
    gpu::D3DMATRIX m_kTransform = gpu::IdentityMatrix();
    uint16_t m_usShaderMapType = 0;
    bool m_bHasTransform = false;
    bool m_bPooled = false;
};
