// D3DX 9 effects: a text of HLSL with parameters (annotated, with
// defaults), techniques of passes that assign device states and compile
// their vertex and pixel programs. An effect is made from its text
// (D3DXCreateEffect) or read back from our compiled form (".fxo",
// D3DXCreateEffectCompiler's CompileEffect), and sets the device (or a
// state manager the caller gives) pass by pass.
//
// The text goes through glslang's preprocessor in the compile helper
// (macros, #include through the caller's handler), then this layer reads
// parameters, annotations, techniques and passes itself; each pass program
// is compiled by D3DXCompileShader on the text with the effect-only parts
// blanked out (line numbers stay). `shared` without a pool is an ordinary
// parameter. Errors name the file and line. Device thread only.
#pragma once

#include <cstdint>

#include "platform/gpu/D3DX.h"

namespace gpu {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0, Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const GUID&) const = default;
};
using REFIID = const GUID&;
// {F6CEB4B3-4E4C-40DD-B883-8D8DE5EA0CD5}
inline constexpr GUID IID_ID3DXEffect = {0xF6CEB4B3, 0x4E4C, 0x40DD, {0xB8, 0x83, 0x8D, 0x8D, 0xE5, 0xEA, 0x0C, 0xD5}};
// {79AAB587-6DBC-4FA7-82DE-37FA1781C5CE}
inline constexpr GUID IID_ID3DXEffectStateManager = {
    0x79AAB587, 0x6DBC, 0x4FA7, {0x82, 0xDE, 0x37, 0xFA, 0x17, 0x81, 0xC5, 0xCE}};
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);

// Begin flags (D3DXFX_DONOTSAVESTATE...): states are never saved here.
inline constexpr DWORD D3DXFX_DONOTSAVESTATE = 1;
inline constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 2;
inline constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 4;
// Parameter flags.
inline constexpr DWORD D3DX_PARAMETER_SHARED = 1;

struct D3DXEFFECT_DESC {
    const char* Creator = nullptr;
    UINT Parameters = 0;
    UINT Techniques = 0;
    UINT Functions = 0;
};
struct D3DXPARAMETER_DESC {
    const char* Name = nullptr;
    const char* Semantic = nullptr;  // null without one
    D3DXPARAMETER_CLASS Class = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE Type = D3DXPT_FLOAT;
    UINT Rows = 0, Columns = 0;
    UINT Elements = 0;  // 0 for a parameter that is not an array
    UINT Annotations = 0;
    UINT StructMembers = 0;
    DWORD Flags = 0;
    UINT Bytes = 0;
};
struct D3DXTECHNIQUE_DESC {
    const char* Name = nullptr;
    UINT Passes = 0;
    UINT Annotations = 0;
};
struct D3DXPASS_DESC {
    const char* Name = nullptr;
    UINT Annotations = 0;
    const DWORD* pVertexShaderFunction = nullptr;  // the layer's program code, or null
    const DWORD* pPixelShaderFunction = nullptr;
};

// What an effect sets goes here instead of the device when one is given.
class ID3DXEffectStateManager : public IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID id, void** object) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetNPatchMode(float segments) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT start, const int32_t* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT start, const int32_t* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
};

class ID3DXEffect : public IUnknown {
public:
    // IID_ID3DXEffect answers the effect itself (one more reference).
    virtual HRESULT QueryInterface(REFIID id, void** object) = 0;
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
    virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
    virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;
    // parent null: the top-level parameters. Handles stay valid for the
    // effect's life; a name may stand in for a handle.
    virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) = 0;
    virtual D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, UINT index) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;
    virtual D3DXHANDLE GetPassByName(D3DXHANDLE technique, const char* name) = 0;
    // Of a parameter, technique or pass.
    virtual D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) = 0;
    virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, const char* name) = 0;

    // Values. Bytes beyond the parameter's are refused; a getter of the
    // wrong type converts as D3DX does (float <-> int <-> bool).
    virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) = 0;
    virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
    virtual HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, int32_t value) = 0;
    virtual HRESULT GetInt(D3DXHANDLE parameter, int32_t* value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const float* vector4) = 0;
    virtual HRESULT GetVector(D3DXHANDLE parameter, float* vector4) = 0;
    // Row-major 4x4; a smaller matrix parameter takes its top-left part.
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DMATRIX* matrices, UINT count) = 0;
    virtual HRESULT GetMatrixTranspose(D3DXHANDLE parameter, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetMatrixTranspose(D3DXHANDLE parameter, const D3DMATRIX* matrix) = 0;
    // count vectors of 4 floats, one per element (columns past the
    // parameter's dropped).
    virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const float* vectors4, UINT count) = 0;
    // count vectors of 4 floats, one per element (missing columns 0).
    virtual HRESULT GetVectorArray(D3DXHANDLE parameter, float* vectors4, UINT count) = 0;
    virtual HRESULT SetString(D3DXHANDLE parameter, const char* text) = 0;
    virtual HRESULT GetString(D3DXHANDLE parameter, const char** text) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

    // Techniques and drawing.
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    // Fails when a pass program's version is above the device's.
    virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;
    virtual HRESULT FindNextValidTechnique(D3DXHANDLE after, D3DXHANDLE* next) = 0;
    // Whether a program of the technique's passes reads the parameter (or
    // its sampler), or a pass state names it.
    virtual BOOL IsParameterUsed(D3DXHANDLE parameter, D3DXHANDLE technique) = 0;
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    // Sends the parameters changed since BeginPass (here: all the pass's).
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
    virtual HRESULT SetStateManager(ID3DXEffectStateManager* manager) = 0;
    virtual HRESULT GetStateManager(ID3DXEffectStateManager** manager) = 0;
};

// An effect from its text or its compiled form (told by the magic). The
// device may be null (nothing is drawn; descriptions and values work).
// `pool` must be null. Errors (file(line): text) are in `errors`.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT bytes, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, void* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);

// Device-less compiling of an effect text into the compiled form.
class ID3DXEffectCompiler : public IUnknown {
public:
    virtual HRESULT CompileEffect(DWORD flags, ID3DXBuffer** effect, ID3DXBuffer** errors) = 0;
};
HRESULT D3DXCreateEffectCompiler(const char* source, UINT bytes, const D3DXMACRO* defines, ID3DXInclude* include,
                                 DWORD flags, ID3DXEffectCompiler** compiler, ID3DXBuffer** errors);

// The (usage, usage index) pairs a vertex program reads, from the layer's
// program code. count in: room; out: the pairs there are (written up to
// the room). Null semantics: only the count.
struct D3DXSEMANTIC {
    UINT Usage = 0;
    UINT UsageIndex = 0;
};
HRESULT D3DXGetShaderInputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count);

}  // namespace gpu
