// The full image converter: its readers, which conversions it offers, the
// conversion steps, mipmaps, bump maps and level files. The row converters
// are in KyRowConversion.cpp, the platform format choice in
// KyPlatformFormats.cpp.
//
// [SECTION] Readers
// [SECTION] Conversion
// [SECTION] Mipmaps and bump maps
// [SECTION] Level files and platforms
#include "engine/main/image/KyDevImageConverter.h"

#include <algorithm>
#include <cstring>

#include "engine/main/image/KyDxtDecoder.h"
#include "engine/main/image/readers/KyBmpReader.h"
#include "engine/main/image/readers/KyDdsReader.h"
#include "engine/main/image/readers/KySgiReader.h"
#include "engine/main/image/readers/KyTgaReader.h"

// Reads image files through a list of readers and converts pixel data between formats, with
// mipmaps and bump maps made on the way. File calls pick readers by extension and open the file
// anew for each one tried. CanConvertPixelData answers from the two formats alone, while
// ConvertPixelData does the work in a fixed order: byte order, decompression, mipmaps, bump map,
// then the final row conversion by ConvertLevels. Each step passes on a working image, and a
// failed mipmap or bump step leaves the previous one in use. A null result stands for failure
// throughout.
const KyRTTI KyDevImageConverter::ms_RTTI("KyDevImageConverter", &KyImageConverter::ms_RTTI);

namespace {

using F = KyPixelFormat;

// Clearing the lowest set bit leaves zero for a power of two: 8 & 7 is 0, but 12 & 11 is 8. Zero
// would pass that test too, so it is ruled out first.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Whether adding the channel widths in order ever steps over a byte edge
// (the sum restarts at each exact 8).
bool ChannelsCrossBytes(const F& format) {
    // Widths 5, 6, 5 reach 11 at the second channel and cross an edge; 4, 4, 4, 4 hit exactly 8
    // twice and do not. The first channel without a role ends the list.
    uint32_t sum = 0;
    for (const F::Channel& channel : format.m_channels) {
        if (channel.role == F::ROLE_NONE) break;
        sum += channel.bits;
        if (sum == 8) sum = 0;
        else if (sum > 8) return true;
    }
    return false;
}

}  // namespace

// =====================================================================
// [SECTION] Readers
// =====================================================================

KyDevImageConverter::KyDevImageConverter() {
    // AddReader puts each new reader in front, so the search runs in reverse of this order: the
    // reader added last is asked first and the BMP reader after the other four.
    AddReader(new KyBmpReader());
    AddReader(new KyDdsReader());
    AddReader(new KySgiReader());
    AddReader(new KyTgaReader());
    AddReader(new KyKyfImageReader());
}

KyDevImageConverter::~KyDevImageConverter() {
    // The converter owns its readers, so whatever is passed to AddReader must come from new and
    // must not be deleted elsewhere.
    for (KyImageReader* reader : m_readers) delete reader;
}

void KyDevImageConverter::AddReader(KyImageReader* reader) {
    // Inserting at the front lets a reader added later take precedence over an earlier one for the
    // same extension. Null is ignored, so the loops can use each entry without a test.
    if (reader != nullptr) m_readers.insert(m_readers.begin(), reader);
}

bool KyDevImageConverter::CanReadFile(const char* path) {
    char buffer[kPathSize], extension[kPathSize];
    // Splits the work once for all readers: the prepared path is what gets opened, the extension
    // is what the readers are asked about.
    PreparePath(path, buffer, extension);
    for (KyImageReader* reader : m_readers) {
        if (!reader->CanReadExtension(extension)) continue;
        // The file is opened just to see whether it can be; its content is not looked at. The
        // first reader that takes the extension settles the answer, unlike in the two read calls
        // below, which go on to the next reader.
        tov::File* file = OpenForReading(buffer);
        delete file;
        return file != nullptr;
    }
    return false;
}

bool KyDevImageConverter::ReadImageHeader(const char* path, KyImageHeader& header) {
    char buffer[kPathSize], extension[kPathSize];
    PreparePath(path, buffer, extension);
    for (KyImageReader* reader : m_readers) {
        if (!reader->CanReadExtension(extension)) continue;
        // A reader that fails may have moved the file position, so the next candidate gets a
        // freshly opened file instead of this one.
        tov::File* file = OpenForReading(buffer);
        const bool ok = file != nullptr && reader->ReadHeader(*file, header);
        delete file;
        if (ok) return true;
    }
    return false;
}

KyPointer<KyPixelData> KyDevImageConverter::ReadImageFile(const char* path, KyPixelData* existing) {
    char buffer[kPathSize], extension[kPathSize];
    PreparePath(path, buffer, extension);
    for (KyImageReader* reader : m_readers) {
        if (!reader->CanReadExtension(extension)) continue;
        tov::File* file = OpenForReading(buffer);
        // The existing pixel data is only offered to the reader; callers must use the returned
        // pointer. A null result, from a file that did not open or could not be read, moves the
        // search on to the next reader.
        KyPointer<KyPixelData> data = file != nullptr ? reader->ReadFile(*file, existing) : nullptr;
        delete file;
        if (data) return data;
    }
    return nullptr;
}

// =====================================================================
// [SECTION] Conversion
// =====================================================================

bool KyDevImageConverter::IsStandardFormat(const KyPixelFormat& format) const {
    return IsAlphaStandardFormat(format) || IsOpaqueStandardFormat(format);
}

bool KyDevImageConverter::IsAlphaStandardFormat(const KyPixelFormat& format) const {
    // These formats, palettes with alpha included, are the ones GenerateMipmaps expands to
    // R8G8B8A8; the opaque set goes to R8G8B8.
    return format == F::FMT_P4A || format == F::FMT_P8A || format == F::FMT_R8G8B8A8 || format == F::FMT_B8G8R8A8 ||
           format == F::FMT_A8R8G8B8;
}

bool KyDevImageConverter::IsOpaqueStandardFormat(const KyPixelFormat& format) const {
    // A8R8G8B8 has alpha: naming it here would make mipmaps drop its alpha.
    return format == F::FMT_P4 || format == F::FMT_P8 || format == F::FMT_R8G8B8 || format == F::FMT_B8G8R8;
}

bool KyDevImageConverter::CanConvertPixelData(const KyPixelFormat& source, const KyPixelFormat& destination) {
    // The order of the tests matters: each early return decides the pair for good, and the later
    // tests count on what the earlier ones have excluded.
    if (source == destination) return true;
    if (destination.IsCompressed()) return false;
    // These two big-endian targets are accepted ahead of the byte order test further down, which
    // would otherwise refuse a little-endian source.
    if (source == F::FMT_R8G8B8 && destination == F::FMT_B5G6R5_BE) return true;
    if (source.m_kind == F::KIND_RGBA && (source.m_bitsPerPixel == 16 || source.m_bitsPerPixel == 32) &&
        destination == F::FMT_B4G4R4A3_BE)
        return true;
    // Formats that differ in nothing but byte order and layout need no channel conversion. Of
    // differing layouts, only modes 0 and 3 may stand in for one another.
    const uint32_t apartFromOrder = F::kMatchAll & ~(F::kMatchEndian | F::kMatchLayout);
    if (source.MatchesMasked(destination, apartFromOrder)) {
        const uint32_t a = source.m_layoutMode, b = destination.m_layoutMode;
        return a == b || (a == 0 && b == 3) || (a == 3 && b == 0);
    }
    // From here on the channels themselves differ, and a byte swap is not combined with a channel
    // conversion.
    if (source.IsLittleEndian() != destination.IsLittleEndian()) return false;
    // A 24-bit target must have green in the middle byte and red in either outer one, which leaves
    // RGB and BGR order.
    if (destination.m_bitsPerPixel == 24 &&
        (destination.GetMask(F::ROLE_GREEN) != 0x00FF00 ||
         (destination.GetMask(F::ROLE_RED) != 0x0000FF && destination.GetMask(F::ROLE_RED) != 0xFF0000)))
        return false;
    const bool colourDestination = destination.IsColour();
    const bool bumpDestination = destination.IsBump() && destination.IsPackable();
    // 4-bit palettes expand to 24 or 32-bit colour only, whereas the 8-bit ones below accept any
    // packable colour target.
    if (source == F::FMT_P4 || source == F::FMT_P4A)
        return (colourDestination && (destination.m_bitsPerPixel == 24 || destination.m_bitsPerPixel == 32)) ||
               destination == F::FMT_P4 || destination == F::FMT_P4A;
    if (source == F::FMT_P8 || source == F::FMT_P8A)
        return (colourDestination && destination.IsPackable()) || destination == F::FMT_P8 || destination == F::FMT_P8A;
    if (source == F::FMT_R8G8B8 || source == F::FMT_R8G8B8A8 || source.IsCompressed())
        return (colourDestination && destination.IsPackable()) || bumpDestination;
    if (source == F::FMT_U8V8 || source == F::FMT_U8V8L8X8 || source == F::FMT_U8V8L8X8_WII) return bumpDestination;
    if (source == F::FMT_R5G5B5A1 || source == F::FMT_B5G5R5A1) {
        // The target must be 16-bit with alpha in the top bit and green in the middle five; red
        // and blue may sit at either end, so keeping or exchanging them are both allowed.
        const uint32_t red = destination.GetMask(F::ROLE_RED), blue = destination.GetMask(F::ROLE_BLUE);
        return destination.m_bitsPerPixel == 16 && destination.GetMask(F::ROLE_ALPHA) == 0x8000 &&
               destination.GetMask(F::ROLE_GREEN) == 0x03E0 &&
               ((red == 0x001F && blue == 0x7C00) || (red == 0x7C00 && blue == 0x001F));
    }
    // The three 32-bit colour orders convert freely among themselves, since only whole bytes
    // change places.
    auto trio = [](const F& f) { return f == F::FMT_B8G8R8A8 || f == F::FMT_A8R8G8B8 || f == F::FMT_R8G8B8A8; };
    return trio(source) && trio(destination);
}

KyPointer<KyPixelData> KyDevImageConverter::ConvertPixelData(KyPixelData& source, const KyPixelFormat& destination,
                                                             KyPixelData* existing, bool mipmap) {
    // The working pointer starts on the source itself and is replaced by a new image when a step
    // makes one, so the source is not altered unless it is also the destination.
    KyPointer<KyPixelData> working = &source;
    const F& format = source.GetPixelFormat();
    // 1. Byte order.
    const bool packsItself = (format == F::FMT_R8G8B8 && destination == F::FMT_B5G6R5_BE) ||
                             (format.m_kind == F::KIND_RGBA &&
                              (format.m_bitsPerPixel == 16 || format.m_bitsPerPixel == 32) &&
                              destination == F::FMT_B4G4R4A3_BE);
    bool swap = false;
    if (packsItself) {
        // For these targets the byte orders are not compared. A swap is needed only where a
        // channel straddles two bytes, as in a 5-6-5 layout; with 8-bit channels the bytes are
        // already in place.
        swap = ChannelsCrossBytes(format);
    } else if (format.IsLittleEndian() != destination.IsLittleEndian()) {
        // The same rule as in CanConvertPixelData: a differing byte order is accepted only if the
        // formats otherwise match.
        if (!format.MatchesMasked(destination, F::kMatchAll & ~(F::kMatchEndian | F::kMatchLayout))) return nullptr;
        swap = true;
    }
    if (swap) {
        // The swap changes pixels in place, so it is done on a copy to spare the caller's source.
        // When the source was also given as the destination, it may be overwritten and no copy is
        // made.
        if (existing != &source) {
            working = new (std::nothrow) KyPixelData(source);
            if (!working || !working->IsValid()) return nullptr;
        }
        if (!working->SwapEndianness()) return nullptr;
    }
    // 2. Decompression.
    if (working->GetPixelFormat().IsCompressed() && destination.m_kind != working->GetPixelFormat().m_kind) {
        // Block-compressed texels cannot be filtered or converted row by row, so this must precede
        // the steps below. Data staying in the same compressed kind is passed through as it is.
        working = KyDxtDecoder().Decompress(*working);
        if (!working) return nullptr;
    }
    // 3. Mipmaps.
    if (mipmap && working->GetNumMipmapLevels() == 1 && IsPowerOfTwo(working->GetWidth(0)) &&
        IsPowerOfTwo(working->GetHeight(0)) && (destination.IsColour() || destination.IsBump())) {
        // Mipmaps come before the bump step so that heights are averaged rather than slopes; each
        // level's slopes are then taken from its own heights. Without a chain the conversion goes
        // on with the single level.
        KyPointer<KyPixelData> chain = GenerateMipmaps(*working, nullptr);
        if (chain) working = chain;
    }
    // 4. Into the existing destination.
    if (existing != nullptr && existing->GetPixelFormat() == destination &&
        (!mipmap || existing->GetNumMipmapLevels() > 1)) {
        // Happens when the source was its own destination and already has the wanted format,
        // perhaps after the swap above; nothing is left to convert.
        if (existing == working.Get()) return existing;
        // If the existing data cannot take the levels, control falls through and a new image is
        // tried instead of failing here.
        if (ConvertLevels(*existing, *working, -1)) {
            existing->MarkAsChanged();
            return existing;
        }
    }
    // 5. Bump maps from heights.
    if (destination.IsBump()) {
        // ConvertToBumpMap returns null for sources that are not 8-bit RGB or RGBA, such as ones
        // that already are bump maps; those go to ConvertLevels unchanged.
        KyPointer<KyPixelData> bump = ConvertToBumpMap(*working, destination);
        if (bump) working = bump;
    }
    // 6. A new pixel data.
    KyPointer<KyPixelData> result = KyPixelData::Create(working->GetWidth(0), working->GetHeight(0), destination,
                                                        working->GetNumMipmapLevels(), working->GetFaces());
    if (!result || !ConvertLevels(*result, *working, -1)) return nullptr;
    return result;
}

// =====================================================================
// [SECTION] Mipmaps and bump maps
// =====================================================================

KyPointer<KyPixelData> KyDevImageConverter::GenerateMipmaps(KyPixelData& source, KyPixelData* existing) {
    // Averaging needs whole-byte channels, and palette indices cannot be averaged at all, so the
    // chain is always built as RGB or RGBA, whatever standard format the source has.
    const F* working = nullptr;
    if (IsOpaqueStandardFormat(source.GetPixelFormat())) working = &F::FMT_R8G8B8;
    else if (IsAlphaStandardFormat(source.GetPixelFormat())) working = &F::FMT_R8G8B8A8;
    else return nullptr;
    KyPointer<KyPixelData> result;
    // Existing data is reused only if format, faces and top size agree and it has a second level
    // to fill; otherwise a new chain is created and the existing data stays untouched.
    if (existing != nullptr && existing->GetPixelFormat() == *working && existing->GetNumMipmapLevels() >= 2 &&
        existing->GetFaces() == source.GetFaces() && existing->GetWidth(0) == source.GetWidth(0) &&
        existing->GetHeight(0) == source.GetHeight(0))
        result = existing;
    else
        result = KyPixelData::Create(source.GetWidth(0), source.GetHeight(0), *working, 0, source.GetFaces());
    if (!result) return nullptr;
    // Just the top level is taken from the source, as the loop computes the others. If the source
    // is its own destination, that level is already in place.
    if (result.Get() != &source && !ConvertLevels(*result, source, 0)) return nullptr;
    const uint32_t stride = working->m_bitsPerPixel / 8;
    for (uint32_t face = 0; face < result->GetFaces(); ++face) {
        for (uint32_t level = 1; level < result->GetNumMipmapLevels(); ++level) {
            const uint32_t pw = result->GetWidth(level - 1), ph = result->GetHeight(level - 1);
            const uint32_t w = result->GetWidth(level), h = result->GetHeight(level);
            // Each level is filtered from the one directly above it, so levels must be filled in
            // ascending order.
            const uint8_t* above = result->GetPixels(level - 1, face);
            uint8_t* out = result->GetPixels(level, face);
            // Coordinates past the edge are clamped to the last column or row, so the 2x + 1 and
            // 2y + 1 lookups stay inside the upper level.
            auto at = [&](uint32_t x, uint32_t y) {
                return above + (size_t{std::min(y, ph - 1)} * pw + std::min(x, pw - 1)) * stride;
            };
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x, out += stride) {
                    for (uint32_t c = 0; c < stride; ++c) {
                        // A level one texel wide or high has no second neighbour in that
                        // direction, so two texels are averaged instead of four. Sums are formed
                        // as int and cut down: 10 and 21 give 15, and 10, 20, 30 and 41 give 101
                        // >> 2 = 25.
                        if (pw == 1) out[c] = static_cast<uint8_t>((at(0, 2 * y)[c] + at(0, 2 * y + 1)[c]) >> 1);
                        else if (ph == 1) out[c] = static_cast<uint8_t>((at(2 * x, 0)[c] + at(2 * x + 1, 0)[c]) >> 1);
                        else
                            out[c] = static_cast<uint8_t>((at(2 * x, 2 * y)[c] + at(2 * x + 1, 2 * y)[c] +
                                                           at(2 * x, 2 * y + 1)[c] + at(2 * x + 1, 2 * y + 1)[c]) >>
                                                          2);
                    }
                }
            }
        }
    }
    result->MarkAsChanged();
    return result;
}

KyPointer<KyPixelData> KyDevImageConverter::ConvertToBumpMap(const KyPixelData& heights,
                                                             const KyPixelFormat& destination) {
    const F& format = heights.GetPixelFormat();
    // The result may differ from the destination: it is one of three byte-wise bump formats, and
    // the caller converts it further. RGBA always gets a four-byte format; RGB does so only if the
    // destination carries luma, and becomes U8V8 otherwise.
    const bool lumaDestination =
        destination.m_kind == F::KIND_BUMP_LUMA || destination.m_kind == F::KIND_BUMP_LUMA_WII;
    const F* result = nullptr;
    if (format == F::FMT_R8G8B8A8 || (format == F::FMT_R8G8B8 && lumaDestination))
        result = destination == F::FMT_U8V8L8X8_WII ? &F::FMT_U8V8L8X8_WII : &F::FMT_U8V8L8X8;
    else if (format == F::FMT_R8G8B8)
        result = &F::FMT_U8V8;
    else
        return nullptr;
    KyPointer<KyPixelData> bump = KyPixelData::Create(heights.GetWidth(0), heights.GetHeight(0), *result,
                                                      heights.GetNumMipmapLevels(), heights.GetFaces());
    // The loops below index both images by the same level number, so the level counts must agree.
    if (!bump || bump->GetNumMipmapLevels() != heights.GetNumMipmapLevels()) return nullptr;
    const uint32_t inStride = format.m_bitsPerPixel / 8, outStride = result->m_bitsPerPixel / 8;
    for (uint32_t face = 0; face < heights.GetFaces(); ++face) {
        for (uint32_t level = 0; level < heights.GetNumMipmapLevels(); ++level) {
            const uint32_t w = heights.GetWidth(level), h = heights.GetHeight(level);
            // Ensures that the reads below stay within the source level and that the output
            // pointer, which simply runs on, matches the rows of the new image.
            if (bump->GetWidth(level) != w || bump->GetHeight(level) != h ||
                heights.GetSizeInBytes(level) < uint64_t{w} * h * inStride)
                return nullptr;
            const uint8_t* in = heights.GetPixels(level, face);
            uint8_t* out = bump->GetPixels(level, face);
            // The first byte of a texel serves as its height; the second and third are not used.
            auto height = [&](uint32_t x, uint32_t y) { return in[(size_t{y} * w + x) * inStride]; };
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x, out += outStride) {
                    const uint8_t here = height(x, y);
                    uint8_t u = 0, v = 0;
                    // The slope is the step to the next texel; the last column repeats the step
                    // from its left neighbour, and a single column is flat. Heights 10, 14, 9 give
                    // 4, -5, -5, and -5 is stored as the byte 251.
                    if (w > 1) u = static_cast<uint8_t>(x + 1 < w ? height(x + 1, y) - here : here - height(x - 1, y));
                    // The same along the column, with the last row looking up instead of down.
                    if (h > 1) v = static_cast<uint8_t>(y + 1 < h ? height(x, y + 1) - here : here - height(x, y - 1));
                    out[0] = u;
                    out[1] = v;
                    if (outStride == 4) {
                        const uint8_t* texel = in + (size_t{y} * w + x) * inStride;
                        // The third byte takes the source's alpha, or full 255 where there is
                        // none, and the fourth carries the height itself.
                        out[2] = inStride == 4 ? texel[3] : 255;
                        out[3] = texel[0];
                        if (*result == F::FMT_U8V8L8X8_WII) {
                            // The four bytes are copied first because the reordering overwrites
                            // positions it still has to read. Subtracting 128 turns a signed slope
                            // into an offset one: 0 becomes 128, 4 becomes 132 and 251 (-5)
                            // becomes 123. The third byte, taken from alpha, is dropped in this
                            // layout.
                            const uint8_t b[4] = {out[0], out[1], out[2], out[3]};
                            out[0] = b[3];
                            out[1] = 255;
                            out[2] = static_cast<uint8_t>(b[1] - 128);
                            out[3] = static_cast<uint8_t>(b[0] - 128);
                        }
                    }
                }
            }
        }
    }
    return bump;
}

// =====================================================================
// [SECTION] Level files and platforms
// =====================================================================

KyPointer<KyPixelData> KyDevImageConverter::ReadMipmapFiles(const char* const* names, uint32_t levels,
                                                            KyPixelData* level0) {
    // The array must hold at least as many names as there are levels; a null among them fails the
    // whole call.
    if (names == nullptr || names[0] == nullptr || levels == 0) return nullptr;
    KyImageHeader header;
    // The first file's header fixes size and format for the chain, so that file is needed even
    // when level 0 is passed in.
    if (!ReadImageHeader(names[0], header) || header.faces != 1) return nullptr;
    KyPointer<KyPixelData> result = KyPixelData::Create(header.width, header.height, header.format, levels, 1);
    // Create may give a different number of levels than requested; anything but the exact number
    // is refused, since the loop writes to every one.
    if (!result || result->GetNumMipmapLevels() != levels) return nullptr;
    for (uint32_t i = 0; i < levels; ++i) {
        if (names[i] == nullptr) return nullptr;
        // Passing level 0 saves reading the first file a second time; the other levels always come
        // from their files.
        KyPointer<KyPixelData> file = i == 0 && level0 != nullptr ? KyPointer<KyPixelData>(level0)
                                                                  : ReadImageFile(names[i], nullptr);
        // File i supplies its own top level as level i of the result. For a 256 x 256 chain, the
        // second file has to match the byte size of the 128 x 128 level, which also keeps the copy
        // below in bounds.
        if (!file || file->GetSizeInBytes(0) != result->GetSizeInBytes(i))
            return nullptr;
        std::memcpy(result->GetPixels(i, 0), file->GetPixels(0, 0), result->GetSizeInBytes(i));
        // One palette serves all levels and comes from the first file. It is copied, so the result
        // does not share it with the image it was read from.
        if (i == 0 && file->GetPalette() != nullptr)
            result->SetPalette(new (std::nothrow) KyPalette(*file->GetPalette()));
    }
    return result;
}

KyPointer<KyPixelData> KyDevImageConverter::ConvertForPlatform(uint32_t platform,
                                                               const FormatPreferences& preferences,
                                                               KyPixelData& source, const KyPixelFormat& hint) {
    // The choice rests on the platform, the preferences, the source's format and the caller's
    // hint; null means that no format was found.
    const F* target = FindPlatformFormat(platform, preferences, source.GetPixelFormat(), hint);
    if (target == nullptr) return nullptr;
    // A source already in the chosen format is returned itself, not a copy, so changes made
    // through the result then reach the source.
    if (target == &source.GetPixelFormat() || *target == source.GetPixelFormat()) return &source;
    if (!CanConvertPixelData(source.GetPixelFormat(), *target)) return nullptr;
    // The new image keeps the source's level and face counts. This path goes directly to
    // ConvertLevels, so no mipmaps are added and no bump map is derived from heights, as
    // ConvertPixelData would do.
    KyPointer<KyPixelData> result = KyPixelData::Create(source.GetWidth(0), source.GetHeight(0), *target,
                                                        source.GetNumMipmapLevels(), source.GetFaces());
    if (!result || !ConvertLevels(*result, source, -1)) return nullptr;
    return result;
}
