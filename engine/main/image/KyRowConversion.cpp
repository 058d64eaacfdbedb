// KyDevImageConverter::ConvertLevels: which row converter a pair of formats
// takes, and the converters. Every packing converter works on channel
// tables: a source channel is ((word & mask) >> shift) widened to 8 bits by
// zero low bits (a 5-bit 31 is 248); it is stored narrowed and shifted into
// the destination's mask. Palette converters pack every palette entry once
// and then map indices; an index past a short palette reads opaque black.
#include <algorithm>
#include <cstring>

#include "engine/main/image/KyDevImageConverter.h"

namespace {

using F = KyPixelFormat;

// None refuses the pair. PaletteLookup expands indices to colours, the add and drop kinds keep the
// indices and replace the palette, and Pack goes through channel tables.
enum class RowKind { None, PaletteLookup, PaletteAddAlpha, PaletteDropAlpha, Pack };

// The three 32-bit orders that convert freely among themselves.
bool IsTrio(const F& f) { return f == F::FMT_B8G8R8A8 || f == F::FMT_A8R8G8B8 || f == F::FMT_R8G8B8A8; }

// The allowed pairs, tested in order. Palettized sources must be settled first, since the later
// width and colour tests would turn them away. A pair that matches no rule is refused rather than
// converted approximately.
RowKind Choose(const F& source, const F& destination, bool hasPalette) {
    const bool colour = destination.IsColour();
    const uint32_t bits = destination.m_bitsPerPixel;
    if (source == F::FMT_P4 || source == F::FMT_P4A || source == F::FMT_P8 || source == F::FMT_P8A) {
        if (!hasPalette) return RowKind::None;
        const bool four = source.m_bitsPerPixel == 4;
        // 4-bit palettes expand to 24 or 32 bits only; 8-bit ones may also go to 16.
        if (colour && (bits == 24 || bits == 32 || (!four && bits == 16))) return RowKind::PaletteLookup;
        // The index width must match on both sides, because the index bytes are copied as they
        // are. P4 to P8A is therefore refused.
        if (source == F::FMT_P4 && destination == F::FMT_P4A) return RowKind::PaletteAddAlpha;
        if (source == F::FMT_P8 && destination == F::FMT_P8A) return RowKind::PaletteAddAlpha;
        if (source == F::FMT_P4A && destination == F::FMT_P4) return RowKind::PaletteDropAlpha;
        if (source == F::FMT_P8A && destination == F::FMT_P8) return RowKind::PaletteDropAlpha;
        return RowKind::None;
    }
    if (source.IsCompressed() || destination.IsCompressed() || destination.IsPalettized()) return RowKind::None;
    // Past this point both texels are 2, 3 or 4 bytes, which is what lets ChannelTable hold a
    // texel in one 32-bit word.
    if (!source.IsPackable() || !destination.IsPackable()) return RowKind::None;
    // Bump sources go only to bump destinations, so both tables give their slots the same meaning.
    if (source == F::FMT_U8V8 || source == F::FMT_U8V8L8X8 || source == F::FMT_U8V8L8X8_WII)
        return destination.IsBump() && bits != 24 ? RowKind::Pack : RowKind::None;
    if (!source.IsColour() || !colour) return RowKind::None;
    const bool sourceAlpha = source.GetBits(F::ROLE_ALPHA) != 0, destinationAlpha = destination.GetBits(F::ROLE_ALPHA) != 0;
    // These two sources may go to any colour destination of packable width, even one without
    // alpha.
    if (source == F::FMT_R8G8B8 || source == F::FMT_R8G8B8A8) return RowKind::Pack;
    if (IsTrio(source) && IsTrio(destination)) return RowKind::Pack;
    if (source.m_kind == F::KIND_RGBA && destination == F::FMT_B4G4R4A3_BE) return RowKind::Pack;
    if ((source == F::FMT_R5G5B5A1 && destination == F::FMT_B5G5R5A1) ||
        (source == F::FMT_B5G5R5A1 && destination == F::FMT_R5G5B5A1))
        return RowKind::Pack;
    if (destination == F::FMT_R8G8B8A8 || destination == F::FMT_R8G8B8) return RowKind::Pack;
    // Remaining 16-bit pairs pass only when neither side has alpha: B5G6R5 to its big-endian form
    // is accepted, B4G4R4A4 to B5G6R5 is not.
    if (source.m_bitsPerPixel == 16 && bits == 16 && !sourceAlpha && !destinationAlpha) return RowKind::Pack;
    return RowKind::None;
}

// Where each of four slots lies in a texel word read little-endian.
struct ChannelTable {
    // A zero mask marks a slot the format lacks; Get then returns -1 and Put returns 0. Slots are
    // red, green, blue, alpha, or for bump formats du, dv, luminance and extra.
    uint32_t mask[4] = {};
    uint32_t shift[4] = {};
    int32_t bits[4] = {};
    bool bigEndian = false;  // the word's bytes are swapped as a whole
    uint32_t bytes = 0;

    explicit ChannelTable(const F& format) {
        // Big-endian formats are handled as their little-endian twin whose
        // whole word is byte-swapped.
        F twin = format;
        // Masks and shifts must describe the unswapped word, because Read and Write do the
        // swapping. Leaving the format big-endian here could apply the byte order twice.
        twin.SetLittleEndian(true);
        bigEndian = !format.IsLittleEndian();
        bytes = format.m_bitsPerPixel / 8;
        const bool bump = format.IsBump();
        const uint32_t roles[4] = {bump ? F::ROLE_DU : F::ROLE_RED, bump ? F::ROLE_DV : F::ROLE_GREEN,
                                   bump ? F::ROLE_LUMINANCE : F::ROLE_BLUE, bump ? F::ROLE_BUMP_EXTRA : F::ROLE_ALPHA};
        for (int i = 0; i < 4; ++i) {
            mask[i] = twin.GetMask(roles[i]);
            if (mask[i] == 0) continue;
            shift[i] = twin.GetShift(roles[i]);
            bits[i] = static_cast<int32_t>(twin.GetBits(roles[i]));
            // Shifting a 32-bit value by 32 or more is undefined in C++, so a channel beyond the
            // word is treated as absent.
            if (shift[i] >= 32) mask[i] = 0;
        }
    }
    // Built byte by byte, so neither alignment nor the host's byte order matters. Bytes 12 34
    // (hex) read as 0x3412 little-endian and 0x1234 big-endian.
    uint32_t Read(const uint8_t* texel) const {
        uint32_t word = 0;
        for (uint32_t b = 0; b < bytes; ++b) word |= uint32_t{texel[b]} << (8 * (bigEndian ? bytes - 1 - b : b));
        return word;
    }
    // The inverse of Read with the same byte order; word bits above the texel's size are dropped.
    void Write(uint32_t word, uint8_t* texel) const {
        for (uint32_t b = 0; b < bytes; ++b) texel[b] = static_cast<uint8_t>(word >> (8 * (bigEndian ? bytes - 1 - b : b)));
    }
    // The slot's value in 8 bits; -1 when the format has no such slot.
    int32_t Get(uint32_t word, int slot) const {
        if (mask[slot] == 0) return -1;
        const uint32_t value = (word & mask[slot]) >> shift[slot];
        // Wider channels lose low bits (10-bit 1023 gives 255) and narrower ones gain zeros, so a
        // 1-bit 1 reads as 128, not 255.
        return static_cast<int32_t>(bits[slot] >= 8 ? value >> (bits[slot] - 8) : (value << (8 - bits[slot])) & 0xFF);
    }
    // Expects a value of 0 to 255. A 248 narrows to 31 in 5 bits and to 62 in 6 bits. The final
    // mask keeps a channel from spilling into its neighbours.
    uint32_t Put(uint32_t value, int slot) const {
        if (mask[slot] == 0) return 0;
        const uint32_t narrowed = bits[slot] >= 8 ? value << (bits[slot] - 8) : value >> (8 - bits[slot]);
        return (narrowed << shift[slot]) & mask[slot];
    }
};

// A palette entry as the four slot values; entries past the palette read
// opaque black.
void EntrySlots(const KyPalette* palette, uint32_t index, bool useAlpha, uint32_t slots[4]) {
    // The bounds check lets callers run through all 16 or 256 indices whatever the palette's real
    // length.
    if (palette != nullptr && index < palette->GetEntryCount()) {
        const KyPalette::Entry& entry = palette->GetEntries()[index];
        slots[0] = entry.red;
        slots[1] = entry.green;
        slots[2] = entry.blue;
        slots[3] = useAlpha ? entry.alpha : 255;
    } else {
        slots[0] = slots[1] = slots[2] = 0;
        slots[3] = 255;
    }
}

}  // namespace

// Converts one level, or with a negative level all of the destination's levels. Every false return
// comes before the destination is touched, so a refused conversion leaves it as it was; keep new
// checks ahead of the first write.
bool KyDevImageConverter::ConvertLevels(KyPixelData& destination, const KyPixelData& source, int32_t level) {
    if (destination.GetWidth(0) != source.GetWidth(0) || destination.GetHeight(0) != source.GetHeight(0) ||
        destination.GetFaces() != source.GetFaces())
        return false;
    uint32_t first = 0, last = 0;
    if (level < 0) {
        // The source may have more levels than the destination; the surplus is ignored.
        if (source.GetNumMipmapLevels() < destination.GetNumMipmapLevels()) return false;
        last = destination.GetNumMipmapLevels();
    } else {
        if (static_cast<uint32_t>(level) >= destination.GetNumMipmapLevels() ||
            static_cast<uint32_t>(level) >= source.GetNumMipmapLevels())
            return false;
        first = static_cast<uint32_t>(level);
        last = first + 1;
    }
    // Equal base sizes do not prove equal levels, and the loops below use the source's dimensions
    // for both sides.
    for (uint32_t l = first; l < last; ++l)
        if (destination.GetWidth(l) != source.GetWidth(l) || destination.GetHeight(l) != source.GetHeight(l))
            return false;
    const F& from = source.GetPixelFormat();
    const F& to = destination.GetPixelFormat();
    KyPalette* palette = source.GetPalette();

    // Must come before the compressed test and Choose: a plain copy also serves DXT and float
    // formats, which have no row converter. Equality ignores the sRGB byte, so formats differing
    // only there are copied too.
    if (from == to) {
        for (uint32_t face = 0; face < source.GetFaces(); ++face)
            for (uint32_t l = first; l < last; ++l)
                std::memcpy(destination.GetPixels(l, face), source.GetPixels(l, face),
                            std::min(destination.GetSizeInBytes(l), source.GetSizeInBytes(l)));
        // The destination ends up with a palette of its own, not a pointer to the source's. If it
        // already has one, that object is kept and overwritten.
        if (palette == nullptr) destination.SetPalette(nullptr);
        else if (destination.GetPalette() != nullptr) *destination.GetPalette() = *palette;
        else destination.SetPalette(new (std::nothrow) KyPalette(*palette));
        destination.MarkAsChanged();
        return true;
    }
    // Nothing here encodes blocks, so a compressed destination works only through the copy above.
    if (to.IsCompressed()) return false;
    if (to.m_bitsPerPixel == 24 && !(to == F::FMT_R8G8B8 || to == F::FMT_B8G8R8)) return false;
    const RowKind kind = Choose(from, to, palette != nullptr);
    if (kind == RowKind::None) return false;

    // Every level must hold the texels its size says, on both sides.
    for (uint32_t l = first; l < last; ++l) {
        const uint32_t w = source.GetWidth(l), h = source.GetHeight(l);
        if (source.GetSizeInBytes(l) < KyPixelData::GetLevelSize(from, w, h) ||
            destination.GetSizeInBytes(l) < KyPixelData::GetLevelSize(to, w, h))
            return false;
    }

    // The indices stay valid because both sides have the same index width, so only the palette is
    // rebuilt.
    if (kind == RowKind::PaletteAddAlpha || kind == RowKind::PaletteDropAlpha) {
        // Dropping alpha yields a full palette of 16 or 256 entries even from a shorter one; the
        // added entries are opaque black.
        const uint32_t count = from.m_bitsPerPixel == 4 ? 16 : 256;
        KyPalette::Entry entries[256];
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t slots[4];
            EntrySlots(palette, i, true, slots);
            entries[i] = {static_cast<uint8_t>(slots[0]), static_cast<uint8_t>(slots[1]), static_cast<uint8_t>(slots[2]),
                          static_cast<uint8_t>(slots[3])};
        }
        KyPalette* copy = nullptr;
        if (kind == RowKind::PaletteAddAlpha) {
            // The copied palette keeps its alphas; entry 0 becomes opaque.
            copy = new (std::nothrow) KyPalette(*palette);
            if (copy != nullptr && copy->GetEntryCount() > 0) copy->GetEntries()[0].alpha = 255;
            if (copy != nullptr) copy->SetHasAlpha(true);
        } else {
            for (uint32_t i = 0; i < count; ++i) entries[i].alpha = 255;
            copy = new (std::nothrow) KyPalette(false, count, entries);
        }
        // Tested before SetPalette, so a failed allocation leaves the destination's palette and
        // pixels alone.
        if (copy == nullptr) return false;
        destination.SetPalette(copy);
        for (uint32_t face = 0; face < source.GetFaces(); ++face)
            for (uint32_t l = first; l < last; ++l)
                std::memcpy(destination.GetPixels(l, face), source.GetPixels(l, face),
                            static_cast<size_t>(KyPixelData::GetLevelSize(from, source.GetWidth(l), source.GetHeight(l))));
        destination.MarkAsChanged();
        return true;
    }

    const ChannelTable out(to);
    if (kind == RowKind::PaletteLookup) {
        const bool four = from.m_bitsPerPixel == 4;
        const bool useAlpha = from.m_kind == F::KIND_PALETTE_ALPHA;
        // Each entry is narrowed and packed once, leaving one table read per texel. The index
        // cannot overrun: it is masked to 15 for 4-bit sources and is a single byte otherwise.
        uint32_t table[256];
        for (uint32_t i = 0; i < (four ? 16u : 256u); ++i) {
            uint32_t slots[4];
            EntrySlots(palette, i, useAlpha, slots);
            table[i] = out.Put(slots[0], 0) | out.Put(slots[1], 1) | out.Put(slots[2], 2) | out.Put(slots[3], 3);
        }
        for (uint32_t face = 0; face < source.GetFaces(); ++face) {
            for (uint32_t l = first; l < last; ++l) {
                const uint32_t w = source.GetWidth(l), h = source.GetHeight(l);
                const uint8_t* in = source.GetPixels(l, face);
                uint8_t* texel = destination.GetPixels(l, face);
                for (uint32_t y = 0; y < h; ++y) {
                    // 4-bit rows start on a whole byte: a width of 5 takes (5 + 1) / 2 = 3 bytes
                    // and leaves the last low nibble unused. Destination rows follow each other
                    // without padding.
                    const uint8_t* row = in + (four ? size_t{y} * ((w + 1) / 2) : size_t{y} * w);
                    for (uint32_t x = 0; x < w; ++x, texel += out.bytes) {
                        // Two indices a byte, the high nibble first.
                        const uint32_t index = four ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15 : row[x];
                        out.Write(table[index], texel);
                    }
                }
            }
        }
        destination.MarkAsChanged();
        return true;
    }

    const ChannelTable in(from);
    const bool sourceBump = from.IsBump();
    // One-bit alpha needs special care here: a set bit reads as 128, which narrows to 4 of 7 in
    // three bits and would look half transparent. The loop replaces it with 0xE0, which narrows to
    // 7, and leaves 0 alone.
    const bool threeBitAlpha = to == F::FMT_B4G4R4A3_BE && from.GetBits(F::ROLE_ALPHA) == 1;
    for (uint32_t face = 0; face < source.GetFaces(); ++face) {
        for (uint32_t l = first; l < last; ++l) {
            // Packable levels are one unbroken run of texels, so rows need no handling. Widening
            // to size_t first keeps the product from wrapping at 32 bits.
            const size_t count = size_t{source.GetWidth(l)} * source.GetHeight(l);
            const uint8_t* src = source.GetPixels(l, face);
            uint8_t* dst = destination.GetPixels(l, face);
            for (size_t i = 0; i < count; ++i, src += in.bytes, dst += out.bytes) {
                // Traced for white in B5G6R5 going to R8G8B8A8: red 31 becomes 248, green 63
                // becomes 252, blue 31 becomes 248, and the missing alpha becomes 255.
                const uint32_t word = in.Read(src);
                uint32_t packed = 0;
                for (int slot = 0; slot < 4; ++slot) {
                    int32_t value = in.Get(word, slot);
                    // A missing alpha is opaque; bump sources without luminance
                    // give full luminance.
                    if (value < 0) value = (slot == 3 && !sourceBump) || (slot == 2 && sourceBump) ? 255 : 0;
                    if (slot == 3 && threeBitAlpha && value != 0) value = 0xE0;
                    // Slots the destination lacks add nothing, so surplus source channels simply
                    // drop out.
                    packed |= out.Put(static_cast<uint32_t>(value), slot);
                }
                out.Write(packed, dst);
            }
        }
    }
    destination.MarkAsChanged();
    return true;
}
