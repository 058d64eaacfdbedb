// Text extents from glyph metrics.
#include "engine/main/render/font/KyFont.h"

#include <algorithm>

void KyFont::GetTextExtent(const uint16_t* text, uint32_t count, float& width, float& height,
                           uint8_t direction) const {
    width = 0.0f;
    height = 0.0f;
    if (direction > BOTTOM_TO_TOP) return;
    const float line = static_cast<float>(m_uiCharHeight);
    const bool horizontal = direction <= RIGHT_TO_LEFT;
    // One line (or column) to start with.
    if (horizontal) height = line;
    else width = line;
    float run = 0.0f;
    for (uint32_t i = 0; i < count && text != nullptr; ++i) {
        const uint16_t code = text[i];
        if (code == kNewline) {
            run = 0.0f;
            if (horizontal) height += line;
            else width += line;
            continue;
        }
        if (horizontal) {
            float glyphWidth = 0.0f;
            float glyphHeight = 0.0f;
            GetCharExtent(code, glyphWidth, glyphHeight);
            run += glyphWidth;
            if (i > 0) run += GetLeadingSpacing(code);
            if (i + 1 < count) run += GetTrailingSpacing(code);
            width = std::max(width, run);
        } else {
            run += line;
            height = std::max(height, run);
        }
    }
}

void KyFont::GetFirstLineExtent(const uint16_t* text, uint32_t count, float& width, float& height,
                                uint8_t direction) const {
    uint32_t first = 0;
    while (first < count && text != nullptr && text[first] != kNewline) ++first;
    GetTextExtent(text, first, width, height, direction);
}
