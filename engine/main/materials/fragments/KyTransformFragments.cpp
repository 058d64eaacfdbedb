// Transform and projection fragments: positions, normals and vectors carried
// between object, world, view, projection and tangent space, the skinned and
// instanced world transforms, and the camera view and reflection vectors.
// Points are row vectors on the left of their matrix, except in the blocks
// written for "OpenGL" and "PS3", which use the column form.
#include "engine/main/materials/fragments/KyFragmentSpec.h"

using namespace KyFragmentText;

namespace {

// The weighted sum of the four bones; the fourth weight is what the first
// three leave, negative when they add to more than 1.
#define FV_SKIN_SUM                                                                     \
    "    float weight3 = 1.0 - BlendWeights.x - BlendWeights.y - BlendWeights.z;\n"     \
    "    BONEMATRIX_TYPE skin = BlendWeights.x * Bones[BlendIndices.x]\n"               \
    "        + BlendWeights.y * Bones[BlendIndices.y]\n"                                \
    "        + BlendWeights.z * Bones[BlendIndices.z]\n"                                \
    "        + weight3 * Bones[BlendIndices.w];\n"

// In TransformSkinnedPosition weights 0.5, 0.3 and 0.1 leave 0.1 for the fourth bone. The Direct3D
// text reads the blended matrix as four rows of three and widens it with a last column (0, 0, 0,
// 1). The "OpenGL" and "PS3" texts read three rows of four, append the row (0, 0, 0, 1) and
// transpose, so SkinBoneTransform comes out in row-vector form everywhere and TransformNormal can
// use it unchanged. ConstructInstanceTransform likewise puts the translation in the fourth row: w
// values 5, 0 and 2 move a point by (5, 0, 2). The float3x3 casts drop translation, which must not
// affect directions.
const KyFragmentSpec kTransformFragments[] = {
    {"Vertex/Pixel", "TransformNormal",
     "The normal in world space: the world matrix's rotation and scale, not\n"
     "normalised (the pixel stage normalises).",
     {{"float3", "Normal", "Normal", "Local"}, {"float4x4", "World", "WorldMatrix"}},
     {{"float3", "WorldNrm", "Normal", "World"}},
     {{kHlslCg, kAllPlatforms, kVP, "    WorldNrm = mul(Normal, (float3x3)World);\n"}}},

    {"Vertex/Pixel", "TransformNBT",
     "Normal, binormal and tangent in world space, none normalised.",
     {{"float3", "Normal", "Normal", "Local"},
      {"float3", "Binormal", "Binormal", "Local"},
      {"float3", "Tangent", "Tangent", "Local"},
      {"float4x4", "World", "WorldMatrix"}},
     {{"float3", "WorldNrm", "Normal", "World"},
      {"float3", "WorldBinormal", "Normal", "World"},
      {"float3", "WorldTangent", "Normal", "World"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    WorldNrm = mul(Normal, (float3x3)World);\n"
       "    WorldBinormal = mul(Binormal, (float3x3)World);\n"
       "    WorldTangent = mul(Tangent, (float3x3)World);\n"}}},

    {"Vertex/Pixel", "TransformPosition", "The point in world space, w included.",
     {{"float3", "Position", "Position", "Local"}, {"float4x4", "World", "WorldMatrix"}},
     {{"float4", "WorldPos", "Position", "World"}},
     {{kHlslCg, kAllPlatforms, kVP, "    WorldPos = mul(float4(Position, 1.0), World);\n"}}},

    {"Vertex/Pixel", "WorldToTangent",
     "A world vector in the tangent frame: (T.V, B.V, N.V), nothing normalised.",
     {{"float3", "VectorIn", "", "World"},
      {"float3", "WorldNormalIn", "Normal", "World"},
      {"float3", "WorldBinormalIn", "Binormal", "World"},
      {"float3", "WorldTangentIn", "Tangent", "World"}},
     {{"float3", "VectorOut", "", "Tangent"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    VectorOut = float3(dot(WorldTangentIn, VectorIn), dot(WorldBinormalIn, VectorIn),\n"
       "        dot(WorldNormalIn, VectorIn));\n"}}},

    {"Vertex/Pixel", "TransformSkinnedPosition",
     "The skinned point in world space from four weighted bones, and the\n"
     "blended bone matrix as the world matrix of the skinned normals.",
     {{"float3", "Position", "Position", "Local"},
      {"int4", "BlendIndices", "BlendIndices"},
      {"float3", "BlendWeights", "BlendWeight", "Local"},
      {"BONEMATRIX_TYPE", "Bones", "SkinBoneMatrix", "World", "", 30}},
     {{"float4", "WorldPos", "Position", "World"}, {"float4x4", "SkinBoneTransform", "WorldMatrix"}},
     {{kHlslCg, kDirect3DPlatforms, kVP,
       FV_SKIN_SUM
       "    WorldPos = float4(mul(float4(Position, 1.0), skin), 1.0);\n"
       "    SkinBoneTransform = float4x4(float4(skin[0], 0.0), float4(skin[1], 0.0),\n"
       "        float4(skin[2], 0.0), float4(skin[3], 1.0));\n"},
      {kHlslCg, "OpenGL", kVP,
       FV_SKIN_SUM
       "    WorldPos = float4(mul(skin, float4(Position, 1.0)), 1.0);\n"
       "    SkinBoneTransform = transpose(float4x4(skin[0], skin[1], skin[2],\n"
       "        float4(0.0, 0.0, 0.0, 1.0)));\n"},
      {kCg, "PS3", "vs_1_1/ps_2_0",
       FV_SKIN_SUM
       "    WorldPos = float4(mul(skin, float4(Position, 1.0)), 1.0);\n"
       "    SkinBoneTransform = transpose(float4x4(skin[0], skin[1], skin[2],\n"
       "        float4(0.0, 0.0, 0.0, 1.0)));\n"}}},

    {"Vertex/Pixel", "ProjectPositionWorldToProj", "The world point projected.",
     {{"float4", "WorldPosition", "Position", "World"}, {"float4x4", "ViewProjection", "ViewProjMatrix"}},
     {{"float4", "ProjPos", "Position", "Proj"}},
     {{kHlslCg, kAllPlatforms, kVP, "    ProjPos = mul(WorldPosition, ViewProjection);\n"}}},

    {"Vertex/Pixel", "ProjectPositionWorldToViewToProj",
     "The world point in view space, then projected.",
     {{"float4", "WorldPosition", "Position", "World"},
      {"float4x4", "ViewTransform", "ViewMatrix"},
      {"float4x4", "ProjTransform", "ProjMatrix"}},
     {{"float4", "ViewPos", "Position", "View"}, {"float4", "ProjPos", "Position", "Proj"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    ViewPos = mul(WorldPosition, ViewTransform);\n"
       "    ProjPos = mul(ViewPos, ProjTransform);\n"}}},

    {"Vertex/Pixel", "ProjectPositionWorldToProjTex",
     "The world point projected, and a copy that reaches the pixel stage as a\n"
     "texture coordinate.",
     {{"float4", "WorldPosition", "Position", "World"}, {"float4x4", "ViewProjection", "ViewProjMatrix"}},
     {{"float4", "ProjPos", "Position", "Proj"}, {"float4", "ProjPosTex", "TexCoord", "TexCoord"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    ProjPos = mul(WorldPosition, ViewProjection);\n"
       "    ProjPosTex = ProjPos;\n"}}},

    {"Vertex/Pixel", "ProjectPositionWorldToViewToProjTex",
     "The world point in view space, projected, and the projected point again\n"
     "as a texture coordinate.",
     {{"float4", "WorldPosition", "Position", "World"},
      {"float4x4", "ViewTransform", "ViewMatrix"},
      {"float4x4", "ProjTransform", "ProjMatrix"}},
     {{"float4", "ViewPos", "Position", "View"},
      {"float4", "ProjPos", "Position", "Proj"},
      {"float4", "ProjPosTex", "TexCoord", "TexCoord"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    ViewPos = mul(WorldPosition, ViewTransform);\n"
       "    ProjPos = mul(ViewPos, ProjTransform);\n"
       "    ProjPosTex = ProjPos;\n"}}},

    {"Vertex/Pixel", "ConstructInstanceTransform",
     "An instance's world matrix from three vectors: the 3 x 3 part in their xyz,\n"
     "the translation spread over their w.",
     {{"float4", "Position1"}, {"float4", "Position2"}, {"float4", "Position3"}},
     {{"float4x4", "InstanceWorld", "Position", "World"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    InstanceWorld = float4x4(float4(Position1.xyz, 0.0), float4(Position2.xyz, 0.0),\n"
       "        float4(Position3.xyz, 0.0), float4(Position1.w, Position2.w, Position3.w, 1.0));\n"}}},

    {"Vertex/Pixel", "CalculateViewVector",
     "From the surface point to the camera, not normalised.",
     {{"float4", "WorldPos", "Position", "World"},
      {"float3", "CameraPos", "CameraPosition", "World", "(0.0, 0.0, 0.0)"}},
     {{"float3", "WorldViewVector", "ViewVector", "World"}},
     {{kHlslCg, kAllPlatforms, kVP, "    WorldViewVector = CameraPos - WorldPos.xyz;\n"}}},

    {"Vertex/Pixel", "WorldReflect",
     "The view vector reflected about the normal (normalised first when asked);\n"
     "the view vector points to the camera, so it is negated.",
     {{"float3", "WorldNrm", "Normal", "World"},
      {"float3", "WorldViewVector", "ViewVector", "World"},
      {"bool", "NormalizeNormal", "NormalizeNormal", "", "(true)"}},
     {{"float3", "WorldReflect"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    float3 normal = NormalizeNormal ? normalize(WorldNrm) : WorldNrm;\n"
       "    WorldReflect = reflect(-WorldViewVector, normal);\n"}}},
};

}  // namespace

// KyFindStandardFragmentSpec searches this family first, so a name here takes precedence over the
// same name in any other family. The division of sizes gives the record count only while
// kTransformFragments is a true array; turned into a pointer it would give a wrong number. Order
// within the table does not set the order in the library, which follows kOrder: WorldReflect is
// last here yet joins before CalculateViewVector. Records can therefore be moved freely as long as
// their names stay unique, but renaming one without changing kOrder makes library creation return
// null.
KyFragmentFamily KyFragmentFamilies::Transform() {
    return {kTransformFragments, static_cast<uint32_t>(sizeof(kTransformFragments) / sizeof(kTransformFragments[0]))};
}
