// The variance blur's fragment library: the records of the fragments it
// defines, the order of all 44, and the builder that joins the shared
// records of the standard and spot write libraries to its own.
//
// Index:
//   [SECTION] Framing and the arithmetic families
//   [SECTION] Placement and projection
//   [SECTION] Depth writers and samplers
//   [SECTION] The separable blur samplers
//   [SECTION] Order and construction
#include "engine/main/shadows/materials/KyVSMBlurMaterialNodeLibrary.h"

#include <cstring>
#include <new>

#include "engine/main/materials/fragments/KyFragmentSpec.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyShadowWriteFragments.h"

using namespace KyFragmentText;

namespace {

// =====================================================================
// [SECTION] Framing and the arithmetic families
// =====================================================================

// Texts open with a line break and indent every line by four spaces;
// descriptions close with a line break and four spaces.
#define FV_TEXT(WORDS) "\n    " WORDS "\n    "
// The arithmetic descriptions keep three blanks after their sentence.
#define FV_SENTENCE(WORDS) "\n    " WORDS "   \n    "

// One record of a two-operand fragment. The entries go by position: program type, name,
// description, inputs, outputs, then the code with its language, platforms and program kinds. T
// stands in both inputs and the output, so operands of different widths need a record of their
// own. OPERATOR is pasted as text between V1 and V2 and works per component: with "*", (1, 2) and
// (3, 4) give (3, 8), not a dot product. The arguments must be string literals, since they are
// joined by literal concatenation.
#define FV_BINARY(NAME, T, VERB, WHAT, OPERATOR)                                          \
    {"Pixel/Vertex", NAME, FV_SENTENCE("This fragment is responsible for " VERB " " WHAT "."), \
     {{T, "V1"}, {T, "V2"}},                                                              \
     {{T, "Output"}},                                                                     \
     {{kHlslCg, kAllPlatforms, kVP, FV_TEXT("Output = V1 " OPERATOR " V2;")}}}
// Scale is one float whatever T is, so all components grow alike. The description comes in whole,
// not built from a WHAT as in the neighbouring macros, because the three records differ in the
// blanks around their sentence.
#define FV_SCALE(NAME, T, DESCRIPTION)                                                    \
    {"Pixel/Vertex", NAME, DESCRIPTION,                                                   \
     {{T, "V1"}, {"float", "Scale"}},                                                     \
     {{T, "Output"}},                                                                     \
     {{kHlslCg, kAllPlatforms, kVP, FV_TEXT("Output = Scale * V1;")}}}
// saturate clamps each component to 0..1 on its own: (-0.5, 0.4, 1.7) becomes (0, 0.4, 1).
#define FV_SATURATE(NAME, T, WHAT)                                                        \
    {"Pixel/Vertex", NAME, FV_SENTENCE("This fragment is responsible for saturating " WHAT "."), \
     {{T, "V1"}},                                                                         \
     {{T, "Output"}},                                                                     \
     {{kHlslCg, kAllPlatforms, kVP, FV_TEXT("Output = saturate(V1);")}}}
#define FV_LERP(NAME, T, WHAT)                                                            \
    {"Pixel/Vertex", NAME,                                                                \
     FV_SENTENCE("This fragment is responsible for linearly interpolating two " WHAT "."), \
     {{T, "V1"}, {T, "V2"}, {"float", "LerpAmount", "", "", "(0.5)"}},                    \
     {{T, "Output"}},                                                                     \
     {{kHlslCg, kAllPlatforms, kVP, FV_TEXT("Output = lerp(V1, V2, LerpAmount);")}}}

// FindOwn searches this table by name, so the order here is free; the library's order comes from
// kOrder alone. The lerp of plain floats is missing on purpose: "LerpFloat" is listed in kShared
// and comes from the standard library, and a record of that name added here would not be reached.
const KyFragmentSpec kArithmetic[] = {
    FV_BINARY("AddFloat4", "float4", "adding", "two float4's", "+"),
    FV_BINARY("AddFloat3", "float3", "adding", "two float3's", "+"),
    FV_BINARY("AddFloat2", "float2", "adding", "two float2's", "+"),
    FV_BINARY("AddFloat", "float", "adding", "two floats", "+"),
    FV_BINARY("MultiplyFloat4", "float4", "multiplying", "two float4's", "*"),
    FV_BINARY("MultiplyFloat3", "float3", "multiplying", "two float3's", "*"),
    FV_BINARY("MultiplyFloat2", "float2", "multiplying", "two float2's", "*"),
    FV_BINARY("MultiplyFloat", "float", "multiplying", "two floats", "*"),
    FV_SCALE("ScaleFloat4", "float4",
             "\n    This fragment is responsible for scaling a float4 by a constant.     \n    "),
    FV_SCALE("ScaleFloat3", "float3",
             "    \n    This fragment is responsible for scaling a float3 by a constant.   \n    "),
    FV_SCALE("ScaleFloat2", "float2", FV_SENTENCE("This fragment is responsible for scaling a float2 by a constant.")),
    FV_SATURATE("SaturateFloat4", "float4", "a float4"),
    FV_SATURATE("SaturateFloat3", "float3", "a float3"),
    FV_SATURATE("SaturateFloat2", "float2", "a float2"),
    FV_SATURATE("SaturateFloat", "float", "a float"),
    FV_LERP("LerpFloat4", "float4", "float4's"),
    FV_LERP("LerpFloat3", "float3", "float3's"),
    FV_LERP("LerpFloat2", "float2", "float2's"),
};

// All four components count towards the length, w included: (0, 3, 0, 4) becomes (0, 0.6, 0, 0.8).
// A position with w = 1 is therefore not normalized as a three-component direction would be. The
// two- and three-component versions come from the standard library through kShared.
const KyFragmentSpec kNormalizeFloat4 = {
    "Vertex/Pixel", "NormalizeFloat4", FV_TEXT("This fragment is responsible for normalizing a float4."),
    {{"float4", "VectorIn"}},
    {{"float4", "VectorOut"}},
    {{kHlslCg, kAllPlatforms, kVP, FV_TEXT("VectorOut = normalize(VectorIn);")}}};

// Typed "Vertex/Pixel" but written for pixel programs only.
const KyFragmentSpec kConversions[] = {
    {"Vertex/Pixel", "MultiplyAddFloat3", FV_TEXT("This fragment implements the equation:\n    Output = (V1 * V2) + V3"),
     {{"float3", "V1", "Color", "", "(1.0, 1.0, 1.0)"},
      {"float3", "V2", "Color", "", "(1.0, 1.0, 1.0)"},
      {"float3", "V3", "Scalar", "", "(1.0, 1.0, 1.0)"}},
     {{"float3", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT("Output = (V1 * V2) + V3;")}}},
    {"Vertex/Pixel", "FloatToFloat3",
     FV_TEXT("This fragment implements the operation:\n    Output = float3(Input, Input, Input);"),
     {{"float", "Input", "", "", "(1.0)"}},
     {{"float3", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT("Output = Input.rrr;")}}},
    {"Vertex/Pixel", "FloatToFloat4",
     FV_TEXT("This fragment implements the operation:\n    Output = float4(Input, Input, Input, Input);"),
     {{"float", "Input", "", "", "(1.0)"}},
     {{"float4", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT("Output = Input.rrrr;")}}},
    {"Vertex/Pixel", "Float4ToFloat", FV_TEXT("This fragment implements the operation:\n    Output = Input.r;"),
     {{"float4", "Input", "", "", "(1.0, 1.0, 1.0, 1.0)"}},
     {{"float", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT("Output = Input.r;")}}},
    // Its default's four values are harmless: a parenthesised list is the
    // comma operator and reads 1.0.
    {"Vertex/Pixel", "Float3ToFloat", FV_TEXT("This fragment implements the operation:\n    Output = Input.r;"),
     {{"float3", "Input", "", "", "(1.0, 1.0, 1.0, 1.0)"}},
     {{"float", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT("Output = Input.r;")}}},
};

// =====================================================================
// [SECTION] Placement and projection
// =====================================================================

#define FV_SKIN_HEAD                                                                     \
    "\n    // TransformSkinnedPosition *********************************************\n" \
    "    // Transform the skinned position into world space\n"                           \
    "    // Composite the skinning transform which will take the vertex\n"               \
    "    // and normal to world space.\n"                                                \
    "    float fWeight3 = 1.0 - BlendWeights[0] - BlendWeights[1] - BlendWeights[2];\n"  \
    "    BONEMATRIX_TYPE ShortSkinBoneTransform;\n"                                      \
    "    ShortSkinBoneTransform  = Bones[BlendIndices[0]] * BlendWeights[0];\n"          \
    "    ShortSkinBoneTransform += Bones[BlendIndices[1]] * BlendWeights[1];\n"          \
    "    ShortSkinBoneTransform += Bones[BlendIndices[2]] * BlendWeights[2];\n"          \
    "    ShortSkinBoneTransform += Bones[BlendIndices[3]] * fWeight3;\n"

// Here the blended bone matrix is four rows of three, the last being the translation. Each row
// gets its fourth component, 0, 0, 0 and 1, to make the 4 x 4 matrix that is handed on. The
// position stands left of the matrix in mul, and its added 1.0 is what lets the translation row
// act. That product has only three components, so WorldPos.w is set by itself. The fourth weight
// is computed in the shared head: weights 0.5, 0.3 and 0.1 leave 0.1 for the fourth bone.
constexpr const char* kSkinRowWise = FV_SKIN_HEAD
    "    SkinBoneTransform = float4x4(ShortSkinBoneTransform[0], 0.0f,\n"
    "        ShortSkinBoneTransform[1], 0.0f,\n"
    "        ShortSkinBoneTransform[2], 0.0f,\n"
    "        ShortSkinBoneTransform[3], 1.0f);\n"
    "\n"
    "    // Transform into world space.\n"
    "    WorldPos.xyz = mul(float4(Position, 1.0), ShortSkinBoneTransform);\n"
    "    WorldPos.w = 1.0f;\n  ";

// OpenGL and the console read their matrices column by column.
constexpr const char* kSkinColumnWise = FV_SKIN_HEAD
    "    SkinBoneTransform = transpose(float4x4(ShortSkinBoneTransform[0],\n"
    "        ShortSkinBoneTransform[1],\n"
    "        ShortSkinBoneTransform[2],\n"
    "        float4(0.0f, 0.0f, 0.0f, 1.0f)));\n"
    "\n"
    "    // Transform into world space.\n"
    "    WorldPos.xyz = mul(ShortSkinBoneTransform, float4(Position, 1.0));\n"
    "    WorldPos.w = 1.0f;\n  ";

// The code stops at world space: WorldPos goes on to one of the projection fragments below, and
// SkinBoneTransform is the matrix to use for normals. The platforms share one set of inputs and
// outputs but not one body. The column-wise text treats the blended bone as three rows of four,
// adds (0, 0, 0, 1) as the fourth and transposes, so both bodies hand on the same matrix layout. A
// change to the skinning sum belongs in FV_SKIN_HEAD; a change after it must be made in both
// texts.
const KyFragmentSpec kTransformSkinnedPosition = {
    "Vertex/Pixel", "TransformSkinnedPosition",
    FV_TEXT("This fragment is responsible for applying the view projection and skinning \n"
            "    transform to the input position. Additionally, this fragment applies the \n"
            "    computed world transform to the input position. The weighted world \n"
            "    transform defined by the blendweights is output for use in normals or\n"
            "    other calculations as the new world matrix."),
    {{"float3", "Position", "Position", "Local"},
     {"int4", "BlendIndices", "BlendIndices"},
     // Three weights, as the streams and the declaration carry them; the
     // fourth is what they leave of 1.
     {"float3", "BlendWeights", "BlendWeight", "Local"},
     {"BONEMATRIX_TYPE", "Bones", "SkinBoneMatrix", "World", "", 30}},
    {{"float4", "WorldPos", "Position", "World"}, {"float4x4", "SkinBoneTransform", "WorldMatrix"}},
    {{kHlslCg, kDirect3DPlatforms, kVP, kSkinRowWise},
     {kCg, "OpenGL", kVP, kSkinColumnWise},
     {kCg, "PS3", kVP, kSkinColumnWise}}};

// Shared by the two projection records below, which differ only in whether they stop at view space
// on the way.
#define FV_PROJECTION_TEXT \
    FV_TEXT("This fragment is responsible for applying the view projection transform\n    to the input world position.")

// The position is a row vector on the left, so ViewProjection must be the view matrix times the
// projection matrix, in that order. This is the shorter way when no later fragment needs the
// view-space position.
const KyFragmentSpec kProjectPositionWorldToProj = {
    "Vertex/Pixel", "ProjectPositionWorldToProj", FV_PROJECTION_TEXT,
    {{"float4", "WorldPosition", "Position", "World"}, {"float4x4", "ViewProjection", "ViewProjMatrix"}},
    {{"float4", "ProjPos", "Position", "Proj"}},
    {{kHlslCg, kAllPlatforms, kVP, FV_TEXT("ProjPos = mul(WorldPosition, ViewProjection );")}}};

// Takes the two matrices apart to give the view-space position as a second output. ViewPos has to
// be written first, as the second product reads it.
const KyFragmentSpec kProjectPositionWorldToViewToProj = {
    "Vertex/Pixel", "ProjectPositionWorldToViewToProj", FV_PROJECTION_TEXT,
    {{"float4", "WorldPosition", "Position", "World"},
     {"float4x4", "ViewTransform", "ViewMatrix"},
     {"float4x4", "ProjTransform", "ProjMatrix"}},
    {{"float4", "ViewPos", "Position", "View"}, {"float4", "ProjPos", "Position", "Proj"}},
    {{kHlslCg, kAllPlatforms, kVP,
      FV_TEXT("ViewPos = mul(WorldPosition, ViewTransform );\n    ProjPos = mul(ViewPos, ProjTransform );")}}};

// The coordinate is widened to (x, y, 0, 1) so that the fourth row of the matrix acts as an
// offset: with an identity matrix whose fourth row is (0.5, 0, 0, 1), (0.25, 0.25) becomes (0.75,
// 0.25). Only x and y of the product fit the float2 output; the rest is dropped, and there is no
// divide by w.
const KyFragmentSpec kTexTransformApply = {
    "Vertex/Pixel", "TexTransformApply",
    FV_TEXT("This fragment is responsible for applying a transform to the input set\n    of texture coordinates."),
    {{"float2", "TexCoord", "TexCoord"}, {"float4x4", "TexTransform", "TexTransform"}},
    {{"float2", "TexCoordOut", "TexCoord"}},
    {{kHlslCg, kAllPlatforms, kVP,
      "\n    \n      TexCoordOut = mul(float4(TexCoord.x, TexCoord.y, 0.0, 1.0), TexTransform);\n    "}}};

// =====================================================================
// [SECTION] Depth writers and samplers
// =====================================================================

#define FV_DEPTH_TEXT FV_TEXT("This fragment writes projected depth to all color component outputs.")
// The perspective divide: z = 3 with w = 4 gives a depth of 0.75. It is done per pixel from the
// interpolated clip position. The closing line break and indent let the caller's next statement
// follow within the same FV_TEXT, and that statement may use the local Depth.
#define FV_DEPTH "float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    "

// All three start from the same divided depth. BlurColor filters nothing, whatever its name says:
// it spreads the depth over all four channels as WriteDepthToColor does, without the view vector
// input. WriteVSMDepthToColor turns a depth of 0.5 into (0.5, 0.25, 1, 1); the blur must average
// both x and y for the variance, y - x * x, to be meaningful afterwards.
const KyFragmentSpec kDepthWriters[] = {
    {"Pixel", "BlurColor", FV_DEPTH_TEXT,
     {{"float4", "WorldPosProjected", "Position", "Proj"}},
     {{"float4", "OutputColor", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT(FV_DEPTH "OutputColor = Depth;")}}},
    // The view vector is declared for the material's wiring and not read.
    {"Pixel", "WriteDepthToColor", FV_DEPTH_TEXT,
     {{"float4", "WorldPosProjected", "Position", "Proj"}, {"float3", "WorldViewVector", "ViewVector", "World"}},
     {{"float4", "OutputColor", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_TEXT(FV_DEPTH "OutputColor = Depth;")}}},
    // The two moments a variance map stores.
    {"Pixel", "WriteVSMDepthToColor", FV_DEPTH_TEXT,
     {{"float4", "WorldPosProjected", "Position", "Proj"}, {"float3", "WorldViewVector", "ViewVector", "World"}},
     {{"float4", "OutputColor", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       FV_TEXT(FV_DEPTH "OutputColor.x = Depth;\n    OutputColor.y = Depth * Depth;\n"
                        "    OutputColor.z = 1.0;\n    OutputColor.w = 1.0;")}}},
};

// Used by the plain RGBA sampler and also by the projected one, whose alpha is a constant 1 and
// not a sample.
#define FV_RGBA_TEXT \
    FV_TEXT("This fragment is responsible for sampling a texture and returning its value\n    as a RGB value and an A value.")
// Used by the cube and plain RGB samplers and by both blur samplers.
#define FV_RGB_TEXT \
    FV_TEXT("This fragment is responsible for sampling a texture and returning its value\n    as a RGB value.")
// An input's entries are type, name, semantic, space and default. The two empty strings hold the
// semantic and space places, so that "(false)" lands in that of the default.
#define FV_SATURATE_INPUT {"bool", "Saturate", "", "", "(false)"}

// Only TextureRGBASample keeps the texture's alpha, and its Saturate clamps all four channels; the
// other three set alpha to 1 and clamp the colour alone. In the projected sampler the swizzle xyzz
// copies z into w, by which tex2Dproj divides: (2, 1, 4) samples at (0.5, 0.25).
const KyFragmentSpec kSamplers[] = {
    {"Pixel", "TextureRGBASample", FV_RGBA_TEXT,
     {{"float2", "TexCoord", "TexCoord"}, {"sampler2D", "Sampler", "Texture"}, FV_SATURATE_INPUT},
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       FV_TEXT("ColorOut = tex2D(Sampler, TexCoord);\n    if (Saturate)\n        ColorOut = saturate(ColorOut);")}}},
    {"Pixel", "TextureRGBProjectSample", FV_RGBA_TEXT,
     {{"float3", "TexCoord", "TexCoord"}, {"sampler2D", "Sampler", "Texture"}, FV_SATURATE_INPUT},
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       FV_TEXT("float4 ProjTexCoord = TexCoord.xyzz;\n    ColorOut.a = 1.0;\n"
               "    ColorOut.rgb = tex2Dproj(Sampler, ProjTexCoord).rgb;\n"
               "    if (Saturate)\n        ColorOut.rgb = saturate(ColorOut.rgb);")}}},
    {"Pixel", "TextureRGBCubeSample", FV_RGB_TEXT,
     {{"float3", "TexCoord", "TexCoord"}, {"samplerCUBE", "Sampler", "Texture"}, FV_SATURATE_INPUT},
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       FV_TEXT("ColorOut.a = 1.0;\n    ColorOut.rgb = texCUBE(Sampler, TexCoord).rgb;\n"
               "    if (Saturate)\n        ColorOut.rgb = saturate(ColorOut.rgb);")}}},
    {"Pixel", "TextureRGBSample", FV_RGB_TEXT,
     {{"float2", "TexCoord", "TexCoord"}, {"sampler2D", "Sampler", "Texture"}, FV_SATURATE_INPUT},
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       FV_TEXT("ColorOut.a = 1.0;\n    ColorOut.rgb = tex2D(Sampler, TexCoord).rgb;\n"
               "    if (Saturate)\n        ColorOut.rgb = saturate(ColorOut.rgb);")}}},
};

// =====================================================================
// [SECTION] The separable blur samplers
// =====================================================================

// A tent along one axis: 2 floor(K / 2) taps one texel apart, from K / 2
// texels before the coordinate, weighted 2, 6, 10, ... up to the middle and
// back down, over K squared (which the weights of an even K sum to). The
// sign of (tap - K / 2) turns the weight's growth into its fall.
#define FV_TAP(AXIS, NEXT)                                                  \
    "        fTotalColor += tex2D(Sampler, vTexCoord) *\n"                  \
    "            fBlurWeight * fInvTotalWeights;\n"                         \
    "        vTexCoord." AXIS " += fInvTexSize;\n"                          \
    "        fSign = sign( i + " NEXT " - fHalfBlurKernelSize);\n"          \
    "        fBlurWeight -= fSign * 4;\n"
// Two taps under one test. Since i moves only at the end of the block, the second tap passes "2"
// to look one tap further ahead than the first. The tests run from 2 to 16 and each one that holds
// adds its pair, so a kernel of 6 passes the first three. An odd size runs the blocks of the even
// size below it, and a size under 2 runs none and leaves the colour 0.
#define FV_BLOCK(AXIS, SIZE) \
    "    if ( " SIZE " <= KernelSize)\n    {\n" FV_TAP(AXIS, "1") FV_TAP(AXIS, "2") "        i+=2;\n    }\n"
// With a KernelSize of 4 the half is 2, and the taps lie at -2, -1, 0 and +1 texels. The weight
// starts at 2; sign(1 - 2) = -1 raises it to 6, sign(2 - 2) = 0 keeps it at 6, and sign(3 - 2) = 1
// lowers it to 2. The weights 2, 6, 6, 2 sum to 16, which is 4 * 4, so brightness is kept. The
// eight blocks reach 16 taps, the largest size the four-bit kernel field (size - 1) can name; a
// wider field would need more blocks.
#define FV_BLUR(AXIS, DIRECTION)                                                                      \
    "\n\n    // Blurs the texel at vTexCoord in the " DIRECTION " direction.\n"                             \
    "    float2 vTexCoord = TexCoord;\n"                                                               \
    "    float fInvTexSize = 1.0 / MapSize." AXIS ";\n"                                                \
    "    float fHalfBlurKernelSize = KernelSize * 0.5f;\n"                                             \
    "    float fInvTotalWeights = 1.0 / (KernelSize * KernelSize);\n"                                  \
    "    float fBlurWeight = 2;\n"                                                                     \
    "    float4 fTotalColor = 0;\n"                                                                    \
    "    float fSign = 0;\n"                                                                           \
    "    float i = 0;\n"                                                                               \
    "    vTexCoord." AXIS " -= fInvTexSize * fHalfBlurKernelSize;\n"                                   \
    FV_BLOCK(AXIS, "2") FV_BLOCK(AXIS, "4") FV_BLOCK(AXIS, "6") FV_BLOCK(AXIS, "8")                  \
    FV_BLOCK(AXIS, "10") FV_BLOCK(AXIS, "12") FV_BLOCK(AXIS, "14") FV_BLOCK(AXIS, "16")              \
    "    ColorOut = fTotalColor;\n    "

// MapSize is in texels, because the text takes its reciprocal as the step from one tap to the
// next. KernelSize is the size itself and not the descriptor's field, which is one less: a field
// of 3 has to arrive here as 4. Neither has a default.
#define FV_BLUR_INPUTS                                                              \
    {{"float2", "TexCoord", "TexCoord"}, {"sampler2D", "Sampler", "Texture"}, FV_SATURATE_INPUT, \
     {"float2", "MapSize", "TexSizeBase"}, {"float", "KernelSize"}}

// One pass along x and one along y over the first one's result multiply into a two-dimensional
// tent: a kernel of 4 costs 4 + 4 samples a pixel where a single pass would take 16. Both filter
// all four channels, so the two moments are averaged with the same weights. The direction word
// only fills the comment inside the shader text; the axis letter decides the step.
const KyFragmentSpec kBlurSamplers[] = {
    {"Pixel", "HorzBlurSample", FV_RGB_TEXT, FV_BLUR_INPUTS,
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_BLUR("x", "X")}}},
    {"Pixel", "VertBlurSample", FV_RGB_TEXT, FV_BLUR_INPUTS,
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, FV_BLUR("y", "Y")}}},
};

// =====================================================================
// [SECTION] Order and construction
// =====================================================================

constexpr const char* kOrder[KyVSMBlurMaterialNodeLibrary::kFragmentCount] = {
    "TransformPosition", "TransformSkinnedPosition", "ProjectPositionWorldToProj",
    "ProjectPositionWorldToViewToProj", "CalculateViewVector",
    "AddFloat4", "AddFloat3", "AddFloat2", "AddFloat",
    "MultiplyFloat4", "MultiplyFloat3", "MultiplyFloat2", "MultiplyFloat",
    "ScaleFloat4", "ScaleFloat3", "ScaleFloat2",
    "SaturateFloat4", "SaturateFloat3", "SaturateFloat2", "SaturateFloat",
    "LerpFloat4", "LerpFloat3", "LerpFloat2", "LerpFloat",
    "NormalizeFloat4", "NormalizeFloat2", "NormalizeFloat3", "MultiplyAddFloat3",
    "FloatToFloat3", "FloatToFloat4", "Float4ToFloat", "Float3ToFloat",
    "BlurColor", "WriteDepthToColor", "WriteVSMDepthToColor", "TeeFloat4",
    "TextureRGBASample", "TextureRGBProjectSample", "TextureRGBCubeSample", "TextureRGBSample",
    "TexTransformApply", "ProjectTextureCoordinates", "HorzBlurSample", "VertBlurSample",
};

// Those the standard library defines; the tee is the spot write library's.
constexpr const char* kShared[] = {"TransformPosition", "CalculateViewVector", "LerpFloat",
                                   "NormalizeFloat2",   "NormalizeFloat3",     "ProjectTextureCoordinates"};

// The array is taken by reference so that N is deduced and the loop covers the whole table; a
// record added to a table needs no count changed.
template <size_t N>
const KyFragmentSpec* FindIn(const KyFragmentSpec (&specs)[N], const char* name) {
    // Names are compared exactly, case included, and the first match wins.
    for (const KyFragmentSpec& spec : specs)
        if (std::strcmp(spec.name, name) == 0) return &spec;
    // Null means only "not in this table"; FindOwn goes on to the next one.
    return nullptr;
}

// Looks through the records this file defines. No name occurs twice among them, so the order of
// the searches does not change the result. A new table must be added here as well, or its names
// are not found and the library is not built.
const KyFragmentSpec* FindOwn(const char* name) {
    // The records that stand alone, gathered by address so that one loop can search them; nothing
    // is copied.
    const KyFragmentSpec* single[] = {&kTransformSkinnedPosition, &kProjectPositionWorldToProj,
                                      &kProjectPositionWorldToViewToProj, &kTexTransformApply, &kNormalizeFloat4};
    for (const KyFragmentSpec* spec : single)
        if (std::strcmp(spec->name, name) == 0) return spec;
    if (const KyFragmentSpec* spec = FindIn(kArithmetic, name)) return spec;
    if (const KyFragmentSpec* spec = FindIn(kConversions, name)) return spec;
    if (const KyFragmentSpec* spec = FindIn(kDepthWriters, name)) return spec;
    if (const KyFragmentSpec* spec = FindIn(kSamplers, name)) return spec;
    // The last table, so its null is the answer for a name that none of them holds.
    return FindIn(kBlurSamplers, name);
}

// Decides by name which library a record comes from: the standard one for the names in kShared,
// the spot write library for the tee, and this file for the rest. The result points at a record
// owned elsewhere and must not be freed.
const KyFragmentSpec* FindRecord(const char* name) {
    // Asked before the file's own tables, so a listed name is taken from the standard library even
    // if a record of that name were added here. A null from there is passed on as it is.
    for (const char* shared : kShared)
        if (std::strcmp(shared, name) == 0) return KyFindStandardFragmentSpec(name);
    if (std::strcmp(name, "TeeFloat4") == 0) {
        // The spot library is read by index, so its records are walked until the name fits. An
        // index without a record is passed over, not taken as the end.
        for (uint32_t i = 0; i < KyShadowWriteFragments::GetFragmentCount(KyShadowTechnique::kSpot); ++i)
            if (const KyFragmentSpec* spec = KyShadowWriteFragments::GetFragmentSpec(KyShadowTechnique::kSpot, i);
                spec != nullptr && std::strcmp(spec->name, name) == 0)
                return spec;
        // No fallback to the file's own tables, which hold no tee: the builder then gives up the
        // whole library.
        return nullptr;
    }
    return FindOwn(name);
}

}  // namespace

// Builds every fragment of kOrder or nothing: a caller gets a complete library or null, never one
// with gaps. Each call makes a new library and returns it as a raw pointer, so the caller has to
// take hold of it.
KyMaterialNodeLibrary* KyVSMBlurMaterialNodeLibrary::CreateMaterialNodeLibrary() {
    // The nothrow form gives null when memory runs out, which is why the test below is needed.
    auto* library = new (std::nothrow) KyMaterialNodeLibrary(kVersion);
    if (library == nullptr) return nullptr;
    // Fragments are added in the order of kOrder, the same array GetFragmentName reads. The array
    // is sized by kFragmentCount, so raising the count without adding a name leaves a null entry,
    // which would reach strcmp in FindRecord.
    for (const char* name : kOrder) {
        const KyFragmentSpec* spec = FindRecord(name);
        // A name without a record becomes a null fragment here, so that a missing record and a
        // failed build take the same way out below.
        KyPointer<KyMaterialFragmentNode> fragment = spec != nullptr ? KyBuildFragment(*spec) : nullptr;
        // The null test comes first, so AddNode is not called with an empty pointer. A refusal by
        // the library counts as a failure too.
        if (!fragment || !library->AddNode(fragment)) {
            // Nothing holds the raw library yet; wrapping it in a KyPointer releases it, with the
            // fragments added so far, when the scope ends.
            KyPointer<KyMaterialNodeLibrary> discard(library);
            return nullptr;
        }
    }
    return library;
}

// Lets a caller walk the names without building a library.
const char* KyVSMBlurMaterialNodeLibrary::GetFragmentName(uint32_t index) {
    // With 44 fragments, index 43 gives "VertBlurSample" and 44 gives null, so a walk may stop at
    // the first null. The index is unsigned, so one test covers the range.
    return index < kFragmentCount ? kOrder[index] : nullptr;
}
