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
// program's own epilogue copies it to gl_Position (the translation's
// location: the epilogue then makes it a variable, no varying).
inline constexpr uint32_t kParkedPositionLocation = 30;

// Fog below version 3.0 is the device's, after the pixel stage: every vertex
// stage of that kind (the fixed one, and compiled ones below vs_3_0) writes
// the fog varying at 12 as a vec4 (fog factor, depth, depth's divisor or 0
// for none), and every pixel stage of that kind (the fixed one, and compiled
// ones below ps_3_0) blends its colour towards the fog colour with
// fv_fogFactor. A compiled vertex program's own FOG output is parked here
// until its epilogue writes the varying; ps_3_0 and vs_3_0 programs pass FOG
// as any other semantic and do their own fog.
inline constexpr uint32_t kFogLocation = 12;
inline constexpr uint32_t kParkedFogLocation = 29;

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
    float fogEnable[4];    // FOGENABLE (0 or 1)
};
// GLSL declaring FvSystem, fv_compare(function, a, b), the alpha test,
// fv_fogAt(mode, depth), the factor of a D3DFOGMODE at a depth, and
// fv_fogFactor(varying), a pixel's fog factor from the fog varying and the
// fog states (1 with fog off).
std::string SystemUniformBlock();

}  // namespace gpu::detail
