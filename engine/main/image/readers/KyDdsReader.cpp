// The DDS reader: the shared header parser, then this reader's rules for
// which layouts it takes and how their texels become pixel data.
#include "engine/main/image/readers/KyDdsReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/gpu/DdsHeader.h"

namespace {

// Decodes DDS files by one of three routes: a straight copy, a 24-bit copy with an optional
// channel swap, or widening of masked 16 and 32-bit words. ReadFileHeader produces two
// descriptions, the layout as stored and the header as delivered, and ReadFile picks the route by
// comparing them. It also sets the file's byte swapping, which the word reads depend on and which
// both public methods turn off again before returning. In ReadFile the data pointer doubles as the
// success flag: once null, the loops stop and null is returned.
const char* const kDdsExtensions[] = {".dds", nullptr};

// Puts the first character in the lowest byte, so 'D','X','T','1' gives 0x31545844. Being
// constexpr, it can serve as a case label.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
           (static_cast<uint32_t>(d) << 24);
}

// A masked channel widened to 8 bits by repeating its bit pattern.
struct Widener {
    // shift is the position of the mask's lowest set bit and bits the span up to its highest. A
    // zero mask leaves bits at 0, which ReadFile takes as a missing alpha channel.
    uint32_t mask = 0, shift = 0, bits = 0;
    explicit Widener(uint32_t m) : mask(m) {
        // Without this return countr_zero would give 32, and shifting a 32-bit value by 32 is
        // undefined.
        if (m == 0) return;
        shift = static_cast<uint32_t>(std::countr_zero(m));
        bits = 32 - static_cast<uint32_t>(std::countl_zero(m >> shift));
    }
    uint8_t operator()(uint32_t word) const {
        if (bits == 0) return 0;
        const uint32_t value = (word & mask) >> shift;
        // Wide channels keep their top 8 bits; a 10-bit value is shifted right by 2.
        if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
        uint32_t wide = value << (8 - bits);
        // Each pass doubles the filled part, so full scale maps to 255 and zero to 0. With 5 bits,
        // 16 becomes 0x80, then 0x80 | 0x04 = 0x84; with 3 bits, 5 becomes 0xA0, then 0xB4, then
        // 0xB6.
        for (uint32_t filled = bits; filled < 8; filled *= 2) wide |= wide >> filled;
        return static_cast<uint8_t>(wide);
    }
};

}  // namespace

bool KyDdsReader::CanReadExtension(const char* extension) const {
    return ExtensionIn(extension, kDdsExtensions);
}

bool KyDdsReader::ReadFileHeader(KyImageInput& input, KyImageHeader& header, FileLayout& layout) {
    uint8_t bytes[gpu::kDdsFileHeaderBytes];
    if (!input.Bytes(bytes, sizeof(bytes))) return false;
    gpu::DdsHeader dds;
    bool bigEndian = false;
    if (!gpu::ParseDdsHeader(bytes, &dds, &bigEndian)) return false;
    // Texel words after the header are read in the file's order.
    input.File().SetSwapBytes(bigEndian != tov::File::kHostIsBigEndian);
    const uint32_t required = gpu::kDdsFlagCaps | gpu::kDdsFlagHeight | gpu::kDdsFlagWidth | gpu::kDdsFlagPixelFormat;
    if (dds.size != gpu::kDdsHeaderSize || (dds.flags & required) != required) return false;
    if ((dds.flags & gpu::kDdsFlagDepth) && dds.depth != 0) return false;
    if (dds.width == 0 || dds.height == 0 || dds.width > kMaxSide || dds.height > kMaxSide) return false;

    const gpu::DdsHeader::PixelFormat& pf = dds.pixelFormat;
    // bitCount stays 0 for the FourCC layouts; ReadFile relies on that to choose how it computes
    // level sizes.
    layout = FileLayout{};
    if (pf.flags & gpu::kDdsPfFourCC) {
        switch (pf.fourCC) {
            case 111: layout.format = KyPixelFormat::FMT_R16H; break;
            case 112: layout.format = KyPixelFormat::FMT_RG16H; break;
            case 113: layout.format = KyPixelFormat::FMT_RGBA16H; break;
            case 114: layout.format = KyPixelFormat::FMT_R32F; break;
            case 115: layout.format = KyPixelFormat::FMT_RG32F; break;
            case 116: layout.format = KyPixelFormat::FMT_RGBA32F; break;
            case FourCC('D', 'X', 'T', '1'): layout.format = KyPixelFormat::FMT_DXT1; break;
            case FourCC('D', 'X', 'T', '3'): layout.format = KyPixelFormat::FMT_DXT3; break;
            case FourCC('D', 'X', 'T', '5'): layout.format = KyPixelFormat::FMT_DXT5; break;
            default: return false;
        }
        header.format = layout.format;
    } else {
        if (!(pf.flags & gpu::kDdsPfRgb)) return false;
        if (pf.bitCount != 16 && pf.bitCount != 24 && pf.bitCount != 32) return false;
        layout.bitCount = pf.bitCount;
        for (int i = 0; i < 3; ++i) layout.masks[i] = pf.masks[i];
        // The alpha mask counts only when the flag says so; otherwise it is 0 and ReadFile writes
        // 255 into any alpha byte.
        layout.masks[3] = (pf.flags & gpu::kDdsPfAlphaPixels) ? pf.masks[3] : 0;
        layout.format = KyPixelFormat::CreateFromMasks(static_cast<uint8_t>(pf.bitCount), layout.masks[0],
                                                       layout.masks[1], layout.masks[2], layout.masks[3]);
        // 32-bit files get four channels even without an alpha mask, 16-bit files only with one,
        // 24-bit files never. A 5-6-5 layout therefore becomes R8G8B8, a 1-5-5-5 layout with alpha
        // R8G8B8A8.
        const bool alpha = pf.bitCount == 32 || (pf.bitCount == 16 && layout.masks[3] != 0);
        header.format = alpha ? KyPixelFormat::FMT_R8G8B8A8 : KyPixelFormat::FMT_R8G8B8;
    }

    if (!(dds.caps & (gpu::kDdsCapsComplex | gpu::kDdsCapsTexture | gpu::kDdsCapsMipmap))) return false;
    if (dds.caps2 & gpu::kDdsCaps2Volume) return false;
    header.faces = 1;
    if (dds.caps2 & gpu::kDdsCaps2Cube) {
        // A cube map with only some of its faces is refused, so faces is 1 or 6.
        if ((dds.caps2 & gpu::kDdsCaps2AllFaces) != gpu::kDdsCaps2AllFaces) return false;
        header.faces = 6;
    }
    // The mip count is believed only when both caps flags are set; otherwise just the first level
    // is read.
    const bool chain = (dds.caps & gpu::kDdsCapsComplex) && (dds.caps & gpu::kDdsCapsMipmap) && dds.mipCount > 1;
    header.levels = chain ? dds.mipCount : 1;
    // Too long a chain is refused, not shortened.
    if (header.levels > std::min(KyPixelData::kMaxLevels, KyPixelData::GetFullChainLevels(dds.width, dds.height)))
        return false;
    header.mipmapped = header.levels > 1;
    header.width = dds.width;
    header.height = dds.height;
    return true;
}

bool KyDdsReader::ReadHeader(tov::File& file, KyImageHeader& header) {
    tov::ScopedLock hold(m_lock);
    KyImageInput input(file);
    FileLayout layout;
    const bool ok = ReadFileHeader(input, header, layout);
    // ReadFileHeader may have turned swapping on, even when it then refuses the file, so this runs
    // on both outcomes.
    file.SetSwapBytes(false);
    return ok;
}

KyPointer<KyPixelData> KyDdsReader::ReadFile(tov::File& file, KyPixelData* existing) {
    tov::ScopedLock hold(m_lock);
    KyImageInput input(file);
    KyImageHeader header;
    FileLayout layout;
    KyPointer<KyPixelData> data;
    if (ReadFileHeader(input, header, layout)) {
        // What the file must still hold, before anything is allocated.
        uint64_t fileBytes = 0;
        for (uint32_t l = 0; l < header.levels; ++l) {
            // Sides stop at 1: at level 3 an 8 by 2 image is 1 by 1.
            const uint32_t w = std::max(header.width >> l, 1u), h = std::max(header.height >> l, 1u);
            // Counts bytes as stored in the file, not as delivered: a 4 by 4 level of 16-bit
            // texels needs 32 bytes here but 48 as R8G8B8.
            fileBytes += layout.bitCount ? uint64_t{w} * h * (layout.bitCount / 8)
                                         : KyPixelData::GetLevelSize(layout.format, w, h);
        }
        // Levels and faces must match for reuse, because the loops below write each level of each
        // face.
        if (fileBytes * header.faces <= input.Left()) data = Reuse(existing, header, true);
    }
    if (data) data->SetPalette(nullptr);
    // FourCC layouts are always straight, since their header format is copied from the layout.
    // That keeps a bitCount of 0 away from the division by wordBytes below.
    const bool straight = data && header.format == layout.format;
    std::vector<uint8_t> chunk;
    // The file holds the whole mip chain of one face before the next face begins.
    for (uint32_t face = 0; data && face < header.faces; ++face) {
        for (uint32_t level = 0; data && level < header.levels; ++level) {
            uint8_t* out = data->GetPixels(level, face);
            const uint32_t texels = data->GetWidth(level) * data->GetHeight(level);
            bool ok = true;
            if (straight) {
                ok = input.Bytes(out, data->GetSizeInBytes(level));
            } else if (layout.bitCount == 24) {
                ok = input.Bytes(out, uint64_t{texels} * 3);
                // Red in the top byte of the 24-bit value means blue was stored first, so the
                // outer bytes are exchanged.
                if (layout.masks[0] == 0xFF0000)
                    for (uint32_t i = 0; i < texels; ++i) std::swap(out[i * 3], out[i * 3 + 2]);
            } else {
                const uint32_t wordBytes = layout.bitCount / 8;
                const uint32_t outStride = data->GetPixelStride();
                const Widener red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]),
                    alpha(layout.masks[3]);
                // A level at a time in chunks of at most 512 bytes.
                const uint32_t perChunk = 512 / wordBytes;
                chunk.resize(512);
                // With 2-byte words a chunk holds 256 texels, so 300 texels take a pass of 256 and
                // one of 44.
                for (uint32_t at = 0; ok && at < texels; at += perChunk) {
                    const uint32_t count = std::min(perChunk, texels - at);
                    // Words swaps by word size, so the masks apply to host-order values whatever
                    // the file's order.
                    ok = input.Words(chunk.data(), count, wordBytes);
                    for (uint32_t i = 0; ok && i < count; ++i) {
                        uint32_t word = 0;
                        if (wordBytes == 2) {
                            uint16_t half;
                            // The chunk is a byte array; memcpy reads a word from it without
                            // alignment or aliasing trouble.
                            std::memcpy(&half, &chunk[i * 2], 2);
                            word = half;
                        } else {
                            std::memcpy(&word, &chunk[i * 4], 4);
                        }
                        uint8_t* texel = out + size_t{at + i} * outStride;
                        texel[0] = red(word);
                        texel[1] = green(word);
                        texel[2] = blue(word);
                        if (outStride == 4) texel[3] = alpha.bits ? alpha(word) : 255;
                    }
                }
            }
            if (!ok) data = nullptr;
        }
    }
    file.SetSwapBytes(false);
    return data;
}
