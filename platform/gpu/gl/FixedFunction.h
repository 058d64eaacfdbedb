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
#include "platform/gpu/common/ProgramConventions.h"

namespace gpu::detail {

// Attribute locations of the generated vertex stage: POSITION(T) 0,
// BLENDWEIGHT 1, BLENDINDICES 2, NORMAL 3, PSIZE 4, COLOR0/1 5/6,
// TEXCOORD0-7 7-14.
int32_t FixedAttributeLocation(uint32_t usage, uint32_t index);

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

// What a generated program depends on, as bytes (so keys compare and hash),
// written over `key` (a kept string takes a draw's key without allocating).
void FixedVertexKey(const PipelineState& state, const VertexDeclarationImpl& declaration, std::string* key);
void FixedPixelKey(const PipelineState& state, const uint32_t textureKinds[8], std::string* key);
std::string GenerateFixedVertexProgram(const std::string& key);
std::string GenerateFixedPixelProgram(const std::string& key);

// Fills the block from the state (lights go to view space).
void FillFixedUniforms(const PipelineState& state, FixedUniforms* out);

// Texture kinds in keys: 0 none, 1 2D, 2 cube, 3 volume.
uint32_t TextureKind(IDirect3DBaseTexture9* texture);

}  // namespace gpu::detail
