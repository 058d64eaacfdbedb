// Font strings: text storage and line layout.
#include "engine/main/render/font/KyFontString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Keeps one text as 16-bit characters, plus a byte copy when it came in as bytes, and measures it
// in its font. Both SetText overloads and sprintf go through StoreText, which drops unchanged
// text, grows the buffers, marks the string modified and calls Layout. Layout fills the line
// widths, line counts and total extent that the getters return. The stored length counts the
// terminator, so 0 means no text was stored yet and 1 means an empty text.
uint32_t Length(const char* text) {
    return static_cast<uint32_t>(std::strlen(text));
}

uint32_t Length(const uint16_t* text) {
    uint32_t count = 0;
    while (text[count] != 0) ++count;
    return count;
}

}  // namespace

KY_IMPLEMENT_RTTI(KyFontString, KyObject)

KyFontString::KyFontString(KyFont* font, uint32_t flags, uint32_t capacity, const char* text, const KyColorA& color,
                           uint8_t direction, bool isStatic)
    : m_spFont(font), m_uiFlags(flags), m_uiCapacity(capacity), m_kColor(color), m_ucDirection(direction) {
    // At least one element each, so both texts are terminated even with capacity 0 and null text.
    m_wide.assign(std::max<uint32_t>(m_uiCapacity, 1), 0);
    m_narrow.assign(std::max<uint32_t>(m_uiCapacity, 1), 0);
    SetText(text, flags);
    // Set last: StoreText returns at once for a static string, so setting it earlier would leave
    // the string without its first text.
    m_bStatic = isStatic;
}

KyFontString::~KyFontString() = default;

template <typename Char>
void KyFontString::StoreText(const Char* text, uint32_t count, uint32_t flags) {
    if (m_bStatic) return;
    if (flags != kKeepFlags) m_uiFlags = flags;
    // Null text goes straight to the new layout. The spacing setters do not lay out, so this is a
    // way to bring a changed spacing into the line widths.
    if (text != nullptr) {
        // Bytes widen one for one.
        auto widen = [](Char c) -> uint16_t {
            // Through unsigned, byte 0xE9 becomes 0x00E9; a signed char would extend to 0xFFE9.
            if constexpr (std::is_same_v<Char, char>) return static_cast<uint8_t>(c);
            else return c;
        };
        const uint32_t length = count + 1;
        bool same = length == m_uiLength;
        for (uint32_t i = 0; same && i < count; ++i) same = m_wide[i] == widen(text[i]);
        if (same) return;
        // The buffers only grow, with one element to spare: "abc" has length 4, so a capacity of 4
        // becomes 5. assign wipes the old text, which the copy below replaces.
        if (length >= m_uiCapacity) {
            m_uiCapacity = length + 1;
            m_wide.assign(m_uiCapacity, 0);
            m_narrow.assign(m_uiCapacity, 0);
        }
        for (uint32_t i = 0; i < count; ++i) m_wide[i] = widen(text[i]);
        m_wide[count] = 0;
        if constexpr (std::is_same_v<Char, char>) {
            std::memcpy(m_narrow.data(), text, count);
            m_narrow[count] = 0;
        } else {
            m_narrow[0] = 0;
        }
        m_uiLength = length;
    }
    MarkModified();
    Layout();
}

void KyFontString::SetText(const char* text, uint32_t flags) {
    StoreText(text, text != nullptr ? Length(text) : 0, flags);
}

void KyFontString::SetText(const uint16_t* text, uint32_t flags) {
    StoreText(text, text != nullptr ? Length(text) : 0, flags);
}

void KyFontString::sprintf(const char* format, ...) {
    if (m_bStatic || format == nullptr) return;
    char text[kMaxFormatted + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    uint16_t wide[kMaxFormatted + 1];
    uint32_t i = 0;
    for (; text[i] != '\0'; ++i) wide[i] = static_cast<uint8_t>(text[i]);
    wide[i] = 0;
    // The wide overload stores no byte copy, so GetText is empty after a new formatted text.
    SetText(wide, kKeepFlags);
}

void KyFontString::SetColor(const KyColorA& color) {
    if (m_bStatic || color == m_kColor) return;
    m_kColor = color;
    MarkModified();
}

void KyFontString::Layout() {
    if (m_bStatic || m_uiLength == 0) return;
    const uint32_t count = m_uiLength - 1;
    const uint16_t* text = m_wide.data();
    m_uiLines = 1 + static_cast<uint32_t>(std::count(text, text + count, KyFont::kNewline));
    m_afLineWidths.assign(m_uiLines, 0.0f);
    m_auiLineCounts.assign(m_uiLines, 0);
    m_fWidth = 0.0f;
    m_fHeight = 0.0f;
    auto measure = [this](const uint16_t* line, uint32_t characters, float& width, float& height) {
        width = 0.0f;
        height = 0.0f;
        if (m_spFont) m_spFont->GetTextExtent(line, characters, width, height, m_ucDirection);
        // Spacing lies between characters only: 5 characters at spacing 2 add 8. The test keeps 0
        // - 1 from wrapping round.
        if (characters > 0) width += m_fCharSpacing * static_cast<float>(characters - 1);
    };
    if (m_uiLines == 1) {
        measure(text, count, m_fWidth, m_fHeight);
        m_afLineWidths[0] = m_fWidth;
        m_auiLineCounts[0] = count;
    } else {
        // Each line without its carriage returns; no line is too long.
        std::vector<uint16_t, tov::StdAllocator<uint16_t>> line;
        const float lineHeight = m_spFont ? static_cast<float>(m_spFont->GetCharHeight()) : 0.0f;
        uint32_t index = 0;
        // Runs one step past the text to close the last line, which no newline ends: "ab\r\nc"
        // gives the counts 2 and 1.
        for (uint32_t i = 0; i <= count; ++i) {
            if (i < count && text[i] == KyFont::kReturn) continue;
            if (i < count && text[i] != KyFont::kNewline) {
                line.push_back(text[i]);
                continue;
            }
            float width = 0.0f;
            float height = 0.0f;
            const uint32_t characters = static_cast<uint32_t>(line.size());
            measure(line.data(), characters, width, height);
            m_afLineWidths[index] = width;
            m_auiLineCounts[index] = characters;
            ++index;
            m_fWidth = std::max(m_fWidth, width);
            m_fHeight += lineHeight;
            line.clear();
        }
    }
    // Gaps add up across the writing direction: 3 lines at spacing 4 add 8, to the height of
    // horizontal text or the width of vertical text.
    const float spacing = m_fLineSpacing * static_cast<float>(m_uiLines - 1);
    if (m_ucDirection <= KyFont::RIGHT_TO_LEFT) m_fHeight += spacing;
    else m_fWidth += spacing;
}
