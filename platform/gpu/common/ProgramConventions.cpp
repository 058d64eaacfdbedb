// Varying locations and the system block.
#include "platform/gpu/common/ProgramConventions.h"

#include "platform/gpu/D3D9VertexDeclaration.h"

namespace gpu::detail {

int32_t VaryingLocation(uint32_t usage, uint32_t index) {
    switch (usage) {
        case D3DDECLUSAGE_TEXCOORD: return index < 10 ? static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_COLOR: return index < 2 ? 10 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_FOG: return 12;
        case D3DDECLUSAGE_NORMAL: return index < 2 ? 13 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_TANGENT: return index < 2 ? 15 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_BINORMAL: return index < 1 ? 17 : -1;
        case D3DDECLUSAGE_POSITION: return index >= 1 && index <= 2 ? 18 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_PSIZE: return 21;
        default: return -1;
    }
}

std::string SystemUniformBlock() {
    return "layout(std140, binding = 3) uniform FvSystem {\n"
           "    vec4 fv_pixelOffset;\n"
           "    vec4 fv_viewport;\n"
           "    vec4 fv_alphaTest;\n"
           "    vec4 fv_fogColor;\n"
           "    vec4 fv_fogParams;\n"
           "};\n"
           "bool fv_compare(uint f, float a, float b) {\n"
           "    switch (f) {\n"
           "    case 1u: return false; case 2u: return a < b; case 3u: return a == b;\n"
           "    case 4u: return a <= b; case 5u: return a > b; case 6u: return a != b;\n"
           "    case 7u: return a >= b; default: return true; }\n"
           "}\n";
}

}  // namespace gpu::detail
