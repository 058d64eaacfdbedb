// Surface and buffer formats with Direct3D 9's codes, their names as the
// renderer prints them, their sizes and the block layout of the compressed
// ones. Byte order within a texel is Direct3D's: A8R8G8B8 is stored as the
// bytes B, G, R, A on this little-endian machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gpu/D3D9Types.h"

namespace gpu {

inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_UYVY = MakeFourCC('U', 'Y', 'V', 'Y'),
    D3DFMT_R8G8_B8G8 = MakeFourCC('R', 'G', 'B', 'G'),
    D3DFMT_YUY2 = MakeFourCC('Y', 'U', 'Y', '2'),
    D3DFMT_G8R8_G8B8 = MakeFourCC('G', 'R', 'G', 'B'),
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_L16 = 81,
    D3DFMT_D32F_LOCKABLE = 82,
    D3DFMT_D24FS8 = 83,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_Q16W16V16U16 = 110,
    D3DFMT_MULTI2_ARGB8 = MakeFourCC('M', 'E', 'T', '1'),
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_CxV8U8 = 117,
    // Asked of CheckDeviceFormat to learn whether geometry instancing is on
    // offer on a vertex shader 2 device.
    D3DFMT_INST = MakeFourCC('I', 'N', 'S', 'T'),
};

// "D3DFMT_X8R8G8B8" and so on; "UNKNOWN" for a code that is not a format.
const char* FormatName(D3DFORMAT format);
// Bits per texel of uncompressed formats; 0 for UNKNOWN, VERTEXDATA and
// MULTI2_ARGB8; -1 for the other FourCC formats and anything else.
int32_t FormatBitsPerPixel(D3DFORMAT format);

// How a format lays out its bytes.
struct FormatLayout {
    bool known = false;       // the layer can store and convert it
    bool compressed = false;  // 4x4 blocks (DXT1-5)
    uint32_t blockBytes = 0;  // bytes per 4x4 block when compressed
    uint32_t texelBytes = 0;  // bytes per texel otherwise
    bool depth = false;       // a depth/stencil format
    uint32_t depthBits = 0;
    uint32_t stencilBits = 0;
};
FormatLayout GetFormatLayout(D3DFORMAT format);

// Bytes of one row of texels (of one row of blocks when compressed), and of
// a whole surface; 0 for formats the layer does not know.
uint32_t RowPitch(D3DFORMAT format, uint32_t width);
uint32_t RowCount(D3DFORMAT format, uint32_t height);
size_t SurfaceBytes(D3DFORMAT format, uint32_t width, uint32_t height);

// One texel as four floats (r, g, b, a) and back, for the uncompressed
// colour formats the layer converts between (the simulating device's clears
// and copies, read-backs, image files). False for others.
bool DecodeTexel(D3DFORMAT format, const uint8_t* texel, float rgba[4]);
bool EncodeTexel(D3DFORMAT format, const float rgba[4], uint8_t* texel);

}  // namespace gpu
