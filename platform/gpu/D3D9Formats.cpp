// Format names, sizes, block layouts and the texel conversions of the
// uncompressed colour formats.
#include "platform/gpu/D3D9Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gpu {
namespace {

// Answers questions about pixel formats from one constant table and converts single texels between
// their stored bits and four floats in red, green, blue, alpha order. Find looks up the row, and
// the name, bit count and layout queries read it; RowPitch, RowCount and SurfaceBytes build on the
// layout and add the rounding to 4 x 4 blocks. DecodeTexel and EncodeTexel switch on the format
// without consulting the table, so a format such as D3DFMT_G16R16 has a layout yet is refused by
// both. Supporting a new format therefore takes a table row and, for conversion, a case in each
// switch.
struct FormatInfo {
    D3DFORMAT format;
    const char* name;
    int32_t bits;          // as FormatBitsPerPixel answers
    uint32_t texelBytes;   // 0: the layer does not store it
    uint32_t blockBytes;   // compressed formats
    uint32_t depthBits, stencilBits;
};

// The # operator spells the name from the argument as written, so the name cannot drift from the
// enumerator. The values are positional and must keep the order of FormatInfo's fields.
#define FV_FORMAT(code, bits, bytes, block, depth, stencil) \
    {code, #code, bits, bytes, block, depth, stencil}
// A row with both texelBytes and blockBytes zero, such as DXT2, has a name but no layout. Bits of
// -1 mark formats without a whole-texel size, which includes the block-compressed ones.
const FormatInfo kFormats[] = {
    FV_FORMAT(D3DFMT_UNKNOWN, 0, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_R8G8B8, 24, 3, 0, 0, 0),
    FV_FORMAT(D3DFMT_A8R8G8B8, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_X8R8G8B8, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_R5G6B5, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_X1R5G5B5, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_A1R5G5B5, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_A4R4G4B4, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_R3G3B2, 8, 1, 0, 0, 0),
    FV_FORMAT(D3DFMT_A8, 8, 1, 0, 0, 0),
    FV_FORMAT(D3DFMT_A8R3G3B2, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_X4R4G4B4, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_A2B10G10R10, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_A8B8G8R8, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_X8B8G8R8, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_G16R16, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_A2R10G10B10, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_A16B16G16R16, 64, 8, 0, 0, 0),
    FV_FORMAT(D3DFMT_A8P8, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_P8, 8, 1, 0, 0, 0),
    FV_FORMAT(D3DFMT_L8, 8, 1, 0, 0, 0),
    FV_FORMAT(D3DFMT_A8L8, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_A4L4, 8, 1, 0, 0, 0),
    FV_FORMAT(D3DFMT_V8U8, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_L6V5U5, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_X8L8V8U8, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_Q8W8V8U8, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_V16U16, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_A2W10V10U10, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_UYVY, -1, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_R8G8_B8G8, -1, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_YUY2, -1, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_G8R8_G8B8, -1, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_DXT1, -1, 0, 8, 0, 0),
    FV_FORMAT(D3DFMT_DXT2, -1, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_DXT3, -1, 0, 16, 0, 0),
    FV_FORMAT(D3DFMT_DXT4, -1, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_DXT5, -1, 0, 16, 0, 0),
    FV_FORMAT(D3DFMT_D16_LOCKABLE, 16, 2, 0, 16, 0),
    FV_FORMAT(D3DFMT_D32, 32, 4, 0, 32, 0),
    FV_FORMAT(D3DFMT_D15S1, 16, 2, 0, 15, 1),
    FV_FORMAT(D3DFMT_D24S8, 32, 4, 0, 24, 8),
    FV_FORMAT(D3DFMT_D24X8, 32, 4, 0, 24, 0),
    FV_FORMAT(D3DFMT_D24X4S4, 32, 4, 0, 24, 4),
    FV_FORMAT(D3DFMT_D16, 16, 2, 0, 16, 0),
    FV_FORMAT(D3DFMT_L16, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_D32F_LOCKABLE, 32, 4, 0, 32, 0),
    FV_FORMAT(D3DFMT_D24FS8, 32, 4, 0, 24, 8),
    FV_FORMAT(D3DFMT_VERTEXDATA, 0, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_INDEX16, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_INDEX32, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_Q16W16V16U16, 64, 8, 0, 0, 0),
    FV_FORMAT(D3DFMT_MULTI2_ARGB8, 0, 0, 0, 0, 0),
    FV_FORMAT(D3DFMT_R16F, 16, 2, 0, 0, 0),
    FV_FORMAT(D3DFMT_G16R16F, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_A16B16G16R16F, 64, 8, 0, 0, 0),
    FV_FORMAT(D3DFMT_R32F, 32, 4, 0, 0, 0),
    FV_FORMAT(D3DFMT_G32R32F, 64, 8, 0, 0, 0),
    FV_FORMAT(D3DFMT_A32B32G32R32F, 128, 16, 0, 0, 0),
    FV_FORMAT(D3DFMT_CxV8U8, 16, 2, 0, 0, 0),
};
#undef FV_FORMAT

// A linear scan that returns the first match, or null for a format without a row, so callers must
// test the result. The pointer refers to the constant table and stays valid for the whole run.
const FormatInfo* Find(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

// Half floats, enough for texel conversion.
float HalfToFloat(uint16_t half) {
    // Splits the half into 1 sign bit, 5 exponent bits and 10 mantissa bits.
    const uint32_t sign = (half >> 15) & 1, exponent = (half >> 10) & 31, mantissa = half & 1023;
    float value;
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading one; the smallest step is 2^-24.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        // Restores the implicit leading one as 1024. The 25 is the exponent bias of 15 plus the 10
        // mantissa bits: 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.0.
        value = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
    }
    return sign ? -value : value;
}
uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    // Swaps the float bias of 127 for the half bias of 15. For 1.0f the stored 127 becomes 15, and
    // the result is 0x3C00.
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFF;
    // Must come before the overflow test, which would otherwise turn NaN into infinity. Setting
    // 0x200 keeps the mantissa nonzero, so the result is still a NaN, though its payload is lost.
    if (((bits >> 23) & 0xFF) == 0xFF) return static_cast<uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    // Magnitudes of 65536 and above become infinity, as 2^16 rebiases to 31.
    if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00);
    if (exponent <= 0) {
        // Too small even for a subnormal, so only the sign remains. This also bounds the shift
        // below to 24; a much smaller exponent would shift by 32 or more, which is undefined.
        if (exponent < -10) return static_cast<uint16_t>(sign);
        const uint32_t full = mantissa | 0x800000;
        // The leading one must be explicit here because a subnormal half does not imply it. For
        // 2^-15 the exponent is 0, and 0x800000 >> 14 gives 0x200, which HalfToFloat reads back as
        // 512 * 2^-24.
        return static_cast<uint16_t>(sign | (full >> (14 - exponent)));
    }
    // The low 13 mantissa bits are cut off, not rounded, so values move toward zero: 65535.0f
    // becomes 65504.
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

float Unorm(uint32_t value, uint32_t bits) {
    // Divides by the largest code, not by the number of codes, so that the top code gives exactly
    // 1.0: 31 / 31 for 5 bits. The shift requires bits below 32.
    return static_cast<float>(value) / static_cast<float>((1u << bits) - 1);
}
uint32_t ToUnorm(float value, uint32_t bits) {
    // NaN is replaced first because clamp would pass it through, and converting it to an integer
    // is undefined.
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    // Adding 0.5 before truncation rounds to the nearest code: 0.5 in 8 bits is 127.5 + 0.5,
    // stored as 128.
    return static_cast<uint32_t>(clamped * static_cast<float>((1u << bits) - 1) + 0.5f);
}
uint32_t Load(const uint8_t* texel, uint32_t bytes) {
    // Must start at zero, since fewer than 4 bytes may be copied and callers shift without masking
    // the top. The copy accepts unaligned texels, and it puts the first byte lowest only on a
    // little-endian machine.
    uint32_t value = 0;
    std::memcpy(&value, texel, bytes);
    return value;
}
void Store(uint8_t* texel, uint32_t value, uint32_t bytes) { std::memcpy(texel, &value, bytes); }

}  // namespace

const char* FormatName(D3DFORMAT format) {
    const FormatInfo* info = Find(format);
    // The UNKNOWN row would give "D3DFMT_UNKNOWN"; the test makes it answer the same text as a
    // format without a row. The text is static and must not be freed.
    return info && format != D3DFMT_UNKNOWN ? info->name : "UNKNOWN";
}

int32_t FormatBitsPerPixel(D3DFORMAT format) {
    const FormatInfo* info = Find(format);
    // -1 covers both a missing row and formats such as DXT1, while D3DFMT_UNKNOWN answers 0. Sizes
    // in bytes should come from GetFormatLayout or RowPitch.
    return info ? info->bits : -1;
}

FormatLayout GetFormatLayout(D3DFORMAT format) {
    FormatLayout layout;
    const FormatInfo* info = Find(format);
    // A format that is listed but not stored returns the same untouched layout as one not listed.
    if (!info || (info->texelBytes == 0 && info->blockBytes == 0)) return layout;
    layout.known = true;
    layout.compressed = info->blockBytes != 0;
    layout.blockBytes = info->blockBytes;
    layout.texelBytes = info->texelBytes;
    layout.depthBits = info->depthBits;
    layout.stencilBits = info->stencilBits;
    layout.depth = info->depthBits != 0;
    return layout;
}

uint32_t RowPitch(D3DFORMAT format, uint32_t width) {
    const FormatLayout layout = GetFormatLayout(format);
    if (!layout.known) return 0;
    // Rounds up to whole blocks, so a DXT1 row 5 texels wide takes 2 blocks, or 16 bytes, and a
    // 1-texel mip level still takes a full block.
    if (layout.compressed) return ((width + 3) / 4) * layout.blockBytes;
    // Rows are packed without padding: 3 texels of R8G8B8 take 9 bytes, not 12.
    return width * layout.texelBytes;
}

uint32_t RowCount(D3DFORMAT format, uint32_t height) {
    // Counts rows of blocks for compressed formats, so a height of 5 gives 2. Copy loops must step
    // by this count, not by the texel height.
    return GetFormatLayout(format).compressed ? (height + 3) / 4 : height;
}

size_t SurfaceBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    // Widens before multiplying so that the product is formed in size_t. A 5 x 5 DXT5 level is 32
    // bytes a row times 2 rows, or 64; an unknown format gives 0 through its pitch.
    return static_cast<size_t>(RowPitch(format, width)) * RowCount(format, height);
}

bool DecodeTexel(D3DFORMAT format, const uint8_t* texel, float rgba[4]) {
    // Opaque alpha is the default for formats that store none. It is written before the format is
    // known, so a refused format still changes rgba[3].
    rgba[3] = 1.0f;
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: {
            const uint32_t v = Load(texel, 4);
            // Names list channels from the highest bits down, so red sits in bits 16 to 23:
            // 0x80FF0000 decodes to red 1.0 and alpha 128 / 255.
            rgba[0] = Unorm((v >> 16) & 255, 8);
            rgba[1] = Unorm((v >> 8) & 255, 8);
            rgba[2] = Unorm(v & 255, 8);
            if (format == D3DFMT_A8R8G8B8) rgba[3] = Unorm(v >> 24, 8);
            return true;
        }
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8: {
            const uint32_t v = Load(texel, 4);
            rgba[0] = Unorm(v & 255, 8);
            rgba[1] = Unorm((v >> 8) & 255, 8);
            rgba[2] = Unorm((v >> 16) & 255, 8);
            if (format == D3DFMT_A8B8G8R8) rgba[3] = Unorm(v >> 24, 8);
            return true;
        }
        case D3DFMT_R8G8B8:
            // Three-byte texels are read byte by byte, with blue first in memory.
            rgba[0] = Unorm(texel[2], 8);
            rgba[1] = Unorm(texel[1], 8);
            rgba[2] = Unorm(texel[0], 8);
            return true;
        case D3DFMT_R5G6B5: {
            const uint32_t v = Load(texel, 2);
            // No mask is needed because Load leaves the bits above 15 clear.
            rgba[0] = Unorm(v >> 11, 5);
            rgba[1] = Unorm((v >> 5) & 63, 6);
            rgba[2] = Unorm(v & 31, 5);
            return true;
        }
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5: {
            const uint32_t v = Load(texel, 2);
            rgba[0] = Unorm((v >> 10) & 31, 5);
            rgba[1] = Unorm((v >> 5) & 31, 5);
            rgba[2] = Unorm(v & 31, 5);
            // One bit of alpha is already 0 or 1, so it needs no scaling.
            if (format == D3DFMT_A1R5G5B5) rgba[3] = static_cast<float>(v >> 15);
            return true;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
            const uint32_t v = Load(texel, 2);
            rgba[0] = Unorm((v >> 8) & 15, 4);
            rgba[1] = Unorm((v >> 4) & 15, 4);
            rgba[2] = Unorm(v & 15, 4);
            if (format == D3DFMT_A4R4G4B4) rgba[3] = Unorm(v >> 12, 4);
            return true;
        }
        case D3DFMT_A8:
            // An alpha-only texel decodes with black colour, whereas the float formats below fill
            // their missing channels with 1.
            rgba[0] = rgba[1] = rgba[2] = 0.0f;
            rgba[3] = Unorm(texel[0], 8);
            return true;
        case D3DFMT_L8:
            rgba[0] = rgba[1] = rgba[2] = Unorm(texel[0], 8);
            return true;
        case D3DFMT_A8L8:
            rgba[0] = rgba[1] = rgba[2] = Unorm(texel[0], 8);
            rgba[3] = Unorm(texel[1], 8);
            return true;
        case D3DFMT_L16:
            rgba[0] = rgba[1] = rgba[2] = Unorm(Load(texel, 2), 16);
            return true;
        case D3DFMT_R16F:
            rgba[0] = HalfToFloat(static_cast<uint16_t>(Load(texel, 2)));
            rgba[1] = rgba[2] = 1.0f;
            return true;
        case D3DFMT_G16R16F:
            rgba[0] = HalfToFloat(static_cast<uint16_t>(Load(texel, 2)));
            rgba[1] = HalfToFloat(static_cast<uint16_t>(Load(texel + 2, 2)));
            rgba[2] = 1.0f;
            return true;
        case D3DFMT_A16B16G16R16F:
            for (int i = 0; i < 4; ++i) {
                // Channels lie in memory as red, green, blue, alpha, two bytes each, and are not
                // clamped to 0..1.
                rgba[i] = HalfToFloat(static_cast<uint16_t>(Load(texel + 2 * i, 2)));
            }
            return true;
        case D3DFMT_R32F:
            std::memcpy(rgba, texel, 4);
            rgba[1] = rgba[2] = 1.0f;
            return true;
        case D3DFMT_G32R32F:
            std::memcpy(rgba, texel, 8);
            rgba[2] = 1.0f;
            return true;
        case D3DFMT_A32B32G32R32F:
            std::memcpy(rgba, texel, 16);
            return true;
        default:
            return false;
    }
}

bool EncodeTexel(D3DFORMAT format, const float rgba[4], uint8_t* texel) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: {
            // The unused byte of the X format is written as 255, so the same bits read as an A
            // format are opaque.
            const uint32_t a = format == D3DFMT_A8R8G8B8 ? ToUnorm(rgba[3], 8) : 255;
            Store(texel,
                  (a << 24) | (ToUnorm(rgba[0], 8) << 16) | (ToUnorm(rgba[1], 8) << 8) |
                      ToUnorm(rgba[2], 8),
                  4);
            return true;
        }
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8: {
            const uint32_t a = format == D3DFMT_A8B8G8R8 ? ToUnorm(rgba[3], 8) : 255;
            Store(texel,
                  (a << 24) | (ToUnorm(rgba[2], 8) << 16) | (ToUnorm(rgba[1], 8) << 8) |
                      ToUnorm(rgba[0], 8),
                  4);
            return true;
        }
        case D3DFMT_R8G8B8:
            texel[2] = static_cast<uint8_t>(ToUnorm(rgba[0], 8));
            texel[1] = static_cast<uint8_t>(ToUnorm(rgba[1], 8));
            texel[0] = static_cast<uint8_t>(ToUnorm(rgba[2], 8));
            return true;
        case D3DFMT_R5G6B5:
            Store(texel, (ToUnorm(rgba[0], 5) << 11) | (ToUnorm(rgba[1], 6) << 5) | ToUnorm(rgba[2], 5), 2);
            return true;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5: {
            // Alpha has a single bit, so it is cut at 0.5 rather than scaled; the X format sets
            // the bit.
            const uint32_t a = format == D3DFMT_A1R5G5B5 ? (rgba[3] >= 0.5f ? 1u : 0u) : 1u;
            Store(texel,
                  (a << 15) | (ToUnorm(rgba[0], 5) << 10) | (ToUnorm(rgba[1], 5) << 5) |
                      ToUnorm(rgba[2], 5),
                  2);
            return true;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
            const uint32_t a = format == D3DFMT_A4R4G4B4 ? ToUnorm(rgba[3], 4) : 15u;
            Store(texel,
                  (a << 12) | (ToUnorm(rgba[0], 4) << 8) | (ToUnorm(rgba[1], 4) << 4) |
                      ToUnorm(rgba[2], 4),
                  2);
            return true;
        }
        case D3DFMT_A8:
            texel[0] = static_cast<uint8_t>(ToUnorm(rgba[3], 8));
            return true;
        case D3DFMT_L8:
            // Only red is stored, with no weighting of green and blue, so a coloured texel loses
            // those channels.
            texel[0] = static_cast<uint8_t>(ToUnorm(rgba[0], 8));
            return true;
        case D3DFMT_A8L8:
            texel[0] = static_cast<uint8_t>(ToUnorm(rgba[0], 8));
            texel[1] = static_cast<uint8_t>(ToUnorm(rgba[3], 8));
            return true;
        case D3DFMT_L16:
            Store(texel, ToUnorm(rgba[0], 16), 2);
            return true;
        case D3DFMT_R16F:
            // Float formats skip ToUnorm, so negative values and values above 1 survive; channels
            // the format lacks are dropped.
            Store(texel, FloatToHalf(rgba[0]), 2);
            return true;
        case D3DFMT_G16R16F:
            Store(texel, FloatToHalf(rgba[0]), 2);
            Store(texel + 2, FloatToHalf(rgba[1]), 2);
            return true;
        case D3DFMT_A16B16G16R16F:
            for (int i = 0; i < 4; ++i) Store(texel + 2 * i, FloatToHalf(rgba[i]), 2);
            return true;
        case D3DFMT_R32F:
            std::memcpy(texel, rgba, 4);
            return true;
        case D3DFMT_G32R32F:
            std::memcpy(texel, rgba, 8);
            return true;
        case D3DFMT_A32B32G32R32F:
            std::memcpy(texel, rgba, 16);
            return true;
        default:
            // Compressed, depth, palette and signed formats end here with the texel untouched, so
            // callers must check the result before using the bytes.
            return false;
    }
}

}  // namespace gpu
