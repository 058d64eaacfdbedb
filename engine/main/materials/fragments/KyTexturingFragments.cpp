// Texture-coordinate and sampling fragments: normal-map decoding, parallax
// and bump offsets, offsets and transforms of coordinates, projected
// coordinates, and the 2D, projected and cube samples with optional
// clamping. Projected points map from [-1, 1] to [0, 1] with v downwards.
#include "engine/main/materials/fragments/KyFragmentSpec.h"

using namespace KyFragmentText;

namespace {

// The complete input list shared by the four sample fragments; only the coordinate and sampler
// types differ, such as float2 with sampler2D or float3 with samplerCUBE. Their shader texts use
// TexCoord, Sampler and Saturate by name, so renaming a socket here means changing those four
// texts too. The two empty strings after "Saturate" hold their places so that "(true)" lands in
// the fifth field, the default value; clamping is therefore on unless a material feeds false.
#define FV_SAMPLE_INPUTS(coordinateType, samplerType)        \
    {{coordinateType, "TexCoord", "TexCoord"},               \
     {samplerType, "Sampler", "Texture"},                    \
     {"bool", "Saturate", "", "", "(true)"}}

const KyFragmentSpec kTexturingFragments[] = {
    {"Pixel", "CalculateNormalFromColor",
     "The world normal of a normal-map texel: type 0 holds the whole normal in\n"
     "red, green and blue, type 1 x and y in red and green, type 2 x in alpha and\n"
     "y in green (z then follows from the length).",
     {{"float4", "NormalMap", "Color"},
      {"float3", "WorldNormalIn", "Normal", "World"},
      {"float3", "WorldBinormalIn", "Binormal", "World"},
      {"float3", "WorldTangentIn", "Tangent", "World"},
      {"int", "NormalMapType", "NormalMapType", "", "(0)"}},
     {{"float3", "WorldNormalOut", "Normal", "World"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    float4 n = NormalMap * 2.0 - 1.0;\n"
       "    if (NormalMapType == 1) {\n"
       "        n.b = sqrt(1.0 - n.r * n.r - n.g * n.g);\n"
       "    } else if (NormalMapType == 2) {\n"
       "        n.r = n.a;\n"
       "        n.b = sqrt(1.0 - n.r * n.r - n.g * n.g);\n"
       "    }\n"
       "    WorldNormalOut = normalize(n.r * WorldTangentIn + n.g * WorldBinormalIn\n"
       "        + n.b * WorldNormalIn);\n"}}},

    {"Pixel", "CalculateParallaxOffset",
     "The coordinate moved along the tangent-space eye vector by the height\n"
     "(a height of 0.5 moves nothing).",
     {{"float2", "TexCoord", "TexCoord"},
      {"float2", "Height", "Color"},
      {"float", "OffsetScale", "ParallaxOffsetScale", "", "(0.05)"},
      {"float3", "TangentSpaceEyeVec", "ViewVector", "Tangent", "(1.0, 0.0, 0.0)"}},
     {{"float2", "ParallaxOffsetUV", "TexCoord"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    float2 offset = Height.rg * OffsetScale - 0.5 * OffsetScale;\n"
       "    ParallaxOffsetUV = TexCoord + offset * TangentSpaceEyeVec.xy;\n"}}},

    {"Pixel", "CalculateBumpOffset", "A bump map's du and dv through the 2 x 2 bump matrix.",
     {{"float2", "DuDv", "Color"}, {"float4", "BumpMatrix", "BumpMatrix", "", "(1.0, 1.0, 1.0, 1.0)"}},
     {{"float2", "BumpOffset", "UVSet"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    BumpOffset = float2(DuDv.x * BumpMatrix.x + DuDv.y * BumpMatrix.z,\n"
       "        DuDv.x * BumpMatrix.y + DuDv.y * BumpMatrix.w);\n"}}},

    {"Vertex/Pixel", "OffsetUVFloat2", "A coordinate moved by an offset.",
     {{"float2", "TexCoordIn", "TexCoord"}, {"float2", "TexCoordOffset", "TexCoord"}},
     {{"float2", "TexCoordOut", "UVSet"}},
     {{kHlslCg, kAllPlatforms, kVP, "    TexCoordOut = TexCoordIn + TexCoordOffset;\n"}}},

    {"Vertex/Pixel", "OffsetUVFloat3", "A coordinate's first two components moved by an offset.",
     {{"float3", "TexCoordIn", "TexCoord"}, {"float2", "TexCoordOffset", "TexCoord"}},
     {{"float3", "TexCoordOut", "UVSet"}},
     {{kHlslCg, kAllPlatforms, kVP, "    TexCoordOut = TexCoordIn + float3(TexCoordOffset, 0.0);\n"}}},

    {"Vertex/Pixel", "OffsetUVFloat4", "A coordinate's first two components moved by an offset.",
     {{"float4", "TexCoordIn", "TexCoord"}, {"float2", "TexCoordOffset", "TexCoord"}},
     {{"float4", "TexCoordOut", "UVSet"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    TexCoordOut = TexCoordIn + float4(TexCoordOffset, 0.0, 0.0);\n"}}},

    {"Vertex/Pixel", "TexTransformApply", "A coordinate through a texture transform.",
     {{"float2", "TexCoord", "TexCoord"}, {"float4x4", "TexTransform", "TexTransform"}},
     {{"float2", "TexCoordOut", "TexCoord"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    TexCoordOut = mul(float4(TexCoord, 0.0, 1.0), TexTransform).xy;\n"}}},

    {"Vertex/Pixel", "ProjectTextureCoordinates",
     "A point through a projection, all four components, no division.",
     {{"float3", "TexCoord", "TexCoord"}, {"float4x4", "TexTransform", "TexTransform"}},
     {{"float4", "TexCoordOut", "TexCoord"}},
     {{kHlslCg, kAllPlatforms, kVP, "    TexCoordOut = mul(float4(TexCoord, 1.0), TexTransform);\n"}}},

    {"Pixel", "ComputePlanarCoordinates",
     "The projected position without z, for a projected sample.",
     {{"float4", "ProjPos", "Position"}},
     {{"float3", "PlanarTex", "TexCoord"}},
     {{kHlslCg, kAllPlatforms, kVP3, "    PlanarTex = float3(ProjPos.x, ProjPos.y, ProjPos.w);\n"}}},

    {"Pixel", "TextureRGBSample", "Red, green and blue of a 2D sample, clamped when asked.",
     FV_SAMPLE_INPUTS("float2", "sampler2D"),
     {{"float3", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    ColorOut = tex2D(Sampler, TexCoord).rgb;\n"
       "    if (Saturate)\n"
       "        ColorOut = saturate(ColorOut);\n"}}},

    {"Pixel", "TextureRGBASample", "A four-channel 2D sample, clamped when asked.",
     FV_SAMPLE_INPUTS("float2", "sampler2D"),
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    ColorOut = tex2D(Sampler, TexCoord);\n"
       "    if (Saturate)\n"
       "        ColorOut = saturate(ColorOut);\n"}}},

    {"Pixel", "TextureRGBProjectSample",
     "A four-channel sample at a projected point (x and y divided by the third\n"
     "component, mapped from [-1, 1] to [0, 1] with v downwards).",
     FV_SAMPLE_INPUTS("float3", "sampler2D"),
     {{"float4", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    float2 uv = float2(TexCoord.x / TexCoord.z * 0.5 + 0.5,\n"
       "        TexCoord.y / TexCoord.z * -0.5 + 0.5);\n"
       "    ColorOut = tex2D(Sampler, uv);\n"
       "    if (Saturate)\n"
       "        ColorOut = saturate(ColorOut);\n"}}},

    {"Pixel", "TextureRGBCubeSample",
     "Red, green and blue of a cube-map sample in a direction, clamped when asked.",
     FV_SAMPLE_INPUTS("float3", "samplerCUBE"),
     {{"float3", "ColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kP,
       "    ColorOut = texCUBE(Sampler, TexCoord).rgb;\n"
       "    if (Saturate)\n"
       "        ColorOut = saturate(ColorOut);\n"}}},
};

}  // namespace

// Hands out the table by pointer with its length. The table has static storage, so the pointer
// stays valid after the family value is gone. The count comes from sizeof, so a new record is
// found by KyFindStandardFragmentSpec without further edits, but it joins the library only when
// its name is also put in kOrder and kFragmentCount is raised. The search asks this family after
// Transform, so a name used in both resolves to the transform record.
KyFragmentFamily KyFragmentFamilies::Texturing() {
    return {kTexturingFragments, static_cast<uint32_t>(sizeof(kTexturingFragments) / sizeof(kTexturingFragments[0]))};
}
