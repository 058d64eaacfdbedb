// The KFF writer of the built-in glyph set, layout listings and seeds.
#include "tools/font/FontWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/main/render/font/KyBuiltinGlyphs.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "tools/image/ImageWriters.h"

namespace fontgen {
namespace {

// Turns the built-in 3 x 5 glyph patterns into KFF font files and lists how the engine lays out a
// text in a font. RectOf decides where each glyph sits in the one square texture; MakeTexels draws
// by those rectangles and BuildFont stores them, so picture and table agree. BuildFont collects
// the bytes in a Writer, in the field order of the wanted version, and returns files in memory
// without touching the disk. MakeSeedFonts calls it for each version and then damages copies.
// Tables are written in glyph index order, so an index means the same glyph in each of them.
constexpr uint32_t kFirstCode = 32;
constexpr uint32_t kGlyphCount = kKyBuiltinGlyphCount;
// Every cell, and so every glyph rectangle, lies inside the texture.
static_assert((kGlyphCount + kTextureSide / kCellWidth - 1) / (kTextureSide / kCellWidth) * kCharHeight <=
                  kTextureSide,
              "the glyph rows fit the texture");

// Glyph 0 is the space (32), glyph 33 is 'A' (65) and glyph 94 is '~' (126). An index past that
// gets 0xE9, which still fits the one-byte code table of the old versions.
uint16_t CodeOf(uint32_t glyph) {
    return glyph + kFirstCode <= 126 ? static_cast<uint16_t>(glyph + kFirstCode) : 0xE9;
}

// A pattern is one string, row after row with three cells each, so column 2 of row 4 is character
// 14. The length test lets a pattern stop early: cells past its end count as blank.
bool Set(uint32_t glyph, uint32_t column, uint32_t row) {
    const char* cells = kKyBuiltinGlyphs[glyph];
    const size_t at = row * 3 + column;
    return at < std::strlen(cells) && cells[at] == '#';
}

// A glyph's rectangle: its used columns twice as wide, plus one pixel;
// the space and empty cells are 5 wide.
struct Rect {
    uint16_t left, top, right, bottom;
};
// Columns are visited from left to right, so the last one with a lit cell sets the width: 'used'
// of 3 gives 7 pixels, 1 gives 3. Glyphs fill fixed cells in rows, and right and bottom lie one
// past the last pixel.
Rect RectOf(uint32_t glyph) {
    uint32_t used = 0;
    for (uint32_t column = 0; column < 3; ++column)
        for (uint32_t row = 0; row < 5; ++row)
            if (Set(glyph, column, row)) used = column + 1;
    const uint32_t width = used == 0 ? 5 : 2 * used + 1;
    const uint32_t cellsPerRow = kTextureSide / kCellWidth;
    const uint16_t left = static_cast<uint16_t>((glyph % cellsPerRow) * kCellWidth);
    const uint16_t top = static_cast<uint16_t>((glyph / cellsPerRow) * kCharHeight);
    return {left, top, static_cast<uint16_t>(left + width), static_cast<uint16_t>(top + kCharHeight)};
}

// White texels whose alpha draws the glyphs, R, G, B, A.
Bytes MakeTexels() {
    Bytes texels(size_t{kTextureSide} * kTextureSide * 4, 0);
    // Colour is white in transparent texels too, so blending neighbouring texels at a glyph's edge
    // changes the alpha and not the colour.
    for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 1] = texels[i + 2] = 255;
    for (uint32_t glyph = 0; glyph < kGlyphCount; ++glyph) {
        const Rect rect = RectOf(glyph);
        for (uint32_t row = 0; row < 5; ++row)
            for (uint32_t column = 0; column < 3; ++column) {
                if (!Set(glyph, column, row)) continue;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) {
                        // Each lit cell becomes 2 x 2 pixels, one pixel in from the left and top.
                        // Column 2 reaches left + 6 at most, the last pixel inside a rectangle 7
                        // wide.
                        const uint32_t x = rect.left + 1 + 2 * column + dx;
                        const uint32_t y = rect.top + 1 + 2 * row + dy;
                        // Offset 3 is the alpha byte of the four-byte texel. The size_t keeps the
                        // index arithmetic in the wider type.
                        texels[(size_t{y} * kTextureSide + x) * 4 + 3] = 255;
                    }
            }
    }
    return texels;
}

// Appends numbers byte by byte, lowest byte first, whatever the machine's own order: U32(5) gives
// 05 00 00 00. U8 keeps the low eight bits of its value, which U16 and U32 rely on.
class Writer {
public:
    void U8(uint32_t value) { m_bytes.push_back(static_cast<uint8_t>(value)); }
    void U16(uint32_t value) {
        U8(value);
        U8(value >> 8);
    }
    void U32(uint32_t value) {
        U16(value);
        U16(value >> 16);
    }
    void F32(float value) {
        uint32_t bits;
        // Copies the float's bits unchanged; a cast would convert the value to an integer instead.
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void Text(const std::string& text) {
        // The length does not count the zero that follows the characters, so a name of 4
        // characters takes 4 + 4 + 1 = 9 bytes.
        U32(static_cast<uint32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        U8(0);
    }
    void Raw(const Bytes& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    Bytes& Get() { return m_bytes; }

private:
    Bytes m_bytes;
};

// Both sides and the 32 come before the texels, which follow uncompressed at four bytes each.
void EmbeddedTexture(Writer& out) {
    out.U32(kTextureSide);
    out.U32(kTextureSide);
    out.U32(32);
    out.Raw(MakeTexels());
}

// The attribute has the compiler check the arguments against the format: the format is parameter 2
// and the values start at 3.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    out += line;
}

}  // namespace

// Both refusals come before the result is touched: on false, error holds the reason and files is
// as the caller left it.
bool BuildFont(const FontOptions& options, FontFiles& files, std::string& error) {
    if (options.version > 5) {
        error = "there is no font version " + std::to_string(options.version) + " (0 to 5)";
        return false;
    }
    if (options.external && options.version < 4) {
        error = "external textures need version 4 or 5";
        return false;
    }
    // Drops what an earlier call left, since textures are appended further down.
    files = FontFiles();
    Writer out;
    out.Raw({'K', 'F', 'F', 0});
    out.U32(options.version);
    // Versions 0 to 2 share one layout: one-byte codes, rectangles as fractions of the texture and
    // a single embedded texture. From version 3 on codes have 16 bits and rectangles are in
    // pixels.
    if (options.version < 3) {
        if (options.version == 0) {
            Bytes name(128, 0);
            // At most 127 characters are copied into the zeroed field, so the name ends in a zero
            // at any length. Versions 1 and 2 store no name.
            std::memcpy(name.data(), options.name.data(), std::min<size_t>(options.name.size(), 127));
            out.Raw(name);
        }
        out.U32(kHeight);
        out.U32(kCharHeight);
        out.U32(0);
        out.U32(kGlyphCount);
        for (uint32_t g = 0; g < kGlyphCount; ++g) out.U8(CodeOf(g));
        out.U32(kTextureSide);
        out.U32(kTextureSide);
        out.U32(0);
        for (uint32_t g = 0; g < kGlyphCount; ++g) {
            const Rect rect = RectOf(g);
            const float side = static_cast<float>(kTextureSide);
            // Dividing by the side maps pixels to 0..1; an edge at half the side is stored as 0.5.
            out.F32(rect.left / side);
            out.F32(rect.top / side);
            out.F32(rect.right / side);
            out.F32(rect.bottom / side);
        }
        if (options.version < 2)
            for (int i = 0; i < 4; ++i) out.U32(0);
        EmbeddedTexture(out);
        files.font = std::move(out.Get());
        return true;
    }
    out.Text(options.name);
    out.U32(kHeight);
    out.U32(kCharHeight);
    out.U16(kCellWidth);  // column advance
    out.U16(kCharHeight);
    out.U32(0);
    out.U32(kGlyphCount);
    for (uint32_t g = 0; g < kGlyphCount; ++g) out.U16(CodeOf(g));
    for (uint32_t g = 0; g < kGlyphCount; ++g) out.U8(0);
    for (uint32_t g = 0; g < kGlyphCount; ++g) {
        const Rect rect = RectOf(g);
        out.U16(rect.left);
        out.U16(rect.top);
        out.U16(rect.right);
        out.U16(rect.bottom);
    }
    if (options.version == 5) {
        out.U32(0);
        out.U32(0);
        out.U32(kLeadingBias);
        out.U32(kTrailingBias);
        // The trailing table comes before the leading one, although the two biases above are
        // written the other way round. Capitals and digits get 1 above the trailing bias, other
        // glyphs the bias itself.
        for (uint32_t g = 0; g < kGlyphCount; ++g) {
            const uint16_t code = CodeOf(g);
            const bool trails = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
            out.U32(kTrailingBias + (trails ? 1 : 0));
        }
        for (uint32_t g = 0; g < kGlyphCount; ++g) {
            const uint16_t code = CodeOf(g);
            // Small letters alone get 1 above the leading bias.
            out.U32(kLeadingBias + (code >= 'a' && code <= 'z' ? 1 : 0));
        }
    }
    out.U32(1);
    // Version 3 has no such byte and goes straight from the texture count to the embedded texture.
    // The check at the top has already refused external textures there.
    if (options.version >= 4) out.U8(options.external ? 1 : 0);
    if (options.external) {
        out.Text(options.textureName);
        // The font holds just the texture's name; the picture is handed back beside it, and
        // writing it under that name is the caller's task.
        files.textures.push_back(
            {options.textureName, imagegen::WriteTgaRgba(MakeTexels(), kTextureSide, kTextureSide, 32, false)});
    } else {
        EmbeddedTexture(out);
    }
    files.font = std::move(out.Get());
    return true;
}

std::string DescribeLayout(KyFont* font, const char* text, const LayoutOptions& options) {
    std::string out;
    KyPointer<KyScreenFontString> string =
        new KyScreenFontString(font, options.flags, 16, text, KyColorA{1, 1, 1, 1}, options.x, options.y,
                               options.direction, options.pointSize, nullptr, false);
    // Lays the text out for the target's size; the lines, extent and quads read below are its
    // result.
    string->Rebuild(options.targetWidth, options.targetHeight);
    Append(out, "font \"%s\": height %u, line height %u, %u glyphs, %u texture%s\n", font->GetName(),
           font->GetHeight(), font->GetCharHeight(), font->GetGlyphCount(), font->GetTextureCount(),
           font->GetTextureCount() == 1 ? "" : "s");
    Append(out, "text \"%s\": direction %u, point size %u, at (%d, %d) on %u x %u\n", text, options.direction,
           options.pointSize, options.x, options.y, options.targetWidth, options.targetHeight);
    Append(out, "lines %u\n", string->GetLineCount());
    for (uint32_t i = 0; i < string->GetLineCount(); ++i)
        Append(out, "  line %u: %u characters, width %g\n", i, string->GetLineCharCount(i),
               double{string->GetLineWidth(i)});
    float width = 0, height = 0;
    string->GetTextExtent(width, height);
    Append(out, "extent %g x %g\n", double{width}, double{height});
    uint32_t quads = 0;
    // Quads are kept per texture batch, so the total is the sum over the batches.
    for (uint32_t b = 0; b < string->GetBatchCount(); ++b) quads += string->GetBatch(b)->GetQuadCount();
    Append(out, "quads %u\n", quads);
    const float W = static_cast<float>(options.targetWidth);
    const float H = static_cast<float>(options.targetHeight);
    // In text order: each batch's quads follow the text's glyphs of its texture.
    std::vector<uint32_t> next(string->GetBatchCount(), 0);
    // The wide text is walked instead of the input, because glyphs are looked up by 16-bit codes.
    const uint16_t* wide = string->GetWideText();
    for (uint32_t i = 0; wide[i] != 0; ++i) {
        const uint16_t code = wide[i];
        // Line breaks are passed over without taking a quad, so the counters stay in step with the
        // glyphs.
        if (code == KyFont::kNewline || code == KyFont::kReturn) continue;
        const uint32_t b = font->GetGlyphTexture(code);
        KyScreenQuadBatch* batch = string->GetBatch(b);
        // The null test must come first, as it guards both the call and the counter. A character
        // without a quad left in its batch is left out of the listing.
        if (batch == nullptr || next[b] >= batch->GetQuadCount()) continue;
        // Takes this texture's next quad. With glyphs a, b, c on textures 0, 1, 0 the quads read
        // are 0 of batch 0, 0 of batch 1 and 1 of batch 0.
        const KyScreenQuadBatch::Quad& q = batch->GetQuad(next[b]++);
        // Codes outside printable ASCII are listed as '?', the 0xE9 glyph among them.
        const char shown = code >= 32 && code < 127 ? static_cast<char>(code) : '?';
        // Quad positions and sizes are fractions of the target; multiplying by its width and
        // height gives pixels.
        Append(out, "  '%c' texture %u: pixels (%g, %g) %g x %g, texture (%.4f, %.4f) to (%.4f, %.4f)\n", shown, b,
               double{q.left * W}, double{q.top * H}, double{q.width * W}, double{q.height * H}, double{q.u},
               double{q.v}, double{q.u + q.uWidth}, double{q.v + q.vHeight});
    }
    return out;
}

std::vector<Bytes> MakeSeedFonts() {
    std::vector<Bytes> seeds;
    // Versions are added in ascending order, so seeds[5] below is the font of version 5.
    for (uint32_t version = 0; version <= 5; ++version) {
        FontFiles files;
        std::string error;
        FontOptions options;
        options.version = version;
        if (BuildFont(options, files, error)) seeds.push_back(files.font);
    }
    FontFiles external;
    std::string error;
    FontOptions options;
    options.external = true;
    if (BuildFont(options, external, error)) seeds.push_back(external.font);
    // Damaged: cut short, a newer version, a glyph count past the file.
    Bytes cut = seeds.back();
    cut.resize(cut.size() / 2);
    seeds.push_back(cut);
    Bytes newer = seeds[5];
    // Byte 4 is the lowest byte of the version, right after the four bytes "KFF" and zero.
    newer[4] = 6;
    seeds.push_back(newer);
    Bytes huge = seeds[5];
    // Steps to the glyph count: magic and version (8), the name with its length and closing zero,
    // two 32-bit heights, two 16-bit values and a 32-bit zero. It must follow any change to the
    // fields BuildFont writes before the count.
    const size_t countAt = 8 + 4 + options.name.size() + 1 + 4 + 4 + 2 + 2 + 4;
    // Sets the count's highest byte, which makes it at least 0x7F000000, over two thousand million
    // glyphs, while the file keeps its length.
    huge[countAt + 3] = 0x7F;
    seeds.push_back(huge);
    return seeds;
}

}  // namespace fontgen
