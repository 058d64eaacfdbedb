// KyDX9RenderState: the renderer's one owner of device state. Every render
// state, texture-stage state, sampler state, texture, shader and vertex
// declaration the renderer and its shaders set goes through its caches, so
// that the device hears only of values that change. It also turns the
// engine's rendering properties into render states and puts the device into
// a known default state after creation and after every device reset.
//
// Device thread only; it holds no lock.
#pragma once

#include <cstdint>

#include "engine/dx9/state/KyD3DConstantRegisterCache.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KySharedObject.h"
#include "platform/gpu/D3D9.h"

class KyDX9Renderer;
class KyMaterialProperty;
class KyPropertyState;

class KyDX9RenderState : public KySharedObject {
public:
    static constexpr uint32_t kStageCount = 16;
    static constexpr uint32_t kStageStateCount = 33;
    static constexpr uint32_t kSamplerCount = 16;
    static constexpr uint32_t kSamplerStateCount = 14;
    // A value no real setting has: the first set always reaches the device.
    static constexpr uint32_t kUnknownValue = 0x7FFFFFFF;
    // Entry 0 unskinned drawing, entry 4 skinned with three weights.
    static constexpr uint32_t kVertexBlendTable[5] = {0, 1, 1, 2, 3};

    // Already in its default state, with a new constant register cache.
    static KyDX9RenderState* Create(KyDX9Renderer* renderer, const gpu::D3DCAPS9& caps, bool depthOnByDefault);
    ~KyDX9RenderState() override;

    // After the device was initialised again: new caps, flags, register
    // cache, and the defaults.
    void Reinitialize(const gpu::D3DCAPS9& caps, bool depthOnByDefault);
    // The renderer's device (a reference); null lets the device go.
    void SetRenderer(KyDX9Renderer* renderer);
    void ResetToDefaults();

    // ---- Through the caches: a device call only for a changed value.
    void SetRenderState(gpu::D3DRENDERSTATETYPE state, uint32_t value);
    // Floats are compared by their bits.
    void SetRenderStateFloat(gpu::D3DRENDERSTATETYPE state, float value) {
        SetRenderState(state, gpu::FloatBits(value));
    }
    uint32_t GetRenderState(gpu::D3DRENDERSTATETYPE state) const;
    // Inline: a pass sets dozens of these per draw, nearly all unchanged.
    void SetTextureStageState(uint32_t stage, gpu::D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
        if (stage >= kStageCount || type >= kStageStateCount || m_akStageStates[stage][type].current == value) return;
        m_akStageStates[stage][type].current = value;
        ++m_uiStageRevision;
        if (m_pkDevice != nullptr) m_pkDevice->SetTextureStageState(stage, type, value);
    }
    uint32_t GetTextureStageState(uint32_t stage, gpu::D3DTEXTURESTAGESTATETYPE type) const;
    void SetSamplerState(uint32_t sampler, gpu::D3DSAMPLERSTATETYPE type, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, gpu::D3DSAMPLERSTATETYPE type) const;
    void SetTexture(uint32_t sampler, gpu::IDirect3DBaseTexture9* texture) {
        if (sampler >= kSamplerCount || m_apkTextures[sampler] == texture) return;
        m_apkTextures[sampler] = texture;
        ++m_uiStageRevision;
        if (m_pkDevice != nullptr) m_pkDevice->SetTexture(sampler, texture);
    }
    // The stages from `first` below `blendStages` without a texture and
    // with colour, alpha and texture transforms off, the samplers from there
    // below `samplers` without a texture: what a pass of fewer stages leaves.
    // Every pass of every draw asks; skipped while no texture or stage state
    // changed since the same request, when it would send nothing.
    void DisableStagesFrom(uint32_t first, uint32_t blendStages, uint32_t samplers);
    // The stages below `stages` each reading its own texture coordinates, not
    // projected: what a vertex program's pass without texture stages sets.
    // Every such pass of every draw asks; skipped like DisableStagesFrom.
    void SetPlainTexCoordStages(uint32_t stages);
    gpu::IDirect3DBaseTexture9* GetTexture(uint32_t sampler) const;
    void SetVertexShader(gpu::IDirect3DVertexShader9* shader);
    void SetPixelShader(gpu::IDirect3DPixelShader9* shader);
    void SetVertexDeclaration(gpu::IDirect3DVertexDeclaration9* declaration);
    gpu::IDirect3DVertexShader9* GetVertexShader() const { return m_pkVertexShader; }
    gpu::IDirect3DPixelShader9* GetPixelShader() const { return m_pkPixelShader; }

    // Save and restore: the saved half of a render state is what
    // RestoreRenderState sends back.
    void SaveRenderState(gpu::D3DRENDERSTATETYPE state);
    void RestoreRenderState(gpu::D3DRENDERSTATETYPE state);

    // ---- Properties: wireframe, shading, alpha, z-buffer, dither,
    // specular, stencil (with the cull mode), material and fog, in order.
    void ApplyPropertyState(const KyPropertyState* properties);
    // The device blend factor of an alpha-property blend code (codes past
    // the table take its first entry).
    static uint32_t GetBlendValue(uint32_t code);
    // Normalisation off for scales within [0.99, 1.01], else on.
    void UpdateNormalization(const KyTransform& transform);

    // ---- Forgetting what goes away.
    void ForgetTexture(gpu::IDirect3DBaseTexture9* texture);
    void ForgetMaterial(KyMaterialProperty* material);
    void ForgetVertexDeclaration(gpu::IDirect3DVertexDeclaration9* declaration);

    // ---- Fog and culling values the renderer keeps current.
    void SetCameraDepths(float nearPlane, float farPlane, float range);
    // Values at or below 0 become 0.00001; the end scale is 1/value - 1.
    void SetMaxFogValue(float value);
    float GetMaxFogValue() const { return m_fMaxFogValue; }
    float GetFogEndScale() const { return m_fFogEndScale; }
    bool GetCullSwap() const { return m_bCullSwap; }
    void SetCullSwap(bool swap) { m_bCullSwap = swap; }

    bool HasTableFog() const { return (m_ucFlags & kTableFog) != 0; }
    KyD3DConstantRegisterCache* GetConstantRegisterCache() const { return m_spRegisters; }

private:
    static constexpr uint8_t kTableFog = 0x01;
    static constexpr uint8_t kDepthOn = 0x02;
    static constexpr uint8_t kIndependentUV = 0x04;

    struct Pair {
        uint32_t current = kUnknownValue;
        uint32_t saved = kUnknownValue;
    };

    KyDX9RenderState() = default;
    void TakeCaps(const gpu::D3DCAPS9& caps, bool depthOnByDefault);
    // Writes to the device and both halves of the pair.
    void ForceRenderState(gpu::D3DRENDERSTATETYPE state, uint32_t value);
    void ApplyMaterial(KyMaterialProperty* material);
    void ApplyFog(const KyPropertyState* properties);

    KyDX9Renderer* m_pkRenderer = nullptr;
    gpu::IDirect3DDevice9* m_pkDevice = nullptr;  // one reference, let go through the deferred release
    gpu::D3DCAPS9 m_kCaps;
    uint8_t m_ucFlags = 0;
    uint32_t m_uiStageLimit = 0;    // texture blend stages
    uint32_t m_uiSamplerLimit = 0;  // usable samplers
    Pair m_akRenderStates[256];
    Pair m_akStageStates[kStageCount][kStageStateCount];
    Pair m_akSamplerStates[kSamplerCount][kSamplerStateCount];
    gpu::IDirect3DBaseTexture9* m_apkTextures[kSamplerCount] = {};  // identities; the textures own themselves
    gpu::IDirect3DVertexShader9* m_pkVertexShader = nullptr;
    gpu::IDirect3DVertexShader9* m_pkSavedVertexShader = nullptr;
    gpu::IDirect3DPixelShader9* m_pkPixelShader = nullptr;
    gpu::IDirect3DPixelShader9* m_pkSavedPixelShader = nullptr;
    gpu::IDirect3DVertexDeclaration9* m_pkDeclaration = nullptr;
    gpu::IDirect3DVertexDeclaration9* m_pkSavedDeclaration = nullptr;
    bool m_bDeclarationKnown = false;
    float m_fNear = 0.1f;
    float m_fFar = 100.1f;
    float m_fRange = 100.0f;
    float m_fFogEndScale = 0.0f;
    float m_fMaxFogValue = 1.0f;
    KyColor m_kLastFogColor;
    uint32_t m_uiLastFogColor = 0xFF000000;
    bool m_bCullSwap = false;
    // The material block applied last (identity only).
    const gpu::D3DMATERIAL9* m_pkLastMaterial = nullptr;
    uint32_t m_uiLastMaterialRevision = 0;
    // Moves with every change of a texture or a texture-stage state.
    uint32_t m_uiStageRevision = 1;
    // The last DisableStagesFrom's request and the revision after it (0: none).
    uint32_t m_auiDisabled[3] = {};
    uint32_t m_uiDisabledRevision = 0;
    // The last SetPlainTexCoordStages's stages and the revision after it (0: none).
    uint32_t m_uiPlainStages = 0;
    uint32_t m_uiPlainRevision = 0;
    KyPointer<KyD3DConstantRegisterCache> m_spRegisters;
};
