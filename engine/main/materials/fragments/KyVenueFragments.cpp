// The stage-effect fragments: clip fading along world x with a ramp texture
// and a screen-space horizontal mask, the dissolve's keep-or-drop value,
// the background board's reveal, and the glow's depth test.
#include "engine/main/materials/fragments/KyFragmentSpec.h"

using namespace KyFragmentText;

namespace {

// ClipFade is (clip begin b, clip end e, fade in i, fade out o) along world
// x; ClipFadeRamp is (ramp control r, the mask's lower bound, u offset and
// v of the ramp texture).
constexpr const char* kClipFade =
    "    OutputColor = float4(0.0, 0.0, 0.0, 0.0);\n"
    "    OutputOpacity = 0.0;\n"
    "    float x = WorldPos.x;\n"
    "    float2 screen = float2(ProjPos.x / ProjPos.w * 0.5 + 0.5, ProjPos.y / ProjPos.w * -0.5 + 0.5);\n"
    "    float mask = max(tex2D(HorFadeSampler, screen).a, ClipFadeRamp.y);\n"
    "    float3 color = InColor;\n"
    "    float opacity = InOpacity;\n"
    "    if (abs(ClipFade.x) + abs(ClipFade.y) + abs(ClipFade.z) + abs(ClipFade.w) - 0.001 >= 0.0) {\n"
    "        float band = abs(ClipFade.y - ClipFade.z) + abs(ClipFade.x - ClipFade.w);\n"
    "        if (band > -0.001 && band < 0.001) {\n"
    "            clip(x - ClipFade.y);\n"
    "            clip(ClipFade.x - x);\n"
    "        } else {\n"
    "            float a1 = saturate(1.0 - (x - ClipFade.z) / (ClipFade.y - ClipFade.z));\n"
    "            float a2 = saturate(1.0 - (ClipFade.w - x) / (ClipFade.w - ClipFade.x));\n"
    "            float alpha = min(a1, a2);\n"
    "            float ramp = ClipFadeRamp.x;\n"
    "            float f = ramp > 0.5001 ? ramp - 0.6 : ramp;\n"
    "            alpha = min(alpha, 2.0 * f);\n"
    "            if (alpha < 0.999 && ramp > 0.5001)\n"
    "                alpha = tex2D(Sampler, float2(alpha + ClipFadeRamp.z, ClipFadeRamp.w)).r;\n"
    "            color = InColor * alpha;\n"
    "            opacity = InOpacity * alpha;\n"
    "        }\n"
    "    }\n"
    "    OutputColor.rgb = color * mask;\n"
    "    OutputOpacity = opacity * mask;\n";

// Opening lines shared by the "Xenon" and "PS3" glow texts, which must come before the code that
// uses p and uv. The division by w has to precede the mapping, since uv expects x and y in [-1,
// 1], and it also leaves p.z as the depth that the texts compare. The flip turns y upwards into v
// downwards: a projected (2, -2) with w 4 becomes (0.5, -0.5), then (0.75, 0.25), and finally uv
// (0.75, 0.75).
#define FV_GLOW_PROJECTION                                                     \
    "    float4 p = mul(WorldPosition, ViewProjection);\n"                     \
    "    p = p / p.w;\n"                                                       \
    "    float2 uv = 0.5 * (p.xy + float2(1.0, 1.0));\n"                       \
    "    uv.y = 1.0 - uv.y;\n"

// ClipFadeEffect with ClipFade (10, 0, 2, 8) is opaque from x 2 to 8 and fades to nothing at 0 and
// 10, so x 1 gives 0.5. When y equals z and x equals w both bands have no width, and the hard clip
// avoids dividing by zero. Four zeros skip clipping, leaving the mask. A ramp of 0.25 caps alpha
// at 0.5; 0.85 gives the same cap, then looks alpha up in the ramp texture. In TQAlphaTestFade a
// value equal to the ratio is kept, and a ratio of 0 drops nothing. TQGlowDepthTest on "PS3"
// rebuilds a 24-bit depth with alpha as the high byte, then red, then green.
const KyFragmentSpec kVenueFragments[] = {
    {"Pixel", "ClipFadeEffect",
     "Clips or fades the colour along world x between two planes (hard clip\n"
     "without a fade band, else a ramp, optionally through the ramp texture),\n"
     "times the horizontal screen mask.",
     // Four-component defaults: the positions' w is 1.
     {{"float4", "WorldPos", "TexCoord", "", "(0.0, 0.0, 0.0, 1.0)"},
      {"float4", "ProjPos", "TexCoord", "", "(0.0, 0.0, 0.0, 1.0)"},
      {"float3", "InColor", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float4", "ClipFade", "TexCoord", "", "(0.0, 0.0, 0.0, 0.0)"},
      {"float4", "ClipFadeRamp", "TexCoord", "", "(0.0, 0.0, 0.0, 0.0)"},
      {"float", "InOpacity", "Color", "", "(0.0)"},
      {"sampler2D", "Sampler", "Texture"},
      {"sampler2D", "HorFadeSampler", "Texture"}},
     {{"float4", "OutputColor", "Color", "Diffuse"}, {"float", "OutputOpacity", "Color", "Alpha"}},
     {{kHlslCg, kAllPlatforms, kVP, kClipFade}}},

    {"Pixel/Vertex", "TQAlphaTestFade",
     "A dissolve's keep (1) or drop (0): pixels whose first channel lies below\n"
     "the fade ratio drop.",
     {{"float", "fadeRatio"}, {"float3", "alphaValue"}},
     {{"float", "Output"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    Output = 1.0;\n"
       "    if (fadeRatio > 0.0 && fadeRatio - alphaValue.r > 0.0)\n"
       "        Output = 0.0;\n"}}},

    {"Pixel/Vertex", "TQBackGroundBoardAlphaCalculate",
     "The board's alpha where it is revealed from its bottom-left corner by the\n"
     "two ratios, 0 elsewhere.",
     {{"float", "currVerticalRatio"}, {"float", "currHorizontalRatio"}, {"float2", "currUV"},
      {"float3", "texAlpha"}, {"float", "currAlpha"}},
     {{"float", "Alpha"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    float v = 1.0 - currUV.y;\n"
       "    Alpha = (v <= currVerticalRatio && currUV.x <= currHorizontalRatio)\n"
       "        ? texAlpha.r * currAlpha : 0.0;\n"}}},

    {"Vertex/Pixel", "TQGlowDepthTest",
     "The glow colour where the object is not behind the depth texture's\n"
     "surface, black elsewhere (Direct3D 9: no test).",
     {{"float4", "WorldPosition", "Position", "World"},
      {"float4x4", "ViewProjection", "ViewProjMatrix"},
      {"sampler2D", "DepthSampler", "Texture"},
      {"float3", "DiffuseColor", "TexCoord", "TexCoord"}},
     {{"float3", "DiffuseOutput", "TexCoord", "TexCoord"}},
     {{kHlsl, "DX9", "ps_2_0/ps_3_0/", "    DiffuseOutput = DiffuseColor;\n"},
      {kHlsl, "Xenon", "ps_2_0/ps_3_0/",
       FV_GLOW_PROJECTION
       "    float depth = 1.0 - tex2D(DepthSampler, uv).r;\n"
       "    DiffuseOutput = p.z <= depth ? DiffuseColor : float3(0.0, 0.0, 0.0);\n"},
      {kCg, "PS3", "ps_2_0/ps_3_0/",
       FV_GLOW_PROJECTION
       "    float4 texel = tex2D(DepthSampler, uv);\n"
       "    float3 packed = floor(float3(texel.a, texel.r, texel.g) * 255.0 + 0.5);\n"
       "    float depth = (packed.x * 65536.0 + packed.y * 256.0 + packed.z) / 16777215.0;\n"
       "    DiffuseOutput = p.z <= depth ? DiffuseColor : float3(0.0, 0.0, 0.0);\n"}}},
};

}  // namespace

// This family is searched last, so a record here is found only if no earlier family has its name.
// Its records join the library at scattered places in kOrder, with TQGlowDepthTest at the very
// end, so position in this table has no effect on which fragment a material gets. The pointer
// refers to the static table itself, which must stay unchanged in memory while specs found through
// it are in use.
KyFragmentFamily KyFragmentFamilies::Venue() {
    return {kVenueFragments, static_cast<uint32_t>(sizeof(kVenueFragments) / sizeof(kVenueFragments[0]))};
}
