// The game's fragment materials: the steps each replaces.
#include "game/presentation/materials/GameMaterials.h"

#include "engine/main/materials/KyGPUProgram.h"
#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "game/presentation/materials/GameFragmentLibrary.h"

using PD = KyStandardPixelProgramDescriptor;
using VD = KyStandardVertexProgramDescriptor;

// Builds the shader graphs of five materials that derive from the standard material and override
// only the steps in which they differ. The constructors register the node libraries from which
// AddFragment later takes nodes by name. Graph steps then join nodes with Bind and Output, passing
// their intermediate results along in VertexValues and PixelValues. A step reads the current
// colour, normal or opacity there and stores its own output in the same place, so the order of
// steps decides the result. A step that returns false ends the build of that graph.
const KyRTTI AlphaMaskMaterial::ms_RTTI("AlphaMaskMaterial", &KyStandardMaterial::ms_RTTI);
const KyRTTI CrowdMaterial::ms_RTTI("CrowdMaterial", &KyStandardMaterial::ms_RTTI);
const KyRTTI TQGlowMaterial::ms_RTTI("TQGlowMaterial", &KyStandardMaterial::ms_RTTI);
const KyRTTI TQAlphaTestFadeMaterial::ms_RTTI("TQAlphaTestFadeMaterial", &KyStandardMaterial::ms_RTTI);
const KyRTTI TQBackGroundBoardMaterial::ms_RTTI("TQBackGroundBoardMaterial", &KyStandardMaterial::ms_RTTI);

namespace {

// The standard fragments first, so names both libraries hold resolve to
// the standard nodes; the game fragments after them when asked.
template <typename Material>
void AddLibraries(Material& material, bool gameFragments) {
    // Called from the constructors, so the libraries are in place before a graph asks for its
    // first fragment.
    material.AddNodeLibrary(KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary());
    if (gameFragments) material.AddNodeLibrary(TQCreateGameFragmentLibrary());
    material.AddDefaultFallbacks();
}

}  // namespace

// ===========================================================================
// AlphaMaskMaterial
// ===========================================================================

AlphaMaskMaterial::AlphaMaskMaterial()
    : KyStandardMaterial(nullptr, KyFixedString(kName), 0x1C01, 1, 0x2301, true) {
    // The mask steps below need ComputePlanarCoordinates and MultiplyAlphaMask, which the game
    // library also holds.
    AddLibraries(*this, true);
}

// Adds one float3 input for the planar coordinates behind the inputs the standard step has made.
// BuildVertexOutputs writes the matching output under the same name and semantic, so a change to
// one side needs the same change on the other.
bool AlphaMaskMaterial::AddPixelTexCoordInputs(KyFragmentMaterialContext& context, PD& p,
                                               PixelValues& values) {
    if (!KyStandardMaterial::AddPixelTexCoordInputs(context, p, values)) return false;
    // The standard inputs already carry the planar coordinates for a
    // horizontal fade; one input serves both.
    if (p.GetField(PD::HORFADE)) return true;
    // The first free slot follows the UV sets and the projected coordinates: with 2 sets and 1
    // projected entry it is slot 3. The standard step must have run first, as it settles both
    // counts.
    uint32_t at = values.uvSetCount + values.projectedCount;
    // Slot 11 is the last one accepted; a material that has used twelve already fails here instead
    // of writing past that range.
    if (at >= 12) return false;
    values.texCoords[at] = ProgramInput(context, "PlanarTex", "float3", "TexCoord");
    // AddHorizontalFade finds the input again through this index. The two counts stay as they
    // were, so the extra slot is not taken for a UV set.
    context.planarTexIndex = static_cast<int32_t>(at);
    return values.texCoords[at] != nullptr;
}

// The vertex side of the planar coordinates. It runs the standard outputs first, because the
// projected position it feeds to the fragment is taken from the same values.
bool AlphaMaskMaterial::BuildVertexOutputs(KyFragmentMaterialContext& context, VD& v, VertexValues& values) {
    if (!KyStandardMaterial::BuildVertexOutputs(context, v, values)) return false;
    // With this field set the standard step has already written the planar coordinates, and a
    // second output of that name would clash with it.
    if (v.GetField(VD::OUTPUTPLANARTEX)) return true;
    KyMaterialNode* planar = AddFragment(context, "ComputePlanarCoordinates");
    return Bind(context, values.projected, planar, "ProjPos") &&
           WriteOutput(context, Output(planar, "PlanarTex"), "PlanarTex", "TexCoord");
}

// Multiplies the opacity by a mask from the first shader map, laid over the screen through the
// planar coordinates. Without that map, or without a planar input (index below 0), it succeeds and
// leaves the opacity as it was.
bool AlphaMaskMaterial::AddHorizontalFade(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    if (!IsMapPresent(kFirstShaderMap, p) || context.planarTexIndex < 0) return true;
    KyFixedString name;
    uint32_t index = 0;
    if (!GetMapSamplerName(kFirstShaderMap, name, index)) return false;
    // A projecting sample is needed because the planar coordinates still carry w undivided.
    KyMaterialNode* sample = AddFragment(context, "TextureRGBProjectSample");
    KyMaterialResource* sampler = AddTextureSampler(context, name, 0, index, 0);
    KyMaterialNode* mask = AddFragment(context, "MultiplyAlphaMask");
    // A material with no opacity so far counts as opaque, so the mask alone decides: red 0.25
    // gives 0.25. With an opacity of 0.5 the same texel gives 0.125.
    KyMaterialResource* opacity =
        values.colors.opacity != nullptr ? values.colors.opacity : Constant(context, "float", "(1.0)");
    if (sampler == nullptr || !Bind(context, values.texCoords[context.planarTexIndex], sample, "TexCoord") ||
        !Bind(context, sampler, sample, "Sampler") ||
        !Bind(context, Constant(context, "bool", "(false)"), sample, "Saturate") ||
        !Bind(context, Output(sample, "ColorOut"), mask, "Color") || !Bind(context, opacity, mask, "Alpha"))
        return false;
    ++values.mapsHandled;
    // Later steps read the opacity from here, so they work on the masked value.
    values.colors.opacity = Output(mask, "Output");
    return values.colors.opacity != nullptr;
}

// ===========================================================================
// CrowdMaterial
// ===========================================================================

CrowdMaterial::CrowdMaterial() : KyStandardMaterial(nullptr, KyFixedString(kName), 0x1C28, 40, 0x2329, true) {
    AddLibraries(*this, true);
}

// Lets the standard material fill in the passes, then forces the blend state of the first one.
uint32_t CrowdMaterial::GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                                KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                                uint32_t& passCount) {
    const uint32_t result = KyStandardMaterial::GeneratePassDescriptors(descriptor, passes, maxPasses, passCount);
    // An error code, or a list with no pass, goes back untouched; passes[0] may be used only after
    // this check.
    if (result != 0 || passCount == 0) return result;
    // The cards overlap: every pass blends by source alpha, whatever the
    // object's alpha property says.
    KyFragmentMaterialPass& pass = passes[0];
    pass.sourceBlend = 6;
    pass.destinationBlend = 7;
    // The override goes with the two blend factors above: it makes the pass's own state count in
    // place of the object's property.
    pass.overrideBlending = true;
    pass.blendingEnabled = true;
    return result;
}

// Replaces the standard map step as a whole, so only the base map, one decal and the normal map
// are drawn. Base and decal are blended by an amount taken from a texture coordinate, for colour
// and opacity alike. The base map is required: without it the step fails.
bool CrowdMaterial::AddTextureMaps(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    values.mapsHandled = 0;
    if (!IsMapPresent(kBaseMap, p)) return false;
    // Kept in a variable because the normal map further down is sampled at the same coordinates.
    KyMaterialResource* baseCoordinate = GetTexCoordResourceForMap(kBaseMap, p, values.texCoords, values.uvSetCount);
    KyMaterialResource *base = nullptr, *baseOpacity = nullptr;
    if (!AddTextureMap(context, kBaseMap, 0, 0, baseCoordinate, nullptr, nullptr, base, baseOpacity)) return false;
    ++values.mapsHandled;
    // A map that yields no opacity counts as fully opaque, so the blend below has a value at both
    // ends.
    if (baseOpacity == nullptr) baseOpacity = Constant(context, "float", "(1.0)");
    // The blend amount: the second coordinate set's first component when
    // there is one, else the first set's.
    // The lerp's amount is a float: the set's first component is taken.
    KyMaterialResource* amount = values.uvSetCount >= 2 ? values.texCoords[1] : values.texCoords[0];
    // There is nothing to blend by when the mesh brings no coordinate set.
    if (amount == nullptr) return false;
    // However high the count, one decal is drawn: a count of 3 still adds a single sample and
    // raises mapsHandled by one.
    if (p.GetField(PD::DECALMAPCOUNT) != 0) {
        // The decal is sampled at the coordinates of the third decal slot.
        const int32_t set = GetMapUVSet(kFirstDecalMap + 2, p);
        // Only sets that were filled in may be used. With 2 sets the valid indices are 0 and 1; an
        // index of 2, or a negative one, gives a null coordinate instead of reading another kind
        // of input.
        KyMaterialResource* decalCoordinate =
            set >= 0 && static_cast<uint32_t>(set) < values.uvSetCount ? values.texCoords[set] : nullptr;
        KyMaterialResource *decal = nullptr, *decalOpacity = nullptr;
        KyFixedString name;
        uint32_t index = 0;
        // The texture itself comes from the first decal slot, so sampler and coordinates belong to
        // different slots on purpose of the lookup above; keep the two apart when slots are
        // renumbered.
        if (!GetMapSamplerName(kFirstDecalMap, name, index) ||
            !AddTextureSample(context, name, index, 0, 0, decalCoordinate, nullptr, nullptr, decal, decalOpacity))
            return false;
        ++values.mapsHandled;
        if (decalOpacity == nullptr) decalOpacity = Constant(context, "float", "(1.0)");
        // Both blends take decal, base and amount in the same order. Swapping the ends in one of
        // them would let the opacity run against the colour.
        if (!InsertLerp(context, decal, base, amount, values.textureColor) ||
            !InsertLerp(context, decalOpacity, baseOpacity, amount, values.colors.opacity))
            return false;
    } else {
        // With no decal the base colour stays unblended, and a constant zero takes the decal's
        // place in the opacity blend. The amount then moves the card between invisible and the
        // base map's own opacity.
        values.textureColor = base;
        if (!InsertLerp(context, Constant(context, "float", "(0.0f)"), baseOpacity, amount, values.colors.opacity))
            return false;
    }
    if (IsMapPresent(kNormalMap, p)) {
        // The normal map follows the base map's coordinates, as a normal-map
        // type of 2.
        KyMaterialNode* sample = AddFragment(context, "TextureRGBASample");
        KyMaterialResource* sampler = AddTextureSampler(context, KyFixedString("Normal"), 0, 0, 0);
        KyMaterialNode* decode = AddFragment(context, "CalculateNormalFromColor");
        if (sampler == nullptr || !Bind(context, baseCoordinate, sample, "TexCoord") ||
            !Bind(context, sampler, sample, "Sampler") ||
            !Bind(context, Constant(context, "bool", "(false)"), sample, "Saturate") ||
            !Bind(context, Output(sample, "ColorOut"), decode, "NormalMap") ||
            !Bind(context, values.worldNormal, decode, "WorldNormalIn") ||
            !Bind(context, values.worldBinormal, decode, "WorldBinormalIn") ||
            !Bind(context, values.worldTangent, decode, "WorldTangentIn") ||
            !Bind(context, Constant(context, "int", "(2)"), decode, "NormalMapType"))
            return false;
        ++values.mapsHandled;
        // The decoded normal replaces the interpolated one only after that one has been bound as
        // the decoder's input. Steps that read worldNormal afterwards get the bumped normal.
        values.worldNormal = Output(decode, "WorldNormalOut");
        if (values.worldNormal == nullptr) return false;
    }
    return values.textureColor != nullptr && values.colors.opacity != nullptr;
}

// ===========================================================================
// TQGlowMaterial
// ===========================================================================

TQGlowMaterial::TQGlowMaterial() : KyStandardMaterial(nullptr, KyFixedString(kName), 0x1C03, 1, 0x2303, true) {
    // The game library holds just the planar, mask and crowd fragments, so it is not loaded here;
    // TQGlowDepthTest has to be found in the standard library.
    AddLibraries(*this, false);
}

// Takes the standard passes and marks the first one's vertex descriptor as writing the world
// position, which the pixel graph reads for its depth test.
uint32_t TQGlowMaterial::GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                                 KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                                 uint32_t& passCount) {
    const uint32_t result = KyStandardMaterial::GeneratePassDescriptors(descriptor, passes, maxPasses, passCount);
    if (result != 0 || passCount == 0) return result;
    // The depth test needs the world position even without projected
    // lights or shadows.
    VD v(passes[0].vertexDescriptor.GetWords(), passes[0].vertexDescriptor.GetWordCount());
    // The field is set through the pass's own descriptor words, so the change stays with the pass
    // after v is gone.
    v.SetField(VD::OUTPUTWORLDPOS, 1);
    return result;
}

// Transforms the position, projects it and writes both the projected and the world position, then
// leaves the other outputs to BuildVertexOutputs. The steps share one VertexValues, so each relies
// on those before it.
bool TQGlowMaterial::GenerateVertexGraph(KyFragmentMaterialContext& context, KyBitfieldDescriptor& descriptor) {
    // A descriptor with too few words is refused before its fields are read.
    if (descriptor.GetWordCount() < VD::kWordCount) return false;
    VD v(descriptor.GetWords(), descriptor.GetWordCount());
    context.configurator->SetDescription(v.ToString().GetText());
    // Creates the context's nodes; context.outputs below may be used only after this succeeds.
    if (!CreateContextNodes(context, KyGPUProgram::kVertexProgram)) return false;
    VertexValues values;
    if (!AddPositionTransform(context, v.GetField(VD::TRANSFORM), values) ||
        !AddViewProjection(context, v.GetField(VD::FOGTYPE) != 0, false, values) ||
        !WriteOutput(context, values.projected, "PosProjected", "Position", "World"))
        return false;
    if (values.worldPosition == nullptr) return false;
    // The output is declared as a float4 before it is written by name. GeneratePixelGraph asks for
    // an input with the same name, type and semantic, so the two declarations must stay alike.
    context.outputs->AddOutputResource("float4", "TexCoord", "", "WorldPos");
    if (!WriteOutput(context, values.worldPosition, "WorldPos", "TexCoord")) return false;
    return BuildVertexOutputs(context, v, values);
}

// Builds a short graph of its own: opacity from the base map, colour from the glow map after the
// depth test, then the final composite.
bool TQGlowMaterial::GeneratePixelGraph(KyFragmentMaterialContext& context, KyBitfieldDescriptor& descriptor) {
    if (descriptor.GetWordCount() < PD::kWordCount) return false;
    PD p(descriptor.GetWords(), descriptor.GetWordCount());
    context.configurator->SetDescription(p.ToString().GetText());
    if (!CreateContextNodes(context, KyGPUProgram::kPixelProgram)) return false;
    // Marks that there is no planar input yet; index 0 would be a real slot. It has to come before
    // the inputs are made, since that step may set it.
    context.planarTexIndex = -1;
    PixelValues values;
    if (!AddPixelTexCoordInputs(context, p, values)) return false;
    KyMaterialResource* glow = nullptr;
    KyMaterialResource* unused = nullptr;
    if (IsMapPresent(kBaseMap, p)) {
        // The base map's colour is dropped; the map is sampled for its opacity alone.
        KyMaterialResource* color = nullptr;
        if (!AddTextureMap(context, kBaseMap, 0, 0,
                           GetTexCoordResourceForMap(kBaseMap, p, values.texCoords, values.uvSetCount), nullptr,
                           nullptr, color, values.colors.opacity))
            return false;
    }
    if (IsMapPresent(kGlowMap, p)) {
        if (!AddTextureMap(context, kGlowMap, 0, 1,
                           GetTexCoordResourceForMap(kGlowMap, p, values.texCoords, values.uvSetCount), nullptr,
                           nullptr, glow, unused))
            return false;
        KyFixedString name;
        uint32_t index = 0;
        // The depth texture is bound through the first shader map, so a glow map without that
        // sampler fails the build.
        if (!GetMapSamplerName(kFirstShaderMap, name, index)) return false;
        // Picks up the world position that the vertex graph wrote. The test gets it together with
        // the view projection matrix, which lets it place the pixel in the depth texture.
        KyMaterialResource* worldPosition = ProgramInput(context, "WorldPos", "float4", "TexCoord");
        KyMaterialNode* test = AddFragment(context, "TQGlowDepthTest");
        KyMaterialResource* depth = AddTextureSampler(context, name, 0, index, 0);
        if (depth == nullptr || !Bind(context, depth, test, "DepthSampler") ||
            !Bind(context, worldPosition, test, "WorldPosition") || !Bind(context, glow, test, "DiffuseColor") ||
            !Bind(context, Predefined(context, "ViewProj"), test, "ViewProjection"))
            return false;
        // From here on the glow is the tested colour; the raw sample has served only as the
        // fragment's input.
        glow = Output(test, "DiffuseOutput");
        if (glow == nullptr) return false;
    }
    // Nothing but the glow: no lighting, fog or other maps.
    if (glow == nullptr) glow = Constant(context, "float3", "(0.0f, 0.0f, 0.0f)");
    KyMaterialResource* output = context.outputs->AddInputResource("float4", "Color", "", "Color0");
    // The composite has two stages: the first makes the final RGB, the second joins it with the
    // opacity into the float4 that Color0 takes.
    KyMaterialNode* rgb = AddFragment(context, "CompositeFinalRGBColor");
    KyMaterialNode* rgba = AddFragment(context, "CompositeFinalRGBAColor");
    if (output == nullptr || !Bind(context, glow, rgb, "DiffuseColor") ||
        !Bind(context, Output(rgb, "OutputColor"), rgba, "FinalColor") ||
        !Bind(context, values.colors.opacity, rgba, "FinalOpacity"))
        return false;
    return context.configurator->AddBinding(Output(rgba, "OutputColor"), output);
}

// ===========================================================================
// TQAlphaTestFadeMaterial
// ===========================================================================

TQAlphaTestFadeMaterial::TQAlphaTestFadeMaterial()
    : KyStandardMaterial(nullptr, KyFixedString(kName), 0x1C02, 1, 0x2302, true) {
    AddLibraries(*this, false);
}

// Runs the standard kinds of map in a fixed order and puts two steps of its own in between: the
// tint by the selected colour after the base map, and the dissolve in the place of the dark map.
// What follows, such as the horizontal fade, starts from the opacity these two leave behind.
bool TQAlphaTestFadeMaterial::AddTextureMaps(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    values.mapsHandled = 0;
    // An absent map counts as success and adds nothing. A present one is counted first and then
    // built, so false from this helper means that a build has failed.
    auto step = [&](bool present, auto&& add) {
        if (!present) return true;
        ++values.mapsHandled;
        return add();
    };
    if (!step(p.GetField(PD::PARALLAXMAPCOUNT), [&] { return AddParallaxMap(context, p, values); }) ||
        !step(p.GetField(PD::NORMALMAPCOUNT), [&] { return AddNormalMap(context, p, values); }))
        return false;
    for (uint32_t n = 0; n < p.GetField(PD::PROJLIGHTMAPCOUNT); ++n)
        if (!AddProjectedLightMap(context, p, n, values)) return false;
    if (!step(p.GetField(PD::BASEMAPCOUNT), [&] { return AddBaseMap(context, p, values); })) return false;
    // White is neutral in a multiplication, so a material without a base map keeps its colour.
    if (values.textureColor == nullptr) values.textureColor = Constant(context, "float3", "(1.0f, 1.0f, 1.0f)");
    // The object's selected colour tints colour and opacity.
    KyMaterialResource* selected =
        AddAttributeUniform(*context.uniforms, KyFixedString(kSelectedColor), GetAttributeTypeFromName("float4"), 1);
    KyMaterialResource *color = nullptr, *alpha = nullptr;
    // Splits the float4 uniform into a colour part and an alpha part, since the two are applied to
    // different values below.
    if (selected == nullptr || !InsertSplitColorAndOpacity(context, selected, color, alpha)) return false;
    // Picks the first colour that exists: the material's diffuse, then the summed diffuse light,
    // then the emissive. If diffuse is null and the sum is set, the sum is tinted. The pointer
    // refers to the field itself, so the product is stored where the colour came from.
    KyMaterialResource** diffuse = values.colors.diffuse != nullptr ? &values.colors.diffuse
                                   : values.sums.diffuse != nullptr ? &values.sums.diffuse
                                                                    : &values.colors.emissive;
    // When none of the three exists, the pointer refers to the empty emissive field, and the
    // selected colour itself is stored there.
    if (*diffuse == nullptr) {
        *diffuse = color;
    } else if (!InsertMultiply(context, *diffuse, color, *diffuse)) {
        return false;
    }
    // The alpha follows the same rule: it becomes the opacity if there is none, else it multiplies
    // it, so 0.5 on 0.5 gives 0.25.
    if (values.colors.opacity == nullptr) {
        values.colors.opacity = alpha;
    } else if (!InsertMultiply(context, values.colors.opacity, alpha, values.colors.opacity)) {
        return false;
    }
    // The dark map does not darken here. Its colour is the pattern that the dissolve compares with
    // the ratio uniform.
    if (p.GetField(PD::DARKMAPCOUNT)) {
        ++values.mapsHandled;
        KyMaterialResource *dark = nullptr, *unused = nullptr;
        if (!AddTextureMap(context, kDarkMap, 0, 1,
                           GetTexCoordResourceForMap(kDarkMap, p, values.texCoords, values.uvSetCount), nullptr,
                           nullptr, dark, unused))
            return false;
        KyMaterialResource* ratio = AddAttributeUniform(*context.uniforms, KyFixedString(kDisappearRatio),
                                                        GetAttributeTypeFromName("float"), 1);
        KyMaterialNode* fade = AddFragment(context, "TQAlphaTestFade");
        // The dissolve takes exactly a float ratio and a colour; another
        // form leaves the opacity as it is.
        if (ratio != nullptr && dark != nullptr && ratio->GetType().Equals("float") &&
            dark->GetType().Equals("float3")) {
            if (!Bind(context, ratio, fade, "fadeRatio") || !Bind(context, dark, fade, "alphaValue")) return false;
            // The fragment is given only the ratio and the pattern, so its output takes the place
            // of the tinted opacity and is not multiplied with it.
            values.colors.opacity = Output(fade, "Output");
            if (values.colors.opacity == nullptr) return false;
        }
    }
    if (!step(p.GetField(PD::DETAILMAPCOUNT), [&] { return AddDetailMap(context, p, values); })) return false;
    for (uint32_t n = 0; n < p.GetField(PD::DECALMAPCOUNT); ++n) {
        ++values.mapsHandled;
        if (!AddDecalMap(context, p, n, values)) return false;
    }
    // Comes after tint and dissolve because it works on the opacity they have produced; moved
    // ahead of the dissolve, its result would be replaced.
    if (!AddHorizontalFade(context, p, values)) return false;
    for (uint32_t n = 0; n < p.GetField(PD::PROJSHADOWMAPCOUNT); ++n)
        if (!AddProjectedShadowMap(context, p, n, values)) return false;
    return step(p.GetField(PD::GLOSSMAPCOUNT), [&] { return AddGlossMap(context, p, values); });
}

// ===========================================================================
// TQBackGroundBoardMaterial
// ===========================================================================

TQBackGroundBoardMaterial::TQBackGroundBoardMaterial()
    : KyStandardMaterial(nullptr, KyFixedString(kName), 0x1C02, 1, 0x2302, true) {
    AddLibraries(*this, false);
}

bool TQBackGroundBoardMaterial::AddDetailMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* unused = nullptr;
    return AddTextureMap(context, kDetailMap, 0, 1,
                         GetTexCoordResourceForMap(kDetailMap, p, values.texCoords, values.uvSetCount),
                         values.textureColor, nullptr, values.textureColor, unused);
}

bool TQBackGroundBoardMaterial::AddTextureMaps(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    // The standard maps without the detail map: that is the board's reveal
    // mask (the late step), not a colour.
    values.mapsHandled = 0;
    // Returns true for an absent map, and counts a present one before building it.
    auto step = [&](bool present, auto&& add) {
        if (!present) return true;
        ++values.mapsHandled;
        return add();
    };
    if (!step(p.GetField(PD::PARALLAXMAPCOUNT), [&] { return AddParallaxMap(context, p, values); }) ||
        !step(p.GetField(PD::NORMALMAPCOUNT), [&] { return AddNormalMap(context, p, values); }))
        return false;
    for (uint32_t n = 0; n < p.GetField(PD::PROJLIGHTMAPCOUNT); ++n)
        if (!AddProjectedLightMap(context, p, n, values)) return false;
    if (!step(p.GetField(PD::BASEMAPCOUNT), [&] { return AddBaseMap(context, p, values); })) return false;
    if (values.textureColor == nullptr) values.textureColor = Constant(context, "float3", "(1.0f, 1.0f, 1.0f)");
    for (uint32_t n = 0; n < p.GetField(PD::DECALMAPCOUNT); ++n) {
        ++values.mapsHandled;
        if (!AddDecalMap(context, p, n, values)) return false;
    }
    // The opacity left by this and the earlier steps is what AddLateTextureMaps later hands to the
    // reveal.
    if (!AddHorizontalFade(context, p, values)) return false;
    for (uint32_t n = 0; n < p.GetField(PD::PROJSHADOWMAPCOUNT); ++n)
        if (!AddProjectedShadowMap(context, p, n, values)) return false;
    return step(p.GetField(PD::GLOSSMAPCOUNT), [&] { return AddGlossMap(context, p, values); });
}

// Runs the standard late step without the glow map, then uses the detail map as a mask that
// reveals the board according to two ratio uniforms.
bool TQBackGroundBoardMaterial::AddLateTextureMaps(KyFragmentMaterialContext& context, PD& p,
                                                   PixelValues& values) {
    // The glow map is not drawn; hiding it shifts no other map's slot, as
    // it is the last kind the step reads.
    const uint32_t glow = p.GetField(PD::GLOWMAPCOUNT);
    p.SetField(PD::GLOWMAPCOUNT, 0);
    const bool built = KyStandardMaterial::AddLateTextureMaps(context, p, values);
    // The count is put back before the result is looked at, so the descriptor is whole again on
    // failure too.
    p.SetField(PD::GLOWMAPCOUNT, glow);
    if (!built) return false;
    // A board without a detail map has no mask to reveal it by and keeps its opacity.
    if (!p.GetField(PD::DETAILMAPCOUNT)) return true;
    // Used twice: to sample the mask and, as currUV, to tell the reveal fragment where on the
    // board the pixel lies.
    KyMaterialResource* coordinate = GetTexCoordResourceForMap(kDetailMap, p, values.texCoords, values.uvSetCount);
    KyMaterialResource *mask = nullptr, *unused = nullptr;
    if (!AddTextureMap(context, kDetailMap, 0, 1, coordinate, nullptr, nullptr, mask, unused)) return false;
    KyMaterialResource* vertical = AddAttributeUniform(*context.uniforms, KyFixedString(kVerticalRatio),
                                                       GetAttributeTypeFromName("float"), 1);
    KyMaterialResource* horizontal = AddAttributeUniform(*context.uniforms, KyFixedString(kHorizontalRatio),
                                                         GetAttributeTypeFromName("float"), 1);
    // With no opacity from the earlier steps the reveal starts from a fully opaque board.
    KyMaterialResource* opacity =
        values.colors.opacity != nullptr ? values.colors.opacity : Constant(context, "float", "(1.0)");
    KyMaterialNode* reveal = AddFragment(context, "TQBackGroundBoardAlphaCalculate");
    if (!Bind(context, vertical, reveal, "currVerticalRatio") ||
        !Bind(context, horizontal, reveal, "currHorizontalRatio") || !Bind(context, coordinate, reveal, "currUV") ||
        !Bind(context, mask, reveal, "texAlpha") || !Bind(context, opacity, reveal, "currAlpha"))
        return false;
    // The earlier opacity went in as currAlpha, so replacing the value here does not lose it.
    values.colors.opacity = Output(reveal, "Alpha");
    return values.colors.opacity != nullptr;
}
