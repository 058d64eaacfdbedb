// The device format a source texture's texels become: a walk over the
// texture format table's slots in an order set by the source's kind and the
// texture's preferences, taking the first slot the device has and the image
// converter can convert into.
//
// Slots: 0 X1R5G5B5, 1 R5G6B5, 2 X8R8G8B8, 3 A1R5G5B5, 4 A4R4G4B4,
// 5 A8R8G8B8, 8 DXT1, 9 DXT3, 10 DXT5, 11 V8U8, 12 L6V5U5, 13 X8L8V8U8,
// 14 and 15 the 8-bit single-channel formats, 16-18 half floats of 1, 2
// and 4 channels, 19-21 floats of 1, 2 and 4 channels.
#include <initializer_list>

#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/main/image/KyImageConverter.h"

namespace {

// Picks the table format for a source's texels by trying short lists of slots in order of
// preference. KyDX9ChooseTextureFormat turns away input it cannot handle, settles bump requests,
// then switches on the source's kind; several kinds go on to ChooseGeneral, directly or after a
// list of their own. The lists all run through Try, so the order of the numbers in them is the
// policy. The source and the table are not copied and must outlive the chooser.
class Chooser {
public:
    Chooser(const KyPixelFormat& source, const KyPixelFormat* const* table)
        : m_source(source), m_table(table) {
        m_converter = KyImageConverter::GetImageConverter();
    }
    // The first of the slots that counts, or null.
    const KyPixelFormat* Try(std::initializer_list<uint32_t> slots) const {
        for (uint32_t slot : slots) {
            const KyPixelFormat* format = m_table[slot];
            if (format == nullptr) continue;
            // Without an image converter no slot passes, not even one equal to the source format,
            // and the choice ends as null.
            if (m_converter != nullptr && m_converter->CanConvertPixelData(m_source, *format))
                return format;
        }
        return nullptr;
    }

private:
    const KyPixelFormat& m_source;
    const KyPixelFormat* const* m_table;
    KyImageConverter* m_converter = nullptr;
};

bool IsFloatChannel(const KyPixelChannel& channel) {
    return channel.valueType == KyPixelFormat::VALUE_HALF ||
           channel.valueType == KyPixelFormat::VALUE_FLOAT;
}

// Steps 3 to 5: float sources, then compressed and colour slots.
const KyPixelFormat* ChooseGeneral(const Chooser& choose, const KyPixelFormat& source,
                                   const KyTexture::FormatRequest& request) {
    const KyPixelChannel& first = source.GetChannel(0);
    const uint32_t channels = source.GetNumChannels();
    if (IsFloatChannel(first)) {
        // A half-float source widens step by step: one channel tries 16 and 19, then 17 and 20,
        // then 18 and 21, while three channels start at 18. The full float of the same channel
        // count comes second in each pair.
        if (first.bits == 16) {
            if (channels <= 1)
                if (const KyPixelFormat* f = choose.Try({16, 19})) return f;
            if (channels < 3)
                if (const KyPixelFormat* f = choose.Try({17, 20})) return f;
            if (const KyPixelFormat* f = choose.Try({18, 21})) return f;
        } else if (first.bits == 32) {
            // A 32-bit source puts precision before channel count: with just slots 17 and 20
            // present, one channel misses 19 and takes 20. Half floats follow when the full floats
            // fail, and after them the colour slots below.
            if (channels <= 1)
                if (const KyPixelFormat* f = choose.Try({19})) return f;
            if (channels < 3)
                if (const KyPixelFormat* f = choose.Try({20})) return f;
            if (const KyPixelFormat* f = choose.Try({21})) return f;
            if (channels < 2)
                if (const KyPixelFormat* f = choose.Try({16})) return f;
            if (channels < 3)
                if (const KyPixelFormat* f = choose.Try({17})) return f;
            if (const KyPixelFormat* f = choose.Try({18})) return f;
        }
    }
    const bool oneBitAlpha = request.m_eAlphaFormat == KyTexture::ALPHA_ONE_BIT;
    if (request.m_ePixelLayout == KyTexture::LAYOUT_COMPRESSED) {
        // DXT1 stores at most one bit of alpha, so it leads for a one-bit request and comes last
        // otherwise. If no compressed slot fits, the request continues with the 32-bit slot below.
        if (const KyPixelFormat* f = oneBitAlpha ? choose.Try({8, 9, 10}) : choose.Try({9, 10, 8}))
            return f;
    }
    if (request.m_ePixelLayout != KyTexture::LAYOUT_COLOR_16) {
        if (const KyPixelFormat* f = choose.Try({5})) return f;
        return oneBitAlpha ? choose.Try({3, 4}) : choose.Try({4, 3});
    }
    return oneBitAlpha ? choose.Try({3, 4, 5}) : choose.Try({4, 5, 3});
}

}  // namespace

const KyPixelFormat* KyDX9ChooseTextureFormat(const KyPixelFormat& source,
                                              const KyTexture::FormatRequest& request,
                                              const KyPixelFormat* const* table) {
    if (table == nullptr || source.m_layoutMode != 0 || !source.IsLittleEndian()) return nullptr;
    const Chooser choose(source, table);
    const uint32_t kind = source.m_kind;
    // 1. Bump layouts.
    if (request.m_ePixelLayout == KyTexture::LAYOUT_BUMP) {
        // A bump request ends in this block, without falling back to a colour slot. These two
        // kinds try the slots with luminance, 13 and 12, before the plain 11.
        if (kind == KyPixelFormat::KIND_RGBA || kind == KyPixelFormat::KIND_BUMP_LUMA)
            return choose.Try({13, 12, 11});
        return choose.Try({11, 13, 12});
    }
    // 2. By the source's kind.
    switch (kind) {
        case KyPixelFormat::KIND_RGB:
        case KyPixelFormat::KIND_PALETTE: {
            if (request.m_ePixelLayout == KyTexture::LAYOUT_COMPRESSED)
                if (const KyPixelFormat* f = choose.Try({8, 9, 10})) return f;
            // Starts with the requested depth and crosses to the other when needed: a 16-bit
            // request with slots 1 and 0 absent gets 2, then 5.
            const KyPixelFormat* f = request.m_ePixelLayout == KyTexture::LAYOUT_COLOR_16
                                         ? choose.Try({1, 0, 2, 5})
                                         : choose.Try({2, 5, 1, 0});
            if (f != nullptr) return f;
            return choose.Try({3, 4});
        }
        case KyPixelFormat::KIND_DXT1:
        case KyPixelFormat::KIND_DXT3:
        case KyPixelFormat::KIND_DXT5:
            if (request.m_ePixelLayout != KyTexture::LAYOUT_COLOR_16 &&
                request.m_ePixelLayout != KyTexture::LAYOUT_COLOR_32) {
                // Relies on the three kinds being consecutive in the order DXT1, DXT3, DXT5: the
                // second gives 8 + 1 = 9, the DXT3 slot. A kind inserted between them would shift
                // the result.
                const uint32_t slot = 8 + (kind - KyPixelFormat::KIND_DXT1);
                if (const KyPixelFormat* f = choose.Try({slot})) return f;
            }
            return ChooseGeneral(choose, source, request);
        case 7:
        case 10:
            return nullptr;
        case KyPixelFormat::KIND_BUMP:
            return choose.Try({11, 13, 12});
        case KyPixelFormat::KIND_BUMP_LUMA:
            return choose.Try({12, 13, 11});
        case KyPixelFormat::KIND_ONE_CHANNEL: {
            // The alpha request picks one of the two 8-bit slots; the other is not a fallback, and
            // a miss goes to the general lists.
            const KyPixelFormat* f = request.m_eAlphaFormat == KyTexture::ALPHA_FULL
                                         ? choose.Try({15})
                                         : choose.Try({14});
            if (f != nullptr) return f;
            return ChooseGeneral(choose, source, request);
        }
        case KyPixelFormat::KIND_RGBA:
        case KyPixelFormat::KIND_PALETTE_ALPHA:
        case KyPixelFormat::KIND_TWO_CHANNEL:
        case 13:
        case 14:
            return ChooseGeneral(choose, source, request);
        default:
            return nullptr;
    }
}
