// What a device offers: the capability record with the fields the renderer
// reads, and the capability bits with Direct3D 9's values.
#pragma once

#include "platform/gpu/D3D9Types.h"

namespace gpu {

// Describes a device as plain data: one capability record, the bits that its DWORD fields are
// tested against, and helpers that pack and unpack shader versions. A device fills in a D3DCAPS9,
// and the reader masks a field with constants from the group named after that field. The groups
// reuse the same values, so a bit has meaning only with its own field: 0x1 is dithering in
// RasterCaps but wrap addressing in TextureAddressCaps. Shader versions are whole numbers rather
// than bits, so they are compared or split with the version helpers.
enum D3DDEVTYPE : uint32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
    D3DDEVTYPE_NULLREF = 4,
};

// Shader versions: 0xFFFE0000 | major << 8 | minor for vertex programs,
// 0xFFFF0000 | ... for pixel programs.
inline constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) {
    // Minor must stay below 256 or it spills into the major byte. Version 3.0 gives 0xFFFE0300,
    // and within one shader kind a plain numeric comparison orders versions correctly.
    return 0xFFFE0000u | (major << 8) | minor;
}
inline constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) {
    // The different high word makes every pixel version compare greater than any vertex version,
    // so compare pixel versions only with each other. Version 2.0 gives 0xFFFF0200.
    return 0xFFFF0000u | (major << 8) | minor;
}
// The mask drops the shader-kind word, so this works for both kinds: 0xFFFE0300 >> 8 is 0xFFFE03,
// and the low byte leaves 3.
inline constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
inline constexpr DWORD D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

struct D3DVSHADERCAPS2_0 {
    DWORD Caps = 0;
    int32_t DynamicFlowControlDepth = 0;
    int32_t NumTemps = 0;
    int32_t StaticFlowControlDepth = 0;
};
// Differs from the vertex record by the extra instruction slot count, so the two cannot stand in
// for each other.
struct D3DPSHADERCAPS2_0 {
    DWORD Caps = 0;
    int32_t DynamicFlowControlDepth = 0;
    int32_t NumTemps = 0;
    int32_t StaticFlowControlDepth = 0;
    int32_t NumInstructionSlots = 0;
};

// The device's capabilities (Direct3D 9's field names; fields the layer has
// no use for are left out).
struct D3DCAPS9 {
    // The zero defaults below claim no ability at all, so a field that is forgotten reads as
    // unsupported; MaxTextureAspectRatio is the exception, since its zero lifts a limit.
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD Caps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD PresentationIntervals = 0;
    DWORD DevCaps = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD RasterCaps = 0;
    DWORD ZCmpCaps = 0;
    DWORD SrcBlendCaps = 0;
    DWORD DestBlendCaps = 0;
    DWORD AlphaCmpCaps = 0;
    DWORD ShadeCaps = 0;
    DWORD TextureCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD CubeTextureFilterCaps = 0;
    DWORD VolumeTextureFilterCaps = 0;
    DWORD TextureAddressCaps = 0;
    DWORD VolumeTextureAddressCaps = 0;
    DWORD LineCaps = 0;
    DWORD MaxTextureWidth = 0, MaxTextureHeight = 0;
    DWORD MaxVolumeExtent = 0;
    DWORD MaxTextureRepeat = 0;
    DWORD MaxTextureAspectRatio = 0;  // 0: no limit
    DWORD MaxAnisotropy = 0;
    float MaxVertexW = 0;
    DWORD StencilCaps = 0;
    DWORD FVFCaps = 0;
    DWORD TextureOpCaps = 0;  // bit (op - 1) for each D3DTEXTUREOP
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD VertexProcessingCaps = 0;
    DWORD MaxActiveLights = 0;
    DWORD MaxUserClipPlanes = 0;
    DWORD MaxVertexBlendMatrices = 0;
    DWORD MaxVertexBlendMatrixIndex = 0;
    float MaxPointSize = 0;
    DWORD MaxPrimitiveCount = 0;
    DWORD MaxVertexIndex = 0;
    DWORD MaxStreams = 0;
    DWORD MaxStreamStride = 0;
    DWORD VertexShaderVersion = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD PixelShaderVersion = 0;
    float PixelShader1xMaxValue = 0;
    DWORD DevCaps2 = 0;
    DWORD DeclTypes = 0;
    // Counts colour targets that can be bound together; the MRT bits of PrimitiveMiscCaps tell
    // what may be combined with them.
    DWORD NumSimultaneousRTs = 0;
    DWORD StretchRectFilterCaps = 0;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps = 0;
    DWORD MaxVShaderInstructionsExecuted = 0;
    DWORD MaxPShaderInstructionsExecuted = 0;
    DWORD MaxVertexShader30InstructionSlots = 0;
    DWORD MaxPixelShader30InstructionSlots = 0;
};

// Caps2
inline constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
// Concerns textures created with dynamic usage; dynamic vertex and index buffers do not depend on
// it.
inline constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
// DevCaps2
inline constexpr DWORD D3DDEVCAPS2_STREAMOFFSET = 0x1;
// PrimitiveMiscCaps
inline constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2;
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
inline constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x80;
inline constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x800;
// Without this bit the targets bound together share one colour write mask.
inline constexpr DWORD D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x4000;
inline constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
// Without this bit, targets bound together must have the same bit depth.
inline constexpr DWORD D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS = 0x40000;
inline constexpr DWORD D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING = 0x80000;
// RasterCaps
inline constexpr DWORD D3DPRASTERCAPS_DITHER = 0x1;
inline constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x10;
inline constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x80;
inline constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x100;
inline constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
inline constexpr DWORD D3DPRASTERCAPS_FOGRANGE = 0x10000;
inline constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x20000;
inline constexpr DWORD D3DPRASTERCAPS_WFOG = 0x100000;
inline constexpr DWORD D3DPRASTERCAPS_ZFOG = 0x200000;
inline constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
inline constexpr DWORD D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000;
inline constexpr DWORD D3DPRASTERCAPS_DEPTHBIAS = 0x4000000;
// TextureCaps
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// This bit is a restriction, not an ability: when set, texture sizes must be powers of two. If
// NONPOW2CONDITIONAL is set as well, other sizes are allowed under conditions such as clamp
// addressing and no mipmaps. The cube and volume POW2 bits restrict in the same way.
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x400;
inline constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x800;
inline constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;
inline constexpr DWORD D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x8000;
inline constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000;
inline constexpr DWORD D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x20000;
inline constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP_POW2 = 0x40000;
// Texture filter caps
inline constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
// Minification bits start at bit 8, mip bits at bit 16 and magnification bits at bit 24, so one
// DWORD answers for the three filters separately. The cube, volume and vertex texture filter
// fields use the same bits.
inline constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
inline constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
inline constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
// TextureAddressCaps
inline constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x1;
inline constexpr DWORD D3DPTADDRESSCAPS_MIRROR = 0x2;
inline constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x4;
inline constexpr DWORD D3DPTADDRESSCAPS_BORDER = 0x8;
inline constexpr DWORD D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10;
// The earlier modes follow bit (mode - 1), but INDEPENDENTUV occupies 0x10, so this bit cannot be
// computed from the address mode's number.
inline constexpr DWORD D3DPTADDRESSCAPS_MIRRORONCE = 0x20;
// TextureOpCaps: one bit per operation.
inline constexpr DWORD D3DTEXOPCAPS(uint32_t op) { return 1u << (op - 1); }
// StencilCaps
inline constexpr DWORD D3DSTENCILCAPS_KEEP = 0x1;
inline constexpr DWORD D3DSTENCILCAPS_ZERO = 0x2;
inline constexpr DWORD D3DSTENCILCAPS_REPLACE = 0x4;
// INCRSAT and DECRSAT stop at the ends of the stencil range, while INCR and DECR wrap around.
inline constexpr DWORD D3DSTENCILCAPS_INCRSAT = 0x8;
inline constexpr DWORD D3DSTENCILCAPS_DECRSAT = 0x10;
inline constexpr DWORD D3DSTENCILCAPS_INVERT = 0x20;
inline constexpr DWORD D3DSTENCILCAPS_INCR = 0x40;
inline constexpr DWORD D3DSTENCILCAPS_DECR = 0x80;
// Not an operation like the bits before it: it reports separate stencil settings for front and
// back faces.
inline constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x100;
// VertexProcessingCaps
inline constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x1;
inline constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x2;
inline constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8;
inline constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
inline constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x20;
inline constexpr DWORD D3DVTXPCAPS_TEXGEN_SPHEREMAP = 0x100;
// Presentation intervals
inline constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0x0;
inline constexpr DWORD D3DPRESENT_INTERVAL_ONE = 0x1;
inline constexpr DWORD D3DPRESENT_INTERVAL_TWO = 0x2;
// These are bits, not counts: three refreshes is 0x4. DEFAULT is zero, so it cannot be found by
// masking PresentationIntervals.
inline constexpr DWORD D3DPRESENT_INTERVAL_THREE = 0x4;
inline constexpr DWORD D3DPRESENT_INTERVAL_FOUR = 0x8;
inline constexpr DWORD D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// A complete set of capabilities that a shader-model-3 device answers; the
// simulating device starts from it and the GL device reports it with its
// own limits filled in.
D3DCAPS9 ShaderModel3Caps();

}  // namespace gpu
