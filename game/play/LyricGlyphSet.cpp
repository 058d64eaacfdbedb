// The built-in lyric pages.
#include "game/play/LyricGlyphSet.h"

// Clears all three tables first, so a second call gives the same set rather than doubled pages.
// The glyph table stays empty, which IsDefault tests for.
void TQLyricGlyphSet::BuildDefault() {
    spacings.clear();
    pages.clear();
    glyphs.clear();
    for (int32_t pageId = 0; pageId < 2; ++pageId) {
        TQLyricFontPage page;
        page.pageId = pageId;
        page.width = kDefaultPageSize;
        page.height = kDefaultPageSize;
        page.textureNames.emplace_back(kDefaultBodyTexture);
        page.textureNames.emplace_back(kDefaultGlowTexture);
        pages.push_back(std::move(page));
    }
    // Each page id needs its own spacing entry at the index equal to its id, because IsDefault
    // reads both tables by position.
    for (int32_t pageId = 0; pageId < 2; ++pageId) spacings.push_back({pageId, kDefaultSpacing});
}

// Compares by position, so the same pages in another order do not count as default. Resolved paths
// are not compared, so filling them in leaves the answer unchanged.
bool TQLyricGlyphSet::IsDefault() const {
    if (pages.size() != 2 || spacings.size() != 2 || !glyphs.empty()) return false;
    for (int32_t pageId = 0; pageId < 2; ++pageId) {
        const TQLyricFontPage& page = pages[size_t(pageId)];
        if (page.pageId != pageId || page.width != kDefaultPageSize ||
            page.height != kDefaultPageSize || page.textureNames.size() != 2 ||
            page.textureNames[0] != kDefaultBodyTexture ||
            page.textureNames[1] != kDefaultGlowTexture)
            return false;
        if (spacings[size_t(pageId)].pageId != pageId ||
            spacings[size_t(pageId)].spacing != kDefaultSpacing)
            return false;
    }
    return true;
}
