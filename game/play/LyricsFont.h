// TQLyricsFont: the bitmap font the lyrics are drawn from. It says which
// UTF-8 characters can be drawn, where each lies in the font's textures
// (a glow rectangle, drawn, and a body rectangle, which sets the pen's
// advance, both as fractions of the page size), how much the pen moves on
// after each glyph of a page, and which textures belong to each page. It
// holds names, not textures.
//
// A chart with vocals owns one: a version 51 chart file brings its own
// tables; a version 49 chart gets the built-in font (BuildDefault): 192
// glyphs on page 0 of two 512 x 512 textures, the white bodies and their
// glow. The lyric renderer turns a line into glyph indices once
// (FindGlyph, a scan in table order) and keeps them.
//
// Threads: filled once by the chart reader, then read only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/ChartRecords.h"
#include "tov/Strings/utf8string.h"

struct TQLyricsPageSpacing {
    int32_t pageId = 0;
    int32_t spacing = 0;  // extra pen advance after each glyph of the page, pixels
};

struct TQLyricsFontPage {
    int32_t pageId = 0;
    int32_t width = 0;   // pixels, read as unsigned
    int32_t height = 0;  // pixels, read as unsigned
    // The glyph textures: the body texture first, the glow texture second
    // (a version 51 file names three).
    TQArray<tov::utf8string> textureNames;
    // What the lyric renderer loads: one path per texture name, once the
    // chart's textures were looked for (ResolveLyricTextures); empty before.
    TQArray<tov::utf8string> resolvedPaths;
};

struct TQLyricsGlyph {
    tov::utf8char_t character;  // one UTF-8 character, zero-padded
    int32_t pageId = 0;
    // Fractions of the page: top and bottom of its height, left and right
    // of its width. The glow rect is drawn; the body rect sets the advance.
    float glowRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, left, bottom, right
    float bodyRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, left, bottom, right
};

// One glyph in pixels, as the built-in tables give it.
struct TQLyricsGlyphDef {
    static constexpr int32_t kBodyHeight = 27;
    static constexpr int32_t kGlowHeight = 29;

    // Page 0, body height 27, glow height 29.
    TQLyricsGlyphDef(const tov::utf8char_t& character, int32_t bodyColumn, int32_t bodyRow,
                     int32_t bodyWidth, int32_t glowColumn, int32_t glowRow, int32_t glowWidth);

    tov::utf8char_t character;
    int32_t pageId = 0;
    int32_t bodyColumn, bodyRow, bodyWidth, bodyHeight;
    int32_t glowColumn, glowRow, glowWidth, glowHeight;
};

// What the lyric renderer takes of a page: its size and its spacing.
struct TQLyricsPageMetrics {
    float width = 1024.0f;  // pixels
    float height = 1024.0f;
    float spacing = 1.0f;  // pixels after each glyph
};

// One glyph of a laid-out lyric text.
struct TQLyricsGlyphQuad {
    int32_t glyph = -1;  // index in the font's glyph table
    int32_t page = 0;    // 0 for page 0, 1 for any other page
    float width = 0.0f;  // of the quad (the glow rect), pixels
    float height = 0.0f;
    float advance = 0.0f;  // of the pen after the glyph (body width + spacing), pixels
};

class TQLyricsFont {
public:
    TOV_DECLARE_ALLOCATION

    static constexpr const char* kBodyTexture = "TQAssets\\TQ_Lyrics\\lyrics_white.dds";
    static constexpr const char* kGlowTexture = "TQAssets\\TQ_Lyrics\\lyrics_glow.dds";
    static constexpr int32_t kDefaultPageSize = 512;
    static constexpr int32_t kDefaultSpacing = 2;
    static constexpr int32_t kDefaultGlyphCount = 192;

    TQLyricsFont() = default;
    ~TQLyricsFont() { Clear(); }

    // Empties the three tables.
    void Clear();
    // A 512 x 512 page whose textures are [body, glow] (the glow name comes
    // first here, the body name is stored first).
    void AddPage(const char* glowTexture, const char* bodyTexture, int32_t pageId);
    // Spacing 2 for the page.
    void AddPageSpacing(int32_t pageId);
    // The glyph, its pixel rects turned into fractions of its page's size.
    // False (and nothing added) when no page of its id was added before.
    bool AddGlyph(const TQLyricsGlyphDef& definition);
    // The index of the first glyph whose character is byte for byte the
    // given one; -1 when none is.
    int32_t FindGlyph(const tov::utf8char_t& character) const;
    // Fills an empty font with the built-in pages, spacings and 192 glyphs.
    void BuildDefault();
    // True when the font is what BuildDefault makes.
    bool IsDefault() const;

    // The metrics of a page: its record's size and its spacing entry's
    // spacing; 1024, 1024 and 1 when either is missing.
    TQLyricsPageMetrics GetPageMetrics(int32_t pageId) const;
    // Appends the glyph quads of a UTF-8 text: each character (as long as
    // its lead byte says) looked up, characters without a glyph dropped;
    // page 0 glyphs measured with page 0's metrics, all others with page 1's.
    void LayoutText(const char* text, std::vector<TQLyricsGlyphQuad>& quads) const;

    TQArray<TQLyricsPageSpacing> spacings;
    TQArray<TQLyricsGlyph> glyphs;
    TQArray<TQLyricsFontPage> pages;
};
