// DDS, TGA and BMP readers; DDS, TGA, BMP, PNG and JPEG writers; DXT
// decompression.
//
// Sections: [READ] helpers; [DDS]; [TGA]; [BMP]; [DXT]; [WRITE].
#include "platform/gpu/ImageFiles.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/DdsHeader.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/DxtBlocks.h"

namespace gpu {
namespace {

// [READ] ------------------------------------------------------------------------
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
// Little-endian and read byte by byte, so `p` needs no alignment: bytes 34 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Appends the low byte first, whatever the host's byte order: 54 becomes 36 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Zero is refused along with sides that are too large. The readers call this before they compute
// sizes or allocate from a file's numbers.
bool SideOk(uint32_t side) { return side >= 1 && side <= kMaxImageSide; }

// A side never shrinks below 1: a 16x4 image has level 3 at 2x1. `level` must stay below 32 for
// the shift; ReadDds ensures it by checking the level count against ChainLevels.
uint32_t LevelSide(uint32_t side, uint32_t level) { return std::max(1u, side >> level); }

// Counts the halvings of the largest side down to 1, plus the full level: 16 gives 16, 8, 4, 2, 1,
// so 5.
uint32_t ChainLevels(uint32_t width, uint32_t height, uint32_t depth) {
    uint32_t largest = std::max({width, height, depth}), levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// [DDS] -------------------------------------------------------------------------
constexpr uint32_t kPfAlphaPixels = kDdsPfAlphaPixels, kPfAlpha = kDdsPfAlpha, kPfFourCC = kDdsPfFourCC,
                   kPfRgb = kDdsPfRgb, kPfLuminance = kDdsPfLuminance, kPfBump = kDdsPfBump;

// One uncompressed DDS pixel layout. ReadDds searches by flags, bits and masks to get the format;
// WriteDds searches by format to get the rest.
struct MaskFormat {
    D3DFORMAT format;
    uint32_t flags, bits, r, g, b, a;
};
// Each format stands here once, so both directions agree. Luminance uses the red mask, and V8U8
// uses red and green for its two components. A format without alpha has a zero alpha mask, which
// the match in ReadDds relies on.
const MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8B8G8R8, kPfRgb | kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_R8G8B8, kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_X1R5G5B5, kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A4R4G4B4, kPfRgb | kPfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_X4R4G4B4, kPfRgb, 16, 0xF00, 0xF0, 0xF, 0},
    {D3DFMT_L8, kPfLuminance, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, kPfLuminance | kPfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_L16, kPfLuminance, 16, 0xFFFF, 0, 0, 0},
    {D3DFMT_A8, kPfAlpha, 8, 0, 0, 0, 0xFF},
    {D3DFMT_V8U8, kPfBump, 16, 0xFF, 0xFF00, 0, 0},
};

// Gives false back so that a reader can set the reason and leave in one statement. `why` may be
// null.
bool Refuse(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Fills `image` while it checks, so after a false return some fields may already be changed and
// the contents must not be used.
bool ReadDds(const uint8_t* data, size_t size, ImageData* image, std::string* why) {
    // ParseDdsHeader is given no size, so the length has to be checked before it.
    if (size < kDdsFileHeaderBytes) return Refuse(why, "DDS file shorter than its header");
    DdsHeader header;
    bool bigEndian = false;
    if (!ParseDdsHeader(data, &header, &bigEndian) || bigEndian) return Refuse(why, "not a DDS file");
    if (header.size != kDdsHeaderSize || header.pixelFormat.size != 32) return Refuse(why, "DDS header of the wrong size");
    const uint32_t flags = header.flags;
    image->height = header.height;
    image->width = header.width;
    const uint32_t depth = header.depth;
    const uint32_t mipCount = header.mipCount;
    const uint32_t pfFlags = header.pixelFormat.flags, fourCC = header.pixelFormat.fourCC,
                   bits = header.pixelFormat.bitCount;
    const uint32_t* masks = header.pixelFormat.masks;
    const uint32_t caps2 = header.caps2;
    // Checked ahead of the level and byte computations, which build on these sides.
    if (!SideOk(image->width) || !SideOk(image->height)) return Refuse(why, "DDS size out of range");
    image->format = D3DFMT_UNKNOWN;
    if (pfFlags & kPfFourCC) {
        const D3DFORMAT candidate = static_cast<D3DFORMAT>(fourCC);
        // Codes below 256 are not four characters but plain D3DFORMAT numbers, such as 113 for
        // D3DFMT_A16B16G16R16F. They are taken if the layout is known and not a depth format.
        if (candidate == D3DFMT_DXT1 || candidate == D3DFMT_DXT3 || candidate == D3DFMT_DXT5 ||
            (fourCC < 256 && GetFormatLayout(candidate).known && !GetFormatLayout(candidate).depth)) {
            image->format = candidate;
        }
    } else {
        for (const MaskFormat& m : kMaskFormats) {
            const uint32_t kinds = kPfRgb | kPfLuminance | kPfAlpha | kPfBump;
            // The alpha mask counts only if the flags announce alpha. A 32-bit RGB file without
            // that flag but with 0xFF000000 in the mask compares as 0, and so becomes X8R8G8B8
            // rather than A8R8G8B8.
            const bool alpha = (pfFlags & kPfAlphaPixels) || (pfFlags & kPfAlpha);
            // Only the kind bits of the flags are compared, so other flag bits don't spoil a
            // match.
            if ((pfFlags & kinds) == (m.flags & kinds) && bits == m.bits && masks[0] == m.r &&
                masks[1] == m.g && masks[2] == m.b && (alpha ? masks[3] : 0u) == m.a) {
                image->format = m.format;
                break;
            }
        }
    }
    if (image->format == D3DFMT_UNKNOWN) return Refuse(why, "DDS pixel format not supported");
    image->type = D3DRTYPE_TEXTURE;
    image->faces = 1;
    image->depth = 1;
    if (caps2 & kDdsCaps2Cube) {
        // The loop below reads six faces in a row, so a cube map that stores just some of them
        // can't be read.
        if ((caps2 & kDdsCaps2AllFaces) != kDdsCaps2AllFaces) return Refuse(why, "DDS cube map without all six faces");
        if (image->width != image->height) return Refuse(why, "DDS cube map that is not square");
        image->type = D3DRTYPE_CUBETEXTURE;
        image->faces = 6;
    } else if ((caps2 & kDdsCaps2Volume) && (flags & kDdsFlagDepth)) {
        // A volume needs both the caps bit and the depth flag. With one of them missing the file
        // is read as a flat texture of depth 1 and the header's depth is ignored.
        if (!SideOk(depth)) return Refuse(why, "DDS volume depth out of range");
        image->type = D3DRTYPE_VOLUMETEXTURE;
        image->depth = depth;
    }
    // The count is used only if its flag is set and it isn't zero; otherwise there is one level.
    image->levels = (flags & kDdsFlagMipCount) && mipCount > 0 ? mipCount : 1;
    // Besides refusing a wrong count, this bounds the loop below: a 256x256 texture may have 9
    // levels at most.
    if (image->levels > ChainLevels(image->width, image->height, image->depth)) {
        return Refuse(why, "DDS has more levels than its size allows");
    }
    size_t at = kDdsFileHeaderBytes;
    image->images.clear();
    // Faces are the outer loop, so a level lies at images[face * levels + level]. WriteDds appends
    // the images in stored order and so depends on this arrangement.
    for (uint32_t face = 0; face < image->faces; ++face) {
        for (uint32_t level = 0; level < image->levels; ++level) {
            // All slices of a volume level form one image. Level 1 of an 8x8x4 volume is 2 slices
            // of 4x4.
            const size_t bytes = SurfaceBytes(image->format, LevelSide(image->width, level),
                                              LevelSide(image->height, level)) *
                                 LevelSide(image->depth, level);
            // `at` starts within the file and grows only by checked amounts, so `size - at` can't
            // wrap, whereas `at + bytes` could overflow.
            if (bytes == 0 || bytes > size - at) return Refuse(why, "DDS file truncated");
            image->images.emplace_back(data + at, data + at + bytes);
            at += bytes;
        }
    }
    return true;
}

// [TGA] -------------------------------------------------------------------------
bool ReadTga(const uint8_t* data, size_t size, ImageData* image, std::string* why) {
    // The header's fields are read at fixed offsets below, up to byte 17. `image` is written only
    // after the last refusal, so a refused file leaves it as it was.
    if (size < 18) return Refuse(why, "TGA file shorter than its header");
    const uint32_t idLength = data[0], mapType = data[1], type = data[2];
    const uint32_t mapFirst = U16(data + 3), mapLength = U16(data + 5), mapEntryBits = data[7];
    const uint32_t width = U16(data + 12), height = U16(data + 14), bits = data[16], descriptor = data[17];
    // Types 9 to 11 are the run-length forms of 1 (colour-mapped), 2 (true colour) and 3 (grey):
    // type 10 gives base 2.
    const bool rle = type == 9 || type == 10 || type == 11;
    const uint32_t base = rle ? type - 8 : type;
    // DecodeImageFile sends any data without a known signature here, so this and the next checks
    // also turn away files that are no TGA at all.
    if (base != 1 && base != 2 && base != 3) return Refuse(why, "TGA image type not supported");
    if (!SideOk(width) || !SideOk(height)) return Refuse(why, "TGA size out of range");
    if ((base == 1 && (bits != 8 || mapType != 1)) || (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) ||
        (base == 3 && bits != 8)) {
        return Refuse(why, "TGA pixel depth not supported");
    }
    size_t at = 18 + idLength;
    std::vector<uint32_t> palette;
    // A true-colour or grey file may carry a map too. It is read all the same, because `at` has to
    // move past it to the pixels.
    if (mapType == 1) {
        const uint32_t entryBytes = (mapEntryBits + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4 || mapFirst + mapLength > 4096) return Refuse(why, "TGA colour map not supported");
        // The image ID may already have carried `at` past the end. The min then makes the
        // remainder 0 instead of letting the subtraction wrap.
        if (static_cast<size_t>(mapLength) * entryBytes > size - std::min(size, at)) return Refuse(why, "TGA file truncated");
        // Entries below `mapFirst` are not in the file and stay opaque black.
        palette.assign(mapFirst + mapLength, 0xFF000000);
        for (uint32_t i = 0; i < mapLength; ++i, at += entryBytes) {
            const uint8_t* e = data + at;
            uint32_t argb;
            if (entryBytes == 2) {
                const uint32_t v = U16(e);
                // Five-bit channels are widened to eight: 31 gives 255 and 16 gives 131. The top
                // bit is ignored and the entry is opaque.
                argb = 0xFF000000 | (((v >> 10) & 31) * 255 / 31) << 16 | (((v >> 5) & 31) * 255 / 31) << 8 | ((v & 31) * 255 / 31);
            } else {
                // Entries are stored blue, green, red and, with four bytes, alpha. Three-byte
                // entries become opaque.
                argb = (entryBytes == 4 ? static_cast<uint32_t>(e[3]) << 24 : 0xFF000000u) | e[2] << 16 | e[1] << 8 | e[0];
            }
            palette[mapFirst + i] = argb;
        }
    }
    // Needed even without a colour map, since the ID length alone can pass the end. The `size -
    // at` tests below rely on it.
    if (at > size) return Refuse(why, "TGA file truncated");
    const uint32_t pixelBytes = (bits + 7) / 8;
    const size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> raw(count * pixelBytes);
    if (rle) {
        size_t written = 0;
        // Counts pixels over the whole image, not by row, so a packet may run on from one row into
        // the next.
        while (written < count) {
            if (at >= size) return Refuse(why, "TGA file truncated");
            const uint8_t packet = data[at++];
            // The low seven bits hold the length less one, and the high bit marks a repeat: 0x83
            // is one pixel repeated 4 times, 0x03 is 4 separate pixels.
            const size_t run = (packet & 0x7F) + 1u;
            // Must come before the copies, which would otherwise write past the end of `raw`.
            if (run > count - written) return Refuse(why, "TGA run past the image");
            if (packet & 0x80) {
                if (pixelBytes > size - at) return Refuse(why, "TGA file truncated");
                for (size_t i = 0; i < run; ++i) std::memcpy(&raw[(written + i) * pixelBytes], data + at, pixelBytes);
                at += pixelBytes;
            } else {
                if (run * pixelBytes > size - at) return Refuse(why, "TGA file truncated");
                std::memcpy(&raw[written * pixelBytes], data + at, run * pixelBytes);
                at += run * pixelBytes;
            }
            written += run;
        }
    } else {
        if (raw.size() > size - at) return Refuse(why, "TGA file truncated");
        std::memcpy(raw.data(), data + at, raw.size());
    }
    image->type = D3DRTYPE_TEXTURE;
    image->width = width;
    image->height = height;
    image->depth = image->levels = image->faces = 1;
    // 24-bit pixels are widened to 32 bits and 15-bit ones occupy two bytes, so the output texel
    // can be larger than the file's pixel.
    image->format = base == 3 ? D3DFMT_L8 : bits == 16 ? D3DFMT_A1R5G5B5 : bits == 15 ? D3DFMT_X1R5G5B5
                    : bits == 24 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
    if (base == 1) image->format = D3DFMT_A8R8G8B8;
    const uint32_t outBytes = GetFormatLayout(image->format).texelBytes;
    std::vector<uint8_t> out(count * outBytes);
    // Without this bit the file starts with the bottom row. In an image of height 4, file row 0
    // then goes to row 3.
    const bool topFirst = descriptor & 0x20;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t row = topFirst ? y : height - 1 - y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* in = &raw[(static_cast<size_t>(y) * width + x) * pixelBytes];
            uint8_t* texel = &out[(static_cast<size_t>(row) * width + x) * outBytes];
            if (base == 1) {
                const uint32_t index = in[0];
                // An index past the colour map gives transparent black instead of refusing the
                // file.
                const uint32_t argb = index < palette.size() ? palette[index] : 0;
                std::memcpy(texel, &argb, 4);
            } else if (bits == 24) {
                texel[0] = in[0];
                texel[1] = in[1];
                texel[2] = in[2];
                texel[3] = 0xFF;
            } else {
                // In the remaining cases the file's pixel and the output texel have the same size
                // and layout: one byte for grey, two for 15 and 16 bits, four for 32.
                std::memcpy(texel, in, outBytes);
            }
        }
    }
    image->images.assign(1, std::move(out));
    return true;
}

// [BMP] -------------------------------------------------------------------------
bool ReadBmp(const uint8_t* data, size_t size, ImageData* image, std::string* why) {
    // 54 is the 14-byte file header plus the smallest info header taken, 40 bytes. As in ReadTga,
    // `image` stays untouched until the last refusal is past.
    if (size < 54) return Refuse(why, "BMP file shorter than its headers");
    const uint32_t offset = U32(data + 10), infoSize = U32(data + 14);
    const int32_t width = static_cast<int32_t>(U32(data + 18));
    const int32_t signedHeight = static_cast<int32_t>(U32(data + 22));
    const uint32_t bits = U16(data + 28), compression = U32(data + 30);
    uint32_t colours = U32(data + 46);
    // Longer info headers are accepted and their extra fields skipped. The upper bound also keeps
    // the palette's start within the file.
    if (infoSize < 40 || infoSize > size - 14) return Refuse(why, "BMP header of the wrong size");
    if (compression != 0) return Refuse(why, "BMP compression not supported");
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return Refuse(why, "BMP pixel depth not supported");
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (signedHeight == INT32_MIN) return Refuse(why, "BMP size out of range");
    const uint32_t height = static_cast<uint32_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    if (width <= 0 || !SideOk(static_cast<uint32_t>(width)) || !SideOk(height)) return Refuse(why, "BMP size out of range");
    // A negative height means that the top row is stored first.
    const bool topFirst = signedHeight < 0;
    std::vector<uint32_t> palette;
    if (bits == 8) {
        // Zero stands for the full palette of 256 colours.
        if (colours == 0) colours = 256;
        if (colours > 256) return Refuse(why, "BMP palette too large");
        const size_t at = 14 + infoSize;
        if (static_cast<size_t>(colours) * 4 > size - at) return Refuse(why, "BMP file truncated");
        // The palette has 256 entries even when the file holds fewer, so any pixel byte is a valid
        // index. The missing ones are opaque black.
        palette.assign(256, 0xFF000000);
        for (uint32_t i = 0; i < colours; ++i) palette[i] = 0xFF000000 | (U32(data + at + 4 * i) & 0xFFFFFF);
    }
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and are
    // stored in 16.
    const size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The offset is tested first, as `size - offset` would wrap for one past the end.
    if (offset > size || rowBytes * height > size - offset) return Refuse(why, "BMP file truncated");
    image->type = D3DRTYPE_TEXTURE;
    image->width = static_cast<uint32_t>(width);
    image->height = height;
    image->depth = image->levels = image->faces = 1;
    // Uncompressed 16-bit BMP pixels have five bits per channel. The other depths all come out as
    // 32-bit texels.
    image->format = bits == 16 ? D3DFMT_X1R5G5B5 : D3DFMT_X8R8G8B8;
    const uint32_t outBytes = GetFormatLayout(image->format).texelBytes;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * outBytes);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + offset + rowBytes * y;
        const uint32_t target = topFirst ? y : height - 1 - y;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* texel = &out[(static_cast<size_t>(target) * width + x) * outBytes];
            if (bits == 8) {
                std::memcpy(texel, &palette[row[x]], 4);
            } else if (bits == 16) {
                std::memcpy(texel, row + 2 * x, 2);
            } else {
                // 24 and 32 bits share this path. The fourth byte of a 32-bit pixel is skipped and
                // the texel's unused byte is set to 0xFF.
                const uint8_t* in = row + x * (bits / 8);
                texel[0] = in[0];
                texel[1] = in[1];
                texel[2] = in[2];
                texel[3] = 0xFF;
            }
        }
    }
    image->images.assign(1, std::move(out));
    return true;
}

}  // namespace

// [DXT] -------------------------------------------------------------------------
bool DecompressBlocks(D3DFORMAT format, uint32_t width, uint32_t height, const uint8_t* blocks,
                      size_t size, std::vector<uint8_t>* texels) {
    const FormatLayout layout = GetFormatLayout(format);
    // The blocks must cover the whole surface, since the loops below read them without further
    // checks. On false `texels` is left alone.
    if (!layout.compressed || size < SurfaceBytes(format, width, height)) return false;
    // Any compressed format other than DXT1 and DXT5 is decoded as DXT3.
    const DxtKind kind = format == D3DFMT_DXT1 ? DxtKind::Dxt1 : format == D3DFMT_DXT5 ? DxtKind::Dxt5 : DxtKind::Dxt3;
    // End points scaled to the full range; transparent DXT1 texels are black.
    const DxtRules rules{[](uint32_t c, uint32_t rgb[3]) {
                             // `c` is a 5-6-5 colour: 0xF800 gives 255, 0, 0.
                             rgb[0] = ((c >> 11) & 31) * 255 / 31;
                             rgb[1] = ((c >> 5) & 63) * 255 / 63;
                             rgb[2] = (c & 31) * 255 / 31;
                         },
                         false};
    texels->assign(static_cast<size_t>(width) * height * 4, 0);
    // Rounded up, because a partly used block is stored whole: a width of 5 takes 2 blocks.
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    uint8_t decoded[16][4];
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            DecodeDxtBlock(kind, blocks + (static_cast<size_t>(by) * blocksWide + bx) * layout.blockBytes, rules, decoded);
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 4; ++px) {
                    const uint32_t x = bx * 4 + px, y = by * 4 + py;
                    // Drops the texels of edge blocks that lie outside the image. At width 5 the
                    // second block supplies only x = 4.
                    if (x >= width || y >= height) continue;
                    const uint8_t* in = decoded[py * 4 + px];
                    uint8_t* texel = &(*texels)[(static_cast<size_t>(y) * width + x) * 4];
                    // The decoder gives R, G, B, A. Swapping red and blue yields the byte order of
                    // A8R8G8B8, the format under which Rgba reads the result.
                    texel[0] = in[2];
                    texel[1] = in[1];
                    texel[2] = in[0];
                    texel[3] = in[3];
                }
            }
        }
    }
    return true;
}

// Picks the reader by the first bytes and reports the kind through `fileFormat` even on failure.
// Data that is empty or has no known signature is reported as TGA.
bool DecodeImageFile(const void* data, size_t size, ImageData* image, D3DXIMAGE_FILEFORMAT* fileFormat,
                     std::string* why) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool ok = false;
    D3DXIMAGE_FILEFORMAT kind = D3DXIFF_TGA;
    if (!bytes || size == 0) {
        ok = Refuse(why, "empty image file");
    } else if (size >= 4 && U32(bytes) == kDdsMagic) {
        kind = D3DXIFF_DDS;
        ok = ReadDds(bytes, size, image, why);
    } else if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        kind = D3DXIFF_BMP;
        ok = ReadBmp(bytes, size, image, why);
    } else {
        // TGA has no magic: its header must make sense.
        ok = ReadTga(bytes, size, image, why);
    }
    if (fileFormat) *fileFormat = kind;
    // The text is taken from `why`, so a refusal is logged only if the caller asked for the
    // reason.
    if (!ok && why) Log(LogLevel::Warning, "image file refused: " + *why);
    return ok;
}

// [WRITE] -----------------------------------------------------------------------
namespace {

// Level 0 of face 0 as rows of R, G, B, A bytes.
bool Rgba(const ImageData& image, std::vector<uint8_t>* rgba) {
    if (image.images.empty() || image.width == 0 || image.height == 0) return false;
    const std::vector<uint8_t>& level = image.images[0];
    std::vector<uint8_t> expanded;
    D3DFORMAT format = image.format;
    const uint8_t* source = level.data();
    // DecodeTexel is called for one texel at a time, so blocks are first unpacked and `format` and
    // `source` switched to the result.
    if (GetFormatLayout(format).compressed) {
        if (!DecompressBlocks(format, image.width, image.height, level.data(), level.size(), &expanded)) return false;
        format = D3DFMT_A8R8G8B8;
        source = expanded.data();
    }
    const FormatLayout layout = GetFormatLayout(format);
    // The size is checked against image.format, not `format`: `level` still holds the original
    // blocks, which are smaller than the unpacked texels.
    if (!layout.known || level.size() < SurfaceBytes(image.format, image.width, image.height)) return false;
    rgba->resize(static_cast<size_t>(image.width) * image.height * 4);
    float texel[4];
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
        if (!DecodeTexel(format, source + i * layout.texelBytes, texel)) return false;
        // Clamping keeps the value within a byte, since converting a float out of range is
        // undefined. Adding 0.5 rounds to nearest: 0.5 gives 128.
        for (int c = 0; c < 4; ++c) {
            (*rgba)[i * 4 + c] = static_cast<uint8_t>(std::clamp(texel[c], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    return true;
}

// Stores the image in its own format with all its faces and levels, without passing through Rgba.
// An unsupported format returns false before `out` is touched.
bool WriteDds(const ImageData& image, std::vector<uint8_t>* out) {
    uint32_t pfFlags = 0, fourCC = 0, bits = 0, masks[4] = {};
    const FormatLayout layout = GetFormatLayout(image.format);
    const MaskFormat* mask = nullptr;
    for (const MaskFormat& m : kMaskFormats) {
        if (m.format == image.format) mask = &m;
    }
    if (mask) {
        pfFlags = mask->flags;
        bits = mask->bits;
        masks[0] = mask->r;
        masks[1] = mask->g;
        masks[2] = mask->b;
        masks[3] = mask->a;
    } else if (layout.compressed || (layout.known && !layout.depth && image.format < 256)) {
        // The reverse of the code test in ReadDds: a DXT code or a plain format number below 256
        // goes into the fourCC field.
        pfFlags = kPfFourCC;
        fourCC = image.format;
    } else {
        return false;
    }
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    if (image.levels > 1) flags |= kDdsFlagMipCount;
    if (image.type == D3DRTYPE_VOLUMETEXTURE) flags |= kDdsFlagDepth;
    // This flag tells how to read the field written after the width: the byte size of level 0 for
    // compressed formats, the row pitch otherwise. Both choices must follow the same condition.
    flags |= layout.compressed ? 0x80000 : 0x8;
    out->clear();
    // The order of the following values is the file layout. With the magic they make 32 values of
    // four bytes, 128 bytes in all, so adding or dropping one shifts everything after it.
    Put32(*out, kDdsMagic);
    Put32(*out, kDdsHeaderSize);
    Put32(*out, flags);
    Put32(*out, image.height);
    Put32(*out, image.width);
    Put32(*out, layout.compressed ? static_cast<uint32_t>(SurfaceBytes(image.format, image.width, image.height))
                                  : RowPitch(image.format, image.width));
    Put32(*out, image.type == D3DRTYPE_VOLUMETEXTURE ? image.depth : 0);
    Put32(*out, image.levels);
    for (int i = 0; i < 11; ++i) Put32(*out, 0);
    Put32(*out, 32);
    Put32(*out, pfFlags);
    Put32(*out, fourCC);
    Put32(*out, bits);
    for (uint32_t m : masks) Put32(*out, m);
    uint32_t caps = 0x1000, caps2 = 0;
    if (image.levels > 1) caps |= 0x8 | 0x400000;
    if (image.type == D3DRTYPE_CUBETEXTURE) {
        caps |= 0x8;
        caps2 = kDdsCaps2Cube | kDdsCaps2AllFaces;
    }
    if (image.type == D3DRTYPE_VOLUMETEXTURE) {
        caps |= 0x8;
        caps2 = kDdsCaps2Volume;
    }
    Put32(*out, caps);
    Put32(*out, caps2);
    for (int i = 0; i < 3; ++i) Put32(*out, 0);
    // The images go out in stored order, each face with all its levels. Their number and sizes
    // must already agree with the header fields above.
    for (const auto& level : image.images) out->insert(out->end(), level.begin(), level.end());
    return true;
}

// libpng calls this for each piece of output. The io pointer is the vector that WritePng passed to
// png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output to memory needs no flush. An empty function is passed because for null libpng would use
// its own, which takes the io pointer for a FILE.
void PngFlush(png_structp) {}

// `rgba` must hold width * height * 4 bytes, top row first, as Rgba makes them.
bool WritePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by longjmp: the writer's state needs no unwinding.
    if (setjmp(png_jmpbuf(png))) {
        // Any libpng error in the calls below lands here, and both structures are released. `out`
        // may then hold the beginning of a file.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    out->clear();
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows lie back to back without padding, so a row starts at y * width * 4.
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteJpeg(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::vector<uint8_t>* out) {
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* memory = nullptr;
    unsigned long length = 0;
    // With a null buffer, libjpeg allocates one itself and enlarges it as needed. `memory` and
    // `length` must outlive the compression.
    jpeg_mem_dest(&jpeg, &memory, &length);
    jpeg.image_width = width;
    jpeg.image_height = height;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before. The quality comes
    // after, or the defaults would replace it.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (jpeg.next_scanline < height) {
        const uint8_t* in = rgba.data() + static_cast<size_t>(jpeg.next_scanline) * width * 4;
        // Copies the first three bytes of each pixel: JPEG has no alpha, and the input was
        // declared as three components.
        for (uint32_t x = 0; x < width; ++x) std::memcpy(&row[x * 3], in + x * 4, 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    // `memory` and `length` are final only once jpeg_finish_compress has written the last bytes,
    // so the copy can't be made earlier.
    out->assign(memory, memory + length);
    jpeg_destroy_compress(&jpeg);
    // Destroying the compressor does not release the output buffer; it came from malloc and
    // belongs to the caller.
    std::free(memory);
    return true;
}

}  // namespace

// DDS keeps all levels and faces in the image's own format. The other formats hold only level 0 of
// face 0, brought to eight bits per channel by Rgba.
bool EncodeImageFile(const ImageData& image, D3DXIMAGE_FILEFORMAT fileFormat, std::vector<uint8_t>* out) {
    if (fileFormat == D3DXIFF_DDS) return WriteDds(image, out);
    std::vector<uint8_t> rgba;
    if (!Rgba(image, &rgba)) return false;
    const uint32_t w = image.width, h = image.height;
    switch (fileFormat) {
        case D3DXIFF_PNG: return WritePng(rgba, w, h, out);
        case D3DXIFF_JPG: return WriteJpeg(rgba, w, h, out);
        case D3DXIFF_TGA: {
            // The 18-byte header starts as zeros, which means no ID, no colour map and origin 0.
            // Type 2 is uncompressed true colour.
            out->assign(18, 0);
            (*out)[2] = 2;
            (*out)[12] = static_cast<uint8_t>(w);
            (*out)[13] = static_cast<uint8_t>(w >> 8);
            (*out)[14] = static_cast<uint8_t>(h);
            (*out)[15] = static_cast<uint8_t>(h >> 8);
            (*out)[16] = 32;
            (*out)[17] = 0x28;  // eight alpha bits, top row first
            for (size_t i = 0; i < rgba.size(); i += 4) {
                // Stored as B, G, R, A, the order in which ReadTga takes 32-bit pixels.
                out->insert(out->end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
            }
            // The header has 16 bits per side, so 65536 would be stored as 0. Larger sides return
            // false, though `out` is filled by then.
            return w <= 0xFFFF && h <= 0xFFFF;
        }
        case D3DXIFF_BMP: {
            // Rounds the row up to a multiple of four bytes: 5 pixels take 15 bytes and become 16.
            const uint32_t rowBytes = (w * 3 + 3) & ~3u;
            out->clear();
            out->push_back('B');
            out->push_back('M');
            Put32(*out, 54 + rowBytes * h);
            Put32(*out, 0);
            Put32(*out, 54);
            Put32(*out, 40);
            Put32(*out, w);
            Put32(*out, h);  // bottom row first
            Put16(*out, 1);
            Put16(*out, 24);
            // These 24 bytes complete the 40-byte info header. The first value is the compression,
            // and zero is the only one ReadBmp accepts.
            for (int i = 0; i < 6; ++i) Put32(*out, 0);
            // Tests y before lowering it, so the unsigned counter runs from h - 1 down to 0 and
            // stops without wrapping into the body.
            for (uint32_t y = h; y-- > 0;) {
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* t = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                    out->insert(out->end(), {t[2], t[1], t[0]});
                }
                // Adds the row's zero padding, 1 byte at width 5 and none at width 4. The file
                // size written above counts on it.
                out->resize(out->size() + (rowBytes - w * 3), 0);
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace gpu
