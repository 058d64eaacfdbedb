// Varying locations and the system block.
#include "platform/gpu/common/ProgramConventions.h"

#include "platform/gpu/D3D9VertexDeclaration.h"

namespace gpu::detail {

// Fixes the numbers by which shader stages find each other's data, and the GLSL that reads the
// device's per-draw values. VaryingLocation gives each accepted semantic a slot between 0 and 21,
// so two stages that name the same one meet there. SystemUniformBlock returns source text that has
// to stay in step with SystemUniforms and kSystemBinding.
int32_t VaryingLocation(uint32_t usage, uint32_t index) {
    switch (usage) {
        // The index limits keep a semantic out of its neighbour's range: TEXCOORD10 would land on
        // COLOR0.
        case D3DDECLUSAGE_TEXCOORD: return index < 10 ? static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_COLOR: return index < 2 ? 10 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_FOG: return 12;
        case D3DDECLUSAGE_NORMAL: return index < 2 ? 13 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_TANGENT: return index < 2 ? 15 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_BINORMAL: return index < 1 ? 17 : -1;
        // POSITION1 and POSITION2 become 19 and 20; POSITION0 is no varying.
        case D3DDECLUSAGE_POSITION: return index >= 1 && index <= 2 ? 18 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_PSIZE: return 21;
        default: return -1;
    }
}

// The six vec4 match SystemUniforms member for member, 96 bytes in std140; a change to one side
// needs the other. In fv_compare the default takes in both D3DCMP_ALWAYS (8) and 0, the test
// switched off. For linear fog from 10 to 20, a depth of 15 gives (20 - 15) / 10 = 0.5.
std::string SystemUniformBlock() {
    return "layout(std140, binding = 3) uniform FvSystem {\n"
           "    vec4 fv_pixelOffset;\n"
           "    vec4 fv_viewport;\n"
           "    vec4 fv_alphaTest;\n"
           "    vec4 fv_fogColor;\n"
           "    vec4 fv_fogParams;\n"
           "    vec4 fv_fogEnable;\n"
           "};\n"
           "bool fv_compare(uint f, float a, float b) {\n"
           "    switch (f) {\n"
           "    case 1u: return false; case 2u: return a < b; case 3u: return a == b;\n"
           "    case 4u: return a <= b; case 5u: return a > b; case 6u: return a != b;\n"
           "    case 7u: return a >= b; default: return true; }\n"
           "}\n"
           // Linear fog with its start at its end is a step at the end.
           "float fv_fogAt(float mode, float d) {\n"
           "    float f = 1.0;\n"
           "    if (mode == 3.0) {\n"
           "        float range = fv_fogParams.y - fv_fogParams.x;\n"
           "        f = range != 0.0 ? (fv_fogParams.y - d) / range : (d < fv_fogParams.y ? 1.0 : 0.0);\n"
           "    } else if (mode == 1.0) {\n"
           "        f = exp(-fv_fogParams.z * d);\n"
           "    } else if (mode == 2.0) {\n"
           "        f = exp(-pow(fv_fogParams.z * d, 2.0));\n"
           "    }\n"
           "    return clamp(f, 0.0, 1.0);\n"
           "}\n"
           // Table fog takes the depth of the pixel, vertex fog the
           // interpolated factor.
           "float fv_fogFactor(vec4 fog) {\n"
           "    if (fv_fogEnable.x == 0.0) return 1.0;\n"
           "    if (fv_fogParams.w == 0.0) return clamp(fog.x, 0.0, 1.0);\n"
           "    return fv_fogAt(fv_fogParams.w, fog.z != 0.0 ? fog.y / fog.z : fog.y);\n"
           "}\n";
}

}  // namespace gpu::detail
