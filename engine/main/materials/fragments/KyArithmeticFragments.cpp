// Arithmetic and conversion fragments, the glue of graphs: sums, products,
// scaling, clamping, interpolation and normalisation for each width, two
// fused colour operations, scalar and colour conversions and the alpha
// mask. Every body is one expression; products are component by component.
#include "engine/main/materials/fragments/KyFragmentSpec.h"

using namespace KyFragmentText;

namespace {

// Builds a constant table of shader fragment records, and the single function at the end hands out
// that table with its length. Macros stamp out the operations that repeat over several vector
// widths, so one body text serves each width and only the name and type differ. The records that
// need their own sockets or defaults are written out by hand after them. Nothing is computed here:
// the bodies are text, and the socket names beside them must match the variables that text reads
// and writes.
#define FV_BINARY(NAME, T, EXPRESSION)                                                  \
    {"Pixel/Vertex", NAME, "Output = " EXPRESSION ", component by component.",          \
     {{T, "V1"}, {T, "V2"}},                                                            \
     {{T, "Output"}},                                                                   \
     {{kHlslCg, kAllPlatforms, kVP, "    Output = " EXPRESSION ";\n"}}}
// Scale stays a float at every width, so one factor reaches all components: 0.5 times (2, 4) gives
// (1, 2). There is no single-float version in the table, since MultiplyFloat does the same.
#define FV_SCALE(NAME, T)                                                               \
    {"Pixel/Vertex", NAME, "The vector times a scalar.",                                \
     {{T, "V1"}, {"float", "Scale"}},                                                   \
     {{T, "Output"}},                                                                   \
     {{kHlslCg, kAllPlatforms, kVP, "    Output = Scale * V1;\n"}}}
// Values inside the range pass unchanged: (-0.5, 0.3, 1.7) becomes (0, 0.3, 1).
#define FV_SATURATE(NAME, T)                                                            \
    {"Pixel/Vertex", NAME, "Each component clamped to [0, 1].",                         \
     {{T, "V1"}},                                                                       \
     {{T, "Output"}},                                                                   \
     {{kHlslCg, kAllPlatforms, kVP, "    Output = saturate(V1);\n"}}}
// An unbound LerpAmount gives the midpoint. Amounts outside [0, 1] extrapolate: V1 = 2, V2 = 4 and
// amount 1.5 give 5.
#define FV_LERP(NAME, T)                                                                \
    {"Pixel/Vertex", NAME, "V1 + LerpAmount (V2 - V1), not clamped.",                   \
     {{T, "V1"}, {T, "V2"}, {"float", "LerpAmount", "", "", "(0.5)"}},                  \
     {{T, "Output"}},                                                                   \
     {{kHlslCg, kAllPlatforms, kVP, "    Output = lerp(V1, V2, LerpAmount);\n"}}}
// The input must not be the zero vector, whose length cannot be divided by. At float4 the w
// component counts in the length too, so a position with w = 1 does not come out with a unit xyz
// part; (3, 4, 0, 0) gives (0.6, 0.8, 0, 0).
#define FV_NORMALIZE(NAME, T)                                                           \
    {"Vertex/Pixel", NAME, "The vector divided by its length over all its components.", \
     {{T, "VectorIn"}},                                                                 \
     {{T, "VectorOut"}},                                                                \
     {{kHlslCg, kAllPlatforms, kVP, "    VectorOut = normalize(VectorIn);\n"}}}

// In MultiplyScalarSatAddFloat3 the clamp covers only the sum, so V1 can still carry the result
// above 1: V1 = 2, V2 = 0.75 and Scalar = 0.5 give 2 * 1 = 2. MultiplyAddFloat3 has no clamp, and
// its defaults give 2. The fields are positional, so a new record must keep the order of
// KyFragmentSpec.
const KyFragmentSpec kArithmeticFragments[] = {
    FV_BINARY("AddFloat4", "float4", "V1 + V2"),
    FV_BINARY("AddFloat3", "float3", "V1 + V2"),
    FV_BINARY("AddFloat2", "float2", "V1 + V2"),
    FV_BINARY("AddFloat", "float", "V1 + V2"),
    FV_BINARY("MultiplyFloat4", "float4", "V1 * V2"),
    FV_BINARY("MultiplyFloat3", "float3", "V1 * V2"),
    FV_BINARY("MultiplyFloat2", "float2", "V1 * V2"),
    FV_BINARY("MultiplyFloat", "float", "V1 * V2"),
    FV_SCALE("ScaleFloat4", "float4"),
    FV_SCALE("ScaleFloat3", "float3"),
    FV_SCALE("ScaleFloat2", "float2"),
    FV_SATURATE("SaturateFloat4", "float4"),
    FV_SATURATE("SaturateFloat3", "float3"),
    FV_SATURATE("SaturateFloat2", "float2"),
    FV_SATURATE("SaturateFloat", "float"),
    FV_LERP("LerpFloat4", "float4"),
    FV_LERP("LerpFloat3", "float3"),
    FV_LERP("LerpFloat2", "float2"),
    FV_LERP("LerpFloat", "float"),
    FV_NORMALIZE("NormalizeFloat4", "float4"),
    FV_NORMALIZE("NormalizeFloat3", "float3"),
    FV_NORMALIZE("NormalizeFloat2", "float2"),

    {"Pixel", "MultiplyScalarSatAddFloat3",
     "The first colour modulated by the second brightened by a scalar and clamped.",
     {{"float3", "V1", "Color", "", "(1.0, 1.0, 1.0)"},
      {"float3", "V2", "Color", "", "(1.0, 1.0, 1.0)"},
      {"float", "Scalar", "Scalar", "", "(0.0)"}},
     {{"float3", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, "    Output = V1 * saturate(V2 + Scalar.xxx);\n"}}},

    {"Vertex/Pixel", "MultiplyAddFloat3", "V1 V2 + V3.",
     {{"float3", "V1", "Color", "", "(1.0, 1.0, 1.0)"},
      {"float3", "V2", "Color", "", "(1.0, 1.0, 1.0)"},
      {"float3", "V3", "Scalar", "", "(1.0, 1.0, 1.0)"}},
     {{"float3", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, "    Output = V1 * V2 + V3;\n"}}},

    {"Vertex/Pixel", "FloatToFloat3", "A scalar in every component.",
     {{"float", "Input", "", "", "(1.0)"}},
     {{"float3", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, "    Output = Input.xxx;\n"}}},

    {"Vertex/Pixel", "FloatToFloat4", "A scalar in every component.",
     {{"float", "Input", "", "", "(1.0)"}},
     {{"float4", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, "    Output = Input.xxxx;\n"}}},

    {"Vertex/Pixel", "Float4ToFloat", "The first component.",
     {{"float4", "Input", "", "", "(1.0, 1.0, 1.0, 1.0)"}},
     {{"float", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, "    Output = Input.x;\n"}}},

    {"Vertex/Pixel", "Float3ToFloat", "The first component.",
     {{"float3", "Input", "", "", "(1.0, 1.0, 1.0)"}},
     {{"float", "Output", "Color"}},
     {{kHlslCg, kAllPlatforms, kP, "    Output = Input.x;\n"}}},

    {"Pixel", "MultiplyAlphaMask", "The opacity scaled by the mask's red channel.",
     {{"float4", "Color", "Color"}, {"float", "Alpha", "Opacity"}},
     {{"float", "Output", "Opacity"}},
     {{kHlslCg, kAllPlatforms, kVP3, "    Output = Alpha * Color.r;\n"}}},
};

}  // namespace

// The pointer refers to static data that lives as long as the program; the caller must not free
// it.
KyFragmentFamily KyFragmentFamilies::Arithmetic() {
    // The count follows the array, so adding a record needs no other change here.
    return {kArithmeticFragments, static_cast<uint32_t>(sizeof(kArithmeticFragments) / sizeof(kArithmeticFragments[0]))};
}
