// Engine font files (KFF) of our own: a built-in bitmap glyph set (ASCII 32
// to 126 and 0xE9, 3 x 5 cells drawn twice as large) written in any version
// from 0 to 5, its texture embedded or in TGA files beside the font; the
// text listing of a string's layout; and the fuzzer's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KyFont;

namespace fontgen {

using Bytes = std::vector<uint8_t>;

// The glyph set's metrics: cells of 8 x 12 pixels on a 128 x 128 texture.
inline constexpr uint32_t kHeight = 12;
inline constexpr uint32_t kCharHeight = 12;
inline constexpr uint32_t kCellWidth = 8;
inline constexpr uint32_t kTextureSide = 128;
// Version-5 spacings are stored plus these biases; a lower-case letter
// leads by 1, an upper-case letter or digit trails by 1.
inline constexpr uint32_t kLeadingBias = 2;
inline constexpr uint32_t kTrailingBias = 3;

struct FontOptions {
    uint32_t version = 5;
    // Versions 4 and 5: the texture in its own file, named `textureName`.
    bool external = false;
    std::string textureName = "font_0.tga";
    std::string name = "Fretvault Bitmap";
};

// The font file and, for external textures, each texture file by name.
struct FontFiles {
    Bytes font;
    std::vector<std::pair<std::string, Bytes>> textures;
};

// False (with the reason) for a version past 5, or external textures
// before version 4.
bool BuildFont(const FontOptions& options, FontFiles& files, std::string& error);

// The layout of a text in a font, as fv_font prints it: the lines with
// their characters and widths, the extent, and every glyph quad in pixels
// and texture units.
struct LayoutOptions {
    uint16_t pointSize = 0;
    uint8_t direction = 0;
    uint32_t flags = 0;  // KyFontString's colored and centred bits
    int16_t x = 0;
    int16_t y = 0;
    uint32_t targetWidth = 640;
    uint32_t targetHeight = 480;
};
std::string DescribeLayout(KyFont* font, const char* text, const LayoutOptions& options);

// Seeds for the font fuzzer: each version, then damaged forms.
std::vector<Bytes> MakeSeedFonts();

}  // namespace fontgen
