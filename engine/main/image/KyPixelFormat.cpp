// Pixel formats: comparison, channel positions, the mask and old-file forms,
// the scene-graph record and the standard formats.
#include "engine/main/image/KyPixelFormat.h"

#include <algorithm>
#include <bit>

#include "engine/main/stream/KyStream.h"

namespace {

using F = KyPixelFormat;
using C = KyPixelFormat::Channel;

// Big-endian is simply the absence of the flag. Channel lists are written the same way for both
// orders; GetShift and GetMask apply the difference.
constexpr uint8_t kLE = F::kFlagLittleEndian;
constexpr uint8_t kBE = 0;

constexpr C Unorm(uint32_t role, uint8_t bits) { return {role, F::VALUE_UNORM, bits, false}; }
// Keeps the UNORM value type and differs from Unorm only in the signed flag, so code that looks at
// the value type alone cannot tell them apart.
constexpr C Signed(uint32_t role, uint8_t bits) { return {role, F::VALUE_UNORM, bits, true}; }
constexpr C Half(uint32_t role) { return {role, F::VALUE_HALF, 16, true}; }
// The width is a parameter because FMT_R10G10B10A2_SF uses floats of 10 bits.
constexpr C Float(uint32_t role, uint8_t bits = 32) { return {role, F::VALUE_FLOAT, bits, true}; }
constexpr C Index(uint8_t bits) { return {F::ROLE_PALETTE_INDEX, F::VALUE_INDEX, bits, false}; }
// A block has no bits per channel, so GetMask answers 0 for it.
constexpr C Block() { return {F::ROLE_BLOCK, F::VALUE_BLOCK, 0, false}; }

constexpr uint32_t R = F::ROLE_RED, G = F::ROLE_GREEN, B = F::ROLE_BLUE, A = F::ROLE_ALPHA;

// Files before these versions hold the older forms of the record.
constexpr uint32_t kVersionNewRecord = 0x0A030003;  // 10.3.0.3
// From this version on a record carries the sRGB byte, and the signed flag stored with each
// channel is used. Each byte of the number is one part of the version: 0x14 is 20.
constexpr uint32_t kVersionSRGB = 0x14030004;       // 20.3.0.4

}  // namespace

// ---- Standard formats
const F F::FMT_P4(kLE, 4, KIND_PALETTE, Index(4));
// Same index channel as FMT_P4; the kind alone says that the palette's alpha counts.
const F F::FMT_P4A(kLE, 4, KIND_PALETTE_ALPHA, Index(4));
const F F::FMT_P8(kLE, 8, KIND_PALETTE, Index(8));
const F F::FMT_P8A(kLE, 8, KIND_PALETTE_ALPHA, Index(8));
// The arguments are flags, bits per pixel, kind, then channels from the lowest bits up. Here red
// has shift 0 and alpha shift 24 when the flag agrees with the machine's byte order.
const F F::FMT_R8G8B8A8(kLE, 32, KIND_RGBA, Unorm(R, 8), Unorm(G, 8), Unorm(B, 8), Unorm(A, 8));
const F F::FMT_R8G8B8(kLE, 24, KIND_RGB, Unorm(R, 8), Unorm(G, 8), Unorm(B, 8));
const F F::FMT_R5G5B5A1(kLE, 16, KIND_RGBA, Unorm(R, 5), Unorm(G, 5), Unorm(B, 5), Unorm(A, 1));
const F F::FMT_B5G5R5A1(kLE, 16, KIND_RGBA, Unorm(B, 5), Unorm(G, 5), Unorm(R, 5), Unorm(A, 1));
// The channels fill 15 of the 16 bits. The top bit belongs to no channel, and alpha sits at shift
// 12.
const F F::FMT_B4G4R4A3(kLE, 16, KIND_RGBA, Unorm(B, 4), Unorm(G, 4), Unorm(R, 4), Unorm(A, 3));
const F F::FMT_U8V8(kLE, 16, KIND_BUMP, Signed(ROLE_DU, 8), Signed(ROLE_DV, 8));
const F F::FMT_U8V8L8X8(kLE, 32, KIND_BUMP_LUMA, Signed(ROLE_DU, 8), Signed(ROLE_DV, 8), Unorm(ROLE_LUMINANCE, 8),
                        Unorm(ROLE_FILLER, 8));
// Differs from FMT_U8V8L8X8 in the kind only, so a comparison that leaves out the kind takes the
// two for the same.
const F F::FMT_U8V8L8X8_WII(kLE, 32, KIND_BUMP_LUMA_WII, Signed(ROLE_DU, 8), Signed(ROLE_DV, 8),
                            Unorm(ROLE_LUMINANCE, 8), Unorm(ROLE_FILLER, 8));
// Bits per pixel is 0 for the block formats: KyPixelData derives their sizes from the kind, 8
// bytes a block for DXT1 and 16 for the others.
const F F::FMT_DXT1(kLE, 0, KIND_DXT1, Block());
const F F::FMT_DXT3(kLE, 0, KIND_DXT3, Block());
const F F::FMT_DXT5(kLE, 0, KIND_DXT5, Block());
const F F::FMT_RGBA32F(kLE, 128, KIND_RGBA, Float(R), Float(G), Float(B), Float(A));
const F F::FMT_RGBA16H(kLE, 64, KIND_RGBA, Half(R), Half(G), Half(B), Half(A));
const F F::FMT_RG32F(kLE, 64, KIND_TWO_CHANNEL, Float(R), Float(G));
const F F::FMT_RG16H(kLE, 32, KIND_TWO_CHANNEL, Half(R), Half(G));
const F F::FMT_R32F(kLE, 32, KIND_ONE_CHANNEL, Float(R));
const F F::FMT_R16H(kLE, 16, KIND_ONE_CHANNEL, Half(R));
// The big-endian forms repeat the channels of their little-endian partners and only drop the flag.
const F F::FMT_RGBA32F_BE(kBE, 128, KIND_RGBA, Float(R), Float(G), Float(B), Float(A));
const F F::FMT_RGBA16H_BE(kBE, 64, KIND_RGBA, Half(R), Half(G), Half(B), Half(A));
const F F::FMT_R32F_BE(kBE, 32, KIND_ONE_CHANNEL, Float(R));
const F F::FMT_RG16H_BE(kBE, 32, KIND_TWO_CHANNEL, Half(R), Half(G));
const F F::FMT_RG32F_BE(kBE, 64, KIND_TWO_CHANNEL, Float(R), Float(G));
const F F::FMT_R16H_BE(kBE, 16, KIND_ONE_CHANNEL, Half(R));
const F F::FMT_R8G8B8A8_BE(kBE, 32, KIND_RGBA, Unorm(R, 8), Unorm(G, 8), Unorm(B, 8), Unorm(A, 8));
const F F::FMT_R5G5B5A1_BE(kBE, 16, KIND_RGBA, Unorm(R, 5), Unorm(G, 5), Unorm(B, 5), Unorm(A, 1));
const F F::FMT_B5G5R5A1_BE(kBE, 16, KIND_RGBA, Unorm(B, 5), Unorm(G, 5), Unorm(R, 5), Unorm(A, 1));
const F F::FMT_B5G6R5_BE(kBE, 16, KIND_RGB, Unorm(B, 5), Unorm(G, 6), Unorm(R, 5));
const F F::FMT_B4G4R4A4_BE(kBE, 16, KIND_RGBA, Unorm(B, 4), Unorm(G, 4), Unorm(R, 4), Unorm(A, 4));
const F F::FMT_B4G4R4A3_BE(kBE, 16, KIND_RGBA, Unorm(B, 4), Unorm(G, 4), Unorm(R, 4), Unorm(A, 3));
const F F::FMT_I8(kLE, 8, KIND_ONE_CHANNEL, Unorm(ROLE_INTENSITY, 8));
const F F::FMT_A8(kLE, 8, KIND_ONE_CHANNEL, Unorm(A, 8));
const F F::FMT_I8A8(kLE, 16, KIND_TWO_CHANNEL, Unorm(ROLE_INTENSITY, 8), Unorm(A, 8));
const F F::FMT_I4(kLE, 4, KIND_ONE_CHANNEL, Unorm(ROLE_INTENSITY, 4));
const F F::FMT_I4A4(kLE, 8, KIND_TWO_CHANNEL, Unorm(ROLE_INTENSITY, 4), Unorm(A, 4));
const F F::FMT_B2G3R3X2(kLE, 10, KIND_RGB, Unorm(B, 2), Unorm(G, 3), Unorm(R, 3), Unorm(ROLE_FILLER, 2));
const F F::FMT_B2G3R3A8(kLE, 16, KIND_RGBA, Unorm(B, 2), Unorm(G, 3), Unorm(R, 3), Unorm(A, 8));
// The filler channel accounts for the unused bit, so the widths add up to 16. It also counts in
// GetNumChannels, which gives 4 here.
const F F::FMT_R5G5B5X1(kLE, 16, KIND_RGB, Unorm(R, 5), Unorm(G, 5), Unorm(B, 5), Unorm(ROLE_FILLER, 1));
const F F::FMT_B5G5R5X1(kLE, 16, KIND_RGB, Unorm(B, 5), Unorm(G, 5), Unorm(R, 5), Unorm(ROLE_FILLER, 1));
const F F::FMT_B5G6R5(kLE, 16, KIND_RGB, Unorm(B, 5), Unorm(G, 6), Unorm(R, 5));
const F F::FMT_B4G4R4A4(kLE, 16, KIND_RGBA, Unorm(B, 4), Unorm(G, 4), Unorm(R, 4), Unorm(A, 4));
const F F::FMT_B4G4R4X4(kLE, 16, KIND_RGB, Unorm(B, 4), Unorm(G, 4), Unorm(R, 4), Unorm(ROLE_FILLER, 4));
const F F::FMT_B8G8R8(kLE, 24, KIND_RGB, Unorm(B, 8), Unorm(G, 8), Unorm(R, 8));
const F F::FMT_B8G8R8A8(kLE, 32, KIND_RGBA, Unorm(B, 8), Unorm(G, 8), Unorm(R, 8), Unorm(A, 8));
const F F::FMT_A8R8G8B8(kLE, 32, KIND_RGBA, Unorm(A, 8), Unorm(R, 8), Unorm(G, 8), Unorm(B, 8));
const F F::FMT_B8G8R8X8(kLE, 32, KIND_RGB, Unorm(B, 8), Unorm(G, 8), Unorm(R, 8), Unorm(ROLE_FILLER, 8));
const F F::FMT_R8G8B8X8(kLE, 32, KIND_RGB, Unorm(R, 8), Unorm(G, 8), Unorm(B, 8), Unorm(ROLE_FILLER, 8));
const F F::FMT_R10G10B10A2(kLE, 32, KIND_RGBA, Unorm(R, 10), Unorm(G, 10), Unorm(B, 10), Unorm(A, 2));
const F F::FMT_B10G10R10A2(kLE, 32, KIND_RGBA, Unorm(B, 10), Unorm(G, 10), Unorm(R, 10), Unorm(A, 2));
// Has the widths and order of FMT_R10G10B10A2, but its colours are signed floats; alpha stays a
// plain 2-bit value.
const F F::FMT_R10G10B10A2_SF(kLE, 32, KIND_RGBA, Float(R, 10), Float(G, 10), Float(B, 10), Unorm(A, 2));
// Green comes first and so takes the low half: mask 0x0000FFFF, with red at 0xFFFF0000 in the
// machine's own byte order.
const F F::FMT_G16R16(kLE, 32, KIND_TWO_CHANNEL, Unorm(G, 16), Unorm(R, 16));
const F F::FMT_U5V5L6(kLE, 16, KIND_BUMP_LUMA, Signed(ROLE_DU, 5), Signed(ROLE_DV, 5), Unorm(ROLE_LUMINANCE, 6));
// Each texel carries its own alpha beside the index, and the kind is two-channel, not palette, so
// a test for the palette kinds does not find it.
const F F::FMT_P8A8(kLE, 16, KIND_TWO_CHANNEL, Index(8), Unorm(A, 8));
const F F::FMT_L8(kLE, 8, KIND_ONE_CHANNEL, Unorm(ROLE_LUMINANCE, 8));
const F F::FMT_L16(kLE, 16, KIND_ONE_CHANNEL, Unorm(ROLE_LUMINANCE, 16));
const F F::FMT_L8A8(kLE, 16, KIND_TWO_CHANNEL, Unorm(ROLE_LUMINANCE, 8), Unorm(A, 8));
const F F::FMT_L4A4(kLE, 8, KIND_TWO_CHANNEL, Unorm(ROLE_LUMINANCE, 4), Unorm(A, 4));

namespace {

// Takes the text and the address from one token, so a name cannot drift from its format.
#define FV_NAMED(name) {#name, &F::name}
// A new standard format needs an entry here too, or GetStandardName will not find it.
const F::Named kNamed[] = {
    FV_NAMED(FMT_P4), FV_NAMED(FMT_P4A), FV_NAMED(FMT_P8), FV_NAMED(FMT_P8A), FV_NAMED(FMT_R8G8B8A8),
    FV_NAMED(FMT_R8G8B8), FV_NAMED(FMT_R5G5B5A1), FV_NAMED(FMT_B5G5R5A1), FV_NAMED(FMT_B4G4R4A3),
    FV_NAMED(FMT_U8V8), FV_NAMED(FMT_U8V8L8X8), FV_NAMED(FMT_U8V8L8X8_WII), FV_NAMED(FMT_DXT1),
    FV_NAMED(FMT_DXT3), FV_NAMED(FMT_DXT5), FV_NAMED(FMT_RGBA32F), FV_NAMED(FMT_RGBA16H), FV_NAMED(FMT_RG32F),
    FV_NAMED(FMT_RG16H), FV_NAMED(FMT_R32F), FV_NAMED(FMT_R16H), FV_NAMED(FMT_RGBA32F_BE),
    FV_NAMED(FMT_RGBA16H_BE), FV_NAMED(FMT_R32F_BE), FV_NAMED(FMT_RG16H_BE), FV_NAMED(FMT_RG32F_BE),
    FV_NAMED(FMT_R16H_BE), FV_NAMED(FMT_R8G8B8A8_BE), FV_NAMED(FMT_R5G5B5A1_BE), FV_NAMED(FMT_B5G5R5A1_BE),
    FV_NAMED(FMT_B5G6R5_BE), FV_NAMED(FMT_B4G4R4A4_BE), FV_NAMED(FMT_B4G4R4A3_BE), FV_NAMED(FMT_I8),
    FV_NAMED(FMT_A8), FV_NAMED(FMT_I8A8), FV_NAMED(FMT_I4), FV_NAMED(FMT_I4A4), FV_NAMED(FMT_B2G3R3X2),
    FV_NAMED(FMT_B2G3R3A8), FV_NAMED(FMT_R5G5B5X1), FV_NAMED(FMT_B5G5R5X1), FV_NAMED(FMT_B5G6R5),
    FV_NAMED(FMT_B4G4R4A4), FV_NAMED(FMT_B4G4R4X4), FV_NAMED(FMT_B8G8R8), FV_NAMED(FMT_B8G8R8A8),
    FV_NAMED(FMT_A8R8G8B8), FV_NAMED(FMT_B8G8R8X8), FV_NAMED(FMT_R8G8B8X8), FV_NAMED(FMT_R10G10B10A2),
    FV_NAMED(FMT_B10G10R10A2), FV_NAMED(FMT_R10G10B10A2_SF), FV_NAMED(FMT_G16R16), FV_NAMED(FMT_U5V5L6),
    FV_NAMED(FMT_P8A8), FV_NAMED(FMT_L8), FV_NAMED(FMT_L16), FV_NAMED(FMT_L8A8), FV_NAMED(FMT_L4A4),
};
#undef FV_NAMED

}  // namespace

// Hands out the static table itself, with its length in `count`; the caller must not free it.
const F::Named* F::GetStandardFormats(uint32_t& count) {
    count = static_cast<uint32_t>(sizeof(kNamed) / sizeof(kNamed[0]));
    return kNamed;
}

// A linear search in table order where the first equal format wins. Null means that no standard
// format equals this one, so callers must test before printing.
const char* F::GetStandardName(const KyPixelFormat& format) {
    for (const Named& named : kNamed)
        if (*named.format == format) return named.name;
    return nullptr;
}

// ---- Comparison and channels

bool KyPixelFormat::MatchesMasked(const KyPixelFormat& other, uint32_t mask) const {
    // Each bit of the mask switches on one test and what is not asked for is ignored, so a mask of
    // 0 matches any two formats.
    if ((mask & kMatchKind) && m_kind != other.m_kind) return false;
    if ((mask & kMatchEndian) && ((m_flags ^ other.m_flags) & kFlagLittleEndian)) return false;
    if ((mask & kMatchLayout) && m_layoutMode != other.m_layoutMode) return false;
    if ((mask & kMatchSRGB) && m_sRGB != other.m_sRGB) return false;
    // A hint of -1 on either side matches anything: 3 and -1 agree, 3 and 4 do not. Matching is
    // therefore not transitive, since 3 and 4 both agree with -1.
    if ((mask & kMatchHint) && m_rendererHint != other.m_rendererHint && m_rendererHint != -1 &&
        other.m_rendererHint != -1)
        return false;
    if (mask & kMatchBits) {
        // The byte order flag is masked out because kMatchEndian has its own test; the other flags
        // are compared here together with the widths.
        if (((m_flags ^ other.m_flags) & ~kFlagLittleEndian) || m_bitsPerPixel != other.m_bitsPerPixel) return false;
        // All four slots are compared in order, unused ones included, so the same channels in
        // another order do not match.
        for (int i = 0; i < 4; ++i)
            if (!(m_channels[i] == other.m_channels[i])) return false;
    }
    return true;
}

void KyPixelFormat::SetLittleEndian(bool little) {
    // Changes the description only. Texels already stored need KyPixelData::SwapEndianness, which
    // reverses the bytes and then calls this.
    m_flags = little ? (m_flags | kFlagLittleEndian) : (m_flags & ~kFlagLittleEndian);
}

// The first channel with the role decides: green of FMT_B5G6R5 gives 6. The 0 for a missing role
// is what tells it from a channel at shift 0.
uint32_t KyPixelFormat::GetBits(uint32_t role) const {
    for (const Channel& channel : m_channels)
        if (channel.role == role) return channel.bits;
    return 0;
}

// Stops at the first empty slot, so used channels must be packed at the front; one behind a gap
// would not be counted.
uint32_t KyPixelFormat::GetNumChannels() const {
    for (uint32_t i = 0; i < 4; ++i)
        if (m_channels[i].role == ROLE_NONE) return i;
    return 4;
}

bool KyPixelFormat::GetChannel(uint32_t index, uint32_t& role, uint32_t& valueType, uint8_t& bits,
                               bool& isSigned) const {
    // An index past the slots leaves the outputs untouched. An empty slot does fill them but also
    // answers false, so callers should rely on the result.
    if (index >= 4) return false;
    const Channel& channel = m_channels[index];
    role = channel.role;
    valueType = channel.valueType;
    bits = channel.bits;
    isSigned = channel.isSigned;
    return role != ROLE_NONE;
}

// A channel starts where the widths before it end: in FMT_B5G6R5 blue is at 0, green at 5 and red
// at 11. If the texels are not in the machine's byte order, the position is moved to where the
// bits lie in a word loaded unswapped.
uint32_t KyPixelFormat::GetShift(uint32_t role) const {
    uint32_t shift = 0;
    for (const Channel& channel : m_channels) {
        if (channel.role == role) {
            if (IsLittleEndian() == (std::endian::native == std::endian::little)) return shift;
            // Swapping the two bytes moves a position by 8: red at 11 goes to 3 and blue at 0 goes
            // to 8. Green straddles the bytes, so its shift alone does not describe it; GetMask
            // gives both pieces.
            if (m_bitsPerPixel == 16) return shift < 8 ? shift + 8 : shift - 8;
            // Wider formats are mirrored: in a 32-bit texel an 8-bit red at 0 moves to 32 - 8 - 0
            // = 24, and alpha at 24 moves to 0.
            return m_bitsPerPixel - channel.bits - shift;
        }
        shift += channel.bits;
    }
    // Also the answer for the lowest channel, so use GetBits to find out whether the role exists.
    return 0;
}

uint32_t KyPixelFormat::GetMask(uint32_t role) const {
    uint32_t shift = 0;
    for (const Channel& channel : m_channels) {
        if (channel.role == role) {
            // Records from files may claim any widths: what does not fit a
            // 32-bit word has no mask.
            if (channel.bits == 0 || shift >= 32) return 0;
            // Worked out in 64 bits, with widths of 32 and more handled apart, since shifting by
            // the full width of the type is undefined. Six bits give 63, which at shift 5 is
            // 0x07E0.
            const uint64_t ones = channel.bits >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << channel.bits) - 1;
            const uint32_t mask = static_cast<uint32_t>(ones << shift);
            if (IsLittleEndian() == (std::endian::native == std::endian::little)) return mask;
            // Keeps the shift below between 0 and 31; a width of 0 would shift by 32, and one
            // above 32 by a negative count.
            if (m_bitsPerPixel == 0 || m_bitsPerPixel > 32) return 0;
            // The swap works on 32 bits, so a narrower texel ends up at the top and is shifted
            // back down: 0x07E0 becomes 0xE0070000, then 0xE007 for 16 bits.
            return __builtin_bswap32(mask) >> (32 - m_bitsPerPixel);
        }
        shift += channel.bits;
    }
    return 0;
}

// ---- Other forms

KyPixelFormat KyPixelFormat::CreateFromMasks(uint8_t bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue,
                                             uint32_t alpha) {
    // Only the order and bit count of the masks survive, so they should not overlap or leave gaps
    // between channels: positions are later recomputed by adding up widths. The result is always
    // little-endian.
    KyPixelFormat format;
    format.m_flags = kFlagLittleEndian;
    format.m_bitsPerPixel = bitsPerPixel;
    format.m_kind = alpha != 0 ? KIND_RGBA : KIND_RGB;
    struct Entry {
        uint32_t mask, role;
    } entries[4] = {{red, ROLE_RED}, {green, ROLE_GREEN}, {blue, ROLE_BLUE}, {alpha, ROLE_ALPHA}};
    // Channel 0 holds the lowest bits, alpha included.
    std::stable_sort(std::begin(entries), std::end(entries),
                     [](const Entry& a, const Entry& b) { return a.mask < b.mask; });
    // Counts the slots filled, so a skipped mask leaves no gap for GetNumChannels to stop at.
    uint32_t next = 0;
    // Clears whatever channels the default format brings, as fewer than four may be written below.
    for (int i = 0; i < 4; ++i) format.m_channels[i] = Channel{};
    for (const Entry& entry : entries) {
        // Masks of 0 sort to the front and stand for absent channels. For 0xF800, 0x07E0, 0x001F
        // and no alpha, the loop skips alpha and writes blue 5, green 6, red 5.
        if (entry.mask == 0) continue;
        format.m_channels[next++] = Unorm(entry.role, static_cast<uint8_t>(std::popcount(entry.mask)));
    }
    return format;
}

KyPixelFormat KyPixelFormat::CreateFromOldFormat(uint32_t kind, uint32_t bitsPerPixel, uint32_t red,
                                                 uint32_t green, uint32_t blue, uint32_t alpha) {
    // Compares all four masks in the order red, green, blue, alpha; a single difference sends the
    // caller on to the next layout.
    auto masks = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return red == r && green == g && blue == b && alpha == a;
    };
    switch (kind) {
        case KIND_RGB:
            // The masks decide the order: red in the high bits, 0xF800, means that blue is the
            // first channel.
            if (bitsPerPixel == 16 && masks(0xF800, 0x07E0, 0x001F, 0)) return FMT_B5G6R5;
            if (bitsPerPixel == 24 && masks(0x0000FF, 0x00FF00, 0xFF0000, 0)) return FMT_R8G8B8;
            if (bitsPerPixel == 24 && masks(0xFF0000, 0x00FF00, 0x0000FF, 0)) return FMT_B8G8R8;
            break;
        case KIND_RGBA:
            if (bitsPerPixel == 16 && masks(0x001F, 0x03E0, 0x7C00, 0x8000)) return FMT_R5G5B5A1;
            if (bitsPerPixel == 16 && masks(0x7C00, 0x03E0, 0x001F, 0x8000)) return FMT_B5G5R5A1;
            if (bitsPerPixel == 16 && masks(0x0F00, 0x00F0, 0x000F, 0xF000)) return FMT_B4G4R4A4;
            // 32-bit colour with alpha always finds a format: exactly the blue-first masks give
            // FMT_B8G8R8A8, and any other masks give FMT_R8G8B8A8.
            if (bitsPerPixel == 32) return masks(0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000) ? FMT_B8G8R8A8 : FMT_R8G8B8A8;
            break;
        case KIND_PALETTE:
            // Only 8-bit indices are recognised; a 4-bit palette falls through to the unknown
            // format.
            if (bitsPerPixel == 8) return FMT_P8;
            break;
        case KIND_PALETTE_ALPHA:
            if (bitsPerPixel == 8) return FMT_P8A;
            break;
        // From here on the kind alone decides; bits and masks are not looked at.
        case KIND_DXT1: return FMT_DXT1;
        case KIND_DXT3: return FMT_DXT3;
        case KIND_DXT5: return FMT_DXT5;
        case KIND_BUMP: return FMT_U8V8;
        case KIND_BUMP_LUMA: return FMT_U8V8L8X8;
        default: break;
    }
    // The unknown format keeps its bits per pixel, cut to 8 bits, so level sizes can still be
    // computed from it.
    KyPixelFormat unknown;
    unknown.m_kind = KIND_UNKNOWN;
    unknown.m_bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    return unknown;
}

void KyPixelFormat::ConvertOldFormat(uint32_t kind, uint32_t bitsPerPixel, uint32_t red, uint32_t green,
                                     uint32_t blue, uint32_t alpha) {
    m_bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    m_sRGB = false;
    m_kind = kind;
    // These resets matter for the unknown case; a recognised format overwrites the whole object
    // below.
    m_rendererHint = -1;
    m_extraData = 0;
    m_flags = kFlagLittleEndian;
    m_layoutMode = 0;
    const KyPixelFormat named = CreateFromOldFormat(kind, bitsPerPixel, red, green, blue, alpha);
    // The returned kind is the test for success, so a standard format must not itself have
    // KIND_UNKNOWN.
    if (named.m_kind != KIND_UNKNOWN)
        *this = named;
    else
        m_kind = KIND_UNKNOWN;
}

// ---- File record

void KyPixelFormat::LoadBinary(KyStream& stream) {
    const uint32_t version = stream.GetFileVersion();
    if (version < kVersionNewRecord) {
        // The older record is the kind, four masks, the bits and three more words, 9 values of 32
        // bits in this order.
        uint32_t kind = 0, masks[4] = {}, bits = 0, dropped = 0;
        stream.Read(kind);
        for (uint32_t& mask : masks) stream.Read(mask);
        stream.Read(bits);
        // Unused, but they must be read to leave the stream at the start of what follows.
        for (int i = 0; i < 3; ++i) stream.Read(dropped);
        ConvertOldFormat(kind, bits & 0xFF, masks[0], masks[1], masks[2], masks[3]);
        return;
    }
    stream.Read(m_kind);
    stream.Read(m_bitsPerPixel);
    stream.Read(m_rendererHint);
    stream.Read(m_extraData);
    stream.Read(m_flags);
    stream.Read(m_layoutMode);
    // Records between the two versions have no sRGB byte; without this reset a reused object would
    // keep its old value.
    m_sRGB = false;
    if (version >= kVersionSRGB) stream.Read(m_sRGB);
    // Four channels are stored whatever the format uses, so the record's length does not depend on
    // the channel count.
    for (Channel& channel : m_channels) {
        uint8_t storedSigned = 0;
        stream.Read(channel.role);
        stream.Read(channel.valueType);
        stream.Read(channel.bits);
        // The byte is present in both forms and must be read even where its value is then ignored.
        stream.Read(storedSigned);
        if (version >= kVersionSRGB) {
            channel.isSigned = storedSigned != 0;
        } else {
            // Earlier records get the sign from role and value type: a DU channel or a half float
            // is signed, an 8-bit red is not. The range test depends on the order of the roles
            // from ROLE_DU to ROLE_OFFSET_3.
            channel.isSigned = (channel.role >= ROLE_DU && channel.role <= ROLE_OFFSET_3) ||
                               channel.valueType == VALUE_HALF || channel.valueType == VALUE_FLOAT;
        }
    }
}

// Writes the newest form only, in the order LoadBinary reads it. The sRGB byte has no version test
// here, so reading the record back needs a file version of at least kVersionSRGB; with an older
// one the fields after it would be read one byte off.
void KyPixelFormat::SaveBinary(KyStream& stream) const {
    stream.Write(m_kind);
    stream.Write(m_bitsPerPixel);
    stream.Write(m_rendererHint);
    stream.Write(m_extraData);
    stream.Write(m_flags);
    stream.Write(m_layoutMode);
    stream.Write(m_sRGB);
    for (const Channel& channel : m_channels) {
        stream.Write(channel.role);
        stream.Write(channel.valueType);
        stream.Write(channel.bits);
        stream.Write(channel.isSigned);
    }
}
