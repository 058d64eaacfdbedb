// The helpers the renderer takes from D3DX 9: buffers, HLSL compiling with
// macros, an include handler, entry point and profile; constant tables;
// the profile names a device supports; texture loading from image files in
// memory and saving a surface as an image file.
//
// HLSL goes through glslang's HLSL front end (Direct3D 9 style samplers)
// to SPIR-V and SPIRV-Cross to GLSL 4.50 for the GL device, in a compile
// helper of ours (fv_shaderc, a child process: glslang crashes on some
// damaged texts, and a crash must not take the program with it). Registers
// are assigned as Direct3D 9's compiler assigns them
// (compiler/HlslCompiler.cpp says how); the constant table reports them.
// Assembly programs are refused.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/D3D9Device.h"
#include "platform/gpu/Unknown.h"

namespace gpu {

// ---------------------------------------------------------------------------
// Buffers.
class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

// ---------------------------------------------------------------------------
// Compiling.
struct D3DXMACRO {
    const char* Name = nullptr;  // a null name ends the list
    const char* Definition = nullptr;
};
enum D3DXINCLUDE_TYPE : uint32_t { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };
// Opens what `#include` names; the compiler calls Close with the data it got.
class ID3DXInclude {
public:
    virtual ~ID3DXInclude() = default;
    virtual HRESULT Open(D3DXINCLUDE_TYPE type, const char* fileName, const void* parentData,
                         const void** data, UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;
};

// Compile flags the layer reads (others are accepted and ignored).
inline constexpr DWORD D3DXSHADER_DEBUG = 0x1;
inline constexpr DWORD D3DXSHADER_SKIPOPTIMIZATION = 0x4;
inline constexpr DWORD D3DXSHADER_PACKMATRIX_ROWMAJOR = 0x8;
inline constexpr DWORD D3DXSHADER_PACKMATRIX_COLUMNMAJOR = 0x10;

enum D3DXREGISTER_SET : uint32_t {
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
};
enum D3DXPARAMETER_CLASS : uint32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,  // each register holds a column
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};
enum D3DXPARAMETER_TYPE : uint32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
};
struct D3DXCONSTANT_DESC {
    const char* Name = nullptr;
    D3DXREGISTER_SET RegisterSet = D3DXRS_FLOAT4;
    UINT RegisterIndex = 0;
    UINT RegisterCount = 0;
    D3DXPARAMETER_CLASS Class = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE Type = D3DXPT_FLOAT;
    UINT Rows = 0, Columns = 0;
    UINT Elements = 0;  // array length, 1 for a single value
    UINT StructMembers = 0;
    UINT Bytes = 0;
    const void* DefaultValue = nullptr;
};
struct D3DXCONSTANTTABLE_DESC {
    const char* Creator = nullptr;
    DWORD Version = 0;
    UINT Constants = 0;
};
// A constant: what GetConstant/GetConstantByName answer, or a name.
using D3DXHANDLE = const char*;

// The registers of a program's constants (used ones only).
class ID3DXConstantTable : public ID3DXBuffer {
public:
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
    // count in: room in `descs`; out: descriptions written (1 here).
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* descs,
                                    UINT* count) = 0;
    virtual UINT GetSamplerIndex(D3DXHANDLE constant) = 0;
    // parent null: the top-level constants. Null when there is none.
    virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetConstantElement(D3DXHANDLE constant, UINT index) = 0;
    virtual HRESULT SetDefaults(IDirect3DDevice9* device) = 0;
    // Writes through the device's Set*ShaderConstant calls; matrices are
    // laid out for the constant's class.
    virtual HRESULT SetFloatArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                  const float* values, UINT count) = 0;
    virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant,
                              const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetIntArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                const int32_t* values, UINT count) = 0;
    virtual HRESULT SetBoolArray(IDirect3DDevice9* device, D3DXHANDLE constant,
                                 const BOOL* values, UINT count) = 0;
};

// Compiles HLSL `source` (of `length` bytes) for `profile` ("vs_2_0" ...
// "vs_3_0", "ps_2_0" ... "ps_3_0"; the 1.x profiles are taken as 2.0)
// from `function`. On failure the compiler's messages are in `errors` and
// the result is E_FAIL; `shader`, `errors` and `table` may each be null.
HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines,
                          ID3DXInclude* include, const char* function, const char* profile,
                          DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors,
                          ID3DXConstantTable** table);
// Every compile runs in the compile helper, started on the first compile
// and again after it died; a helper that crashes or is not found is a
// failed compile with the reason in `errors`, and the next compile starts
// a new helper. The helper is the path SetShaderCompileHelper gave (an
// empty or null path clears it; the next compile starts the helper named),
// else the path in the environment variable FV_SHADER_COMPILE_HELPER, else
// the first of fv_shaderc beside the running program and fv_shaderc in the
// build folder that built the layer. A path given that names no program
// fails the compiles, naming it.
void SetShaderCompileHelper(const char* path);
// The helper a compile would start now, empty when none is found; the
// places looked at, one a line, in `searched` when it is not null.
std::string FindShaderCompileHelper(std::string* searched = nullptr);
// Assembly programs (vs/ps 1.1-3.0 text) are not offered: always
// D3DERR_UNSUPPORTEDBYLAYER, with the reason in `errors`.
HRESULT D3DXAssembleShader(const char* source, UINT length, const D3DXMACRO* defines,
                           ID3DXInclude* include, DWORD flags, ID3DXBuffer** shader,
                           ID3DXBuffer** errors);
// The constant table carried by compiled code; D3DXERR_INVALIDDATA-like
// failures answer D3DERR_INVALIDCALL.
HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table);
// D3DVS_VERSION / D3DPS_VERSION of compiled code, 0 when it is not code.
DWORD D3DXGetShaderVersion(const DWORD* function);
// The bytes compiled code says it takes, 0 when it is not code. A reader of
// code from outside checks it against the bytes it holds before any other
// call reads the code.
UINT D3DXGetShaderSize(const DWORD* function);
// The highest profiles of a device ("vs_3_0", "ps_2_b"...), null without one.
const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device);

}  // namespace gpu
