// KyFontString: a text in a font with its colour, direction and spacing,
// laid out line by line (widths and character counts per line, the whole
// extent) whenever the text changes. A static string keeps the text and
// colour it was made with. The screen string of the mesh library turns the
// layout into glyph quads.
//
// Threads: one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/render/font/KyFont.h"
#include "tov/Memory/Memory.h"

class KyFontString : public KyObject {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kKeepFlags = 0xFFFFFFFF;
    enum Flags : uint32_t { COLORED = 0x1, CENTERED = 0x2 };

    KyFontString(KyFont* font, uint32_t flags, uint32_t capacity, const char* text, const KyColorA& color,
                 uint8_t direction, bool isStatic);
    ~KyFontString() override;

    // Nothing for a static string; flags kKeepFlags keep the old ones. Null
    // text keeps the text (and lays it out again).
    void SetText(const char* text, uint32_t flags = kKeepFlags);
    void SetText(const uint16_t* text, uint32_t flags = kKeepFlags);
    virtual void SetColor(const KyColorA& color);
    // Formats the text (at most 2047 characters) and sets it with the
    // current flags; bytes widen one for one.
    void sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static constexpr uint32_t kMaxFormatted = 2047;

    KyFont* GetFont() const { return m_spFont; }
    uint32_t GetFlags() const { return m_uiFlags; }
    uint32_t GetCapacity() const { return m_uiCapacity; }
    // Characters including the terminator; 0 when empty.
    uint32_t GetLength() const { return m_uiLength; }
    const uint16_t* GetWideText() const { return m_wide.data(); }
    // Empty after wide text was set.
    const char* GetText() const { return m_narrow.data(); }
    const KyColorA& GetColor() const { return m_kColor; }
    uint8_t GetDirection() const { return m_ucDirection; }
    void SetLineSpacing(float spacing) { m_fLineSpacing = spacing; }
    void SetCharSpacing(float spacing) { m_fCharSpacing = spacing; }
    float GetLineSpacing() const { return m_fLineSpacing; }
    float GetCharSpacing() const { return m_fCharSpacing; }
    uint32_t GetLineCount() const { return m_uiLines; }
    float GetLineWidth(uint32_t line) const { return line < m_uiLines ? m_afLineWidths[line] : 0.0f; }
    uint32_t GetLineCharCount(uint32_t line) const { return line < m_uiLines ? m_auiLineCounts[line] : 0; }
    void GetTextExtent(float& width, float& height) const {
        width = m_fWidth;
        height = m_fHeight;
    }
    bool IsModified() const { return m_bModified; }
    void ClearModified() { m_bModified = false; }
    bool IsStatic() const { return m_bStatic; }

protected:
    void MarkModified() { m_bModified = true; }

private:
    template <typename Char>
    void StoreText(const Char* text, uint32_t count, uint32_t flags);
    void Layout();

    KyPointer<KyFont> m_spFont;
    uint32_t m_uiFlags = 0;
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiLength = 0;
    // Both hold the capacity, terminator included.
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_wide;
    std::vector<char, tov::StdAllocator<char>> m_narrow;
    KyColorA m_kColor;
    uint8_t m_ucDirection = KyFont::LEFT_TO_RIGHT;
    float m_fLineSpacing = 0.0f;
    float m_fCharSpacing = 0.0f;
    uint32_t m_uiLines = 0;
    std::vector<float, tov::StdAllocator<float>> m_afLineWidths;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_auiLineCounts;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    bool m_bModified = false;
    bool m_bStatic = false;
};
