// The lyric font a chart carries for its vocals: page spacings, texture pages
// and glyphs, as the lyrics display takes them. A version 51 chart brings its
// own; a version 49 chart with vocals gets the built-in pages.
#pragma once

#include <cstdint>

#include "game/play/ChartRecords.h"
#include "tov/Strings/utf8string.h"

struct TQLyricPageSpacing {
    int32_t pageId = 0;
    int32_t spacing = 0;  // extra pen advance after each glyph, pixels
};

struct TQLyricFontPage {
    int32_t pageId = 0;
    int32_t width = 0;   // pixels
    int32_t height = 0;  // pixels
    TQArray<tov::utf8string> textureNames;
    // One per texture name once the chart's textures were resolved; empty before.
    TQArray<tov::utf8string> resolvedPaths;
};

struct TQLyricGlyph {
    tov::utf8char_t character;
    int32_t pageId = 0;
    float glowRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, left, bottom, right
    float bodyRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class TQLyricGlyphSet {
public:
    TOV_DECLARE_ALLOCATION

    static constexpr const char* kDefaultBodyTexture = "TQAssets\\TQ_Lyrics\\lyrics_white.dds";
    static constexpr const char* kDefaultGlowTexture = "TQAssets\\TQ_Lyrics\\lyrics_glow.dds";
    static constexpr int32_t kDefaultPageSize = 512;
    static constexpr int32_t kDefaultSpacing = 2;

    // The built-in pages 0 and 1 over the body and glow textures, each with
    // a spacing of 2. Its glyph grid is the lyrics display's to add.
    void BuildDefault();
    // True when the set is what BuildDefault makes.
    bool IsDefault() const;

    TQArray<TQLyricPageSpacing> spacings;
    TQArray<TQLyricFontPage> pages;
    TQArray<TQLyricGlyph> glyphs;
};
