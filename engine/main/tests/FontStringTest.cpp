// Font strings: text storage and layout, measured with a fixed-width font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main/render/font/KyFontString.h"

namespace {

// Every glyph 8 wide and 16 high; lines 16 apart; 'W' has a trailing
// spacing of 2 and 'i' a leading spacing of -1.
class FixedFont : public KyFont {
public:
    FixedFont() : KyFont(16, 16) {}
    void GetCharExtent(uint16_t, float& width, float& height) const override {
        width = 8.0f;
        height = 16.0f;
    }
    // These two widths make 'W' and 'i' the only glyphs whose spacing differs from the plain 8. In
    // "Wi" the line measures 8 + 2 - 1 + 8 = 17, and the character spacing of 1.5 brings it to
    // 18.5.
    float GetLeadingSpacing(uint16_t code) const override { return code == 'i' ? -1.0f : 0.0f; }
    float GetTrailingSpacing(uint16_t code) const override { return code == 'W' ? 2.0f : 0.0f; }
};

KyPointer<KyFontString> Make(const char* text, uint8_t direction = KyFont::LEFT_TO_RIGHT, uint32_t capacity = 32,
                             bool isStatic = false) {
    return new KyFontString(new FixedFont(), 0, capacity, text, KyColorA{1, 1, 1, 1}, direction, isStatic);
}

TEST(FontString, LinesSplitAtLineFeedsAndSkipCarriageReturns) {
    struct Row {
        const char* name;
        const char* text;
        uint8_t direction;
        std::vector<uint32_t> counts;
        std::vector<float> widths;
        float width, height;
    };
    // Character spacing goes between glyphs and not after the last: "ABC" is 3 * 8 + 2 * 1.5 = 27.
    // Line spacing likewise goes between lines, so two lines are 16 + 4 + 16 = 36 high. In the
    // vertical row the 4 is added to the width instead, giving 21.5.
    const Row rows[] = {
        {"one line", "ABC", KyFont::LEFT_TO_RIGHT, {3}, {24 + 2 * 1.5f}, 27, 16},
        {"AB, line feed, C", "AB\nC", KyFont::LEFT_TO_RIGHT, {2, 1}, {16 + 1.5f, 8}, 17.5f, 32 + 4},
        {"carriage returns are skipped", "AB\r\nC\r", KyFont::LEFT_TO_RIGHT, {2, 1}, {17.5f, 8}, 17.5f, 36},
        {"spacings of the glyphs", "Wi", KyFont::LEFT_TO_RIGHT, {2}, {8 + 2 - 1 + 8 + 1.5f}, 18.5f, 16},
        {"vertical columns take the line spacing in width", "AB\nC", KyFont::TOP_TO_BOTTOM, {2, 1},
         {16 + 1.5f, 16}, 17.5f + 4, 32},
        {"an empty last line", "A\n", KyFont::LEFT_TO_RIGHT, {1, 0}, {8, 0}, 8, 36},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made without text, so that both spacings are in place when `SetText` lays out the lines.
        KyPointer<KyFontString> string = Make(nullptr, row.direction);
        string->SetCharSpacing(1.5f);
        string->SetLineSpacing(4.0f);
        string->SetText(row.text);
        // Asserted because the loop below asks for each line by index.
        ASSERT_EQ(string->GetLineCount(), row.counts.size());
        for (uint32_t i = 0; i < row.counts.size(); ++i) {
            EXPECT_EQ(string->GetLineCharCount(i), row.counts[i]);
            EXPECT_FLOAT_EQ(string->GetLineWidth(i), row.widths[i]);
        }
        float width = 0;
        float height = 0;
        string->GetTextExtent(width, height);
        EXPECT_FLOAT_EQ(width, row.width);
        EXPECT_FLOAT_EQ(height, row.height);
    }
}

TEST(FontString, TextGrowsTheBuffersAndEqualTextChangesNothing) {
    KyPointer<KyFontString> string = Make("hi", KyFont::LEFT_TO_RIGHT, 4);
    // The length counts the terminator: "hi" is 3 and fits the capacity of 4. "hello" needs 6, and
    // the buffer then grows to 7.
    EXPECT_EQ(string->GetLength(), 3u);
    EXPECT_EQ(string->GetCapacity(), 4u);
    string->ClearModified();
    string->SetText("hi");
    EXPECT_FALSE(string->IsModified());
    string->SetText("hello");
    EXPECT_TRUE(string->IsModified());
    EXPECT_EQ(string->GetCapacity(), 7u);
    EXPECT_STREQ(string->GetText(), "hello");
    const uint16_t wide[] = {0xE9, 'a', 0};
    string->SetText(wide, KyFontString::CENTERED);
    EXPECT_EQ(string->GetFlags(), uint32_t{KyFontString::CENTERED});
    // The wide text has a code outside ASCII and is kept as wide only, so the narrow text reads as
    // empty.
    EXPECT_STREQ(string->GetText(), "");
    EXPECT_EQ(string->GetWideText()[0], 0xE9);
    // A narrow byte widens to the same code.
    string->SetText("\xE9" "a", KyFontString::kKeepFlags);
    // A plain `char` may be signed, and widening it directly would give 0xFFE9, so the byte has to
    // pass through an unsigned type. The literal is split because "a" is a hex digit and would
    // otherwise become part of the escape.
    EXPECT_EQ(string->GetWideText()[0], 0xE9);
    EXPECT_EQ(string->GetFlags(), uint32_t{KyFontString::CENTERED});
}

TEST(FontString, AStaticStringKeepsItsTextAndColour) {
    KyPointer<KyFontString> string = Make("stays", KyFont::LEFT_TO_RIGHT, 32, true);
    // The text given to the constructor is still laid out for a static string: five glyphs of 8
    // with no character spacing make 40. Only later changes are ignored.
    EXPECT_EQ(string->GetLineWidth(0), 40.0f);
    string->SetText("other");
    string->SetColor(KyColorA{1, 0, 0, 1});
    EXPECT_STREQ(string->GetText(), "stays");
    EXPECT_EQ(string->GetColor(), (KyColorA{1, 1, 1, 1}));
    KyPointer<KyFontString> changing = Make("x");
    changing->ClearModified();
    // Setting the colour it already has leaves the string unmodified, as equal text does.
    changing->SetColor(KyColorA{1, 1, 1, 1});
    EXPECT_FALSE(changing->IsModified());
    changing->SetColor(KyColorA{0, 1, 1, 1});
    EXPECT_TRUE(changing->IsModified());
}

}  // namespace
