// The program code the layer's compiler produces and the devices accept in
// CreateVertexShader/CreatePixelShader: a header, then the program text for
// the GL device and the reflection both devices and the constant table
// read. The bytes are deterministic for a given source, so the renderer's
// program cache can store them.
//
// Layout (little-endian, every section padded to 4 bytes):
//   uint32 magic "FVPC", uint32 total bytes, uint32 shader version
//   (D3DVS_VERSION / D3DPS_VERSION of the profile), uint32 layout version,
//   then the sections of ProgramInfo in order (see ProgramCode.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/D3D9Types.h"

namespace gpu::detail {

inline constexpr uint32_t kProgramMagic = 0x43505646;  // "FVPC"
inline constexpr uint32_t kProgramLayoutVersion = 1;
inline constexpr uint32_t kMaxProgramBytes = 16u << 20;

// Register sets as the constant table names them.
enum class RegisterSet : uint32_t { Bool = 0, Int4 = 1, Float4 = 2, Sampler = 3 };

// One constant as the constant table describes it, and where its registers
// land in the GL program's block of uniforms.
struct ProgramConstant {
    std::string name;
    RegisterSet registerSet = RegisterSet::Float4;
    uint32_t registerIndex = 0;
    uint32_t registerCount = 0;
    uint32_t parameterClass = 0;  // D3DXPARAMETER_CLASS
    uint32_t parameterType = 0;   // D3DXPARAMETER_TYPE
    uint32_t rows = 1, columns = 1, elements = 1;
    uint32_t samplerDimension = 2;  // samplers: 1, 2, 3 or 4 (cube)
    // GL side: byte offset of the member in the uniform block, bytes from
    // one register's data to the next (the matrix or array stride), and the
    // bytes of each register to copy (4 x components).
    uint32_t blockOffset = 0;
    uint32_t blockStride = 16;
    uint32_t bytesPerRegister = 16;
};

// A varying or attribute matched by semantic.
struct ProgramInput {
    uint32_t usage = 0;  // D3DDECLUSAGE
    uint32_t usageIndex = 0;
    uint32_t location = 0;
};

struct ProgramInfo {
    DWORD version = 0;  // D3DVS_VERSION / D3DPS_VERSION
    bool vertex = true;
    std::string profile;      // "vs_3_0"
    std::string entryPoint;
    std::string glsl;         // GLSL 4.50 for the GL device
    uint32_t blockBytes = 0;  // size of the uniform block of float/int/bool constants
    std::vector<ProgramConstant> constants;
    std::vector<ProgramInput> inputs;  // vertex programs: the attributes
};

std::vector<uint8_t> WriteProgramCode(const ProgramInfo& info);
// Reads code from memory of at most `available` bytes (the header says how
// much is the program); false for anything malformed.
bool ReadProgramCode(const void* code, size_t available, ProgramInfo* info);
// The total size from the header, or 0 when it is not our code.
uint32_t ProgramCodeSize(const void* code);

}  // namespace gpu::detail
