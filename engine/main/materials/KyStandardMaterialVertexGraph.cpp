// The standard material's vertex graph (transforms, view vectors, vertex
// lighting, texture coordinates, fog) and the arithmetic insertions both
// graphs share.
//
// Index:
//   [SECTION] Vertex graph
//   [SECTION] Vertex lighting and colours
//   [SECTION] Texture coordinates and fog
//   [SECTION] Insertions
#include <algorithm>
#include <cstdio>

#include "engine/main/materials/KyStandardMaterial.h"

using VD = KyStandardVertexProgramDescriptor;

namespace {

// A null resource has no type here, so it answers false instead of being dereferenced. WidthSuffix
// and several of the insertions below rely on that as their null check.
bool IsType(const KyMaterialResource* resource, const char* type) {
    return resource != nullptr && resource->GetType().Equals(type);
}

// "float4", "float3", "float2", "float" as the family suffix, or null.
const char* WidthSuffix(const KyMaterialResource* resource) {
    // The result doubles as a validity test. A null resource or a type outside these four, such as
    // "float4x4" or "int4", gives null, and the insertions use that to refuse the operand or skip
    // the operation.
    if (IsType(resource, "float4")) return "Float4";
    if (IsType(resource, "float3")) return "Float3";
    if (IsType(resource, "float2")) return "Float2";
    if (IsType(resource, "float")) return "Float";
    return nullptr;
}

// Returns a temporary, so a c_str() taken from it lasts only to the end of the full expression.
// The callers pass it straight into AddFragment and must not keep the pointer.
std::string Named(const char* family, const char* suffix) {
    return std::string(family) + suffix;
}

}  // namespace

// ===========================================================================
// [SECTION] Vertex graph
// ===========================================================================

bool KyStandardMaterial::GenerateVertexGraph(KyFragmentMaterialContext& context,
                                             KyBitfieldDescriptor& descriptor) {
    // The word count is checked before the typed view is laid over the words, because every later
    // GetField reads through that view.
    if (descriptor.GetWordCount() < VD::kWordCount) return false;
    VD v(descriptor.GetWords(), descriptor.GetWordCount());
    context.configurator->SetDescription(v.ToString().GetText());
    if (!CreateContextNodes(context, KyGPUProgram::kVertexProgram)) return false;
    // Environment kinds 3 and 5 look up by reflection, kind 4 by the world normal, and kinds 1 and
    // 2 by world position. AddProjectedTexCoords makes that choice, so the tests for 3 and 5 here
    // must stay in step with it.
    const uint32_t environment = v.GetField(VD::ENVMAPTYPE);
    const uint32_t lights = v.GetField(VD::POINTLIGHTCOUNT) + v.GetField(VD::SPOTLIGHTCOUNT) +
                            v.GetField(VD::DIRLIGHTCOUNT);
    // The view vector has two consumers in the vertex program, reflection and specular vertex
    // lights. With two point lights and SPECULAR at 0 it is not needed, while with environment
    // kind 5 it is needed even without lights.
    const bool viewVector = environment == 3 || environment == 5 || (lights != 0 && v.GetField(VD::SPECULAR));
    const bool fog = v.GetField(VD::FOGTYPE) != 0;
    // This struct is the working state of the whole graph. Each step leaves resources in it that
    // later steps read, and a member that is still null generally means the descriptor did not ask
    // for that value.
    VertexValues values;
    if (!BuildVertexTransforms(context, v, viewVector, fog, values)) return false;
    if (environment == 3 || environment == 5) {
        // AddReflectionVector refuses a null normal, so environment kind 3 or 5 together with
        // NORMAL 0 makes the generation fail here instead of producing a graph without reflection.
        if (!AddReflectionVector(context, values.worldNormal, values.viewVector, true, values.reflection))
            return false;
    }
    // Lighting and outputs come last because they read the world position, normal, view vector,
    // reflection and view position gathered above. The first failure stops the chain and becomes
    // the result.
    return BuildVertexLighting(context, v, values) && BuildVertexOutputs(context, v, values);
}

// Builds the transform part of the graph and fills the shared values. It also writes the outputs
// that come straight from the transforms: projected position, world position, normal, binormal and
// tangent, and the view vectors.
bool KyStandardMaterial::BuildVertexTransforms(KyFragmentMaterialContext& context, VD& v,
                                               bool viewVectorNeeded, bool fogOn,
                                               VertexValues& values) {
    const bool projectedTexture = v.GetField(VD::OUTPUTPROJPOSTEX) != 0;
    // The order matters. The position step picks the world matrix that the normal step binds, the
    // hook then sees both results, and the projection reads the world position as it stands after
    // the hook.
    if (!AddPositionTransform(context, v.GetField(VD::TRANSFORM), values) ||
        !AddNormalTransform(context, v.GetField(VD::NORMAL), values) ||
        !PostTransformHook(v, values) ||
        !AddViewProjection(context, fogOn, projectedTexture, values))
        return false;
    if (!WriteOutput(context, values.projected, "PosProjected", "Position", "World")) return false;
    if (projectedTexture && !WriteOutput(context, values.projectedTexture, "ProjPosTex", "TexCoord"))
        return false;
    // World values handed to the pixel program are both an output and an
    // input of the output node, as the pixel program reads them back.
    auto hand = [&](KyMaterialResource* source, const char* name, const char* type) {
        // A missing source counts as a failure, not as something to skip. A descriptor that asks
        // for a world value the earlier steps did not make therefore stops the generation.
        if (source == nullptr) return false;
        context.outputs->AddOutputResource(type, "TexCoord", "", name);
        return WriteOutput(context, source, name, "TexCoord");
    };
    // Projected texture output brings the world position along even when OUTPUTWORLDPOS is 0.
    if ((v.GetField(VD::OUTPUTWORLDPOS) || projectedTexture) &&
        !hand(values.worldPosition, "WorldPos", "float4"))
        return false;
    // What is handed over follows the NORMAL kind: nothing for 0, the normal for 1, and normal,
    // binormal and tangent for 2. OUTPUTWORLDNBT with NORMAL 0 is accepted and writes nothing.
    if (v.GetField(VD::OUTPUTWORLDNBT)) {
        const uint32_t normal = v.GetField(VD::NORMAL);
        if (normal != 0 && !hand(values.worldNormal, "WorldNormal", "float3")) return false;
        if (normal == 2 && (!hand(values.worldBinormal, "WorldBinormal", "float3") ||
                            !hand(values.worldTangent, "WorldTangent", "float3")))
            return false;
    }
    const bool worldView = v.GetField(VD::OUTPUTWORLDVIEW) != 0;
    const bool tangentView = v.GetField(VD::OUTPUTTANGENTVIEW) != 0;
    if (!worldView && !tangentView && !viewVectorNeeded) return true;
    // This has to follow the normal step, since the tangent space variant binds the world normal,
    // binormal and tangent. Of the NORMAL kinds, 2 is the one that sets all three.
    if (!AddViewVector(context, tangentView, values)) return false;
    // A view vector needed just for reflection or vertex lighting stays inside the graph in
    // values.viewVector. It takes up an output when OUTPUTWORLDVIEW asks for it.
    if (worldView && !WriteOutput(context, values.viewVector, "WorldView", "TexCoord")) return false;
    if (tangentView && !WriteOutput(context, values.tangentView, "TangentSpaceView", "TexCoord"))
        return false;
    return true;
}

// Sets the world position and the matrix that goes with it. Kind 0 uses the World constant, 1
// blends bones, and 3 builds the matrix from instance data; another kind, 2 included, returns
// false.
bool KyStandardMaterial::AddPositionTransform(KyFragmentMaterialContext& context, uint32_t kind,
                                              VertexValues& values) {
    KyMaterialResource* position = ProgramInput(context, "Position", "float3", "Position", "Local");
    if (kind == 0) {
        KyMaterialNode* transform = AddFragment(context, "TransformPosition");
        // The matrix is kept in values so that AddNormalTransform uses the same transform as the
        // position.
        values.worldMatrix = Predefined(context, "World");
        if (!Bind(context, position, transform, "Position") ||
            !Bind(context, values.worldMatrix, transform, "World"))
            return false;
        values.worldPosition = Output(transform, "WorldPos");
        return values.worldPosition != nullptr && values.worldMatrix != nullptr;
    }
    if (kind == 1) {
        KyMaterialNode* skin = AddFragment(context, "TransformSkinnedPosition");
        KyMaterialResource* bones = Predefined(context, "SkinBoneMatrix3", 30, 3);
        if (skin == nullptr || bones == nullptr ||
            !Bind(context, position, skin, "Position") ||
            !Bind(context, ProgramInput(context, "BlendWeights", "float3", "BlendWeight", "Local"), skin,
                  "BlendWeights") ||
            !Bind(context, ProgramInput(context, "BlendIndices", "int4", "BlendIndices", "Local"), skin,
                  "BlendIndices") ||
            !Bind(context, bones, skin, "Bones"))
            return false;
        values.worldPosition = Output(skin, "WorldPos");
        // The blended bone matrix takes the place of the World constant. Normals transformed later
        // follow the same bones as the position, without a skinned variant of the normal
        // fragments.
        values.worldMatrix = Output(skin, "SkinBoneTransform");
        return true;
    }
    if (kind == 3) {
        KyMaterialNode* instance = AddFragment(context, "ConstructInstanceTransform");
        // The instance matrix arrives as three float4 vertex inputs with the TexCoord semantic.
        // Each name serves as both the program input and the socket, so the strings must match the
        // fragment's sockets.
        for (const char* row : {"Position1", "Position2", "Position3"})
            if (!Bind(context, ProgramInput(context, row, "float4", "TexCoord", "World"), instance, row))
                return false;
        KyMaterialNode* transform = AddFragment(context, "TransformPosition");
        // From here on the built matrix is the world matrix, for the position below and for the
        // normals afterwards. The World constant is not bound for kind 3.
        values.worldMatrix = Output(instance, "InstanceWorld");
        if (values.worldMatrix == nullptr || !Bind(context, position, transform, "Position") ||
            !Bind(context, values.worldMatrix, transform, "World"))
            return false;
        values.worldPosition = Output(transform, "WorldPos");
        return true;
    }
    return false;
}

// Must run after AddPositionTransform, which sets values.worldMatrix. Kind 1 transforms the normal
// alone, 2 the full normal, binormal and tangent set, and a kind above 2 fails.
bool KyStandardMaterial::AddNormalTransform(KyFragmentMaterialContext& context, uint32_t kind,
                                            VertexValues& values) {
    // Success with no normal at all. values.worldNormal is left as it was, and later steps test
    // it: lighting skips the normalizing, and reflection refuses to build.
    if (kind == 0) return true;
    if (kind == 1) {
        KyMaterialNode* transform = AddFragment(context, "TransformNormal");
        if (!Bind(context, ProgramInput(context, "Normal", "float3", "Normal", "Local"), transform, "Normal") ||
            !Bind(context, values.worldMatrix, transform, "World"))
            return false;
        values.worldNormal = Output(transform, "WorldNrm");
        return values.worldNormal != nullptr;
    }
    if (kind == 2) {
        KyMaterialNode* transform = AddFragment(context, "TransformNBT");
        // Each string is used three times, as input name, as semantic and as socket name, so one
        // loop can wire all three vectors.
        for (const char* name : {"Normal", "Binormal", "Tangent"})
            if (!Bind(context, ProgramInput(context, name, "float3", name, "Local"), transform, name))
                return false;
        if (!Bind(context, values.worldMatrix, transform, "World")) return false;
        values.worldNormal = Output(transform, "WorldNrm");
        values.worldBinormal = Output(transform, "WorldBinormal");
        values.worldTangent = Output(transform, "WorldTangent");
        return values.worldNormal != nullptr;
    }
    return false;
}

bool KyStandardMaterial::AddViewProjection(KyFragmentMaterialContext& context, bool viewPositionWanted,
                                           bool projectedTextureWanted, VertexValues& values) {
    KyMaterialNode* projection = nullptr;
    // Going through view space takes two matrices but yields the view space position that
    // AddVertexFog needs. Without fog the single ViewProj matrix does the job and
    // values.viewPosition is not set.
    if (viewPositionWanted) {
        projection = AddFragment(context, projectedTextureWanted ? "ProjectPositionWorldToViewToProjTex"
                                                                 : "ProjectPositionWorldToViewToProj");
        if (!Bind(context, Predefined(context, "View"), projection, "ViewTransform") ||
            !Bind(context, Predefined(context, "Proj"), projection, "ProjTransform"))
            return false;
        values.viewPosition = Output(projection, "ViewPos");
    } else {
        projection = AddFragment(context, projectedTextureWanted ? "ProjectPositionWorldToProjTex"
                                                                 : "ProjectPositionWorldToProj");
        if (!Bind(context, Predefined(context, "ViewProj"), projection, "ViewProjection")) return false;
    }
    if (!Bind(context, values.worldPosition, projection, "WorldPosition")) return false;
    values.projected = Output(projection, "ProjPos");
    // The ProjPosTex output is read only when one of the fragments ending in "Tex" was chosen
    // above, and values.projectedTexture is set in that case alone.
    if (projectedTextureWanted) values.projectedTexture = Output(projection, "ProjPosTex");
    return values.projected != nullptr;
}

bool KyStandardMaterial::AddViewVector(KyFragmentMaterialContext& context, bool tangentSpaceWanted,
                                       VertexValues& values) {
    KyMaterialNode* view = AddFragment(context, "CalculateViewVector");
    if (!Bind(context, values.worldPosition, view, "WorldPos") ||
        !Bind(context, Predefined(context, "EyePos"), view, "CameraPos"))
        return false;
    // The world space vector is stored even when the tangent space one is wanted, because
    // reflection and specular lighting read it and the WorldToTangent node below takes it as
    // input.
    values.viewVector = Output(view, "WorldViewVector");
    if (!tangentSpaceWanted) return values.viewVector != nullptr;
    KyMaterialNode* tangent = AddFragment(context, "WorldToTangent");
    if (!Bind(context, values.viewVector, tangent, "VectorIn") ||
        !Bind(context, values.worldNormal, tangent, "WorldNormalIn") ||
        !Bind(context, values.worldBinormal, tangent, "WorldBinormalIn") ||
        !Bind(context, values.worldTangent, tangent, "WorldTangentIn"))
        return false;
    values.tangentView = Output(tangent, "VectorOut");
    return values.tangentView != nullptr;
}

// Adds a reflection node and returns its result through the last parameter. The normalize flag
// becomes a constant bound to the node, so the fragment itself renormalizes the normal and no
// separate Normalize node is needed.
bool KyStandardMaterial::AddReflectionVector(KyFragmentMaterialContext& context,
                                             KyMaterialResource* normal, KyMaterialResource* viewVector,
                                             bool normalize, KyMaterialResource*& reflection) {
    KyMaterialNode* reflect = AddFragment(context, "WorldReflect");
    if (normal == nullptr || viewVector == nullptr || !Bind(context, normal, reflect, "WorldNrm") ||
        !Bind(context, viewVector, reflect, "WorldViewVector") ||
        !Bind(context, Constant(context, "bool", normalize ? "(true)" : "(false)"), reflect,
              "NormalizeNormal"))
        return false;
    reflection = Output(reflect, "WorldReflect");
    return reflection != nullptr;
}

// ===========================================================================
// [SECTION] Vertex lighting and colours
// ===========================================================================

bool KyStandardMaterial::AddMaterialColorInputs(KyFragmentMaterialContext& context, bool specular,
                                                uint32_t vertexColorUse, uint32_t lightingMode,
                                                MaterialColors& colors) {
    // Starts from a fresh set, so a colour that this combination does not use keeps its default
    // and does not carry over from an earlier call.
    colors = MaterialColors();
    if (specular) {
        colors.specular = Predefined(context, "MaterialSpecular");
        colors.power = Predefined(context, "MaterialPower");
    }
    KyMaterialResource* vertexColor = nullptr;
    // The vertex colour input is declared just when something will read it. Use 1 feeds the
    // emissive colour, and use 2 feeds diffuse and ambient, which exist in lighting mode 1 alone.
    // With use 2 and mode 0 no input is added.
    if (vertexColorUse == 1 || (vertexColorUse == 2 && lightingMode == 1))
        vertexColor = ProgramInput(context, "VertexColors", "float4", "Color");
    if (vertexColorUse == 2) {
        colors.emissive = Predefined(context, "MaterialEmissive");
        if (lightingMode == 1) colors.diffuse = colors.ambient = vertexColor;
    } else {
        colors.emissive = vertexColorUse == 1 ? vertexColor : Predefined(context, "MaterialEmissive");
        if (lightingMode == 1) {
            colors.diffuse = Predefined(context, "MaterialDiffuse");
            colors.ambient = Predefined(context, "MaterialAmbient");
        }
    }
    // This is a reference to the member itself, not a copy, so the assignment to split further
    // down rewrites colors.diffuse or colors.emissive in place. The chosen colour also supplies
    // the opacity: diffuse when there is one, else emissive.
    KyMaterialResource*& split = colors.diffuse != nullptr ? colors.diffuse : colors.emissive;
    if (split == nullptr) return true;
    // The ambient colour is the diffuse one when the vertex colours feed
    // both; it loses its alpha the same way.
    const bool sameAmbient = colors.ambient == split;
    KyMaterialResource* color = nullptr;
    if (!InsertSplitColorAndOpacity(context, split, color, colors.opacity)) return false;
    // With use 2 and mode 1, diffuse and ambient both start as the float4 vertex colour. This line
    // makes diffuse the split colour, and the next does the same for ambient. The comparison had
    // to be made earlier, because after this assignment the two pointers differ.
    split = color;
    if (sameAmbient) colors.ambient = color;
    // Float4 material colours feed float3 sockets; a wider vector into a
    // narrower one is taken as its first components.
    return true;
}

// Has three outcomes: full shading in the vertex program, light sums written out unshaded, or just
// the vertex colour passed through. An APPLYMODE of 0 writes none of these and still succeeds.
bool KyStandardMaterial::BuildVertexLighting(KyFragmentMaterialContext& context, VD& v,
                                             VertexValues& values) {
    if (!v.GetField(VD::APPLYMODE)) return true;
    const uint32_t lights = v.GetField(VD::POINTLIGHTCOUNT) + v.GetField(VD::SPOTLIGHTCOUNT) +
                            v.GetField(VD::DIRLIGHTCOUNT);
    const bool only = v.GetField(VD::VERTEXLIGHTSONLY) != 0;
    const bool specular = v.GetField(VD::SPECULAR) != 0;
    const uint32_t lightingMode = v.GetField(VD::LIGHTINGMODE);
    const uint32_t colorUse = v.GetField(VD::AMBDIFFEMISSIVE);
    // VERTEXLIGHTSONLY enters this branch even with no lights, since the material colours must
    // still be combined into a final colour here.
    if (lights != 0 || only) {
        MaterialColors colors;
        // Material colours are gathered only when this program does the shading. Otherwise the
        // sums go out without them.
        if (only && !AddMaterialColorInputs(context, specular, colorUse, lightingMode, colors)) return false;
        LightSums sums;
        if (lightingMode == 1) {
            sums.ambient = Predefined(context, "AmbientLight");
            // Local copies, because InsertNormalize replaces the pointer it is given.
            // values.worldNormal keeps the unnormalized resource, which AddProjectedTexCoords
            // later reads for kind 4.
            KyMaterialResource* normal = values.worldNormal;
            KyMaterialResource* view = values.viewVector;
            if (normal != nullptr && !InsertNormalize(context, normal)) return false;
            if (view != nullptr && !InsertNormalize(context, view)) return false;
            LightSet set;
            set.pointCount = v.GetField(VD::POINTLIGHTCOUNT);
            set.directionalCount = v.GetField(VD::DIRLIGHTCOUNT);
            set.spotCount = v.GetField(VD::SPOTLIGHTCOUNT);
            set.specular = specular;
            if (!AddLights(context, set, values.worldPosition, normal, view, colors.power, sums)) return false;
        }
        if (only) {
            PixelValues shaded;
            if (!AddShadingCoefficients(context, colors, sums, lightingMode == 1, shaded)) return false;
            // The opacity split off in AddMaterialColorInputs is joined to the shaded colour again
            // here, so in this case DiffuseAccum carries a finished colour with alpha instead of a
            // sum of diffuse light.
            KyMaterialNode* composite = AddFragment(context, "CompositeFinalRGBAColor");
            if (!Bind(context, shaded.diffuseShaded, composite, "FinalColor") ||
                !Bind(context, colors.opacity, composite, "FinalOpacity") ||
                !WriteOutput(context, Output(composite, "OutputColor"), "DiffuseAccum", "TexCoord"))
                return false;
            if (specular && !WriteOutput(context, shaded.specularShaded, "SpecularAccum", "TexCoord"))
                return false;
            return true;
        }
        // A sum that is null had no contribution and gets no output, so the set of outputs depends
        // on the lighting mode and on what AddLights filled in.
        if (sums.diffuse != nullptr && !WriteOutput(context, sums.diffuse, "DiffuseAccum", "TexCoord"))
            return false;
        if (sums.ambient != nullptr && !WriteOutput(context, sums.ambient, "AmbientAccum", "TexCoord"))
            return false;
        if (sums.specular != nullptr && !WriteOutput(context, sums.specular, "SpecularAccum", "TexCoord"))
            return false;
        return true;
    }
    // Reached when there are no vertex lights and VERTEXLIGHTSONLY is off. The test on the colour
    // use is the one AddMaterialColorInputs applies, so the colour is passed on in the cases where
    // the material reads it.
    if (v.GetField(VD::VERTEXCOLORS) && (colorUse == 1 || (colorUse == 2 && lightingMode == 1)))
        return WriteOutput(context, ProgramInput(context, "VertexColors", "float4", "Color"),
                           "VertexColors", "Color");
    return true;
}

bool KyStandardMaterial::BuildVertexOutputs(KyFragmentMaterialContext& context, VD& v,
                                            VertexValues& values) {
    // Fog reads the view position, which AddViewProjection sets when FOGTYPE is not 0. Both sides
    // decide from the same field and must keep doing so.
    if (!BuildVertexTexCoords(context, v, values) ||
        !AddVertexFog(context, values.viewPosition, v.GetField(VD::FOGTYPE)))
        return false;
    if (!v.GetField(VD::OUTPUTPLANARTEX)) return true;
    // Planar coordinates are computed from the projected position, so they need no texture
    // coordinate input from the mesh.
    KyMaterialNode* planar = AddFragment(context, "ComputePlanarCoordinates");
    return Bind(context, values.projected, planar, "ProjPos") &&
           WriteOutput(context, Output(planar, "PlanarTex"), "PlanarTex", "TexCoord");
}

// ===========================================================================
// [SECTION] Texture coordinates and fog
// ===========================================================================

bool KyStandardMaterial::BuildVertexTexCoords(KyFragmentMaterialContext& context, VD& v,
                                              VertexValues& values) {
    // One slot per output coordinate set, where the slot number becomes the set name. The two
    // steps below share the array and the count: pass-through sets first, then generated ones
    // appended after them.
    KyMaterialResource* results[12] = {};
    uint32_t count = 0;
    if (!AddPassThroughTexCoords(context, v, results, count) ||
        !AddGeneratedTexCoords(context, v, values, results, count))
        return false;
    for (uint32_t n = 0; n < count; ++n)
        if (results[n] != nullptr &&
            !WriteOutput(context, results[n], GetTexCoordSetName(n).GetText(), "TexCoord"))
            return false;
    return true;
}

// Places the mesh's own coordinates. Untransformed entries keep their entry number as slot, and
// transformed ones are put after them. This relies on the untransformed entries coming first and
// naming distinct sets, since otherwise two entries could land in one slot.
bool KyStandardMaterial::AddPassThroughTexCoords(KyFragmentMaterialContext& context, VD& v,
                                                 KyMaterialResource* (&results)[12], uint32_t& count) {
    const uint32_t outputs = std::min(v.GetField(VD::OUTPUTUVCOUNT), 12u);
    uint32_t used = 0, untransformed = 0;
    for (uint32_t e = 0; e < outputs; ++e) {
        uint32_t set = 0, transformed = 0;
        v.GetTexCoordEntry(e, set, transformed);
        // One mask records every set that is read, the other the sets that are passed on
        // unchanged. A set may be in both when it is used plain and transformed.
        used |= 1u << set;
        if (!transformed) untransformed |= 1u << set;
    }
    // Each distinct input set, in ascending order, is one input by rank.
    KyMaterialResource* inputs[8] = {};
    uint32_t rank = 0;
    for (uint32_t set = 0; set < 8; ++set)
        if (used & (1u << set))
            inputs[set] = ProgramInput(context, GetTexCoordSetName(rank++).GetText(), "float2", "TexCoord");
    // Counts the slots taken by the untransformed entries. In the same example it is 2, so the
    // plain entries take slots 0 and 1, the transformed one takes slot 2, and count ends at 3.
    count = static_cast<uint32_t>(__builtin_popcount(untransformed));
    for (uint32_t e = 0; e < outputs; ++e) {
        uint32_t set = 0, transformed = 0;
        v.GetTexCoordEntry(e, set, transformed);
        const uint32_t place = transformed ? count++ : e;
        if (place >= 12) return false;
        // The transform is named after the entry e but indexed by the slot. The two can differ, so
        // they are passed separately.
        if (!AddTextureTransform(context, inputs[set], GetTexCoordSetName(e), place, transformed != 0,
                                 results[place]))
            return false;
    }
    return true;
}

bool KyStandardMaterial::AddTextureTransform(KyFragmentMaterialContext& context,
                                             KyMaterialResource* texCoord, const KyFixedString& setName,
                                             uint32_t transformIndex, bool transformed,
                                             KyMaterialResource*& result) {
    // A null coordinate means the program input could not be made. It fails here for plain and
    // transformed entries alike.
    if (texCoord == nullptr) return false;
    if (!transformed) {
        // An untransformed set is the input resource itself, with no node between input and
        // output.
        result = texCoord;
        return true;
    }
    char name[300];
    std::snprintf(name, sizeof(name), "%s_TexTransform", setName.GetText());
    // The matrix is a predefined constant looked up by the "TexTransform" semantic together with
    // the transform index. The name built above just keeps the constants of different entries
    // apart.
    KyMaterialResource* transform = context.uniforms->AddOutputResource(
        "float4x4", "TexTransform", "", name, 1, KyMaterialResource::kSourcePredefined, 0, transformIndex);
    KyMaterialNode* apply = AddFragment(context, "TexTransformApply");
    if (!Bind(context, texCoord, apply, "TexCoord") || !Bind(context, transform, apply, "TexTransform"))
        return false;
    result = Output(apply, "TexCoordOut");
    return result != nullptr;
}

bool KyStandardMaterial::AddGeneratedTexCoords(KyFragmentMaterialContext& context, VD& v,
                                               VertexValues& values, KyMaterialResource* (&results)[12],
                                               uint32_t& count) {
    // Success with a null result means that this map needs no coordinates, so no slot is used.
    // Running out of the 12 slots is a failure.
    auto append = [&](uint32_t objectType, uint32_t kind, uint32_t index) {
        KyMaterialResource* result = nullptr;
        if (!AddProjectedTexCoords(context, values, objectType, kind, index, result)) return false;
        if (result != nullptr) {
            if (count >= 12) return false;
            results[count++] = result;
        }
        return true;
    };
    // The order of these calls fixes the set numbers. With two pass-through sets and an
    // environment map, the environment takes slot 2 and the first projected light map slot 3.
    if (!append(kEnvironmentMap, v.GetField(VD::ENVMAPTYPE), 0)) return false;
    for (uint32_t n = 0; n < v.GetField(VD::PROJLIGHTMAPCOUNT); ++n)
        if (!append(kProjectedLightMap, (v.GetField(VD::PROJLIGHTMAPTYPES) >> n) & 1 ? 2 : 1, n)) return false;
    for (uint32_t n = 0; n < v.GetField(VD::PROJSHADOWMAPCOUNT); ++n)
        if (!append(kProjectedShadowMap, (v.GetField(VD::PROJSHADOWMAPTYPES) >> n) & 1 ? 2 : 1, n))
            return false;
    return true;
}

bool KyStandardMaterial::AddProjectedTexCoords(KyFragmentMaterialContext& context, VertexValues& values,
                                               uint32_t objectType, uint32_t kind, uint32_t index,
                                               KyMaterialResource*& result) {
    // Cleared first so that each early return with true reports "no coordinates" to the caller.
    result = nullptr;
    if (kind == 0) return true;
    if (kind > 5) return false;
    // Kinds 1 and 2 project the world position, 4 uses the world normal, and 3 and 5 use the
    // reflection vector. Kinds 3 and 5 differ in the next step, where just 3 is normalized; source
    // is a local copy, so values.reflection is not changed.
    KyMaterialResource* source = kind <= 2 ? values.worldPosition : kind == 4 ? values.worldNormal : values.reflection;
    if (kind == 3 && source != nullptr && !InsertNormalize(context, source)) return false;
    // A missing source is not an error here. An environment map of kind 4 with NORMAL 0 simply
    // gets no coordinate set.
    if (source == nullptr || objectType == 0) return true;
    const char* modifier = objectType == kEnvironmentMap      ? "EnvironmentMap"
                           : objectType == kProjectedShadowMap ? "ProjectedShadowMap"
                                                               : "ProjectedLightMap";
    KyMaterialNode* project = AddFragment(context, "ProjectTextureCoordinates");
    // The projection matrix belongs to the map object, so it is requested by object type and
    // index. Two projected light maps thus get two different matrices through the same fragment.
    if (!Bind(context, source, project, "TexCoord") ||
        !Bind(context, ObjectConstant(context, "WorldProjectionTransform", objectType, index, modifier),
              project, "TexTransform"))
        return false;
    result = Output(project, "TexCoordOut");
    return result != nullptr;
}

bool KyStandardMaterial::AddVertexFog(KyFragmentMaterialContext& context,
                                      KyMaterialResource* viewPosition, uint32_t fogKind) {
    if (fogKind == 0) return true;
    KyMaterialNode* fog = AddFragment(context, "CalculateFog");
    char type[16];
    // Fog kinds 1 and 2 both give the constant "(3)", and others give "(0)". Kinds 1 and 2 are
    // told apart by FogRange below, which is "(true)" for kind 2 alone.
    std::snprintf(type, sizeof(type), "(%d)", fogKind == 1 || fogKind == 2 ? 3 : 0);
    // The null test comes first in the chain, so a missing view position fails before any
    // constants are added.
    return viewPosition != nullptr && Bind(context, Constant(context, "int", type), fog, "FogType") &&
           Bind(context, Constant(context, "bool", fogKind == 2 ? "(true)" : "(false)"), fog, "FogRange") &&
           Bind(context, Predefined(context, "FogDensity"), fog, "FogDensity") &&
           Bind(context, Predefined(context, "FogNearFar"), fog, "FogStartEnd") &&
           Bind(context, viewPosition, fog, "ViewPosition") &&
           WriteOutput(context, Output(fog, "FogOut"), "FogOut", "Fog");
}

// ===========================================================================
// [SECTION] Insertions
// ===========================================================================

bool KyStandardMaterial::InsertNormalize(KyFragmentMaterialContext& context, KyMaterialResource*& resource) {
    const char* suffix = WidthSuffix(resource);
    // Scalars are refused along with null and unknown types; the fragments used here are the two
    // to four component ones.
    if (suffix == nullptr || IsType(resource, "float")) return false;
    KyMaterialNode* normalize = AddFragment(context, Named("Normalize", suffix).c_str());
    if (!Bind(context, resource, normalize, "VectorIn")) return false;
    // The caller's pointer now refers to the normalized result. A caller that still needs the raw
    // vector must pass a copy.
    resource = Output(normalize, "VectorOut");
    return resource != nullptr;
}

namespace {

// The shared shape of InsertAdd and InsertMultiply.
template <typename AddFragmentFn>
bool InsertBinary(KyMaterialResource* a, KyMaterialResource* b, KyMaterialResource*& out,
                  AddFragmentFn add) {
    // A null operand stands for "nothing yet", so the other one passes through without a node. A
    // running sum can start at null: the first term becomes the sum, and the second adds the first
    // node. Two nulls fail and leave out null.
    if (a == nullptr) {
        out = b;
        return b != nullptr;
    }
    if (b == nullptr) {
        out = a;
        return true;
    }
    const char* suffix = WidthSuffix(a);
    // Operands of different or unsupported types are not combined: out becomes a, b is left out,
    // and the call still reports success. A caller that needs both must bring them to one type
    // first.
    if (suffix == nullptr || !a->GetType().Equals(b->GetType())) {
        out = a;
        return true;
    }
    return add(suffix);
}

}  // namespace

// a and b are copies of the caller's pointers, so out may be the same variable as either. That
// allows a sum to be accumulated in place.
bool KyStandardMaterial::InsertAdd(KyFragmentMaterialContext& context, KyMaterialResource* a,
                                   KyMaterialResource* b, KyMaterialResource*& out) {
    return InsertBinary(a, b, out, [&](const char* suffix) {
        KyMaterialNode* node = AddFragment(context, Named("Add", suffix).c_str());
        if (!Bind(context, a, node, "V1") || !Bind(context, b, node, "V2")) return false;
        out = Output(node, "Output");
        return out != nullptr;
    });
}

bool KyStandardMaterial::InsertMultiply(KyFragmentMaterialContext& context, KyMaterialResource* a,
                                        KyMaterialResource* b, KyMaterialResource*& out) {
    // Shares the null handling of InsertAdd, so a missing factor acts as one: multiplying by null
    // returns the other operand unchanged.
    return InsertBinary(a, b, out, [&](const char* suffix) {
        KyMaterialNode* node = AddFragment(context, Named("Multiply", suffix).c_str());
        if (!Bind(context, a, node, "V1") || !Bind(context, b, node, "V2")) return false;
        out = Output(node, "Output");
        return out != nullptr;
    });
}

bool KyStandardMaterial::InsertMultiplyAdd(KyFragmentMaterialContext& context, KyMaterialResource* a,
                                           KyMaterialResource* b, KyMaterialResource* c,
                                           KyMaterialResource*& out) {
    // Unlike InsertAdd and InsertMultiply, a missing operand is an error here. The fragment is the
    // float3 one whatever the operands are, so callers must supply types that can bind to it.
    if (a == nullptr || b == nullptr || c == nullptr) return false;
    KyMaterialNode* node = AddFragment(context, "MultiplyAddFloat3");
    if (!Bind(context, a, node, "V1") || !Bind(context, b, node, "V2") || !Bind(context, c, node, "V3"))
        return false;
    out = Output(node, "Output");
    return out != nullptr;
}

bool KyStandardMaterial::InsertLerp(KyFragmentMaterialContext& context, KyMaterialResource* a,
                                    KyMaterialResource* b, KyMaterialResource* amount,
                                    KyMaterialResource*& out) {
    const char* suffix = WidthSuffix(a);
    // The suffix test also covers a null a, which is why a can be dereferenced later in this
    // condition. Both ends must have the same type; the amount is a separate input and plays no
    // part in choosing the fragment.
    if (suffix == nullptr || b == nullptr || !a->GetType().Equals(b->GetType())) return false;
    KyMaterialNode* node = AddFragment(context, Named("Lerp", suffix).c_str());
    if (!Bind(context, a, node, "V1") || !Bind(context, b, node, "V2") ||
        !Bind(context, amount, node, "LerpAmount"))
        return false;
    out = Output(node, "Output");
    return out != nullptr;
}

bool KyStandardMaterial::InsertScale(KyFragmentMaterialContext& context, KyMaterialResource* v,
                                     KyMaterialResource* s, KyMaterialResource*& out) {
    // A null scale means unscaled, so v passes through without a node, and the call fails only if
    // v is null too.
    if (s == nullptr) {
        out = v;
        return v != nullptr;
    }
    if (!IsType(s, "float") || WidthSuffix(v) == nullptr) return false;
    const bool scalar = IsType(v, "float");
    KyMaterialNode* node =
        AddFragment(context, scalar ? "MultiplyFloat" : Named("Scale", WidthSuffix(v)).c_str());
    if (!Bind(context, v, node, "V1") || !Bind(context, s, node, scalar ? "V2" : "Scale")) return false;
    out = Output(node, "Output");
    return out != nullptr;
}

bool KyStandardMaterial::InsertSaturate(KyFragmentMaterialContext& context, KyMaterialResource* v,
                                        KyMaterialResource*& out) {
    const char* suffix = WidthSuffix(v);
    // All four widths are accepted, including the scalar that InsertNormalize refuses.
    if (suffix == nullptr) return false;
    KyMaterialNode* node = AddFragment(context, Named("Saturate", suffix).c_str());
    if (!Bind(context, v, node, "V1")) return false;
    out = Output(node, "Output");
    return out != nullptr;
}

bool KyStandardMaterial::InsertMultiplyScalarSatAdd(KyFragmentMaterialContext& context,
                                                    KyMaterialResource* a, KyMaterialResource* b,
                                                    KyMaterialResource* scalar, KyMaterialResource*& out) {
    if (!IsType(a, "float3") && !IsType(b, "float3")) return false;
    KyMaterialNode* node = AddFragment(context, "MultiplyScalarSatAddFloat3");
    if (!Bind(context, a, node, "V1") || !Bind(context, b, node, "V2") || !Bind(context, scalar, node, "Scalar"))
        return false;
    out = Output(node, "Output");
    return out != nullptr;
}

bool KyStandardMaterial::InsertSplitColorAndOpacity(KyFragmentMaterialContext& context,
                                                    KyMaterialResource* value, KyMaterialResource*& color,
                                                    KyMaterialResource*& opacity) {
    // Only a float4 has an alpha to split off, so narrower types and null fail before a node is
    // added.
    if (!IsType(value, "float4")) return false;
    KyMaterialNode* node = AddFragment(context, "SplitColorAndOpacity");
    if (!Bind(context, value, node, "ColorAndOpacity")) return false;
    color = Output(node, "Color");
    opacity = Output(node, "Opacity");
    // Both parts are required. AddMaterialColorInputs uses the colour in place of the float4 and
    // keeps the opacity for the final composite.
    return color != nullptr && opacity != nullptr;
}

// The array is taken by reference with its size, so the compiler rejects a caller whose array does
// not hold exactly four entries. Channels are stored in red, green, blue, alpha order.
bool KyStandardMaterial::InsertSplitRGBA(KyFragmentMaterialContext& context, KyMaterialResource* value,
                                         KyMaterialResource* (&channels)[4]) {
    if (!IsType(value, "float4")) return false;
    KyMaterialNode* node = AddFragment(context, "SplitRGBA");
    if (!Bind(context, value, node, "ColorAndOpacity")) return false;
    const char* names[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) channels[i] = Output(node, names[i]);
    return channels[3] != nullptr;
}

bool KyStandardMaterial::InsertTypeConversion(KyFragmentMaterialContext& context,
                                              KyMaterialResource* source, KyMaterialNode* destinationNode,
                                              KyMaterialResource* destination) {
    if (source == nullptr || destination == nullptr) return false;
    const char* conversion = nullptr;
    // The four pairs listed here get a conversion node, and they are tested before the
    // configurator is asked about compatibility. A float going into a float4 socket adds
    // "FloatToFloat4", while float3 into float3 matches none and is bound directly.
    if (IsType(source, "float") && IsType(destination, "float3")) conversion = "FloatToFloat3";
    if (IsType(source, "float") && IsType(destination, "float4")) conversion = "FloatToFloat4";
    if (IsType(source, "float4") && IsType(destination, "float")) conversion = "Float4ToFloat";
    if (IsType(source, "float3") && IsType(destination, "float")) conversion = "Float3ToFloat";
    if (conversion == nullptr) {
        // For any other pair the configurator decides whether the types fit. If they do not,
        // nothing is bound and the caller sees a failure.
        if (!context.configurator->AreTypesCompatible(source->GetType(), destination->GetType())) return false;
        return context.configurator->AddBinding(source, destination);
    }
    KyMaterialNode* node = AddFragment(context, conversion);
    return Bind(context, source, node, "Input") &&
           context.configurator->AddBinding(Output(node, "Output"), destination);
}
