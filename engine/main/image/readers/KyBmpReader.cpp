// The BMP reader: headers, colour table, padded rows bottom or top first.
#include "engine/main/image/readers/KyBmpReader.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Decodes a bitmap in one forward pass: header fields, colour table, any gap, then the padded
// rows. ReadHeader and ReadFile both take the lock, set the file's byte swapping for little-endian
// fields and run ReadFileHeader, so they refuse the same headers. That parser fills the raw fields
// for the pixel pass and the checked shape that Reuse needs. Nothing seeks, so each step relies on
// the previous one having consumed exactly its own bytes.
const char* const kBmpExtensions[] = {".bmp", nullptr};

}  // namespace

bool KyBmpReader::CanReadExtension(const char* extension) const {
    return ExtensionIn(extension, kBmpExtensions);
}

bool KyBmpReader::ReadFileHeader(KyImageInput& input, FileHeader& bmp, KyImageHeader& header) {
    const uint16_t magic = input.U16();
    input.U32();  // file size
    input.U16();  // reserved
    input.U16();
    bmp.pixelOffset = input.U32();
    input.U32();  // header size
    bmp.width = input.I32();
    bmp.height = input.I32();
    input.U16();  // planes
    bmp.bitCount = input.U16();
    bmp.compression = input.U32();
    input.U32();  // image size
    input.U32();  // resolutions
    input.U32();
    bmp.coloursUsed = input.U32();
    input.U32();  // colours important
    // Failed reads stick and give zeros, so one check covers all the reads above, which together
    // consume the 54 bytes of kHeaderBytes.
    if (!input.Ok() || magic != 0x4D42) return false;
    switch (bmp.bitCount) {
        case 4: header.format = KyPixelFormat::FMT_P4; break;
        case 8: header.format = KyPixelFormat::FMT_P8; break;
        case 24: header.format = KyPixelFormat::FMT_R8G8B8; break;
        case 32: header.format = KyPixelFormat::FMT_R8G8B8A8; break;
        default: return false;
    }
    if (bmp.compression == 1 || bmp.compression == 2) return false;
    // A negative height is allowed and means top row first. INT32_MIN has to go before std::abs,
    // which cannot represent its positive value.
    if (bmp.width <= 0 || bmp.height == INT32_MIN || bmp.height == 0) return false;
    header.width = static_cast<uint32_t>(bmp.width);
    header.height = static_cast<uint32_t>(std::abs(bmp.height));
    if (header.width > kMaxSide || header.height > kMaxSide) return false;
    // Zero stands for a full table: 16 colours at 4 bits, 256 at 8.
    if (bmp.coloursUsed == 0 && bmp.bitCount <= 8) bmp.coloursUsed = 1u << bmp.bitCount;
    header.mipmapped = false;
    header.faces = 1;
    header.levels = 1;
    return true;
}

bool KyBmpReader::ReadHeader(tov::File& file, KyImageHeader& header) {
    tov::ScopedLock hold(m_lock);
    file.SetSwapBytes(tov::File::kHostIsBigEndian);
    KyImageInput input(file);
    FileHeader bmp;
    return ReadFileHeader(input, bmp, header);
}

KyPointer<KyPixelData> KyBmpReader::ReadFile(tov::File& file, KyPixelData* existing) {
    tov::ScopedLock hold(m_lock);
    file.SetSwapBytes(tov::File::kHostIsBigEndian);
    KyImageInput input(file);
    FileHeader bmp;
    KyImageHeader header;
    if (!ReadFileHeader(input, bmp, header)) return nullptr;
    const bool palettized = bmp.bitCount <= 8;
    // Keeps the writes to entries[] in bounds and the table at 1024 bytes or less.
    if (palettized && bmp.coloursUsed > (1u << bmp.bitCount)) return nullptr;

    // The colour table: 256 entries, those past the file's colours opaque black.
    KyPalette::Entry entries[256];
    for (KyPalette::Entry& entry : entries) entry = {0, 0, 0, 255};
    if (palettized) {
        std::vector<uint8_t> table(size_t{bmp.coloursUsed} * 4);
        if (!input.Bytes(table.data(), table.size())) return nullptr;
        for (uint32_t i = 0; i < bmp.coloursUsed; ++i) entries[i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 255};
    } else if (!input.Skip(uint64_t{bmp.coloursUsed} * 4)) {
        return nullptr;
    }
    // Bytes between the colour table and the pixels: with 256 colours the table ends at 54 + 1024
    // = 1078, so an offset of 1100 skips 22. Signed 64-bit arithmetic lets a smaller offset come
    // out negative, and then nothing is skipped.
    const int64_t gap = int64_t{bmp.pixelOffset} - int64_t{4} * bmp.coloursUsed - kHeaderBytes;
    if (gap > 0 && !input.Skip(static_cast<uint64_t>(gap))) return nullptr;

    const uint32_t w = header.width, h = header.height;
    // Two pixels share a byte at 4 bits, so a width of 5 takes 3 bytes, padded to 4 in the file.
    const uint64_t rowBytes = bmp.bitCount == 4 ? (w + 1) / 2 : uint64_t{w} * (bmp.bitCount / 8);
    const uint64_t paddedRow = (rowBytes + 3) & ~uint64_t{3};
    if (paddedRow * h > input.Left()) return nullptr;

    KyPointer<KyPixelData> data = Reuse(existing, header, false);
    if (!data) return nullptr;
    if (palettized) {
        data->SetPalette(new (std::nothrow) KyPalette(false, 256, entries));
        if (!data->GetPalette()) return nullptr;
    } else {
        data->SetPalette(nullptr);
    }
    const bool topFirst = bmp.height < 0;
    uint8_t* pixels = data->GetPixels(0, 0);
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are stored without padding. In a bottom-first file of height 3, the first row read
        // lands in row 2.
        uint8_t* out = pixels + (topFirst ? y : h - 1 - y) * rowBytes;
        if (!input.Bytes(out, rowBytes) || !input.Skip(paddedRow - rowBytes)) return nullptr;
        if (!palettized) {
            const uint32_t stride = bmp.bitCount / 8;
            // The file stores blue first; swapping bytes 0 and 2 gives red first and leaves a
            // fourth byte alone.
            for (uint32_t x = 0; x < w; ++x) std::swap(out[x * stride], out[x * stride + 2]);
        }
    }
    return data;
}
