// The shadow-write materials: descriptors, the pass, the declaration, the
// vertex and pixel graphs and the fallback.
#include "engine/main/shadows/materials/KyShadowWriteMaterial.h"

#include <algorithm>
#include <new>

#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyShadowWriteFragments.h"

using WMD = KyStandardMaterialDescriptor;
using WVD = KyStandardVertexProgramDescriptor;
using WPD = KyStandardPixelProgramDescriptor;

// Renders shadow casters into directional, point and spot shadow maps, with one small class per
// light kind over a shared base. A draw is first reduced to a material descriptor: transform,
// alpha test, base map and technique slot. That descriptor becomes a single pass, from whose
// vertex and pixel descriptors the two program graphs are assembled out of library fragments. The
// slot has to resolve to a technique before a pass exists, since the technique's ID picks the
// write fragment that ends the pixel graph. The light kind decides which depth value travels
// between the two programs.
const KyRTTI KyDirectionalShadowWriteMaterial::ms_RTTI("KyDirectionalShadowWriteMaterial",
                                                        &KyFragmentMaterial::ms_RTTI);
const KyRTTI KyPointShadowWriteMaterial::ms_RTTI("KyPointShadowWriteMaterial", &KyFragmentMaterial::ms_RTTI);
const KyRTTI KySpotShadowWriteMaterial::ms_RTTI("KySpotShadowWriteMaterial", &KyFragmentMaterial::ms_RTTI);

namespace {

// Indexed by light kind, so the order has to follow the KyShadowTechnique kinds. The constructors
// and FallbackPlainCaster read the same table, which keeps the name a material is built with equal
// to the name the fallback looks up.
const char* const kWriteMaterialNames[KyShadowTechnique::kLightKinds] = {
    "KyDirShadowWriteMat", "KyPointShadowWriteMat", "KySpotShadowWriteMat"};

// The first library is the kind's own, made here; the material keeps a
// reference of its own so the write fragment can be looked up in order.
KyMaterialNodeLibrary* OwnLibrary(uint32_t lightKind) { return KyShadowWriteFragments::CreateLibrary(lightKind); }

}  // namespace

// ==== Life ==================================================================

KyShadowWriteMaterial::KyShadowWriteMaterial(uint32_t lightKind, const char* name, uint16_t pixelVersion,
                                             bool setUpCaches)
    : KyStandardMaterial(OwnLibrary(lightKind), KyFixedString(name), kVertexVersion, 0, pixelVersion,
                         setUpCaches),
      m_uiLightKind(lightKind) {
    // The own library is the base's first; the standard library follows it.
    m_spOwnLibrary = KyShadowWriteFragments::CreateLibrary(lightKind);
    // A library that cannot be created is not added, and the material then works with its own
    // library alone.
    m_spStandardLibrary = KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
    if (m_spStandardLibrary) AddNodeLibrary(m_spStandardLibrary);
}

KyShadowWriteMaterial::~KyShadowWriteMaterial() = default;

KyDirectionalShadowWriteMaterial::KyDirectionalShadowWriteMaterial(bool setUpCaches)
    : KyShadowWriteMaterial(KyShadowTechnique::kDirectional, kWriteMaterialNames[0], 5, setUpCaches) {}
KyPointShadowWriteMaterial::KyPointShadowWriteMaterial(bool setUpCaches)
    : KyShadowWriteMaterial(KyShadowTechnique::kPoint, kWriteMaterialNames[1], 5, setUpCaches) {}
KySpotShadowWriteMaterial::KySpotShadowWriteMaterial(bool setUpCaches)
    : KyShadowWriteMaterial(KyShadowTechnique::kSpot, kWriteMaterialNames[2], 6, setUpCaches) {}

const char* KyShadowWriteMaterial::GetMaterialName(uint32_t lightKind) {
    return lightKind < KyShadowTechnique::kLightKinds ? kWriteMaterialNames[lightKind] : nullptr;
}

// Null comes back both for an unknown kind and when the allocation fails, because the nothrow form
// of new reports failure that way. Callers have to test the result.
KyShadowWriteMaterial* KyShadowWriteMaterial::Create(uint32_t lightKind, bool setUpCaches) {
    switch (lightKind) {
        case KyShadowTechnique::kDirectional: return new (std::nothrow) KyDirectionalShadowWriteMaterial(setUpCaches);
        case KyShadowTechnique::kPoint: return new (std::nothrow) KyPointShadowWriteMaterial(setUpCaches);
        case KyShadowTechnique::kSpot: return new (std::nothrow) KySpotShadowWriteMaterial(setUpCaches);
        default: return nullptr;
    }
}

// ==== Descriptors and the pass =============================================

bool KyShadowWriteMaterial::GenerateDescriptor(const KyRenderObject* geometry, const KyPropertyState* properties,
                                               const KyDynamicEffectState* effects,
                                               KyMaterialDescriptor& descriptor) const {
    if (properties == nullptr || descriptor.GetWordCount() < WMD::kWordCount) return false;
    // Fields that no branch below sets have to read 0: a rigid caster does not write TRANSFORM,
    // and one without a usable base map does not write BASEMAPCOUNT.
    std::fill_n(descriptor.GetWords(), descriptor.GetWordCount(), 0u);
    descriptor.SetName(WMD::kClassName);
    WMD d(descriptor);
    using Q = KyMaterialGeometryQueries;
    // Skinning wins if the geometry asks for both options. BuildWriteDeclaration reads the values
    // 1 and 3 again; 0, left by the clearing, is the plain transform.
    if (Q::RequiresOption(geometry, "TRANSFORM_SKINNED"))
        d.SetField(WMD::TRANSFORM, 1);
    else if (Q::RequiresOption(geometry, "TRANSFORM_INSTANCED"))
        d.SetField(WMD::TRANSFORM, 3);

    KyProperty* alphaProperty = properties->GetAt(KyProperty::kAlpha);
    const auto* alpha = alphaProperty != nullptr && alphaProperty->GetRTTI()->IsKindOf(&KyAlphaProperty::ms_RTTI)
                            ? static_cast<const KyAlphaProperty*>(alphaProperty)
                            : nullptr;
    // Test mode 0 counts as no test even when testing is switched on; such a caster is handled as
    // opaque.
    const bool alphaTested = alpha != nullptr && alpha->GetAlphaTesting() && alpha->GetTestMode() != 0;
    d.SetField(WMD::ALPHATEST, alphaTested ? 1 : 0);
    KyProperty* texturingProperty = properties->GetAt(KyProperty::kTexturing);
    const auto* texturing =
        texturingProperty != nullptr && texturingProperty->GetRTTI()->IsKindOf(&KyTexturingProperty::ms_RTTI)
            ? static_cast<const KyTexturingProperty*>(texturingProperty)
            : nullptr;
    // Texture fields are filled for alpha-tested casters alone. Opaque casters leave them 0
    // whatever textures they carry, so meshes that differ just in their maps do not end up with
    // different descriptors.
    if (texturing != nullptr && alpha != nullptr && alphaTested) {
        d.SetField(WMD::APPLYMODE, texturing->GetApplyMode() != 0 ? 1 : 0);
        bool anyCoordinates = false;
        for (uint32_t set = 0; set < 8 && !anyCoordinates; ++set)
            anyCoordinates = Q::HasStream(geometry, KyFixedString("TEXCOORD"), set);
        // Only the base map's alpha decides what is cut away.
        const KyTexturingProperty::Map* base = texturing->GetMap(KyTexturingProperty::kBase);
        // Index 7 is the last of the eight sets probed above. A base map on set 3 stores 3 in slot
        // 0 while UVSETCOUNT is 1: the count sizes the vertex declaration, the slot names the set
        // to read.
        if (anyCoordinates && base != nullptr && base->GetTexture() != nullptr && base->GetTextureIndex() <= 7) {
            d.SetField(WMD::BASEMAPCOUNT, 1);
            d.SetSlot(0, base->GetTextureIndex(), base->GetTextureTransform() != nullptr);
            d.SetField(WMD::UVSETCOUNT, 1);
        }
    }

    // The largest slot among the techniques of the lights' active generators.
    uint32_t slot = 0;
    for (const KyDynamicEffectState::ListNode* node = effects != nullptr ? effects->GetLights() : nullptr;
         node != nullptr; node = node->next) {
        const KyDynamicEffect* light = node->effect;
        if (light == nullptr) continue;
        const KyShadowGenerator* generator = light->GetShadowGenerator();
        if (generator == nullptr || !generator->GetActive() || generator->GetShadowTechnique() == nullptr) continue;
        const uint16_t techniqueSlot = generator->GetShadowTechnique()->GetActiveSlot();
        // Slots beyond the manager's range are ignored, not clamped. Two lights with valid slots 1
        // and 3 give 3, whatever their order in the list.
        if (techniqueSlot < KyShadowManager::kActiveTechniqueSlots) slot = std::max<uint32_t>(slot, techniqueSlot);
    }
    // The slot is stored, not the technique. GeneratePassDescriptors asks the manager about it
    // later, so the slot must still belong to the same technique by then.
    d.SetField(WMD::SHADOWTECHNIQUESLOT, slot);
    return true;
}

// Fills pass 0 and returns 0 on success. Both failure codes are returned before a pass is touched
// and with passCount already 0, so a caller that looks at the count alone sees that there is
// nothing to draw.
uint32_t KyShadowWriteMaterial::GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                                        KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                                        uint32_t& passCount) {
    passCount = 0;
    // The name is compared because the words themselves carry no type: a descriptor filled by
    // another material would be read with the wrong field layout.
    if (descriptor == nullptr || !(descriptor->GetName() == KyFixedString(WMD::kClassName)) ||
        descriptor->GetWordCount() < WMD::kWordCount || passes.empty() || maxPasses == 0)
        return 8;
    WMD d(*descriptor);
    uint32_t techniqueID = 0;
    // Trades the slot for the technique's ID. The pixel descriptor has to carry the ID, since
    // GeneratePixelGraph hands that field to CopyWriteFragment to find the write fragment.
    if (!KyShadowWriteFragments::GetActiveTechniqueID(KyShadowManager::Get(), d.GetField(WMD::SHADOWTECHNIQUESLOT),
                                                      techniqueID))
        return kNoTechnique;
    KyFragmentMaterialPass& pass = passes[0];
    pass.vertexDescriptor.SetName("KyStandardVertexProgramDescriptor");
    pass.pixelDescriptor.SetName("KyStandardPixelProgramDescriptor");
    // The setters below change just their own fields, so words left from an earlier use of the
    // pass would otherwise select a different program.
    std::fill_n(pass.vertexDescriptor.GetWords(), pass.vertexDescriptor.GetWordCount(), 0u);
    std::fill_n(pass.pixelDescriptor.GetWords(), pass.pixelDescriptor.GetWordCount(), 0u);
    pass.shaderOption = true;
    pass.resetObjectOffsets = true;
    pass.objectOffsets.clear();
    WVD v(pass.vertexDescriptor.GetWords(), pass.vertexDescriptor.GetWordCount());
    WPD p(pass.pixelDescriptor.GetWords(), pass.pixelDescriptor.GetWordCount());
    p.SetField(WPD::APPLYMODE, d.GetField(WMD::APPLYMODE));
    p.SetField(WPD::BASEMAPCOUNT, d.GetField(WMD::BASEMAPCOUNT));
    p.SetField(WPD::ALPHATEST, d.GetField(WMD::ALPHATEST));
    p.SetField(WPD::SHADOWTECHNIQUE, techniqueID);
    v.SetField(WVD::TRANSFORM, d.GetField(WMD::TRANSFORM));
    uint32_t sets[12] = {};
    bool transforms[12] = {};
    const uint32_t slots = std::min(d.GetMapCount(), 12u);
    for (uint32_t s = 0; s < slots; ++s) {
        sets[s] = d.GetSlotUVSet(s);
        transforms[s] = d.GetSlotTransform(s);
    }
    // Takes both descriptors together, because the coordinates the vertex graph writes are the
    // ones the pixel graph reads. Changing one side alone would break that match.
    CompactTexCoordSets(v, p, sets, transforms, slots);
    passCount = 1;
    return 0;
}

KyShader* KyShadowWriteMaterial::CreateShader(KyMaterialDescriptor* descriptor) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return nullptr;
    KyPointer<KyShaderDesc> description = new (std::nothrow) KyShaderDesc();
    if (!description || !description->AddDescription(descriptor)) return nullptr;
    return renderer->CreateShadowWriteShader(description);
}

// Lays out the vertex input and returns a declaration whose reference belongs to the caller. One
// refused entry makes the whole result null, so a partly filled declaration does not get out.
KyShaderDeclaration* KyShadowWriteMaterial::BuildWriteDeclaration(KyMaterialDescriptor& descriptor) const {
    if (descriptor.GetWordCount() < WMD::kWordCount) return nullptr;
    WMD d(descriptor);
    const uint32_t transform = d.GetField(WMD::TRANSFORM);
    const bool instanced = transform == 3;
    // Eight coordinate sets are the ceiling. With instancing the three rows use up three of them,
    // which gives the limit of five below: 3 + 5 = 8.
    const uint32_t uvSets = std::min(d.GetField(WMD::UVSETCOUNT), 8u);
    // Three instance rows take texture coordinates 0-2 of the second stream.
    if (instanced && uvSets > 5) return nullptr;
    KyPointer<KyShaderDeclaration> declaration = KyShaderDeclaration::Create(15, instanced ? 2 : 1);
    if (!declaration) return nullptr;
    enum : uint32_t { kTwoFloats = 1, kThreeFloats = 2, kFourFloats = 3, kIndices = 5 };
    bool ok = declaration->SetEntryByKind(0, 0, kThreeFloats, 0);
    if (transform == 1)
        ok = ok && declaration->SetEntryByKind(1, 8, kThreeFloats, 0) && declaration->SetEntryByKind(2, 9, kIndices, 0);
    if (instanced)
        for (uint32_t row = 0; row < 3; ++row)
            ok = ok && declaration->SetEntryByKind(row, static_cast<int32_t>(24 + row), kFourFloats, 1);
    const uint32_t first = transform == 1 ? 3 : 1;
    const uint32_t offset = instanced ? 3 : 0;
    // A skinned caster with one set gets entry 3 with kind 12, since position, weights and indices
    // hold entries 0 to 2. An instanced caster with two sets gets entries 1 and 2 with kinds 15
    // and 16, past the coordinates kept for the instance rows.
    for (uint32_t n = 0; n < uvSets && ok; ++n)
        ok = declaration->SetEntryByKind(first + n, static_cast<int32_t>(12 + offset + n), kTwoFloats, 0);
    if (!ok) return nullptr;
    // Detach gives up the local pointer's reference without releasing it, and
    // CreateShaderDeclaration takes it over with Adopt. Each needs the other to keep the count
    // right.
    return declaration.Detach();
}

bool KyShadowWriteMaterial::CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                                    const KyFragmentMaterialPassArray&, uint32_t) {
    if (shader == nullptr || descriptor == nullptr) return false;
    KyPointer<KyShaderDeclaration> declaration =
        KyPointer<KyShaderDeclaration>::Adopt(BuildWriteDeclaration(*descriptor));
    // A skinned caster is placed from its bind pose on the device.
    return declaration &&
           shader->CreateSemanticAdapterTable(declaration, WMD(*descriptor).GetField(WMD::TRANSFORM) == 1);
}

// Rebuilds a failed pass as a plain caster. The light kind is a template argument because the
// callback is handed no material and needs the kind to look one up by name.
template <uint32_t Kind>
bool KyShadowWriteMaterial::FallbackPlainCaster(KyMaterialDescriptor* descriptor, uint32_t, uint32_t passIndex,
                                                KyFragmentMaterialPassArray& passes, uint32_t, uint32_t& passCount,
                                                uint32_t& state) {
    if (state != 0 || !KyFragmentMaterial::GetLockProgramCache() || descriptor == nullptr ||
        descriptor->GetWordCount() < WMD::kWordCount || passIndex >= passes.size())
        return false;
    // Set ahead of the steps that can fail, so a failed attempt also uses up the single try and
    // the fallback cannot run again on its own output.
    state = 1;
    KyFragmentMaterialPass& failed = passes[passIndex];
    std::fill_n(failed.vertexDescriptor.GetWords(), failed.vertexDescriptor.GetWordCount(), 0u);
    std::fill_n(failed.pixelDescriptor.GetWords(), failed.pixelDescriptor.GetWordCount(), 0u);
    KyPointer<KyMaterialDescriptor> plain = new (std::nothrow) KyMaterialDescriptor(WMD::kWordCount);
    if (!plain) return false;
    plain->SetName(WMD::kClassName);
    WMD to(*plain);
    // Skinning is the one setting carried over, because a skinned mesh drawn without its bones
    // would cast the shadow of the wrong pose. Alpha test and base map are not copied, so a
    // cut-out caster writes its full surface.
    if (WMD(*descriptor).GetField(WMD::TRANSFORM) == 1) to.SetField(WMD::TRANSFORM, 1);
    // The lookup goes by name, so class and light kind are both confirmed before use. A null
    // result is caught as well, since dynamic_cast of null gives null.
    auto* material = dynamic_cast<KyShadowWriteMaterial*>(KyMaterial::GetMaterial(kWriteMaterialNames[Kind]));
    if (material == nullptr || material->GetLightKind() != Kind) return false;
    uint32_t generated = 0;
    material->GeneratePassDescriptors(plain, passes, 1, generated);
    passCount = generated;
    return true;
}

void KyShadowWriteMaterial::AddDefaultFallbacks() {
    switch (m_uiLightKind) {
        case KyShadowTechnique::kDirectional: AddFallback(&FallbackPlainCaster<KyShadowTechnique::kDirectional>); break;
        case KyShadowTechnique::kPoint: AddFallback(&FallbackPlainCaster<KyShadowTechnique::kPoint>); break;
        default: AddFallback(&FallbackPlainCaster<KyShadowTechnique::kSpot>); break;
    }
}

void KyShadowWriteMaterial::PrecacheCommonPrograms() {
    // Covers the rigid and the skinned plain caster, the same two transforms FallbackPlainCaster
    // can ask for.
    for (uint32_t transform : {0u, 1u}) {
        KyPointer<KyMaterialDescriptor> descriptor = new (std::nothrow) KyMaterialDescriptor(WMD::kWordCount);
        if (!descriptor) return;
        descriptor->SetName(WMD::kClassName);
        WMD(*descriptor).SetField(WMD::TRANSFORM, transform);
        GetShaderForDescriptor(descriptor);
    }
}

// ==== Graphs ================================================================

bool KyShadowWriteMaterial::GenerateVertexGraph(KyFragmentMaterialContext& context,
                                                KyBitfieldDescriptor& descriptor) {
    if (descriptor.GetWordCount() < WVD::kWordCount) return false;
    WVD v(descriptor.GetWords(), descriptor.GetWordCount());
    if (m_uiLightKind == KyShadowTechnique::kPoint) context.configurator->SetDescription(v.ToString().GetText());
    if (!CreateContextNodes(context, KyGPUProgram::kVertexProgram)) return false;
    VertexValues values;
    if (!HandleVertexPosition(context, v, values)) return false;
    KyMaterialResource* results[12] = {};
    uint32_t count = 0;
    if (!AddPassThroughTexCoords(context, v, results, count)) return false;
    // Null entries are skipped and do not count as a failure. The second bound keeps the loop
    // inside the 12 entries of results.
    for (uint32_t n = 0; n < count && n < 12; ++n)
        if (results[n] != nullptr && !WriteOutput(context, results[n], GetTexCoordSetName(n).GetText(), "TexCoord"))
            return false;
    return true;
}

// Runs in data order: the transform fills worldPosition, which the projection and, for point
// lights, the view vector then take as input. The values object carries each result to the next
// step.
bool KyShadowWriteMaterial::HandleVertexPosition(KyFragmentMaterialContext& context, WVD& v, VertexValues& values) {
    if (!AddPositionTransform(context, v.GetField(WVD::TRANSFORM), values) || values.worldPosition == nullptr ||
        !HandleViewProjection(context, values) || values.projected == nullptr)
        return false;
    if (m_uiLightKind == KyShadowTechnique::kPoint && !HandleViewVector(context, values)) return false;
    if (!WriteOutput(context, values.projected, "PosProjected", "Position", "World")) return false;
    if (v.GetField(WVD::OUTPUTWORLDPOS)) {
        context.outputs->AddOutputResource("float4", "TexCoord", "", "WorldPos");
        if (!WriteOutput(context, values.worldPosition, "WorldPos", "TexCoord")) return false;
    }
    return true;
}

// Leaves the value for the position output in values.projected. For directional and spot lights
// that is the second output of a tee, because the same projection also has to leave as a texture
// coordinate; a point light returns before the tee, as its depth travels in the view vector.
bool KyShadowWriteMaterial::HandleViewProjection(KyFragmentMaterialContext& context, VertexValues& values) {
    KyMaterialNode* projection = AddFragment(context, "ProjectPositionWorldToProj");
    if (projection == nullptr || !Bind(context, Predefined(context, "ViewProj"), projection, "ViewProjection") ||
        !Bind(context, values.worldPosition, projection, "WorldPosition"))
        return false;
    values.projected = Output(projection, "ProjPos");
    if (m_uiLightKind == KyShadowTechnique::kPoint) return values.projected != nullptr;
    // Directional and spot maps read the projected depth in the pixel stage:
    // it travels there as a texture coordinate.
    KyMaterialNode* tee = AddFragment(context, "TeeFloat4");
    if (tee == nullptr || !Bind(context, values.projected, tee, "Input") ||
        !WriteOutput(context, Output(tee, "Output1"), "WorldPosProjected", "TexCoord", "World"))
        return false;
    values.projected = Output(tee, "Output2");
    return values.projected != nullptr;
}

// Needs worldPosition, so the position transform must have run. The output name WorldViewVector
// has to stay equal to the input name GeneratePixelGraph requests for point lights.
bool KyShadowWriteMaterial::HandleViewVector(KyFragmentMaterialContext& context, VertexValues& values) {
    KyMaterialNode* view = AddFragment(context, "CalculateViewVector");
    if (view == nullptr || !Bind(context, values.worldPosition, view, "WorldPos") ||
        !Bind(context, Predefined(context, "EyePos"), view, "CameraPos"))
        return false;
    values.viewVector = Output(view, "WorldViewVector");
    return values.viewVector != nullptr &&
           WriteOutput(context, values.viewVector, "WorldViewVector", "TexCoord", "World");
}

bool KyShadowWriteMaterial::GeneratePixelGraph(KyFragmentMaterialContext& context,
                                               KyBitfieldDescriptor& descriptor) {
    if (descriptor.GetWordCount() < WPD::kWordCount) return false;
    WPD p(descriptor.GetWords(), descriptor.GetWordCount());
    if (!CreateContextNodes(context, KyGPUProgram::kPixelProgram)) return false;
    // The write fragment first: without it there is nothing to build.
    KyMaterialNodeLibrary* const libraries[] = {m_spOwnLibrary, m_spStandardLibrary};
    // The own library is listed ahead of the standard one. The argument 2 is the length of the
    // array and has to change with it.
    KyPointer<KyMaterialNode> writer = KyShadowWriteFragments::CopyWriteFragment(
        KyShadowManager::Get(), p.GetField(WPD::SHADOWTECHNIQUE), m_uiLightKind, libraries, 2);
    if (!writer) return false;
    const bool point = m_uiLightKind == KyShadowTechnique::kPoint;
    // The projected position itself is no pixel input (a Direct3D 9 pixel
    // program cannot read POSITION); the depth comes as a texture coordinate.
    const char* depthName = point ? "WorldViewVector" : "WorldPosProjected";
    // Name, type and semantic have to agree with what the vertex graph writes. A null result is
    // caught further down, just before the writer is bound.
    KyMaterialResource* depth = ProgramInput(context, depthName, point ? "float3" : "float4", "TexCoord", "World");
    PixelValues values;
    if (!AddPixelTexCoordInputs(context, p, values)) return false;
    // Both fields are needed: an alpha-tested caster without a usable base map has ALPHATEST 1 and
    // BASEMAPCOUNT 0. It is written as if opaque, since there is no opacity to test.
    if (p.GetField(WPD::ALPHATEST) && p.GetField(WPD::BASEMAPCOUNT)) {
        KyMaterialResource *unused = nullptr, *opacity = nullptr;
        if (!AddTextureMap(context, kBaseMap, 0, 4, GetTexCoordResourceForMap(kBaseMap, p, values.texCoords,
                                                                              values.uvSetCount),
                           nullptr, nullptr, unused, opacity) ||
            opacity == nullptr)
            return false;
        // The compare function and reference value arrive as uniforms, not as literals, so casters
        // with different thresholds do not need different programs.
        KyMaterialNode* test = AddFragment(context, "ApplyAlphaTest");
        if (test == nullptr || !Bind(context, Predefined(context, "AlphaTestFunction"), test, "AlphaTestFunction") ||
            !Bind(context, Predefined(context, "AlphaTestRef"), test, "AlphaTestRef") ||
            !Bind(context, opacity, test, "AlphaTestValue"))
            return false;
    }
    KyMaterialResource* color = context.outputs->AddInputResource("float4", "Color", "", "Color");
    // depthName serves twice, as the program input and as the input name on the writer. A write
    // fragment therefore has to call its input WorldViewVector for point lights and
    // WorldPosProjected for the other kinds, or the binding fails the graph.
    if (color == nullptr || depth == nullptr || !context.configurator->AddNode(writer) ||
        !Bind(context, depth, writer, depthName))
        return false;
    KyMaterialResource* written = Output(writer, "OutputColor");
    return written != nullptr && context.configurator->AddBinding(written, color);
}
