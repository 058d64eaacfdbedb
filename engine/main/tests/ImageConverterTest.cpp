// The image converter: which conversions it offers, the row converters,
// DXT decompression (checked against libsquish), mipmaps, bump maps, level
// files and the platform format choice.
#include <squish.h>

#include <cstring>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/image/KyDxtDecoder.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/image/ImageWriters.h"

namespace {

using F = KyPixelFormat;

// Repeats the pattern over each level by bytes, not by pixels: in a 4-bit format one byte covers
// two pixels. The pattern's length must divide the level's size, or the last copy runs past the
// end.
KyPointer<KyPixelData> Filled(uint32_t w, uint32_t h, const F& format, std::initializer_list<uint8_t> texel,
                              uint32_t levels = 1) {
    KyPointer<KyPixelData> data = KyPixelData::Create(w, h, format, levels, 1);
    for (uint32_t l = 0; l < data->GetNumMipmapLevels(); ++l)
        for (uint32_t at = 0; at < data->GetSizeInBytes(l); at += static_cast<uint32_t>(texel.size()))
            std::copy(texel.begin(), texel.end(), data->GetPixels(l) + at);
    return data;
}

class ImageConverter : public kytest::EngineTest {
protected:
    KyPointer<KyDevImageConverter> m_converter = new KyDevImageConverter();
};

TEST_F(ImageConverter, OffersTheConversionsOfItsTable) {
    // Offers are one-way and exact: R8G8B8A8 goes to its big-endian form but R8G8B8 does not go
    // there, and DXT5 becomes U8V8 while U8V8 does not become R8G8B8A8.
    struct Row {
        const F* from;
        const F* to;
        bool offered;
    } rows[] = {
        {&F::FMT_P8, &F::FMT_DXT1, false},         {&F::FMT_P8, &F::FMT_B5G6R5, true},
        {&F::FMT_P4, &F::FMT_B5G6R5, false},       {&F::FMT_P4, &F::FMT_P4A, true},
        {&F::FMT_R8G8B8, &F::FMT_B5G6R5_BE, true}, {&F::FMT_R8G8B8A8, &F::FMT_B4G4R4A3_BE, true},
        {&F::FMT_R8G8B8A8, &F::FMT_R8G8B8A8_BE, true}, {&F::FMT_R8G8B8, &F::FMT_R8G8B8A8_BE, false},
        {&F::FMT_DXT5, &F::FMT_U8V8, true},        {&F::FMT_U8V8, &F::FMT_R8G8B8A8, false},
        {&F::FMT_R5G5B5A1, &F::FMT_B5G5R5A1, true}, {&F::FMT_R5G5B5A1, &F::FMT_B4G4R4A4, false},
        {&F::FMT_A8R8G8B8, &F::FMT_B8G8R8A8, true}, {&F::FMT_B8G8R8X8, &F::FMT_R8G8B8A8, false},
        {&F::FMT_R8G8B8, &F::FMT_B5G5R5X1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(F::GetStandardName(*row.from)) + " -> " + F::GetStandardName(*row.to));
        EXPECT_EQ(m_converter->CanConvertPixelData(*row.from, *row.to), row.offered);
    }
}

TEST_F(ImageConverter, RgbWithMipmapsBecomesAnOpaqueChain) {
    KyPointer<KyPixelData> rgb = Filled(256, 256, F::FMT_R8G8B8, {10, 20, 30});
    const KyPointer<KyPixelData> rgba = m_converter->ConvertPixelData(*rgb, F::FMT_R8G8B8A8, nullptr, true);
    ASSERT_TRUE(rgba);
    // 256 halves eight times down to 1, which makes 9 levels with the base.
    EXPECT_EQ(rgba->GetNumMipmapLevels(), 9u);
    for (uint32_t l = 0; l < 9; ++l) {
        const uint8_t* texels = rgba->GetPixels(l);
        for (uint32_t i = 0; i < rgba->GetSizeInBytes(l); i += 4) ASSERT_EQ(texels[i + 3], 255) << l;
    }
    EXPECT_EQ(rgba->GetPixels(8)[2], 30);
    // 300 and 200 are not powers of two. The request for mipmaps is then met with the base level
    // alone and is not an error.
    KyPointer<KyPixelData> odd = Filled(300, 200, F::FMT_R8G8B8, {1, 2, 3});
    EXPECT_EQ(m_converter->ConvertPixelData(*odd, F::FMT_R8G8B8A8, nullptr, true)->GetNumMipmapLevels(), 1u);
}

TEST_F(ImageConverter, MipmapsAverageAndKeepTheAlphaOfA8R8G8B8) {
    KyPointer<KyPixelData> argb = KyPixelData::Create(2, 2, F::FMT_A8R8G8B8, 1);
    // In A8R8G8B8 the first byte is alpha, so only alpha varies here. It moves to byte 3 of the
    // R8G8B8A8 result: the four values add up to 201, and shifting right by 2 gives 50, the
    // fraction dropped.
    const uint8_t texels[] = {100, 0, 0, 0, 50, 0, 0, 0, 20, 0, 0, 0, 31, 0, 0, 0};
    std::memcpy(argb->GetPixels(), texels, sizeof(texels));
    const KyPointer<KyPixelData> chain = m_converter->GenerateMipmaps(*argb, nullptr);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetPixelFormat(), F::FMT_R8G8B8A8);
    EXPECT_EQ(chain->GetPixels(1)[3], (100 + 50 + 20 + 31) >> 2);
    // A level one texel high averages pairs.
    KyPointer<KyPixelData> strip = Filled(4, 1, F::FMT_R8G8B8, {0, 0, 0});
    // Byte 3 is the red of the second texel. The first pair averages 0 and 9 to 4, rounding down,
    // and the next level averages 4 and 0 to 2. Width 4 goes to 2 and then 1, hence three levels.
    strip->GetPixels()[3] = 9;
    const KyPointer<KyPixelData> halves = m_converter->GenerateMipmaps(*strip, nullptr);
    ASSERT_EQ(halves->GetNumMipmapLevels(), 3u);
    EXPECT_EQ(halves->GetPixels(1)[0], 4);
    EXPECT_EQ(halves->GetPixels(2)[0], 2);
}

TEST_F(ImageConverter, ChannelsWidenByZeroBitsAndPack) {
    // 5-6-5 white: 31 becomes 248, 63 becomes 252.
    KyPointer<KyPixelData> white = Filled(1, 1, F::FMT_B5G6R5, {0xFF, 0xFF});
    KyPointer<KyPixelData> rgb = m_converter->ConvertPixelData(*white, F::FMT_R8G8B8, nullptr, false);
    ASSERT_TRUE(rgb);
    // The low bits stay zero instead of repeating the high ones, so white does not come back as
    // 255.
    EXPECT_EQ(rgb->GetPixels()[0], 248);
    EXPECT_EQ(rgb->GetPixels()[1], 252);
    // RGBA to B8G8R8 swaps red and blue and drops alpha.
    KyPointer<KyPixelData> rgba = Filled(2, 1, F::FMT_R8G8B8A8, {1, 2, 3, 4});
    KyPointer<KyPixelData> bgr = m_converter->ConvertPixelData(*rgba, F::FMT_B8G8R8, nullptr, false);
    ASSERT_TRUE(bgr);
    EXPECT_EQ(bgr->GetSizeInBytes(0), 6u);
    EXPECT_EQ(0, std::memcmp(bgr->GetPixels(), "\x03\x02\x01\x03\x02\x01", 6));
    // R8G8B8 to the big-endian 5-6-5: the word's bytes swapped.
    KyPointer<KyPixelData> red = Filled(1, 1, F::FMT_R8G8B8, {0xFF, 0, 0x08});
    KyPointer<KyPixelData> big = m_converter->ConvertPixelData(*red, F::FMT_B5G6R5_BE, nullptr, false);
    ASSERT_TRUE(big);
    // Red 0xFF keeps five bits, 31, and blue 0x08 becomes 1. The word is 31 << 11 | 1, or 0xF801,
    // stored high byte first.
    EXPECT_EQ(big->GetPixels()[0], 0xF8);
    EXPECT_EQ(big->GetPixels()[1], 0x01);
    // A one-bit alpha becomes 0xE0 in the 3-bit alpha.
    KyPointer<KyPixelData> oneBit = Filled(1, 1, F::FMT_R5G5B5A1, {0x00, 0x80});
    KyPointer<KyPixelData> wii = m_converter->ConvertPixelData(*oneBit, F::FMT_B4G4R4A3_BE, nullptr, false);
    ASSERT_TRUE(wii);
    EXPECT_EQ(wii->GetPixels()[0] >> 4, 0x7);  // alpha's three bits at the top of the high byte
}

TEST_F(ImageConverter, PaletteLookupsTreatMissingEntriesAsOpaqueBlack) {
    KyPalette::Entry entries[2] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    KyPointer<KyPixelData> p8 = Filled(3, 1, F::FMT_P8A, {0});
    p8->GetPixels()[1] = 1;
    // Index 200 lies past the two entries, and the lookup has to give 00 00 00 FF for it instead
    // of reading beyond the palette.
    p8->GetPixels()[2] = 200;
    p8->SetPalette(new KyPalette(true, 2, entries));
    KyPointer<KyPixelData> rgba = m_converter->ConvertPixelData(*p8, F::FMT_R8G8B8A8, nullptr, false);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(0, std::memcmp(rgba->GetPixels(), "\x0A\x14\x1E\x28\x32\x3C\x46\x50\x00\x00\x00\xFF", 12));
    // Without alpha in the source format the entries' alpha is not used.
    KyPointer<KyPixelData> p4 = Filled(3, 1, F::FMT_P4, {0x1F});
    p4->SetPalette(new KyPalette(false, 2, entries));
    KyPointer<KyPixelData> rgb = m_converter->ConvertPixelData(*p4, F::FMT_R8G8B8A8, nullptr, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(0, std::memcmp(rgb->GetPixels(), "\x32\x3C\x46\xFF\x00\x00\x00\xFF\x32\x3C\x46\xFF", 12));
    // Dropping alpha makes a full palette without it.
    KyPointer<KyPixelData> p8Opaque = m_converter->ConvertPixelData(*p8, F::FMT_P8, nullptr, false);
    ASSERT_TRUE(p8Opaque);
    EXPECT_EQ(p8Opaque->GetPalette()->GetEntryCount(), 256u);
    EXPECT_EQ(p8Opaque->GetPalette()->GetEntries()[1].alpha, 255);
    EXPECT_FALSE(m_converter->ConvertPixelData(*p8, F::FMT_DXT1, nullptr, false));
}

TEST_F(ImageConverter, Dxt1TransparentTexelsKeepTheAverage) {
    // c0 = 0x0000 <= c1 = 0xF800 (red 31): index 2 the average, 3 the
    // average transparent; 31 widens to 248.
    KyPointer<KyPixelData> block = KyPixelData::Create(4, 4, F::FMT_DXT1, 1);
    // The two colours are little-endian words. 0xE4 is 11 10 01 00 in bits, and the indices are
    // read from the low end.
    const uint8_t bytes[8] = {0x00, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};  // indices 0,1,2,3 per row
    std::memcpy(block->GetPixels(), bytes, 8);
    const KyPointer<KyPixelData> rgba = KyDxtDecoder().Decompress(*block);
    ASSERT_TRUE(rgba);
    const uint8_t* row = rgba->GetPixels();
    EXPECT_EQ(0, std::memcmp(row, "\x00\x00\x00\xFF", 4));
    EXPECT_EQ(0, std::memcmp(row + 4, "\xF8\x00\x00\xFF", 4));
    // The average of 0 and 248 is 124, or 0x7C. Index 3 has the same colour with alpha 0, not
    // black.
    EXPECT_EQ(0, std::memcmp(row + 8, "\x7C\x00\x00\xFF", 4));
    EXPECT_EQ(0, std::memcmp(row + 12, "\x7C\x00\x00\x00", 4));
}

TEST_F(ImageConverter, DxtDecodingAgreesWithLibsquish) {
    // 13 by 9 texels need 4 by 3 blocks, of which the last column is one texel wide and the last
    // row one texel high. That is 96 bytes for DXT1 and 192 for the other two.
    const uint32_t w = 13, h = 9;  // edge blocks cover part of a block
    const std::vector<uint8_t> rgba = imagegen::MakeGradient(w, h);
    struct Row {
        int dxt;
        const F* format;
    } rows[] = {{1, &F::FMT_DXT1}, {3, &F::FMT_DXT3}, {5, &F::FMT_DXT5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dxt);
        const std::vector<uint8_t> blocks = imagegen::CompressDxt(rgba, w, h, row.dxt);
        KyPointer<KyPixelData> compressed = KyPixelData::Create(w, h, *row.format, 1);
        ASSERT_EQ(compressed->GetSizeInBytes(0), blocks.size());
        std::memcpy(compressed->GetPixels(), blocks.data(), blocks.size());
        std::vector<uint8_t> expected(size_t{w} * h * 4);
        squish::DecompressImage(expected.data(), w, h, blocks.data(),
                                row.dxt == 1 ? squish::kDxt1 : row.dxt == 3 ? squish::kDxt3 : squish::kDxt5);
        const KyPointer<KyPixelData> decoded =
            m_converter->ConvertPixelData(*compressed, F::FMT_R8G8B8A8, nullptr, false);
        ASSERT_TRUE(decoded);
        for (size_t i = 0; i < expected.size(); ++i) {
            // libsquish replicates bits where we fill zeros: within 8 a channel.
            const bool transparentBlack = row.dxt == 1 && expected[i | 3] == 0;
            if (transparentBlack) continue;
            // A full five-bit channel is 248 here and 255 in libsquish, a gap of 7.
            ASSERT_LE(std::abs(decoded->GetPixels()[i] - expected[i]), 8) << i;
        }
    }
}

TEST_F(ImageConverter, BumpMapsAreHeightDifferences) {
    KyPointer<KyPixelData> heights = KyPixelData::Create(2, 2, F::FMT_R8G8B8A8, 1);
    // The heights are the first bytes: 10 and 30 in the top row, 15 and 5 below. The fourth byte
    // is 7 throughout, so its place in the output can be seen.
    const uint8_t texels[] = {10, 0, 0, 7, 30, 0, 0, 7, 15, 0, 0, 7, 5, 0, 0, 7};
    std::memcpy(heights->GetPixels(), texels, sizeof(texels));
    const KyPointer<KyPixelData> bump = m_converter->ConvertToBumpMap(*heights, F::FMT_U8V8L8X8);
    ASSERT_TRUE(bump);
    const uint8_t* out = bump->GetPixels();
    // (0,0): U = 30 - 10, V = 15 - 10, then the source's fourth and first byte.
    EXPECT_EQ(0, std::memcmp(out, "\x14\x05\x07\x0A", 4));
    // (1,1): U = 5 - 15, V = 5 - 30 (last column and row look back).
    EXPECT_EQ(out[12], static_cast<uint8_t>(-10));
    EXPECT_EQ(out[13], static_cast<uint8_t>(-25));
    const KyPointer<KyPixelData> wii = m_converter->ConvertToBumpMap(*heights, F::FMT_U8V8L8X8_WII);
    ASSERT_TRUE(wii);
    // The same first texel in the other layout: the bytes run backwards, V and U are offset by
    // 0x80 (0x05 to 0x85, 0x14 to 0x94), and 0xFF stands where the source's 7 was.
    EXPECT_EQ(0, std::memcmp(wii->GetPixels(), "\x0A\xFF\x85\x94", 4));
    KyPointer<KyPixelData> rgb = Filled(1, 3, F::FMT_R8G8B8, {9, 9, 9});
    const KyPointer<KyPixelData> uv = m_converter->ConvertPixelData(*rgb, F::FMT_U8V8, nullptr, false);
    ASSERT_TRUE(uv);
    EXPECT_EQ(uv->GetPixelFormat(), F::FMT_U8V8);
    EXPECT_EQ(uv->GetPixels()[0], 0);  // one texel wide: U is 0
}

TEST_F(ImageConverter, BumpLumaConversionsKeepLuminanceInItsChannel) {
    KyPointer<KyPixelData> luma = Filled(1, 1, F::FMT_U8V8L8X8, {1, 2, 200, 0});
    KyPointer<KyPixelData> five = KyPixelData::Create(1, 1, F::FMT_U5V5L6, 1);
    ASSERT_TRUE(m_converter->ConvertLevels(*five, *luma, -1));
    uint16_t word;
    // Copying into the word avoids reading through a cast pointer. Luminance fills the top six
    // bits: 200 >> 2 is 50.
    std::memcpy(&word, five->GetPixels(), 2);
    EXPECT_EQ(word >> 10, 200u >> 2);
}

TEST_F(ImageConverter, ExistingDestinationsAreFilled) {
    KyPointer<KyPixelData> source = Filled(4, 4, F::FMT_R8G8B8, {1, 2, 3});
    KyPointer<KyPixelData> existing = KyPixelData::Create(4, 4, F::FMT_R8G8B8A8, 1);
    // A destination passed in is filled and returned itself, which comparing addresses proves. The
    // source may also be its own destination when the format stays the same.
    EXPECT_EQ(m_converter->ConvertPixelData(*source, F::FMT_R8G8B8A8, existing, false).Get(), existing.Get());
    EXPECT_EQ(existing->GetPixels()[3], 255);
    EXPECT_EQ(m_converter->ConvertPixelData(*source, F::FMT_R8G8B8, source, false).Get(), source.Get());
    KyPointer<KyPixelData> other = KyPixelData::Create(8, 4, F::FMT_R8G8B8A8, 1);
    // The sizes have to match, and 8 by 4 against 4 by 4 is refused. So is level 3 on the next
    // line, since both images have a single level.
    EXPECT_FALSE(m_converter->ConvertLevels(*other, *source, -1));
    EXPECT_FALSE(m_converter->ConvertLevels(*existing, *source, 3));
}

TEST_F(ImageConverter, PlatformSelectorsFollowLayoutAndAlpha) {
    using Prefs = KyDevImageConverter::FormatPreferences;
    // Pairs of rows show what decides. The two DX9 rows with {6, 3} differ only in the hint, and
    // the result follows it. With {2, 0} and the same R8G8B8 source and hint, D3D11 gives
    // R8G8B8A8, while DX9 at the end of the test gives B8G8R8X8.
    struct Row {
        uint32_t platform;
        Prefs prefs;
        const F* source;
        const F* hint;
        const F* expected;
    } rows[] = {
        {KyDevImageConverter::PLATFORM_DX9, {0, 2}, &F::FMT_R8G8B8, &F::FMT_R8G8B8, &F::FMT_DXT5},
        {KyDevImageConverter::PLATFORM_DX9, {6, 3}, &F::FMT_R8G8B8, &F::FMT_B8G8R8X8, &F::FMT_B8G8R8X8},
        {KyDevImageConverter::PLATFORM_DX9, {6, 3}, &F::FMT_R8G8B8, &F::FMT_B4G4R4A4, &F::FMT_B4G4R4A4},
        {KyDevImageConverter::PLATFORM_DX9, {3, 0}, &F::FMT_R8G8B8, &F::FMT_DXT3, &F::FMT_DXT3},
        {KyDevImageConverter::PLATFORM_D3D11, {2, 0}, &F::FMT_R8G8B8, &F::FMT_R8G8B8, &F::FMT_R8G8B8A8},
        {KyDevImageConverter::PLATFORM_XBOX360, {0, 0}, &F::FMT_DXT1, &F::FMT_DXT1, &F::FMT_DXT5},
        {KyDevImageConverter::PLATFORM_PS3, {1, 0}, &F::FMT_DXT1, &F::FMT_DXT1, &F::FMT_B4G4R4A4},
        {KyDevImageConverter::PLATFORM_WII, {6, 0}, &F::FMT_P4A, &F::FMT_P4A, &F::FMT_P4A},
        {KyDevImageConverter::PLATFORM_WII, {1, 0}, &F::FMT_R8G8B8, &F::FMT_R8G8B8, &F::FMT_B5G6R5_BE},
        {KyDevImageConverter::PLATFORM_GENERIC, {4, 0}, &F::FMT_P8, &F::FMT_P8, &F::FMT_R8G8B8A8},
        {KyDevImageConverter::PLATFORM_GENERIC, {2, 0}, &F::FMT_P8, &F::FMT_L8, &F::FMT_L8},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index++);
        const F* chosen = m_converter->FindPlatformFormat(row.platform, row.prefs, *row.source, *row.hint);
        // Checked before it is dereferenced, since a platform the converter does not know, such as
        // 7 below, gives null.
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(*chosen, *row.expected);
    }
    EXPECT_EQ(m_converter->FindPlatformFormat(7, {}, F::FMT_R8G8B8, F::FMT_R8G8B8), nullptr);
    KyPointer<KyPixelData> rgb = Filled(2, 2, F::FMT_R8G8B8, {1, 2, 3});
    const KyPointer<KyPixelData> forDx9 =
        m_converter->ConvertForPlatform(KyDevImageConverter::PLATFORM_DX9, {2, 0}, *rgb, F::FMT_R8G8B8);
    ASSERT_TRUE(forDx9);
    EXPECT_EQ(forDx9->GetPixelFormat(), F::FMT_B8G8R8X8);
    // B8G8R8X8 stores blue first, so the source's third byte now leads.
    EXPECT_EQ(forDx9->GetPixels()[0], 3);
}

// The installed base converter takes files as they are, and one 8-bit grey
// channel under either name: a device offers luminance where the engine
// made intensity (the split-shadow noise), the bytes unchanged.
TEST(BaseImageConverter, GreyBytesPassBetweenIntensityAndLuminance) {
    KyImageConverter base;
    using F = KyPixelFormat;
    EXPECT_TRUE(base.CanConvertPixelData(F::FMT_I8, F::FMT_L8));
    EXPECT_TRUE(base.CanConvertPixelData(F::FMT_L8, F::FMT_I8));
    // A8 is one byte a texel too, but the pair is refused: equal size alone does not make two
    // formats interchangeable.
    EXPECT_FALSE(base.CanConvertPixelData(F::FMT_I8, F::FMT_A8));
    EXPECT_FALSE(base.CanConvertPixelData(F::FMT_I8, F::FMT_R8G8B8A8));
    KyPointer<KyPixelData> grey = KyPixelData::Create(4, 2, F::FMT_I8, 1);
    ASSERT_TRUE(grey);
    // Eight different bytes, 0 to 210, so that a lost or reordered byte shows in the comparison.
    for (uint32_t i = 0; i < 8; ++i) grey->GetPixels()[i] = static_cast<uint8_t>(30 * i);
    KyPointer<KyPixelData> luminance = base.ConvertPixelData(*grey, F::FMT_L8, nullptr, false);
    ASSERT_TRUE(luminance);
    EXPECT_TRUE(luminance->GetPixelFormat() == F::FMT_L8);
    EXPECT_EQ(luminance->GetWidth(0), 4u);
    EXPECT_EQ(std::memcmp(luminance->GetPixels(), grey->GetPixels(), 8), 0);
    // A pair that is not offered gives a null pointer, in step with the answer of
    // CanConvertPixelData above.
    EXPECT_FALSE(base.ConvertPixelData(*grey, F::FMT_A8, nullptr, false));
}

}  // namespace
