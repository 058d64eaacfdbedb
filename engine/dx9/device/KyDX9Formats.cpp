// Frame-buffer codes, depth formats and the engine <-> device format table.
#include "engine/dx9/device/KyDX9Formats.h"

namespace KyDX9Formats {
namespace {

using namespace gpu;
using F = KyPixelFormat;

// Indexed directly by code, hence one entry more than kFrameBufferCodeCount: entry 0 holds UNKNOWN
// for the code that leaves the choice open. No format appears twice, so FrameBufferCode can search
// it in reverse and get one answer. DisplayFormatOfCode switches on the same numbers, so moving an
// entry means changing its cases too.
constexpr D3DFORMAT kFrameBufferFormats[kFrameBufferCodeCount + 1] = {
    D3DFMT_UNKNOWN,     D3DFMT_R8G8B8,  D3DFMT_A8R8G8B8,      D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,  D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5,    D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,       D3DFMT_A8,       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4,
    D3DFMT_R16F,        D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_R32F,     D3DFMT_G32R32F, D3DFMT_A32B32G32R32F,
};

// Runs parallel to kDepthBits and kStencilBits below: entry i of the three describes one format,
// so an insertion or a move has to be made in all of them. Index 3, for instance, is D24S8 with 24
// depth and 8 stencil bits.
constexpr D3DFORMAT kDepthFormats[kDepthFormatCount] = {
    D3DFMT_D16_LOCKABLE, D3DFMT_D32,           D3DFMT_D15S1,  D3DFMT_D24S8, D3DFMT_D24X8,
    D3DFMT_D24X4S4,      D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8, D3DFMT_D16,
};
// D32F_LOCKABLE and D24FS8 (indexes 6 and 7) stand at 0 here although their records in Table carry
// 32 and 24 depth bits, so DepthFormatDepthBits and DepthBits answer differently for the same
// float format.
constexpr uint8_t kDepthBits[kDepthFormatCount] = {16, 32, 15, 24, 24, 24, 0, 0, 16};
constexpr uint8_t kStencilBits[kDepthFormatCount] = {0, 0, 1, 8, 0, 4, 0, 0, 0};

// The depth formats as engine records: one channel of their depth bits, a
// second of their stencil bits, the device format as the hint (so two depth
// formats of one width stay apart).
KyPixelFormat MakeDepth(D3DFORMAT format, uint8_t bits, uint8_t depth, uint8_t stencil) {
    KyPixelFormat record(F::kFlagLittleEndian, bits, F::KIND_DEPTH_STENCIL,
                         KyPixelChannel{F::ROLE_NONE, F::VALUE_UNORM, depth, false},
                         KyPixelChannel{F::ROLE_NONE, F::VALUE_UNORM, stencil, false});
    // ToDevice reads this hint before it looks at the layout, so a record made here goes back to
    // exactly this format. D16_LOCKABLE and D16 both have 16 depth bits and no stencil, and only
    // the hint tells them apart.
    record.m_rendererHint = static_cast<int32_t>(format);
    return record;
}

struct Pair {
    D3DFORMAT device;
    KyPixelFormat engine;
};

// Leaves the shared F::FMT_ constant untouched and puts the hint on a copy, which then takes
// ToDevice's short path.
KyPixelFormat Hinted(const KyPixelFormat& format, D3DFORMAT device) {
    KyPixelFormat copy = format;
    copy.m_rendererHint = static_cast<int32_t>(device);
    return copy;
}

// Each device format the renderer can name, with the engine's standard
// format of the same layout. Searched both ways; the first match wins.
const Pair* Table(uint32_t& count) {
    // Built on the first call and kept until the program ends, which lets FromDevice hand out
    // references into it. R3G3B2 is spelled out channel by channel, 2 + 3 + 3 = 8 bits.
    static const Pair kPairs[] = {
        {D3DFMT_A8R8G8B8, Hinted(F::FMT_B8G8R8A8, D3DFMT_A8R8G8B8)},
        {D3DFMT_X8R8G8B8, Hinted(F::FMT_B8G8R8X8, D3DFMT_X8R8G8B8)},
        {D3DFMT_R5G6B5, Hinted(F::FMT_B5G6R5, D3DFMT_R5G6B5)},
        {D3DFMT_X1R5G5B5, Hinted(F::FMT_B5G5R5X1, D3DFMT_X1R5G5B5)},
        {D3DFMT_A1R5G5B5, Hinted(F::FMT_B5G5R5A1, D3DFMT_A1R5G5B5)},
        {D3DFMT_A4R4G4B4, Hinted(F::FMT_B4G4R4A4, D3DFMT_A4R4G4B4)},
        {D3DFMT_X4R4G4B4, Hinted(F::FMT_B4G4R4X4, D3DFMT_X4R4G4B4)},
        {D3DFMT_R8G8B8, Hinted(F::FMT_B8G8R8, D3DFMT_R8G8B8)},
        {D3DFMT_R3G3B2, Hinted(KyPixelFormat(F::kFlagLittleEndian, 8, F::KIND_RGB,
                                             {F::ROLE_BLUE, F::VALUE_UNORM, 2, false},
                                             {F::ROLE_GREEN, F::VALUE_UNORM, 3, false},
                                             {F::ROLE_RED, F::VALUE_UNORM, 3, false}),
                               D3DFMT_R3G3B2)},
        {D3DFMT_A8R3G3B2, Hinted(F::FMT_B2G3R3A8, D3DFMT_A8R3G3B2)},
        {D3DFMT_A8B8G8R8, Hinted(F::FMT_R8G8B8A8, D3DFMT_A8B8G8R8)},
        {D3DFMT_X8B8G8R8, Hinted(F::FMT_R8G8B8X8, D3DFMT_X8B8G8R8)},
        {D3DFMT_A2R10G10B10, Hinted(F::FMT_B10G10R10A2, D3DFMT_A2R10G10B10)},
        {D3DFMT_A2B10G10R10, Hinted(F::FMT_R10G10B10A2, D3DFMT_A2B10G10R10)},
        {D3DFMT_G16R16, Hinted(F::FMT_G16R16, D3DFMT_G16R16)},
        {D3DFMT_A8, Hinted(F::FMT_A8, D3DFMT_A8)},
        {D3DFMT_L8, Hinted(F::FMT_L8, D3DFMT_L8)},
        {D3DFMT_L16, Hinted(F::FMT_L16, D3DFMT_L16)},
        {D3DFMT_A8L8, Hinted(F::FMT_L8A8, D3DFMT_A8L8)},
        {D3DFMT_A4L4, Hinted(F::FMT_L4A4, D3DFMT_A4L4)},
        {D3DFMT_P8, Hinted(F::FMT_P8, D3DFMT_P8)},
        {D3DFMT_DXT1, Hinted(F::FMT_DXT1, D3DFMT_DXT1)},
        {D3DFMT_DXT3, Hinted(F::FMT_DXT3, D3DFMT_DXT3)},
        {D3DFMT_DXT5, Hinted(F::FMT_DXT5, D3DFMT_DXT5)},
        {D3DFMT_V8U8, Hinted(F::FMT_U8V8, D3DFMT_V8U8)},
        {D3DFMT_L6V5U5, Hinted(F::FMT_U5V5L6, D3DFMT_L6V5U5)},
        {D3DFMT_X8L8V8U8, Hinted(F::FMT_U8V8L8X8, D3DFMT_X8L8V8U8)},
        {D3DFMT_R16F, Hinted(F::FMT_R16H, D3DFMT_R16F)},
        {D3DFMT_G16R16F, Hinted(F::FMT_RG16H, D3DFMT_G16R16F)},
        {D3DFMT_A16B16G16R16F, Hinted(F::FMT_RGBA16H, D3DFMT_A16B16G16R16F)},
        {D3DFMT_R32F, Hinted(F::FMT_R32F, D3DFMT_R32F)},
        {D3DFMT_G32R32F, Hinted(F::FMT_RG32F, D3DFMT_G32R32F)},
        {D3DFMT_A32B32G32R32F, Hinted(F::FMT_RGBA32F, D3DFMT_A32B32G32R32F)},
        {D3DFMT_D16_LOCKABLE, MakeDepth(D3DFMT_D16_LOCKABLE, 16, 16, 0)},
        {D3DFMT_D32, MakeDepth(D3DFMT_D32, 32, 32, 0)},
        {D3DFMT_D15S1, MakeDepth(D3DFMT_D15S1, 16, 15, 1)},
        {D3DFMT_D24S8, MakeDepth(D3DFMT_D24S8, 32, 24, 8)},
        {D3DFMT_D24X8, MakeDepth(D3DFMT_D24X8, 32, 24, 0)},
        {D3DFMT_D24X4S4, MakeDepth(D3DFMT_D24X4S4, 32, 24, 4)},
        {D3DFMT_D16, MakeDepth(D3DFMT_D16, 16, 16, 0)},
        {D3DFMT_D32F_LOCKABLE, MakeDepth(D3DFMT_D32F_LOCKABLE, 32, 32, 0)},
        {D3DFMT_D24FS8, MakeDepth(D3DFMT_D24FS8, 32, 24, 8)},
    };
    count = static_cast<uint32_t>(sizeof(kPairs) / sizeof(kPairs[0]));
    return kPairs;
}

const KyPixelFormat& Unknown() {
    static const KyPixelFormat kUnknown(F::KIND_UNKNOWN, F::ROLE_NONE, F::VALUE_UNKNOWN, 0);
    return kUnknown;
}

}  // namespace

D3DFORMAT FrameBufferFormat(uint32_t code) {
    // The test is <= because code 17 is itself valid: the array has 18 entries.
    return code <= kFrameBufferCodeCount ? kFrameBufferFormats[code] : D3DFMT_UNKNOWN;
}

// Formats with alpha show on their counterpart without it, so code 7 (A4R4G4B4) shares X4R4G4B4
// with code 11. Codes 9, 10 and 12 to 17 (A8, A8R3G3B2 and the float formats) fall to the default
// along with 0.
D3DFORMAT DisplayFormatOfCode(uint32_t code) {
    switch (code) {
        case 1: return D3DFMT_R8G8B8;
        case 2:
        case 3: return D3DFMT_X8R8G8B8;
        case 4: return D3DFMT_R5G6B5;
        case 5:
        case 6: return D3DFMT_X1R5G5B5;
        case 7:
        case 11: return D3DFMT_X4R4G4B4;
        case 8: return D3DFMT_R3G3B2;
        default: return D3DFMT_UNKNOWN;
    }
}

uint32_t FrameBufferCode(D3DFORMAT format) {
    if (format == D3DFMT_UNKNOWN) return 0;
    for (uint32_t code = 1; code <= kFrameBufferCodeCount; ++code)
        if (kFrameBufferFormats[code] == format) return code;
    return 0;
}

D3DFORMAT DisplayFormatOf(D3DFORMAT backBufferFormat) {
    // A16B16G16R16F becomes code 14 and then UNKNOWN. A format without a code becomes code 0,
    // which ends as UNKNOWN too.
    return DisplayFormatOfCode(FrameBufferCode(backBufferFormat));
}

D3DFORMAT DepthFormat(uint32_t index) {
    return index < kDepthFormatCount ? kDepthFormats[index] : D3DFMT_UNKNOWN;
}

uint32_t DepthFormatDepthBits(uint32_t index) {
    return index < kDepthFormatCount ? kDepthBits[index] : 0;
}

uint32_t DepthFormatStencilBits(uint32_t index) {
    return index < kDepthFormatCount ? kStencilBits[index] : 0;
}

D3DFORMAT ToDevice(const KyPixelFormat& format) {
    // A hint wins without a look at the layout or the table; 0 and negative hints count as not
    // set.
    if (format.m_rendererHint > 0) return static_cast<D3DFORMAT>(format.m_rendererHint);
    uint32_t count = 0;
    const Pair* pairs = Table(count);
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].engine == format) return pairs[i].device;
    return D3DFMT_UNKNOWN;
}

const KyPixelFormat& FromDevice(D3DFORMAT format) {
    uint32_t count = 0;
    const Pair* pairs = Table(count);
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].device == format) return pairs[i].engine;
    // The reference points into a static object on either path, so a caller may keep its address,
    // as TextureSlotFormat does. D3DFMT_DXT2 is one of the formats that end here.
    return Unknown();
}

uint32_t DepthBits(const KyPixelFormat& format) {
    // Channel 0 is depth and channel 1 stencil, the order MakeDepth gives them. The kind test is
    // needed because channel 0 of a colour format holds colour bits.
    return format.m_kind == F::KIND_DEPTH_STENCIL ? format.GetChannel(0).bits : 0;
}

uint32_t StencilBits(const KyPixelFormat& format) {
    return format.m_kind == F::KIND_DEPTH_STENCIL ? format.GetChannel(1).bits : 0;
}

const KyPixelFormat* TextureSlotFormat(uint32_t slot) {
    static constexpr D3DFORMAT kSlots[kTextureSlotCount] = {
        D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5,      D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8,
        D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,  D3DFMT_DXT1,     D3DFMT_DXT3,          D3DFMT_DXT5,     D3DFMT_V8U8,
        D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_L8,       D3DFMT_A8,            D3DFMT_R16F,     D3DFMT_G16R16F,
        D3DFMT_A16B16G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F,
    };
    // The range test comes first because it guards the array read. The UNKNOWN test is what yields
    // null for slots 6 and 7, since FromDevice would answer with a reference to the unknown
    // record.
    if (slot >= kTextureSlotCount || kSlots[slot] == D3DFMT_UNKNOWN) return nullptr;
    return &FromDevice(kSlots[slot]);
}

}  // namespace KyDX9Formats
