// KyFont: a bitmap font's metrics as text layout needs them: the pixel
// height it was made for, the line height (also the column width of
// vertical text), and each character's glyph extent and spacings. The
// extent of a text follows the glyph advance: horizontally a line grows by
// each glyph's width, its leading spacing unless it is the text's first
// character and its trailing spacing unless it is the last, a newline
// starting a line one line height lower; vertically a column grows by the
// line height per character, a newline starting a column one line height
// further. Glyph tables and font files are the font reader's; a font with
// no glyph data measures every character as empty.
#pragma once

#include <cstdint>

#include "engine/main/object/KySharedObject.h"

class KyFont : public KySharedObject {
public:
    enum Direction : uint8_t { LEFT_TO_RIGHT = 0, RIGHT_TO_LEFT = 1, TOP_TO_BOTTOM = 2, BOTTOM_TO_TOP = 3 };
    static constexpr uint16_t kNewline = 10;
    static constexpr uint16_t kReturn = 13;

    KyFont(uint32_t height, uint32_t charHeight) : m_uiHeight(height), m_uiCharHeight(charHeight) {}

    uint32_t GetHeight() const { return m_uiHeight; }
    uint32_t GetCharHeight() const { return m_uiCharHeight; }

    // The glyph rectangle's width and height; zero here.
    virtual void GetCharExtent(uint16_t code, float& width, float& height) const {
        width = 0.0f;
        height = 0.0f;
    }
    virtual float GetLeadingSpacing(uint16_t code) const { return 0.0f; }
    virtual float GetTrailingSpacing(uint16_t code) const { return 0.0f; }

    // The extent of `count` characters (a direction above 3 measures
    // nothing); GetFirstLineExtent stops at the first newline.
    void GetTextExtent(const uint16_t* text, uint32_t count, float& width, float& height, uint8_t direction) const;
    void GetFirstLineExtent(const uint16_t* text, uint32_t count, float& width, float& height,
                            uint8_t direction) const;

protected:
    uint32_t m_uiHeight;
    uint32_t m_uiCharHeight;
};
