// Device state with Direct3D 9's codes: render states, texture-stage states,
// sampler states, transforms and the value sets they take, with the
// documented default of every state (what a new or reset device holds).
#pragma once

#include <cstdint>

#include "platform/gpu/D3D9Types.h"

namespace gpu {

// ---------------------------------------------------------------------------
// Render states (the 103 that exist, from ZENABLE to BLENDOPALPHA).
enum D3DRENDERSTATETYPE : uint32_t {
    // The codes are sparse: 10 to 13 and 17, for example, name no state. A loop over 0..255 has to
    // ask IsRenderState or walk RenderStateDefaults instead of taking each number for a state.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,  // float bits
    D3DRS_FOGEND = 37,    // float bits
    // Float bits as well, like the two fog distances above.
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    // The wrap states sit in two runs. Coordinate set n has code 128 + n for n below 8 and 190 + n
    // from 8 on, so set 8 is 198, whereas WRAP0 + 8 would land on CLIPPING.
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_WRAP2 = 130,
    D3DRS_WRAP3 = 131,
    D3DRS_WRAP4 = 132,
    D3DRS_WRAP5 = 133,
    D3DRS_WRAP6 = 134,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    // The point sizes and the three point scales carry float bits.
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // The mask of render target 0. Targets 1 to 3 have codes 190 to 192, so target n above 0 is
    // 189 + n and cannot be reached by adding n to this code.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONDEGREE = 172,
    D3DRS_NORMALDEGREE = 173,
    D3DRS_SCISSORTESTENABLE = 174,
    // Float bits, like DEPTHBIAS.
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_MINTESSELLATIONLEVEL = 178,
    D3DRS_MAXTESSELLATIONLEVEL = 179,
    D3DRS_ADAPTIVETESS_X = 180,
    D3DRS_ADAPTIVETESS_Y = 181,
    D3DRS_ADAPTIVETESS_Z = 182,
    D3DRS_ADAPTIVETESS_W = 183,
    D3DRS_ENABLEADAPTIVETESSELLATION = 184,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    // The four CCW states apply to counter-clockwise triangles, and only while TWOSIDEDSTENCILMODE
    // is on.
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,  // float bits
    D3DRS_WRAP8 = 198,
    D3DRS_WRAP9 = 199,
    D3DRS_WRAP10 = 200,
    D3DRS_WRAP11 = 201,
    D3DRS_WRAP12 = 202,
    D3DRS_WRAP13 = 203,
    D3DRS_WRAP14 = 204,
    D3DRS_WRAP15 = 205,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// An array of this size can be indexed directly by state code. The highest code is 209, and the
// slots that belong to no state stay unused.
inline constexpr uint32_t kRenderStateCount = 256;  // codes are below this

// The value is the raw DWORD a render state holds, so for a float state it is a bit pattern and
// needs BitsFloat to be read as a number.
struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
// Every render state with its default, in code order; ZENABLE's default is
// TRUE here and FALSE on a device without an automatic depth buffer.
const RenderStateDefault* RenderStateDefaults(uint32_t* count);
// True for the codes listed above.
bool IsRenderState(uint32_t state);

// Keeps the bit pattern instead of converting the number: 1.0f gives 0x3F800000, where a cast
// would give 1. Copying the bytes avoids the undefined behaviour of reading a float through a
// DWORD pointer, and relies on both types having the same size.
inline DWORD FloatBits(float value) {
    DWORD bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    return bits;
}
// The inverse of FloatBits: 0x3F800000 gives 1.0f again.
inline float BitsFloat(DWORD bits) {
    float value;
    __builtin_memcpy(&value, &bits, sizeof value);
    return value;
}

// The values of ZENABLE, which is therefore more than a boolean: a test for non-zero accepts USEW
// too, while a comparison with TRUE misses it.
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// Triangles whose corners run clockwise on screen are front faces.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// Each code is 1 plus a mask of the outcomes that pass: 1 for less, 2 for equal, 4 for greater.
// LESSEQUAL is 1 + (1 | 2) = 4 and NOTEQUAL is 1 + (1 | 4) = 6. The new value is on the left of
// the comparison, the stored or reference value on the right.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
// Numbering starts at 1, so a zeroed state is not D3DBLEND_ZERO but no valid factor at all.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    // SUBTRACT is source minus destination and REVSUBTRACT is destination minus source.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    // The SAT pair clamps and the plain pair at the end wraps: with 8 stencil bits, INCRSAT leaves
    // 255 at 255 while INCR turns it into 0.
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum D3DFOGMODE : uint32_t {
    D3DFOG_NONE = 0,
    D3DFOG_EXP = 1,
    D3DFOG_EXP2 = 2,
    D3DFOG_LINEAR = 3,
};
enum D3DMATERIALCOLORSOURCE : uint32_t {
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,  // the vertex's diffuse colour
    D3DMCS_COLOR2 = 2,  // the vertex's specular colour
};
// Counts the weights stored per vertex, not the matrices: the last matrix gets 1 minus the sum of
// the others, so 3WEIGHTS blends four. 0WEIGHTS uses a single matrix at full weight and is 256
// because 0 already means disabled.
enum D3DVERTEXBLENDFLAGS : uint32_t {
    D3DVBF_DISABLE = 0,
    D3DVBF_1WEIGHTS = 1,
    D3DVBF_2WEIGHTS = 2,
    D3DVBF_3WEIGHTS = 3,
    D3DVBF_TWEENING = 255,
    D3DVBF_0WEIGHTS = 256,
};
// One bit per channel, to be combined: all four together make 15.
inline constexpr DWORD D3DCOLORWRITEENABLE_RED = 1;
inline constexpr DWORD D3DCOLORWRITEENABLE_GREEN = 2;
inline constexpr DWORD D3DCOLORWRITEENABLE_BLUE = 4;
inline constexpr DWORD D3DCOLORWRITEENABLE_ALPHA = 8;

// ---------------------------------------------------------------------------
// Texture-stage states of the fixed-function pipeline (stages 0..7).
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
inline constexpr uint32_t kTextureStageCount = 8;
// One more than the highest code, CONSTANT, so that a stage's states can be indexed by code. Slot
// 0 and the gaps, such as 12 to 21, hold no state.
inline constexpr uint32_t kTextureStageStateCount = 33;  // codes 0..32

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
    // This operation and LERP take a third argument, from COLORARG0 or ALPHAARG0.
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};
// Stage arguments: a source in the low bits and two modifiers.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0F;
inline constexpr DWORD D3DTA_DIFFUSE = 0;
inline constexpr DWORD D3DTA_CURRENT = 1;
inline constexpr DWORD D3DTA_TEXTURE = 2;
inline constexpr DWORD D3DTA_TFACTOR = 3;
inline constexpr DWORD D3DTA_SPECULAR = 4;
inline constexpr DWORD D3DTA_TEMP = 5;
inline constexpr DWORD D3DTA_CONSTANT = 6;
// The modifiers lie above D3DTA_SELECTMASK and are or-ed onto a source: an inverted texture is
// 0x12, and 0x12 & 0x0F gives back 2, TEXTURE. Comparing an argument with a source before masking
// fails once a modifier is set.
inline constexpr DWORD D3DTA_COMPLEMENT = 0x10;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// D3DTSS_TEXCOORDINDEX: the set in the low bits, a generator in the high.
inline constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000;
// The generators are numbers, not flags: 0x30000 is the reflection vector although it equals
// NORMAL | POSITION. Compare the whole upper half instead of testing single bits.
inline constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
inline constexpr DWORD D3DTSS_TCI_SPHEREMAP = 0x40000;

enum D3DTEXTURETRANSFORMFLAGS : uint32_t {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    // A flag added to a count: COUNT3 | PROJECTED is 259, and the low byte still gives 3. The last
    // of the counted coordinates then divides the others.
    D3DTTFF_PROJECTED = 256,
};

// Default of a texture-stage state: stage 0 modulates texture and diffuse,
// every later stage is disabled; TEXCOORDINDEX is the stage number.
DWORD TextureStageStateDefault(uint32_t stage, D3DTEXTURESTAGESTATETYPE type);

// ---------------------------------------------------------------------------
// Sampler states (samplers 0..15 of pixel programs and the fixed pipeline).
enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,  // float bits
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
inline constexpr uint32_t kSamplerCount = 16;
// Code 0 names no state; its slot exists so that the codes can be used as indices unchanged.
inline constexpr uint32_t kSamplerStateCount = 14;  // codes 0..13
DWORD SamplerStateDefault(D3DSAMPLERSTATETYPE type);

// For a coordinate of 1.25, WRAP samples at 0.25, MIRROR at 0.75 and CLAMP at the edge, while
// BORDER returns BORDERCOLOR.
enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};
enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_PYRAMIDALQUAD = 6,
    D3DTEXF_GAUSSIANQUAD = 7,
};

// ---------------------------------------------------------------------------
// Transforms.
enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Stage n uses 16 + n, for n from 0 to 7.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};
// The world matrices of vertex blending: D3DTS_WORLDMATRIX(0) is D3DTS_WORLD.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(uint32_t index) {
    // Index 3 gives 259. The index is not checked: it has to stay below kWorldMatrixCount, which
    // keeps the codes within 256..511. The enum's fixed underlying type makes values without an
    // enumerator valid.
    return static_cast<D3DTRANSFORMSTATETYPE>(256 + index);
}
inline constexpr uint32_t kWorldMatrixCount = 256;

// ---------------------------------------------------------------------------
// Drawing.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
// Vertices that a draw of `primitives` primitives of that type reads (every
// draw asks: inline).
inline UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives) {
    // Ten triangles read 30 vertices as a list but 12 as a strip or fan, where the first takes
    // three and each later one adds one. Zero primitives still give 1 for a line strip and 2 for a
    // triangle strip or fan, and a very large count wraps around in UINT.
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives + 2;
    }
    // Reached for a value outside the enum, such as 0, which counts as reading nothing.
    return 0;
}

// Bits to be combined: 3 clears colour and depth, 7 all three.
inline constexpr DWORD D3DCLEAR_TARGET = 1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 2;
inline constexpr DWORD D3DCLEAR_STENCIL = 4;

// SetStreamSourceFreq: geometry streams are drawn INDEXEDDATA | instances
// times, instance streams advance every INSTANCEDATA | n instances.
inline constexpr UINT D3DSTREAMSOURCE_INDEXEDDATA = 1u << 30;
// The two top bits hold the kind and the low 30 the number: INSTANCEDATA | 1 is 0x80000001, and
// masking with 0x3FFFFFFF gives the 1 back. The shift has to be unsigned, as 2 << 30 does not fit
// a 32-bit int.
inline constexpr UINT D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30;

inline constexpr uint32_t kMaxStreams = 16;
// Matches the four colour write masks, COLORWRITEENABLE and COLORWRITEENABLE1 to 3.
inline constexpr uint32_t kMaxRenderTargets = 4;
// CLIPPLANEENABLE has one bit per plane, so all six together are 0x3F.
inline constexpr uint32_t kMaxClipPlanes = 6;

}  // namespace gpu
