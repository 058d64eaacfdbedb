// Vertex layouts: declaration elements (stream, offset, type, usage) with
// Direct3D 9's codes, and the flexible vertex format bits of the older
// SetFVF path, which the layer turns into a declaration.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/D3D9Types.h"

namespace gpu {

enum D3DDECLTYPE : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,  // bytes B, G, R, A read as (R, G, B, A) / 255
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : uint8_t { D3DDECLMETHOD_DEFAULT = 0 };
enum D3DDECLUSAGE : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,  // already transformed: screen x, y in pixels, z, 1/w
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
inline constexpr uint32_t kDeclUsageCount = 14;

struct D3DVERTEXELEMENT9 {
    WORD Stream = 0;   // 0xFF ends the list
    WORD Offset = 0;   // bytes from the start of the vertex
    BYTE Type = D3DDECLTYPE_UNUSED;
    BYTE Method = D3DDECLMETHOD_DEFAULT;
    BYTE Usage = D3DDECLUSAGE_POSITION;
    BYTE UsageIndex = 0;
};
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END() {
    return D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
}
inline bool IsDeclEnd(const D3DVERTEXELEMENT9& element) { return element.Stream == 0xFF; }

// Bytes and components of a declaration type; 0 for UNUSED or an unknown code.
uint32_t DeclTypeBytes(uint32_t type);
uint32_t DeclTypeComponents(uint32_t type);

// Flexible vertex format bits.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
inline constexpr DWORD D3DFVF_XYZB1 = 0x006;
inline constexpr DWORD D3DFVF_XYZB2 = 0x008;
inline constexpr DWORD D3DFVF_XYZB3 = 0x00A;
inline constexpr DWORD D3DFVF_XYZB4 = 0x00C;
inline constexpr DWORD D3DFVF_XYZB5 = 0x00E;
inline constexpr DWORD D3DFVF_XYZW = 0x4002;
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
inline constexpr DWORD D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Components of texture set `index`: 2 by default.
inline constexpr DWORD D3DFVF_TEXCOORDSIZE1(uint32_t index) { return 3u << (index * 2 + 16); }
inline constexpr DWORD D3DFVF_TEXCOORDSIZE2(uint32_t index) { return 0u; }
inline constexpr DWORD D3DFVF_TEXCOORDSIZE3(uint32_t index) { return 1u << (index * 2 + 16); }
inline constexpr DWORD D3DFVF_TEXCOORDSIZE4(uint32_t index) { return 2u << (index * 2 + 16); }

// The declaration of a flexible vertex format, end marker included; false
// for bits the layer does not know.
bool DeclarationFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements);

}  // namespace gpu
