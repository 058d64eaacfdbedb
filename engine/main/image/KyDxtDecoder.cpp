// DXT decompression over the shared block decoder, with this engine's rules.
#include "engine/main/image/KyDxtDecoder.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/DxtBlocks.h"

namespace {

// Splits a 5:6:5 word, red in the top bits, and shifts each field up without repeating its high
// bits below: 0xFFFF gives 248, 252, 248, not 255 three times.
void WidenByZeroBits(uint32_t word, uint32_t rgb[3]) {
    rgb[0] = ((word >> 8) & 0xF8);
    rgb[1] = ((word >> 5) & 0x3F) << 2;
    rgb[2] = (word & 0x1F) << 3;
}

// Transparent DXT1 texels keep the average colour.
constexpr gpu::DxtRules kRules{&WidenByZeroBits, true};

}  // namespace

void KyDxtDecoder::DecompressLevel(uint32_t kind, const uint8_t* blocks, uint32_t width, uint32_t height,
                                   uint8_t* rgba) {
    // Any kind other than DXT1 and DXT3 is decoded as DXT5, so the caller must rule out
    // uncompressed formats first, as Decompress does.
    const gpu::DxtKind dxt = kind == KyPixelFormat::KIND_DXT1   ? gpu::DxtKind::Dxt1
                             : kind == KyPixelFormat::KIND_DXT3 ? gpu::DxtKind::Dxt3
                                                                : gpu::DxtKind::Dxt5;
    const uint32_t blockBytes = gpu::DxtBlockBytes(dxt);
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    uint8_t tile[16][4];
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        // by * 4 stays below height for every block row, so the subtraction cannot wrap. Height 6
        // has two block rows, and the second stores 6 - 4 = 2 rows.
        const uint32_t rows = std::min(4u, height - by * 4);
        // The block pointer runs on across rows and is not reset, so blocks must be packed row by
        // row without padding.
        for (uint32_t bx = 0; bx < blocksWide; ++bx, blocks += blockBytes) {
            gpu::DecodeDxtBlock(dxt, blocks, kRules, tile);
            const uint32_t columns = std::min(4u, width - bx * 4);
            // Output rows are width * 4 bytes apart. With width 6, block (1, 1) starts at (4 * 6 +
            // 4) * 4 = 112 and copies 2 texels, 8 bytes, per row.
            for (uint32_t py = 0; py < rows; ++py)
                std::memcpy(rgba + ((size_t{by} * 4 + py) * width + bx * 4) * 4, tile[py * 4], columns * 4);
        }
    }
}

KyPointer<KyPixelData> KyDxtDecoder::Decompress(const KyPixelData& source) {
    const KyPixelFormat& format = source.GetPixelFormat();
    if (!format.IsCompressed()) return nullptr;
    KyPointer<KyPixelData> result = KyPixelData::Create(source.GetWidth(0), source.GetHeight(0),
                                                        KyPixelFormat::FMT_R8G8B8A8, source.GetNumMipmapLevels(),
                                                        source.GetFaces());
    if (!result || result->GetNumMipmapLevels() != source.GetNumMipmapLevels()) return nullptr;
    for (uint32_t face = 0; face < source.GetFaces(); ++face) {
        for (uint32_t level = 0; level < source.GetNumMipmapLevels(); ++level) {
            // DecompressLevel checks no buffer sizes, so both sides are compared here first. One
            // failing level drops the whole result.
            const uint32_t w = source.GetWidth(level), h = source.GetHeight(level);
            // A level that holds fewer blocks than its size needs is not read.
            if (source.GetSizeInBytes(level) < KyPixelData::GetLevelSize(format, w, h) ||
                result->GetWidth(level) != w || result->GetHeight(level) != h)
                return nullptr;
            DecompressLevel(format.m_kind, source.GetPixels(level, face), w, h, result->GetPixels(level, face));
        }
    }
    return result;
}
