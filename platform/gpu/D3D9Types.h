// The basic vocabulary of the graphics device layer: result codes, colours,
// rectangles, viewports, matrices, lights, materials and the records that
// describe resources, modes and presentation. Names and numbers follow
// Direct3D 9, whose calling conventions the renderer is written against; the
// layer is our own and sits on OpenGL or on the simulating device.
#pragma once

#include <cstdint>

namespace gpu {

using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using HRESULT = int32_t;
using D3DCOLOR = uint32_t;  // 0xAARRGGBB
// A window of the platform window layer, or 0 for none.
using HWND = uintptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// ---------------------------------------------------------------------------
// Results. Failures have the top bit set.
inline constexpr HRESULT MakeResult(uint32_t value) { return static_cast<HRESULT>(value); }
inline constexpr HRESULT D3D_OK = 0;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017Cu);
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeResult(0x88760818u);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeResult(0x88760819u);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeResult(0x8876081Au);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeResult(0x8876081Bu);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeResult(0x8876081Cu);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeResult(0x8876081Du);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeResult(0x8876081Eu);
inline constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeResult(0x8876081Fu);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeResult(0x88760821u);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeResult(0x88760822u);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeResult(0x88760826u);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeResult(0x88760827u);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeResult(0x88760866u);
inline constexpr HRESULT D3DERR_MOREDATA = MakeResult(0x88760867u);
inline constexpr HRESULT D3DERR_DEVICELOST = MakeResult(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeResult(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeResult(0x8876086Au);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = MakeResult(0x8876086Bu);
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeResult(0x8876086Cu);
// Our own code for what the layer deliberately does not offer (assembly
// programs, multisampled surfaces on the GL device): a failure with a message.
inline constexpr HRESULT D3DERR_UNSUPPORTEDBYLAYER = MakeResult(0x88760F01u);

inline constexpr bool FAILED(HRESULT result) { return result < 0; }
inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
// The name every renderer message prints for a result ("UNKNOWN!" otherwise).
const char* ResultName(HRESULT result);

// ---------------------------------------------------------------------------
// Colours and geometry.
inline constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
inline constexpr D3DCOLOR D3DCOLOR_XRGB(uint32_t r, uint32_t g, uint32_t b) {
    return D3DCOLOR_ARGB(0xFF, r, g, b);
}

struct D3DCOLORVALUE {
    float r = 0, g = 0, b = 0, a = 0;
};
struct D3DVECTOR {
    float x = 0, y = 0, z = 0;
};
// Row-vector convention: a point is transformed as p * M; row 3 is the
// translation.
struct D3DMATRIX {
    float m[4][4] = {};
};
D3DMATRIX IdentityMatrix();

// Integer rectangle, right and bottom exclusive.
struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    int32_t x = 0, y = 0;
};
// Clear rectangle (the same layout as RECT).
using D3DRECT = RECT;

struct D3DBOX {
    UINT Left = 0, Top = 0, Right = 0, Bottom = 0, Front = 0, Back = 0;
};

struct D3DVIEWPORT9 {
    DWORD X = 0, Y = 0;           // top-left corner in pixels of the render target
    DWORD Width = 0, Height = 0;  // size in pixels
    float MinZ = 0.0f, MaxZ = 1.0f;
};

// ---------------------------------------------------------------------------
// Fixed-function lighting.
enum D3DLIGHTTYPE : uint32_t {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type = D3DLIGHT_DIRECTIONAL;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;   // need not be normalised
    float Range = 0;       // beyond it a point or spot light gives nothing
    float Falloff = 0;     // spot: exponent between the inner and outer cone
    float Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0;
    float Theta = 0;       // spot: inner cone angle, radians
    float Phi = 0;         // spot: outer cone angle, radians
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power = 0;
};

}  // namespace gpu
