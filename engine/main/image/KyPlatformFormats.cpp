// KyDevImageConverter's choice of a standard format for a target platform:
// one selector per platform, reading the preferences' pixel layout and alpha
// use, the hint format and (for some) whether the source has alpha.
#include "engine/main/image/KyDevImageConverter.h"

namespace {

using F = KyPixelFormat;
using Prefs = KyDevImageConverter::FormatPreferences;

// Values compared with the preferences' alphaUse. kAlphaAuto gets a branch of its own only for 16
// and 32-bit hints under layout 6; in FullOrDxt1 and in layout 1 it falls in with kAlphaNone.
enum Alpha : uint32_t { kAlphaNone = 0, kAlphaOneBit = 1, kAlphaFull = 2, kAlphaAuto = 3 };

// Matches on the kind alone and returns the shared constant, not the hint itself. Null means the
// hint is not block-compressed, and callers then fall back to their own choice.
const F* HintDxt(const F& hint) {
    if (hint.m_kind == F::KIND_DXT1) return &F::FMT_DXT1;
    if (hint.m_kind == F::KIND_DXT3) return &F::FMT_DXT3;
    if (hint.m_kind == F::KIND_DXT5) return &F::FMT_DXT5;
    return nullptr;
}

// Kind 3 for palettes, else an alpha channel.
bool HintHasAlpha(const F& hint) {
    if (hint.IsPalettized()) return hint.m_kind == F::KIND_PALETTE_ALPHA;
    return hint.GetBits(F::ROLE_ALPHA) != 0;
}

// With compressedCounts set, any DXT source counts as having alpha, DXT1 included, because the
// kind alone cannot tell whether its blocks use the transparent code. Xbox 360 and Wii pass true,
// PS3 passes false.
bool SourceHasAlpha(const F& source, bool compressedCounts) {
    if (compressedCounts && source.IsCompressed()) return true;
    return source.m_kind == F::KIND_PALETTE_ALPHA || (source.m_kind != F::KIND_PALETTE && source.GetBits(F::ROLE_ALPHA) != 0);
}

// One-bit alpha also goes to DXT1, whose blocks can mark single texels as transparent; only full
// alpha pays for DXT5.
const F* FullOrDxt1(const Prefs& p) { return p.alphaUse == kAlphaFull ? &F::FMT_DXT5 : &F::FMT_DXT1; }

}  // namespace

// The result points either at a static standard format or at the caller's own hint (generic, DX9
// and D3D10 can return it), so it must not outlive the hint. An unknown platform gives null.
const KyPixelFormat* KyDevImageConverter::FindPlatformFormat(uint32_t platform, const FormatPreferences& preferences,
                                                             const KyPixelFormat& source, const KyPixelFormat& hint) {
    switch (platform) {
        case PLATFORM_XBOX360: return SelectXbox360Format(preferences, source, hint);
        case PLATFORM_PS3: return SelectPS3Format(preferences, source, hint);
        case PLATFORM_DX9: return SelectDX9Format(preferences, source, hint);
        case PLATFORM_D3D10:
        case PLATFORM_D3D11: return SelectD3D10Format(preferences, source, hint);
        case PLATFORM_WII: return SelectWiiFormat(preferences, source, hint);
        case PLATFORM_GENERIC:
            // The hint stands as it is except under layout 4, where palettized and 16-bit hints
            // widen: B5G6R5 becomes R8G8B8A8 there but stays B5G6R5 under layout 1.
            if (preferences.pixelLayout == 4 && (hint.IsPalettized() || hint.m_bitsPerPixel == 16))
                return &F::FMT_R8G8B8A8;
            return &hint;
        default: return nullptr;
    }
}

// The source is not consulted: alpha comes from the preferences, and from the hint when they say
// auto.
const KyPixelFormat* KyDevImageConverter::SelectDX9Format(const Prefs& p, const KyPixelFormat&, const KyPixelFormat& hint) {
    switch (p.pixelLayout) {
        case 0:
        case 5: return FullOrDxt1(p);
        case 1:
            return p.alphaUse == kAlphaOneBit ? &F::FMT_B5G5R5A1 : p.alphaUse == kAlphaFull ? &F::FMT_B4G4R4A4 : &F::FMT_B5G6R5;
        // Here auto keeps the alpha channel, the opposite of layout 1, where it ends at B5G6R5.
        case 2: return p.alphaUse == kAlphaNone ? &F::FMT_B8G8R8X8 : &F::FMT_B8G8R8A8;
        case 3: return HintDxt(hint) ? HintDxt(hint) : FullOrDxt1(p);
        case 4: return &F::FMT_U8V8L8X8;
        case 6:
            // HintDxt answers for all three compressed kinds, so the FullOrDxt1 fallback serves
            // the palettized hints.
            if (hint.IsCompressed() || hint.IsPalettized()) return HintDxt(hint) ? HintDxt(hint) : FullOrDxt1(p);
            if (hint.m_bitsPerPixel == 16) {
                if (p.alphaUse == kAlphaOneBit) return &F::FMT_B5G5R5A1;
                // Auto only asks whether the hint has any alpha bits, so a hint with one alpha bit
                // becomes B4G4R4A4, while an explicit one-bit request gives B5G5R5A1.
                if (p.alphaUse == kAlphaFull || (p.alphaUse == kAlphaAuto && HintHasAlpha(hint))) return &F::FMT_B4G4R4A4;
                return &F::FMT_B5G6R5;
            }
            if (hint.m_bitsPerPixel == 32) {
                if (p.alphaUse == kAlphaNone) return &F::FMT_B8G8R8X8;
                if (p.alphaUse == kAlphaOneBit || p.alphaUse == kAlphaFull) return &F::FMT_B8G8R8A8;
                // Only auto gets this far; the hint's kind then decides whether the fourth byte is
                // alpha or filler.
                return hint.m_kind == F::KIND_RGB ? &F::FMT_B8G8R8X8 : &F::FMT_B8G8R8A8;
            }
            // Other widths, such as a 64 or 128-bit hint, pass through unchanged.
            return &hint;
        case 7: return p.alphaUse == kAlphaNone ? &F::FMT_L8 : &F::FMT_A8;
        case 8: return &F::FMT_R16H;
        case 9: return &F::FMT_R32F;
        case 10: return &F::FMT_RG16H;
        case 11: return &F::FMT_RG32F;
        case 12:
        case 13: return &F::FMT_RGBA16H;
        case 14: return &F::FMT_RGBA32F;
        default: return &hint;
    }
}

// Follows the DX9 choices with fewer formats: 32-bit colour is R8G8B8A8 for every alpha use, and
// among 16-bit formats only a one-bit request gets an alpha channel.
const KyPixelFormat* KyDevImageConverter::SelectD3D10Format(const Prefs& p, const KyPixelFormat&,
                                                            const KyPixelFormat& hint) {
    switch (p.pixelLayout) {
        case 0:
        case 5: return FullOrDxt1(p);
        case 1: return p.alphaUse == kAlphaOneBit ? &F::FMT_B5G5R5A1 : &F::FMT_B5G6R5;
        case 2: return &F::FMT_R8G8B8A8;
        case 3: return HintDxt(hint) ? HintDxt(hint) : FullOrDxt1(p);
        case 4: return &F::FMT_U8V8L8X8;
        case 6:
            if (hint.IsCompressed() || hint.IsPalettized()) return HintDxt(hint) ? HintDxt(hint) : FullOrDxt1(p);
            if (hint.m_bitsPerPixel == 16) return p.alphaUse == kAlphaOneBit ? &F::FMT_B5G5R5A1 : &F::FMT_B5G6R5;
            if (hint.m_bitsPerPixel == 32) return &F::FMT_R8G8B8A8;
            return &hint;
        case 7: return p.alphaUse == kAlphaNone ? &F::FMT_L8 : &F::FMT_A8;
        case 8: return &F::FMT_R16H;
        case 9: return &F::FMT_R32F;
        case 10: return &F::FMT_RG16H;
        case 11: return &F::FMT_RG32F;
        // Layout 12 stays at 8 bits a channel here, while DX9 treats it like layout 13 and returns
        // RGBA16H.
        case 12: return &F::FMT_R8G8B8A8;
        case 13: return &F::FMT_RGBA16H;
        case 14: return &F::FMT_RGBA32F;
        default: return &hint;
    }
}

// Alpha comes from the source and alphaUse is never read. A DXT1 source counts as alpha, so layout
// 0 turns it into DXT5.
const KyPixelFormat* KyDevImageConverter::SelectXbox360Format(const Prefs& p, const KyPixelFormat& source,
                                                              const KyPixelFormat& hint) {
    const bool alpha = SourceHasAlpha(source, true);
    const F* layout0 = alpha ? &F::FMT_DXT5 : &F::FMT_DXT1;
    const F* layout1 = alpha ? &F::FMT_B4G4R4A4 : &F::FMT_B5G6R5;
    switch (p.pixelLayout) {
        case 0:
        case 5: return layout0;
        case 1: return layout1;
        case 3: return HintDxt(hint) ? HintDxt(hint) : layout0;
        case 4: return &F::FMT_U8V8L8X8;
        case 6:
            if (hint.IsCompressed() || hint.IsPalettized()) return HintDxt(hint) ? HintDxt(hint) : layout0;
            if (hint.m_bitsPerPixel == 16) return layout1;
            // The wide formats are picked by width alone, whatever the hint's channels are. The
            // hint itself is never returned.
            if (hint.m_bitsPerPixel == 64) return &F::FMT_RGBA16H;
            if (hint.m_bitsPerPixel == 128) return &F::FMT_RGBA32F;
            return &F::FMT_B8G8R8A8;
        case 13: return &F::FMT_RGBA16H;
        case 14: return &F::FMT_RGBA32F;
        default: return &F::FMT_B8G8R8A8;
    }
}

// Layout 0 follows alphaUse but layout 1 follows the source, so changing one preference does not
// affect both.
const KyPixelFormat* KyDevImageConverter::SelectPS3Format(const Prefs& p, const KyPixelFormat& source,
                                                          const KyPixelFormat& hint) {
    const bool alpha = SourceHasAlpha(source, false);
    const F* layout0 = FullOrDxt1(p);
    switch (p.pixelLayout) {
        case 0:
        case 5: return layout0;
        // SourceHasAlpha was told to ignore compression, so DXT sources are added back here: any
        // of them gives B4G4R4A4.
        case 1: return alpha || source.IsCompressed() ? &F::FMT_B4G4R4A4 : &F::FMT_B5G6R5;
        case 3: return HintDxt(hint) ? HintDxt(hint) : layout0;
        case 4: return &F::FMT_U8V8L8X8;
        case 6:
            if (hint.IsCompressed() || hint.IsPalettized()) return HintDxt(hint) ? HintDxt(hint) : layout0;
            if (hint.m_bitsPerPixel == 16) {
                if (p.alphaUse == kAlphaNone) return &F::FMT_B5G6R5;
                if (p.alphaUse == kAlphaOneBit || p.alphaUse == kAlphaFull) return &F::FMT_B4G4R4A4;
                return HintHasAlpha(hint) ? &F::FMT_B4G4R4A4 : &F::FMT_B5G6R5;
            }
            // Either byte order of the hint leads to the big-endian constant. The whole format is
            // compared, so another 64-bit hint ends at A8R8G8B8.
            if (hint == F::FMT_RGBA16H || hint == F::FMT_RGBA16H_BE) return &F::FMT_RGBA16H_BE;
            if (hint == F::FMT_RGBA32F || hint == F::FMT_RGBA32F_BE) return &F::FMT_RGBA32F_BE;
            return &F::FMT_A8R8G8B8;
        case 12:
        case 13: return &F::FMT_RGBA16H_BE;
        case 14: return &F::FMT_RGBA32F_BE;
        default: return &F::FMT_A8R8G8B8;
    }
}

// The preferences supply only the layout; alpha comes from the source.
const KyPixelFormat* KyDevImageConverter::SelectWiiFormat(const Prefs& p, const KyPixelFormat& source,
                                                          const KyPixelFormat& hint) {
    const bool alpha = SourceHasAlpha(source, true);
    // Shared table, so that layout 6 can translate a hint into one of the fixed layouts and get
    // the same answer as an explicit request.
    auto layout = [&](uint32_t value) -> const F* {
        switch (value) {
            case 0: return alpha ? &F::FMT_P8A : &F::FMT_P8;
            case 1: return alpha ? &F::FMT_B4G4R4A3_BE : &F::FMT_B5G6R5_BE;
            // Only a DXT1 hint stays compressed; DXT3 and DXT5 hints expand to R8G8B8A8.
            case 3: return hint.m_kind == F::KIND_DXT1 ? &F::FMT_DXT1 : &F::FMT_R8G8B8A8;
            case 4: return &F::FMT_U8V8L8X8_WII;
            case 5: return alpha ? &F::FMT_P4A : &F::FMT_P4;
            case 7: return alpha ? &F::FMT_I8A8 : &F::FMT_I8;
            case 8: return &F::FMT_I8A8;
            case 15: return alpha ? &F::FMT_I4A4 : &F::FMT_I4;
            default: return &F::FMT_R8G8B8A8;
        }
    };
    if (p.pixelLayout != 6) return layout(p.pixelLayout);
    if (hint.IsCompressed()) return layout(3);
    // The hint picks the index width and the source picks the alpha: an 8-bit palette hint with
    // alpha still gives P8 when the source has none.
    if (hint.IsPalettized()) return layout(hint.m_bitsPerPixel == 4 ? 5 : 0);
    if (hint.m_bitsPerPixel == 16) return layout(1);
    if (hint.m_kind == F::KIND_ONE_CHANNEL && hint.m_bitsPerPixel == 4) return layout(15);
    if (hint.m_kind == F::KIND_ONE_CHANNEL && hint.m_bitsPerPixel == 8) return layout(7);
    return &F::FMT_R8G8B8A8;
}
