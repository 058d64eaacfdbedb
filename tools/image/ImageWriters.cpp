// The fixture writers.
//
// [SECTION] Pictures   [SECTION] TGA   [SECTION] SGI   [SECTION] DDS
// [SECTION] BMP        [SECTION] KYF
#include "tools/image/ImageWriters.h"

#include <squish.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/main/image/KyPixelData.h"
#include "engine/main/stream/KyStream.h"
#include "tools/common/ToolCli.h"
#include "tov/Memory/Memory.h"

namespace imagegen {
namespace {

// Each writer builds a whole file in memory as a byte vector, from a Picture of 16 palette colours
// or from plain RGBA rows, top row first. The small Put helpers fix the byte order, little endian
// for TGA, DDS and BMP and big endian for SGI, so headers come out field by field the same on any
// host. The TGA writers share one run-length packer, and WriteDds chains AppendLevel and HalveRgba
// to make its mipmaps. The KYF writer is different and has the engine's own stream save the image.
// WriteDds and WriteKyfImage return an empty vector on failure, which a caller must check before
// storing the bytes with WriteFile.
void Put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
// The low byte goes first, so 0x1234 becomes 34 12. Higher bits are cut off by the cast in Put8,
// which lets Put32 pass its whole word along.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    Put8(out, v);
    Put8(out, v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}
// The high byte goes first, so 474 (0x01DA) becomes 01 DA.
void Put16Big(std::vector<uint8_t>& out, uint32_t v) {
    Put8(out, v >> 8);
    Put8(out, v);
}
void Put32Big(std::vector<uint8_t>& out, uint32_t v) {
    Put16Big(out, v >> 16);
    Put16Big(out, v);
}
// The weights add up to 256, so the shift by 8 keeps the range: white gives 255 * 256 >> 8 = 255.
uint8_t Luma(const Colour& c) { return static_cast<uint8_t>((c[0] * 77 + c[1] * 150 + c[2] * 29) >> 8); }
// The low three bits of a channel are dropped, and alpha becomes one bit that is set from 128 up.
// The colour {255, 0, 8, 128} with the alpha bit gives 0x8000 | 0x7C00 | 0 | 1 = 0xFC01.
uint32_t Word555(const Colour& c, bool alphaBit) {
    return (alphaBit && c[3] >= 128 ? 0x8000u : 0u) | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3);
}

// Run-length packets over a stream of units of `unitBytes` (TGA form:
// 0x80 | (n - 1) before a repeated unit, n - 1 before n literal units).
std::vector<uint8_t> TgaRle(const std::vector<uint8_t>& units, uint32_t unitBytes) {
    // Units are compared whole, so for 24 bit pixels a run means equal pixels and not equal bytes.
    // The input length must be a multiple of unitBytes, since a remainder is left out of the
    // count.
    std::vector<uint8_t> out;
    const size_t count = units.size() / unitBytes;
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&units[a * unitBytes], &units[b * unitBytes], unitBytes) == 0;
    };
    for (size_t i = 0; i < count;) {
        // A packet holds at most 128 units because seven bits store the count less one.
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), &units[i * unitBytes], &units[i * unitBytes] + unitBytes);
        } else {
            // The unit at i is known to differ from its successor or to be the last, so it can be
            // taken as literal without a test. The loop then stops just before a unit that starts
            // a repeat, leaving that to the next packet. The units A B C C become 01 A B and then
            // 81 C.
            size_t literal = 1;
            while (i + literal < count && literal < 128 && !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
                ++literal;
            out.push_back(static_cast<uint8_t>(literal - 1));
            out.insert(out.end(), &units[i * unitBytes], &units[(i + literal) * unitBytes]);
            // From here run means the units consumed, so the step below serves both kinds of
            // packet.
            run = literal;
        }
        i += run;
    }
    return out;
}

}  // namespace

// =====================================================================
// [SECTION] Pictures
// =====================================================================

std::vector<uint8_t> Picture::Rgba() const {
    // The result has four bytes per pixel in the order of the indices. Every index must be below
    // the palette's size, as the lookup has no check.
    std::vector<uint8_t> out;
    out.reserve(indices.size() * 4);
    for (uint8_t index : indices) out.insert(out.end(), palette[index].begin(), palette[index].end());
    return out;
}

// The palette has exactly 16 entries so that an index fits 4 bits and the same picture can go into
// 4 bit files. The cell size must not be 0, because the pixel loop divides by it.
Picture MakePicture(uint32_t width, uint32_t height, uint32_t cell, bool alpha) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (uint32_t i = 0; i < 16; ++i) {
        // The three low bits of i switch red, green and blue between a low and a high base. The
        // XOR with multiples of i then separates entries eight apart: entry 0 has red 0x10, entry
        // 8 has 0x10 ^ 0x40 = 0x50.
        const uint8_t r = static_cast<uint8_t>((i & 1 ? 0xF0 : 0x10) ^ (i * 8));
        const uint8_t g = static_cast<uint8_t>((i & 2 ? 0xE8 : 0x20) ^ (i * 4));
        const uint8_t b = static_cast<uint8_t>((i & 4 ? 0xF8 : 0x08) ^ (i * 2));
        // With alpha, entries 0 to 7 stay opaque and entries 8 to 15 go from 0 to 224 in steps of
        // 32.
        const uint8_t a = static_cast<uint8_t>(alpha && i >= 8 ? (i - 8) * 32 : 255);
        picture.palette.push_back({r, g, b, a});
    }
    picture.indices.resize(size_t{width} * height);
    // The colour moves on by one per cell across and by three per cell down, so neighbouring cells
    // differ, while the pixels inside a cell give the run-length packers something to pack. With
    // cells of 8, the pixel at x 20, y 9 gets 2 + 3 * 1 = 5.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            picture.indices[size_t{y} * width + x] = static_cast<uint8_t>((x / cell + 3 * (y / cell)) % 16);
    return picture;
}

std::vector<uint8_t> MakeGradient(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &rgba[(size_t{y} * width + x) * 4];
            // The last column reaches exactly 255. The lower bound of 1 in these divisors prevents
            // a division by zero when a side is one pixel.
            t[0] = static_cast<uint8_t>(x * 255 / std::max(1u, width - 1));
            t[1] = static_cast<uint8_t>(y * 255 / std::max(1u, height - 1));
            t[2] = static_cast<uint8_t>((x + y) * 255 / std::max(1u, width + height - 2));
            // Alpha falls from 255 at the left to 255 - 127 = 128 at the right, so no pixel drops
            // below 128.
            t[3] = static_cast<uint8_t>(255 - t[0] / 2);
        }
    }
    return rgba;
}

// Every target pixel is the average of a 2 x 2 block, rounded down. With an odd side above 1 the
// last row or column is left out: a width of 5 becomes 2 and uses columns 0 to 3.
std::vector<uint8_t> HalveRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    const uint32_t w = std::max(width / 2, 1u), h = std::max(height / 2, 1u);
    std::vector<uint8_t> out(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                // The clamp to the last row and column matters once a side has shrunk to 1. The
                // single row or column is then read twice, and the divisor of 4 still holds.
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        sum += rgba[((size_t{std::min(2 * y + dy, height - 1)}) * width + std::min(2 * x + dx, width - 1)) * 4 + c];
                out[(size_t{y} * w + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
            }
        }
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return toolcli::WriteFile(path, bytes, nullptr);
}

// =====================================================================
// [SECTION] TGA
// =====================================================================

std::vector<uint8_t> WriteTga(const Picture& picture, const TgaOptions& options) {
    // Types 1 and 9 are colour mapped, 3 and 11 are grey, and 9 and up are the run-length forms.
    const bool mapped = options.imageType == 1 || options.imageType == 9;
    const bool rle = options.imageType >= 9;
    const bool grey = options.imageType == 3 || options.imageType == 11;
    std::vector<uint8_t> out;
    // The id text makes the pixel data start later than the 18 byte header, so a reader has to
    // honour this length. It must match the bytes inserted after the header.
    Put8(out, 3);  // an id field of three bytes
    Put8(out, mapped ? 1 : 0);
    Put8(out, options.imageType);
    // The map holds 16 entries, numbered from mapFirst. The pixels below add mapFirst to their
    // index for that reason: with 5 as the first, palette index 3 is stored as 8.
    Put16(out, mapped ? options.mapFirst : 0);
    Put16(out, mapped ? 16 : 0);
    Put8(out, mapped ? options.mapEntryBits : 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, picture.width);
    Put16(out, picture.height);
    Put8(out, options.depth);
    // Bit 0x20 says the top row comes first, and the low bits give the number of alpha bits per
    // pixel. The row loop below must follow the same flag, or the picture turns upside down.
    Put8(out, (options.topFirst ? 0x20 : 0) | (options.depth == 32 ? 8 : 0));
    out.insert(out.end(), {'f', 'v', '!'});
    if (mapped) {
        for (const Colour& c : picture.palette) {
            // Entries of 24 and 32 bits are stored blue first. An entry size that is not listed is
            // written as 32 bits.
            switch (options.mapEntryBits) {
                case 8: Put8(out, Luma(c)); break;
                case 15:
                case 16: Put16(out, Word555(c, options.mapEntryBits == 16)); break;
                case 24: out.insert(out.end(), {c[2], c[1], c[0]}); break;
                default: out.insert(out.end(), {c[2], c[1], c[0], c[3]}); break;
            }
        }
    }
    // Depths of 15 and 16 both take two bytes, as (15 + 7) / 8 = 2. At 4 bits the unit is a byte
    // that holds two pixels.
    const uint32_t unitBytes = options.depth <= 8 ? 1u : (options.depth + 7u) / 8u;
    std::vector<uint8_t> units;
    for (uint32_t row = 0; row < picture.height; ++row) {
        // Without the top first flag, file row 0 is the bottom row of the picture.
        const uint32_t y = options.topFirst ? row : picture.height - 1 - row;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t index = picture.indices[size_t{y} * picture.width + x];
            const Colour c = picture.palette[index];
            // The left pixel goes into the high half of the byte. A row starts a new byte because
            // x starts at 0, so with an odd width the last low half stays 0. The index plus
            // mapFirst must stay below 16 here, or it spills out of its half.
            if (mapped && options.depth == 4) {
                if (x % 2 == 0) units.push_back(static_cast<uint8_t>((index + options.mapFirst) << 4));
                else units.back() |= static_cast<uint8_t>(index + options.mapFirst);
            } else if (mapped && options.depth == 8) {
                units.push_back(static_cast<uint8_t>(index + options.mapFirst));
            } else if (mapped) {
                Put16(units, index + options.mapFirst);
            } else if (grey) {
                units.push_back(Luma(c));
            } else if (options.depth == 15 || options.depth == 16) {
                Put16(units, Word555(c, options.depth == 16));
            } else if (options.depth == 24) {
                units.insert(units.end(), {c[2], c[1], c[0]});
            } else {
                units.insert(units.end(), {c[2], c[1], c[0], c[3]});
            }
        }
    }
    // The colour map above stays as it is; run-length packing applies to the pixel units alone.
    if (rle) {
        const std::vector<uint8_t> packed = TgaRle(units, unitBytes);
        out.insert(out.end(), packed.begin(), packed.end());
    } else {
        out.insert(out.end(), units.begin(), units.end());
    }
    return out;
}

// The depth must be 24 or 32. It sets the unit size as well as the bytes pushed per pixel, and the
// packer relies on the two agreeing.
std::vector<uint8_t> WriteTgaRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint8_t depth,
                                  bool rle) {
    // The header starts as 18 zero bytes, so there is no id text, no colour map and an origin of
    // 0, and just the fields that differ are filled in.
    std::vector<uint8_t> out(18, 0);
    out[2] = rle ? 10 : 2;
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = depth;
    // The input has its top row first and is written in that order, so the top first bit is set
    // for both depths.
    out[17] = 0x20 | (depth == 32 ? 8 : 0);
    const uint32_t unitBytes = depth / 8;
    std::vector<uint8_t> units;
    units.reserve(size_t{width} * height * unitBytes);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        const uint8_t* t = &rgba[i * 4];
        // TGA stores blue first, so the R, G, B, A input is swapped here.
        units.insert(units.end(), {t[2], t[1], t[0]});
        if (depth == 32) units.push_back(t[3]);
    }
    const std::vector<uint8_t> body = rle ? TgaRle(units, unitBytes) : units;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// =====================================================================
// [SECTION] SGI
// =====================================================================

std::vector<uint8_t> WriteSgi(const Picture& picture, uint32_t channels, uint32_t bytesPerChannel, bool rle) {
    const uint32_t w = picture.width, h = picture.height;
    std::vector<uint8_t> out;
    Put16Big(out, 474);
    Put8(out, rle ? 1 : 0);
    Put8(out, bytesPerChannel);
    // One channel is a plane of two dimensions. With more, the channel count becomes the third
    // one.
    Put16Big(out, channels == 1 ? 2 : 3);
    Put16Big(out, w);
    Put16Big(out, h);
    Put16Big(out, channels);
    Put32Big(out, 0);
    // This is the largest sample value, after the smallest one of 0, and it follows the sample
    // size.
    Put32Big(out, bytesPerChannel == 1 ? 255 : 65535);
    // The SGI header has a fixed size of 512 bytes. The resize fills the rest with zeros, the
    // image name and colour map fields included.
    out.resize(512, 0);
    // Channel rows, bottom first: grey for 1 and 2 channels, then alpha.
    auto value = [&](uint32_t c, uint32_t x, uint32_t fileRow) {
        // File row 0 is the picture's bottom row, hence the turned y.
        const Colour colour = picture.At(x, h - 1 - fileRow);
        if (channels <= 2) return c == 0 ? Luma(colour) : colour[3];
        return colour[c];
    };
    std::vector<std::vector<uint8_t>> rows;
    // The file is planar: the rows of one channel are stored together before the next channel
    // begins. Row y of channel c ends up at c * h + y in rows, and the tables below depend on this
    // order.
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<uint8_t> row;
            std::vector<uint8_t> values;
            for (uint32_t x = 0; x < w; ++x) values.push_back(value(c, x, y));
            auto putValue = [&](uint8_t v) {
                row.push_back(v);
                // Repeating the byte scales by 257, so 255 becomes 65535, the maximum given in the
                // header, and 0x80 becomes 0x8080.
                if (bytesPerChannel == 2) row.push_back(v);  // the low byte repeats the high one
            };
            if (!rle) {
                for (uint8_t v : values) putValue(v);
            } else {
                for (uint32_t x = 0; x < w;) {
                    // The count itself is stored in seven bits, not the count less one as in TGA,
                    // which limits a packet to 127 samples.
                    uint32_t run = 1;
                    while (x + run < w && run < 127 && values[x + run] == values[x]) ++run;
                    if (run > 1) {
                        // A clear top bit marks a repeated sample and a set one marks literals,
                        // the opposite of the TGA packets. A row of A A B with one byte samples
                        // becomes 02 A 81 B 00.
                        row.push_back(static_cast<uint8_t>(run));
                        putValue(values[x]);
                    } else {
                        uint32_t literal = 1;
                        while (x + literal < w && literal < 127 &&
                               !(x + literal + 1 < w && values[x + literal] == values[x + literal + 1]))
                            ++literal;
                        row.push_back(static_cast<uint8_t>(0x80 | literal));
                        for (uint32_t i = 0; i < literal; ++i) putValue(values[x + i]);
                        run = literal;
                    }
                    x += run;
                }
                // A count of 0 ends the packed row. No packet above can have that count, since run
                // and literal start at 1.
                row.push_back(0);
            }
            rows.push_back(std::move(row));
        }
    }
    // Without packing the rows have one length, so no tables are needed and the data starts right
    // after the header.
    if (!rle) {
        for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
        return out;
    }
    // Two tables of four bytes per row come before the data. A picture of 48 rows and 3 channels
    // has 144 rows, so its data starts at 512 + 8 * 144 = 1664.
    uint32_t offset = 512 + 8 * static_cast<uint32_t>(rows.size());
    // The offsets count from the start of the file, and the lengths that follow include the
    // closing 0 of a row. The three loops must go through rows in the same order.
    for (const auto& row : rows) {
        Put32Big(out, offset);
        offset += static_cast<uint32_t>(row.size());
    }
    for (const auto& row : rows) Put32Big(out, static_cast<uint32_t>(row.size()));
    for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

// =====================================================================
// [SECTION] DDS
// =====================================================================

namespace {

uint16_t Half(float value) {
    // Values 0..1 only: positive normal halves and zero.
    if (value <= 0.0f) return 0;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The exponent is moved from the float bias of 127 to the half bias of 15. For 1.0 it is 127 -
    // 127 + 15 = 15, which gives 0x3C00.
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    // Values below 2^-14 would need a subnormal half and become 0. Colour bytes do not get there,
    // as the smallest, 1 / 255, has the exponent 7 here.
    if (exponent <= 0) return 0;
    // The 23 mantissa bits are cut to 10 without rounding.
    return static_cast<uint16_t>((exponent << 10) | ((bits >> 13) & 0x3FF));
}

// The fields tell AppendLevel and the header how to store a pixel. A nonzero channels means
// floats, with half choosing two bytes over four. The mask layouts have a fourCC of 0 and use bits
// and masks, and the DXT layouts have a fourCC and no channels.
struct DdsInfo {
    const char* name;
    uint32_t fourCC;     // 0 for mask layouts
    uint32_t bits;       // of mask layouts
    uint32_t masks[4];   // red, green, blue, alpha
    uint32_t channels;   // of float layouts
    bool half;
};

DdsInfo Info(DdsLayout layout) {
    auto fourCC = [](const char* t) {
        // The first letter goes into the lowest byte, so that Put32 writes the letters in reading
        // order.
        return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
               uint32_t(uint8_t(t[3])) << 24;
    };
    switch (layout) {
        case DdsLayout::Dxt1: return {"DXT1", fourCC("DXT1"), 0, {}, 0, false};
        case DdsLayout::Dxt3: return {"DXT3", fourCC("DXT3"), 0, {}, 0, false};
        case DdsLayout::Dxt5: return {"DXT5", fourCC("DXT5"), 0, {}, 0, false};
        // The float layouts carry a Direct3D format number in the fourCC field and not four
        // letters.
        case DdsLayout::R16F: return {"R16F", 111, 0, {}, 1, true};
        case DdsLayout::G16R16F: return {"G16R16F", 112, 0, {}, 2, true};
        case DdsLayout::A16B16G16R16F: return {"A16B16G16R16F", 113, 0, {}, 4, true};
        case DdsLayout::R32F: return {"R32F", 114, 0, {}, 1, false};
        case DdsLayout::G32R32F: return {"G32R32F", 115, 0, {}, 2, false};
        case DdsLayout::A32B32G32R32F: return {"A32B32G32R32F", 116, 0, {}, 4, false};
        case DdsLayout::R5G6B5: return {"R5G6B5", 0, 16, {0xF800, 0x07E0, 0x001F, 0}, 0, false};
        case DdsLayout::A1R5G5B5: return {"A1R5G5B5", 0, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0, false};
        case DdsLayout::A4R4G4B4: return {"A4R4G4B4", 0, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0, false};
        case DdsLayout::R8G8B8: return {"R8G8B8", 0, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0}, 0, false};
        case DdsLayout::A8R8G8B8: return {"A8R8G8B8", 0, 32, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}, 0, false};
        case DdsLayout::X8B8G8R8: return {"X8B8G8R8", 0, 32, {0x0000FF, 0x00FF00, 0xFF0000, 0}, 0, false};
    }
    // A value outside the enum ends here. With 0 bits and 0 channels, AppendLevel writes no pixel
    // data for it.
    return {"?", 0, 0, {}, 0, false};
}

// A channel value narrowed into its mask.
uint32_t Pack(uint32_t value8, uint32_t mask) {
    // This has to come first, because __builtin_ctz is undefined for 0. A layout without alpha
    // thus gets zeros in those bits.
    if (mask == 0) return 0;
    // The shift is the mask's lowest bit, and its width comes from the highest bit after shifting.
    // For a value of 200 and the mask 0x07E0 the shift is 5 and the width 6, so 200 >> 2 = 50 is
    // placed as 50 << 5 = 0x0640.
    const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(mask));
    const uint32_t bits = 32 - static_cast<uint32_t>(__builtin_clz(mask >> shift));
    return ((value8 >> (8 - std::min(bits, 8u))) << shift) & mask;
}

void AppendLevel(std::vector<uint8_t>& out, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h,
                 const DdsInfo& info, DdsLayout layout) {
    if (layout == DdsLayout::Dxt1 || layout == DdsLayout::Dxt3 || layout == DdsLayout::Dxt5) {
        // DXT compresses blocks of 4 x 4 pixels, so the level is handed over whole and not pixel
        // by pixel.
        const std::vector<uint8_t> blocks =
            CompressDxt(rgba, w, h, layout == DdsLayout::Dxt1 ? 1 : layout == DdsLayout::Dxt3 ? 3 : 5);
        out.insert(out.end(), blocks.begin(), blocks.end());
        return;
    }
    for (size_t i = 0; i < size_t{w} * h; ++i) {
        const uint8_t* t = &rgba[i * 4];
        if (info.channels != 0) {
            for (uint32_t c = 0; c < info.channels; ++c) {
                // Dividing by 255 keeps the value within 0..1, the range that Half is made for.
                const float value = t[c] / 255.0f;
                if (info.half) {
                    Put16(out, Half(value));
                } else {
                    uint32_t bits;
                    std::memcpy(&bits, &value, 4);
                    Put32(out, bits);
                }
            }
            continue;
        }
        const uint32_t word = Pack(t[0], info.masks[0]) | Pack(t[1], info.masks[1]) | Pack(t[2], info.masks[2]) |
                              Pack(t[3], info.masks[3]);
        // The lowest byte goes first and just bits / 8 bytes are written. A 24 bit pixel with red
        // in 0xFF0000 is therefore stored as blue, green, red, with no padding after the row.
        for (uint32_t b = 0; b < info.bits / 8; ++b) Put8(out, word >> (8 * b));
    }
}

}  // namespace

const char* DdsLayoutName(DdsLayout layout) {
    return Info(layout).name;
}

std::vector<uint8_t> CompressDxt(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int dxt) {
    // A dxt other than 1 or 3 means DXT5. The range fit is squish's quick colour fit, chosen over
    // its slower cluster fit.
    const int flags = (dxt == 1 ? squish::kDxt1 : dxt == 3 ? squish::kDxt3 : squish::kDxt5) | squish::kColourRangeFit;
    // The size counts whole blocks of 8 bytes for DXT1 and 16 for the others. A 64 x 64 image has
    // 256 blocks, or 2048 bytes in DXT1, and a 1 x 1 level still takes one block.
    std::vector<uint8_t> blocks(static_cast<size_t>(squish::GetStorageRequirements(static_cast<int>(width), static_cast<int>(height), flags)));
    squish::CompressImage(rgba.data(), static_cast<int>(width), static_cast<int>(height), blocks.data(), flags);
    return blocks;
}

std::vector<uint8_t> WriteDds(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, DdsLayout layout,
                              uint32_t levels, bool cube) {
    // The later steps index rgba by width and height without checks, so a buffer of another size
    // is turned away here with an empty result.
    if (rgba.size() != size_t{width} * height * 4) return {};
    const DdsInfo info = Info(layout);
    uint32_t chain = 1;
    // The longer side sets the chain: 64 x 16 has 7 levels, as 64 is halved six times, and the
    // short side stays at 1 once it gets there.
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1) ++chain;
    // Both 0 and a count beyond the chain mean the full chain.
    if (levels == 0 || levels > chain) levels = chain;
    std::vector<uint8_t> out;
    // As little endian bytes this reads "DDS ". The 124 after it is the size of the header, which
    // does not count these four bytes.
    Put32(out, 0x20534444);
    Put32(out, 124);
    // The base flags announce caps, height, width and pixel format, and 0x20000 adds the level
    // count. Pitch and depth are not announced, and their fields below are 0.
    Put32(out, 0x1007 | (levels > 1 ? 0x20000 : 0));
    Put32(out, height);
    Put32(out, width);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, levels);
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);
    if (info.fourCC != 0) {
        // This flag says that the fourCC field is valid. The bit count and the four masks, which
        // it makes meaningless, are written as five zeros to keep the block at 32 bytes.
        Put32(out, 0x4);
        Put32(out, info.fourCC);
        for (int i = 0; i < 5; ++i) Put32(out, 0);
    } else {
        // Flag 0x40 marks uncompressed colour with masks, and 0x1 is added just where there is an
        // alpha mask.
        Put32(out, 0x40 | (info.masks[3] ? 0x1 : 0));
        Put32(out, 0);
        Put32(out, info.bits);
        for (uint32_t mask : info.masks) Put32(out, mask);
    }
    // The file counts as complex when it holds more than one surface, through levels or faces, and
    // 0x400000 marks the mipmaps.
    Put32(out, 0x1000 | (levels > 1 || cube ? 0x8 : 0) | (levels > 1 ? 0x400000 : 0));
    // 0x200 marks a cube map and 0xFC00 has one bit for each of its six faces, so the loop below
    // must write all six.
    Put32(out, cube ? 0x200 | 0xFC00 : 0);
    for (int i = 0; i < 3; ++i) Put32(out, 0);
    for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
        // Every face starts from a fresh copy, as the tint and the halving below change it. The
        // tint halves one channel and adds 20 per face, at most 127 + 100 = 227, so it cannot
        // overflow a byte. Faces 0 and 3 both use red, but face 3 is 60 brighter.
        std::vector<uint8_t> level = rgba;
        // Each face its own tint, so faces tell apart.
        if (cube)
            for (size_t i = 0; i < level.size(); i += 4) level[i + face % 3] = static_cast<uint8_t>(level[i + face % 3] / 2 + face * 20);
        uint32_t w = width, h = height;
        // A face's whole chain is written before the next face starts, which is the order DDS uses
        // for cubes. The sizes are halved by the same rule as in HalveRgba, so level and its w and
        // h stay matched.
        for (uint32_t l = 0; l < levels; ++l) {
            AppendLevel(out, level, w, h, info, layout);
            level = HalveRgba(level, w, h);
            w = std::max(w / 2, 1u);
            h = std::max(h / 2, 1u);
        }
    }
    return out;
}

// =====================================================================
// [SECTION] BMP
// =====================================================================

std::vector<uint8_t> WriteBmp(const Picture& picture, uint32_t bits, bool topFirst) {
    const uint32_t w = picture.width, h = picture.height;
    const uint32_t colours = bits <= 8 ? 16 : 0;  // only the colours used
    // At 4 bits two pixels share a byte and an odd width is rounded up, so 5 pixels take 3 bytes.
    const uint32_t rowBytes = bits == 4 ? (w + 1) / 2 : w * (bits / 8);
    // BMP rows fill up to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes, stored as
    // 16.
    const uint32_t padded = (rowBytes + 3) & ~3u;
    // The file header has 14 bytes and the info header 40, followed by four per palette colour.
    // With 16 colours the pixels start at 54 + 64 = 118.
    const uint32_t offset = 54 + colours * 4;
    std::vector<uint8_t> out;
    Put8(out, 'B');
    Put8(out, 'M');
    Put32(out, offset + padded * h);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, w);
    // A negative height is how BMP marks a file with the top row first. It is stored as a two's
    // complement word.
    Put32(out, topFirst ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, padded * h);
    // This is the resolution in pixels per metre, about 72 per inch, for both directions.
    Put32(out, 2835);
    Put32(out, 2835);
    // The count has to be given for 8 bit files, because a 0 would mean the full 256 entries, and
    // the pixels would then be looked for too far into the file.
    Put32(out, colours);
    Put32(out, 0);
    for (uint32_t i = 0; i < colours; ++i) {
        const Colour& c = picture.palette[i];
        out.insert(out.end(), {c[2], c[1], c[0], 0});
    }
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t y = topFirst ? row : h - 1 - row;
        std::vector<uint8_t> line;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t index = picture.indices[size_t{y} * w + x];
            const Colour c = picture.palette[index];
            if (bits == 4) {
                // The left pixel takes the high half of the byte, and the palette's 16 entries
                // keep an index within four bits.
                if (x % 2 == 0) line.push_back(static_cast<uint8_t>(index << 4));
                else line.back() |= index;
            } else if (bits == 8) {
                line.push_back(index);
            } else {
                line.insert(line.end(), {c[2], c[1], c[0]});
                if (bits == 32) line.push_back(c[3]);
            }
        }
        // The zeros fill the row up to the padded length that the sizes in the header were
        // computed with.
        line.resize(padded, 0);
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// =====================================================================
// [SECTION] KYF
// =====================================================================

std::vector<uint8_t> WriteKyfImage(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    KyPointer<KyPixelData> data = KyPixelData::Create(width, height, KyPixelFormat::FMT_R8G8B8A8, 1, 1);
    if (!data) return {};
    // The copy takes its length from rgba, so the caller must pass exactly width * height * 4
    // bytes to match the image created above.
    std::memcpy(data->GetPixels(0, 0), rgba.data(), rgba.size());
    KyStream stream;
    stream.InsertObject(data);
    char* buffer = nullptr;
    uint32_t size = 0;
    // Save hands back the file as a buffer with its size. The bytes are copied into the vector
    // before the buffer is given back through tov::Free, the engine's own memory functions and not
    // delete or free.
    if (!stream.Save(buffer, size)) return {};
    std::vector<uint8_t> bytes(buffer, buffer + size);
    tov::Free(buffer);
    return bytes;
}

}  // namespace imagegen
