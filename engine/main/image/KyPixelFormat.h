// KyPixelFormat: how one texel is laid out. A plain record copied by value:
// a kind, bits per pixel, byte order (flag bit 0 set: little-endian) and up
// to four channels, channel 0 in the lowest bits of the texel word. The
// standard formats are constants that readers, converters and renderers
// compare against. Any thread.
#pragma once

#include <cstdint>

class KyStream;

// One channel of a pixel format; the default is an empty channel (role 19
// ROLE_NONE, value type 5 VALUE_UNKNOWN).
struct KyPixelChannel {
    uint32_t role = 19;
    uint32_t valueType = 5;
    uint8_t bits = 0;
    bool isSigned = false;
    constexpr bool operator==(const KyPixelChannel&) const = default;
};

class KyPixelFormat {
public:
    enum Kind : uint32_t {
        KIND_RGB = 0,
        KIND_RGBA = 1,
        KIND_PALETTE = 2,
        KIND_PALETTE_ALPHA = 3,
        KIND_DXT1 = 4,
        KIND_DXT3 = 5,
        KIND_DXT5 = 6,
        KIND_BUMP = 8,
        KIND_BUMP_LUMA = 9,
        KIND_ONE_CHANNEL = 11,
        KIND_TWO_CHANNEL = 12,
        KIND_DEPTH_STENCIL = 15,
        KIND_UNKNOWN = 16,
        KIND_BUMP_LUMA_WII = 17,
    };
    enum ChannelRole : uint32_t {
        ROLE_RED = 0,
        ROLE_GREEN = 1,
        ROLE_BLUE = 2,
        ROLE_ALPHA = 3,
        ROLE_BLOCK = 4,
        ROLE_DU = 5,
        ROLE_DV = 6,
        ROLE_OFFSET_2 = 7,
        ROLE_OFFSET_3 = 8,
        ROLE_LUMINANCE = 9,
        ROLE_BUMP_EXTRA = 10,
        ROLE_FILLER = 14,
        ROLE_INTENSITY = 15,
        ROLE_PALETTE_INDEX = 16,
        ROLE_NONE = 19,
    };
    enum ValueType : uint32_t {
        VALUE_UNORM = 0,
        VALUE_HALF = 1,
        VALUE_FLOAT = 2,
        VALUE_INDEX = 3,
        VALUE_BLOCK = 4,
        VALUE_UNKNOWN = 5,
    };
    // MatchesMasked's mask bits.
    static constexpr uint32_t kMatchBits = 0x1;  // bits per pixel, flag bits above bit 0, channels
    static constexpr uint32_t kMatchSRGB = 0x2;
    static constexpr uint32_t kMatchEndian = 0x4;
    static constexpr uint32_t kMatchLayout = 0x8;
    static constexpr uint32_t kMatchHint = 0x10;
    static constexpr uint32_t kMatchKind = 0x20;
    static constexpr uint32_t kMatchAll = 0x3F;
    static constexpr uint8_t kFlagLittleEndian = 0x1;

    using Channel = KyPixelChannel;

    // Kind 2, 8 bits, channel 0 an 8-bit index.
    constexpr KyPixelFormat() : m_channels{{ROLE_PALETTE_INDEX, VALUE_INDEX, 8, false}, {}, {}, {}} {}
    // Channel 0 of `bitsPerPixel` bits; the rest as the default record.
    constexpr KyPixelFormat(uint32_t kind, uint32_t role, uint32_t valueType, uint8_t bitsPerPixel)
        : m_bitsPerPixel(bitsPerPixel), m_kind(kind), m_channels{{role, valueType, bitsPerPixel, false}, {}, {}, {}} {}
    // A whole record (the standard formats).
    constexpr KyPixelFormat(uint8_t flags, uint8_t bitsPerPixel, uint32_t kind, Channel c0, Channel c1 = {},
                            Channel c2 = {}, Channel c3 = {})
        : m_flags(flags), m_bitsPerPixel(bitsPerPixel), m_kind(kind), m_channels{c0, c1, c2, c3} {}

    // Everything but the sRGB byte and the extra data; hints of -1 match any.
    bool operator==(const KyPixelFormat& other) const { return MatchesMasked(other, kMatchAll & ~kMatchSRGB); }
    bool operator!=(const KyPixelFormat& other) const { return !(*this == other); }
    bool MatchesMasked(const KyPixelFormat& other, uint32_t mask) const;

    bool IsPalettized() const { return m_kind == KIND_PALETTE || m_kind == KIND_PALETTE_ALPHA; }
    bool IsCompressed() const { return m_kind >= KIND_DXT1 && m_kind <= KIND_DXT5; }
    bool IsColour() const { return m_kind == KIND_RGB || m_kind == KIND_RGBA; }
    bool IsBump() const { return m_kind == KIND_BUMP || m_kind == KIND_BUMP_LUMA || m_kind == KIND_BUMP_LUMA_WII; }
    // 16, 24 or 32 bits per pixel: the widths the packing converters take.
    bool IsPackable() const { return m_bitsPerPixel == 16 || m_bitsPerPixel == 24 || m_bitsPerPixel == 32; }
    bool IsLittleEndian() const { return (m_flags & kFlagLittleEndian) != 0; }
    void SetLittleEndian(bool little);

    uint32_t GetBits(uint32_t role) const;
    // Index of the first empty channel (4 when none).
    uint32_t GetNumChannels() const;
    // False for an empty channel (or an index past 3).
    bool GetChannel(uint32_t index, uint32_t& role, uint32_t& valueType, uint8_t& bits, bool& isSigned) const;
    const Channel& GetChannel(uint32_t index) const { return m_channels[index & 3]; }
    // Position of the role's channel in the texel word as this machine reads
    // it; 0 when no channel has the role.
    uint32_t GetShift(uint32_t role) const;
    uint32_t GetMask(uint32_t role) const;

    // A little-endian RGB (no alpha mask) or RGBA format whose channels are
    // ordered by their masks, lowest first.
    static KyPixelFormat CreateFromMasks(uint8_t bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue,
                                         uint32_t alpha);
    // The standard format an old description names; KIND_UNKNOWN with the
    // bits and default channels for anything else.
    static KyPixelFormat CreateFromOldFormat(uint32_t kind, uint32_t bitsPerPixel, uint32_t red, uint32_t green,
                                             uint32_t blue, uint32_t alpha);
    // Fills this record from an old-file description: the standard format
    // it names replaces the whole record; anything else leaves KIND_UNKNOWN
    // with the given bits and the channels this record already had.
    void ConvertOldFormat(uint32_t kind, uint32_t bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue,
                          uint32_t alpha);
    // Flags bit 0 (the little-endian flag).
    void SetFlag0(bool on) { SetLittleEndian(on); }

    // The record inside other scene-graph records; old files hold the mask form.
    void LoadBinary(KyStream& stream);
    void SaveBinary(KyStream& stream) const;

    uint8_t m_flags = kFlagLittleEndian;
    uint8_t m_bitsPerPixel = 8;  // 0 for block-compressed kinds
    bool m_sRGB = false;         // compared only on request
    uint32_t m_kind = KIND_PALETTE;
    uint32_t m_layoutMode = 0;    // platform memory layout; 0 in every standard format
    int32_t m_rendererHint = -1;  // -1: any
    uint32_t m_extraData = 0;     // the renderer's own value; never compared
    Channel m_channels[4];

    // ---- The standard formats.
    static const KyPixelFormat FMT_P4, FMT_P4A, FMT_P8, FMT_P8A;
    static const KyPixelFormat FMT_R8G8B8A8, FMT_R8G8B8, FMT_R5G5B5A1, FMT_B5G5R5A1, FMT_B4G4R4A3;
    static const KyPixelFormat FMT_U8V8, FMT_U8V8L8X8, FMT_U8V8L8X8_WII;
    static const KyPixelFormat FMT_DXT1, FMT_DXT3, FMT_DXT5;
    static const KyPixelFormat FMT_RGBA32F, FMT_RGBA16H, FMT_RG32F, FMT_RG16H, FMT_R32F, FMT_R16H;
    static const KyPixelFormat FMT_RGBA32F_BE, FMT_RGBA16H_BE, FMT_R32F_BE, FMT_RG16H_BE, FMT_RG32F_BE, FMT_R16H_BE;
    static const KyPixelFormat FMT_R8G8B8A8_BE, FMT_R5G5B5A1_BE, FMT_B5G5R5A1_BE, FMT_B5G6R5_BE, FMT_B4G4R4A4_BE,
        FMT_B4G4R4A3_BE;
    static const KyPixelFormat FMT_I8, FMT_A8, FMT_I8A8, FMT_I4, FMT_I4A4;
    static const KyPixelFormat FMT_B2G3R3X2, FMT_B2G3R3A8, FMT_R5G5B5X1, FMT_B5G5R5X1, FMT_B5G6R5, FMT_B4G4R4A4,
        FMT_B4G4R4X4;
    static const KyPixelFormat FMT_B8G8R8, FMT_B8G8R8A8, FMT_A8R8G8B8, FMT_B8G8R8X8, FMT_R8G8B8X8;
    static const KyPixelFormat FMT_R10G10B10A2, FMT_B10G10R10A2, FMT_R10G10B10A2_SF, FMT_G16R16, FMT_U5V5L6;
    static const KyPixelFormat FMT_P8A8, FMT_L8, FMT_L16, FMT_L8A8, FMT_L4A4;

    // Every standard format with its name, for tools and tests.
    struct Named {
        const char* name;
        const KyPixelFormat* format;
    };
    static const Named* GetStandardFormats(uint32_t& count);
    // The name of the first standard format equal to `format`, or null.
    static const char* GetStandardName(const KyPixelFormat& format);
};
