// Engine fonts through files of our writer: every version loads, glyphs and
// spacings measure text, screen strings lay out glyph quads, and damaged or
// newer files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "engine/main/system/KyMain.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/font/FontWriter.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderFont.h"
#include "tov/Strings/InternedString.h"

namespace {

using fontgen::Bytes;

// These tests write Engine fonts in memory with the font writer, load them through KyFont::Create,
// and compare metrics, texture coordinates and laid-out quads with figures worked out by hand.
// FontTest starts the string table and the engine core around each test and mostly loads without a
// renderer, so its layout tests call Rebuild with a target size and read the string's batch. Quads
// and texture coordinates are fractions, so expectations multiply them by the target's or
// texture's side to get pixels. DrawnFontTest brings up a real renderer as well and compares
// pixels read back from it. Both undo their start-up in reverse order, since the draw hook, image
// converter and texture settings are process-wide.
class FontTest : public ::testing::Test {
protected:
    // The string table comes up before the engine core and goes down after it. A failed ASSERT
    // here skips the test body, but gtest still runs TearDown.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
    }
    void TearDown() override {
        // The hook is static and outlives the test that sets it, so it is cleared here before the
        // next test draws.
        KyScreenQuadBatch::SetDrawHook(nullptr);
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Returns a font with its texture embedded, so a test needs no folder. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and can't be used in a function that
    // returns one.
    static Bytes FontBytes(uint32_t version = 5) {
        fontgen::FontOptions options;
        options.version = version;
        fontgen::FontFiles files;
        std::string error;
        EXPECT_TRUE(fontgen::BuildFont(options, files, error)) << error;
        return files.font;
    }
    // Loads from memory with no renderer; a refusal gives a null pointer and, where asked for, a
    // reason in `error`. Callers pass temporaries such as FontBytes(5), so a loaded font must not
    // refer back to these bytes.
    static KyPointer<KyFont> Load(const Bytes& bytes, uint32_t* error = nullptr) {
        return KyFont::Create(nullptr, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, error);
    }
    // The origin (10, 20) is fixed here, and the quad positions expected below are counted from
    // it. The string gets no render target, so a test passes the size to Rebuild before it reads
    // quads.
    static KyPointer<KyScreenFontString> Screen(KyFont* font, const char* text, uint16_t pointSize = 0,
                                                uint32_t flags = 0, uint8_t direction = KyFont::LEFT_TO_RIGHT) {
        return new KyScreenFontString(font, flags, 8, text, KyColorA{1, 0.5f, 0.25f, 0.75f}, 10, 20, direction,
                                      pointSize, nullptr, false);
    }
    // The glyph's own width, without its leading and trailing spacing; tests that expect a line's
    // width add those themselves.
    static float Width(const KyFont& font, uint16_t code) {
        float width = 0, height = 0;
        font.GetCharExtent(code, width, height);
        return width;
    }
};

// Every seed the writer makes for the fuzzer that loads maps each glyph
// inside its texture.
TEST_F(FontTest, EverySeedFontKeepsItsGlyphsInsideTheTexture) {
    const std::vector<Bytes> seeds = fontgen::MakeSeedFonts();
    uint32_t loaded = 0;
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        KyPointer<KyFont> font = Load(seeds[i]);
        // Some seeds are damaged on purpose and may be refused; they count neither for nor against
        // the test.
        if (!font) continue;
        ++loaded;
        // Codes without a glyph of their own are asked for too, since they must also give
        // coordinates inside the texture.
        for (uint32_t code = 0; code < 0x100; ++code) {
            KyRect rect;
            font->GetTextureCoordinates(static_cast<uint16_t>(code), rect);
            EXPECT_GE(rect.m_left, 0.0f) << code;
            EXPECT_GE(rect.m_top, 0.0f) << code;
            EXPECT_LE(rect.m_right, 1.0f) << code;
            EXPECT_LE(rect.m_bottom, 1.0f) << code;
            EXPECT_LE(rect.m_left, rect.m_right) << code;
            EXPECT_LE(rect.m_top, rect.m_bottom) << code;
        }
    }
    // Keeps the test from passing with nothing loaded: the seeds include one font for each version
    // from 0 to 5, which makes six.
    EXPECT_GE(loaded, 6u);
}

// Rectangles past the 128-pixel texture, or turned inside out, are held
// inside it where the font is read: coordinates stay in 0..1 and sizes are
// never negative.
TEST_F(FontTest, GlyphRectanglesOutsideTheTextureAreHeldInsideIt) {
    // One damaged glyph: the texel rectangle written into the file, and what must be read back
    // after it is held inside the texture.
    struct Case {
        const char* what;
        char code;
        uint16_t rect[4];  // left, top, right, bottom as the file holds them
        float expected[4];  // texture coordinates
        float width, height;
    };
    // For 'A' the right side 352 and the bottom 300 both come back to 128, leaving 128 - 120 = 8
    // by 128 - 60 = 68. For 'C' the right side 30 lies before the left side 40, so it is raised to
    // 40 and the width is 0; the height goes the same way.
    const Case cases[] = {
        {"right and bottom past the texture", 'A', {120, 60, 352, 300}, {120 / 128.0f, 60 / 128.0f, 1, 1}, 8, 68},
        {"all past the texture", 'B', {500, 600, 700, 800}, {1, 1, 1, 1}, 0, 0},
        {"left of its right", 'C', {40, 24, 30, 12}, {40 / 128.0f, 24 / 128.0f, 40 / 128.0f, 24 / 128.0f}, 0, 0},
    };
    Bytes bytes = FontBytes(5);
    // The rectangles follow the glyph count (at 45 for the writer's name),
    // the codes and the texture indices, in glyph order from code 32.
    const size_t rects = 45 + 4 + 96 * 2 + 96;
    for (const Case& c : cases) {
        // Four 16-bit sides make 8 bytes a glyph. 'A' is glyph 65 - 32 = 33, so its rectangle
        // starts at 337 + 264 = 601.
        const size_t at = rects + size_t(c.code - 32) * 8;
        for (int k = 0; k < 4; ++k) {
            // Low byte first: 352 is 0x0160 and is stored as 0x60, 0x01.
            bytes[at + 2 * k] = static_cast<uint8_t>(c.rect[k]);
            bytes[at + 2 * k + 1] = static_cast<uint8_t>(c.rect[k] >> 8);
        }
    }
    KyPointer<KyFont> font = Load(bytes);
    ASSERT_TRUE(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KyRect uv;
        font->GetTextureCoordinates(static_cast<uint16_t>(c.code), uv);
        EXPECT_FLOAT_EQ(uv.m_left, c.expected[0]);
        EXPECT_FLOAT_EQ(uv.m_top, c.expected[1]);
        EXPECT_FLOAT_EQ(uv.m_right, c.expected[2]);
        EXPECT_FLOAT_EQ(uv.m_bottom, c.expected[3]);
        // Starting at -1 tells a size of 0 that was really returned from one that was not written
        // at all.
        float width = -1, height = -1;
        font->GetCharExtent(static_cast<uint16_t>(c.code), width, height);
        EXPECT_FLOAT_EQ(width, c.width);
        EXPECT_FLOAT_EQ(height, c.height);
    }
    // 'D' comes right after the last rectangle overwritten, so a wrong offset or record size above
    // would probably show here.
    KyRect untouched;
    font->GetTextureCoordinates('D', untouched);
    EXPECT_LT(untouched.m_right, 1.0f) << "the other glyphs as written";
    EXPECT_GT(untouched.m_right, untouched.m_left);
}

TEST_F(FontTest, EveryVersionLoadsTheSameGlyphs) {
    for (uint32_t version = 0; version <= 5; ++version) {
        SCOPED_TRACE(version);
        KyPointer<KyFont> font = Load(FontBytes(version));
        ASSERT_TRUE(font);
        // 95 codes from 32 to 126, and 0xE9.
        EXPECT_EQ(font->GetGlyphCount(), 96u);
        EXPECT_EQ(font->GetHeight(), fontgen::kHeight);
        EXPECT_EQ(font->GetCharHeight(), fontgen::kCharHeight);
        EXPECT_EQ(font->GetTextureCount(), 1u);
        EXPECT_EQ(font->GetTexture(0)->GetWidth(), fontgen::kTextureSide);
        EXPECT_EQ(Width(*font, 'W'), 7.0f);
        EXPECT_EQ(Width(*font, ' '), 5.0f);
        KyRect uv;
        font->GetTextureCoordinates('!', uv);
        // '!' is glyph 1, so its cell starts 8 texels in on the first row of cells, and its bottom
        // is the cell height of 12.
        EXPECT_FLOAT_EQ(uv.m_left, 8.0f / 128.0f);
        EXPECT_FLOAT_EQ(uv.m_bottom, 12.0f / 128.0f);
        // Only version 5 stores spacings: 0 less the bias before.
        EXPECT_EQ(font->GetTrailingSpacing('A'), version == 5 ? 1.0f : 0.0f);
        // Fonts of versions 1 and 2 read back with an empty name; version 0 and versions 3 to 5
        // keep theirs.
        EXPECT_STREQ(font->GetName(), version == 1 || version == 2 ? "" : "Fretvault Bitmap");
    }
}

TEST_F(FontTest, SpacingsLessTheirBiasesWidenALine) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetTrailingSpacing('A'), 1.0f);
    EXPECT_EQ(font->GetLeadingSpacing('b'), 1.0f);
    EXPECT_EQ(font->GetLeadingSpacing('B'), 0.0f);
    const uint16_t ab[] = {'A', 'b'};
    float width = 0, height = 0;
    font->GetTextExtent(ab, 2, width, height, KyFont::LEFT_TO_RIGHT);
    // Between the two glyphs lie the trailing 1 of 'A' and the leading 1 of 'b'. Both spacings
    // count, they are not merged into one.
    EXPECT_EQ(width, Width(*font, 'A') + 1.0f + 1.0f + Width(*font, 'b'));
    EXPECT_EQ(height, 12.0f);
}

TEST_F(FontTest, TwoLinesCountTheirCharactersAndTakeOneLineSpacing) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    // Starts without text so that the line spacing is set before SetText lays out the two lines.
    KyPointer<KyScreenFontString> string = Screen(font, nullptr);
    string->SetLineSpacing(3.0f);
    string->SetText("A\nBC");
    ASSERT_EQ(string->GetLineCount(), 2u);
    EXPECT_EQ(string->GetLineCharCount(0), 1u);
    EXPECT_EQ(string->GetLineCharCount(1), 2u);
    float width = 0, height = 0;
    string->GetTextExtent(width, height);
    // Spacing goes between lines and not after the last: 2 x 12 + 3 = 27.
    EXPECT_EQ(height, 2 * 12.0f + 3.0f);
    // The second line's quads start one line height and spacing lower.
    string->Rebuild(640, 480);
    // 'A', 'B' and 'C' give three quads and the line break none, so quad 1 is the 'B' that opens
    // the second line. Its top is 20 + 12 + 3 = 35, and its left is back at the origin's 10.
    ASSERT_EQ(string->GetBatch(0)->GetQuadCount(), 3u);
    EXPECT_FLOAT_EQ(string->GetBatch(0)->GetQuad(1).top * 480, 20 + 12 + 3);
    EXPECT_FLOAT_EQ(string->GetBatch(0)->GetQuad(1).left * 640, 10);
}

TEST_F(FontTest, AnOldFileMapsByteE9ToTheCodeANarrowE9Becomes) {
    KyPointer<KyFont> font = Load(FontBytes(1));
    ASSERT_TRUE(font);
    // The last of the 96 glyphs, after the 95 ASCII ones.
    EXPECT_EQ(font->GetGlyphIndex(0xE9), 95);
    KyPointer<KyScreenFontString> string = Screen(font, "\xE9");
    // Where char is signed, this byte is negative, and widening it directly would give 0xFFE9, a
    // code the font has no glyph for. It has to be widened as an unsigned byte.
    EXPECT_EQ(string->GetWideText()[0], 0xE9);
    string->Rebuild(640, 480);
    KyRect uv;
    font->GetTextureCoordinates(0xE9, uv);
    EXPECT_FLOAT_EQ(string->GetBatch(0)->GetQuad(0).u, uv.m_left);
    // An unknown character draws glyph 0.
    EXPECT_EQ(font->GetGlyphIndex(0x263A), 0);
}

TEST_F(FontTest, PointSizeZeroDrawsAtTheFontsSizeAndTwiceTheHeightDoublesEveryGlyph) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    KyPointer<KyScreenFontString> natural = Screen(font, "Ab", 0);
    // A point size of 24 on a font 12 high gives a scale of 2.
    KyPointer<KyScreenFontString> doubled = Screen(font, "Ab", 2 * fontgen::kHeight);
    natural->Rebuild(640, 480);
    doubled->Rebuild(640, 480);
    for (uint32_t q = 0; q < 2; ++q) {
        const KyScreenQuadBatch::Quad& a = natural->GetBatch(0)->GetQuad(q);
        const KyScreenQuadBatch::Quad& b = doubled->GetBatch(0)->GetQuad(q);
        EXPECT_FLOAT_EQ(b.width, 2 * a.width);
        EXPECT_FLOAT_EQ(b.height, 2 * a.height);
        // Measured from the origin at x = 10, which must not scale. The offset of 'b' includes the
        // spacings between the two glyphs, so this also shows that spacings scale with the glyphs.
        EXPECT_FLOAT_EQ(b.left * 640 - 10, 2 * (a.left * 640 - 10));
    }
    EXPECT_FLOAT_EQ(natural->GetBatch(0)->GetQuad(0).height * 480, 12);
}

// Both glyphs' corners are checked, since the first shows where the origin lies on the text and
// the second how the pen moves.
TEST_F(FontTest, QuadsFollowTheDirectionAndCentring) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    const float a = Width(*font, 'A');
    const float b = Width(*font, 'B');
    struct Row {
        const char* name;
        uint8_t direction;
        uint32_t flags;
        float firstLeft, firstTop, secondLeft, secondTop;
    };
    // Right to left, a glyph's right edge sits on the pen, so the first quad starts at 10 - a.
    // Vertical directions step by the 12 of the height and add no spacing. Centring moves the text
    // back by half its extent: with glyphs 7 wide the line is 7 + 1 + 7 = 15, so the quads start
    // at 2.5 and 10.5, and 6 higher.
    const Row rows[] = {
        // x moves by A, its trailing 1; B leads by 0.
        {"left to right", KyFont::LEFT_TO_RIGHT, 0, 10, 20, 10 + a + 1, 20},
        {"right to left", KyFont::RIGHT_TO_LEFT, 0, 10 - a, 20, 10 - a - b - 1, 20},
        {"top to bottom", KyFont::TOP_TO_BOTTOM, 0, 10, 20, 10, 20 + 12},
        {"bottom to top", KyFont::BOTTOM_TO_TOP, 0, 10, 20 - 12, 10, 20 - 24},
        {"centred", KyFont::LEFT_TO_RIGHT, KyFontString::CENTERED, 10 - (a + 1 + b) / 2, 20 - 6,
         10 - (a + 1 + b) / 2 + a + 1, 20 - 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyScreenFontString> string = Screen(font, "AB", 0, row.flags, row.direction);
        string->Rebuild(640, 480);
        const KyScreenQuadBatch* batch = string->GetBatch(0);
        ASSERT_EQ(batch->GetQuadCount(), 2u);
        EXPECT_FLOAT_EQ(batch->GetQuad(0).left * 640, row.firstLeft);
        EXPECT_FLOAT_EQ(batch->GetQuad(0).top * 480, row.firstTop);
        EXPECT_FLOAT_EQ(batch->GetQuad(1).left * 640, row.secondLeft);
        EXPECT_FLOAT_EQ(batch->GetQuad(1).top * 480, row.secondTop);
    }
}

// The renderer's stand-in counts the quads it is asked to draw.
uint32_t s_drawnQuads = 0;
// The hook is a free function, so its count lives in a variable outside any test, and a test sets
// that to 0 before it installs the hook.
void CountQuads(KyRenderer&, const KyScreenQuadBatch& batch) {
    s_drawnQuads += batch.GetQuadCount();
}

TEST_F(FontTest, TheSameTextDoesNotRebuildAndAColouredStringTintsItsMaterial) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    KyPointer<KyScreenFontString> string = Screen(font, "Hello", 0, KyFontString::COLORED);
    string->Rebuild(640, 480);
    EXPECT_FALSE(string->IsModified());
    // Setting equal text must not mark the string as modified, or a caller that sets its text
    // every frame would rebuild every frame.
    string->SetText("Hello");
    EXPECT_FALSE(string->IsModified());
    const uint32_t revision = string->GetBatch(0)->GetRevision();
    string->SetText("Hellp");
    EXPECT_TRUE(string->IsModified());
    string->Rebuild(640, 480);
    // The revision is how a rebuilt batch differs from the one before, so it has to grow whenever
    // the quads are made again.
    EXPECT_GT(string->GetBatch(0)->GetRevision(), revision);
    auto* material = KyDynamicCast<KyMaterialProperty>(
        string->GetBatch(0)->GetPropertyState()->GetAt(KyProperty::kMaterial));
    ASSERT_NE(material, nullptr);
    // The emittance takes the string's red, green and blue; its alpha of 0.75 has no place in a
    // three-part colour.
    EXPECT_EQ(material->GetEmittance(), (KyColor{1, 0.5f, 0.25f}));
    string->SetColor(KyColorA{0, 1, 0, 1});
    // The pointer was fetched before SetColor, so the colour has to change in the same material,
    // and without a Rebuild.
    EXPECT_EQ(material->GetEmittance(), (KyColor{0, 1, 0}));
    auto* alpha = string->GetBatch(0)->GetPropertyState()->GetAt(KyProperty::kAlpha);
    EXPECT_EQ(static_cast<KyAlphaProperty*>(alpha)->GetFlags(), 0x00ED);
}

TEST_F(FontTest, DrawingRebuildsForItsTargetAndAnEmptyStringDrawsNothing) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    KyPointer<Ky2DBuffer> target = Ky2DBuffer::Create(320, 240);
    s_drawnQuads = 0;
    KyScreenQuadBatch::SetDrawHook(&CountQuads);
    KyPointer<KyScreenFontString> empty =
        new KyScreenFontString(font, 0, 8, "", KyColorA{1, 1, 1, 1}, 10, 20, 0, 0, target, false);
    // No Rebuild is called in this test: Draw has to lay the string out itself, for the size of
    // its own target.
    empty->Draw(*renderer);
    EXPECT_EQ(empty->GetBatchCount(), 0u);
    EXPECT_EQ(s_drawnQuads, 0u);
    KyPointer<KyScreenFontString> string =
        new KyScreenFontString(font, 0, 8, "Hi", KyColorA{1, 1, 1, 1}, 10, 20, 0, 0, target, false);
    string->Draw(*renderer);
    EXPECT_EQ(s_drawnQuads, 2u);
    EXPECT_FALSE(string->IsModified());
    // Placed in the target's pixels.
    EXPECT_FLOAT_EQ(string->GetBatch(0)->GetQuad(0).left * 320, 10.0f);
    EXPECT_FLOAT_EQ(string->GetBatch(0)->GetQuad(0).top * 240, 20.0f);
    // A static string keeps its text.
    KyPointer<KyScreenFontString> fixed =
        new KyScreenFontString(font, 0, 8, "Hi", KyColorA{1, 1, 1, 1}, 0, 0, 0, 0, target, true);
    fixed->SetText("Other");
    // The length counts the terminator: "Hi" is 3, where "Other" would have made 6.
    EXPECT_EQ(fixed->GetLength(), 3u);
}

// A renderer makes a static texture's device data at once and lets its
// texels go; a font's texture keeps them, for the UI kit draws texts from
// the font's own texels.
TEST_F(FontTest, AFontLoadedWithARendererKeepsItsTexelsAfterTheUpload) {
    // Not passed to Load, but it has to exist while the font loads, as the renderer data checked
    // below comes from it.
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    // Both settings are static. They are put back straight after the load and before the first
    // ASSERT, which would leave the test early and carry the changed values into later tests.
    const bool preload = KySourceTexture::GetPreload();
    const bool release = KySourceTexture::GetReleaseAfterUpload();
    KySourceTexture::SetPreload(true);
    KySourceTexture::SetReleaseAfterUpload(true);
    KyPointer<KyFont> font = Load(FontBytes(5));
    KySourceTexture::SetPreload(preload);
    KySourceTexture::SetReleaseAfterUpload(release);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->GetTextureCount(), 1u);
    const KySourceTexture* texture = font->GetTexture(0);
    ASSERT_NE(texture, nullptr);
    // Shows that the upload took place; without that, texels still in memory would prove nothing.
    EXPECT_NE(texture->GetRendererData(), nullptr);
    const KyPixelData* pixels = texture->GetSourcePixelData();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->GetPixelFormat(), KyPixelFormat::FMT_R8G8B8A8);
    // Some texel of the glyphs is covered.
    const uint8_t* texels = pixels->GetPixels();
    bool covered = false;
    // Reads the alpha byte, the fourth of each four-byte texel, and stops at the first one
    // covered. The format check above is what makes the step of 4 valid.
    for (uint32_t i = 3; i < pixels->GetSizeInBytes(0) && !covered; i += 4) covered = texels[i] != 0;
    EXPECT_TRUE(covered);
}

// Each glyph is 3 x 5 cells of 2 x 2 texels from one texel inside its
// rectangle; the letters whose rows once ran into each other read whole.
TEST_F(FontTest, LettersDrawTheirFiveRowsOfThreeCells) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    ASSERT_TRUE(font);
    const KyPixelData* pixels = font->GetTexture(0)->GetSourcePixelData();
    ASSERT_NE(pixels, nullptr);
    const uint32_t side = pixels->GetWidth(0);
    // Read in threes: 'A' is .#. then #.# then ### then #.# and #.#.
    const struct {
        char code;
        const char* rows;  // five rows of three cells, top first
    } letters[] = {
        {'A', ".#.#.#####.##.#"}, {'E', "####..##.#..###"}, {'F', "####..##.#..#.."},
        {'H', "#.##.#####.##.#"}, {'N', "##.#.##.##.##.#"}, {'n', "##.#.##.##.##.#"},
        {'T', "###.#..#..#..#."},
    };
    for (const auto& letter : letters) {
        SCOPED_TRACE(letter.code);
        KyRect rect;
        font->GetTextureCoordinates(static_cast<uint16_t>(letter.code), rect);
        // Turns the fraction back into a texel; adding 0.5 rounds to the nearest, so a product
        // just under a whole number doesn't drop to the texel before.
        const uint32_t left = static_cast<uint32_t>(rect.m_left * side + 0.5f);
        const uint32_t top = static_cast<uint32_t>(rect.m_top * side + 0.5f);
        std::string drawn;
        for (uint32_t row = 0; row < 5; ++row)
            for (uint32_t column = 0; column < 3; ++column) {
                // The first texel of each 2 x 2 cell, then its alpha byte. 'A' is glyph 33, at
                // column 1 of row 2 with 16 cells a row, so its rectangle starts at (8, 24), its
                // first cell at (9, 25), and the byte is (25 x 128 + 9) x 4 + 3 = 12839.
                const size_t at = (size_t{top + 1 + 2 * row} * side + left + 1 + 2 * column) * 4 + 3;
                drawn += pixels->GetPixels()[at] != 0 ? '#' : '.';
            }
        EXPECT_EQ(drawn, letter.rows);
    }
}

TEST_F(FontTest, BadFilesAreRefusedWithTheirReason) {
    const Bytes good = FontBytes(5);
    const size_t nameAt = 8;
    // Comes to 45 for this 16-letter name and its terminator.
    const size_t countAt = nameAt + 4 + std::strlen("Fretvault Bitmap") + 1 + 4 + 4 + 2 + 2 + 4;
    // After the glyph tables (96 x 11 bytes) and the spacings, the texture.
    const size_t texturesAt = countAt + 4 + 96 * 11 + 16 + 96 * 8;
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
        uint32_t error;
    };
    // Each row damages one thing in a fresh copy. Setting the third byte of the little-endian
    // count turns 96 into 65632 glyphs, and a texture index of 1 points past the single texture 0.
    // The 2 in a second byte makes a texture side of 128 read as 640, more texels than the file
    // has bytes for.
    const Row rows[] = {
        {"bad magic", [](Bytes& b) { b[2] = 'X'; }, KyFont::kErrorNotFont},
        {"version 6", [](Bytes& b) { b[4] = 6; }, KyFont::kErrorNewerVersion},
        {"no glyphs", [countAt](Bytes& b) { std::memset(&b[countAt], 0, 4); }, KyFont::kErrorNotFont},
        {"more glyphs than the file holds", [countAt](Bytes& b) { b[countAt + 2] = 1; }, KyFont::kErrorNotFont},
        {"a glyph in texture 1 of 1", [countAt](Bytes& b) { b[countAt + 4 + 96 * 2 + 5] = 1; }, KyFont::kErrorNotFont},
        {"a texture larger than the file", [texturesAt](Bytes& b) { b[texturesAt + 4 + 1 + 1] = 2; },
         KyFont::kErrorNotFont},
        {"a texture of 24 bits", [texturesAt](Bytes& b) { b[texturesAt + 4 + 1 + 8] = 24; }, KyFont::kErrorNotFont},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 1); }, KyFont::kErrorNotFont},
    };
    // Finding the count of 1 here checks the sum of offsets above. With the next line, which loads
    // the undamaged file, it ties the refusals below to the damage and not to a misplaced write.
    ASSERT_EQ(good[texturesAt], 1);  // one texture
    ASSERT_TRUE(Load(good));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = good;
        row.damage(bytes);
        uint32_t error = 0;
        EXPECT_FALSE(Load(bytes, &error));
        EXPECT_EQ(error, row.error);
    }
    uint32_t error = 0;
    // This overload takes a path; a file that isn't there gives the same reason as one that isn't
    // a font.
    EXPECT_FALSE(KyFont::Create(nullptr, "no-such-font.kff", &error));
    EXPECT_EQ(error, uint32_t{KyFont::kErrorNotFont});
}

TEST_F(FontTest, LongNamesAreCutAndLongLinesMeasuredWhole) {
    fontgen::FontOptions options;
    options.name = std::string(300, 'n');
    fontgen::FontFiles files;
    std::string error;
    ASSERT_TRUE(fontgen::BuildFont(options, files, error));
    KyPointer<KyFont> font = Load(files.font);
    ASSERT_TRUE(font);
    // The 300 letters are cut to 127, which with a terminator fill 128 bytes.
    EXPECT_EQ(std::strlen(font->GetName()), 127u);
    // 300 characters on one line of a two-line text.
    const std::string line(300, 'W');
    // The joined text is a temporary that ends with this statement, while the widths are read
    // after it, so the string can't rely on the caller's buffer.
    KyPointer<KyScreenFontString> string = Screen(font, (line + "\nW").c_str());
    const float w = Width(*font, 'W');
    // The last character's trailing spacing is left out, hence 299 and not 300. With 'W' 7 wide
    // that is 2100 + 299 = 2399.
    EXPECT_FLOAT_EQ(string->GetLineWidth(0), 300 * w + 299 * 1.0f);
    EXPECT_EQ(string->GetLineCharCount(0), 300u);
}

TEST_F(FontTest, ExternalTexturesAreReadBesideTheFont) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "fv_font_test";
    // Succeeds too when the folder is left from an earlier run, and the streams below then replace
    // the old files.
    std::filesystem::create_directories(folder);
    fontgen::FontOptions options;
    options.version = 4;
    options.external = true;
    // The font stores this name, so the texture has to be written under the same one, in the
    // font's own folder.
    options.textureName = "glyphs_0.tga";
    fontgen::FontFiles files;
    std::string error;
    ASSERT_TRUE(fontgen::BuildFont(options, files, error));
    // Both streams are temporaries, closed and so flushed at the end of their statements, before
    // the font is read. Binary mode keeps bytes equal to a line feed from being changed on
    // Windows.
    std::ofstream(folder / "glyphs.kff", std::ios::binary)
        .write(reinterpret_cast<const char*>(files.font.data()), static_cast<std::streamsize>(files.font.size()));
    std::ofstream(folder / "glyphs_0.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(files.textures[0].second.data()),
               static_cast<std::streamsize>(files.textures[0].second.size()));
    // Installed before the load, which has the TGA image to read as well as the font.
    KyImageConverter::SetImageConverter(new KyDevImageConverter());
    KyPointer<KyFont> font = KyFont::Create(nullptr, (folder / "glyphs.kff").string().c_str());
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->HasExternalTextures());
    EXPECT_EQ(font->GetTexture(0)->GetWidth(), fontgen::kTextureSide);
    KyRect uv;
    font->GetTextureCoordinates('!', uv);
    EXPECT_FLOAT_EQ(uv.m_left, 8.0f / 128.0f);
    std::filesystem::remove_all(folder);
}

TEST_F(FontTest, TheLayoutListingOfTheToolNamesLinesExtentAndQuads) {
    KyPointer<KyFont> font = Load(FontBytes(5));
    const std::string listing = fontgen::DescribeLayout(font, "Fretvault 123", fontgen::LayoutOptions());
    // F takes 7 + 1, each of the eight small letters 1 + 7, the space 5, '1' and '2' 8 each, and
    // '3' just 7 as its trailing spacing is dropped: 8 + 64 + 5 + 16 + 7 = 100.
    EXPECT_NE(listing.find("lines 1\n  line 0: 13 characters, width 100\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("extent 100 x 12\nquads 13\n"), std::string::npos) << listing;
    // 'F' is glyph 38, in column 6 of row 2, so its texels run from (48, 24) to (55, 36). Divided
    // by 128 these give the four figures; 36 / 128 is 0.28125 and prints as 0.2812.
    EXPECT_NE(listing.find("  'F' texture 0: pixels (0, 0) 7 x 12, texture (0.3750, 0.1875) to (0.4297, 0.2812)\n"),
              std::string::npos)
        << listing;
    // The pen stands at 8 + 64 + 5 + 16 = 93 when it reaches the last digit.
    EXPECT_NE(listing.find("  '3' texture 0: pixels (93, 0) 7 x 12,"), std::string::npos) << listing;
}


// ---- Drawn on the GL device, headless

// A font string drawn as the world texts draw theirs: with no material of
// its own. Its glyphs must come out as fv_font render draws them through
// the fixed-function shader: ink where the glyph texture's alpha is set and
// holes between, not a filled block per glyph.
class DrawnFontTest : public ::testing::Test {
protected:
    // Each library starts after those it builds on, and the device choice and image converter are
    // set before the renderer is created.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        // The texture's pixels reach the device through the converter, as
        // in fv_font and the game.
        KyImageConverter::SetImageConverter(new KyDevImageConverter());
        KyDX9Direct3D::SetDeviceChoice(gpu::DeviceChoice());
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 200;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
        ASSERT_TRUE(renderer) << KyDX9Direct3D::GetLastFailure();
        folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "font-drawn";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The renderer goes first, while the libraries it was made with are still up; they then
        // stop in the reverse of their start order.
        renderer = nullptr;
        KyImageConverter::SetImageConverter(nullptr);
        KyDX9Library::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyPointer<KyDX9Renderer> renderer;
    std::filesystem::path folder;
};

TEST_F(DrawnFontTest, AStringWithoutAMaterialDrawsItsGlyphsWithHoles) {
    fontgen::FontFiles files;
    std::string error;
    ASSERT_TRUE(fontgen::BuildFont(fontgen::FontOptions(), files, error)) << error;
    KyPointer<KyFont> font = KyFont::Create(renderer, files.font.data(),
                                            static_cast<uint32_t>(files.font.size()), nullptr);
    ASSERT_TRUE(font);
    const char* text = "Fretvault";
    rendercheck::TextOutcome fixed;
    // The reference picture: its count of ink pixels is what the plain string has to match below.
    ASSERT_TRUE(rendercheck::RenderText(*renderer, font, text, (folder / "fixed.png").string(), fixed,
                                        &error))
        << error;

    // The same string, white on black, drawn with what it has.
    const uint32_t width = renderer->GetPresentParameters().BackBufferWidth;
    const uint32_t height = renderer->GetPresentParameters().BackBufferHeight;
    // Centred on the middle of the back buffer and without a target of its own, at point size 0 so
    // that the glyphs keep the font's size.
    KyPointer<KyScreenFontString> string = new KyScreenFontString(
        font, KyFontString::CENTERED, 64, text, KyColorA{1.0f, 1.0f, 1.0f, 1.0f},
        static_cast<int16_t>(width / 2), static_cast<int16_t>(height / 2), 0, 0, nullptr, false);
    renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
    // The string has to be drawn between the beginning and end of the target group, inside the
    // frame, and after the screen-space camera is set.
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    renderer->SetScreenSpaceCameraData();
    string->Draw(*renderer);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    // Read before DisplayFrame, since after a present the back buffer may no longer hold the
    // picture.
    rendercheck::BackBuffer picture;
    ASSERT_TRUE(rendercheck::ReadBackBuffer(*renderer, picture, &error)) << error;
    ASSERT_TRUE(rendercheck::WritePng(picture, (folder / "plain.png").string(), &error)) << error;
    renderer->DisplayFrame();

    // Ink as fv_font render counts it, and the holes inside the ink's box.
    uint32_t ink = 0, left = picture.width, right = 0, top = picture.height, bottom = 0;
    auto bright = [&picture](uint32_t x, uint32_t y) {
        const uint32_t pixel = picture.pixels[size_t{y} * picture.width + x];
        // Red, green and blue must add up to more than 288. White gives 765 and the black
        // background 0, so blended edge pixels count from a little over a third of full
        // brightness.
        return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) > 3 * 0x60;
    };
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            if (!bright(x, y)) continue;
            ++ink;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // With no ink the box would stay inside out and the loops below would count nothing.
    ASSERT_GT(ink, 0u);
    uint32_t holes = 0;
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x) holes += bright(x, y) ? 0 : 1;
    // An exact match, so the two ways of drawing have to agree on size, placing and blending down
    // to the pixel.
    EXPECT_EQ(ink, fixed.inkPixels) << "the glyphs' pixels, as the fixed-function shader draws them";
    // Filled blocks would fail this: nine of 7 x 12 make 756 ink pixels, and the 9 columns of
    // spacing leave 108 holes, where more than 378 are needed. Real glyphs are mostly open; 'F'
    // inks 8 cells of 4 texels, 32 of its 84.
    EXPECT_GT(holes, ink / 2) << "holes inside the glyphs' box, not filled blocks";
}

// Read with the renderer up, a font whose texture the device holds
// smaller (skipped levels) or not at all (the renderer's error texture
// stands in without an image converter) still maps its glyphs into the
// image the file holds: the same coordinates as without a renderer.
TEST_F(DrawnFontTest, CoordinatesFollowTheFilesImageWhateverTheDeviceHolds) {
    fontgen::FontFiles files;
    std::string error;
    ASSERT_TRUE(fontgen::BuildFont(fontgen::FontOptions(), files, error)) << error;
    const uint32_t size = static_cast<uint32_t>(files.font.size());
    // The reference, loaded without a renderer, so its coordinates come from the file alone.
    KyPointer<KyFont> plain = KyFont::Create(nullptr, files.font.data(), size, nullptr);
    ASSERT_TRUE(plain);
    // The pass with the converter has to come first: SetUp installed it, and the second pass
    // removes it without putting it back.
    for (bool converter : {true, false}) {
        SCOPED_TRACE(converter ? "with the image converter" : "without one");
        if (!converter) KyImageConverter::SetImageConverter(nullptr);
        // Loaded anew in each pass, because the converter matters while the texture is being made.
        KyPointer<KyFont> drawn = KyFont::Create(renderer, files.font.data(), size, nullptr);
        ASSERT_TRUE(drawn);
        for (uint16_t code = 32; code < 127; ++code) {
            KyRect expected, got;
            plain->GetTextureCoordinates(code, expected);
            drawn->GetTextureCoordinates(code, got);
            EXPECT_FLOAT_EQ(got.m_left, expected.m_left) << code;
            EXPECT_FLOAT_EQ(got.m_top, expected.m_top) << code;
            EXPECT_FLOAT_EQ(got.m_right, expected.m_right) << code;
            EXPECT_FLOAT_EQ(got.m_bottom, expected.m_bottom) << code;
            // Checked apart from the comparison, so that coordinates wrong in the same way in both
            // fonts would still be caught once they leave the texture.
            EXPECT_LE(got.m_right, 1.0f) << code;
            EXPECT_LE(got.m_bottom, 1.0f) << code;
        }
    }
}

}  // namespace
