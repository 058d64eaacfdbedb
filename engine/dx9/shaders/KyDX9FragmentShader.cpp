// Fragment and shadow-write shaders: configuration by fragment materials,
// per-object textures of their stages, texture-effect coordinates.
#include "engine/dx9/shaders/KyDX9FragmentShader.h"

#include <strings.h>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "engine/main/shadows/KyNoiseMap.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"

using namespace gpu;

// Turns a material's configuring calls into render passes, texture stages and constant maps, then
// looks up each stage's texture again for every drawn object. AssignTextureSampler packs the
// source of a texture into a code on the stage, and UpdateObjectPipeline unpacks the same bits, so
// the two must change together. Passes come first: the other configuring calls take the index that
// AppendPass gives out, and fail or answer null where no pass is found. The shadow-write shader
// inherits all of this and adds a cull mode after the base's pre-processing.
const KyRTTI KyDX9FragmentShader::ms_RTTI("KyDX9FragmentShader", &KyD3DShader::ms_RTTI);
// Its parent is the fragment shader's entry, so a kind test for the fragment shader accepts a
// shadow-write shader too.
const KyRTTI KyDX9ShadowWriteShader::ms_RTTI("KyDX9ShadowWriteShader", &KyDX9FragmentShader::ms_RTTI);

// Both arguments go straight into counted members, so the caller's own references are not used up.
KyDX9FragmentShader::KyDX9FragmentShader(KyMaterialDescriptor* descriptor, KyShaderDesc* description)
    : m_kDescriptor(descriptor), m_spDescription(description) {}

KyDX9FragmentShader::~KyDX9FragmentShader() = default;

// =====================================================================
// [SECTION] Configuration
// =====================================================================

bool KyDX9FragmentShader::AppendPass(uint32_t& passIndex) {
    KyD3DRenderPass* pass = KyD3DRenderPass::Acquire();
    // A pool that cannot grow fails the configuring call.
    if (pass == nullptr) return false;
    // Keeps the pass counted across AddPass. When the add fails, leaving the function drops this
    // reference; passIndex is written only on success.
    KyPointer<KyD3DRenderPass> held = pass;
    if (!AddPass(pass)) return false;
    passIndex = GetPassCount() - 1;
    return true;
}

bool KyDX9FragmentShader::SetPassAlphaBlend(uint32_t passIndex, bool enable, bool keepSource, uint32_t sourceBlend,
                                            bool keepDestination, uint32_t destinationBlend) {
    KyD3DRenderPass* pass = GetPass(passIndex);
    if (pass == nullptr) return false;
    KyD3DRenderStateGroup* group = pass->GetOrCreateRenderStateGroup();
    if (group == nullptr) return false;
    // Switching blending off leaves the blend factors in the group as they were; only the enable
    // state changes.
    if (!enable) return group->SetRenderState(D3DRS_ALPHABLENDENABLE, 0, false);
    if (!group->SetRenderState(D3DRS_ALPHABLENDENABLE, 1, false)) return false;
    // Keeping a factor means that the group stops setting it, so a value left by an earlier call
    // must be taken out, not just left alone.
    if (keepSource)
        group->RemoveRenderState(D3DRS_SRCBLEND);
    else if (!group->SetRenderState(D3DRS_SRCBLEND, KyDX9RenderState::GetBlendValue(sourceBlend), false))
        return false;
    if (keepDestination)
        group->RemoveRenderState(D3DRS_DESTBLEND);
    else if (!group->SetRenderState(D3DRS_DESTBLEND, KyDX9RenderState::GetBlendValue(destinationBlend), false))
        return false;
    return true;
}

bool KyDX9FragmentShader::SetPassProgram(uint32_t passIndex, KyGPUProgram* program, uint32_t& programType) {
    KyD3DRenderPass* pass = GetPass(passIndex);
    if (pass == nullptr || program == nullptr) return false;
    // Written before the kind is checked, so the caller learns the type even when neither branch
    // below takes the program.
    programType = program->GetProgramType();
    // The type number alone does not prove the class: the RTTI test has to pass before the
    // downcast.
    if (programType == KyGPUProgram::kVertexProgram && program->GetRTTI()->IsKindOf(&KyD3DVertexShader::ms_RTTI))
        pass->SetVertexShader(static_cast<KyD3DVertexShader*>(program));
    else if (programType == KyGPUProgram::kPixelProgram && program->GetRTTI()->IsKindOf(&KyD3DPixelShader::ms_RTTI))
        pass->SetPixelShader(static_cast<KyD3DPixelShader*>(program));
    return true;
}

KyShaderConstantMap* KyDX9FragmentShader::GetPassConstantMap(uint32_t passIndex, uint32_t programType) {
    KyD3DRenderPass* pass = GetPass(passIndex);
    // Types above the pixel program are refused here; whatever is left and is not the vertex type
    // gets the pixel map below.
    if (pass == nullptr || programType > KyGPUProgram::kPixelProgram) return nullptr;
    if (programType == KyGPUProgram::kVertexProgram) {
        // The nothrow allocation yields null instead of an exception, so callers have to check the
        // returned map.
        if (pass->GetVertexConstantMap() == nullptr)
            pass->SetVertexConstantMap(new (std::nothrow) KyD3DShaderConstantMap(KyGPUProgram::kVertexProgram));
        return pass->GetVertexConstantMap();
    }
    if (pass->GetPixelConstantMap() == nullptr)
        pass->SetPixelConstantMap(new (std::nothrow) KyD3DShaderConstantMap(KyGPUProgram::kPixelProgram));
    return pass->GetPixelConstantMap();
}

bool KyDX9FragmentShader::AssignTextureSampler(uint32_t passIndex, int32_t& samplerIndex, const KyFixedString& mapName,
                                               const KyFixedString&, uint32_t mapIndex) {
    KyD3DRenderPass* pass = GetPass(passIndex);
    if (pass == nullptr) return false;
    KyD3DTextureStage* stage = KyD3DTextureStage::Acquire();
    if (stage == nullptr) return false;
    KyPointer<KyD3DTextureStage> held = stage;
    // The count of stages set doubles as the index of the next free one, so samplers are numbered
    // in the order they are assigned: the first gets 0, the second 1.
    if (!pass->SetStage(pass->GetStagesSet(), stage)) return false;
    samplerIndex = static_cast<int32_t>(pass->GetStagesSet()) - 1;

    const char* name = mapName.GetText() != nullptr ? mapName.GetText() : "";
    uint32_t slot = 0;
    if (KyTexturingProperty::GetMapIDFromName(name, slot)) {
        // Clears bits 20 to 27, the map slot and the source number, and keeps the top four bits,
        // which say whether the coordinates follow the map.
        uint32_t selector = stage->GetObjectTextureFlags() & ~0x0FF00000u;
        // Slots 0 to 7 are stored plus 2 in bits 20 to 23, so slot 0 gives 0x00200000 and stays
        // distinct from an empty selector. Slots 8 to 11 store slot minus 7 in bits 24 to 27 and
        // the map index in the low 16 bits: slot 9 with index 3 gives 0x02000003, read back as
        // shader map 3.
        if (slot <= 7)
            selector |= (slot + 2) << 20;
        else if (slot <= 11)
            selector = (selector & ~0xFFFFu) | (mapIndex & 0xFFFF) | ((slot - 7) << 24);
        stage->SetObjectTextureFlags(selector);
        return true;
    }
    // Texture effects by their type names: projected light, projected
    // shadow, environment map, fog map.
    static const uint32_t kEffectKinds[4] = {kProjectedLight, kProjectedShadow, kEnvironmentMap, kFogMap};
    // The position of a kind in the table must equal the type number passed to GetTextureTypeName.
    // The kind goes into the high byte and the index into the low one: a projected light with
    // index 1 becomes 0x0A01.
    for (uint32_t type = 0; type < 4; ++type)
        if (strcasecmp(name, KyTextureEffect::GetTextureTypeName(type).GetText() != nullptr
                                 ? KyTextureEffect::GetTextureTypeName(type).GetText()
                                 : "") == 0) {
            stage->SetShaderMapType(static_cast<uint16_t>((kEffectKinds[type] << 8) | (mapIndex & 0xFF)));
            return true;
        }
    // Shadow maps of lights by light kind (directional, point, spot), and
    // the shadow system's own texture.
    static const char* const kShadowNames[3] = {"DirShadow", "PointShadow", "SpotShadow"};
    static const uint32_t kShadowKinds[3] = {kDirectionalShadowMap, kPointShadowMap, kSpotShadowMap};
    // Same packing as above: "PointShadow" with index 2 becomes 0x0C02. The two arrays are
    // parallel, so a new name needs its kind at the same place.
    for (uint32_t kind = 0; kind < 3; ++kind)
        if (strcasecmp(name, kShadowNames[kind]) == 0) {
            stage->SetShaderMapType(static_cast<uint16_t>((kShadowKinds[kind] << 8) | (mapIndex & 0xFF)));
            return true;
        }
    // A name that matches nothing still succeeds: the stage keeps its sampler number but gets no
    // source from this call.
    if (strcasecmp(name, "GreyscaleNoise") == 0) stage->SetShaderMapType(static_cast<uint16_t>(kShadowTechniqueMap << 8));
    return true;
}

// =====================================================================
// [SECTION] Per-object textures
// =====================================================================

namespace {

// Entries that are null or switched off do not count towards the index: with on, off, on, index 1
// answers the third entry. Null when the list runs out, or when the effect found is not a texture
// effect.
const KyTextureEffect* NthSwitchedOn(const KyDynamicEffectState::ListNode* list, uint32_t index) {
    uint32_t n = 0;
    for (; list != nullptr; list = list->next) {
        if (list->effect == nullptr || !list->effect->GetSwitch()) continue;
        if (n++ == index) return dynamic_cast<const KyTextureEffect*>(list->effect);
    }
    return nullptr;
}

// The map the light's generator answers for the drawn object: kinds 12,
// 13 and 14 read the index-th shadowed point, directional or spot light.
const KyShadowMap* ShadowMapFor(const KyShaderCallContext& context, uint32_t kind, uint32_t index) {
    // Carries the offset within one enumeration over to the other, so both must list point,
    // directional and spot in the same unbroken order: kind 13 becomes kShadowPointLight + 1.
    const uint32_t objectType = kind - KyDX9FragmentShader::kPointShadowMap + KyShaderConstantMap::kShadowPointLight;
    const KyDynamicEffect* light = KyShaderConstantMap::GetDynamicEffect(context.m_pkEffects, objectType, index);
    KyShadowGenerator* generator = light != nullptr ? light->GetShadowGenerator() : nullptr;
    return generator != nullptr ? generator->RetrieveShadowMap(reinterpret_cast<uintptr_t>(context.m_pkObject),
                                                               KyShadowGenerator::kAnySlot)
                                : nullptr;
}

}  // namespace

int32_t KyDX9FragmentShader::UpdateObjectPipeline(KyShaderCallContext& context) {
    // The downcast is unchecked and relies on the texturing slot holding nothing but a texturing
    // property.
    const auto* texturing = context.m_pkProperties != nullptr
                                ? static_cast<const KyTexturingProperty*>(context.m_pkProperties->GetAt(KyProperty::kTexturing))
                                : nullptr;
    for (uint32_t p = 0; p < GetPassCount(); ++p) {
        KyD3DRenderPass* pass = GetPass(p);
        if (pass == nullptr) continue;
        for (uint32_t s = 0; s < pass->GetStagesSet(); ++s) {
            KyD3DTextureStage* stage = pass->GetStage(s);
            if (stage == nullptr) continue;
            // These defaults are what the stage receives when no source is found, so a texture
            // from the previously drawn object cannot stay bound to it.
            uint32_t clamp = 0, filter = 0, anisotropy = 1;
            KyTexture* texture = nullptr;
            const uint32_t selector = stage->GetObjectTextureFlags();
            const uint16_t mapType = stage->GetShaderMapType();
            // Starts as the stage's own number, which stands if the state group does not overwrite
            // it; the saved flag is handed back when the state is written again.
            uint32_t coordIndex = s;
            bool saved = false;
            stage->GetStateGroup()->GetStageState(D3DTSS_TEXCOORDINDEX, coordIndex, saved);
            // A shader-map type takes precedence: when one is set, the object-texture selector
            // serves only for its coordinate bits.
            if (mapType != 0) {
                const uint32_t kind = mapType >> 8;
                const uint32_t index = mapType & 0xFF;
                const KyTextureEffect* effect = nullptr;
                const KyDynamicEffectState* effects = context.m_pkEffects;
                if (effects != nullptr) {
                    if (kind == kEnvironmentMap) effect = dynamic_cast<const KyTextureEffect*>(effects->GetEnvironmentMap());
                    if (kind == kFogMap) effect = dynamic_cast<const KyTextureEffect*>(effects->GetFogMap());
                    if (kind == kProjectedShadow) effect = NthSwitchedOn(effects->GetProjectedShadows(), index);
                    if (kind == kProjectedLight) effect = NthSwitchedOn(effects->GetProjectedLights(), index);
                }
                // The environment and fog maps arrive without a switch test, unlike the two lists,
                // so a switched-off one is dropped here.
                if (effect != nullptr && !effect->GetSwitch()) effect = nullptr;
                if (kind >= kPointShadowMap && kind <= kSpotShadowMap) {
                    if (const KyShadowMap* map = ShadowMapFor(context, kind, index)) {
                        texture = map->GetTexture();
                        // The map packs its sampling modes in its flags: 0x3200 gives clamp 3 and
                        // filter 2.
                        clamp = (map->GetFlags() >> 12) & 0x3;
                        filter = (map->GetFlags() >> 8) & 0xF;
                        anisotropy = map->GetMaxAnisotropy();
                    }
                }
                // The split-shadow transition noise: only the active click
                // generator's, and only a split one holds it.
                if (kind == kShadowTechniqueMap) {
                    const KyShadowManager* manager = KyShadowManager::Get();
                    const KyShadowClickGenerator* active =
                        manager != nullptr ? manager->GetActiveShadowClickGenerator() : nullptr;
                    const KyNoiseMap* noise =
                        active != nullptr && active->GetRTTI()->IsKindOf(&KyPSSMShadowClickGenerator::ms_RTTI)
                            ? static_cast<const KyPSSMShadowClickGenerator*>(active)->GetNoiseMap()
                            : nullptr;
                    if (noise != nullptr) {
                        texture = noise->GetTexture();
                        clamp = noise->GetClampMode();
                        filter = noise->GetFilterMode();
                        anisotropy = 1;
                    }
                }
                if (effect != nullptr) {
                    texture = effect->GetEffectTexture();
                    clamp = effect->GetTextureClamp();
                    filter = effect->GetTextureFilter();
                    anisotropy = effect->GetMaxAnisotropy();
                    // Only a value of exactly 1 in the top four bits makes the effect generate the
                    // coordinates; otherwise the stage's own coordinate states stay.
                    if ((selector >> 28) == 1) SetupTextureEffectCoordinates(effect, stage, saved, m_pkRenderer);
                }
            } else if (selector != 0 && texturing != nullptr) {
                const KyTexturingProperty::Map* map = nullptr;
                // Source 1 is a decal map, 2 a shader map and 0 a map slot; any other value leaves
                // the map null and so the stage without a texture.
                const uint32_t source = (selector >> 24) & 0xF;
                const uint32_t number = selector & 0xFFFF;
                if (source == 1)
                    map = texturing->GetDecalMap(number);
                else if (source == 2)
                    map = number < texturing->GetShaderMapCount() ? texturing->GetShaderMap(number) : nullptr;
                else if (source == 0) {
                    const uint32_t slot = (selector >> 20) & 0xF;
                    // Undoes the plus 2 of AssignTextureSampler: a stored 5 reads map 3. The lower
                    // bound also keeps the subtraction from wrapping.
                    if (slot >= 2 && slot <= 9 && slot - 2 < texturing->GetMapCount()) map = texturing->GetMap(slot - 2);
                }
                if (map != nullptr) {
                    texture = map->GetTexture();
                    anisotropy = map->GetMaxAnisotropy();
                    clamp = map->GetClampMode();
                    filter = map->GetFilterMode();
                    // Replaces just the coordinate set number. The upper 16 bits hold Direct3D's
                    // coordinate generation mode and survive: 0x00010002 with map flags ending in
                    // 1 becomes 0x00010001.
                    if ((selector >> 28) == 1)
                        stage->GetStateGroup()->SetStageState(D3DTSS_TEXCOORDINDEX,
                                                              (coordIndex & 0xFFFF0000u) | (map->GetFlags() & 0xFF),
                                                              saved);
                }
            }
            stage->SetTexture(texture);
            stage->SetAddressModes(clamp);
            stage->SetFilterModes(filter);
            stage->SetMaxAnisotropy(anisotropy);
        }
    }
    return 0;
}

void KyDX9FragmentShader::SetupTextureEffectCoordinates(const KyTextureEffect* effect, KyD3DTextureStage* stage,
                                                        bool save, KyDX9Renderer* renderer) {
    if (effect == nullptr || stage == nullptr || renderer == nullptr) return;
    const uint32_t type = effect->GetCoordinateGenerationType();
    // Bounds the index into the five-entry table below; a larger type leaves the stage untouched.
    if (type > 4) return;
    const KyMatrix3& R = effect->GetWorldProjectionMatrix();
    const KyPoint3& T = effect->GetWorldProjectionTranslation();
    const D3DMATRIX& V = renderer->GetInverseViewMatrix();
    static const uint32_t kIndex[5] = {D3DTSS_TCI_CAMERASPACEPOSITION, D3DTSS_TCI_CAMERASPACEPOSITION,
                                       D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR,
                                       D3DTSS_TCI_CAMERASPACENORMAL};
    // Types 0 and 2 yield two coordinates, 3 and 4 three; type 1 takes the renderer's projection
    // flags.
    uint32_t flags = type == 0 || type == 2 ? D3DTTFF_COUNT2 : D3DTTFF_COUNT3;
    if (type == 1) flags = KyDX9Renderer::GetProjectedTextureFlags();
    D3DMATRIX& M = stage->GetTextureTransform();
    M = D3DMATRIX();
    // Product of the inverse view rotation and the transpose of R: camera-space input is first
    // taken to world space, then projected. R is transposed because Direct3D multiplies row
    // vectors.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += V.m[i][k] * R.m[j][k];
            M.m[i][j] = sum;
        }
    const float t[3] = {T.x, T.y, T.z};
    for (int j = 0; j < 3; ++j) {
        float sum = t[j];
        // Only position types include the camera's place, held in row 3 of the inverse view
        // matrix; reflection vectors and normals are directions. With R the identity, T (1, 2, 3)
        // and the camera at (10, 0, 0), type 0 gives (11, 2, 3) and type 2 gives (1, 2, 3).
        if (type <= 1)
            for (int k = 0; k < 3; ++k) sum += V.m[3][k] * R.m[j][k];
        M.m[3][j] = sum;
    }
    stage->GetStateGroup()->SetStageState(D3DTSS_TEXCOORDINDEX, kIndex[type], save);
    stage->GetStateGroup()->SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, flags, save);
    // Projection flags without a coordinate count ask for no transform, so the matrix is then
    // marked as not in use.
    stage->SetHasTransform(!(type == 1 && (flags == 0 || flags == D3DTTFF_PROJECTED)));
}

// =====================================================================
// [SECTION] Shadow-write culling
// =====================================================================

int32_t KyDX9ShadowWriteShader::PreProcessPipeline(KyShaderCallContext& context) {
    // Runs first so that the cull mode set below comes last; its result is returned on both paths.
    const int32_t result = KyD3DShader::PreProcessPipeline(context);
    if (!KyDX9Renderer::GetShadowWriteCulling() || m_pkRenderState == nullptr) return result;
    // Rows are the stencil draw modes, columns the cull swap off and on. Modes 0 and 1 behave
    // alike, 2 reverses the faces and 3 culls nothing.
    static const uint32_t kCull[4][2] = {{D3DCULL_CCW, D3DCULL_CW}, {D3DCULL_CCW, D3DCULL_CW},
                                         {D3DCULL_CW, D3DCULL_CCW}, {D3DCULL_NONE, D3DCULL_NONE}};
    const auto* stencil = context.m_pkProperties != nullptr
                              ? static_cast<const KyStencilProperty*>(context.m_pkProperties->GetAt(KyProperty::kStencil))
                              : nullptr;
    // Two bits, so the row index stays within the table: flags 0x0800 give mode 2, which culls CW,
    // or CCW when swapped. Without a stencil property mode 0 applies.
    const uint32_t drawMode = stencil != nullptr ? (stencil->GetFlags() >> 10) & 3 : 0;
    const uint32_t cull = kCull[drawMode][m_pkRenderState->GetCullSwap() ? 1 : 0];
    m_pkRenderState->SetRenderState(D3DRS_CULLMODE, cull);
    return result;
}
