// The SGI reader: header, channel planes (verbatim or expanded from their
// run-length rows) into interleaved texels.
#include "engine/main/image/readers/KySgiReader.h"

#include <vector>

namespace {

// Decodes SGI files in two stages. First the channel rows are gathered into planes, either copied
// whole or expanded from run-length rows found through the start and length tables. Then the
// planes are interleaved into texels, flipped to top row first and cut to 8 bits a channel.
// Failures after the header clear ok or leave result null instead of returning early, so ReadFile
// always reaches the line that turns byte swapping off.
const char* const kSgiExtensions[] = {".sgi", ".rgb", ".rgba", ".int", ".inta", nullptr};

}  // namespace

bool KySgiReader::CanReadExtension(const char* extension) const {
    return ExtensionIn(extension, kSgiExtensions);
}

bool KySgiReader::ReadFileHeader(KyImageInput& input, FileHeader& sgi, KyImageHeader& header) {
    const uint16_t magic = input.U16();
    sgi.storage = input.U8();
    sgi.bytesPerChannel = input.U8();
    input.U16();  // dimension
    sgi.width = input.U16();
    sgi.height = input.U16();
    sgi.channels = input.U16();
    input.U32();  // minimum and maximum values
    input.U32();
    input.Skip(84);  // name and dummy bytes
    input.U32();     // colour-map id
    // With this skip the parser has consumed 12 + 8 + 84 + 4 + 404 = 512 bytes, and the pixel data
    // or row tables follow directly.
    input.Skip(404);
    if (!input.Ok() || magic != kMagic || sgi.storage > 1) return false;
    if (sgi.bytesPerChannel != 1 && sgi.bytesPerChannel != 2) return false;
    // No channels is no image.
    if (sgi.channels == 0 || sgi.channels > 4 || sgi.width == 0 || sgi.height == 0) return false;
    header.width = sgi.width;
    header.height = sgi.height;
    // Two channels are grey with alpha and four are colour with alpha, so both need a fourth byte;
    // one channel is spread over three.
    header.format = sgi.channels == 2 || sgi.channels == 4 ? KyPixelFormat::FMT_R8G8B8A8 : KyPixelFormat::FMT_R8G8B8;
    header.mipmapped = false;
    header.faces = 1;
    header.levels = 1;
    return true;
}

bool KySgiReader::ReadHeader(tov::File& file, KyImageHeader& header) {
    tov::ScopedLock hold(m_lock);
    // The header and row tables are big-endian, so swapping is on for little-endian hosts.
    file.SetSwapBytes(!tov::File::kHostIsBigEndian);
    KyImageInput input(file);
    FileHeader sgi;
    const bool ok = ReadFileHeader(input, sgi, header);
    file.SetSwapBytes(false);
    return ok;
}

KyPointer<KyPixelData> KySgiReader::ReadFile(tov::File& file, KyPixelData* existing) {
    tov::ScopedLock hold(m_lock);
    file.SetSwapBytes(!tov::File::kHostIsBigEndian);
    KyImageInput input(file);
    FileHeader sgi;
    KyImageHeader header;
    KyPointer<KyPixelData> result;
    if (ReadFileHeader(input, sgi, header)) {
        const uint32_t w = sgi.width, h = sgi.height, z = sgi.channels, bpc = sgi.bytesPerChannel;
        // At most 65535 * 4, which fits in 32 bits; the products with width below are widened
        // first.
        const uint32_t rows = h * z;
        // Per channel row (channel-major, bottom row first): its values.
        std::vector<uint8_t> planes;
        bool ok = true;
        if (sgi.storage == 0) {
            const uint64_t bytes = uint64_t{w} * rows * bpc;
            ok = bytes <= input.Left();
            if (ok) {
                planes.resize(static_cast<size_t>(bytes));
                ok = input.Bytes(planes.data(), planes.size());
            }
        } else {
            // Each row has a 4-byte start and a 4-byte length. This is checked before the tables
            // are allocated.
            ok = uint64_t{rows} * 8 <= input.Left();
            std::vector<uint32_t> starts(ok ? rows : 0), lengths(ok ? rows : 0);
            ok = ok && input.Words(starts.data(), rows, 4) && input.Words(lengths.data(), rows, 4);
            uint64_t total = 0;
            for (uint32_t length : lengths) total += length;
            // The sum is kept in 64 bits so that large lengths cannot wrap it below the bytes
            // left.
            ok = ok && total <= input.Left();
            std::vector<uint8_t> block;
            if (ok) {
                block.resize(static_cast<size_t>(total));
                ok = input.Bytes(block.data(), block.size());
            }
            // Zero filling matters for rows that end early: their remaining values stay 0.
            if (ok) planes.assign(size_t{w} * rows * bpc, 0);
            // Row starts count from the beginning of the file, while block begins after the header
            // and both tables, so this offset is taken off each start.
            const uint64_t base = kHeaderBytes + uint64_t{rows} * 8;
            for (uint32_t r = 0; ok && r < rows; ++r) {
                // A row must lie within the block that was read.
                if (starts[r] < base || starts[r] - base + lengths[r] > total) {
                    ok = false;
                    break;
                }
                const uint8_t* in = block.data() + (starts[r] - base);
                const uint8_t* end = in + lengths[r];
                uint8_t* out = &planes[size_t{r} * w * bpc];
                uint32_t x = 0;
                while (x < w) {
                    if (in >= end) {
                        ok = false;
                        break;
                    }
                    const uint8_t count = *in++;
                    // The low 7 bits are the number of values and the high bit picks the kind:
                    // 0x83 copies the next 3 values, 0x05 repeats the next value 5 times.
                    const uint32_t n = count & 0x7Fu;
                    // A zero count ends the row, even before it is full, and is not an error.
                    if (n == 0) break;
                    // A run may not cross the end of its row, which keeps writes inside planes.
                    if (x + n > w) {
                        ok = false;
                        break;
                    }
                    if (count & 0x80) {
                        // Compared as a remaining length, so no pointer is formed beyond the
                        // block.
                        if (uint64_t(end - in) < uint64_t{n} * bpc) {
                            ok = false;
                            break;
                        }
                        for (uint32_t i = 0; i < n * bpc; ++i) out[size_t{x} * bpc + i] = in[i];
                        in += size_t{n} * bpc;
                    } else {
                        if (uint64_t(end - in) < bpc) {
                            ok = false;
                            break;
                        }
                        for (uint32_t i = 0; i < n; ++i)
                            for (uint32_t b = 0; b < bpc; ++b) out[(size_t{x} + i) * bpc + b] = in[b];
                        in += bpc;
                    }
                    x += n;
                }
            }
        }
        // Nothing is reused or created until all planes have decoded, so a damaged file leaves
        // existing untouched.
        if (ok) result = Reuse(existing, header, false);
        if (result) {
            result->SetPalette(nullptr);
            const uint32_t stride = result->GetPixelStride();
            uint8_t* pixels = result->GetPixels(0, 0);
            for (uint32_t c = 0; c < z; ++c) {
                // Two channels: grey and alpha; alpha goes to byte 3.
                const uint32_t target = z == 2 && c == 1 ? 3 : c;
                for (uint32_t y = 0; y < h; ++y) {
                    // With 2 bytes a channel only the high (first) byte stays.
                    const uint8_t* in = &planes[(size_t{c} * h + y) * w * bpc];
                    // Planes hold the bottom row first: with a height of 4, plane row 0 goes to
                    // image row 3. Adding target selects the channel's byte in each texel.
                    uint8_t* out = pixels + size_t{h - 1 - y} * w * stride + target;
                    for (uint32_t x = 0; x < w; ++x) out[size_t{x} * stride] = in[size_t{x} * bpc];
                }
            }
            // Only byte 0 holds grey so far; copying it to bytes 1 and 2 must wait until the
            // planes are placed. Alpha in byte 3 is untouched.
            if (z <= 2) {
                const size_t count = size_t{w} * h;
                for (size_t i = 0; i < count; ++i) pixels[i * stride + 1] = pixels[i * stride + 2] = pixels[i * stride];
            }
        }
    }
    file.SetSwapBytes(false);
    return result;
}
