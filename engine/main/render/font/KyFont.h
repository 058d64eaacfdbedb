// KyFont: a bitmap font for text the engine draws itself: glyph rectangles
// in one or more font textures, read from an engine font file (KFF,
// versions 0 to 5), with the metrics text layout needs: the pixel height
// the font was made for, the line height (also the column width of
// vertical text) and each character's glyph extent and spacings.
//
// The extent of a text follows the glyph advance: horizontally a line grows
// by each glyph's width, its leading spacing unless it is the text's first
// character and its trailing spacing unless it is the last, a newline
// starting a line one line height lower; vertically a column grows by the
// line height per character, a newline starting a column one line height
// further. Unknown characters are drawn with glyph 0.
//
// Threads: made and used on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"

class KyFont : public KyObject {
    KY_DECLARE_RTTI
public:
    enum Direction : uint8_t { LEFT_TO_RIGHT = 0, RIGHT_TO_LEFT = 1, TOP_TO_BOTTOM = 2, BOTTOM_TO_TOP = 3 };
    static constexpr uint16_t kNewline = 10;
    static constexpr uint16_t kReturn = 13;
    // Why a font file was refused.
    enum Error : uint32_t {
        kErrorNone = 0,
        kErrorNotFont = 0x80000001,     // cannot be opened, not a font file, or damaged
        kErrorNewerVersion = 0x80000002,
    };
    static constexpr uint32_t kNewestVersion = 5;
    static constexpr uint32_t kNameSize = 128;
    static constexpr uint32_t kMaxPath = 260;

    // Metrics alone (no glyph tables): every character measures empty.
    KyFont(uint32_t height, uint32_t charHeight) : m_uiHeight(height), m_uiCharHeight(charHeight) {}
    ~KyFont() override;

    // A font of a KFF file, or null (with the reason in `error` when
    // given). External textures are looked for beside the file.
    static KyPointer<KyFont> Create(KyRenderer* renderer, const char* fileName, uint32_t* error = nullptr);
    // The same from the bytes of a file; `folder` (may be null) is where
    // external textures lie.
    static KyPointer<KyFont> Create(KyRenderer* renderer, const uint8_t* bytes, uint32_t size, const char* folder,
                                    uint32_t* error = nullptr);

    const char* GetName() const { return m_acName; }
    uint32_t GetHeight() const { return m_uiHeight; }
    uint32_t GetCharHeight() const { return m_uiCharHeight; }
    uint16_t GetColumnAdvance() const { return m_usColumnAdvance; }
    uint32_t GetFlags() const { return m_uiFlags; }
    uint32_t GetGlyphCount() const { return m_uiGlyphCount; }
    bool HasExternalTextures() const { return m_bExternalTextures; }
    uint32_t GetLastError() const { return m_uiLastError; }
    uint32_t GetTextureCount() const { return static_cast<uint32_t>(m_textures.size()); }
    KySourceTexture* GetTexture(uint32_t index) const;

    // The glyph of a character; 0 (the first glyph) for unknown ones.
    uint16_t GetGlyphIndex(uint16_t code) const;
    // Which font texture holds the character's glyph.
    uint8_t GetGlyphTexture(uint16_t code) const;
    // The glyph rectangle's width and height.
    virtual void GetCharExtent(uint16_t code, float& width, float& height) const;
    // The glyph rectangle over its texture's size (0 to 1); zero when the
    // texture has no size.
    void GetTextureCoordinates(uint16_t code, KyRect& rectangle) const;
    // The glyph's spacing less the bias (0 less the bias without spacing).
    virtual float GetLeadingSpacing(uint16_t code) const;
    virtual float GetTrailingSpacing(uint16_t code) const;

    // The extent of `count` characters (a direction above 3 measures
    // nothing); GetFirstLineExtent stops at the first newline.
    void GetTextExtent(const uint16_t* text, uint32_t count, float& width, float& height, uint8_t direction) const;
    void GetFirstLineExtent(const uint16_t* text, uint32_t count, float& width, float& height,
                            uint8_t direction) const;

    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    struct GlyphRect {
        uint16_t left, top, right, bottom;
    };
    KyFont() = default;
    // False (with m_uiLastError) for a file that is refused.
    bool Load(const uint8_t* bytes, uint32_t size, const char* folder);
    // Holds the rectangle inside a texture of that size (a side of 0 is not
    // known yet and holds nothing) with right >= left and bottom >= top;
    // true when anything changed.
    static bool HoldInside(GlyphRect& rect, uint32_t width, uint32_t height);
    // The size of the image a texture was made from (0 x 0 when not known).
    static void ImageSize(const KySourceTexture* texture, uint32_t& width, uint32_t& height);

    KyPointer<KyRenderer> m_spRenderer;
    char m_acName[kNameSize] = {};
    uint32_t m_uiHeight = 0;
    uint32_t m_uiCharHeight = 0;
    uint16_t m_usSecondCellSize = 0;
    uint16_t m_usColumnAdvance = 0;
    uint32_t m_uiFlags = 0;
    bool m_bExternalTextures = false;
    uint32_t m_uiGlyphCount = 0;
    KyTHashMap<uint16_t, uint16_t> m_kGlyphMap{359};
    std::vector<uint8_t> m_glyphTextures;
    std::vector<GlyphRect> m_glyphRects;
    uint32_t m_auiValues[4] = {};  // two unused, the leading and the trailing bias
    std::vector<int32_t> m_trailingSpacing;  // empty before version 5
    std::vector<int32_t> m_leadingSpacing;
    std::vector<KyPointer<KySourceTexture>> m_textures;
    // The size of each texture's image as the font was read (0 x 0 for a
    // texture file not read yet): the rectangles' pixels are its pixels.
    struct TextureSize {
        uint32_t width, height;
    };
    std::vector<TextureSize> m_textureSizes;
    uint32_t m_uiLastError = kErrorNone;
};
