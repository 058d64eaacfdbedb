// The DirectDraw Surface header (the published layout): the magic "DDS " and
// 124 bytes of header with its pixel format. Shared by the device layer's
// texture loading and the engine's DDS reader, which each apply their own
// rules to the fields. Pure: any thread.
#pragma once

#include <cstdint>

namespace gpu {

inline constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS " read little-endian
inline constexpr uint32_t kDdsHeaderSize = 124;
inline constexpr uint32_t kDdsFileHeaderBytes = 4 + kDdsHeaderSize;

// Header flags.
inline constexpr uint32_t kDdsFlagCaps = 0x1, kDdsFlagHeight = 0x2, kDdsFlagWidth = 0x4,
                          kDdsFlagPitch = 0x8, kDdsFlagPixelFormat = 0x1000, kDdsFlagMipCount = 0x20000,
                          kDdsFlagLinearSize = 0x80000, kDdsFlagDepth = 0x800000;
// Pixel-format flags.
inline constexpr uint32_t kDdsPfAlphaPixels = 0x1, kDdsPfAlpha = 0x2, kDdsPfFourCC = 0x4, kDdsPfRgb = 0x40,
                          kDdsPfLuminance = 0x20000, kDdsPfBump = 0x80000;
// Caps words.
inline constexpr uint32_t kDdsCapsComplex = 0x8, kDdsCapsTexture = 0x1000, kDdsCapsMipmap = 0x400000;
inline constexpr uint32_t kDdsCaps2Cube = 0x200, kDdsCaps2AllFaces = 0xFC00, kDdsCaps2Volume = 0x200000;

struct DdsHeader {
    uint32_t size = 0, flags = 0, height = 0, width = 0, pitch = 0, depth = 0, mipCount = 0;
    struct PixelFormat {
        uint32_t size = 0, flags = 0, fourCC = 0, bitCount = 0;
        uint32_t masks[4] = {};  // red, green, blue, alpha
    } pixelFormat;
    uint32_t caps = 0, caps2 = 0, caps3 = 0, caps4 = 0;
};

// Reads the magic and the header from the first kDdsFileHeaderBytes bytes of
// a file. A magic that reads byte-swapped marks a big-endian file, whose
// fields are swapped back; `bigEndian` says which. False when the magic is
// neither.
inline bool ParseDdsHeader(const uint8_t* bytes, DdsHeader* header, bool* bigEndian) {
    auto little = [](const uint8_t* p) {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    };
    auto big = [](const uint8_t* p) {
        return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    const bool swapped = little(bytes) != kDdsMagic;
    if (swapped && big(bytes) != kDdsMagic) return false;
    auto word = [&](uint32_t offset) { return swapped ? big(bytes + 4 + offset) : little(bytes + 4 + offset); };
    header->size = word(0);
    header->flags = word(4);
    header->height = word(8);
    header->width = word(12);
    header->pitch = word(16);
    header->depth = word(20);
    header->mipCount = word(24);
    // 44 reserved bytes.
    header->pixelFormat.size = word(72);
    header->pixelFormat.flags = word(76);
    header->pixelFormat.fourCC = word(80);
    header->pixelFormat.bitCount = word(84);
    for (uint32_t i = 0; i < 4; ++i) header->pixelFormat.masks[i] = word(88 + 4 * i);
    header->caps = word(104);
    header->caps2 = word(108);
    header->caps3 = word(112);
    header->caps4 = word(116);
    if (bigEndian) *bigEndian = swapped;
    return true;
}

}  // namespace gpu
