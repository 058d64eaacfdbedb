// The fixed-function pipeline of Direct3D 9 as generated GLSL: vertex
// transform and blending, lights and material colour sources, texture
// coordinate generation and transforms, the texture-stage cascade,
// specular, fog and the alpha test. The device builds a key from its state,
// and a program is generated once per key.
//
// Conventions shared with compiled HLSL programs (see Varyings below): a
// vertex stage writes texture coordinates of stage n at location n, the
// diffuse and specular colours at 10 and 11 and fog at 12, so either half
// may be a program and the other fixed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/common/DeviceBase.h"

namespace gpu::detail {

// Varying locations by semantic: TEXCOORDn -> n, COLORn -> 10 + n, FOG -> 12,
// NORMALn -> 13 + n, TANGENTn -> 15 + n, BINORMALn -> 17 + n, POSITIONn
// (n >= 1) -> 18 + n, PSIZE -> 21; -1 for what is not a varying.
int32_t VaryingLocation(uint32_t usage, uint32_t index);

// Attribute locations of the generated vertex stage: POSITION(T) 0,
// BLENDWEIGHT 1, BLENDINDICES 2, NORMAL 3, PSIZE 4, COLOR0/1 5/6,
// TEXCOORD0-7 7-14.
int32_t FixedAttributeLocation(uint32_t usage, uint32_t index);

// Binding points of the uniform blocks every program of the device uses.
inline constexpr uint32_t kVertexConstantsBinding = 0;  // a vertex program's constants
inline constexpr uint32_t kPixelConstantsBinding = 1;   // a pixel program's constants
inline constexpr uint32_t kFixedBinding = 2;            // FvFixed, the fixed pipeline's values
inline constexpr uint32_t kSystemBinding = 3;           // FvSystem, below

// The values every program reads (std140).
struct SystemUniforms {
    float pixelOffset[4];  // clip-space shift of half a pixel (x, y), 1/width, 1/height
    float viewport[4];     // x, y, width, height of the viewport in pixels
    float alphaTest[4];    // function (D3DCMP, 0: off), reference / 255
    float fogColor[4];
    float fogParams[4];    // start, end, density, table mode
};
std::string SystemUniformBlock();

// The fixed pipeline's values (std140), refreshed when the state's
// revisions move.
struct FixedUniforms {
    float world[4][16];  // blend matrices, D3D layout (rows)
    float view[16];
    float projection[16];
    float textureMatrix[8][16];
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    float ambient[4];
    float lightDiffuse[8][4], lightSpecular[8][4], lightAmbient[8][4];
    float lightPosition[8][4];     // view space
    float lightDirection[8][4];    // view space, towards the light, normalised
    float lightAttenuation[8][4];  // a0, a1, a2, range
    float lightSpot[8][4];         // cos(theta / 2), cos(phi / 2), falloff
    float textureFactor[4];
    float stageConstant[8][4];
    float bumpMatrix[8][4];     // 00, 01, 10, 11
    float bumpLuminance[8][4];  // scale, offset
    float pointSize[4];
};

// What a generated program depends on, as bytes (so keys compare and hash).
std::string FixedVertexKey(const PipelineState& state, const VertexDeclarationImpl& declaration);
std::string FixedPixelKey(const PipelineState& state, const uint32_t textureKinds[8]);
std::string GenerateFixedVertexProgram(const std::string& key);
std::string GenerateFixedPixelProgram(const std::string& key);

// Fills the block from the state (lights go to view space).
void FillFixedUniforms(const PipelineState& state, FixedUniforms* out);

// Texture kinds in keys: 0 none, 1 2D, 2 cube, 3 volume.
uint32_t TextureKind(IDirect3DBaseTexture9* texture);

}  // namespace gpu::detail
