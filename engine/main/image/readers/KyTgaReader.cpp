// The TGA reader: header, colour map, rows (expanded from run-length packets
// first) and their texels.
#include "engine/main/image/readers/KyTgaReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Decodes a TGA image into a KyPixelData whose rows run top first. Both public reads take the
// lock, set byte swapping and go through ReadFileHeader, which picks the pixel format and leaves
// the input just after the id field. ReadFile carries on from there in file order: colour map,
// size check, target pixels, then one row at a time, read directly or filled from packets. Mapped
// images of 4 and 8 bits keep their indices and get a palette; the others are written out as
// colours.
const char* const kTgaExtensions[] = {".tga", ".targa", nullptr};

bool IsMapped(uint8_t type) { return type == 1 || type == 9; }
// Holds only for types ReadFileHeader lets through: of 1, 2, 3, 9, 10 and 11, the last three are
// packed.
bool IsRle(uint8_t type) { return type >= 9; }

// Bytes of one texel (of one byte of two texels at depth 4) in the file.
uint32_t UnitBytes(uint8_t depth) { return depth <= 8 ? 1u : (depth + 7u) / 8u; }

// A 5-5-5 word (low byte, high byte) to red, green and blue, zero-filled.
void Expand555(uint8_t low, uint8_t high, uint8_t* rgb) {
    // Each five-bit channel lands in the top bits of its byte, so the word 0x7FFF gives 248 three
    // times, not 255. Green straddles the two bytes: three bits come from low, two from high.
    rgb[0] = static_cast<uint8_t>((high & 0x7C) << 1);
    rgb[1] = static_cast<uint8_t>(((low >> 2) & 0x38) | (high << 6));
    rgb[2] = static_cast<uint8_t>(low << 3);
}

}  // namespace

bool KyTgaReader::CanReadExtension(const char* extension) const {
    return ExtensionIn(extension, kTgaExtensions);
}

bool KyTgaReader::ReadFileHeader(KyImageInput& input, FileHeader& file, KyImageHeader& header) {
    file.idLength = input.U8();
    file.colourMapType = input.U8();
    file.imageType = input.U8();
    file.mapFirst = input.U16();
    file.mapLength = input.U16();
    file.mapEntryBits = input.U8();
    input.U16();  // x origin
    input.U16();  // y origin
    file.width = input.U16();
    file.height = input.U16();
    file.depth = input.U8();
    file.descriptor = input.U8();
    // The id field is not used, but the colour map starts behind it, so ReadFile depends on this
    // skip.
    input.Skip(file.idLength);
    if (!input.Ok()) return false;
    const uint8_t type = file.imageType;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (file.width == 0 || file.height == 0) return false;
    const bool mapped = IsMapped(type);
    // For indices the width of a map entry decides about alpha, otherwise the depth of the texel
    // itself.
    const bool alpha = (mapped ? file.mapEntryBits : file.depth) == 32;
    switch (file.depth) {
        case 4:
            // Packed indices cannot have a first index subtracted from them.
            if (!mapped || file.mapFirst != 0) return false;
            header.format = alpha ? KyPixelFormat::FMT_P4A : KyPixelFormat::FMT_P4;
            break;
        case 8:
            header.format = mapped ? (alpha ? KyPixelFormat::FMT_P8A : KyPixelFormat::FMT_P8) : KyPixelFormat::FMT_R8G8B8;
            break;
        case 15:
        case 16:
            // Indices this wide are resolved through the map while reading, so the format follows
            // the map entries. Direct 5-5-5 texels carry no alpha.
            header.format = mapped && alpha ? KyPixelFormat::FMT_R8G8B8A8 : KyPixelFormat::FMT_R8G8B8;
            break;
        case 24: header.format = KyPixelFormat::FMT_R8G8B8; break;
        case 32: header.format = KyPixelFormat::FMT_R8G8B8A8; break;
        default: return false;
    }
    // header is written only for an accepted layout; every refusal above returns before the first
    // assignment.
    header.width = file.width;
    header.height = file.height;
    header.mipmapped = false;
    header.faces = 1;
    header.levels = 1;
    return true;
}

bool KyTgaReader::ReadHeader(tov::File& file, KyImageHeader& header) {
    tov::ScopedLock hold(m_lock);
    // The fields are little-endian, so a big-endian host needs swapping on before the first U16.
    file.SetSwapBytes(tov::File::kHostIsBigEndian);
    KyImageInput input(file);
    FileHeader fileHeader;
    return ReadFileHeader(input, fileHeader, header);
}

KyPointer<KyPixelData> KyTgaReader::ReadFile(tov::File& file, KyPixelData* existing) {
    tov::ScopedLock hold(m_lock);
    file.SetSwapBytes(tov::File::kHostIsBigEndian);
    KyImageInput input(file);
    FileHeader tga;
    KyImageHeader header;
    if (!ReadFileHeader(input, tga, header)) return nullptr;
    const bool mapped = IsMapped(tga.imageType);

    // Colour map, as RGBA entries.
    std::vector<KyPalette::Entry> map;
    // A map is read even when the image does not use it, because the texels follow it in the file.
    if (tga.colourMapType != 0) {
        const uint32_t bits = tga.mapEntryBits;
        if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return nullptr;
        if (uint32_t{tga.mapFirst} + tga.mapLength >= 16383) return nullptr;
        const uint32_t entryBytes = (bits + 7) / 8;
        std::vector<uint8_t> raw(size_t{tga.mapLength} * entryBytes);
        if (!input.Bytes(raw.data(), raw.size())) return nullptr;
        map.resize(tga.mapLength);
        for (uint32_t i = 0; i < tga.mapLength; ++i) {
            const uint8_t* in = &raw[size_t{i} * entryBytes];
            KyPalette::Entry& entry = map[i];
            uint8_t rgb[3];
            if (entryBytes == 1) rgb[0] = rgb[1] = rgb[2] = in[0];
            else if (entryBytes == 2) Expand555(in[0], in[1], rgb);
            else rgb[0] = in[2], rgb[1] = in[1], rgb[2] = in[0];
            // Only four-byte entries bring their own alpha; narrower ones become opaque.
            entry = {rgb[0], rgb[1], rgb[2], static_cast<uint8_t>(entryBytes == 4 ? in[3] : 255)};
        }
    }
    if (mapped && map.empty()) return nullptr;

    // Sizes against the file before anything is allocated.
    const uint32_t unitBytes = UnitBytes(tga.depth);
    // At depth 4 a unit is a byte of two texels, rounded up: a width of 5 takes 3 units.
    const uint32_t rowUnits = tga.depth == 4 ? (tga.width + 1u) / 2u : tga.width;
    const uint64_t units = uint64_t{rowUnits} * tga.height;
    // A packet covers at most 128 units and costs at least its head byte and one unit. For 300
    // units of 3 bytes that is 3 packets, so at least 12 bytes.
    const uint64_t leastBytes = IsRle(tga.imageType) ? (units + 127) / 128 * (1 + unitBytes) : units * unitBytes;
    if (leastBytes > input.Left()) return nullptr;

    // existing is first used here, so a file refused above leaves it as it was.
    KyPointer<KyPixelData> data = Reuse(existing, header, false);
    if (!data) return nullptr;
    if (mapped && tga.depth <= 8) {
        data->SetPalette(new (std::nothrow) KyPalette(tga.mapEntryBits == 32, static_cast<uint32_t>(map.size()), map.data()));
        if (!data->GetPalette()) return nullptr;
    } else {
        // Reused pixel data may still carry the palette of an earlier image.
        data->SetPalette(nullptr);
    }

    const uint32_t outStride = tga.depth == 4 ? 0 : data->GetPixelStride();
    const size_t outRowBytes = tga.depth == 4 ? rowUnits : size_t{tga.width} * outStride;
    const bool topFirst = (tga.descriptor & 0x20) != 0;
    std::vector<uint8_t> row(size_t{rowUnits} * unitBytes);
    // Packets are expanded from memory: the rest of the file, read once.
    std::vector<uint8_t> packed;
    size_t at = 0;
    if (IsRle(tga.imageType)) {
        packed.resize(static_cast<size_t>(input.Left()));
        if (!input.Bytes(packed.data(), packed.size())) return nullptr;
    }
    // Run state carries from one row to the next.
    uint32_t runLeft = 0;
    bool runRepeats = false;
    const uint8_t* runValue = nullptr;
    uint8_t* pixels = data->GetPixels(0, 0);
    for (uint32_t y = 0; y < tga.height; ++y) {
        if (!IsRle(tga.imageType)) {
            if (!input.Bytes(row.data(), row.size())) return nullptr;
        } else {
            for (uint32_t x = 0; x < rowUnits;) {
                if (runLeft == 0) {
                    if (at >= packed.size()) return nullptr;
                    const uint8_t packet = packed[at++];
                    runLeft = (packet & 0x7Fu) + 1;
                    runRepeats = (packet & 0x80) != 0;
                    // A packet may run on into the next row, not past the
                    // image, and must find its texels in the file.
                    if (uint64_t{y} * rowUnits + x + runLeft > units) return nullptr;
                    // A raw packet is checked in full here, which is why the copy below needs no
                    // check of its own when the packet is split between rows.
                    const size_t needs = runRepeats ? unitBytes : size_t{runLeft} * unitBytes;
                    if (needs > packed.size() - at) return nullptr;
                    runValue = &packed[at];
                    if (runRepeats) at += unitBytes;
                }
                // Stops at the end of the row. With 10 units to a row and x at 7, a run of 5 fills
                // 3 units here and leaves runLeft at 2 for the next row.
                const uint32_t step = std::min(runLeft, rowUnits - x);
                uint8_t* out = &row[size_t{x} * unitBytes];
                if (runRepeats) {
                    for (uint32_t i = 0; i < step; ++i) std::memcpy(out + size_t{i} * unitBytes, runValue, unitBytes);
                } else {
                    std::memcpy(out, &packed[at], size_t{step} * unitBytes);
                    at += size_t{step} * unitBytes;
                }
                runLeft -= step;
                x += step;
            }
        }
        // Without the descriptor's 0x20 bit the file starts with the bottom row, so row 0 goes to
        // height - 1.
        uint8_t* out = pixels + (topFirst ? y : tga.height - 1 - y) * outRowBytes;
        const uint8_t* in = row.data();
        for (uint32_t x = 0; x < rowUnits; ++x, in += unitBytes) {
            switch (tga.depth) {
                case 4: out[x] = in[0]; break;
                case 8:
                    if (mapped) {
                        // The palette starts at the map's first entry: with mapFirst 16, index 18
                        // becomes 2.
                        out[x] = static_cast<uint8_t>(in[0] - tga.mapFirst);
                    } else {
                        std::memset(out + size_t{x} * 3, in[0], 3);
                    }
                    break;
                case 15:
                case 16: {
                    uint8_t* texel = out + size_t{x} * outStride;
                    if (!mapped) {
                        Expand555(in[0], in[1], texel);
                        break;
                    }
                    // An index outside the map reads opaque black.
                    const uint32_t index = static_cast<uint32_t>(in[0] | (in[1] << 8)) - tga.mapFirst;
                    const KyPalette::Entry entry = index < map.size() ? map[index] : KyPalette::Entry{0, 0, 0, 255};
                    texel[0] = entry.red;
                    texel[1] = entry.green;
                    texel[2] = entry.blue;
                    if (outStride == 4) texel[3] = entry.alpha;
                    break;
                }
                default: {
                    uint8_t* texel = out + size_t{x} * outStride;
                    texel[0] = in[2];
                    texel[1] = in[1];
                    texel[2] = in[0];
                    if (tga.depth == 32) texel[3] = in[3];
                    break;
                }
            }
        }
    }
    return data;
}
