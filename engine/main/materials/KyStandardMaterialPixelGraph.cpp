// The standard material's pixel graph: inputs matching the vertex outputs,
// the texture maps, the lights with their shadows, shading, late maps,
// clip fade, fog and the final colour.
//
// Index:
//   [SECTION] Pixel graph and inputs
//   [SECTION] Texture maps
//   [SECTION] Lights and shadows
//   [SECTION] Shading and the final colour
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/main/materials/KyMaterialShadowQueries.h"
#include "engine/main/materials/KyStandardMaterial.h"

using PD = KyStandardPixelProgramDescriptor;

namespace {

// Builds the text of integer constants for the graph: the format "(%d)" with the value 2 gives
// "(2)". The buffer holds 31 characters and the terminator, and snprintf cuts anything longer.
std::string Formatted(const char* format, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

}  // namespace

// ===========================================================================
// [SECTION] Pixel graph and inputs
// ===========================================================================

bool KyStandardMaterial::GeneratePixelGraph(KyFragmentMaterialContext& context,
                                            KyBitfieldDescriptor& descriptor) {
    // PD reads the descriptor's raw words, so a descriptor with fewer than kWordCount words is
    // refused before a field is read.
    if (descriptor.GetWordCount() < PD::kWordCount) return false;
    PD p(descriptor.GetWords(), descriptor.GetWordCount());
    context.configurator->SetDescription(p.ToString().GetText());
    if (!CreateContextNodes(context, KyGPUProgram::kPixelProgram)) return false;
    // Cleared for each graph, so that an index left from an earlier one cannot be taken for this
    // graph's. AddPixelTexCoordInputs sets it when HORFADE is on, and AddHorizontalFade fails
    // while it is negative.
    context.planarTexIndex = -1;
    PixelValues values;
    // The projected position is no pixel input: a Direct3D 9 pixel program
    // cannot read POSITION, and nothing in the graph reads it.
    if (p.GetField(PD::CLIPFADE)) {
        values.clipProjected = ProgramInput(context, "ProjPosTex", "float4", "TexCoord");
        // Kept apart from values.worldPosition, which is filled only when WORLDPOSITION is set.
        // AddClipFade can therefore rely on this field whenever CLIPFADE is on.
        values.clipWorldPosition = ProgramInput(context, "WorldPos", "float4", "TexCoord");
    }
    // The order matters. The parallax and normal maps read the tangent-space view and the normal,
    // binormal and tangent made by the first step, and every map reads the coordinates made by the
    // third. The dark map comes after AddTextureMaps, so it sees coordinates that the parallax map
    // has moved.
    if (!AddPixelGeometryInputs(context, p, values) || !AddPixelLightingInputs(context, p, values) ||
        !AddPixelTexCoordInputs(context, p, values) || !AddTextureMaps(context, p, values) ||
        !AddDarkMapStep(context, p, values))
        return false;
    LightSet lights;
    lights.pointCount = p.GetField(PD::POINTLIGHTCOUNT);
    lights.directionalCount = p.GetField(PD::DIRLIGHTCOUNT);
    lights.spotCount = p.GetField(PD::SPOTLIGHTCOUNT);
    lights.shadowBits = p.GetField(PD::SHADOWMAPFORLIGHT);
    lights.techniqueID = p.GetField(PD::SHADOWTECHNIQUE);
    lights.sliceCount = p.GetPSSMSliceCount();
    lights.pssmLight = p.GetField(PD::PSSMWHICHLIGHT);
    lights.transitions = p.GetField(PD::PSSMSLICETRANSITIONSENABLED) != 0;
    lights.specular = p.GetField(PD::SPECULAR) != 0;
    // Lights come after the texture maps because AddNormalMap replaces values.worldNormal, and the
    // lights must shade with the replaced normal. With no lights the sums stay as
    // AddPixelLightingInputs left them, for instance holding just the ambient light.
    if (lights.pointCount + lights.directionalCount + lights.spotCount != 0 &&
        !AddLights(context, lights, values.worldPosition, values.worldNormal, values.worldView,
                   values.colors.power, values.sums))
        return false;
    // Each step reads what the one before it left in values. Combining writes litColor and
    // specularResult, the late maps add reflection and glow to them, the clip fade then changes
    // litColor and the opacity, and the final step composes the output. Running the late maps
    // first would lose their work, since combining overwrites both colours.
    return CombineTexturesAndLighting(context, p, values) && AddLateTextureMaps(context, p, values) &&
           AddClipFade(context, p, values) && AddFinalColor(context, p, values);
}

bool KyStandardMaterial::AddPixelGeometryInputs(KyFragmentMaterialContext& context, PD& p,
                                                PixelValues& values) {
    // Interpolating unit vectors across a triangle does not keep their length at one, so each
    // direction input goes through a normalize step before lighting or mapping uses it. The
    // caller's pointer is both the source and the result.
    auto normalized = [&](const char* name, KyMaterialResource*& out) {
        out = ProgramInput(context, name, "float3", "TexCoord");
        return InsertNormalize(context, out);
    };
    if (p.GetField(PD::WORLDPOSITION))
        values.worldPosition = ProgramInput(context, "WorldPos", "float4", "TexCoord");
    // WORLDNBT needs the normal as well as the binormal and tangent, so either field brings the
    // normal in, and it is requested once even when both are set.
    if ((p.GetField(PD::WORLDNORMAL) || p.GetField(PD::WORLDNBT)) && !normalized("WorldNormal", values.worldNormal))
        return false;
    if (p.GetField(PD::WORLDNBT) && (!normalized("WorldBinormal", values.worldBinormal) ||
                                     !normalized("WorldTangent", values.worldTangent)))
        return false;
    if (p.GetField(PD::WORLDVIEW) && !normalized("WorldView", values.worldView)) return false;
    // The tangent-space view is read by AddParallaxMap alone, so its interpolator is spent only
    // when there is a parallax map.
    if (p.GetField(PD::PARALLAXMAPCOUNT) && !normalized("TangentSpaceView", values.tangentView)) return false;
    return true;
}

// Fills the starting light sums and the material colours. Without APPLYMODE nothing is added, and
// CombineTexturesAndLighting later leaves out the shading and works from the textures and the dark
// map.
bool KyStandardMaterial::AddPixelLightingInputs(KyFragmentMaterialContext& context, PD& p,
                                                PixelValues& values) {
    if (!p.GetField(PD::APPLYMODE)) return true;
    const uint32_t lights =
        p.GetField(PD::POINTLIGHTCOUNT) + p.GetField(PD::SPOTLIGHTCOUNT) + p.GetField(PD::DIRLIGHTCOUNT);
    const bool specular = p.GetField(PD::SPECULAR) != 0;
    // Here the vertex program has already accumulated light, so its sums become the starting
    // values that pixel lights add to. The early return leaves the material's diffuse, ambient,
    // specular and emissive colours unset, and AddShadingCoefficients puts white, or black for
    // emissive, in their place.
    if (p.GetField(PD::PERVERTEXLIGHTING)) {
        KyMaterialResource* diffuse = ProgramInput(context, "DiffuseAccum", "float4", "TexCoord");
        // One float4 carries two things: rgb becomes the diffuse sum and alpha becomes the
        // material's opacity, which the base map and the fades multiply later.
        if (!InsertSplitColorAndOpacity(context, diffuse, values.sums.diffuse, values.colors.opacity))
            return false;
        // The ambient sum is read by AddLight and AddShadingCoefficients. With per-vertex lighting
        // and no pixel lights neither runs, so the input would take an interpolator for nothing.
        if (lights != 0) values.sums.ambient = ProgramInput(context, "AmbientAccum", "float4", "TexCoord");
        if (specular) values.sums.specular = ProgramInput(context, "SpecularAccum", "float3", "TexCoord");
        return true;
    }
    if (p.GetField(PD::APPLYAMBIENT)) values.sums.ambient = Predefined(context, "AmbientLight");
    if (!AddMaterialColorInputs(context, specular, p.GetField(PD::AMBDIFFEMISSIVE),
                                p.GetField(PD::LIGHTINGMODE), values.colors))
        return false;
    // Dropping the emissive colour here makes AddShadingCoefficients bind black in its place,
    // which adds nothing to the result.
    if (!p.GetField(PD::APPLYEMISSIVE)) values.colors.emissive = nullptr;
    return true;
}

// Lays out the values.texCoords slots: first one float2 for each UV set, then a float4 for each
// projected map, then the float3 planar coordinate. The functions that add projected maps
// recompute their slot from this same order, so a change here must be made there too.
bool KyStandardMaterial::AddPixelTexCoordInputs(KyFragmentMaterialContext& context, PD& p,
                                                PixelValues& values) {
    // Starting at -1 makes a material without maps end with zero UV sets. The count comes from the
    // highest set in use, not from the number of different sets: maps on sets 0 and 2 give highest
    // 2 and uvSetCount 3, so set 1 gets an input as well and the slot number stays equal to the
    // set number.
    int32_t highest = -1;
    const uint32_t maps = std::min(p.GetTextureCount(), 12u);
    for (uint32_t slot = 0; slot < maps; ++slot)
        highest = std::max(highest, p.GetUVSetForMap(slot));
    values.uvSetCount = static_cast<uint32_t>(highest + 1);
    uint32_t at = 0;
    for (; at < values.uvSetCount && at < 12; ++at)
        values.texCoords[at] = ProgramInput(context, GetTexCoordSetName(at).GetText(), "float2", "TexCoord");
    // An environment map takes a slot here only without a normal map. With one, AddLateTextureMaps
    // computes the coordinate per pixel from the mapped normal, and an interpolated coordinate
    // would be of no use.
    values.projectedCount = p.GetField(PD::PROJSHADOWMAPCOUNT) + p.GetField(PD::PROJLIGHTMAPCOUNT) +
                            (p.GetField(PD::ENVMAPTYPE) != 0 && !p.GetField(PD::NORMALMAPCOUNT) ? 1 : 0);
    // The slots run environment, light maps, shadow maps. With uvSetCount 2, an environment map
    // without a normal map, one projected light and one projected shadow, the environment is at 2,
    // the light at 3, the shadow at 4 and a planar coordinate at 5. A slot past 11 fails the
    // graph.
    for (uint32_t n = 0; n < values.projectedCount; ++n, ++at) {
        if (at >= 12) return false;
        values.texCoords[at] = ProgramInput(context, GetTexCoordSetName(at).GetText(), "float4", "TexCoord");
    }
    if (p.GetField(PD::HORFADE)) {
        if (at >= 12) return false;
        values.texCoords[at] = ProgramInput(context, "PlanarTex", "float3", "TexCoord");
        // Where the planar input sits, for the horizontal fade of this graph.
        context.planarTexIndex = static_cast<int32_t>(at);
    }
    return true;
}

// ===========================================================================
// [SECTION] Texture maps
// ===========================================================================

bool KyStandardMaterial::AddTextureSample(KyFragmentMaterialContext& context, const KyFixedString& sampler,
                                          uint32_t index, uint32_t combine, uint32_t sampleKind,
                                          KyMaterialResource* texCoord, KyMaterialResource* accumulator,
                                          KyMaterialResource* scale, KyMaterialResource*& result,
                                          KyMaterialResource*& opacity, uint32_t objectType) {
    // Indexed by sampleKind: 0 is a colour with opacity, 1 a colour alone, 2 a projected lookup, 3
    // a cube map, and 4 samples like 0 but keeps just the opacity. The bound of 4 checked below
    // must follow the length of this table.
    static const char* const kFragments[] = {"TextureRGBASample", "TextureRGBSample",
                                             "TextureRGBProjectSample", "TextureRGBCubeSample",
                                             "TextureRGBASample"};
    opacity = nullptr;
    // A null coordinate is the way callers report a slot out of range, so it has to fail here,
    // before any node is added.
    if (sampleKind > 4 || texCoord == nullptr) return false;
    KyMaterialNode* sample = AddFragment(context, kFragments[sampleKind]);
    KyMaterialResource* samplerUniform =
        AddTextureSampler(context, sampler, sampleKind == 3 ? 1 : 0, index, objectType);
    if (samplerUniform == nullptr || !Bind(context, texCoord, sample, "TexCoord") ||
        !Bind(context, samplerUniform, sample, "Sampler") ||
        !Bind(context, Constant(context, "bool", "(false)"), sample, "Saturate"))
        return false;
    KyMaterialResource* color = Output(sample, "ColorOut");
    // Kinds 0 and 4 split the sample into rgb and alpha. For the other kinds the opacity stays
    // null, so a combine mode that needs it has to come with kind 0, as AddDecalMap does.
    if ((sampleKind == 0 || sampleKind == 4) && color != nullptr && color->GetType().Equals("float4")) {
        KyMaterialResource* rgb = nullptr;
        if (!InsertSplitColorAndOpacity(context, color, rgb, opacity)) return false;
        color = rgb;
    }
    // An alpha-only map hands back its opacity and a null colour, and leaves the accumulator out
    // altogether. The caller must not store this null result over its running colour.
    if (sampleKind == 4) {
        result = nullptr;
        return true;
    }
    if (!InsertScale(context, color, scale, color)) return false;
    // Without an accumulator the scaled sample itself is the result and the combine mode is not
    // looked at, which is how the first map of a chain starts. Otherwise 0 multiplies, 1 adds and
    // 2 blends by the map's own opacity. Any other mode leaves combined false and fails the graph.
    if (accumulator != nullptr) {
        bool combined = false;
        if (combine == 0) combined = InsertMultiply(context, accumulator, color, color);
        if (combine == 1) combined = InsertAdd(context, accumulator, color, color);
        if (combine == 2) combined = InsertLerp(context, accumulator, color, opacity, color);
        if (!combined) return false;
        // Saturation applies after a combine, so sums such as 0.7 + 0.6 are held at 1 before the
        // next map reads them. A map that starts a chain is passed on without it.
        if (m_bSaturateTextures && !InsertSaturate(context, color, color)) return false;
    }
    result = color;
    return result != nullptr;
}

// Looks up the sampler name and index of a map kind and leaves the rest to AddTextureSample. A
// kind without a sampler name fails. The projected and environment maps call AddTextureSample
// directly, because they give their own name and object type.
bool KyStandardMaterial::AddTextureMap(KyFragmentMaterialContext& context, uint32_t mapKind, uint32_t combine,
                                       uint32_t sampleKind, KyMaterialResource* texCoord,
                                       KyMaterialResource* accumulator, KyMaterialResource* scale,
                                       KyMaterialResource*& result, KyMaterialResource*& opacity) {
    KyFixedString name;
    uint32_t index = 0;
    if (!GetMapSamplerName(mapKind, name, index)) return false;
    return AddTextureSample(context, name, index, combine, sampleKind, texCoord, accumulator, scale,
                            result, opacity);
}

namespace {
// Reads values.texCoords at the time of the call, so a map added after AddParallaxMap gets the
// shifted coordinate, while one added before it would get the plain one.
KyMaterialResource* MapCoordinate(const KyStandardMaterial& material, uint32_t kind, const PD& p,
                                  const KyStandardMaterial::PixelValues& values) {
    return material.GetTexCoordResourceForMap(kind, p, values.texCoords, values.uvSetCount);
}
}  // namespace

// Samples a height, turns it and the tangent-space view into a shifted coordinate, and writes that
// back over the UV set it came from. It therefore has to run before the maps that are meant to
// follow the shift.
bool KyStandardMaterial::AddParallaxMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    const int32_t set = GetMapUVSet(kParallaxMap, p);
    KyMaterialResource* coordinate = MapCoordinate(*this, kParallaxMap, p, values);
    KyMaterialResource *height = nullptr, *unused = nullptr;
    if (!AddTextureMap(context, kParallaxMap, 0, 1, coordinate, nullptr, nullptr, height, unused)) return false;
    KyMaterialNode* offset = AddFragment(context, "CalculateParallaxOffset");
    if (!Bind(context, coordinate, offset, "TexCoord") || !Bind(context, height, offset, "Height") ||
        !Bind(context, Predefined(context, "ParallaxOffset"), offset, "OffsetScale") ||
        !Bind(context, values.tangentView, offset, "TangentSpaceEyeVec"))
        return false;
    // Every later map on the same set reads the offset coordinate.
    values.texCoords[set] = Output(offset, "ParallaxOffsetUV");
    return values.texCoords[set] != nullptr;
}

// Builds its sample by hand because the decoding node takes the whole ColorOut, while
// AddTextureMap would split off the alpha. The result replaces values.worldNormal, which the
// lights and the environment map read later. It needs the normal, binormal and tangent inputs that
// WORLDNBT brings in.
bool KyStandardMaterial::AddNormalMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialNode* sample = AddFragment(context, "TextureRGBASample");
    KyMaterialResource* sampler = AddTextureSampler(context, "Normal", 0, 0, 0);
    KyMaterialNode* decode = AddFragment(context, "CalculateNormalFromColor");
    if (sampler == nullptr ||
        !Bind(context, MapCoordinate(*this, kNormalMap, p, values), sample, "TexCoord") ||
        !Bind(context, sampler, sample, "Sampler") ||
        !Bind(context, Constant(context, "bool", "(false)"), sample, "Saturate") ||
        !Bind(context, Output(sample, "ColorOut"), decode, "NormalMap") ||
        !Bind(context, values.worldNormal, decode, "WorldNormalIn") ||
        !Bind(context, values.worldBinormal, decode, "WorldBinormalIn") ||
        !Bind(context, values.worldTangent, decode, "WorldTangentIn") ||
        !Bind(context, Constant(context, "int", Formatted("(%d)", p.GetField(PD::NORMALMAPTYPE)).c_str()),
              decode, "NormalMapType"))
        return false;
    values.worldNormal = Output(decode, "WorldNormalOut");
    return values.worldNormal != nullptr;
}

// Multiplies the base colour into values.textureColor, which at this point is either null or the
// sum of the projected light maps. With a light sum of 0.5 and a base of 0.8 the colour becomes
// 0.4. The map's alpha goes into the material's opacity, not into the colour.
bool KyStandardMaterial::AddBaseMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* opacity = nullptr;
    KyMaterialResource* result = nullptr;
    const bool alphaOnly = p.GetField(PD::BASEMAPALPHAONLY) != 0;
    if (!AddTextureMap(context, kBaseMap, 0, alphaOnly ? 4 : 0, MapCoordinate(*this, kBaseMap, p, values),
                       values.textureColor, nullptr, result, opacity))
        return false;
    // For an alpha-only map the result is null. Skipping the assignment keeps the light map sum,
    // and AddTextureMaps fills in white if there was none.
    if (!alphaOnly) values.textureColor = result;
    if (opacity != nullptr && !InsertMultiply(context, values.colors.opacity, opacity, values.colors.opacity))
        return false;
    return true;
}

bool KyStandardMaterial::AddDetailMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* unused = nullptr;
    // The scale of 2 lets a detail map brighten as well as darken: a texel of 0.5 becomes 1.0 and
    // leaves the colour as it was, 0.25 halves it, and 0.75 raises it by half.
    return AddTextureMap(context, kDetailMap, 0, 1, MapCoordinate(*this, kDetailMap, p, values),
                         values.textureColor, Constant(context, "float", "(2.0)"), values.textureColor, unused);
}

// Lays the decal over the running colour by the decal's own alpha, so sample kind 0 is needed to
// obtain that alpha. Decals blend in index order and later ones cover earlier ones. The alpha is
// used for the blend alone and does not change the material's opacity.
bool KyStandardMaterial::AddDecalMap(KyFragmentMaterialContext& context, PD& p, uint32_t decal,
                                     PixelValues& values) {
    KyMaterialResource* unused = nullptr;
    const uint32_t kind = kFirstDecalMap + decal;
    return AddTextureMap(context, kind, 2, 0, MapCoordinate(*this, kind, p, values), values.textureColor,
                         nullptr, values.textureColor, unused);
}

// Collects into darkSum rather than textureColor, because the dark map acts as extra light and not
// as surface colour. CombineTexturesAndLighting multiplies it by the texture colour and adds it
// beside the diffuse light.
bool KyStandardMaterial::AddDarkMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* unused = nullptr;
    return AddTextureMap(context, kDarkMap, 1, 1, MapCoordinate(*this, kDarkMap, p, values), values.darkSum,
                         Constant(context, "float", "(1.0)"), values.darkSum, unused);
}

// Nothing has written values.gloss before, so the sample is stored as it is. It later scales the
// specular light in CombineTexturesAndLighting and the reflection in AddEnvironmentMap.
bool KyStandardMaterial::AddGlossMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* unused = nullptr;
    return AddTextureMap(context, kGlossMap, 0, 1, MapCoordinate(*this, kGlossMap, p, values), values.gloss,
                         nullptr, values.gloss, unused);
}

// Adds to litColor, so it must run after CombineTexturesAndLighting has written that field. Added
// this late, the glow is scaled by neither the lights nor the base map.
bool KyStandardMaterial::AddGlowMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* unused = nullptr;
    return AddTextureMap(context, kGlowMap, 1, 1, MapCoordinate(*this, kGlowMap, p, values), values.litColor,
                         nullptr, values.litColor, unused);
}

// Changes no colour. It turns the sampled pair and the bump matrix into values.bumpOffset, which
// AddEnvironmentMap uses to shift its coordinate, so it has to run before that.
bool KyStandardMaterial::AddBumpMap(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource *dudv = nullptr, *unused = nullptr;
    if (!AddTextureMap(context, kBumpMap, 0, 1, MapCoordinate(*this, kBumpMap, p, values), nullptr, nullptr,
                       dudv, unused))
        return false;
    KyMaterialNode* bump = AddFragment(context, "CalculateBumpOffset");
    if (!Bind(context, dudv, bump, "DuDv") || !Bind(context, Predefined(context, "BumpMatrix"), bump, "BumpMatrix"))
        return false;
    values.bumpOffset = Output(bump, "BumpOffset");
    return values.bumpOffset != nullptr;
}

bool KyStandardMaterial::AddHorizontalFade(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    if (!p.GetField(PD::HORFADE)) return true;
    if (context.planarTexIndex < 0) return false;
    KyMaterialNode* sample = AddFragment(context, "TextureRGBProjectSample");
    KyMaterialResource* sampler = AddTextureSampler(context, "HorFade", 0, 0, 0);
    KyMaterialNode* mask = AddFragment(context, "MultiplyAlphaMask");
    // A material without opacity counts as fully opaque, so the mask alone decides the new
    // opacity. After this step the opacity is no longer null, and AddFinalColor will bind it and
    // run its alpha test step.
    KyMaterialResource* opacity =
        values.colors.opacity != nullptr ? values.colors.opacity : Constant(context, "float", "(1.0)");
    if (sampler == nullptr ||
        !Bind(context, values.texCoords[context.planarTexIndex], sample, "TexCoord") ||
        !Bind(context, sampler, sample, "Sampler") ||
        !Bind(context, Constant(context, "bool", "(false)"), sample, "Saturate") ||
        !Bind(context, Output(sample, "ColorOut"), mask, "Color") || !Bind(context, opacity, mask, "Alpha"))
        return false;
    values.colors.opacity = Output(mask, "Output");
    return values.colors.opacity != nullptr;
}

bool KyStandardMaterial::AddProjectedLightMap(KyFragmentMaterialContext& context, PD& p, uint32_t map,
                                              PixelValues& values) {
    const bool environmentFromVertex = p.GetField(PD::ENVMAPTYPE) != 0 && !p.GetField(PD::NORMALMAPCOUNT);
    // Repeats the slot order of AddPixelTexCoordInputs: the UV sets, the environment slot if it
    // has one, then the light maps. With two UV sets and an interpolated environment coordinate,
    // light map 1 is at 2 + 1 + 1 = 4.
    const uint32_t at = values.uvSetCount + (environmentFromVertex ? 1 : 0) + map;
    KyMaterialResource* scale = nullptr;
    // One bit for each map: the value 2 clips map 1 and leaves map 0 alone. The clip result scales
    // the sample, and since light maps are added, a scale of 0 takes the map out without changing
    // the rest.
    if ((p.GetField(PD::PROJLIGHTMAPCLIPPED) >> map) & 1) {
        KyMaterialNode* clip = AddFragment(context, "ClippingPlaneTest");
        if (!Bind(context, values.worldPosition, clip, "WorldPos") ||
            !Bind(context, ObjectConstant(context, "WorldClippingPlane", kProjectedLightMap, map, "ProjLightMap"),
                  clip, "WorldClipPlane"))
            return false;
        scale = Output(clip, "Scalar");
    }
    const bool perspective = (p.GetField(PD::PROJLIGHTMAPTYPES) >> map) & 1;
    KyMaterialResource* unused = nullptr;
    KyMaterialResource* coordinate = at < 12 ? values.texCoords[at] : nullptr;
    // Combine mode 1 adds the maps up. This runs before the base map, so the first light map finds
    // textureColor null and starts the sum.
    return AddTextureSample(context, "ProjectedLight", map, 1, perspective ? 2 : 1, coordinate,
                            values.textureColor, scale, values.textureColor, unused, kProjectedLightMap);
}

bool KyStandardMaterial::AddProjectedShadowMap(KyFragmentMaterialContext& context, PD& p, uint32_t map,
                                               PixelValues& values) {
    const bool environmentFromVertex = p.GetField(PD::ENVMAPTYPE) != 0 && !p.GetField(PD::NORMALMAPCOUNT);
    // Same slot order as for light maps, with the shadow maps placed after all of the light maps.
    // Two UV sets, no environment slot and one light map put shadow 0 at 2 + 0 + 1 + 0 = 3.
    const uint32_t at =
        values.uvSetCount + (environmentFromVertex ? 1 : 0) + p.GetField(PD::PROJLIGHTMAPCOUNT) + map;
    KyMaterialResource* scalar = nullptr;
    if ((p.GetField(PD::PROJSHADOWMAPCLIPPED) >> map) & 1) {
        KyMaterialNode* clip = AddFragment(context, "ClippingPlaneTest");
        if (!Bind(context, values.worldPosition, clip, "WorldPos") ||
            !Bind(context, ObjectConstant(context, "WorldClippingPlane", kProjectedShadowMap, map, "ProjShadowMap"),
                  clip, "WorldClipPlane") ||
            !Bind(context, Constant(context, "bool", "(true)"), clip, "InvertClip"))
            return false;
        scalar = Output(clip, "Scalar");
    }
    const bool perspective = (p.GetField(PD::PROJSHADOWMAPTYPES) >> map) & 1;
    KyMaterialResource *shadow = nullptr, *unused = nullptr;
    KyMaterialResource* coordinate = at < 12 ? values.texCoords[at] : nullptr;
    // Sampled without an accumulator so that the shadow stays by itself until the clip scalar can
    // join it below. For an unclipped map that scalar stays null.
    if (!AddTextureSample(context, "ProjectedShadow", map, 0, perspective ? 2 : 1, coordinate, nullptr,
                          nullptr, shadow, unused, kProjectedShadowMap))
        return false;
    return InsertMultiplyScalarSatAdd(context, values.textureColor, shadow, scalar, values.textureColor);
}

// Builds textureColor in a fixed order. Parallax moves the coordinates first, projected lights are
// summed before the base map multiplies them, decals cover base and detail, and projected shadows
// come last on the colour so that they darken the decals too. Dark, bump, environment and glow
// maps are added elsewhere.
bool KyStandardMaterial::AddTextureMaps(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    values.mapsHandled = 0;
    // Counts a map as handled before its nodes are added, so a failed map is included in
    // mapsHandled. An absent map counts as success. Projected maps bypass this helper and are not
    // counted.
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
    // Reached with null when there is neither a projected light map nor a base map with colour.
    // White is neutral for the multiplies that follow, and it gives the detail map, decals and
    // shadows a colour to work on.
    if (values.textureColor == nullptr) values.textureColor = Constant(context, "float3", "(1.0f, 1.0f, 1.0f)");
    if (!step(p.GetField(PD::DETAILMAPCOUNT), [&] { return AddDetailMap(context, p, values); })) return false;
    for (uint32_t n = 0; n < p.GetField(PD::DECALMAPCOUNT); ++n) {
        ++values.mapsHandled;
        if (!AddDecalMap(context, p, n, values)) return false;
    }
    if (!AddHorizontalFade(context, p, values)) return false;
    for (uint32_t n = 0; n < p.GetField(PD::PROJSHADOWMAPCOUNT); ++n)
        if (!AddProjectedShadowMap(context, p, n, values)) return false;
    return step(p.GetField(PD::GLOSSMAPCOUNT), [&] { return AddGlossMap(context, p, values); });
}

bool KyStandardMaterial::AddDarkMapStep(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    return !p.GetField(PD::DARKMAPCOUNT) || AddDarkMap(context, p, values);
}

bool KyStandardMaterial::AddEnvironmentMap(KyFragmentMaterialContext& context, PD& p,
                                           KyMaterialResource* texCoord, PixelValues& values) {
    const uint32_t kind = p.GetField(PD::ENVMAPTYPE);
    // The offset fragment has to match the width of the coordinate, which depends on how the
    // environment map is projected. A missing coordinate or another type fails the graph while a
    // bump offset is present.
    if (values.bumpOffset != nullptr) {
        const char* offset = texCoord == nullptr                        ? nullptr
                             : texCoord->GetType().Equals("float2") ? "OffsetUVFloat2"
                             : texCoord->GetType().Equals("float3") ? "OffsetUVFloat3"
                             : texCoord->GetType().Equals("float4") ? "OffsetUVFloat4"
                                                                     : nullptr;
        if (offset == nullptr) return false;
        KyMaterialNode* node = AddFragment(context, offset);
        if (!Bind(context, texCoord, node, "TexCoordIn") ||
            !Bind(context, values.bumpOffset, node, "TexCoordOffset"))
            return false;
        texCoord = Output(node, "TexCoordOut");
    }
    // Maps the environment kind to a sample kind: 1 and 3 read a plain 2D map, 2 a projected one,
    // 4 and 5 a cube map. Any other value adds no reflection and still counts as success, so the
    // graph goes on without it.
    const uint32_t sampleKind = kind == 1 || kind == 3 ? 1 : kind == 2 ? 2 : kind == 4 || kind == 5 ? 3 : 99;
    if (sampleKind == 99) return true;
    KyMaterialResource *reflection = nullptr, *unused = nullptr;
    // The gloss is passed as the accumulator with combine mode 0, so it multiplies the reflection:
    // gloss 0.25 and a reflection of 0.8 give 0.2. Without a gloss map the reflection goes through
    // unscaled.
    if (!AddTextureSample(context, "EnvironmentMap", 0, 0, sampleKind, texCoord, values.gloss, nullptr,
                          reflection, unused, kEnvironmentMap))
        return false;
    return InsertAdd(context, values.specularResult, reflection, values.specularResult);
}

// Runs after CombineTexturesAndLighting, as reflection and glow are added on top of the lit
// colours. The bump map goes first because the environment map reads its offset.
bool KyStandardMaterial::AddLateTextureMaps(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    if (p.GetField(PD::BUMPMAPCOUNT) && !AddBumpMap(context, p, values)) return false;
    const uint32_t kind = p.GetField(PD::ENVMAPTYPE);
    if (kind != 0) {
        KyMaterialResource* coordinate = nullptr;
        // The node lookup tells whether a normal map has changed the normal. If so, the coordinate
        // must be worked out per pixel from the new normal. If not, the vertex program's
        // interpolated coordinate serves, and it sits in the first slot after the UV sets.
        if (values.worldNormal != nullptr && context.configurator->GetNodeByName("CalculateNormalFromColor")) {
            VertexValues projected;
            projected.worldPosition = values.worldPosition;
            projected.worldNormal = values.worldNormal;
            // Only kinds 3 and 5 look up by a reflection vector, so only they need the view
            // direction here.
            if ((kind == 3 || kind == 5) &&
                !AddReflectionVector(context, values.worldNormal, values.worldView, false, projected.reflection))
                return false;
            if (!AddProjectedTexCoords(context, projected, kEnvironmentMap, kind, 0, coordinate)) return false;
        } else {
            coordinate = values.texCoords[values.uvSetCount < 12 ? values.uvSetCount : 11];
        }
        if (!AddEnvironmentMap(context, p, coordinate, values)) return false;
    }
    return !p.GetField(PD::GLOWMAPCOUNT) || AddGlowMap(context, p, values);
}

// ===========================================================================
// [SECTION] Lights and shadows
// ===========================================================================

bool KyStandardMaterial::AddLights(KyFragmentMaterialContext& context, const LightSet& lights,
                                   KyMaterialResource* worldPosition, KyMaterialResource* worldNormal,
                                   KyMaterialResource* viewVector, KyMaterialResource* specularPower,
                                   LightSums& sums) {
    struct Kind {
        uint32_t count;
        uint32_t lightType;  // 0 directional, 1 point, 2 spot
    };
    // This order fixes the light numbers that shadowBits and pssmLight refer to: points first,
    // then directional, then spots. With two points, one directional and one spot, the directional
    // light is number 2 and the spot number 3, so shadowBits of 4 gives a shadow to the
    // directional light. Reordering the table would shift shadows to other lights.
    const Kind kinds[3] = {{lights.pointCount, 1}, {lights.directionalCount, 0}, {lights.spotCount, 2}};
    KyMaterialShadowQueries* shadows = KyMaterialShadowQueries::Get();
    uint32_t number = 0;
    for (const Kind& kind : kinds) {
        uint32_t shadowed = 0, plain = 0;
        for (uint32_t i = 0; i < kind.count; ++i, ++number) {
            KyMaterialResource* shadow = nullptr;
            // Without a shadow system the bit is ignored and the light is added as a plain one.
            // This differs from an unknown technique, which makes AddLightShadow fail the whole
            // graph.
            if (((lights.shadowBits >> number) & 1) && shadows != nullptr) {
                // Among directional lights only the one numbered pssmLight is split into slices,
                // and the others get 1. Point and spot lights receive the full count, but
                // AddLightShadow looks at it for directional lights alone.
                const uint32_t slices = kind.lightType != 0                ? lights.sliceCount
                                        : number == lights.pssmLight ? lights.sliceCount
                                                                     : 1;
                if (!AddLightShadow(context, slices, lights.transitions, kind.lightType, shadowed,
                                    worldPosition, lights.techniqueID, shadow))
                    return false;
            }
            // Shadowed and plain lights of one kind are numbered separately. Of three point lights
            // with the middle one shadowed, the first is plain 0, the second shadowed 0 and the
            // third plain 1. AddLightShadow was given the same shadowed number before this
            // increment, so the map and the light's constants belong together.
            const uint32_t index = shadow != nullptr ? shadowed++ : plain++;
            // The sums are passed by reference and each light replaces them with its own outputs,
            // which chains the lights one after another.
            if (!AddLight(context, kind.lightType, index, shadow, lights.specular, worldPosition, worldNormal,
                          viewVector, specularPower, sums))
                return false;
        }
    }
    return true;
}

bool KyStandardMaterial::AddLightShadow(KyFragmentMaterialContext& context, uint32_t sliceCount,
                                        bool transitions, uint32_t kind, uint32_t shadowIndex,
                                        KyMaterialResource* worldPosition, uint32_t techniqueID,
                                        KyMaterialResource*& shadow) {
    KyMaterialShadowQueries* shadows = KyMaterialShadowQueries::Get();
    const char* fragments[3] = {nullptr, nullptr, nullptr};
    bool cubeMaps = false;
    // A technique the shadow system does not know fails the graph, and the
    // fallbacks take the shadows away.
    if (shadows == nullptr || kind > 2 ||
        !shadows->GetTechnique(static_cast<uint16_t>(techniqueID), fragments, cubeMaps) ||
        fragments[kind] == nullptr)
        return false;
    KyMaterialNode* read = AddFragment(context, fragments[kind]);
    static const char* const kModifiers[3] = {"ShadowDir", "ShadowPoint", "ShadowSpot"};
    static const uint32_t kObjectTypes[3] = {kShadowDirectionalLight, kShadowPointLight, kShadowSpotLight};
    const char* modifier = kModifiers[kind];
    const uint32_t objectType = kObjectTypes[kind];
    if (!Bind(context, worldPosition, read, "WorldPos") ||
        !Bind(context, Constant(context, "int", Formatted("(%d)", kind).c_str()), read, "LightType"))
        return false;
    // Only a spot light's shadow read is given a direction. For the other kinds the input is not
    // touched.
    if (kind == 2 &&
        !Bind(context, ObjectConstant(context, "WorldDirection", objectType, shadowIndex, modifier), read,
              "LightDirection"))
        return false;
    const std::pair<const char*, const char*> optional[] = {{"LightPos", "WorldPosition"},
                                                            {"ShadowMapSize", "TexSizeShadow"},
                                                            {"ShadowBias", "ShadowBias"},
                                                            {"ShadowVSMPowerEpsilon", "ShadowVSMPowerEpsilon"}};
    // These inputs depend on the technique's fragment, so each is bound only if the fragment
    // declares it. A fragment without ShadowBias, for example, is valid and must not fail the
    // graph.
    for (const auto& [input, mapping] : optional)
        if (read->GetInputResourceByVariableName(input) != nullptr &&
            !Bind(context, ObjectConstant(context, mapping, objectType, shadowIndex, modifier), read, input))
            return false;
    // Each kind of light has its own run of map kinds, and the shadow index counts within that
    // run. The spot light with shadow index 1 uses kFirstSpotShadow + 1.
    const uint32_t mapKind = (kind == 0 ? kFirstDirShadow : kind == 1 ? kFirstPointShadow : kFirstSpotShadow) +
                             shadowIndex;
    KyFixedString samplerName;
    uint32_t samplerIndex = 0;
    if (!GetMapSamplerName(mapKind, samplerName, samplerIndex)) return false;
    KyMaterialResource* sampler = nullptr;
    if (kind == 1 && cubeMaps) {
        sampler = AddTextureSampler(context, samplerName, 1, samplerIndex, objectType);
    } else if (kind == 0 && sliceCount > 1) {
        sampler = AddTextureSampler(context, samplerName, 0, samplerIndex, objectType);
        // If the transition fragment cannot be added, distance is null just as when transitions
        // are off, and the plain distance fragment is used instead. The inputs bound after the
        // branch are common to both.
        KyMaterialNode* distance = transitions ? AddFragment(context, "PSSMCamDistanceWithTransition") : nullptr;
        if (distance != nullptr) {
            if (!Bind(context, ObjectConstant(context, "ShadowPSSMTransitionMatrix", objectType, shadowIndex, modifier),
                      distance, "TransitionViewProj") ||
                !Bind(context, AddTextureSampler(context, "GreyscaleNoise", 0, 0, 15), distance, "TransitionNoise") ||
                !Bind(context, ObjectConstant(context, "ShadowPSSMTransitionSize", objectType, shadowIndex, modifier),
                      distance, "TransitionSize"))
                return false;
        } else {
            distance = AddFragment(context, "PSSMCamDistance");
        }
        if (!Bind(context, worldPosition, distance, "WorldPos") ||
            !Bind(context, Predefined(context, "EyeDir"), distance, "EyeDirection") ||
            !Bind(context, Predefined(context, "EyePos"), distance, "EyePos"))
            return false;
        KyMaterialResource* camDistance = Output(distance, "CamDistance");
        // Split distances are packed four to a group, rounded up: 4 slices need 1 group and 5 need
        // 2. The constant is requested with this many elements.
        const uint32_t groups = (sliceCount + 3) / 4;
        KyMaterialResource* splits =
            ObjectConstant(context, "ShadowPSSMSplitDistances", objectType, shadowIndex, modifier, groups);
        KyMaterialResource* slice = nullptr;
        for (uint32_t g = 0; g < groups; ++g) {
            KyMaterialNode* choose = AddFragment(context, groups > 1 ? "PSSMChooseSliceArray" : "PSSMChooseSlice");
            if (choose == nullptr) return false;
            // The input's array size must equal that of the splits constant bound to it. The same
            // count goes to every choosing node, and the index bound below tells each node which
            // group to look at.
            choose->GetInputResourceByVariableName("SplitDistances")->SetCount(groups);
            if (!Bind(context, camDistance, choose, "CamDistance") || !Bind(context, splits, choose, "SplitDistances"))
                return false;
            if (groups > 1 &&
                !Bind(context, Constant(context, "int", Formatted("(%d)", g).c_str()), choose, "SplitDistancesIndex"))
                return false;
            KyMaterialResource* chosen = Output(choose, "SliceToUse");
            // The first group's choice is taken as it is and each further one is added to it, so
            // the choices of all groups end as one slice number for the transform.
            if (slice == nullptr) {
                slice = chosen;
            } else {
                KyMaterialNode* add = AddFragment(context, "AddFloat");
                if (!Bind(context, slice, add, "V1") || !Bind(context, chosen, add, "V2")) return false;
                slice = Output(add, "Output");
            }
        }
        KyMaterialNode* transform = AddFragment(context, "PSSMTransform");
        if (transform == nullptr) return false;
        // Both arrays hold one element for each slice, matching the sliceCount passed to the two
        // constants bound below.
        transform->GetInputResourceByVariableName("SplitMatrices")->SetCount(sliceCount);
        transform->GetInputResourceByVariableName("ShadowMapViewports")->SetCount(sliceCount);
        if (!Bind(context, ObjectConstant(context, "ShadowPSSMSplitMatrices", objectType, shadowIndex, modifier, sliceCount),
                  transform, "SplitMatrices") ||
            !Bind(context, ObjectConstant(context, "ShadowPSSMAtlasViewports", objectType, shadowIndex, modifier, sliceCount),
                  transform, "ShadowMapViewports") ||
            !Bind(context, slice, transform, "SliceToUse") ||
            !Bind(context, Constant(context, "int", Formatted("(%d)", sliceCount).c_str()), transform, "SliceCount") ||
            !Bind(context, Output(transform, "WorldToLightProjMat"), read, "WorldToLightProjMat") ||
            (read->GetInputResourceByVariableName("ShadowMapViewport") != nullptr &&
             !Bind(context, Output(transform, "ShadowMapViewport"), read, "ShadowMapViewport")))
            return false;
    } else {
        // Covers spot lights, directional lights with a single slice and point lights without cube
        // maps. One matrix serves the whole light, and it is bound only if the fragment takes one.
        sampler = AddTextureSampler(context, samplerName, 0, samplerIndex, objectType);
        if (read->GetInputResourceByVariableName("WorldToLightProjMat") != nullptr &&
            !Bind(context, ObjectConstant(context, "WorldToShadowMapMatrix", objectType, shadowIndex, modifier),
                  read, "WorldToLightProjMat"))
            return false;
    }
    if (sampler == nullptr || !Bind(context, sampler, read, "ShadowMap")) return false;
    shadow = Output(read, "ShadowOut");
    return shadow != nullptr;
}

// Adds one light's contribution to the sums. Whether shadow is null decides both the modifier and
// the object type, so objectIndex has to count within the matching list, shadowed or plain, as
// AddLights does.
bool KyStandardMaterial::AddLight(KyFragmentMaterialContext& context, uint32_t kind, uint32_t objectIndex,
                                  KyMaterialResource* shadow, bool specular, KyMaterialResource* worldPosition,
                                  KyMaterialResource* worldNormal, KyMaterialResource* viewVector,
                                  KyMaterialResource* specularPower, LightSums& sums) {
    KyMaterialNode* light = AddFragment(context, "Light");
    static const char* const kPlain[3] = {"Dir", "Point", "Spot"};
    static const char* const kShadowed[3] = {"ShadowDir", "ShadowPoint", "ShadowSpot"};
    static const uint32_t kPlainTypes[3] = {kDirectionalLight, kPointLight, kSpotLight};
    static const uint32_t kShadowTypes[3] = {kShadowDirectionalLight, kShadowPointLight, kShadowSpotLight};
    if (light == nullptr || kind > 2) return false;
    const char* modifier = shadow != nullptr ? kShadowed[kind] : kPlain[kind];
    const uint32_t type = shadow != nullptr ? kShadowTypes[kind] : kPlainTypes[kind];
    auto object = [&](const char* mapping) { return ObjectConstant(context, mapping, type, objectIndex, modifier); };
    bool ok = Bind(context, worldPosition, light, "WorldPos") && Bind(context, worldNormal, light, "WorldNrm") &&
              Bind(context, sums.ambient, light, "AmbientAccum") && Bind(context, sums.diffuse, light, "DiffuseAccum") &&
              (!specular || Bind(context, sums.specular, light, "SpecularAccum")) &&
              Bind(context, Constant(context, "bool", specular ? "(true)" : "(false)"), light, "SpecularEnable") &&
              Bind(context, shadow, light, "Shadow") &&
              Bind(context, Constant(context, "int", Formatted("(%d)", kind).c_str()), light, "LightType") &&
              Bind(context, object("Ambient"), light, "LightAmbient") &&
              Bind(context, object("Diffuse"), light, "LightDiffuse") &&
              Bind(context, object("Specular"), light, "LightSpecular") &&
              Bind(context, object("WorldPosition"), light, "LightPos");
    // Each kind gets the constants that have a meaning for it: attenuation for point and spot
    // lights, a direction for directional and spot lights, and the cone's attenuation for spot
    // lights.
    if (kind != 0) ok = ok && Bind(context, object("Attenuation"), light, "LightAttenuation");
    if (kind != 1) ok = ok && Bind(context, object("WorldDirection"), light, "LightDirection");
    if (kind == 2) ok = ok && Bind(context, object("SpotAttenuation"), light, "LightSpotAttenuation");
    if (specular)
        ok = ok && Bind(context, viewVector, light, "WorldViewVector") &&
             Bind(context, specularPower, light, "SpecularPower");
    if (!ok) return false;
    // The outputs take the place of the inputs, so the next light, or the shading step after the
    // last, reads the total so far. Without specular that sum is left as it was.
    sums.ambient = Output(light, "AmbientAccumOut");
    sums.diffuse = Output(light, "DiffuseAccumOut");
    if (specular) sums.specular = Output(light, "SpecularAccumOut");
    return true;
}

// ===========================================================================
// [SECTION] Shading and the final colour
// ===========================================================================

bool KyStandardMaterial::AddShadingCoefficients(KyFragmentMaterialContext& context, const MaterialColors& colors,
                                                const LightSums& sums, bool withDiffuseAndAmbient,
                                                PixelValues& values) {
    KyMaterialNode* shading = AddFragment(context, "ComputeShadingCoefficients");
    auto orWhite = [&](KyMaterialResource* color) {
        return color != nullptr ? color : Constant(context, "float3", "(1.0, 1.0, 1.0)");
    };
    const bool ok =
        shading != nullptr && Bind(context, orWhite(colors.diffuse), shading, "MatDiffuse") &&
        Bind(context, orWhite(colors.specular), shading, "MatSpecular") &&
        Bind(context, orWhite(colors.ambient), shading, "MatAmbient") &&
        Bind(context, colors.emissive != nullptr ? colors.emissive : Constant(context, "float3", "(0.0, 0.0, 0.0)"),
             shading, "MatEmissive") &&
        Bind(context, withDiffuseAndAmbient ? sums.diffuse : nullptr, shading, "LightDiffuseAccum") &&
        Bind(context, sums.specular, shading, "LightSpecularAccum") &&
        Bind(context, withDiffuseAndAmbient ? sums.ambient : nullptr, shading, "LightAmbientAccum") &&
        Bind(context, Constant(context, "bool", m_bSaturateShading ? "(true)" : "(false)"), shading, "Saturate");
    if (!ok) return false;
    values.diffuseShaded = Output(shading, "Diffuse");
    values.specularShaded = Output(shading, "Specular");
    return true;
}

bool KyStandardMaterial::CombineTexturesAndLighting(KyFragmentMaterialContext& context, PD& p,
                                                    PixelValues& values) {
    KyMaterialResource* diffuse = nullptr;
    KyMaterialResource* specular = nullptr;
    if (p.GetField(PD::APPLYMODE)) {
        const bool pixelLights =
            p.GetField(PD::POINTLIGHTCOUNT) + p.GetField(PD::SPOTLIGHTCOUNT) + p.GetField(PD::DIRLIGHTCOUNT) != 0;
        // With per-vertex lighting and no pixel lights, the vertex sums are already the finished
        // diffuse and specular colours. Shading them again would apply the material twice.
        if (p.GetField(PD::PERVERTEXLIGHTING) && !pixelLights) {
            diffuse = values.sums.diffuse;
            specular = values.sums.specular;
        } else {
            if (!AddShadingCoefficients(context, values.colors, values.sums, p.GetField(PD::LIGHTINGMODE) == 1, values))
                return false;
            diffuse = values.diffuseShaded;
            specular = values.specularShaded;
        }
    }
    if (values.darkSum != nullptr || diffuse != nullptr) {
        if (values.textureColor != nullptr) {
            KyMaterialResource *lit = nullptr, *dark = nullptr;
            // The texture colour multiplies the light and the dark map separately and the products
            // are added. Texture 0.5, diffuse 0.4 and dark 0.3 give 0.2 + 0.15 = 0.35. One of the
            // two products may be missing, in which case its pointer is still null.
            if (diffuse != nullptr && !InsertMultiply(context, diffuse, values.textureColor, lit)) return false;
            if (values.darkSum != nullptr && !InsertMultiply(context, values.darkSum, values.textureColor, dark))
                return false;
            if (!InsertAdd(context, lit, dark, values.litColor)) return false;
            if (m_bSaturateTextures && !InsertSaturate(context, values.litColor, values.litColor)) return false;
        } else {
            if (diffuse == nullptr) return false;
            values.litColor = diffuse;
        }
    } else {
        if (values.textureColor == nullptr) return false;
        values.litColor = values.textureColor;
    }
    // This assignment starts specularResult afresh, so the environment map may add its reflection
    // only afterwards. The gloss map scales the specular light here and the reflection separately
    // in AddEnvironmentMap.
    values.specularResult = specular;
    if (specular != nullptr && values.gloss != nullptr &&
        !InsertMultiply(context, specular, values.gloss, values.specularResult))
        return false;
    return true;
}

// Passes litColor and the opacity through the fade node and stores both outputs back.
// specularResult does not go through it and is composited later. Running after the late maps lets
// the fade cover the glow as well.
bool KyStandardMaterial::AddClipFade(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    if (!p.GetField(PD::CLIPFADE)) return true;
    KyMaterialNode* fade = AddFragment(context, "ClipFadeEffect");
    // Ones are bound if a predefined fade value cannot be obtained, so the node's inputs are still
    // filled.
    auto orOnes = [&](KyMaterialResource* value) {
        return value != nullptr ? value : Constant(context, "float4", "(1.0, 1.0, 1.0, 1.0)");
    };
    KyMaterialResource* clip = AddTextureSampler(context, "ClipFade", 0, 0, 0);
    KyMaterialResource* horizontal = AddTextureSampler(context, "HorFade", 0, 0, 0);
    if (fade == nullptr || clip == nullptr || horizontal == nullptr ||
        !Bind(context, values.litColor, fade, "InColor") || !Bind(context, values.colors.opacity, fade, "InOpacity") ||
        !Bind(context, orOnes(Predefined(context, "MeshClipFade")), fade, "ClipFade") ||
        !Bind(context, orOnes(Predefined(context, "MeshClipFadeRamp")), fade, "ClipFadeRamp") ||
        !Bind(context, values.clipWorldPosition, fade, "WorldPos") ||
        !Bind(context, values.clipProjected, fade, "ProjPos") || !Bind(context, clip, fade, "Sampler") ||
        !Bind(context, horizontal, fade, "HorFadeSampler"))
        return false;
    values.litColor = Output(fade, "OutputColor");
    values.colors.opacity = Output(fade, "OutputOpacity");
    return true;
}

bool KyStandardMaterial::AddFog(KyFragmentMaterialContext& context, PD& p, KyMaterialResource*& color) {
    const KyFixedString& platform = context.configurator->GetPlatform();
    const char* const* targets = context.configurator->GetTargets();
    // Below ps_3_0 the device fogs a Direct3D 9 program from the vertex
    // program's fog output.
    if (platform.Equals("DX9") && (targets == nullptr || targets[0] == nullptr || std::strcmp(targets[0], "ps_3_0") != 0))
        return true;
    if (!p.GetField(PD::FOGENABLED)) return true;
    KyMaterialNode* fog = AddFragment(context, "ApplyFog");
    // The FogDepth input is requested only on this path, so graphs without pixel fog spend no
    // interpolator on it.
    if (!Bind(context, ProgramInput(context, "FogDepth", "float", "Fog"), fog, "FogAmount") ||
        !Bind(context, color, fog, "UnfoggedColor") || !Bind(context, Predefined(context, "FogColor"), fog, "FogColor"))
        return false;
    color = Output(fog, "FoggedColor");
    return color != nullptr;
}

bool KyStandardMaterial::AddAlphaTest(KyFragmentMaterialContext& context, PD& p, KyMaterialResource* opacity) {
    const KyFixedString& platform = context.configurator->GetPlatform();
    // On Direct3D 9 the device tests alpha.
    if (!(platform.Equals("D3D10") || platform.Equals("D3D11")) || !p.GetField(PD::ALPHATEST)) return true;
    // No output of this node is read, as it changes no colour. Its function, reference value and
    // tested opacity are all inputs.
    KyMaterialNode* test = AddFragment(context, "ApplyAlphaTest");
    return Bind(context, Predefined(context, "AlphaTestFunction"), test, "AlphaTestFunction") &&
           Bind(context, Predefined(context, "AlphaTestRef"), test, "AlphaTestRef") &&
           Bind(context, opacity, test, "AlphaTestValue");
}

bool KyStandardMaterial::AddFinalColor(KyFragmentMaterialContext& context, PD& p, PixelValues& values) {
    KyMaterialResource* output = context.outputs->AddInputResource("float4", "Color", "", "Color0");
    KyMaterialNode* rgb = AddFragment(context, "CompositeFinalRGBColor");
    if (output == nullptr || !Bind(context, values.litColor, rgb, "DiffuseColor") ||
        !Bind(context, values.specularResult, rgb, "SpecularColor"))
        return false;
    KyMaterialResource* color = Output(rgb, "OutputColor");
    // Fog is applied after diffuse and specular have been joined, so highlights fade into the fog
    // too. The opacity is attached afterwards and stays unfogged.
    if (!AddFog(context, p, color)) return false;
    KyMaterialNode* rgba = AddFragment(context, "CompositeFinalRGBAColor");
    if (!Bind(context, color, rgba, "FinalColor")) return false;
    // Without an opacity there is nothing to test, so the alpha test is skipped and FinalOpacity
    // is left unbound. The opacity tested is the final one, after the base map and both fades.
    if (values.colors.opacity != nullptr &&
        (!AddAlphaTest(context, p, values.colors.opacity) || !Bind(context, values.colors.opacity, rgba, "FinalOpacity")))
        return false;
    return context.configurator->AddBinding(Output(rgba, "OutputColor"), output);
}
