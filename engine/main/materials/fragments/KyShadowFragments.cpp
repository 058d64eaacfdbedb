// Shadow-map and split-shadow fragments: the shadow factor (1 lit, 0
// shadowed) of a point from its light's shadow map. Directional lookups
// (plain, variance, 4 x 4 percentage-closer) test the slice's viewport and
// light a point outside it; spot lookups shadow what lies outside the cone;
// the point-light lookup reads a cube map of scaled distances. The split
// fragments measure the view depth, count the split distances below it and
// hand the chosen slice's matrix and viewport to a directional lookup.
#include "engine/main/materials/fragments/KyFragmentSpec.h"

using namespace KyFragmentText;

namespace {

// The projection every directional lookup starts with: the map coordinate
// t, the depth z and whether the point lies outside the slice.
#define FV_DIRECTIONAL_PROJECTION                                                          \
    "    float4 p = mul(WorldPos, WorldToLightProjMat);\n"                                 \
    "    float2 t = 0.5 * p.xy / p.w + float2(0.5, 0.5);\n"                                \
    "    t.y = 1.0 - t.y;\n"                                                               \
    "    float z = saturate(p.z / p.w);\n"                                                 \
    "    float2 q = (t + ShadowMapViewport.zw) * ShadowMapViewport.xy;\n"                  \
    "    bool outside = abs(saturate(q.x) - q.x) > 0.00001 || abs(saturate(q.y) - q.y) > 0.00001;\n"

// The spot frame up to the clamped depth; `DEPTH` remaps depth from
// [-1, 1] in the column-form blocks.
#define FV_SPOT_FRAME(DEPTH)                                                 \
    "    ShadowOut = 1.0;\n"                                                 \
    "    if (LightType == 2) {\n"                                            \
    "        float3 dir = normalize(WorldPos.xyz - LightPos);\n"             \
    "        ShadowOut = 0.0;\n"                                             \
    "        if (dot(LightDirection, dir) > CosOfCutoff) {\n"                \
    "            float4 p = mul(WorldPos, WorldToLightProjMat);\n"           \
    "            float3 c = p.xyz / p.w;\n"                                  \
    "            c.xy = 0.5 * c.xy + float2(0.5, 0.5);\n"                    \
    "            c.y = 1.0 - c.y;\n" DEPTH                                   \
    "            float z = clamp(c.z - ShadowBias, 0.0, 1.0);\n"

// Closes the two blocks that FV_SPOT_FRAME leaves open, the cone test and the light-type test.
// Text placed between the two macros runs only for a spot light's point inside the cone, and there
// it can use the frame's p, c and z. A body that opens the frame must end with this or its braces
// do not balance.
#define FV_SPOT_END "        }\n    }\n"
// Maps -1 to 0, 0 to 0.5 and 1 to 1. The frame inserts it after the perspective divide and before
// the bias is subtracted, so ShadowBias is measured on the same [0, 1] scale in each block. The
// Direct3D blocks pass an empty text instead and use the divided depth as it is.
#define FV_GL_DEPTH "            c.z = 0.5 * c.z + 0.5;\n"

// One row of four taps of a 4 x 4 filter, from `origin` towards +x and +y:
// 1 where the compared depth is not beyond the stored one.
#define FV_PCF_ROW(J)                                                                      \
    "    float4 row" #J " = step(compared, float4(\n"                                      \
    "        tex2D(ShadowMap, origin + float2(0.0, " #J ".0) * texel).r,\n"                \
    "        tex2D(ShadowMap, origin + float2(1.0, " #J ".0) * texel).r,\n"                \
    "        tex2D(ShadowMap, origin + float2(2.0, " #J ".0) * texel).r,\n"                \
    "        tex2D(ShadowMap, origin + float2(3.0, " #J ".0) * texel).r));\n"

// The 4 x 4 filter with bilinear edge weights; each weight row sums to 3,
// so the weights sum to 9.
#define FV_PCF_FILTER                                                                      \
    "    float texel = 1.0 / ShadowMapSize.x;\n"                                           \
    "    float fx = frac(origin.x * ShadowMapSize.x);\n"                                   \
    "    float fy = frac(origin.y * ShadowMapSize.y);\n"                                   \
    "    float4 wx = float4(1.0 - fx, 1.0, 1.0, fx);\n"                                    \
    "    float4 wy = float4(1.0 - fy, 1.0, 1.0, fy);\n"                                    \
    FV_PCF_ROW(0) FV_PCF_ROW(1) FV_PCF_ROW(2) FV_PCF_ROW(3)                                \
    "    float filtered = dot(wy, float4(dot(wx, row0), dot(wx, row1), dot(wx, row2),\n"   \
    "        dot(wx, row3))) / 9.0;\n"

#define FV_SPOT_PCF_4X4(DEPTH)                                                             \
    FV_SPOT_FRAME(DEPTH)                                                                   \
    "            float compared = z;\n"                                                    \
    "            float2 origin = c.xy - float2(1.0, 1.0) / ShadowMapSize.x;\n"             \
    FV_PCF_FILTER                                                                          \
    "            ShadowOut = filtered;\n" FV_SPOT_END

// The red channel holds the mean depth and the green one the mean squared depth, so y - x * x is
// the variance. The epsilon keeps it above zero on flat areas, where rounding could take it to
// zero or below. Moments (0.5, 0.26) with epsilon 0.001 give variance 0.011; a depth 0.1 beyond
// the mean gives 0.011 / 0.021, about 0.52, and power 10 lowers that to about 0.002. With a bias
// of zero or more, d is positive in the else branch, so the divisor is not zero.
#define FV_SPOT_VSM(DEPTH)                                                                 \
    FV_SPOT_FRAME(DEPTH)                                                                   \
    "            float2 moments = tex2D(ShadowMap, c.xy).rg;\n"                            \
    "            if (z - ShadowBias <= moments.x) {\n"                                     \
    "                ShadowOut = 1.0;\n"                                                   \
    "            } else {\n"                                                               \
    "                float variance = clamp(moments.y - moments.x * moments.x\n"          \
    "                    + ShadowVSMPowerEpsilon.y, 0.0, 1.0);\n"                         \
    "                float d = z - moments.x;\n"                                           \
    "                ShadowOut = pow(variance / (variance + d * d), ShadowVSMPowerEpsilon.x);\n" \
    "            }\n" FV_SPOT_END

// Equal depths count as lit. A projected depth of 0.6 with bias 0.0005 is compared as 0.5995, so a
// stored 0.6 lights the point and a stored 0.59 shadows it. Because the frame clamps z to 1, a
// point beyond the far end is still lit where the map holds 1.
#define FV_SPOT_PLAIN(DEPTH)                                                               \
    FV_SPOT_FRAME(DEPTH)                                                                   \
    "            ShadowOut = tex2D(ShadowMap, c.xy).r < z ? 0.0 : 1.0;\n" FV_SPOT_END

// Expands to five sockets without outer braces, so a record can add its own after them.
// FV_DIRECTIONAL_PROJECTION also reads ShadowMapViewport, so a record using it must add that
// socket. The viewport's xy scales and its zw shifts: the default (1, 1, 0, 0) tests the whole
// map. For a slice in the right half, (2, 1, -0.5, 0) takes t.x = 0.75 to 0.5, inside, and t.x =
// 0.25 to -0.5, outside.
#define FV_DIRECTIONAL_INPUTS                                                              \
    {"float4", "WorldPos", "Position", "World"}, {"int", "LightType", "LightType", "", "(0)"}, \
        {"sampler2D", "ShadowMap", "Texture"}, {"float2", "ShadowMapSize", "", "", "(512,512)"}, \
        {"float4x4", "WorldToLightProjMat"}

#define FV_SPOT_INPUTS                                                                     \
    {"float4", "WorldPos", "Position", "World"}, {"int", "LightType", "LightType", "", "(0)"}, \
        {"sampler2D", "ShadowMap", "Texture"}, {"float2", "ShadowMapSize", "", "", "(512,512)"}, \
        {"float3", "LightDirection", "LightDirection", "", "(1.0, 0.0, 0.0)"},              \
        {"float3", "LightPos", "Position", "Light"}, {"float", "CosOfCutoff", "", "", "(0.0)"}, \
        {"float4x4", "WorldToLightProjMat"}, {"float", "ShadowBias", "", "", "(0.0005)"}

// Includes the braces of both the list and the socket, so it stands for a record's whole output
// field. Its semantic is the one the Light fragment gives its Shadow input, which multiplies by
// this factor.
#define FV_SHADOW_OUT {{"float", "ShadowOut", "Shadow"}}

// The Cg form of the slice choice: a chain of tests for slices 0 to 15.
#define FV_PSSM_CHOICE(I)                                                                  \
    "    if (s == " #I " && SliceCount > " #I ") {\n"                                      \
    "        WorldToLightProjMat = SplitMatrices[" #I "];\n"                               \
    "        ShadowMapViewport = ShadowMapViewports[" #I "];\n"                            \
    "    }\n"
// Does the work of the HLSL block without indexing by a variable: the arrays are read only at
// literal positions. The clamp turns a slice of 4 with SliceCount 4 into 3, so points past the
// last split use the last slice. The identity matrix and full viewport give both outputs a value
// when no test matches, as happens for a slice above 15. SliceCount must be at least 1. The second
// half of each test keeps entries beyond SliceCount from being read.
#define FV_PSSM_CG                                                                         \
    "    int s = (int)clamp(SliceToUse, 0.0, (float)(SliceCount - 1));\n"                  \
    "    WorldToLightProjMat = float4x4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,\n"         \
    "        0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);\n"                                   \
    "    ShadowMapViewport = float4(1.0, 1.0, 0.0, 0.0);\n"                                \
    FV_PSSM_CHOICE(0) FV_PSSM_CHOICE(1) FV_PSSM_CHOICE(2) FV_PSSM_CHOICE(3)                \
    FV_PSSM_CHOICE(4) FV_PSSM_CHOICE(5) FV_PSSM_CHOICE(6) FV_PSSM_CHOICE(7)                \
    FV_PSSM_CHOICE(8) FV_PSSM_CHOICE(9) FV_PSSM_CHOICE(10) FV_PSSM_CHOICE(11)              \
    FV_PSSM_CHOICE(12) FV_PSSM_CHOICE(13) FV_PSSM_CHOICE(14) FV_PSSM_CHOICE(15)

// For splits (10, 30, 80, 200) and depth 45 the slice choice gives below = (1, 1, 0, 0), so slice
// 2; a depth equal to a split is not counted. The splits must ascend to match the order of the
// matrices. Transition noise is only added, so it moves pixels towards later slices. In
// ShadowCubeMap, ShadowBias is a scale, not an offset: distance 100 becomes 0.05 at the default,
// so a stored 0.06 lights the point and 0.04 shadows it. SpotPCFShadowMap fills all four block
// slots, so its list has no null end.
const KyFragmentSpec kShadowFragments[] = {
    {"Pixel", "ShadowMap",
     "A directional light's shadow: lit where the stored depth is not nearer than\n"
     "the point's less the bias, or outside the slice; other lights count as\n"
     "shadowed.",
     {FV_DIRECTIONAL_INPUTS, {"float", "ShadowBias", "", "", "(0.005)"},
      {"float4", "ShadowMapViewport", "", "", "(1,1,0,0)"}},
     FV_SHADOW_OUT,
     {{kHlslCg, kAllPlatforms, kP,
       "    ShadowOut = 0.0;\n"
       "    if (LightType == 0) {\n" FV_DIRECTIONAL_PROJECTION
       "        float stored = tex2D(ShadowMap, t).r;\n"
       "        ShadowOut = (stored >= z - ShadowBias || outside) ? 1.0 : 0.0;\n"
       "    }\n"}}},

    {"Pixel", "VSMShadowMap",
     "A directional light's variance shadow: Chebyshev's bound of the stored\n"
     "moments, raised to a power against light bleeding.",
     {FV_DIRECTIONAL_INPUTS, {"float", "ShadowBias", "", "", "(0.005)"},
      {"float2", "ShadowVSMPowerEpsilon", "", "", "(10.0, 0.001)"},
      {"float4", "ShadowMapViewport", "", "", "(1,1,0,0)"}},
     FV_SHADOW_OUT,
     {{kHlslCg, kAllPlatforms, kP,
       "    ShadowOut = 0.0;\n"
       "    if (LightType == 0) {\n" FV_DIRECTIONAL_PROJECTION
       "        float2 moments = tex2D(ShadowMap, t).rg;\n"
       "        if (z - ShadowBias <= moments.x || outside) {\n"
       "            ShadowOut = 1.0;\n"
       "        } else {\n"
       "            float variance = clamp(moments.y - moments.x * moments.x\n"
       "                + ShadowVSMPowerEpsilon.y, 0.0, 1.0);\n"
       "            float d = z - moments.x;\n"
       "            ShadowOut = pow(variance / (variance + d * d), ShadowVSMPowerEpsilon.x);\n"
       "        }\n"
       "    }\n"}}},

    {"Pixel", "PSSMCamDistance", "The point's depth along the view direction.",
     {{"float4", "WorldPos"}, {"float3", "EyeDirection"}, {"float3", "EyePos"}},
     {{"float", "CamDistance"}},
     {{kHlslCg, kAllPlatforms, kS,
       "    CamDistance = abs(dot(WorldPos.xyz - EyePos, EyeDirection));\n"}}},

    {"Pixel", "PSSMCamDistanceWithTransition",
     "The view depth plus screen-door noise, so neighbouring pixels near a split\n"
     "fall on either side of it.",
     {{"float4", "WorldPos"}, {"float3", "EyeDirection"}, {"float3", "EyePos"},
      {"float4x4", "TransitionViewProj"}, {"sampler2D", "TransitionNoise"},
      {"float", "TransitionSize", "", "", "(80.0)"}},
     {{"float", "CamDistance"}},
     {{kHlslCg, kAllPlatforms, kS,
       "    float2 uv = mul(WorldPos, TransitionViewProj).xy;\n"
       "    CamDistance = abs(dot(WorldPos.xyz - EyePos, EyeDirection))\n"
       "        + tex2D(TransitionNoise, uv).r * TransitionSize;\n"}}},

    {"Pixel", "PSSMChooseSliceArray",
     "How many of one group of four split distances lie below the view depth.",
     {{"float", "CamDistance"}, {"float4", "SplitDistances"}, {"int", "SplitDistancesIndex"}},
     {{"float", "SliceToUse"}},
     {{kHlslCg, kAllPlatforms, kS,
       "    float4 below = 1.0 - step(CamDistance.xxxx, SplitDistances[SplitDistancesIndex]);\n"
       "    SliceToUse = dot(below, float4(1.0, 1.0, 1.0, 1.0));\n"}}},

    {"Pixel", "PSSMChooseSlice", "How many of four split distances lie below the view depth.",
     {{"float", "CamDistance"}, {"float4", "SplitDistances"}},
     {{"float", "SliceToUse"}},
     {{kHlslCg, kAllPlatforms, kS,
       "    float4 below = 1.0 - step(CamDistance.xxxx, SplitDistances);\n"
       "    SliceToUse = dot(below, float4(1.0, 1.0, 1.0, 1.0));\n"}}},

    {"Pixel", "PSSMTransform", "The light matrix and viewport of the chosen slice.",
     {{"float4x4", "SplitMatrices"}, {"float4", "ShadowMapViewports"}, {"float", "SliceToUse"},
      {"int", "SliceCount", "", "", "(4)"}},
     {{"float4x4", "WorldToLightProjMat"}, {"float4", "ShadowMapViewport"}},
     {{kHlsl, kDirect3DPlatforms, kS,
       "    int s = (int)clamp(SliceToUse, 0.0, (float)(SliceCount - 1));\n"
       "    WorldToLightProjMat = SplitMatrices[s];\n"
       "    ShadowMapViewport = ShadowMapViewports[s];\n"},
      {kCg, "OpenGL", "ps_2_0/ps_3_0/ps_4_0", FV_PSSM_CG},
      {kCg, "PS3", "ps_2_0/ps_3_0/ps_4_0", FV_PSSM_CG}}},

    {"Pixel", "PCFShadowMap",
     "A directional light's shadow through a 4 x 4 percentage-closer filter with\n"
     "bilinear edge weights, from the projected point towards +x and +y.",
     {FV_DIRECTIONAL_INPUTS, {"float4", "ShadowMapViewport", "", "", "(1,1,0,0)"},
      {"float", "ShadowBias", "", "", "(0.005)"}},
     FV_SHADOW_OUT,
     {{kHlslCg, kAllPlatforms, kP3,
       "    ShadowOut = 0.0;\n"
       "    if (LightType == 0) {\n" FV_DIRECTIONAL_PROJECTION
       "        float compared = z - ShadowBias;\n"
       "        float2 origin = t;\n" FV_PCF_FILTER
       "        ShadowOut = outside ? 1.0 : filtered;\n"
       "    }\n"}}},

    {"Pixel", "SpotShadowMap",
     "A spot light's shadow; outside the cone counts as shadowed, other lights as\n"
     "lit.",
     {FV_SPOT_INPUTS},
     FV_SHADOW_OUT,
     {{kHlslCg, kDirect3DPlatforms, kP, FV_SPOT_PLAIN("")},
      {kHlslCg, "OpenGL", "ps_3_0", FV_SPOT_PLAIN(FV_GL_DEPTH)},
      {kHlslCg, "PS3", "ps_3_0", FV_SPOT_PLAIN(FV_GL_DEPTH)}}},

    {"Pixel", "SpotVSMShadowMap", "A spot light's variance shadow.",
     {FV_SPOT_INPUTS, {"float2", "ShadowVSMPowerEpsilon", "", "", "(10.0, 0.001)"}},
     FV_SHADOW_OUT,
     {{kHlslCg, kDirect3DPlatforms, kP, FV_SPOT_VSM("")},
      {kHlslCg, "OpenGL", "ps_3_0", FV_SPOT_VSM(FV_GL_DEPTH)},
      {kHlslCg, "PS3", "ps_3_0", FV_SPOT_VSM(FV_GL_DEPTH)}}},

    {"Pixel", "ShadowCubeMap",
     "A point light's shadow from a cube map of scaled distances (0: nothing was\n"
     "written); other lights count as lit.",
     {{"float4", "WorldPos", "Position", "World"}, {"int", "LightType", "LightType", "", "(0)"},
      {"samplerCUBE", "ShadowMap", "Texture"}, {"float2", "ShadowMapSize", "", "", "(512,512)"},
      {"float3", "LightPos", "Position", "Light"}, {"float", "ShadowBias", "", "", "(0.0005)"}},
     FV_SHADOW_OUT,
     {{kHlslCg, kAllPlatforms, kP,
       "    ShadowOut = 1.0;\n"
       "    if (LightType == 1) {\n"
       "        float3 v = WorldPos.xyz - LightPos;\n"
       "        v.z = -v.z;\n"
       "        float stored = texCUBE(ShadowMap, normalize(v)).r;\n"
       "        ShadowOut = (stored == 0.0 || stored > length(v) * ShadowBias) ? 1.0 : 0.0;\n"
       "    }\n"}}},

    {"Pixel", "SpotPCFShadowMap",
     "A spot light's shadow through a percentage-closer filter: 2 x 2 bilinear\n"
     "below shader model 3, else 4 x 4 over the texels -1 to +2 around the point.",
     {FV_SPOT_INPUTS},
     FV_SHADOW_OUT,
     {{kHlslCg, "DX9", "ps_2_0",
       FV_SPOT_FRAME("")
       "            float texel = 1.0 / ShadowMapSize.x;\n"
       "            float2 f = frac(c.xy * ShadowMapSize.x);\n"
       "            float s00 = step(z, tex2D(ShadowMap, c.xy).r);\n"
       "            float s10 = step(z, tex2D(ShadowMap, c.xy + float2(texel, 0.0)).r);\n"
       "            float s11 = step(z, tex2D(ShadowMap, c.xy + float2(texel, texel)).r);\n"
       "            float s01 = step(z, tex2D(ShadowMap, c.xy + float2(0.0, texel)).r);\n"
       "            ShadowOut = lerp(lerp(s00, s10, f.x), lerp(s01, s11, f.x), f.y);\n" FV_SPOT_END},
      {kHlslCg, kDirect3DPlatforms, kP3, FV_SPOT_PCF_4X4("")},
      {kHlslCg, "OpenGL", "ps_3_0", FV_SPOT_PCF_4X4(FV_GL_DEPTH)},
      {kHlslCg, "PS3", "ps_3_0", FV_SPOT_PCF_4X4(FV_GL_DEPTH)}}},
};

}  // namespace

// Hands out the table itself, not a copy, so callers share one set of records and can only read
// them.
KyFragmentFamily KyFragmentFamilies::Shadow() {
    // Derived from the table's size, so the count stays right when a lookup is added or removed.
    return {kShadowFragments, static_cast<uint32_t>(sizeof(kShadowFragments) / sizeof(kShadowFragments[0]))};
}
