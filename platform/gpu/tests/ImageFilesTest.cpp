// Image files: fixtures written by our own writers read back texel for
// texel, and files that are truncated, lie about their size or have an
// unknown layout are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/ImageFiles.h"
#include "platform/gpu/SimulatedDevice.h"

namespace {

using namespace gpu;

// A 4 x 2 A8R8G8B8 image whose texels all differ.
ImageData Colours() {
    ImageData image;
    image.format = D3DFMT_A8R8G8B8;
    image.width = 4;
    image.height = 2;
    // Texels run row by row, so (x, y) is texels[y * 4 + x] and 0xFF123456 lies at (2, 1). Each
    // alpha is 0xFF, so an image that comes back without a meaningful alpha can still compare
    // equal through Texel.
    const uint32_t texels[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                0xFF000000, 0xFF808080, 0xFF123456, 0xFFABCDEF};
    // The pointer pair builds a byte vector holding a copy of the 32 bytes, which is needed
    // because the local array is gone once the function returns.
    image.images.emplace_back(reinterpret_cast<const uint8_t*>(texels),
                              reinterpret_cast<const uint8_t*>(texels) + sizeof texels);
    return image;
}

// Reads from the first image only and takes its rows as packed, without padding: in an image 4
// wide with 4 bytes a texel, (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. Nothing here checks x and
// y, so the caller has to know the size.
uint32_t Texel(const ImageData& image, uint32_t x, uint32_t y) {
    uint32_t texel = 0;
    const uint32_t bytes = GetFormatLayout(image.format).texelBytes;
    // Copies as many bytes as the format has, which must not exceed the four of `texel`; any bytes
    // above them stay 0.
    std::memcpy(&texel, image.images[0].data() + (y * image.width + x) * bytes, bytes);
    // The top byte of X8R8G8B8 carries no meaning, so it is forced to opaque before texels are
    // compared.
    return image.format == D3DFMT_X8R8G8B8 ? texel | 0xFF000000 : texel;
}

// One DXT1 block: colour 0 pure red, colour 1 pure blue; texel i takes index i % 4.
std::vector<uint8_t> Dxt1Block() {
    // Each row byte 0xE4 is 11 10 01 00 in bits and is read from the low end, giving indices 0, 1,
    // 2, 3. Colour 0 is the larger value, 0xF800 against 0x001F, which selects DXT1's mode of four
    // opaque colours.
    return {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
}

TEST(ImageFiles, WrittenFilesReadBackTexelForTexel) {
    for (D3DXIMAGE_FILEFORMAT kind : {D3DXIFF_TGA, D3DXIFF_BMP, D3DXIFF_DDS}) {
        SCOPED_TRACE(kind);
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodeImageFile(Colours(), kind, &file));
        ImageData read;
        D3DXIMAGE_FILEFORMAT found;
        std::string why;
        ASSERT_TRUE(DecodeImageFile(file.data(), file.size(), &read, &found, &why)) << why;
        // The decoder was not told the kind, so this shows that it recognised the file from its
        // bytes.
        EXPECT_EQ(found, kind);
        // The sizes are asserted, not just expected, because Texel would read out of bounds in a
        // smaller image.
        ASSERT_EQ(read.width, 4u);
        ASSERT_EQ(read.height, 2u);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(Texel(read, x, y), Texel(Colours(), x, y)) << x << "," << y;
        }
    }
}

TEST(ImageFiles, BottomUpAndRunLengthTargaRowsLandTopFirst) {
    // A 2 x 2 run-length TGA stored bottom row first: a run of two blue
    // texels, then two raw texels (red, green) for the top row.
    const uint8_t file[] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0,
                            0x81, 0xFF, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    ImageData image;
    std::string why;
    ASSERT_TRUE(DecodeImageFile(file, sizeof file, &image, nullptr, &why)) << why;
    // The file stores blue, green, red, so the raw texel 00 00 FF is red. The raw packet comes
    // second in the file yet has to land in row 0, and the run before it in row 1.
    EXPECT_EQ(Texel(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(image, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Texel(image, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(Texel(image, 1, 1), 0xFF0000FFu);
}

TEST(ImageFiles, CompressedCubeAndMippedMapsKeepTheirLayout) {
    ImageData cube;
    cube.format = D3DFMT_DXT1;
    cube.type = D3DRTYPE_CUBETEXTURE;
    cube.width = cube.height = 4;
    cube.faces = 6;
    // One entry per face; at 4 x 4 a face is exactly one block of 8 bytes.
    cube.images.assign(6, Dxt1Block());
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeImageFile(cube, D3DXIFF_DDS, &file));
    ImageData read;
    std::string why;
    ASSERT_TRUE(DecodeImageFile(file.data(), file.size(), &read, nullptr, &why)) << why;
    EXPECT_EQ(read.type, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(read.format, D3DFMT_DXT1);
    // Must stop the test on a mismatch, since images[5] is read next.
    ASSERT_EQ(read.images.size(), 6u);
    std::vector<uint8_t> texels;
    // Takes the last face, which is reached only if the size of the five before it was worked out
    // correctly.
    ASSERT_TRUE(DecompressBlocks(D3DFMT_DXT1, 4, 4, read.images[5].data(), read.images[5].size(), &texels));
    uint32_t first, second;
    std::memcpy(&first, &texels[0], 4);
    // Decompressed texels take 4 bytes each, so offset 4 is texel 1. It has index 1 and must be
    // pure blue, as texel 0 with index 0 is pure red.
    std::memcpy(&second, &texels[4], 4);
    EXPECT_EQ(first, 0xFFFF0000u);
    EXPECT_EQ(second, 0xFF0000FFu);

    // Through D3DX onto a device: the whole chain of a mipped file.
    ImageData mipped = Colours();
    // A 4 x 2 image halves to 2 x 1 and then 1 x 1, each side stopping at 1. The levels follow the
    // top one in `images` with 32, 8 and 4 bytes.
    mipped.levels = 3;
    mipped.images.push_back(std::vector<uint8_t>(2 * 1 * 4, 0x40));
    mipped.images.push_back(std::vector<uint8_t>(4, 0x80));
    ASSERT_TRUE(EncodeImageFile(mipped, D3DXIFF_DDS, &file));
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    D3DPRESENT_PARAMETERS parameters;
    Ref<IDirect3DDevice9> device;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
              D3D_OK);
    // Locals are destroyed in reverse order, so the textures let go before the device, and the
    // device before the Direct3D object.
    Ref<IDirect3DTexture9> texture;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device.Get(), file.data(), static_cast<UINT>(file.size()), texture.Out()),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Level 2 is a single texel filled with 0x80 bytes, so it reads the same in any byte order and
    // cannot be mistaken for level 1 with its 0x40.
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0x80808080u);
    texture->UnlockRect(2);
    Ref<IDirect3DCubeTexture9> cubeTexture;
    std::vector<uint8_t> cubeFile;
    EncodeImageFile(cube, D3DXIFF_DDS, &cubeFile);
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(device.Get(), cubeFile.data(), static_cast<UINT>(cubeFile.size()),
                                                    cubeTexture.Out()),
              D3D_OK);
}

TEST(ImageFiles, RefusesFilesThatLieOrEndEarly) {
    std::vector<uint8_t> dds, tga, bmp;
    ImageData mipped = Colours();
    ASSERT_TRUE(EncodeImageFile(mipped, D3DXIFF_DDS, &dds));
    ASSERT_TRUE(EncodeImageFile(Colours(), D3DXIFF_TGA, &tga));
    ASSERT_TRUE(EncodeImageFile(Colours(), D3DXIFF_BMP, &bmp));
    // Takes the file by value, so the valid base stays unchanged and calls can be nested to patch
    // two places. The patch must fit inside the file, as std::copy does not grow it.
    auto edited = [](std::vector<uint8_t> file, size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + at);
        return file;
    };
    // Each row damages a valid file in one respect and names a word the reason must contain. For
    // the larger size, 0, 1, 0, 0 is 256 in little-endian and replaces the height: 4 x 256 texels
    // of 4 bytes need 4096 bytes where 32 are present. For the levels, a 4 x 2 image has at most
    // 3, and the row claims 9.
    const struct {
        const char* title;
        std::vector<uint8_t> file;
        const char* words;
    } cases[] = {
        {"DDS cut short", std::vector<uint8_t>(dds.begin(), dds.end() - 1), "truncated"},
        {"DDS claiming a larger size", edited(dds, 12, {0, 1, 0, 0}), "truncated"},
        {"DDS of an unknown FourCC", edited(edited(dds, 80, {4, 0, 0, 0}), 84, {'A', 'T', 'I', '2'}), "not supported"},
        {"DDS with more levels than its size", edited(edited(dds, 8, {0x07, 0x10, 0x02, 0}), 28, {9, 0, 0, 0}), "levels"},
        {"DDS of zero width", edited(dds, 16, {0, 0, 0, 0}), "size"},
        {"TGA cut short", std::vector<uint8_t>(tga.begin(), tga.end() - 3), "truncated"},
        {"TGA of an unknown type", edited(tga, 2, {7}), "type"},
        {"BMP cut short", std::vector<uint8_t>(bmp.begin(), bmp.end() - 5), "truncated"},
        {"BMP with run-length compression", edited(bmp, 30, {1, 0, 0, 0}), "compression"},
        {"BMP of a huge width", edited(bmp, 18, {0xFF, 0xFF, 0xFF, 0x7F}), "size"},
    };
    std::vector<std::string> logged;
    // The sink holds a reference to `logged`, so it must be removed before that vector goes out of
    // scope.
    SetLogSink([&](LogLevel, std::string_view text) { logged.emplace_back(text); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ImageData image;
        std::string why;
        // Checks in this loop do not end the test: an early return would skip the removal of the
        // sink.
        EXPECT_FALSE(DecodeImageFile(c.file.data(), c.file.size(), &image, nullptr, &why));
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
    SetLogSink(nullptr);
    EXPECT_EQ(logged.size(), std::size(cases)) << "every refusal logs a line";
}

}  // namespace

namespace {

TEST(ImageFiles, TheExLoadersMakeWhatThePlainOnesMakeAndRefuseOtherRequests) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodeImageFile(Colours(), D3DXIFF_TGA, &file));
    const std::string path = testing::TempDir() + "ex_loader_colours.tga";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
    // Closing flushes the buffered bytes; until then the loader could find a short file.
    std::fclose(out);
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    D3DPRESENT_PARAMETERS parameters;
    Ref<IDirect3DDevice9> device;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
              D3D_OK);
    Ref<IDirect3DTexture9> texture;
    D3DXIMAGE_INFO info;
    // This is the request that is accepted, with size, levels and format left to the file. The
    // refused rows below each change one argument of it.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device.Get(), path.c_str(), 0, 0, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_FILTER_DEFAULT, D3DX_FILTER_DEFAULT, 0, &info,
                                           nullptr, texture.Out()),
              D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    const struct Row {
        const char* name;
        UINT width;
        D3DPOOL pool;
        D3DCOLOR key;
    } refused[] = {{"another size", 64, D3DPOOL_MANAGED, 0},
                   {"another pool", 0, D3DPOOL_DEFAULT, 0},
                   {"a colour key", 0, D3DPOOL_MANAGED, 0xFF000000}};
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        Ref<IDirect3DTexture9> other;
        // The file still exists here, so the refusal concerns the request and not the path.
        EXPECT_EQ(D3DXCreateTextureFromFileExA(device.Get(), path.c_str(), row.width, 0, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, row.pool, D3DX_FILTER_DEFAULT, D3DX_FILTER_DEFAULT,
                                               row.key, nullptr, nullptr, other.Out()),
                  D3DERR_INVALIDCALL);
        EXPECT_FALSE(other);
    }
    Ref<IDirect3DTexture9> missing;
    // A missing file has its own error, distinct from the one for a request that is not supported.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device.Get(), (path + ".absent").c_str(), 0, 0, D3DX_DEFAULT, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_DEFAULT,
                                           D3DX_FILTER_DEFAULT, 0, nullptr, nullptr, missing.Out()),
              D3DERR_NOTFOUND);
    std::remove(path.c_str());
}

}  // namespace
