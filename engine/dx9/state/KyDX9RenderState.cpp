// The render state manager: caches, defaults and the properties.
//
// [SECTION] Tables
// [SECTION] Life and defaults
// [SECTION] Cached setters
// [SECTION] Properties
#include "engine/dx9/state/KyDX9RenderState.h"

#include <cmath>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyZBufferProperty.h"

using namespace gpu;

// =====================================================================
// [SECTION] Tables
// =====================================================================

namespace {

// Engine codes in their orders (see the properties) to device values.
constexpr DWORD kBlend[11] = {D3DBLEND_ONE,       D3DBLEND_ZERO,        D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
                              D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                              D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT};
// Also used for the depth test. Its ends are the reverse of kStencilTest's: code 0 is ALWAYS here
// and NEVER there, so the two tables cannot stand in for each other.
constexpr DWORD kAlphaTest[8] = {D3DCMP_ALWAYS,  D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                 D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_NEVER};
constexpr DWORD kStencilTest[8] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                   D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
constexpr DWORD kStencilAction[6] = {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO, D3DSTENCILOP_REPLACE,
                                     D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT};
// [draw mode][swap]
constexpr DWORD kCull[4][2] = {{D3DCULL_CW, D3DCULL_CCW},
                               {D3DCULL_CW, D3DCULL_CCW},
                               {D3DCULL_CCW, D3DCULL_CW},
                               {D3DCULL_NONE, D3DCULL_NONE}};

// Codes come from files: one past the table reads as its first entry.
template <size_t N>
DWORD Lookup(const DWORD (&table)[N], uint32_t code) {
    // For example, code 20 in kBlend gives D3DBLEND_ONE, and an unknown stencil action gives KEEP.
    return code < N ? table[code] : table[0];
}

constexpr uint32_t kDeviceTRUE = 1;
constexpr uint32_t kDeviceFALSE = 0;

uint32_t Bool(bool value) {
    return value ? kDeviceTRUE : kDeviceFALSE;
}

// The fixed-function material of a material property, kept as the
// property's renderer data.
struct MaterialBlock {
    // Its address also identifies the block: m_pkLastMaterial is compared with it to see whether
    // this material is the one last sent.
    D3DMATERIAL9 material;
    uint32_t revision = 0;
    TOV_DECLARE_ALLOCATION
};

D3DCOLORVALUE Colour(const KyColor& colour, float alpha) {
    return D3DCOLORVALUE{colour.r, colour.g, colour.b, alpha};
}

// 0 .. 255 of a colour channel, truncated; out-of-range and NaN held.
uint32_t Channel(float value) {
    // Written as a negated test so that NaN, which fails every comparison, gives 0 here and never
    // reaches the cast. In range, 0.5 gives 127.5, cut to 127.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint32_t>(value * 255.0f);
}

}  // namespace

// =====================================================================
// [SECTION] Life and defaults
// =====================================================================

KyDX9RenderState* KyDX9RenderState::Create(KyDX9Renderer* renderer, const D3DCAPS9& caps, bool depthOnByDefault) {
    // The order matters: SetRenderer supplies the device that TakeCaps hands to the register
    // cache, and ResetToDefaults needs the flags and limits that TakeCaps works out.
    auto* state = new (std::nothrow) KyDX9RenderState();
    if (state == nullptr) return nullptr;
    state->SetRenderer(renderer);
    state->TakeCaps(caps, depthOnByDefault);
    state->ResetToDefaults();
    return state;
}

KyDX9RenderState::~KyDX9RenderState() {
    // The register cache holds a device reference of its own, so this object's share in it goes
    // before the device does.
    m_spRegisters = nullptr;
    if (m_pkDevice != nullptr) KyDX9Renderer::ReleaseResource(m_pkDevice, KyDX9Direct3D::kReleaseOther);
}

// Rebuilds everything derived from the caps, starting from cleared flags so that nothing from an
// earlier device remains.
void KyDX9RenderState::TakeCaps(const D3DCAPS9& caps, bool depthOnByDefault) {
    m_kCaps = caps;
    m_ucFlags = 0;
    if ((caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0 && (caps.RasterCaps & D3DPRASTERCAPS_WFOG) != 0)
        m_ucFlags |= kTableFog;
    if (depthOnByDefault) m_ucFlags |= kDepthOn;
    if ((caps.TextureAddressCaps & 0x10) != 0) m_ucFlags |= kIndependentUV;
    // Held to the size of the shadow arrays, since ResetToDefaults indexes them up to this limit.
    m_uiStageLimit = std::min<uint32_t>(caps.MaxTextureBlendStages, kStageCount);
    // From pixel shader 2.0 on, samplers are no longer tied to blend stages: a device with 8 blend
    // stages still has 16 samplers.
    const uint32_t samplers =
        caps.PixelShaderVersion >= D3DPS_VERSION(2, 0) ? 16 : caps.MaxTextureBlendStages;
    m_uiSamplerLimit = std::min<uint32_t>(samplers, kSamplerCount);
    // This is a new cache, zeroed and with nothing pending; constants written to the former one
    // must be written again.
    m_spRegisters = KyD3DConstantRegisterCache::Create(m_pkDevice, caps);
}

// Works on the device already held. If the renderer has a different one, SetRenderer must come
// first.
void KyDX9RenderState::Reinitialize(const D3DCAPS9& caps, bool depthOnByDefault) {
    TakeCaps(caps, depthOnByDefault);
    ResetToDefaults();
}

void KyDX9RenderState::SetRenderer(KyDX9Renderer* renderer) {
    m_pkRenderer = renderer;
    IDirect3DDevice9* device = renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
    // The new reference is taken before the old one is released, so setting the same device again
    // cannot drop its count to zero in between.
    if (device != nullptr) device->AddRef();
    if (m_pkDevice != nullptr) KyDX9Renderer::ReleaseResource(m_pkDevice, KyDX9Direct3D::kReleaseOther);
    m_pkDevice = device;
}

// Sends the value even when the shadow already holds it, for times when the shadow may not match
// the device. Both halves are set, so a later restore comes back to this value.
void KyDX9RenderState::ForceRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    if (state >= 256) return;
    if (m_pkDevice != nullptr) m_pkDevice->SetRenderState(state, value);
    m_akRenderStates[state].current = m_akRenderStates[state].saved = value;
}

// The states of steps 1, 3 and 4 go straight to the device, because its real values may differ
// from the shadow. Only after that can step 6 use the cached setter, which skips values it
// believes are already set.
void KyDX9RenderState::ResetToDefaults() {
    IDirect3DDevice9* device = m_pkDevice;
    // 1. Every render state with the device's documented default, the
    // depth test as the renderer wants it.
    uint32_t count = 0;
    const RenderStateDefault* defaults = RenderStateDefaults(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value =
            defaults[i].state == D3DRS_ZENABLE ? Bool((m_ucFlags & kDepthOn) != 0) : defaults[i].value;
        ForceRenderState(defaults[i].state, value);
    }
    // 2. Shaders: the saved halves differ from the current ones, so the
    // first restore is always sent.
    m_pkVertexShader = nullptr;
    m_pkPixelShader = nullptr;
    m_pkDeclaration = nullptr;
    // The address 1 is only a marker that equals no real object; it must never be dereferenced or
    // released.
    m_pkSavedVertexShader = reinterpret_cast<IDirect3DVertexShader9*>(uintptr_t{1});
    m_pkSavedPixelShader = reinterpret_cast<IDirect3DPixelShader9*>(uintptr_t{1});
    m_pkSavedDeclaration = reinterpret_cast<IDirect3DVertexDeclaration9*>(uintptr_t{1});
    // Null is a valid declaration to set, so a null pointer alone cannot mean "unknown". With the
    // flag clear, even a first SetVertexDeclaration(nullptr) reaches the device.
    m_bDeclarationKnown = false;
    // 3. Texture stages below the blend-stage count.
    for (uint32_t stage = 0; stage < m_uiStageLimit; ++stage) {
        for (uint32_t type = 0; type < kStageStateCount; ++type) {
            const auto kind = static_cast<D3DTEXTURESTAGESTATETYPE>(type);
            // The stage is passed because Direct3D's defaults differ by stage: stage 0 modulates
            // while later ones are disabled, and the coordinate index is the stage's own number.
            const DWORD value = TextureStageStateDefault(stage, kind);
            if (device != nullptr) device->SetTextureStageState(stage, kind, value);
            m_akStageStates[stage][type].current = m_akStageStates[stage][type].saved = value;
        }
    }
    // 4. Samplers below the usable count.
    for (uint32_t sampler = 0; sampler < m_uiSamplerLimit; ++sampler) {
        // Direct3D numbers sampler states from 1 (D3DSAMP_ADDRESSU), so type 0 is skipped.
        for (uint32_t type = 1; type < kSamplerStateCount; ++type) {
            const auto kind = static_cast<D3DSAMPLERSTATETYPE>(type);
            const DWORD value = SamplerStateDefault(kind);
            if (device != nullptr) device->SetSamplerState(sampler, kind, value);
            m_akSamplerStates[sampler][type].current = m_akSamplerStates[sampler][type].saved = value;
        }
    }
    // 5. Textures forgotten without a call; the material applicator anew.
    for (IDirect3DBaseTexture9*& texture : m_apkTextures) texture = nullptr;
    // Makes DisableStagesFrom and SetPlainTexCoordStages forget their last call, so that both do
    // their work again on the reset stages.
    ++m_uiStageRevision;
    // No block has a null address, so the next ApplyMaterial sends its material whatever its
    // revision.
    m_pkLastMaterial = nullptr;
    m_uiLastMaterialRevision = 0;
    // 6. The renderer's own defaults, through the cache.
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    SetRenderState(D3DRS_ALPHABLENDENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_SRCBLEND, kBlend[KyAlphaProperty::kAlphaSrcAlpha]);
    SetRenderState(D3DRS_DESTBLEND, kBlend[KyAlphaProperty::kAlphaInvSrcAlpha]);
    SetRenderState(D3DRS_ALPHATESTENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_ALPHAREF, 0u);
    SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_ZWRITEENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_DITHERENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_SPECULARENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_FOGENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_FOGTABLEMODE, HasTableFog() ? D3DFOG_LINEAR : D3DFOG_NONE);
    SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    SetRenderState(D3DRS_RANGEFOGENABLE, kDeviceFALSE);
    SetRenderState(D3DRS_FOGCOLOR, 0u);
    SetRenderState(D3DRS_NORMALIZENORMALS, kDeviceTRUE);
    SetRenderState(D3DRS_ZENABLE, kDeviceTRUE);
    SetRenderState(D3DRS_COLORVERTEX, kDeviceTRUE);
    // 7.
    m_kLastFogColor = KyColor();
    // Must be the packed form of the colour above: ApplyFog packs again only when the fog colour
    // differs from m_kLastFogColor.
    m_uiLastFogColor = 0xFF000000;
}

// =====================================================================
// [SECTION] Cached setters
// =====================================================================

void KyDX9RenderState::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // The skip is right only while every change of a render state goes through this class; one
    // made directly on the device leaves the shadow out of date.
    if (state >= 256 || m_akRenderStates[state].current == value) return;
    // The saved half is left alone, so that RestoreRenderState can return to it.
    m_akRenderStates[state].current = value;
    if (m_pkDevice != nullptr) m_pkDevice->SetRenderState(state, value);
}

uint32_t KyDX9RenderState::GetRenderState(D3DRENDERSTATETYPE state) const {
    return state < 256 ? m_akRenderStates[state].current : kUnknownValue;
}

// There is one saved value per state, not a stack: a second save before the restore replaces the
// first.
void KyDX9RenderState::SaveRenderState(D3DRENDERSTATETYPE state) {
    if (state < 256) m_akRenderStates[state].saved = m_akRenderStates[state].current;
}

void KyDX9RenderState::RestoreRenderState(D3DRENDERSTATETYPE state) {
    // Goes through the cached setter, so restoring a state that has not changed makes no device
    // call.
    if (state < 256) SetRenderState(state, m_akRenderStates[state].saved);
}

uint32_t KyDX9RenderState::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const {
    return stage < kStageCount && type < kStageStateCount ? m_akStageStates[stage][type].current : kUnknownValue;
}

void KyDX9RenderState::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    // The bound is the array size, not m_uiSamplerLimit, so keeping to the samplers the device has
    // is up to the caller.
    if (sampler >= kSamplerCount || type >= kSamplerStateCount || m_akSamplerStates[sampler][type].current == value)
        return;
    m_akSamplerStates[sampler][type].current = value;
    if (m_pkDevice != nullptr) m_pkDevice->SetSamplerState(sampler, type, value);
}

uint32_t KyDX9RenderState::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const {
    return sampler < kSamplerCount && type < kSamplerStateCount ? m_akSamplerStates[sampler][type].current
                                                                : kUnknownValue;
}

IDirect3DBaseTexture9* KyDX9RenderState::GetTexture(uint32_t sampler) const {
    return sampler < kSamplerCount ? m_apkTextures[sampler] : nullptr;
}

void KyDX9RenderState::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Compared by address only, as are pixel shaders and declarations.
    if (m_pkVertexShader == shader) return;
    m_pkVertexShader = shader;
    if (m_pkDevice != nullptr) m_pkDevice->SetVertexShader(shader);
}

void KyDX9RenderState::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (m_pkPixelShader == shader) return;
    m_pkPixelShader = shader;
    if (m_pkDevice != nullptr) m_pkDevice->SetPixelShader(shader);
}

void KyDX9RenderState::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (m_bDeclarationKnown && m_pkDeclaration == declaration) return;
    m_pkDeclaration = declaration;
    m_bDeclarationKnown = true;
    if (m_pkDevice != nullptr) m_pkDevice->SetVertexDeclaration(declaration);
}

// To be called before the texture is released. Otherwise GetTexture would return a dead pointer,
// and a new texture at the same address could pass for the one already bound.
void KyDX9RenderState::ForgetTexture(IDirect3DBaseTexture9* texture) {
    if (texture == nullptr) return;
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        // The scan goes on after a match, because one texture can be bound to several samplers.
        if (m_apkTextures[sampler] != texture) continue;
        m_apkTextures[sampler] = nullptr;
        ++m_uiStageRevision;
        if (m_pkDevice != nullptr) m_pkDevice->SetTexture(sampler, nullptr);
    }
}

// Switches off the stages a draw does not use. With first 2, blendStages 4 and samplers 6, stages
// 2 and 3 lose their texture and their operations, while 4 and 5, which are samplers only, just
// lose their texture. The same call again returns at once while the stage revision has not moved.
void KyDX9RenderState::DisableStagesFrom(uint32_t first, uint32_t blendStages, uint32_t samplers) {
    if (m_uiDisabledRevision == m_uiStageRevision && m_auiDisabled[0] == first && m_auiDisabled[1] == blendStages &&
        m_auiDisabled[2] == samplers)
        return;
    uint32_t stage = first;
    for (; stage < blendStages; ++stage) {
        SetTexture(stage, nullptr);
        SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    }
    // Carries on with the counter of the first loop; when first is already at or past blendStages,
    // it starts at first.
    for (; stage < samplers; ++stage) SetTexture(stage, nullptr);
    m_auiDisabled[0] = first;
    m_auiDisabled[1] = blendStages;
    m_auiDisabled[2] = samplers;
    // Read after the loops, so that any change the setters above make to the revision is already
    // counted.
    m_uiDisabledRevision = m_uiStageRevision;
}

// Gives each stage the texture coordinate set of its own number with no transform: stage 1 reads
// set 1. It remembers its last call by revision, as DisableStagesFrom does.
void KyDX9RenderState::SetPlainTexCoordStages(uint32_t stages) {
    if (m_uiPlainRevision == m_uiStageRevision && m_uiPlainStages == stages) return;
    for (uint32_t stage = 0; stage < stages; ++stage) {
        SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
        SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    }
    m_uiPlainStages = stages;
    m_uiPlainRevision = m_uiStageRevision;
}

// Frees the block that ApplyMaterial attached to the property; a later ApplyMaterial makes a new
// one.
void KyDX9RenderState::ForgetMaterial(KyMaterialProperty* material) {
    if (material == nullptr) return;
    auto* block = static_cast<MaterialBlock*>(material->GetRendererData());
    if (block == nullptr) return;
    // Without this, a new block allocated at the same address could be taken for the one last
    // sent, and its material skipped.
    if (m_pkLastMaterial == &block->material) m_pkLastMaterial = nullptr;
    material->SetRendererData(nullptr);
    delete block;
}

void KyDX9RenderState::ForgetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (m_bDeclarationKnown && m_pkDeclaration == declaration) {
        // The known flag stays set, because null is now what the device really has.
        if (m_pkDevice != nullptr) m_pkDevice->SetVertexDeclaration(nullptr);
        m_pkDeclaration = nullptr;
    }
    // A restore must not bring back a declaration that is going away, so the saved half becomes
    // null too.
    if (m_pkSavedDeclaration == declaration) m_pkSavedDeclaration = nullptr;
}

// Only stores the values. ApplyFog reads them, so they must be set before the properties of that
// camera's objects are applied.
void KyDX9RenderState::SetCameraDepths(float nearPlane, float farPlane, float range) {
    m_fNear = nearPlane;
    m_fFar = farPlane;
    m_fRange = range;
}

void KyDX9RenderState::SetMaxFogValue(float value) {
    // NaN and values at or below 0 take the smallest limit: 1/value stays finite.
    m_fMaxFogValue = value > 0.0f ? value : 0.00001f;
    // Chosen so that linear fog reaches exactly this value at the far plane. A value of 1 gives
    // scale 0 and the fog ends at the far plane; 0.5 gives scale 1, the fog ends as far behind the
    // plane as it starts before it, and is half full there.
    m_fFogEndScale = 1.0f / m_fMaxFogValue - 1.0f;
}

// =====================================================================
// [SECTION] Properties
// =====================================================================

namespace {

// An empty slot, or no property state at all, reads as the default property of that type. The cast
// is unchecked, so T must be the class that belongs to the type code.
template <typename T>
const T* Property(const KyPropertyState* properties, int32_t type) {
    const KyProperty* property = properties != nullptr ? properties->GetAt(type) : nullptr;
    if (property == nullptr) property = KyProperty::GetDefault(type);
    return static_cast<const T*>(property);
}

}  // namespace

uint32_t KyDX9RenderState::GetBlendValue(uint32_t code) { return code < 11 ? kBlend[code] : kBlend[0]; }

// Each on/off state is set both ways, so an object without a property does not inherit the
// previous object's setting. Repeated values cost no device call, since they go through the cached
// setters.
void KyDX9RenderState::ApplyPropertyState(const KyPropertyState* properties) {
    // 1, 2.
    const auto* wireframe = Property<KyWireframeProperty>(properties, KyProperty::kWireframe);
    SetRenderState(D3DRS_FILLMODE, wireframe != nullptr && wireframe->GetWireframe() ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    const auto* shade = Property<KyShadeProperty>(properties, KyProperty::kShade);
    SetRenderState(D3DRS_SHADEMODE, shade == nullptr || shade->GetSmooth() ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);

    // 3. Alpha; no property is the default one (blending and testing off).
    const auto* alpha = Property<KyAlphaProperty>(properties, KyProperty::kAlpha);
    if (alpha != nullptr && alpha->GetAlphaBlending()) {
        SetRenderState(D3DRS_ALPHABLENDENABLE, kDeviceTRUE);
        SetRenderState(D3DRS_SRCBLEND, Lookup(kBlend, alpha->GetSrcBlendMode()));
        SetRenderState(D3DRS_DESTBLEND, Lookup(kBlend, alpha->GetDestBlendMode()));
    } else {
        // The blend factors keep their old values; they have no effect while blending is off and
        // are set again when it comes on.
        SetRenderState(D3DRS_ALPHABLENDENABLE, kDeviceFALSE);
    }
    if (alpha != nullptr && alpha->GetAlphaTesting()) {
        SetRenderState(D3DRS_ALPHATESTENABLE, kDeviceTRUE);
        SetRenderState(D3DRS_ALPHAFUNC, Lookup(kAlphaTest, alpha->GetTestMode()));
        SetRenderState(D3DRS_ALPHAREF, static_cast<uint32_t>(alpha->GetTestRef()));
    } else {
        SetRenderState(D3DRS_ALPHATESTENABLE, kDeviceFALSE);
    }

    // 4. Depth.
    const auto* depth = Property<KyZBufferProperty>(properties, KyProperty::kZBuffer);
    const bool test = depth != nullptr && depth->GetZBufferTest();
    const bool write = depth != nullptr && depth->GetZBufferWrite();
    // Direct3D writes no depth while ZENABLE is off, so a write without a test still has to enable
    // it. Test off and write on gives ZENABLE on with ZFUNC ALWAYS: every pixel passes and is
    // written.
    SetRenderState(D3DRS_ZENABLE, Bool(test || write));
    // The depth property is known to be non-null when test is true. Its function uses the alpha
    // test's code order.
    SetRenderState(D3DRS_ZFUNC, test ? Lookup(kAlphaTest, depth->GetTestFunction()) : D3DCMP_ALWAYS);
    SetRenderState(D3DRS_ZWRITEENABLE, Bool(write));

    // 5.
    const auto* dither = Property<KyDitherProperty>(properties, KyProperty::kDither);
    SetRenderState(D3DRS_DITHERENABLE, Bool(dither != nullptr && dither->GetDithering()));
    const auto* specular = Property<KySpecularProperty>(properties, KyProperty::kSpecular);
    SetRenderState(D3DRS_SPECULARENABLE, Bool(specular != nullptr && specular->GetSpecular()));

    // 6. Stencil, and the cull mode of its draw mode.
    const auto* stencil = Property<KyStencilProperty>(properties, KyProperty::kStencil);
    if (stencil != nullptr && stencil->GetStencilOn()) {
        SetRenderState(D3DRS_STENCILENABLE, kDeviceTRUE);
        SetRenderState(D3DRS_STENCILFUNC, Lookup(kStencilTest, stencil->GetStencilFunction()));
        SetRenderState(D3DRS_STENCILREF, stencil->GetStencilReference());
        SetRenderState(D3DRS_STENCILMASK, stencil->GetStencilMask());
        SetRenderState(D3DRS_STENCILFAIL, Lookup(kStencilAction, stencil->GetStencilFailAction()));
        SetRenderState(D3DRS_STENCILZFAIL, Lookup(kStencilAction, stencil->GetStencilPassZFailAction()));
        SetRenderState(D3DRS_STENCILPASS, Lookup(kStencilAction, stencil->GetStencilPassAction()));
    } else {
        SetRenderState(D3DRS_STENCILENABLE, kDeviceFALSE);
    }
    // The draw mode counts even when the stencil test is off. The mask keeps the row inside
    // kCull's four: 5 reads as 1.
    const uint32_t drawMode = stencil != nullptr ? (stencil->GetDrawMode() & 3) : 0;
    // The swap exchanges clockwise and counter-clockwise; for draw mode 3 both columns are NONE,
    // so it changes nothing.
    SetRenderState(D3DRS_CULLMODE, kCull[drawMode][m_bCullSwap ? 1 : 0]);

    // 7, 8.
    ApplyMaterial(const_cast<KyMaterialProperty*>(Property<KyMaterialProperty>(properties, KyProperty::kMaterial)));
    ApplyFog(properties);
}

// Takes a non-const property because the converted device material is stored on it, so each
// property is converted once per revision rather than once per draw.
void KyDX9RenderState::ApplyMaterial(KyMaterialProperty* material) {
    if (material == nullptr) return;
    auto* block = static_cast<MaterialBlock*>(material->GetRendererData());
    bool changed = false;
    if (block == nullptr) {
        block = new MaterialBlock();
        if (block == nullptr) return;
        material->SetRendererData(block);
    }
    if (block->revision != material->GetRevisionID()) {
        // The property's single alpha goes into all four device colours.
        const float alpha = material->GetAlpha();
        block->material.Diffuse = Colour(material->GetDiffuseColor(), alpha);
        block->material.Ambient = Colour(material->GetAmbientColor(), alpha);
        block->material.Specular = Colour(material->GetSpecularColor(), alpha);
        block->material.Emissive = Colour(material->GetEmittance(), alpha);
        block->material.Power = material->GetShineness();
        block->revision = material->GetRevisionID();
        changed = true;
    }
    // Sent when the block was just converted, when another block was sent last, or when this block
    // was last sent at an older revision.
    if (changed || m_pkLastMaterial != &block->material || m_uiLastMaterialRevision != block->revision) {
        if (m_pkDevice != nullptr) m_pkDevice->SetMaterial(&block->material);
        m_pkLastMaterial = &block->material;
        m_uiLastMaterialRevision = block->revision;
    }
}

void KyDX9RenderState::ApplyFog(const KyPropertyState* properties) {
    const auto* fog = Property<KyFogProperty>(properties, KyProperty::kFog);
    if (fog == nullptr || !fog->GetFog()) {
        SetRenderState(D3DRS_FOGENABLE, kDeviceFALSE);
        return;
    }
    const uint32_t function = fog->GetFogFunction();
    // For this function code and those above it, the device's own fog is turned off.
    if (function >= KyFogProperty::kFogVertexAlpha) {
        SetRenderState(D3DRS_FOGENABLE, kDeviceFALSE);
        return;
    }
    SetRenderState(D3DRS_FOGENABLE, kDeviceTRUE);
    // A depth of 0 (or a range of 0) would make the density infinite.
    float f = m_fRange * fog->GetDepth();
    // The negated test also catches NaN. The tiny substitute puts the fog start practically at the
    // far plane.
    if (!(f > 0.0f) || !std::isfinite(f)) f = 0.00001f;
    SetRenderStateFloat(D3DRS_FOGDENSITY, 1.0f / f);
    // With a range of 1000, a depth of 0.1 and the far plane at 1000, f is 100: density 0.01,
    // start 900, and end 1000 when the end scale is 0.
    SetRenderStateFloat(D3DRS_FOGSTART, m_fFar - f);
    SetRenderStateFloat(D3DRS_FOGEND, m_fFar + f * m_fFogEndScale);
    if (function == KyFogProperty::kFogZLinear) {
        // Without table fog the modes keep what ResetToDefaults gave them, vertex fog linear and
        // table fog off, so there is nothing to switch.
        if (HasTableFog()) {
            SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
            SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        }
        SetRenderState(D3DRS_RANGEFOGENABLE, kDeviceFALSE);
    } else {
        if (HasTableFog()) {
            // One fog mode is turned off as the other comes on, so the device never has both
            // active.
            SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        }
        // Range fog measures the distance from the viewer instead of the depth, and Direct3D
        // applies it only to vertex fog, hence the modes above.
        SetRenderState(D3DRS_RANGEFOGENABLE, kDeviceTRUE);
    }
    const KyColor& colour = fog->GetFogColor();
    if (!(colour == m_kLastFogColor)) {
        m_kLastFogColor = colour;
        // Packed as alpha, red, green, blue with alpha full: (1, 0.5, 0) becomes 0xFFFF7F00.
        m_uiLastFogColor = 0xFF000000u | Channel(colour.r) << 16 | Channel(colour.g) << 8 | Channel(colour.b);
    }
    SetRenderState(D3DRS_FOGCOLOR, m_uiLastFogColor);
}

void KyDX9RenderState::UpdateNormalization(const KyTransform& transform) {
    // Scaled normals would change the brightness of fixed-function lighting, so the device
    // renormalises them unless the scale is within one percent of 1. 1.005 counts as unit; 0,
    // negative and NaN scales do not.
    const bool unit = transform.scale >= 0.99f && transform.scale <= 1.01f;
    SetRenderState(D3DRS_NORMALIZENORMALS, Bool(!unit));
}
