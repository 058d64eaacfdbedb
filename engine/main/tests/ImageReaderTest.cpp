// The image file readers on files our writers made, checked texel by texel
// against the pictures, and on damaged files, which must be refused.
#include <stb/stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/image/readers/KyBmpReader.h"
#include "engine/main/image/readers/KyDdsReader.h"
#include "engine/main/image/readers/KySgiReader.h"
#include "engine/main/image/readers/KyTgaReader.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/image/ImageWriters.h"

namespace {

using F = KyPixelFormat;
using imagegen::Picture;

// Wraps the bytes in a memory stream and hands them to the reader. A refused file comes back as a
// null pointer, which the tests check by treating the result as a boolean. The existing pixel
// data, when given, is a candidate for being filled in place.
KyPointer<KyPixelData> Read(KyImageReader& reader, const std::vector<uint8_t>& bytes, KyPixelData* existing = nullptr) {
    KyMemStream file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return reader.ReadFile(file, existing);
}

// Texel (x, y) of level 0, face 0 as R, G, B, A (palettes looked up).
imagegen::Colour TexelOf(const KyPixelData& data, uint32_t x, uint32_t y) {
    const F& format = data.GetPixelFormat();
    const uint8_t* pixels = data.GetPixels(0, 0);
    // Looking the index up in the palette lets one comparison serve paletted and true-colour
    // results alike.
    if (format.IsPalettized()) {
        const uint32_t w = data.GetWidth(0);
        // At 4 bits a row takes whole bytes, with the even texel in the high half. For width 7 a
        // row is (7 + 1) / 2 = 4 bytes, so texel (3, 1) is in byte 4 + 1 = 5, low half.
        const uint32_t index = format.m_bitsPerPixel == 4 ? (pixels[y * ((w + 1) / 2) + x / 2] >> (x % 2 ? 0 : 4)) & 15
                                                          : pixels[y * w + x];
        const KyPalette::Entry e = data.GetPalette()->GetEntries()[index];
        return {e.red, e.green, e.blue, e.alpha};
    }
    // The bytes are taken as R, G, B in memory order, so the format must have at least three
    // one-byte channels. Without a fourth byte the alpha is reported as 255, which lets opaque
    // pictures be compared on all four channels.
    const uint32_t stride = data.GetPixelStride();
    const uint8_t* t = pixels + (size_t{y} * data.GetWidth(0) + x) * stride;
    return {t[0], t[1], t[2], static_cast<uint8_t>(stride == 4 ? t[3] : 255)};
}

// Compares level 0 of the data with the picture, allowing each channel to be off by the tolerance.
// A failed assertion leaves this helper but not the test that called it, so a loop over several
// files goes on to its next one.
void ExpectPicture(const KyPixelData& data, const Picture& picture, int tolerance, bool alpha) {
    // The sizes are settled first because the loops index the pixel data with the picture's
    // coordinates.
    ASSERT_EQ(data.GetWidth(0), picture.width);
    ASSERT_EQ(data.GetHeight(0), picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const imagegen::Colour got = TexelOf(data, x, y), want = picture.At(x, y);
            // Alpha is left out for files that do not carry it, since the picture may hold alpha
            // values the file could not store.
            for (int c = 0; c < (alpha ? 4 : 3); ++c)
                ASSERT_LE(std::abs(got[c] - want[c]), tolerance) << "texel " << x << "," << y << " channel " << c;
        }
    }
}

class ImageReaders : public kytest::EngineTest {};

TEST_F(ImageReaders, TgaVariantsReadAsTheirPictures) {
    // The odd width matters for the 4-bit row: seven texels fill three and a half bytes, so a
    // reader that ignored the padding would shift each row after the first.
    const Picture picture = imagegen::MakePicture(7, 5, 2, true);
    // Options start with image type, bits per texel, colour map entry bits and first map index.
    // The 15-bit map and the 16-bit texels get a tolerance of 7 because a five-bit channel loses
    // its low three bits: 7 and 0 share the same top five. Indices of 16 bits do not fit a P8
    // palette image, so that row expects looked-up R8G8B8A8 texels.
    struct Row {
        const char* name;
        imagegen::TgaOptions options;
        const F* format;
        int tolerance;
        bool alpha;
    } rows[] = {
        {"mapped 8, 24-bit map", {1, 8, 24}, &F::FMT_P8, 0, false},
        {"mapped 8, 32-bit map", {1, 8, 32}, &F::FMT_P8A, 0, true},
        {"mapped 4", {1, 4, 24}, &F::FMT_P4, 0, false},
        {"mapped 16, 32-bit map, first 3", {1, 16, 32, 3}, &F::FMT_R8G8B8A8, 0, true},
        {"mapped 8 RLE, 15-bit map, first 40", {9, 8, 15, 40}, &F::FMT_P8, 7, false},
        {"true colour 24", {2, 24}, &F::FMT_R8G8B8, 0, false},
        {"true colour 32 top first", {2, 32, 24, 0, true}, &F::FMT_R8G8B8A8, 0, true},
        {"true colour 16", {2, 16}, &F::FMT_R8G8B8, 7, false},
        {"true colour 24 RLE", {10, 24}, &F::FMT_R8G8B8, 0, false},
        {"true colour 32 RLE", {10, 32}, &F::FMT_R8G8B8A8, 0, true},
    };
    // One reader serves all the rows, so anything it kept from an earlier file would show up in a
    // later one.
    KyTgaReader reader;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KyPointer<KyPixelData> data = Read(reader, imagegen::WriteTga(picture, row.options));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetPixelFormat(), *row.format);
        ExpectPicture(*data, picture, row.tolerance, row.alpha);
    }
    // Grey: every channel the grey value.
    const KyPointer<KyPixelData> grey = Read(reader, imagegen::WriteTga(picture, {11, 8}));
    ASSERT_TRUE(grey);
    // Only the equality of the three channels is checked here, since the picture is coloured and
    // has no grey value to compare with.
    const imagegen::Colour g = TexelOf(*grey, 3, 2);
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[0], g[2]);
}

// Row order is stored in bit 0x20 of the descriptor, byte 17 of the header. Toggling it after
// writing leaves the texel bytes alone, so the reader must return the picture upside down in both
// directions.
TEST_F(ImageReaders, TgaRowOrderFollowsTheDescriptor) {
    const Picture picture = imagegen::MakePicture(4, 3, 1);
    KyTgaReader reader;
    for (bool topFirst : {false, true}) {
        SCOPED_TRACE(topFirst);
        imagegen::TgaOptions options{2, 24};
        options.topFirst = topFirst;
        std::vector<uint8_t> bytes = imagegen::WriteTga(picture, options);
        // The same file bytes with the other descriptor turn the image over.
        bytes[17] ^= 0x20;
        const KyPointer<KyPixelData> data = Read(reader, bytes);
        ASSERT_TRUE(data);
        // With three rows, row 0 trades places with row 2 and the middle one stays. Comparing
        // whole colours also checks that a 24-bit file reads as alpha 255.
        EXPECT_EQ(TexelOf(*data, 1, 0), picture.At(1, 2));
        EXPECT_EQ(TexelOf(*data, 1, 2), picture.At(1, 0));
    }
}

TEST_F(ImageReaders, TgaPacketsRunAcrossRows) {
    // 3 x 2, one packet 0x83 of four texels, then a literal packet of two.
    std::vector<uint8_t> bytes(18, 0);
    // A hand-made header: type 10 is run-length true colour, bytes 12 and 14 are the low bytes of
    // width and height, 16 the depth, and 0x20 puts the top row first.
    bytes[2] = 10;
    bytes[12] = 3;
    bytes[14] = 2;
    bytes[16] = 24;
    bytes[17] = 0x20;
    // A set high bit marks a run, and the low seven bits hold the count less one: 0x83 repeats one
    // texel 4 times, 0x01 announces 2 literal texels. The run covers row 0 and texel (0, 1), so it
    // has to continue over the row end. Texels are stored blue first, hence 10, 20, 30 reads as
    // {30, 20, 10}.
    bytes.insert(bytes.end(), {0x83, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6});
    KyTgaReader reader;
    const KyPointer<KyPixelData> data = Read(reader, bytes);
    ASSERT_TRUE(data);
    const imagegen::Colour repeated{30, 20, 10, 255};
    EXPECT_EQ(TexelOf(*data, 2, 0), repeated);
    EXPECT_EQ(TexelOf(*data, 0, 1), repeated);
    EXPECT_EQ(TexelOf(*data, 2, 1), (imagegen::Colour{6, 5, 4, 255}));
    // A packet past the last texel is an overrun.
    bytes[18 + 4] = 0x82;
    // The literal header became 0x82, a run of 3 with only 6 - 4 = 2 texels left. Its one texel
    // value is still present in full, so the refusal comes from the count and not from the data
    // running out.
    EXPECT_FALSE(Read(reader, bytes));
}

// Checks against an independent decoder, so a mistake shared by our writer and our reader would
// still be noticed.
TEST_F(ImageReaders, TgaTrueColourAgreesWithStbImage) {
    const std::vector<uint8_t> rgba = imagegen::MakeGradient(33, 17);
    KyTgaReader reader;
    for (uint8_t depth : {24, 32}) {
        for (bool rle : {false, true}) {
            SCOPED_TRACE(std::to_string(depth) + (rle ? " RLE" : ""));
            const std::vector<uint8_t> bytes = imagegen::WriteTgaRgba(rgba, 33, 17, depth, rle);
            int w = 0, h = 0, n = 0;
            // The last argument asks for four channels whatever the file holds, so the expected
            // texels lie 4 bytes apart at both depths.
            stbi_uc* expected = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
            ASSERT_NE(expected, nullptr);
            const KyPointer<KyPixelData> data = Read(reader, bytes);
            ASSERT_TRUE(data);
            for (int i = 0; i < w * h; ++i) {
                const imagegen::Colour got = TexelOf(*data, i % w, i / w);
                // At depth 24 the file has no alpha, so only the three colour bytes are compared.
                ASSERT_EQ(0, std::memcmp(got.data(), expected + i * 4, depth == 32 ? 4 : 3)) << i;
            }
            stbi_image_free(expected);
        }
    }
}

TEST_F(ImageReaders, DamagedTgaFilesAreRefused) {
    const Picture picture = imagegen::MakePicture(6, 4, 2);
    const std::vector<uint8_t> good = imagegen::WriteTga(picture, {9, 8, 24});
    KyTgaReader reader;
    // The unpatched file must read first; otherwise the refusals below would prove nothing about
    // the patches.
    ASSERT_TRUE(Read(reader, good));
    // Returns a copy of the good file with bytes overwritten from the given offset, so the cases
    // do not affect each other.
    auto with = [&](size_t at, std::initializer_list<uint8_t> patch) {
        std::vector<uint8_t> bad = good;
        std::copy(patch.begin(), patch.end(), bad.begin() + at);
        return bad;
    };
    // Offsets patched below: 1 says whether there is a colour map, 2 is the image type, 3 and 4
    // the first map index with the low byte first, 7 the map entry bits and 16 the bits per texel.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"no colour map", with(1, {0})},
        {"colour map entries of 12 bits", with(7, {12})},
        {"colour map reaching 16383", with(3, {0xEF, 0x3F})},  // first 16367 + 16 entries
        {"image type 4", with(2, {4})},
        {"depth 12", with(16, {12})},
        {"4 bits with a first index", [&] {
             auto b = imagegen::WriteTga(picture, {1, 4, 24});
             b[3] = 1;
             return b;
         }()},
        {"4 bits without a colour map", [&] {
             // Starts from a true-colour file, which has no map, and claims 4-bit texels, which
             // would need one.
             auto b = imagegen::WriteTga(picture, {2, 24});
             b[16] = 4;
             return b;
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Read(reader, row.bytes));
    }
    // First index + length just below 16383 is still taken.
    std::vector<uint8_t> edge = imagegen::WriteTga(picture, {1, 8, 24, 0});
    // 16382 - 16 = 16366 is 0x3FEE, stored as 0xEE, 0x3F. With the 16 entries it reaches 16382,
    // one less than the refused case above, so the two pin the limit from both sides.
    edge[3] = static_cast<uint8_t>((16382 - 16) & 0xFF);
    edge[4] = static_cast<uint8_t>((16382 - 16) >> 8);
    EXPECT_TRUE(Read(reader, edge));
}

// Covers 4 channel counts, 2 sample sizes and 2 storage kinds, 16 files in all.
TEST_F(ImageReaders, SgiVariantsReadAsTheirPictures) {
    const Picture picture = imagegen::MakePicture(9, 6, 2, true);
    KySgiReader reader;
    for (uint32_t channels = 1; channels <= 4; ++channels) {
        for (uint32_t bytes = 1; bytes <= 2; ++bytes) {
            for (bool rle : {false, true}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bytes) + " bytes" +
                             (rle ? ", RLE" : ""));
                const KyPointer<KyPixelData> data = Read(reader, imagegen::WriteSgi(picture, channels, bytes, rle));
                ASSERT_TRUE(data);
                // Even channel counts carry alpha as their last channel: 2 is grey with alpha, 4
                // is RGBA. Grey alone widens to three equal channels.
                EXPECT_EQ(data->GetPixelFormat(), channels % 2 == 0 ? F::FMT_R8G8B8A8 : F::FMT_R8G8B8);
                const imagegen::Colour got = TexelOf(*data, 4, 1), want = picture.At(4, 1);
                if (channels >= 3) {
                    // The tolerance is 0 for two-byte samples too, so reducing them must give back
                    // exactly the eight-bit value of the picture.
                    ExpectPicture(*data, picture, 0, channels == 4);
                } else {
                    EXPECT_EQ(got[0], got[1]);
                    EXPECT_EQ(got[0], got[2]);
                    if (channels == 2) {
                        EXPECT_EQ(got[3], want[3]);
                    }
                }
            }
        }
    }
}

TEST_F(ImageReaders, DamagedSgiFilesAreRefused) {
    const Picture picture = imagegen::MakePicture(8, 4, 2);
    const std::vector<uint8_t> rle = imagegen::WriteSgi(picture, 3, 1, true);
    KySgiReader reader;
    ASSERT_TRUE(Read(reader, rle));
    // Writes the value most significant byte first, as SGI files store numbers: 475 in 2 bytes
    // becomes 0x01, 0xDB, one more than the valid magic 474.
    auto patched = [](std::vector<uint8_t> bytes, size_t at, uint32_t value, int width) {
        for (int b = 0; b < width; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (8 * (width - 1 - b)));
        return bytes;
    };
    // The table of row offsets starts right after the 512-byte header, so patching at 512
    // redirects the first row: 100 lands inside the header, and 0x10000 lies far beyond the end of
    // this small file.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"magic 475", patched(rle, 0, 475, 2)},
        {"storage 2", patched(rle, 2, 2, 1)},
        {"3 bytes a channel", patched(rle, 3, 3, 1)},
        {"no channels", patched(rle, 10, 0, 2)},
        {"5 channels", patched(rle, 10, 5, 2)},
        {"a row before the data", patched(rle, 512, 100, 4)},
        {"a row past the data", patched(rle, 512, 0x10000, 4)},
        {"cut short", std::vector<uint8_t>(rle.begin(), rle.end() - 5)},
        {"verbatim cut short", [&] {
             // Losing one byte leaves the last two-byte sample half stored, so the size check must
             // be exact to the byte.
             auto b = imagegen::WriteSgi(picture, 3, 2, false);
             b.pop_back();
             return b;
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Read(reader, row.bytes));
    }
}

TEST_F(ImageReaders, DdsLayoutsReadWithTheirLevelsAndFaces) {
    const std::vector<uint8_t> rgba = imagegen::MakeGradient(16, 8);
    KyDdsReader reader;
    // Block-compressed and floating-point layouts keep a format of their own, while the packed
    // 16-bit colour layouts are expected to widen to 8 bits a channel.
    struct Row {
        imagegen::DdsLayout layout;
        const F* format;
    } rows[] = {
        {imagegen::DdsLayout::Dxt1, &F::FMT_DXT1},           {imagegen::DdsLayout::Dxt3, &F::FMT_DXT3},
        {imagegen::DdsLayout::Dxt5, &F::FMT_DXT5},           {imagegen::DdsLayout::R16F, &F::FMT_R16H},
        {imagegen::DdsLayout::G16R16F, &F::FMT_RG16H},       {imagegen::DdsLayout::A16B16G16R16F, &F::FMT_RGBA16H},
        {imagegen::DdsLayout::R32F, &F::FMT_R32F},           {imagegen::DdsLayout::G32R32F, &F::FMT_RG32F},
        {imagegen::DdsLayout::A32B32G32R32F, &F::FMT_RGBA32F}, {imagegen::DdsLayout::R5G6B5, &F::FMT_R8G8B8},
        {imagegen::DdsLayout::A1R5G5B5, &F::FMT_R8G8B8A8},   {imagegen::DdsLayout::A4R4G4B4, &F::FMT_R8G8B8A8},
        {imagegen::DdsLayout::R8G8B8, &F::FMT_R8G8B8},       {imagegen::DdsLayout::A8R8G8B8, &F::FMT_R8G8B8A8},
        {imagegen::DdsLayout::X8B8G8R8, &F::FMT_R8G8B8A8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(imagegen::DdsLayoutName(row.layout));
        const KyPointer<KyPixelData> data = Read(reader, imagegen::WriteDds(rgba, 16, 8, row.layout, 0, false));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetPixelFormat(), *row.format);
        // A level count of 0 asks the writer for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1 make
        // 5.
        EXPECT_EQ(data->GetNumMipmapLevels(), 5u);
        // TexelOf needs plain byte channels, so the other formats are checked by format and level
        // count alone.
        if (!row.format->IsCompressed() && row.format->m_bitsPerPixel <= 32 && row.format->m_kind <= 1) {
            // Uncompressed colour reads back within the layout's precision.
            const imagegen::Colour got = TexelOf(*data, 11, 6);
            const uint8_t* want = &rgba[(6 * 16 + 11) * 4];
            // 17 is the step between neighbouring four-bit values once widened (255 / 15), the
            // coarsest channel in the table: 156 keeps 9 and returns as 9 * 17 = 153. Alpha is
            // skipped because some layouts store little or none of it.
            for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(got[c] - want[c]), 17) << c;
        }
    }
    const KyPointer<KyPixelData> cube =
        Read(reader, imagegen::WriteDds(imagegen::MakeGradient(8, 8), 8, 8, imagegen::DdsLayout::Dxt5, 2, true));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetFaces(), 6u);
    // The full chain of an 8 x 8 face would have 4 levels, so 2 shows that the count comes from
    // the file and not from the size.
    EXPECT_EQ(cube->GetNumMipmapLevels(), 2u);
}

TEST_F(ImageReaders, DdsChannelsWidenByRepeatingTheirBits) {
    // The values survive the trip through 5, 6 and 5 bits only if the low bits are refilled from
    // the top ones. A plain shift would turn 255 into 248 and 132 into 128.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 132, 130, 16, 255};
    KyDdsReader reader;
    const KyPointer<KyPixelData> data = Read(reader, imagegen::WriteDds(rgba, 2, 2, imagegen::DdsLayout::R5G6B5, 1, false));
    ASSERT_TRUE(data);
    EXPECT_EQ(TexelOf(*data, 0, 0), (imagegen::Colour{255, 0, 0, 255}));
    EXPECT_EQ(TexelOf(*data, 1, 0), (imagegen::Colour{0, 255, 0, 255}));
    EXPECT_EQ(TexelOf(*data, 0, 1), (imagegen::Colour{0, 0, 255, 255}));
    // 132 -> 10000b -> 10000100b; 130 -> 100000b -> 10000010b; 16 -> 00010b -> 00010000b
    EXPECT_EQ(TexelOf(*data, 1, 1), (imagegen::Colour{132, 130, 16, 255}));
}

TEST_F(ImageReaders, DamagedDdsFilesAreRefused) {
    const std::vector<uint8_t> good =
        imagegen::WriteDds(imagegen::MakeGradient(8, 8), 8, 8, imagegen::DdsLayout::Dxt1, 0, true);
    KyDdsReader reader;
    ASSERT_TRUE(Read(reader, good));
    // Overwrites one 32-bit header word, low byte first, in a copy of the file. Calls nest when a
    // case needs two words changed.
    auto word = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
        return bytes;
    };
    // The good file is a DXT1 cube. 0x7C00 sets five of the six face bits, 0x32545844 spells DXT2
    // in file order, and flags 0x1003 lack the width bit 4. An 8 x 8 image has 4 levels, so 5 is
    // one too many. At 16384 x 16384 one face's top level alone would need 128 MiB, which the
    // reader has to notice from the file's length.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"five face bits", word(good, 112, 0x200 | 0x7C00)},
        {"DXT2", word(good, 84, 0x32545844)},
        {"a volume", word(good, 112, 0x200000)},
        {"header size 120", word(good, 4, 120)},
        {"no width flag", word(good, 8, 0x1003)},
        {"depth with a depth flag", word(word(good, 8, 0x801007), 24, 4)},
        {"no caps", word(good, 108, 0)},
        {"more levels than the size has", word(good, 28, 5)},
        {"16384 x 16384 in a short file", word(word(good, 12, 16384), 16, 16384)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"bit count 8", [&] {
             // The bit count describes uncompressed texels, so this case starts from an R8G8B8
             // file instead of the DXT1 one.
             auto b = imagegen::WriteDds(imagegen::MakeGradient(4, 4), 4, 4, imagegen::DdsLayout::R8G8B8, 1, false);
             return word(b, 88, 8);
         }()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Read(reader, row.bytes));
    }
}

TEST_F(ImageReaders, BmpVariantsReadAsTheirPictures) {
    // BMP rows are padded to 4 bytes, and a width of 5 makes that count: 8-bit rows take 8 bytes
    // instead of 5, 24-bit rows 16 instead of 15.
    const Picture picture = imagegen::MakePicture(5, 3, 1);
    KyBmpReader reader;
    for (uint32_t bits : {4u, 8u, 24u, 32u}) {
        for (bool topFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topFirst ? " top first" : ""));
            const std::vector<uint8_t> bytes = imagegen::WriteBmp(picture, bits, topFirst);
            const KyPointer<KyPixelData> data = Read(reader, bytes);
            ASSERT_TRUE(data);
            ExpectPicture(*data, picture, 0, false);
            if (bits <= 8) {
                // Entries past the file's 16 colours are opaque black.
                ASSERT_EQ(data->GetPalette()->GetEntryCount(), 256u);
                const KyPalette::Entry last = data->GetPalette()->GetEntries()[255];
                EXPECT_EQ(last, (KyPalette::Entry{0, 0, 0, 255}));
            }
            if (bits >= 24) {
                int w = 0, h = 0, n = 0;
                stbi_uc* expected = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
                ASSERT_NE(expected, nullptr);
                for (int i = 0; i < w * h; ++i)
                    ASSERT_EQ(0, std::memcmp(TexelOf(*data, i % w, i / w).data(), expected + i * 4, 3)) << i;
                stbi_image_free(expected);
            }
        }
    }
}

TEST_F(ImageReaders, BmpColourTablesAndRefusals) {
    const Picture picture = imagegen::MakePicture(3, 2, 1);
    KyBmpReader reader;
    // The file is 54 bytes of headers, 16 table entries of 4 bytes and two padded rows of 4 texel
    // bytes: 54 + 64 + 8 = 126.
    std::vector<uint8_t> bytes = imagegen::WriteBmp(picture, 8, false);
    // Colours used 0 means 256: the table then runs into the texels, which
    // this file cannot hold.
    std::vector<uint8_t> allColours = bytes;
    allColours[46] = 0;
    EXPECT_FALSE(Read(reader, allColours));
    // Filling in the 240 absent entries makes the table the full 1024 bytes. The texels move with
    // it, so the offset in bytes 10 and 11 must become 54 + 1024 = 1078, or 0x36, 0x04.
    allColours.insert(allColours.begin() + 54 + 64, 240 * 4, 0);
    allColours[10] = static_cast<uint8_t>(54 + 1024);
    allColours[11] = static_cast<uint8_t>((54 + 1024) >> 8);
    const KyPointer<KyPixelData> wide = Read(reader, allColours);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetPalette()->GetEntryCount(), 256u);
    ExpectPicture(*wide, picture, 0, false);
    // BMP numbers are stored low byte first, the reverse of the SGI helper. The magic 0x4D43
    // therefore puts 'C', 'M' where 'B', 'M' belongs.
    auto patched = [&](size_t at, uint32_t value, int width) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // Offsets patched here: 18 is the width, 28 the bits per texel, 30 the compression and 46 the
    // colours used. 257 is one more than an 8-bit index can address.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"magic", patched(0, 0x4D43, 2)},        {"16 bits", patched(28, 16, 2)},
        {"RLE", patched(30, 1, 4)},              {"257 colours", patched(46, 257, 4)},
        {"no width", patched(18, 0, 4)},         {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Read(reader, row.bytes));
    }
}

TEST_F(ImageReaders, AnExistingPixelDataOfTheShapeIsFilledInPlace) {
    const Picture picture = imagegen::MakePicture(4, 4, 1);
    KyTgaReader reader;
    KyPointer<KyPixelData> existing = KyPixelData::Create(4, 4, F::FMT_R8G8B8, 1);
    // Size and format agree with the 24-bit file, so the reader must return the very object it was
    // given, not an equal copy.
    EXPECT_EQ(Read(reader, imagegen::WriteTga(picture, {2, 24}), existing).Get(), existing.Get());
    KyPointer<KyPixelData> other = KyPixelData::Create(4, 4, F::FMT_R8G8B8A8, 1);
    // The size fits but the format has an extra channel, so the given object cannot take the
    // texels and must not be the one returned.
    EXPECT_NE(Read(reader, imagegen::WriteTga(picture, {2, 24}), other).Get(), other.Get());
}

TEST_F(ImageReaders, TheConverterAsksReadersByExtensionThroughFiles) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("fv_images_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Picture picture = imagegen::MakePicture(4, 2, 1);
    // The upper-case extension checks that readers are found without regard to case.
    ASSERT_TRUE(imagegen::WriteFile((folder / "a.TGA").string(), imagegen::WriteTga(picture, {2, 24})));
    ASSERT_TRUE(imagegen::WriteFile((folder / "b.kyf").string(), imagegen::WriteKyfImage(picture.Rgba(), 4, 2)));
    // The magic is right but the file ends after 3 bytes, so it passes a check by name and fails
    // once its contents are read.
    ASSERT_TRUE(imagegen::WriteFile((folder / "c.bmp").string(), {'B', 'M', 0}));
    KyPointer<KyDevImageConverter> converter = new KyDevImageConverter();
    const std::string base = folder.string() + "/";
    const KyPointer<KyPixelData> tga = converter->ReadImageFile((base + "a.TGA").c_str(), nullptr);
    ASSERT_TRUE(tga);
    ExpectPicture(*tga, picture, 0, false);
    KyImageHeader header;
    ASSERT_TRUE(converter->ReadImageHeader((base + "b.kyf").c_str(), header));
    EXPECT_EQ(header.format, F::FMT_R8G8B8A8);
    EXPECT_EQ(header.width, 4u);
    EXPECT_TRUE(converter->ReadImageFile((base + "b.kyf").c_str(), nullptr));
    // CanReadFile promises no more than an existing file with a known extension: it accepts the
    // truncated bitmap that ReadImageFile then refuses, and rejects a bitmap name with no file
    // behind it.
    EXPECT_TRUE(converter->CanReadFile((base + "c.bmp").c_str()));
    EXPECT_FALSE(converter->ReadImageFile((base + "c.bmp").c_str(), nullptr));
    EXPECT_FALSE(converter->CanReadFile((base + "missing.bmp").c_str()));
    EXPECT_FALSE(converter->CanReadFile((base + "a.png").c_str()));
    // The base converter reads scene-graph images only.
    KyPointer<KyImageConverter> plain = new KyImageConverter();
    // The same TGA file was read by the other converter above, so the refusal here is down to the
    // converter and not the file.
    EXPECT_FALSE(plain->ReadImageFile((base + "a.TGA").c_str(), nullptr));
    EXPECT_TRUE(plain->ReadImageFile((base + "b.kyf").c_str(), nullptr));
    std::filesystem::remove_all(folder);
}

}  // namespace
