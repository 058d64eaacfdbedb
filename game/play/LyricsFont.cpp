// The lyrics font's tables, the built-in glyph grid and the lookup.
#include "game/play/LyricsFont.h"

#include <cstring>

namespace {

// The built-in font's characters in table order, as inclusive code point
// ranges: the grid is filled row by row, 17 cells a row.
struct CodeRange {
    // Both ends belong to the range, so equal values stand for a single character.
    uint32_t first, last;
};
// clang-format off
constexpr CodeRange kDefaultCharacters[] = {
    {0xFFFF, 0xFFFF}, {0x0020, 0x002F},                                        // row 0
    {0x0030, 0x0040},                                                          // row 1
    {0x0041, 0x0051},                                                          // row 2
    {0x0052, 0x005F}, {0x0061, 0x0063},                                        // row 3 (no grave accent)
    {0x0064, 0x0074},                                                          // row 4
    {0x0075, 0x007E}, {0x00A1, 0x00A2}, {0x00A5, 0x00A8}, {0x00AA, 0x00AA},    // row 5
    {0x00AB, 0x00AB}, {0x00B0, 0x00B0}, {0x00B2, 0x00B4}, {0x00B6, 0x00C1},    // row 6
    {0x00C2, 0x00C2}, {0x00C4, 0x00CC}, {0x00CE, 0x00CF}, {0x00D1, 0x00D4}, {0x00D6, 0x00D6},  // row 7
    {0x00D8, 0x00DC}, {0x00DE, 0x00E2}, {0x00E4, 0x00EA},                      // row 8
    {0x00EB, 0x00EF}, {0x00F1, 0x00F4}, {0x00F6, 0x00F6}, {0x00F8, 0x00FC}, {0x0130, 0x0130},
    {0x013A, 0x013A},                                                          // row 9
    {0x0152, 0x0153}, {0x0160, 0x0161}, {0x017E, 0x017E}, {0x1E90, 0x1E90}, {0x2012, 0x2012},
    {0x2018, 0x2019}, {0x201E, 0x201F}, {0x2026, 0x2026}, {0x2035, 0x2035}, {0x203E, 0x203E},
    {0x20A4, 0x20A4}, {0x20AC, 0x20AC}, {0x2122, 0x2122},                      // row 10
    {0x2400, 0x2400}, {0x24B8, 0x24B8}, {0x24C7, 0x24C7}, {0x2605, 0x2605}, {0x27A8, 0x27A8},  // row 11
};

// The body width of each cell, pixels, in the same order.
constexpr uint8_t kDefaultBodyWidths[TQLyricsFont::kDefaultGlyphCount] = {
    24, 1,  4,  8,  15, 14, 19, 15, 4,  6,  6,  8,  12, 4,  6,  4,  8,   // row 0
    15, 9,  13, 14, 15, 13, 14, 13, 13, 14, 4,  4,  12, 12, 12, 11, 19,  // row 1
    17, 14, 16, 15, 12, 12, 15, 15, 4,  11, 15, 11, 18, 15, 17, 14, 17,  // row 2
    14, 14, 13, 16, 17, 22, 17, 16, 13, 6,  8,  6,  10, 16, 12, 12, 12,  // row 3
    12, 12, 9,  12, 12, 4,  9,  12, 3,  18, 12, 13, 12, 12, 8,  11, 7,   // row 4
    12, 13, 17, 13, 11, 10, 7,  3,  7,  14, 5,  11, 16, 3,  13, 8,  9,   // row 5
    12, 7,  9,  9,  6,  10, 4,  6,  5,  9,  12, 18, 18, 20, 11, 17, 17,  // row 6
    17, 17, 17, 23, 16, 12, 12, 12, 12, 6,  8,  8,  15, 17, 17, 17, 17,  // row 7
    17, 16, 16, 16, 15, 14, 15, 12, 12, 12, 12, 12, 20, 11, 12, 12, 12,  // row 8
    12, 6,  6,  7,  8,  12, 13, 13, 13, 13, 13, 12, 12, 12, 12, 1,  1,   // row 9
    25, 22, 14, 11, 10, 24, 24, 6,  6,  11, 24, 24, 24, 24, 24, 17, 11,  // row 10
    6,  24, 24, 22, 22,                                                  // row 11
};
// clang-format on

constexpr int32_t kGridColumns = 17;
// Pixels from one cell to the next. Seventeen cells take 510 of the 512 pixels of a row, and 192
// glyphs fill eleven full rows plus five cells, ending at pixel 360 down.
constexpr int32_t kCellSize = 30;

// The four letters whose glow reaches two pixels further.
bool WideGlow(uint32_t code) {
    // The letters f, t, w and y. BuildDefault makes their glow 8 pixels wider than the body
    // instead of 6.
    return code == 0x66 || code == 0x74 || code == 0x77 || code == 0x79;
}

// Pixel sizes of a page as the file gives them, read as unsigned.
float PageSide(int32_t pixels) {
    // A stored -1 therefore becomes a side of about 4.29 billion, not a negative one that would
    // flip the signs of the fractions.
    return static_cast<float>(static_cast<uint32_t>(pixels));
}

// Divides in the wider type and narrows once, so a large pixel count is not rounded to float
// before the division. For example, 30 pixels of a 512 side give 0.05859375.
float Fraction(int32_t pixels, float side) {
    return static_cast<float>(static_cast<long double>(pixels) / static_cast<long double>(side));
}

// The length a UTF-8 lead byte announces (continuation and invalid bytes: 1).
uint32_t SequenceLength(unsigned char lead) {
    // 0xC3 announces 2 bytes, 0xE2 announces 3 and 0xF0 announces 4. Values from 0xF8 up fail this
    // test and reach the next one, which gives them 1. The result is never 0, so LayoutText moves
    // forward on every turn of its loop.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// A character's bytes as one word: at most four, zeros after them, so two
// characters are equal exactly when their words are.
uint32_t CharacterWord(const tov::utf8char_t& character) {
    // The copy avoids reading the bytes through a misaligned or wrongly typed pointer. The word's
    // value depends on the machine's byte order, so it serves for equality only, not for sorting
    // or storing.
    uint32_t word = 0;
    std::memcpy(&word, character.c_str(), sizeof word);
    return word;
}

}  // namespace

// Columns and rows are pixel offsets on the page, not cell numbers. The page id keeps its default
// of 0, and both heights come from the constants.
TQLyricsGlyphDef::TQLyricsGlyphDef(const tov::utf8char_t& glyphCharacter, int32_t column,
                                   int32_t row, int32_t width, int32_t glowCol,
                                   int32_t glowRowPixels, int32_t glowW)
    : character(glyphCharacter),
      bodyColumn(column),
      bodyRow(row),
      bodyWidth(width),
      bodyHeight(kBodyHeight),
      glowColumn(glowCol),
      glowRow(glowRowPixels),
      glowWidth(glowW),
      glowHeight(kGlowHeight) {}

void TQLyricsFont::Clear() {
    spacings.clear();
    glyphs.clear();
    pages.clear();
}

// A null name is stored as an empty string, so the list keeps two entries and the body stays at
// index 0, the glow at index 1. Ids are not checked for duplicates: a second page with the same id
// is stored, but the lookups stop at the first.
void TQLyricsFont::AddPage(const char* glowTexture, const char* bodyTexture, int32_t pageId) {
    TQLyricsFontPage page;
    page.pageId = pageId;
    page.width = kDefaultPageSize;
    page.height = kDefaultPageSize;
    page.textureNames.emplace_back(bodyTexture != nullptr ? bodyTexture : "");
    page.textureNames.emplace_back(glowTexture != nullptr ? glowTexture : "");
    pages.push_back(std::move(page));
}

// As with pages, a repeated id is stored, and GetPageMetrics uses the first entry.
void TQLyricsFont::AddPageSpacing(int32_t pageId) {
    spacings.push_back({pageId, kDefaultSpacing});
}

// The fractions are worked out here once, from the page's size at this moment. Changing the page's
// width or height later does not rescale glyphs already added.
bool TQLyricsFont::AddGlyph(const TQLyricsGlyphDef& definition) {
    const TQLyricsFontPage* page = nullptr;
    for (const TQLyricsFontPage& candidate : pages)
        if (candidate.pageId == definition.pageId) {
            page = &candidate;
            break;
        }
    if (page == nullptr) return false;
    const float width = PageSide(page->width);
    const float height = PageSide(page->height);
    TQLyricsGlyph glyph;
    glyph.character = definition.character;
    glyph.pageId = definition.pageId;
    // Traced for the digit 0 of the built-in font, at column 0 of row 1 with body width 15: the
    // glow runs from 30/512 to 59/512 down and from 0 to 21/512 across.
    glyph.glowRect[0] = Fraction(definition.glowRow, height);
    glyph.glowRect[1] = Fraction(definition.glowColumn, width);
    glyph.glowRect[2] = Fraction(definition.glowRow + definition.glowHeight, height);
    glyph.glowRect[3] = Fraction(definition.glowColumn + definition.glowWidth, width);
    // The body of the same digit runs from 31/512 to 58/512 down and from 3/512 to 18/512 across,
    // so it lies inside the glow with a margin on each side.
    glyph.bodyRect[0] = Fraction(definition.bodyRow, height);
    glyph.bodyRect[1] = Fraction(definition.bodyColumn, width);
    glyph.bodyRect[2] = Fraction(definition.bodyRow + definition.bodyHeight, height);
    glyph.bodyRect[3] = Fraction(definition.bodyColumn + definition.bodyWidth, width);
    glyphs.push_back(glyph);
    return true;
}

// When a character appears twice in the table, the earlier entry wins. The index stays valid only
// while the table is not cleared or reordered.
int32_t TQLyricsFont::FindGlyph(const tov::utf8char_t& character) const {
    const uint32_t wanted = CharacterWord(character);
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (CharacterWord(glyphs[i].character) == wanted) return static_cast<int32_t>(i);
    return -1;
}

// Nothing is cleared here, so a call on a filled font appends a second copy of everything. The
// pages must come before the glyphs, because AddGlyph refuses a glyph whose page is not there yet.
void TQLyricsFont::BuildDefault() {
    AddPage(kGlowTexture, kBodyTexture, 0);
    AddPage(kGlowTexture, kBodyTexture, 1);
    AddPageSpacing(0);
    AddPageSpacing(1);
    int32_t k = 0;
    for (const CodeRange& range : kDefaultCharacters) {
        // The cell number k runs on across the ranges, and it also indexes the width table. Adding
        // or removing a character shifts every later cell and width, so ranges, widths and the
        // glyph count must change together.
        for (uint32_t code = range.first; code <= range.last; ++code, ++k) {
            const int32_t column = k % kGridColumns, row = k / kGridColumns;
            const int32_t width = kDefaultBodyWidths[k];
            // The body starts 3 pixels right of and 1 pixel below the cell's corner, leaving room
            // for the glow. The letter f is cell 70, so column 2 of row 4: glow at (60, 120), body
            // at (63, 121), body width 9 and glow width 9 + 8 = 17.
            AddGlyph(TQLyricsGlyphDef(tov::utf8char_t(code), kCellSize * column + 3,
                                      kCellSize * row + 1, width, kCellSize * column,
                                      kCellSize * row, width + (WideGlow(code) ? 8 : 6)));
        }
    }
}

// Builds a fresh default font and compares entry by entry, in table order. Resolved texture paths
// are left out, so a built-in font still counts as default once they are filled.
bool TQLyricsFont::IsDefault() const {
    TQLyricsFont built;
    built.BuildDefault();
    // Equal sizes are settled first, since the loops below index both fonts with the same i.
    if (pages.size() != built.pages.size() || spacings.size() != built.spacings.size() ||
        glyphs.size() != built.glyphs.size())
        return false;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].pageId != built.pages[i].pageId || pages[i].width != built.pages[i].width ||
            pages[i].height != built.pages[i].height ||
            pages[i].textureNames != built.pages[i].textureNames)
            return false;
    for (size_t i = 0; i < spacings.size(); ++i)
        if (spacings[i].pageId != built.spacings[i].pageId ||
            spacings[i].spacing != built.spacings[i].spacing)
            return false;
    // The rectangles are compared bit for bit. That works because the same integers go through the
    // same divisions, but a rectangle computed another way may differ in its last bit.
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (!(glyphs[i].character == built.glyphs[i].character) ||
            glyphs[i].pageId != built.glyphs[i].pageId ||
            std::memcmp(glyphs[i].glowRect, built.glyphs[i].glowRect, sizeof(glyphs[i].glowRect)) !=
                0 ||
            std::memcmp(glyphs[i].bodyRect, built.glyphs[i].bodyRect, sizeof(glyphs[i].bodyRect)) !=
                0)
            return false;
    return true;
}

TQLyricsPageMetrics TQLyricsFont::GetPageMetrics(int32_t pageId) const {
    const TQLyricsFontPage* page = nullptr;
    const TQLyricsPageSpacing* spacing = nullptr;
    for (const TQLyricsFontPage& candidate : pages)
        if (candidate.pageId == pageId) {
            page = &candidate;
            break;
        }
    for (const TQLyricsPageSpacing& candidate : spacings)
        if (candidate.pageId == pageId) {
            spacing = &candidate;
            break;
        }
    TQLyricsPageMetrics metrics;
    // Both records are needed: a page without a spacing entry reports 1024 x 1024 and spacing 1,
    // not its own size.
    if (page == nullptr || spacing == nullptr) return metrics;
    metrics.width = PageSide(page->width);
    metrics.height = PageSide(page->height);
    metrics.spacing = static_cast<float>(spacing->spacing);
    return metrics;
}

// Quads already in the vector are kept, and a null text adds none. Both pages' metrics are fetched
// once, before the loop, rather than for each character.
void TQLyricsFont::LayoutText(const char* text, std::vector<TQLyricsGlyphQuad>& quads) const {
    if (text == nullptr) return;
    const TQLyricsPageMetrics metrics[2] = {GetPageMetrics(0), GetPageMetrics(1)};
    const size_t length = std::strlen(text);
    size_t at = 0;
    while (at < length) {
        // A character cut short by the text's end keeps only its bytes.
        const uint32_t bytes = SequenceLength(static_cast<unsigned char>(text[at]));
        // Five zeroed bytes hold the longest sequence of four and still leave a terminator.
        char character[5] = {};
        for (uint32_t b = 0; b < bytes && at + b < length; ++b) character[b] = text[at + b];
        // Steps by the announced length even when fewer bytes were left, which carries the
        // position past the end and stops the loop.
        at += bytes;
        const int32_t index = FindGlyph(tov::utf8char_t(character));
        // A dropped character adds neither a quad nor an advance, so positions in the result do
        // not match character positions in the text.
        if (index < 0) continue;
        const TQLyricsGlyph& glyph = glyphs[size_t(index)];
        const int32_t page = glyph.pageId == 0 ? 0 : 1;
        const TQLyricsPageMetrics& m = metrics[page];
        TQLyricsGlyphQuad quad;
        quad.glyph = index;
        quad.page = page;
        // Multiplying by the page size turns the fractions back into pixels. The built-in letter
        // A, with body width 17, gives a quad 23 wide and 29 high and an advance of 17 + 2 = 19.
        quad.width = (glyph.glowRect[3] - glyph.glowRect[1]) * m.width;
        quad.height = (glyph.glowRect[2] - glyph.glowRect[0]) * m.height;
        quad.advance = (glyph.bodyRect[3] - glyph.bodyRect[1]) * m.width + m.spacing;
        quads.push_back(quad);
    }
}
