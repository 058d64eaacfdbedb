// Lighting, fog, clipping and colour fragments: one light's contribution
// added to running sums (directional, point, spot; attenuation, shadow and
// highlight), spherical-harmonic ambient light, the material's shading,
// the fog factor and blend, the clipping-plane test, the alpha test, and
// splitting and joining colour and opacity. Light types: 0 directional,
// 1 point, 2 spot; fog types: 0 none, 1 exponential, 2 squared, 3 linear.
// Materials bind the type inputs to literals, so only one branch remains.
#include "engine/main/materials/fragments/KyFragmentSpec.h"

using namespace KyFragmentText;

namespace {

// Holds the shader text for lighting a surface and finishing its colour, as records in one
// constant table. The fragments are shaped to chain: Light takes three running sums and returns
// them increased, so several lights can follow one another from sums of zero.
// ComputeShadingCoefficients then multiplies the sums by the material colours, and
// CompositeFinalRGBColor adds the two results. CalculateFog yields the factor that ApplyFog blends
// with, and CompositeFinalRGBAColor joins the opacity at the end. The two longest bodies stand
// before the table as named texts.
constexpr const char* kLight =
    "    float3 L;\n"
    "    float distance = 0.0;\n"
    "    float distanceSquared = 0.0;\n"
    "    if (LightType == 0) {\n"
    "        L = -LightDirection;\n"
    "    } else {\n"
    "        float3 toLight = LightPos.xyz - WorldPos.xyz;\n"
    "        distanceSquared = dot(toLight, toLight);\n"
    "        distance = sqrt(distanceSquared);\n"
    // A light exactly at the surface point has no direction; the tiny
    // floor keeps the division finite.
    "        L = toLight / max(distance, 0.000001);\n"
    "    }\n"
    "    float NdotL = dot(L, WorldNrm);\n"
    "    float intensity = max(0.0, NdotL);\n"
    "    float attenuation = Shadow;\n"
    "    if (LightType != 0) {\n"
    "        float a = LightAttenuation.x + LightAttenuation.y * distance\n"
    "            + LightAttenuation.z * distanceSquared;\n"
    "        attenuation = Shadow / max(1.0, a);\n"
    "    }\n"
    "    if (LightType == 2) {\n"
    "        float cosAlpha = dot(-L, LightDirection);\n"
    "        float width = LightSpotAttenuation.x - LightSpotAttenuation.y;\n"
    "        float cone;\n"
    "        if (width == 0.0)\n"
    "            cone = cosAlpha > LightSpotAttenuation.y ? 1.0 : 0.0;\n"
    "        else\n"
    "            cone = saturate((cosAlpha - LightSpotAttenuation.y) / width);\n"
    "        float spot = 0.0;\n"
    "        if (cone > 0.0)\n"
    "            spot = pow(cone, LightSpotAttenuation.z);\n"
    "        attenuation *= spot;\n"
    "    }\n"
    "    DiffuseAccumOut = DiffuseAccum + LightDiffuse * intensity * attenuation;\n"
    "    AmbientAccumOut = AmbientAccum + LightAmbient * attenuation;\n"
    "    SpecularAccumOut = SpecularAccum;\n"
    "    if (SpecularEnable) {\n"
    "        float3 H = normalize(L + WorldViewVector);\n"
    "        float NdotH = max(0.00001, dot(WorldNrm, H));\n"
    "        float facing = NdotL > 0.0 ? 1.0 : 0.0;\n"
    "        SpecularAccumOut += LightSpecular * (pow(NdotH, SpecularPower.x) * attenuation * facing);\n"
    "    }\n";

// Without FogRange the depth is the plain z, so view space must have z growing away from the eye.
// FogOut starts at 1, which is what type 0 and any unlisted type return. With density 0.5, depth 2
// gives 1/e, about 0.37, for both exponential types, but depth 4 gives about 0.14 for type 1 and
// 0.02 for type 2. Linear fog from 10 to 50 gives (50 - 20) / 40 = 0.75 at depth 20, and the clamp
// holds it at 1 before the start and 0 past the end. Start and end must differ, as their
// difference is the divisor.
constexpr const char* kFog =
    "    float d = FogRange ? length(ViewPosition) : ViewPosition.z;\n"
    "    FogOut = 1.0;\n"
    "    if (FogType == 1) {\n"
    "        FogOut = 1.0 / exp(d * FogDensity);\n"
    "    } else if (FogType == 2) {\n"
    "        float e = d * FogDensity;\n"
    "        FogOut = 1.0 / exp(e * e);\n"
    "    } else if (FogType == 3) {\n"
    "        FogOut = saturate((FogStartEnd.y - d) / (FogStartEnd.y - FogStartEnd.x));\n"
    "    }\n";

// The harmonic coefficients must arrive in the order the body uses, with their constant factors
// already multiplied in: for normal (0, 0, 1) the sum is c0 + c3 + 2 c7. In ApplyAlphaTest a flag
// of 0 makes clip see 0, which keeps the pixel, so flags combine: (0, 1, 1) keeps only values
// above the reference. It has no outputs, so its list ends at the first slot. SplitRGBA fills all
// four output slots and leaves no null type to end the list, so a reader must also stop at
// kMaxOutputs. Light uses 17 of the 18 input slots.
const KyFragmentSpec kLightingFragments[] = {
    {"Vertex/Pixel", "9thOrderSphericalHarmonicLighting",
     "Ambient light from nine spherical-harmonic coefficients in the direction\n"
     "of the normal; alpha 1.",
     {{"float3", "WorldNormal", "Normal", "World"}, {"float3", "SHCoefficients", "SHCoefficients", "", "", 9}},
     {{"float4", "DiffuseColorOut", "Color"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    float3 n = WorldNormal;\n"
       "    float3 color = SHCoefficients[0] + SHCoefficients[1] * n.x + SHCoefficients[2] * n.y\n"
       "        + SHCoefficients[3] * n.z + SHCoefficients[4] * n.x * n.z\n"
       "        + SHCoefficients[5] * n.y * n.z + SHCoefficients[6] * n.x * n.y\n"
       "        + SHCoefficients[7] * (3.0 * n.z * n.z - 1.0)\n"
       "        + SHCoefficients[8] * (n.x * n.x - n.y * n.y);\n"
       "    DiffuseColorOut = float4(color, 1.0);\n"}}},

    {"Vertex/Pixel", "CalculateFog",
     "The fog factor (1 no fog) of the view depth, or of the distance with range\n"
     "fog: exponential, squared exponential or linear between start and end.",
     {{"int", "FogType", "FogType"},
      {"float", "FogDensity", "FogDensity", "", "(1.0)"},
      // Four components: the position's w is 1.
      {"float4", "ViewPosition", "Position", "View", "(0.0, 0.0, 0.0, 1.0)"},
      {"bool", "FogRange", "FogRange", "", "(false)"},
      {"float2", "FogStartEnd", "FogStartEnd", "", "(0.0, 1.0)"}},
     {{"float", "FogOut", "Fog"}},
     {{kHlslCg, kAllPlatforms, kVP, kFog}}},

    {"Vertex/Pixel", "ClippingPlaneTest",
     "1 on the positive side of the plane (n, c) and 0 on or behind it; inverted\n"
     "when asked.",
     {{"float4", "WorldPos", "Position", "World"},
      {"float4", "WorldClipPlane", "ClippingPlane", "World", "(1.0, 0.0, 0.0, 0.0)"},
      {"bool", "InvertClip", "InvertClip", "", "(false)"}},
     {{"float", "Scalar", "Scale", "World"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    float dist = dot(WorldClipPlane.xyz, WorldPos.xyz) - WorldClipPlane.w;\n"
       "    Scalar = dist > 0.0 ? 1.0 : 0.0;\n"
       "    if (InvertClip)\n"
       "        Scalar = 1.0 - Scalar;\n"}}},

    {"Vertex/Pixel", "Light",
     "One light added to the ambient, diffuse and specular sums: direction,\n"
     "distance attenuation (never brightening), the spot cone, the shadow factor\n"
     "and a highlight only on the side facing the light.",
     {{"float4", "WorldPos", "Position", "World"},
      {"float3", "WorldNrm", "Normal", "World"},
      {"int", "LightType", "LightType", "", "(0)"},
      {"bool", "SpecularEnable", "Specularity", "", "(false)"},
      {"float", "Shadow", "Shadow", "", "(1.0)"},
      {"float3", "WorldViewVector", "ViewVector", "World", "(0.0, 0.0, 0.0)"},
      {"float4", "LightPos", "LightPos", "World", "(0.0, 0.0, 0.0, 0.0)"},
      {"float3", "LightAmbient", "LightAmbient", "", "(1.0, 1.0, 1.0)"},
      {"float3", "LightDiffuse", "LightDiffuse", "", "(1.0, 1.0, 1.0)"},
      {"float3", "LightSpecular", "LightSpecular", "", "(1.0, 1.0, 1.0)"},
      {"float3", "LightAttenuation", "LightAttenuation", "", "(0.0, 1.0, 0.0)"},
      {"float3", "LightSpotAttenuation", "LightSpotAttenuation", "", "(-1.0, -1.0, 0.0)"},
      {"float3", "LightDirection", "LightDirection", "", "(1.0, 0.0, 0.0)"},
      {"float4", "SpecularPower", "Color", "Specular", "(1.0, 1.0, 1.0, 1.0)"},
      {"float3", "AmbientAccum", "Color", "Ambient", "(0.0, 0.0, 0.0)"},
      {"float3", "DiffuseAccum", "Color", "Diffuse", "(0.0, 0.0, 0.0)"},
      {"float3", "SpecularAccum", "Color", "Specular", "(0.0, 0.0, 0.0)"}},
     {{"float3", "AmbientAccumOut", "Color", "Ambient"},
      {"float3", "DiffuseAccumOut", "Color", "Diffuse"},
      {"float3", "SpecularAccumOut", "Color", "Specular"}},
     {{kHlslCg, kAllPlatforms, kVP, kLight}}},

    {"Pixel/Vertex", "ApplyFog", "The fog colour at amount 0, the unfogged colour at 1.",
     {{"float3", "UnfoggedColor", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "FogColor", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float", "FogAmount", "Fog", "", "(1.0)"}},
     {{"float3", "FoggedColor", "Color"}},
     {{kHlslCg, kAllPlatforms, kVP, "    FoggedColor = lerp(FogColor, UnfoggedColor, FogAmount);\n"}}},

    {"Vertex", "ApplyAlphaTest",
     "Discards the pixel when the alpha test fails: flag x discards a value\n"
     "above the reference, y one below it, z one equal to it; a negative flag\n"
     "reverses its test.",
     {{"float", "AlphaTestValue", "Alpha", "", "(1.0)"},
      {"float3", "AlphaTestFunction", "Function", "", "(0.0, 0.0, 0.0)"},
      {"float", "AlphaTestRef", "Fog", "", "(0.0)"}},
     {},
     {{kHlslCg, kAllPlatforms, kP,
       "    float difference = AlphaTestValue - AlphaTestRef;\n"
       "    clip(AlphaTestFunction.x * -difference);\n"
       "    clip(AlphaTestFunction.y * difference);\n"
       "    clip(AlphaTestFunction.z * (difference != 0.0 ? 1.0 : -1.0));\n"}}},

    {"Pixel/Vertex", "ComputeShadingCoefficients",
     "The shaded diffuse (emissive + ambient and diffuse light times the material)\n"
     "and specular, clamped when asked.",
     {{"float3", "MatEmissive", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "MatDiffuse", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "MatAmbient", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "MatSpecular", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "LightSpecularAccum", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "LightDiffuseAccum", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "LightAmbientAccum", "Color", "", "(0.0, 0.0, 0.0)"},
      {"bool", "Saturate", "", "", "(true)"}},
     {{"float3", "Diffuse", "Color"}, {"float3", "Specular", "Color"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    Diffuse = MatEmissive + MatAmbient * LightAmbientAccum + MatDiffuse * LightDiffuseAccum;\n"
       "    Specular = MatSpecular * LightSpecularAccum;\n"
       "    if (Saturate) {\n"
       "        Diffuse = saturate(Diffuse);\n"
       "        Specular = saturate(Specular);\n"
       "    }\n"}}},

    {"Pixel/Vertex", "SplitColorAndOpacity", "Colour and opacity apart.",
     {{"float4", "ColorAndOpacity", "Color", "", "(1.0, 1.0, 1.0, 1.0)"}},
     {{"float3", "Color", "Color"}, {"float", "Opacity", "Opacity"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    Color = ColorAndOpacity.rgb;\n"
       "    Opacity = ColorAndOpacity.a;\n"}}},

    {"Pixel/Vertex", "SplitRGBA", "The four channels apart.",
     {{"float4", "ColorAndOpacity", "Color", "", "(1.0, 1.0, 1.0, 1.0)"}},
     {{"float", "Red"}, {"float", "Green"}, {"float", "Blue"}, {"float", "Alpha", "Opacity"}},
     {{kHlslCg, kAllPlatforms, kVP,
       "    Red = ColorAndOpacity.r;\n"
       "    Green = ColorAndOpacity.g;\n"
       "    Blue = ColorAndOpacity.b;\n"
       "    Alpha = ColorAndOpacity.a;\n"}}},

    {"Pixel/Vertex", "CompositeFinalRGBColor", "Diffuse plus specular, not clamped.",
     {{"float3", "DiffuseColor", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float3", "SpecularColor", "Color", "", "(0.0, 0.0, 0.0)"}},
     {{"float3", "OutputColor", "Color"}},
     {{kHlslCg, kAllPlatforms, kVP, "    OutputColor = DiffuseColor + SpecularColor;\n"}}},

    {"Pixel/Vertex", "CompositeFinalRGBAColor", "Colour and opacity joined; only the opacity is clamped.",
     {{"float3", "FinalColor", "Color", "", "(0.0, 0.0, 0.0)"},
      {"float", "FinalOpacity", "Color", "", "(1.0)"}},
     {{"float4", "OutputColor", "Color"}},
     {{kHlslCg, kAllPlatforms, kVP, "    OutputColor = float4(FinalColor, saturate(FinalOpacity));\n"}}},
};

}  // namespace

// The table consists of literals and constants, so it is initialised before any dynamic
// initialiser runs and the result can be used even from one. Each call returns the same pointer.
KyFragmentFamily KyFragmentFamilies::Lighting() {
    // The division works only because kLightingFragments is a true array in this scope; through a
    // pointer it would give a wrong count. The cast makes the narrowing from size_t to the 32-bit
    // count explicit.
    return {kLightingFragments, static_cast<uint32_t>(sizeof(kLightingFragments) / sizeof(kLightingFragments[0]))};
}
