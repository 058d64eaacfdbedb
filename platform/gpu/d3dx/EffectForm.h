// The compiled form of an effect (".fxo"), which D3DXCreateEffect tells
// from a text by its magic, and what both forms read into.
//
// Layout (little-endian): "FVFX", uint32 version (1), then the parameters
// (count, each: name, semantic, class, type, rows, columns, elements,
// flags, annotations, values, text, sampler states), the techniques
// (count, each: name, annotations, passes: name, annotations, states) and
// the programs (count, each: entry point, profile, the layer's program
// code). Texts and code are a uint32 length and the bytes; annotations
// carry no annotations of their own. A count or size beyond the bytes
// left, or program code that does not read back, refuses the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/common/ProgramCode.h"
#include "platform/gpu/d3dx/EffectData.h"

namespace gpu::detail {

inline constexpr uint32_t kEffectMagic = 0x58465646;  // "FVFX"
inline constexpr uint32_t kEffectFormVersion = 1;

// One compiled pass program, shared by the passes that name it.
struct EffectProgram {
    std::string entryPoint, profile;
    std::vector<uint8_t> code;  // the layer's program code
    ProgramInfo info;
    // Per constant of the program, the top-level parameter of its name (or
    // null), found once when the effect is made.
    std::vector<EffectParameter*> parameters;
    // Per constant, per sampler state of its parameter, the texture
    // parameter a Texture state names (or null), found at the same time.
    std::vector<std::vector<EffectParameter*>> samplerTextures;
    IDirect3DVertexShader9* vertexShader = nullptr;  // made on the effect's device
    IDirect3DPixelShader9* pixelShader = nullptr;
};

bool IsCompiledEffect(const void* data, size_t bytes);
std::vector<uint8_t> WriteCompiledEffect(const EffectData& data, const std::vector<EffectProgram>& programs);
HRESULT ReadCompiledEffect(const void* data, size_t bytes, std::unique_ptr<EffectData>* effect,
                           std::vector<EffectProgram>* programs, std::string* errors);
// The text form read and its programs compiled (Effect.cpp).
HRESULT ReadEffectText(const void* data, UINT bytes, const D3DXMACRO* defines, ID3DXInclude* include,
                       std::unique_ptr<EffectData>* effect, std::vector<EffectProgram>* programs, std::string* errors);
ID3DXEffect* MakeEffect(IDirect3DDevice9* device, std::unique_ptr<EffectData> data, std::vector<EffectProgram> programs);

}  // namespace gpu::detail
