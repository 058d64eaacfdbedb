// The fixed-function default shader. Index:
//
//   [SECTION] Set-up          construction, Initialize, the frame's start
//   [SECTION] Geometry        the vertex inputs the pipeline takes
//   [SECTION] Steps           pre- and post-process, transforms, submeshes
//   [SECTION] Passes          opening, closing, room, the stage kinds
//   [SECTION] Building        the object's passes, step by step
#include "engine/dx9/defaults/KyD3DDefaultShader.h"

#include <algorithm>

#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9SubmeshBones.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/mesh/data/KyDataStreamElement.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"

using namespace gpu;

const KyRTTI KyD3DDefaultShader::ms_RTTI("KyD3DDefaultShader", &KyD3DShader::ms_RTTI);

namespace {

constexpr const char* kWarningName = "KyD3DDefaultShader::CreateSemanticAdapterTable";
// The matrices the fixed-function blend takes.
constexpr uint32_t kFixedFunctionBones = 4;

// The cast to T is unchecked: the caller must pass the property index whose slot holds a T, as the
// calls in this file do. A null state, like an empty slot, comes out as null, so callers test a
// single pointer.
template <typename T>
const T* PropertyOf(const KyPropertyState* properties, int32_t type) {
    return properties != nullptr ? static_cast<const T*>(properties->GetAt(type)) : nullptr;
}

bool IsAlphaFamily(uint32_t blend) {
    return blend == D3DBLEND_SRCALPHA || blend == D3DBLEND_INVSRCALPHA ||
           blend == D3DBLEND_DESTALPHA || blend == D3DBLEND_INVDESTALPHA ||
           blend == D3DBLEND_SRCALPHASAT;
}

// What the object's alpha property asks of the passes.
struct AlphaUse {
    // Two notions of blending are kept apart. An object drawn ONE/ONE sets blending but not
    // blended, since neither factor reads alpha. Sensitive() then stays false without alpha
    // testing, and the passes need not spend a stage on producing the right alpha.
    bool blending = false;  // blending on, whatever its functions
    bool testing = false;
    bool blended = false;  // blending with a function that reads alpha
    uint32_t source = D3DBLEND_ONE;
    bool Sensitive() const { return blended || testing; }
};

// Unpacks the flag word: bit 0 blending, bits 1 to 4 the source function, bits 5 to 8 the
// destination function, bit 9 testing. For example 0x201 turns both blending and testing on and
// leaves function index 0 on either side. The source is filled in even with blending off; a null
// property gives the defaults, with source ONE.
AlphaUse ReadAlpha(const KyAlphaProperty* alpha) {
    AlphaUse use;
    if (alpha == nullptr) return use;
    const uint16_t flags = alpha->GetFlags();
    use.blending = (flags & 0x1) != 0;
    use.testing = (flags & 0x200) != 0;
    use.source = KyDX9RenderState::GetBlendValue((flags >> 1) & 0xF);
    const uint32_t destination = KyDX9RenderState::GetBlendValue((flags >> 5) & 0xF);
    use.blended = use.blending && (IsAlphaFamily(use.source) || IsAlphaFamily(destination));
    return use;
}

// A slot past the map count, an empty slot and a map without a texture all count as absent. The
// bound is tested before GetMap, so any slot number may be asked for.
bool MapHasTexture(const KyTexturingProperty* texturing, uint32_t slot) {
    const KyTexturingProperty::Map* map =
        texturing != nullptr && slot < texturing->GetMapCount() ? texturing->GetMap(slot) : nullptr;
    return map != nullptr && map->GetTexture() != nullptr;
}

}  // namespace

// =====================================================================
// [SECTION] Set-up
// =====================================================================

KyD3DDefaultShader::KyD3DDefaultShader() {
    SetName(KyFixedString("DX9 Fixed Function Pipeline"));
    SetImplementation(1);
    // The only implementation of its name: the one a default material takes.
    SetBestImplementation(true);
    SetConvertBlendIndices(true);
}

KyD3DDefaultShader::~KyD3DDefaultShader() = default;

// Asks the device once which texture operations it has, so that the pass building can choose its
// route without further queries. Without a renderer it still succeeds and leaves both choices as
// they were.
bool KyD3DDefaultShader::Initialize() {
    if (!KyD3DShader::Initialize()) return false;
    if (m_pkRenderer == nullptr) return true;
    const uint32_t caps = m_pkRenderer->GetDeviceCaps().TextureOpCaps;
    // The richest bump operation the device offers, luminance first. D3DTOP_DISABLE doubles as the
    // mark for "no bump mapping": UpdateObjectPipeline tests for it and then leaves the bump map
    // out of the environment step.
    m_uiBumpOp = (caps & D3DTEXOPCAPS(D3DTOP_BUMPENVMAPLUMINANCE)) != 0 ? D3DTOP_BUMPENVMAPLUMINANCE
                 : (caps & D3DTEXOPCAPS(D3DTOP_BUMPENVMAP)) != 0        ? D3DTOP_BUMPENVMAP
                                                                        : D3DTOP_DISABLE;
    // Decides whether a layer can be laid over the current colour by its texture alpha inside one
    // pass. Decals and fog maps both consult it; without it they go through frame buffer blending
    // instead.
    m_bDecalBlending = (caps & D3DTEXOPCAPS(D3DTOP_BLENDTEXTUREALPHA)) != 0;
    return true;
}

// Empties the effect lists and the record of where they came from. CollectEffects recognises a
// state by its address alone, so changes inside the same state go unseen until this has run. It
// also serves CollectEffects itself as the reset before refilling.
void KyD3DDefaultShader::BeginFrame() {
    m_kClippedLights.clear();
    m_kLights.clear();
    m_kClippedShadows.clear();
    m_kShadows.clear();
    m_kEnvironmentMaps.clear();
    m_kFogMaps.clear();
    m_pkEffectState = nullptr;
    m_bHaveEffectState = false;
}

// =====================================================================
// [SECTION] Geometry
// =====================================================================

bool KyD3DDefaultShader::CreateSemanticAdapterTable(KyMesh* mesh) {
    // Gathers the vertex inputs first and writes the shader's table last, so the refusals up to
    // step 5 leave the table as it was. Required inputs refuse the mesh with a warning when
    // missing; for optional ones the result of take is ignored and the mesh goes on without them.
    if (mesh == nullptr) return false;
    const char* name = mesh->GetName().GetText() != nullptr ? mesh->GetName().GetText() : "";
    // Cut to unsigned to match the 0x%X in the warnings. It only identifies the mesh in the log;
    // in a 64-bit build the upper half is lost, so it must not be turned back into a pointer.
    const auto pointer = static_cast<unsigned>(reinterpret_cast<uintptr_t>(mesh));
    struct Input {
        const char* semantic;
        uint32_t index;
        uint32_t stream;  // reference index
        uint32_t offset;
        uint32_t format;
    };
    std::vector<Input> inputs;
    // The first of the formats that the mesh has for (semantic, index).
    auto take = [&](const char* semantic, uint32_t index, std::initializer_list<uint32_t> formats) {
        // The order of the formats is the order of preference, and the first hit ends the search,
        // so a semantic and index pair enters the list at most once per call. The element's offset
        // is noted here because the gap check in step 5 depends on it.
        for (uint32_t format : formats) {
            int32_t reference = -1, element = -1;
            if (!mesh->FindStreamRef(KyFixedString(semantic), index, format, reference, element))
                continue;
            const KyDataStream* stream =
                mesh->GetStreamRefAt(static_cast<uint32_t>(reference))->GetDataStream();
            inputs.push_back({semantic, index, static_cast<uint32_t>(reference),
                              stream->GetElement(static_cast<uint32_t>(element)).m_offset, format});
            return true;
        }
        return false;
    };
    using E = KyDataStreamElement;
    // 1.
    if (mesh->GetMaterialOption("TRANSFORM_INSTANCED")) {
        KyRenderer::Warning(
            "%s> Instancing not supported on fixed function pipepline on mesh (pointer: 0x%X, "
            "name: %s).",
            kWarningName, pointer, name);
        return false;
    }
    if (mesh->GetMaterialOption("TRANSFORM_SKINNED")) {
        // 2. The bind pose, blended on the device by the submesh's bones.
        if (mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI) == nullptr) {
            KyRenderer::Warning(
                "%s> Mesh requires skinning but no KySkinningMeshModifier on mesh (pointer: 0x%X, "
                "name: %s).",
                kWarningName, pointer, name);
            return false;
        }
        if (mesh->FindStreamRef(KySemantic::BonePalette(), 0) == nullptr) {
            KyRenderer::Warning("%s> No bone palette on skinned mesh (pointer: 0x%X, name: %s).",
                                kWarningName, pointer, name);
            return false;
        }
        // The limit applies to a submesh, not to the whole mesh, because PreRenderSubmesh loads
        // the bone matrices anew for each submesh. Four bones pass and five refuse the mesh, even
        // if its other submeshes would fit.
        for (uint32_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
            if (KyDX9SubmeshBones::CountBones(mesh, s) <= kFixedFunctionBones) continue;
            KyRenderer::Warning(
                "%s> Submesh %d requires more than %d bones on mesh (pointer: 0x%X, name: %s).",
                kWarningName, static_cast<int>(s), static_cast<int>(kFixedFunctionBones), pointer,
                name);
            return false;
        }
        if (!take("POSITION_BP", 0, {E::F_FLOAT32_3})) {
            // Tells a stream in the wrong format from one that is absent. In the first case two
            // warnings appear, this one and the general one below; either way the mesh is refused.
            if (mesh->FindStreamRef(KySemantic::PositionBP(), 0) != nullptr)
                KyRenderer::Warning(
                    "%s> POSITION_BP stream %d ignored because it is not formatted as F_FLOAT32_3 "
                    "on mesh (pointer: 0x%X, name: %s).",
                    kWarningName, 0, pointer, name);
            KyRenderer::Warning(
                "%s> No POSITION_BP stream on skinned mesh (pointer: 0x%X, name: %s).",
                kWarningName, pointer, name);
            return false;
        }
        // Optional from here on. Three weights are enough for four bones, since the fixed-function
        // blend takes the last weight as one minus the sum of the others: weights 0.5, 0.25 and
        // 0.125 leave 0.125 for the fourth matrix.
        take("NORMAL_BP", 0, {E::F_FLOAT32_3});
        take("BLENDINDICES", 0, {E::F_UINT8_4, E::F_NORMUINT8_4_BGRA});
        take("BLENDWEIGHT", 0, {E::F_FLOAT32_3});
    } else {
        // 3.
        if (!take("POSITION", 0, {E::F_FLOAT32_3}) && !take("POSITIONT", 0, {E::F_FLOAT32_4})) {
            KyRenderer::Warning(
                "%s> No POSITION or POSITIONT stream on mesh (pointer: 0x%X, name: %s).",
                kWarningName, pointer, name);
            return false;
        }
        take("NORMAL", 0, {E::F_FLOAT32_3});
    }
    // 4.
    take("PSIZE", 0, {E::F_FLOAT32_1});
    take("COLOR", 0, {E::F_NORMUINT8_4_BGRA});
    take("COLOR", 1, {E::F_NORMUINT8_4_BGRA});
    for (uint32_t set = 0; set < 8; ++set)
        take("TEXCOORD", set, {E::F_FLOAT32_2, E::F_FLOAT32_1, E::F_FLOAT32_3, E::F_FLOAT32_4});
    // 5. Within each stream the inputs must follow one another from offset 0.
    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) {
        // Brings the inputs of one stream together in order of offset. The check below compares
        // direct neighbours, so in the order of collection it would report gaps that are not
        // there.
        return a.stream != b.stream ? a.stream < b.stream : a.offset < b.offset;
    });
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Each input must start where the one before it in the stream ends. A float3 position at 0
        // and a float3 normal at 12 put the next input at 24; if a 12-byte element that was not
        // taken lies between, the colour is found at 36 and the mesh is refused. Elements after
        // the last input taken go unnoticed, as does a stream from which nothing was taken.
        const bool first = i == 0 || inputs[i - 1].stream != inputs[i].stream;
        const uint32_t expected =
            first ? 0 : inputs[i - 1].offset + KyGetFormatSize(inputs[i - 1].format);
        if (inputs[i].offset != expected) {
            KyRenderer::Warning(
                "%s> Found gap in vertex declarations for stream 0x%X on mesh (pointer: 0x%X, "
                "name: "
                "%s).  Expected to find datastream element with offset %d but found %d.",
                kWarningName, inputs[i].stream, pointer, name, static_cast<int>(expected),
                static_cast<int>(inputs[i].offset));
            return false;
        }
    }
    // 6.
    KySemanticAdapterTable& table = GetSemanticAdapterTable();
    if (!table.SetNumEntries(static_cast<uint32_t>(inputs.size()))) return false;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto entry = static_cast<uint32_t>(i);
        const KyFixedString semantic(inputs[i].semantic);
        // Stream and shader side get the same name and index: there is no vertex program with
        // input names of its own, so the adapter maps every semantic to itself.
        table.SetStreamSemantic(entry, semantic, static_cast<uint8_t>(inputs[i].index));
        table.SetShaderSemantic(entry, semantic, static_cast<uint8_t>(inputs[i].index));
        table.SetComponentCount(entry, static_cast<uint8_t>(KyGetComponentCount(inputs[i].format)));
        table.SetSharedPosition(entry, 0);
    }
    return true;
}

bool KyD3DDefaultShader::PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) {
    auto* mesh = KyDynamicCast<KyMesh>(object);
    // The table belongs to the shader, not to the mesh, and each successful call overwrites it.
    // The binding must therefore be created from it right here, before another mesh is prepared.
    // Objects that are not meshes are refused.
    if (mesh == nullptr || !CreateSemanticAdapterTable(mesh)) return false;
    if (instance == nullptr) return false;
    KyDX9MeshMaterialBinding* binding =
        KyDX9MeshMaterialBinding::Create(mesh, GetSemanticAdapterTable(), true);
    if (binding == nullptr) return false;
    instance->SetShaderData(binding);
    return true;
}

// =====================================================================
// [SECTION] Steps
// =====================================================================

int32_t KyD3DDefaultShader::PreProcessPipeline(KyShaderCallContext& context) {
    // Applies the object's properties, then its lights, then runs the base step, whose result it
    // returns. Without a render state nothing is applied and -1 comes back.
    if (m_pkRenderState == nullptr) return -1;
    m_pkRenderState->ApplyPropertyState(context.m_pkProperties);
    if (KyDX9FixedLightManager* lights =
            m_pkRenderer != nullptr ? m_pkRenderer->GetLightManager() : nullptr)
        lights->SetState(
            context.m_pkEffects,
            PropertyOf<KyTexturingProperty>(context.m_pkProperties, KyProperty::kTexturing),
            PropertyOf<KyVertexColorProperty>(context.m_pkProperties, KyProperty::kVertexColor));
    const int32_t result = KyD3DShader::PreProcessPipeline(context);
    // Read last, so that the value reflects the properties, the lights and the base step.
    // PostProcessPipeline puts it back, which undoes whatever the object's passes did to lighting
    // in between.
    m_uiSavedLighting = m_pkRenderState->GetRenderState(D3DRS_LIGHTING);
    return result;
}

int32_t KyD3DDefaultShader::PostProcessPipeline(KyShaderCallContext& context) {
    if (m_pkRenderState != nullptr)
        m_pkRenderState->SetRenderState(D3DRS_LIGHTING, m_uiSavedLighting);
    return KyD3DShader::PostProcessPipeline(context);
}

int32_t KyD3DDefaultShader::SetupObjectTransforms(KyShaderCallContext& context) {
    // Transforms are set in pass 0 and hold for the object's further passes. m_bSkinned is decided
    // here too and keeps its value through those passes, where PreRenderSubmesh still relies on
    // it.
    if (m_uiCurrentPass != 0 || m_pkRenderer == nullptr) return 0;
    m_bSkinned = context.m_pkMesh != nullptr && context.m_pkMesh->GetMaterialOption("TRANSFORM_SKINNED");
    if (!m_bSkinned) return KyD3DShader::SetupObjectTransforms(context);
    // The bone matrices carry the bind pose to the world themselves.
    m_pkRenderer->SetModelTransform(KyTransform(), true);
    // Entry 4 is used whatever number of bones a submesh has. It goes with kFixedFunctionBones,
    // the limit that CreateSemanticAdapterTable enforces, so the two must be changed together.
    if (m_pkRenderState != nullptr)
        m_pkRenderState->SetRenderState(D3DRS_VERTEXBLEND, KyDX9RenderState::kVertexBlendTable[4]);
    return 0;
}

int32_t KyD3DDefaultShader::PreRenderSubmesh(KyShaderCallContext& context) {
    if (m_bSkinned && m_pkRenderer != nullptr)
        m_pkRenderer->SetSkinningMatrices(context.m_pkMesh, context.m_uiSubmesh);
    return KyD3DShader::PreRenderSubmesh(context);
}

// =====================================================================
// [SECTION] Passes
// =====================================================================

bool KyD3DDefaultShader::Continues(Blend blend) const {
    // Tells whether the next layer may join the open pass. While no pass has been closed the
    // answer is yes, because layers of the first pass are combined by its stages. In a later pass
    // the frame buffer blend must be the one the layer needs. The last entry of m_kPassBlends
    // belongs to the open pass, since OpenPass appends it. With no pass open the answer is also
    // yes, so callers test m_pkOpenPass as well.
    if (m_uiClosedPasses == 0 || m_pkOpenPass == nullptr) return true;
    return m_kPassBlends.back() == blend;
}

void KyD3DDefaultShader::OpenPass(Blend blend, bool reserve, bool diffuseAlpha) {
    // Does nothing while a pass is open, so a caller that wants a new blend must close the old
    // pass first. On failure m_pkOpenPass stays null, which callers check before going on.
    if (m_pkOpenPass != nullptr) return;
    KyD3DRenderPass* pass = KyD3DRenderPass::Acquire();
    if (pass == nullptr) return;
    KyPointer<KyD3DRenderPass> held = pass;
    const bool first = GetPassCount() == 0;
    if (!AddPass(pass)) return;
    m_kPassBlends.push_back(blend);
    // The first pass gets no blend states of its own and draws with those that the object's alpha
    // property set up. Its blend is recorded all the same, which keeps m_kPassBlends in step with
    // the pass list.
    if (!first) {
        if (KyD3DRenderStateGroup* group = pass->GetOrCreateRenderStateGroup()) {
            // ONE/ZERO simply replaces the target, so blending can be switched off for it instead
            // of being set up.
            if (blend == Blend{D3DBLEND_ONE, D3DBLEND_ZERO}) {
                group->SetRenderState(D3DRS_ALPHABLENDENABLE, 0, true);
            } else {
                group->SetRenderState(D3DRS_SRCBLEND, blend.source, false);
                group->SetRenderState(D3DRS_DESTBLEND, blend.destination, false);
                group->SetRenderState(D3DRS_ALPHABLENDENABLE, 1, true);
            }
        }
    }
    m_pkOpenPass = pass;
    m_bPassReserve = reserve;
    m_bPassDiffuseAlpha = diffuseAlpha;
    m_uiStagesInPass = 0;
    // With a reserve, one stage and one texture are withheld for the base map's alpha, which
    // ClosePass places. A device with eight of each then offers seven to the layers. The tests
    // against 0 keep the unsigned counts from wrapping.
    m_uiStagesLeft = m_uiMaxStages - (reserve && m_uiMaxStages > 0 ? 1 : 0);
    m_uiTexturesLeft = m_uiMaxTextures - (reserve && m_uiMaxTextures > 0 ? 1 : 0);
}

void KyD3DDefaultShader::ClosePass(bool withBaseAlpha) {
    // Ends the open pass, if there is one, so callers may close without asking. Passing false
    // leaves the reserved stage unused, for passes whose alpha must stay as their own layers made
    // it.
    if (m_pkOpenPass == nullptr) return;
    if (m_bPassReserve && withBaseAlpha) {
        // The stage kept free for it: the base map's alpha over the colour.
        ++m_uiStagesLeft;
        ++m_uiTexturesLeft;
        // The colour goes through untouched, as argument 2 is the current value, while alpha
        // becomes base alpha times vertex alpha. Without this stage, alpha testing and alpha blend
        // functions in a pass that lacks the base map would work on the alpha of some light or
        // shadow texture.
        StageChange change;
        change.colorOp = D3DTOP_SELECTARG2;
        change.colorArg2 = D3DTA_CURRENT;
        change.alphaOp = D3DTOP_MODULATE;
        change.alphaArg2 = D3DTA_DIFFUSE;
        PlaceMap(KyTexturingProperty::kBase, kMapStage, change);
    }
    ++m_uiClosedPasses;
    m_uiStagesLeft = m_uiTexturesLeft = 0;
    m_pkOpenPass = nullptr;
}

bool KyD3DDefaultShader::HasRoom(StageKind kind) const {
    // A colour stage samples no texture and so needs only a free stage; the other kinds need a
    // free texture as well. With no pass open there is no room, so the Place methods then fail
    // instead of touching a null pass.
    if (m_pkOpenPass == nullptr || m_uiStagesLeft == 0) return false;
    return kind == kColorStage || m_uiTexturesLeft > 0;
}

// The common end of the Place methods: starts from the recipe of the stage's kind, lays the
// caller's changes over it, writes the combiner states and appends the stage to the open pass.
// Callers must have checked HasRoom, since the pass is used here without a test.
bool KyD3DDefaultShader::AddStage(KyD3DTextureStage* stage, StageKind kind,
                                  const StageChange& change) {
    KyPointer<KyD3DTextureStage> held = stage;
    // The first stage of a pass opened with diffuseAlpha takes its alpha from the vertex colour,
    // so that it is there for later stages to multiply. The flag is cleared once a stage is in,
    // and later stages fall back to the current alpha.
    const bool firstOfDiffusePass = m_uiStagesInPass == 0 && m_bPassDiffuseAlpha;
    KyD3DStageStateGroup* states = stage->GetStateGroup();
    // The kind's recipe.
    uint32_t colorOp = D3DTOP_SELECTARG1, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
    uint32_t alphaOp = D3DTOP_SELECTARG2, alphaArg1 = D3DTA_TEXTURE;
    uint32_t alphaArg2 = firstOfDiffusePass ? D3DTA_DIFFUSE : D3DTA_CURRENT;
    switch (kind) {
        case kColorStage:
            colorArg1 = D3DTA_DIFFUSE;
            alphaOp = firstOfDiffusePass ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2;
            alphaArg1 = D3DTA_DIFFUSE;
            alphaArg2 = D3DTA_CURRENT;
            break;
        case kBumpStage:
            colorOp = m_uiBumpOp;
            break;
        case kClipStage:
            // Multiplies everything gathered so far in the pass by the black or white clip
            // texture, while alpha passes through. The caller may replace the operation, as the
            // shadows do.
            colorOp = D3DTOP_MODULATE;
            alphaOp = D3DTOP_SELECTARG2;
            alphaArg2 = D3DTA_CURRENT;
            break;
        default:
            break;
    }
    // A negative change means "keep the recipe's value". The wider signed type leaves room for
    // that mark beside every 32-bit state value.
    auto apply = [](uint32_t& value, int64_t change) {
        if (change >= 0) value = static_cast<uint32_t>(change);
    };
    apply(colorOp, change.colorOp);
    apply(colorArg1, change.colorArg1);
    apply(colorArg2, change.colorArg2);
    apply(alphaOp, change.alphaOp);
    apply(alphaArg1, change.alphaArg1);
    apply(alphaArg2, change.alphaArg2);
    states->SetStageState(D3DTSS_COLOROP, colorOp, false);
    states->SetStageState(D3DTSS_COLORARG1, colorArg1, false);
    states->SetStageState(D3DTSS_COLORARG2, colorArg2, false);
    states->SetStageState(D3DTSS_ALPHAOP, alphaOp, false);
    states->SetStageState(D3DTSS_ALPHAARG1, alphaArg1, false);
    states->SetStageState(D3DTSS_ALPHAARG2, alphaArg2, false);
    states->SetStageState(D3DTSS_RESULTARG, D3DTA_CURRENT, false);
    if (!m_pkOpenPass->SetStage(m_pkOpenPass->GetStagesSet(), stage)) return false;
    --m_uiStagesLeft;
    // A colour stage uses up a texture count too if there is one left, and at 0 it leaves the
    // count alone so that it does not wrap. The other kinds came through HasRoom with at least
    // one.
    if (kind != kColorStage || m_uiTexturesLeft > 0) --m_uiTexturesLeft;
    ++m_uiStagesInPass;
    m_bPassDiffuseAlpha = false;
    return true;
}

bool KyD3DDefaultShader::PlaceMap(uint32_t slot, StageKind kind, const StageChange& change) {
    if (!HasRoom(kind) || m_pkTexturing == nullptr || slot >= m_pkTexturing->GetMapCount())
        return false;
    const KyTexturingProperty::Map* map = m_pkTexturing->GetMap(slot);
    if (map == nullptr) return false;
    KyD3DTextureStage* stage = KyD3DTextureStage::Acquire();
    if (stage == nullptr) return false;
    stage->SetTexture(map->GetTexture());
    stage->SetAddressModes(map->GetClampMode());
    stage->SetFilterModes(map->GetFilterMode());
    stage->SetMaxAnisotropy(map->GetMaxAnisotropy());
    KyD3DStageStateGroup* states = stage->GetStateGroup();
    // A map may name a coordinate set that the mesh lacks. With two sets the highest is 1, so a
    // map asking for set 3 uses set 1.
    states->SetStageState(D3DTSS_TEXCOORDINDEX,
                          std::min(map->GetTextureIndex(), m_uiHighestCoordinate), false);
    if (KyTextureTransform* transform = map->GetTextureTransform()) {
        KyD3DShaderConstantMap::BuildTextureTransformMatrix(stage->GetTextureTransform(), transform, false, 2);
        stage->SetTextureSource(KyD3DTextureStage::kSourceOwnMatrix, nullptr);
        stage->SetHasTransform(true);
        states->SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2, false);
    } else {
        // Stage states persist on the device from one draw to the next, so a map without a
        // transform has to switch the transform off explicitly.
        states->SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, false);
    }
    if (kind == kBumpStage) {
        // An unchecked cast: kBumpStage may be used only with the bump slot, as the environment
        // step does.
        const auto* bump = static_cast<const KyTexturingProperty::BumpMap*>(map);
        const float* matrix = bump->GetBumpMat();
        // Direct3D takes these states as DWORDs that carry the bits of a float, so 1.0 goes in as
        // 0x3F800000 and not as the integer 1.
        states->SetStageState(D3DTSS_BUMPENVMAT00, FloatBits(matrix[0]), false);
        states->SetStageState(D3DTSS_BUMPENVMAT01, FloatBits(matrix[1]), false);
        states->SetStageState(D3DTSS_BUMPENVMAT10, FloatBits(matrix[2]), false);
        states->SetStageState(D3DTSS_BUMPENVMAT11, FloatBits(matrix[3]), false);
        states->SetStageState(D3DTSS_BUMPENVLSCALE, FloatBits(bump->GetLumaScale()), false);
        states->SetStageState(D3DTSS_BUMPENVLOFFSET, FloatBits(bump->GetLumaOffset()), false);
    }
    return AddStage(stage, kind, change);
}

bool KyD3DDefaultShader::PlaceEffect(const KyTextureEffect* effect, const StageChange& change) {
    // The counterpart of PlaceMap for textures that come from a dynamic effect. It needs no
    // texturing property, and the coordinates follow from the effect's own way of generating them,
    // not from a set of the mesh.
    if (!HasRoom(kEffectStage) || effect == nullptr) return false;
    KyD3DTextureStage* stage = KyD3DTextureStage::Acquire();
    if (stage == nullptr) return false;
    stage->SetTexture(effect->GetEffectTexture());
    stage->SetAddressModes(effect->GetTextureClamp());
    stage->SetFilterModes(effect->GetTextureFilter());
    stage->SetMaxAnisotropy(effect->GetMaxAnisotropy());
    KyDX9FragmentShader::SetupTextureEffectCoordinates(effect, stage, false, m_pkRenderer);
    return AddStage(stage, kEffectStage, change);
}

bool KyD3DDefaultShader::PlaceClip(const KyTextureEffect* effect, bool shadow,
                                   const StageChange& change) {
    // Goes right behind the stage of the effect it clips, because it works on the colour gathered
    // in the pass up to that point.
    if (!HasRoom(kClipStage) || effect == nullptr || m_pkRenderer == nullptr) return false;
    KyD3DTextureStage* stage = KyD3DTextureStage::Acquire();
    if (stage == nullptr) return false;
    // The clip texture is the renderer's 2 x 1 default texture: black below
    // the plane, white above.
    stage->SetTexture(KyDX9Defaults::GetDefaultTexture(*m_pkRenderer));
    // Clamping is essential: a point more than half a unit from the plane has u outside 0 to 1 and
    // must keep the end texel. With wrapping, the black and white halves would repeat across the
    // scene.
    stage->SetAddressModes(KyTexturingProperty::kClampSClampT);
    stage->SetFilterModes(0);
    KyD3DStageStateGroup* states = stage->GetStateGroup();
    states->SetStageState(D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION, false);
    states->SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2, false);
    // u = signed distance of the camera-space position from the plane + 0.5.
    const KyPlane& plane = effect->GetWorldClippingPlane();
    // Lights are multiplied by the clip texture and shadows have it added, so they need opposite
    // halves white. Take normal (0,0,1) and constant 10. At z = 10.25 a light gets u = 0.75,
    // white, and stays; a shadow gets 0.25, black, and stays. At z = 9 the light gets -0.5, black,
    // and vanishes; the shadow gets 1.5, white, which makes its factor 1 and darkens nothing.
    const float sign = shadow ? -1.0f : 1.0f;
    const float n[3] = {sign * plane.normal.x, sign * plane.normal.y, sign * plane.normal.z};
    const float c = sign * plane.constant;
    const D3DMATRIX& toWorld = m_pkRenderer->GetInverseViewMatrix();
    D3DMATRIX& out = stage->GetTextureTransform();
    out = D3DMATRIX();
    // Column 0 carries a camera-space point back to world space and takes its dot product with the
    // normal in one step. The point comes in with w = 1, so row 3 is added as it is: it brings the
    // camera's position, the plane constant and the 0.5 that puts the plane in the middle of the
    // texture.
    for (int row = 0; row < 4; ++row)
        out.m[row][0] =
            toWorld.m[row][0] * n[0] + toWorld.m[row][1] * n[1] + toWorld.m[row][2] * n[2];
    out.m[3][0] += 0.5f - c;
    // A constant v in the middle of the texture's single row, independent of the position.
    out.m[3][1] = 0.5f;
    stage->SetTextureSource(KyD3DTextureStage::kSourceOwnMatrix, nullptr);
    stage->SetHasTransform(true);
    return AddStage(stage, kClipStage, change);
}

bool KyD3DDefaultShader::PlaceColor(const StageChange& change) {
    if (!HasRoom(kColorStage)) return false;
    KyD3DTextureStage* stage = KyD3DTextureStage::Acquire();
    if (stage == nullptr) return false;
    // No texture is sampled: the colour comes from the vertex by way of AddStage's recipe for this
    // kind.
    stage->SetTexture(nullptr);
    stage->GetStateGroup()->SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, false);
    return AddStage(stage, kColorStage, change);
}

// =====================================================================
// [SECTION] Building
// =====================================================================

bool KyD3DDefaultShader::EffectUsable(const KyTextureEffect* effect) {
    // Filters out effects that are switched off, have no texture, or have one for which the
    // texture manager reports no format slot. A null effect is refused as well, so the results of
    // KyDynamicCast can be passed in directly.
    if (effect == nullptr || !effect->GetSwitch() || effect->GetEffectTexture() == nullptr)
        return false;
    KyDX9TextureManager* manager =
        m_pkRenderer != nullptr ? m_pkRenderer->GetTextureManager() : nullptr;
    return manager != nullptr && manager->GetTextureFormatSlot(effect->GetEffectTexture()) !=
                                     KyDX9TextureData::kNoFormatSlot;
}

void KyD3DDefaultShader::CollectEffects(const KyDynamicEffectState* effects) {
    // Objects that follow one another with the same effect state reuse the lists. The flag is
    // needed beside the pointer because a null state is a valid key: without it, "collected, and
    // there were none" could not be told from "not collected yet".
    if (m_bHaveEffectState && effects == m_pkEffectState) return;
    BeginFrame();
    m_pkEffectState = effects;
    m_bHaveEffectState = true;
    if (effects == nullptr) return;
    // Clipped lights are listed apart from plain ones because each takes two stages and has to
    // come first in its pass. The shadows are split for the same reason.
    for (const KyDynamicEffectState::ListNode* node = effects->GetProjectedLights();
         node != nullptr; node = node->next) {
        const auto* effect = KyDynamicCast<KyTextureEffect>(node->effect);
        if (!EffectUsable(effect)) continue;
        (effect->GetClippingPlaneEnable() ? m_kClippedLights : m_kLights).push_back(effect);
    }
    for (const KyDynamicEffectState::ListNode* node = effects->GetProjectedShadows();
         node != nullptr; node = node->next) {
        const auto* effect = KyDynamicCast<KyTextureEffect>(node->effect);
        if (!EffectUsable(effect)) continue;
        (effect->GetClippingPlaneEnable() ? m_kClippedShadows : m_kShadows).push_back(effect);
    }
    if (const auto* environment = KyDynamicCast<KyTextureEffect>(effects->GetEnvironmentMap()))
        if (EffectUsable(environment)) m_kEnvironmentMaps.push_back(environment);
    if (const auto* fog = KyDynamicCast<KyTextureEffect>(effects->GetFogMap()))
        if (EffectUsable(fog)) m_kFogMaps.push_back(fog);
}

int32_t KyD3DDefaultShader::UpdateObjectPipeline(KyShaderCallContext& context) {
    // Rebuilds the object's passes from nothing, layer by layer in drawing order. Each step either
    // adds stages to the open pass, if Continues and the room allow it, or closes that pass and
    // lets the frame buffer blend do the combining in a new one. The order of the steps is
    // therefore part of the picture. The result is 0 in every case, also when no pass could be
    // built.
    RemoveAllPasses();
    m_kPassBlends.clear();
    m_kFogFlags.clear();
    m_pkOpenPass = nullptr;
    m_uiClosedPasses = 0;
    if (m_pkRenderer == nullptr || m_pkRenderState == nullptr) return 0;
    m_uiMaxStages = m_pkRenderer->GetTextureBlendStageCount();
    m_uiMaxTextures = m_pkRenderer->GetSimultaneousTextureCount();

    // 1.
    CollectEffects(context.m_pkEffects);
    // 2.
    const KyPropertyState* properties = context.m_pkProperties;
    const auto* texturing = PropertyOf<KyTexturingProperty>(properties, KyProperty::kTexturing);
    m_pkTexturing = texturing;
    const AlphaUse alpha = ReadAlpha(PropertyOf<KyAlphaProperty>(properties, KyProperty::kAlpha));
    const auto* fog = PropertyOf<KyFogProperty>(properties, KyProperty::kFog);
    const uint32_t applyMode = texturing != nullptr ? texturing->GetApplyMode() : 0;
    const uint32_t texcoordSets =
        context.m_pkMesh != nullptr ? context.m_pkMesh->GetSemanticCount(KyFixedString("TEXCOORD"))
                                    : 0;
    const bool usesMaps = texcoordSets > 0;
    // The last coordinate set that a stage may name, limited by the mesh's sets and the device's
    // stages: three sets on eight stages give 2. With no sets it is 0, which avoids wrapping below
    // zero.
    m_uiHighestCoordinate =
        std::min(texcoordSets, m_uiMaxStages) > 0 ? std::min(texcoordSets, m_uiMaxStages) - 1 : 0;
    auto has = [&](uint32_t slot) { return usesMaps && MapHasTexture(texturing, slot); };
    std::vector<uint32_t> decals;
    if (usesMaps && texturing != nullptr)
        for (uint32_t d = 0; d < texturing->GetDecalMapCount(); ++d)
            if (MapHasTexture(texturing, KyTexturingProperty::kFirstDecal + d))
                decals.push_back(KyTexturingProperty::kFirstDecal + d);
    const bool baseSlotHoldsMap = texturing != nullptr && texturing->GetBaseMap() != nullptr;
    // The base map's alpha is worth a stage in every partial pass only if alpha is read at all,
    // there is a base map, and the apply mode does not set its alpha aside.
    const bool reserve = alpha.Sensitive() && baseSlotHoldsMap && applyMode != 1;
    const bool diffuseAlpha = alpha.Sensitive() && applyMode != 0;
    // Light added in a later pass must be weighted as the first pass was. An object blended
    // SRCALPHA/INVSRCALPHA gets SRCALPHA/ONE, so that its added light fades with it; an opaque one
    // gets ONE/ONE.
    const Blend additive{alpha.blended ? alpha.source : static_cast<uint32_t>(D3DBLEND_ONE),
                         D3DBLEND_ONE};
    // The frame buffer is multiplied by the pass's colour: 0 times source plus target times
    // source.
    const Blend multiplying{D3DBLEND_ZERO, D3DBLEND_SRCCOLOR};
    const Blend over{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
    const Blend addOne{D3DBLEND_ONE, D3DBLEND_ONE};

    // 3. Lighting, base, detail and the vertex colour.
    const bool dark = has(KyTexturingProperty::kDark);
    // L counts the lighting layers still to place, in stages, with two for a clipped light. One
    // clipped light, two plain ones and a dark map give 2 + 2 + 1 = 5. M counts base and detail,
    // and A says that the vertex colour is still owed.
    uint32_t L = 2 * static_cast<uint32_t>(m_kClippedLights.size()) +
                 static_cast<uint32_t>(m_kLights.size()) + (dark ? 1 : 0);
    uint32_t M =
        (has(KyTexturingProperty::kBase) ? 1 : 0) + (has(KyTexturingProperty::kDetail) ? 1 : 0);
    bool A = applyMode != 0;
    size_t clippedPlaced = 0, lightsPlaced = 0;
    bool darkPlaced = false;
    uint32_t darkPass = 0;
    bool mapsPlaced = false;
    for (uint32_t guard = 0; (A || L + M > 0) && guard < 64; ++guard) {
        const bool clippedLeft = clippedPlaced < m_kClippedLights.size();
        // W is what the maps need, plus a stage for the vertex colour if no other layer can take
        // it along. With only a base map W is 1, as the base stage multiplies by the vertex colour
        // itself. With two plain lights and a base map it is 2, and the whole needs 4.
        const uint32_t W = M + (A && (clippedLeft || L > 1 || M == 0) ? 1 : 0);
        // The maps must multiply the sum of all the light. That works either in the first pass, if
        // lights and maps fit in together, or in a later multiplying pass once no light is left.
        // More than one clipped light rules out the first way, since a pass can hold just one.
        const bool fit =
            (m_uiClosedPasses == 0 && m_kClippedLights.size() <= 1 && L + W <= m_uiMaxTextures) ||
            (m_uiClosedPasses > 0 && L == 0 && W <= m_uiMaxTextures);
        OpenPass(L == 0 ? multiplying : additive, !fit && reserve, !fit && diffuseAlpha);
        if (m_pkOpenPass == nullptr) break;
        const uint32_t stagesBefore = m_uiStagesInPass;
        // A clipped light goes in first: its clip stage multiplies all that the pass holds so far
        // and would cut off other lights placed before it.
        if (clippedLeft && HasRoom(kEffectStage)) {
            const KyTextureEffect* light = m_kClippedLights[clippedPlaced++];
            PlaceEffect(light);
            StageChange clip;
            clip.colorOp = D3DTOP_MODULATE;
            clip.alphaOp = D3DTOP_SELECTARG2;
            PlaceClip(light, false, clip);
            L = L >= 2 ? L - 2 : 0;
        }
        // The dark map, then the unclipped lights.
        auto lightChange = [&](bool isDark) {
            // Works out how a dark map or light joins the pass: later layers are added, and a lone
            // first one may multiply by the vertex colour. In that case it also clears A, so it
            // should be called only for a layer that is about to be placed.
            StageChange change;
            if (m_uiStagesInPass > 0) {
                change.colorOp = D3DTOP_ADD;
            } else if (A && m_kClippedLights.empty() &&
                       ((isDark && m_kLights.empty()) ||
                        (!isDark && m_kLights.size() == 1 &&
                         (!dark || (darkPlaced && darkPass < m_uiClosedPasses))))) {
                change.colorOp = D3DTOP_MODULATE;
                change.colorArg2 = D3DTA_DIFFUSE;
                change.alphaOp = D3DTOP_SELECTARG2;
                change.alphaArg2 = D3DTA_DIFFUSE;
                A = false;
            }
            return change;
        };
        if (dark && !darkPlaced && HasRoom(kMapStage)) {
            PlaceMap(KyTexturingProperty::kDark, kMapStage, lightChange(true));
            darkPlaced = true;
            darkPass = m_uiClosedPasses;
            --L;
        }
        while (lightsPlaced < m_kLights.size() && HasRoom(kEffectStage)) {
            PlaceEffect(m_kLights[lightsPlaced++], lightChange(false));
            --L;
        }
        if (!fit) {
            // Measured before ClosePass, which may itself add the base alpha stage; that would
            // look like progress. If no layer found room, the loop ends instead of opening more
            // passes in vain.
            const bool placed = m_uiStagesInPass > stagesBefore;
            ClosePass();
            if (!placed) break;
            continue;
        }
        // The maps fit: base, detail, then the vertex colour while owed.
        if (has(KyTexturingProperty::kBase)) {
            StageChange change;
            // If the base map opens the pass it takes a vertex colour still owed along in its own
            // stage, for colour and alpha alike. Otherwise it opens the pass unmodified or
            // multiplies the light already gathered.
            if (m_uiStagesInPass == 0 && A) {
                change.colorOp = change.alphaOp = D3DTOP_MODULATE;
                change.colorArg2 = change.alphaArg2 = D3DTA_DIFFUSE;
                A = false;
            } else if (m_uiStagesInPass == 0) {
                change.colorOp = change.alphaOp = D3DTOP_SELECTARG1;
            } else {
                change.colorOp = D3DTOP_MODULATE;
                // Once the vertex colour is settled and alpha matters, the current alpha is the
                // vertex's, so the base alpha multiplies it. In the other cases the base alpha
                // stands alone.
                change.alphaOp = diffuseAlpha && !A ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
            }
            PlaceMap(KyTexturingProperty::kBase, kMapStage, change);
        }
        if (has(KyTexturingProperty::kDetail)) {
            StageChange change;
            // The doubling makes mid-grey neutral: a detail value of 0.5 gives 2 x 0.5 x c = c,
            // darker texels darken and lighter ones brighten.
            change.colorOp = D3DTOP_MODULATE2X;
            if (m_uiStagesInPass == 0) {
                change.colorArg2 = D3DTA_DIFFUSE;
                change.alphaOp = D3DTOP_MODULATE2X;
                change.alphaArg2 = D3DTA_DIFFUSE;
                A = false;
            }
            PlaceMap(KyTexturingProperty::kDetail, kMapStage, change);
        }
        M = 0;
        mapsPlaced = true;
        if (A) {
            StageChange change;
            // Apply mode 2 multiplies the vertex colour onto the layers before it. In other modes,
            // or as the first stage, it is taken as it is and replaces them.
            change.colorOp = change.alphaOp =
                m_uiStagesInPass > 0 && applyMode == 2 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
            PlaceColor(change);
            A = false;
        }
        L = 0;
    }
    (void)mapsPlaced;

    // 4. Decals.
    size_t decal = 0;
    if (!decals.empty()) {
        // Decals can be blended into the first pass only if its alpha does not matter, the vertex
        // colour plays no part and the device has the operation. A decal that finds no room is not
        // counted as placed and is taken up again by the passes below.
        if (m_bDecalBlending && m_uiClosedPasses == 0 && !alpha.Sensitive() && applyMode == 0) {
            StageChange change;
            change.colorOp = D3DTOP_BLENDTEXTUREALPHA;
            while (decal < decals.size() && PlaceMap(decals[decal], kMapStage, change)) ++decal;
            if (decal < decals.size()) ClosePass();
        } else {
            ClosePass();
        }
        while (decal < decals.size()) {
            OpenPass(over, false, false);
            if (m_pkOpenPass == nullptr) break;
            if (!m_bDecalBlending) {
                StageChange change;
                change.alphaOp = D3DTOP_SELECTARG1;
                PlaceMap(decals[decal++], kMapStage, change);
                ClosePass();
                continue;
            }
            StageChange first;
            first.colorOp = D3DTOP_MODULATE;
            first.colorArg2 = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE;
            first.alphaOp = D3DTOP_SELECTARG1;
            if (!PlaceMap(decals[decal++], kMapStage, first)) break;
            StageChange further;
            further.colorOp = D3DTOP_BLENDTEXTUREALPHA;
            further.alphaOp = D3DTOP_ADD;
            while (decal < decals.size() && PlaceMap(decals[decal], kMapStage, further)) ++decal;
            if (decal < decals.size()) ClosePass();
        }
    }

    // 5. Projected shadows.
    if (!m_kClippedShadows.empty() || !m_kShadows.empty()) {
        // A clipped shadow needs a fresh pass, because its clip stage adds white to everything
        // before it. Plain shadows may go on in an open pass that multiplies or is the first.
        if (!m_kClippedShadows.empty() || !Continues(multiplying)) ClosePass();
        size_t clipped = 0, plain = 0;
        bool continued = m_pkOpenPass != nullptr;
        for (uint32_t guard = 0;
             (clipped < m_kClippedShadows.size() || plain < m_kShadows.size()) && guard < 64;
             ++guard) {
            bool shadowInPass = false;
            const uint32_t before = m_uiStagesInPass;
            if (m_pkOpenPass == nullptr) {
                OpenPass(multiplying, reserve, diffuseAlpha);
                if (m_pkOpenPass == nullptr) break;
                continued = false;
                if (clipped < m_kClippedShadows.size()) {
                    const KyTextureEffect* shadow = m_kClippedShadows[clipped++];
                    PlaceEffect(shadow);
                    StageChange clip;
                    clip.colorOp = D3DTOP_ADD;
                    PlaceClip(shadow, true, clip);
                    shadowInPass = true;
                }
            }
            while (plain < m_kShadows.size() && HasRoom(kEffectStage)) {
                StageChange change;
                // In a fresh pass the first shadow supplies the colour as it is, and the frame
                // buffer does the multiplying. Behind other layers it has to multiply them in the
                // stage.
                if (shadowInPass || continued) change.colorOp = D3DTOP_MODULATE;
                PlaceEffect(m_kShadows[plain++], change);
                shadowInPass = true;
            }
            const bool remain = clipped < m_kClippedShadows.size() || plain < m_kShadows.size();
            const bool placed = m_uiStagesInPass > before;
            if (remain) ClosePass();
            continued = false;
            if (!placed) break;
        }
    }

    // 6. The environment map.
    if (!m_kEnvironmentMaps.empty()) {
        const KyTextureEffect* environment = m_kEnvironmentMaps[0];
        bool gloss = has(KyTexturingProperty::kGloss);
        bool bump = environment->GetCoordinateGenerationType() == 2 &&
                    m_uiBumpOp != D3DTOP_DISABLE && has(KyTexturingProperty::kBump);
        uint32_t needed = 1 + (gloss ? 1 : 0) + (bump ? 1 : 0);
        const uint32_t reserveStage = reserve ? 1 : 0;
        while (needed + reserveStage > m_uiMaxStages && needed + reserveStage > m_uiMaxTextures &&
               needed > 1) {
            if (gloss)
                gloss = false;
            else
                bump = false;
            --needed;
        }
        // The gloss map multiplies all that its pass has gathered, so it may share a pass only
        // with the reflection it is meant to dim; hence the new pass whenever there is one.
        if (gloss || !Continues(addOne) || m_uiStagesLeft < needed || m_uiTexturesLeft < needed)
            ClosePass();
        const bool continued = m_pkOpenPass != nullptr;
        if (!continued) OpenPass(additive, reserve, diffuseAlpha);
        // The bump stage has to come directly before the environment map, because the Direct3D
        // bump operations shift the coordinates of the stage that follows.
        if (bump && m_uiStagesLeft >= 2 && m_uiTexturesLeft >= 2)
            PlaceMap(KyTexturingProperty::kBump, kBumpStage);
        StageChange change;
        if (continued) change.colorOp = D3DTOP_ADD;
        PlaceEffect(environment, change);
        if (gloss) {
            StageChange glossChange;
            glossChange.colorOp = D3DTOP_MODULATE;
            PlaceMap(KyTexturingProperty::kGloss, kMapStage, glossChange);
        }
    }

    // 7. The glow map.
    if (has(KyTexturingProperty::kGlow)) {
        // In an open pass the glow is added by its stage, in a new one by the frame buffer blend.
        // The open pass will do only if it already adds, or is the first, and has room.
        if (m_pkOpenPass != nullptr && (!Continues(addOne) || !HasRoom(kMapStage))) ClosePass();
        StageChange change;
        if (m_pkOpenPass != nullptr)
            change.colorOp = D3DTOP_ADD;
        else
            OpenPass(additive, reserve, diffuseAlpha);
        PlaceMap(KyTexturingProperty::kGlow, kMapStage, change);
    }

    // 8. Fog maps.
    size_t fogMap = 0;
    if (!m_kFogMaps.empty()) {
        if (m_bDecalBlending && m_uiClosedPasses == 0) {
            StageChange change;
            change.colorOp = D3DTOP_BLENDTEXTUREALPHA;
            while (fogMap < m_kFogMaps.size() && PlaceEffect(m_kFogMaps[fogMap], change)) ++fogMap;
            if (fogMap < m_kFogMaps.size()) ClosePass(false);
        } else if (!Continues(over)) {
            ClosePass(false);
        }
        for (; fogMap < m_kFogMaps.size(); ++fogMap) {
            if (m_pkOpenPass != nullptr && !HasRoom(kEffectStage)) ClosePass(false);
            if (m_pkOpenPass == nullptr) OpenPass(over, reserve, diffuseAlpha);
            StageChange change;
            // The fog texture's own alpha becomes the pass's alpha, which the blend uses as the
            // fog's strength. That is why these passes close without the base map's alpha.
            change.alphaOp = D3DTOP_SELECTARG1;
            PlaceEffect(m_kFogMaps[fogMap], change);
            ClosePass(false);
        }
    }

    // 9.
    ClosePass();

    // 10. Fog over several passes: each pass fogs towards black where its
    // blending keeps the scene's fog right, and one more pass adds the fog
    // colour once.
    const uint32_t passes = GetPassCount();
    // A single pass can use the device's fog directly. With several, each would bring in the fog
    // colour again. If f is the unfogged share, passes B and C fogged to black add up to f x (B +
    // C), and the last pass adds (1 - f) x fog colour once.
    if (passes >= 2 && fog != nullptr && fog->GetFog()) {
        m_kFogFlags.assign(passes, false);
        m_kFogFlags[0] = true;
        for (uint32_t p = 1; p < passes; ++p) {
            const Blend blend = m_kPassBlends[p];
            const bool excluded = blend.source == D3DBLEND_SRCCOLOR ||
                                  blend.source == D3DBLEND_INVSRCCOLOR ||
                                  blend.destination == D3DBLEND_INVSRCCOLOR ||
                                  blend.destination == D3DBLEND_DESTCOLOR;
            if (!excluded &&
                (blend.source == D3DBLEND_ZERO || blend.source == D3DBLEND_DESTCOLOR)) {
                // A multiplying pass stays unfogged: the target already holds f x B, and times S
                // that is f x B x S, as wanted. Fogging S as well would apply f twice.
                m_kFogFlags[p] = false;
            } else if (!excluded && (blend.destination == D3DBLEND_ZERO ||
                                     blend.destination == D3DBLEND_SRCCOLOR)) {
                // A pass of this kind takes over the fogging for what was drawn before it, so the
                // earlier flags are withdrawn. Destination ZERO, for instance, discards the
                // earlier result altogether.
                std::fill(m_kFogFlags.begin(), m_kFogFlags.begin() + p, false);
                m_kFogFlags[p] = true;
            } else {
                m_kFogFlags[p] = true;
            }
        }
        for (uint32_t p = 0; p < passes; ++p) {
            KyD3DRenderStateGroup* group =
                GetPass(p) != nullptr ? GetPass(p)->GetOrCreateRenderStateGroup() : nullptr;
            if (group == nullptr) continue;
            group->SetRenderState(D3DRS_FOGENABLE, m_kFogFlags[p] ? 1 : 0, true);
            if (m_kFogFlags[p]) group->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000u, true);
        }
        // The scene's fog colour comes from the render state; the black above was written only to
        // the passes' own groups. The last pass needs the real colour back.
        const uint32_t fogColor = m_pkRenderState->GetRenderState(D3DRS_FOGCOLOR);
        OpenPass(Blend{alpha.source, D3DBLEND_ONE}, false, false);
        if (m_pkOpenPass != nullptr) {
            if (KyD3DRenderStateGroup* group = m_pkOpenPass->GetOrCreateRenderStateGroup()) {
                // With a black surface colour the device's fog leaves only its own share: at f =
                // 0.25 the pass yields 0.75 x fog colour, which the blend adds to the target.
                group->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u, true);
                group->SetRenderState(D3DRS_FOGENABLE, 1, true);
                group->SetRenderState(D3DRS_FOGCOLOR, fogColor, true);
            }
            const bool alphaOn = alpha.blending || alpha.testing;
            const bool withBase = alphaOn && baseSlotHoldsMap && applyMode != 1;
            StageChange change;
            change.colorOp = D3DTOP_SELECTARG1;
            change.colorArg1 = D3DTA_TFACTOR;
            // The fog pass must have the same alpha as the object, or it would tint pixels that
            // the alpha test rejected or blending left clear. Depending on the apply mode and base
            // map that is base times vertex alpha, one of the two alone, or the vertex alpha.
            if (alphaOn && applyMode != 0) {
                change.alphaOp = withBase ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
                change.alphaArg2 = D3DTA_DIFFUSE;
            } else {
                change.alphaOp = D3DTOP_SELECTARG1;
                change.alphaArg1 = withBase ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
            }
            if (withBase)
                PlaceMap(KyTexturingProperty::kBase, kMapStage, change);
            else
                PlaceColor(change);
            // Keeps one flag per pass, now that the fog pass has joined the list.
            m_kFogFlags.push_back(true);
            ClosePass(false);
        }
    }
    // The property is borrowed from the call context for the length of the build. With the pointer
    // cleared, PlaceMap refuses until the next object sets it.
    m_pkTexturing = nullptr;
    return 0;
}
