// The lyrics font: the built-in grid, the lookup and the glyph quads a
// lyric text lays out to, and the font a version 51 chart brings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/LyricsFont.h"
#include "game/play/SongData.h"
#include "tools/songgen/ChartBytesFile.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/SongGenerator.h"

namespace {

// Builds lyrics fonts and checks them by glyph index and by laid-out quad. Text goes in as UTF-8,
// characters are looked up by their bytes, and those with a glyph become quads sized from the
// glyph's rects and the metrics of a page. A page has to be added before a glyph can be placed on
// it. The last test gets its font by writing a chart to bytes and reading it back.
int32_t Find(const TQLyricsFont& font, const char* character) {
    return font.FindGlyph(tov::utf8char_t(character));
}

// Keeps only the glyph index of each quad, so a test sees which characters survived the layout and
// in what order.
std::vector<int32_t> Indices(const TQLyricsFont& font, const char* text) {
    std::vector<TQLyricsGlyphQuad> quads;
    font.LayoutText(text, quads);
    std::vector<int32_t> indices;
    for (const TQLyricsGlyphQuad& quad : quads) indices.push_back(quad.glyph);
    return indices;
}

// The lookup needs the whole byte sequence: the first two bytes of U+27A8 give -1, not glyph 191.
// The space is at 1 and ASCII follows from there, so A is 65 - 32 + 1 = 34.
TEST(LyricsFont, TheBuiltInGridFindsItsCharactersByTheirUtf8Bytes) {
    TQLyricsFont font;
    font.BuildDefault();
    ASSERT_EQ(font.glyphs.size(), size_t(TQLyricsFont::kDefaultGlyphCount));
    struct Row {
        const char* name;
        const char* bytes;
        int32_t index;
    } rows[] = {
        {"U+FFFF", "\xEF\xBF\xBF", 0},
        {"space", " ", 1},
        {"A", "A", 34},
        {"U+0152", "\xC5\x92", 170},
        {"U+27A8", "\xE2\x9E\xA8", 191},
        {"grave accent", "`", -1},
        {"U+00C3", "\xC3\x83", -1},
        {"U+00A9", "\xC2\xA9", -1},
        {"a prefix of U+27A8", "\xE2\x9E", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Find(font, row.bytes), row.index);
    }
    for (const TQLyricsGlyph& glyph : font.glyphs) EXPECT_EQ(glyph.pageId, 0);
    // The second page is set up although the loop above finds no built-in glyph on it.
    ASSERT_EQ(font.pages.size(), 2u);
    ASSERT_EQ(font.spacings.size(), 2u);
    EXPECT_EQ(font.pages[1].pageId, 1);
    EXPECT_EQ(font.pages[0].textureNames[0], TQLyricsFont::kBodyTexture);
    EXPECT_EQ(font.pages[0].textureNames[1], TQLyricsFont::kGlowTexture);
    EXPECT_TRUE(font.IsDefault());
}

TEST(LyricsFont, AddGlyphTurnsPixelRectsIntoFractionsOfItsPage) {
    TQLyricsFont font;
    font.BuildDefault();
    const TQLyricsGlyph& a = font.glyphs[34];
    // In 512ths the glow is 60, 0, 89, 23 and the body 61, 3, 88, 20, in the order top, left,
    // bottom, right. The glow is thus 29 high and 23 wide, six wider than the body's 17. Float
    // holds such fractions exactly, so the comparison can be exact.
    const float glow[4] = {0.1171875f, 0.0f, 0.173828125f, 0.044921875f};
    const float body[4] = {0.119140625f, 0.005859375f, 0.171875f, 0.0390625f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(a.glowRect[c], glow[c]) << c;
        EXPECT_EQ(a.bodyRect[c], body[c]) << c;
    }
    // A glyph of a page never added is refused.
    TQLyricsFont empty;
    EXPECT_FALSE(empty.AddGlyph(TQLyricsGlyphDef(tov::utf8char_t("x"), 0, 0, 4, 0, 0, 10)));
    EXPECT_TRUE(empty.glyphs.empty());
}

// The advance is the body's width plus a spacing of 2, and the body is the glow less its margin.
// For e that is 18 - 6 + 2 = 14; for f, with the wider margin, 17 - 8 + 2 = 11.
TEST(LyricsFont, GlowsAreSixPixelsWiderThanTheBodyAndEightForFTWY) {
    TQLyricsFont font;
    font.BuildDefault();
    struct Row {
        const char* character;
        float glow, advance;
    } rows[] = {{"f", 17, 11}, {"t", 15, 9}, {"w", 25, 19},       {"y", 19, 13},
                {"e", 18, 14}, {"i", 10, 6}, {"\xC5\x92", 31, 27}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.character);
        std::vector<TQLyricsGlyphQuad> quads;
        font.LayoutText(row.character, quads);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(quads[0].width, row.glow);
        EXPECT_FLOAT_EQ(quads[0].height, 29.0f);
        EXPECT_FLOAT_EQ(quads[0].advance, row.advance);
        EXPECT_EQ(quads[0].page, 0);
    }
}

TEST(LyricsFont, CharactersWithoutAGlyphAreDroppedFromALine) {
    TQLyricsFont font;
    font.BuildDefault();
    // The grid has no grave accent, which comes before b in ASCII, so b moves down from 98 - 32 +
    // 1 = 67 to 66, and c to 67.
    EXPECT_EQ(Indices(font, "Ab`c"), (std::vector<int32_t>{34, 66, 67}));
    // A character cut short at the text's end finds nothing.
    EXPECT_EQ(Indices(font, "A\xC3"), (std::vector<int32_t>{34}));
}

TEST(LyricsFont, PagesWithoutARecordOrSpacingMeasure1024By1024WithSpacing1) {
    TQLyricsFont font;
    font.AddPage("glow.dds", "body.dds", 3);  // no spacing entry
    font.AddPageSpacing(0);                   // no page record
    font.AddPage("glow.dds", "body.dds", 1);
    font.AddPageSpacing(1);
    // Page 0 has a spacing but no record, page 3 a record but no spacing. Either gap makes the
    // whole page fall back to the default metrics.
    for (int32_t page : {0, 3}) {
        SCOPED_TRACE(page);
        const TQLyricsPageMetrics metrics = font.GetPageMetrics(page);
        EXPECT_EQ(metrics.width, 1024.0f);
        EXPECT_EQ(metrics.height, 1024.0f);
        EXPECT_EQ(metrics.spacing, 1.0f);
    }
    // A glyph of page 3 is measured with page 1's metrics.
    ASSERT_TRUE(font.AddGlyph([] {
        TQLyricsGlyphDef glyph(tov::utf8char_t("q"), 0, 0, 8, 0, 0, 16);
        glyph.pageId = 3;
        return glyph;
    }()));
    std::vector<TQLyricsGlyphQuad> quads;
    font.LayoutText("q", quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].page, 1);
    EXPECT_FLOAT_EQ(quads[0].width, 16.0f / 512.0f * 512.0f);
    // The 2 is page 1's spacing on top of the body's 8; the fallback spacing of 1 would give 9.
    EXPECT_FLOAT_EQ(quads[0].advance, 8.0f + 2.0f);
}

TEST(LyricsFont, AVersion51ChartWithEmptyFontListsGetsAnEmptyFontNotTheBuiltIn) {
    songgen::SongSettings settings;
    settings.bars = 2;
    settings.vocals = true;  // no font of its own: the lists are written empty
    const songgen::GeneratedSong song = songgen::GenerateSong(settings);
    songgen::ChartBytesFile file(songgen::WriteChart(*song.chart, 51));
    TQSongDataPtr chart(new TQSongData());
    ASSERT_TRUE(chart->Read(&file, "empty-font.chart"));
    // A null font would end the test here, before the lines below dereference it. A font that is
    // present but empty differs from both no font and the built-in one.
    ASSERT_NE(chart->lyricFont, nullptr);
    EXPECT_TRUE(chart->lyricFont->glyphs.empty());
    EXPECT_FALSE(chart->lyricFont->IsDefault());
    EXPECT_EQ(Find(*chart->lyricFont, "A"), -1);
    EXPECT_TRUE(Indices(*chart->lyricFont, "la").empty());
}

}  // namespace
