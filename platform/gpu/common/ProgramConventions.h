// What compiled and generated GL programs agree on: varying locations by
// semantic, the uniform block bindings, and the system block of values the
// device fills for every draw (half-pixel offset, viewport, alpha test,
// fog).
#pragma once

#include <cstdint>
#include <string>

namespace gpu::detail {

// Varying locations by semantic: TEXCOORDn -> n, COLORn -> 10 + n, FOG -> 12,
// NORMALn -> 13 + n, TANGENTn -> 15 + n, BINORMAL -> 17, POSITIONn
// (n >= 1) -> 18 + n, PSIZE -> 21; -1 for what is not a varying.
int32_t VaryingLocation(uint32_t usage, uint32_t index);
// Where a compiled vertex program's POSITION output is parked before the
// program's own epilogue copies it to gl_Position.
inline constexpr uint32_t kParkedPositionLocation = 30;

// Binding points of the uniform blocks every program of the device uses.
inline constexpr uint32_t kVertexConstantsBinding = 0;  // a vertex program's constants
inline constexpr uint32_t kPixelConstantsBinding = 1;   // a pixel program's constants
inline constexpr uint32_t kFixedBinding = 2;            // FvFixed, the fixed pipeline's values
inline constexpr uint32_t kSystemBinding = 3;           // FvSystem, below

// The values every program reads (std140).
struct SystemUniforms {
    float pixelOffset[4];  // clip-space shift of just under half a pixel
    float viewport[4];     // x, y, width, height of the viewport in pixels
    float alphaTest[4];    // function (D3DCMP, 0: off), reference / 255
    float fogColor[4];
    float fogParams[4];    // start, end, density, table mode
};
// GLSL declaring FvSystem and fv_compare(function, a, b), the alpha test.
std::string SystemUniformBlock();

}  // namespace gpu::detail
