// Texture renderer data on the simulating device: sizes the device refuses,
// skipped top levels, format choices, direct loads and the replacement
// images of bad files and stored data, cube maps.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/tests/KyDX9TextureTestSupport.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/render/KySourceTexture.h"
#include "platform/gpu/ImageFiles.h"

namespace {

using namespace gpu;
using dx9test::TextureTest;
using F = KyPixelFormat;

TEST_F(TextureTest, ASizeThatIsNoPowerOfTwoOnADeviceWithoutSuchTexturesIsReplaced) {
    adapter.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    adapter.caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    ASSERT_NE(Make(), nullptr);
    KyDX9TextureData* data = Upload(Pixels(300, 200, F::FMT_A8R8G8B8, 1));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsFailed());
    EXPECT_EQ(data->GetErrorCode(), KyDX9TextureData::kErrorSize);
    EXPECT_EQ(data->GetWidth(), KyTexture::kErrorTextureSize);
}

TEST_F(TextureTest, ASkippedLevelHalvesTheTextureAndFillsItFromTheNextLevels) {
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(renderer->SetMipmapSkipLevel(1));
    KyPointer<KyPixelData> pixels = Pixels(256, 128, F::FMT_A8R8G8B8, 9);
    ASSERT_EQ(pixels->GetNumMipmapLevels(), 9u);
    // Each level's bytes say which level they are.
    for (uint32_t level = 0; level < 9; ++level)
        std::memset(pixels->GetPixels(level, 0), static_cast<int>(level + 1),
                    pixels->GetSizeInBytes(level));
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_ON;
    KyDX9TextureData* data = Upload(pixels, request);
    renderer->SetMipmapSkipLevel(0);
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(data->IsFailed());
    EXPECT_EQ(data->GetWidth(), 128u);
    EXPECT_EQ(data->GetHeight(), 64u);
    EXPECT_EQ(data->GetLevels(), 8u);
    EXPECT_EQ(data->GetSkippedLevels(), 1u);
    auto* texture = static_cast<IDirect3DTexture9*>(data->GetD3DTexture());
    for (uint32_t level = 0; level < 8; ++level) {
        SCOPED_TRACE(level);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[0], level + 2)
            << "device level i holds level i + 1";
        texture->UnlockRect(level);
    }
}

TEST_F(TextureTest, SkippedSizesRoundUpAndAOneLevelTextureIsNotReduced) {
    struct Row {
        uint32_t size, skip, want;
    } rows[] = {{5, 1, 3}, {3, 1, 2}, {1, 1, 1}, {256, 1, 128}, {256, 3, 32}, {7, 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        EXPECT_EQ(KyDX9SourceTextureData::SkipSize(row.size, row.skip), row.want);
    }
    uint32_t skip = 9;
    KyDX9SourceTextureData::ComputeSkip(1, 4, skip);
    EXPECT_EQ(skip, 0u) << "a 1 x 1 texture of one level keeps it";
    KyDX9SourceTextureData::ComputeSkip(9, 4, skip);
    EXPECT_EQ(skip, 4u);
    KyDX9SourceTextureData::ComputeSkip(3, 4, skip);
    EXPECT_EQ(skip, 2u) << "at least one level stays";
}

TEST_F(TextureTest, TheFormatChoiceFollowsTheSourceKindAndThePreferences) {
    ASSERT_NE(Make(), nullptr);
    const KyPixelFormat* table[KyDX9Formats::kTextureSlotCount] = {};
    for (uint32_t slot = 0; slot < KyDX9Formats::kTextureSlotCount; ++slot)
        table[slot] = KyDX9Formats::TextureSlotFormat(slot);
    KyTexture::FormatRequest request;
    request.m_ePixelLayout = KyTexture::LAYOUT_COLOR_16;
    table[1] = nullptr;  // no R5G6B5
    const KyPixelFormat* chosen = KyDX9ChooseTextureFormat(F::FMT_R8G8B8, request, table);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(KyDX9Formats::ToDevice(*chosen), D3DFMT_X1R5G5B5) << "layout 1 without R5G6B5";
    request.m_ePixelLayout = KyTexture::LAYOUT_COLOR_32;
    chosen = KyDX9ChooseTextureFormat(F::FMT_R8G8B8, request, table);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(KyDX9Formats::ToDevice(*chosen), D3DFMT_X8R8G8B8) << "layout 2 with X8R8G8B8";
    request.m_ePixelLayout = KyTexture::LAYOUT_AUTO;
    chosen = KyDX9ChooseTextureFormat(F::FMT_DXT1, request, table);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(KyDX9Formats::ToDevice(*chosen), D3DFMT_DXT1) << "compressed texels stay compressed";
    request.m_ePixelLayout = KyTexture::LAYOUT_COLOR_32;
    chosen = KyDX9ChooseTextureFormat(F::FMT_DXT1, request, table);
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(KyDX9Formats::ToDevice(*chosen), D3DFMT_DXT1)
        << "unless a colour layout is asked for";
    KyPixelFormat bigEndian = F::FMT_R8G8B8;
    bigEndian.SetLittleEndian(false);
    EXPECT_EQ(KyDX9ChooseTextureFormat(bigEndian, request, table), nullptr)
        << "a format the chooser may not read";
}

TEST_F(TextureTest, DirectLoadsTakeBmpTgaAndDdsAndLeaveOtherExtensionsToTheConverter) {
    ASSERT_NE(Make(), nullptr);
    const std::vector<uint8_t> bmp = ImageFile(D3DXIFF_BMP, 8, 4, D3DFMT_A8R8G8B8);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool failed;
        uint32_t code;
    } rows[] = {
        {"direct.bmp", bmp, false, 0},
        {"direct.tga", ImageFile(D3DXIFF_TGA, 8, 4, D3DFMT_A8R8G8B8), false, 0},
        {"direct.dds", ImageFile(D3DXIFF_DDS, 8, 4, D3DFMT_DXT1), false, 0},
        // A PNG name goes to the image converter, which has no PNG reader.
        {"named.png", bmp, true, KyDX9TextureData::kErrorFileFormat},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyDX9TextureData* data = UploadFile(WriteFile(row.name, row.bytes), true);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->IsFailed(), row.failed);
        EXPECT_EQ(data->GetErrorCode(), row.code);
        if (!row.failed) {
            EXPECT_EQ(data->GetWidth(), 8u);
        }
    }
    EXPECT_TRUE(reports.Has("named.png found, but format is not supported"));
    KyDX9TextureData* dds = UploadFile(Folder() + "/direct.dds", true);
    EXPECT_EQ(KyDX9Formats::ToDevice(dds->GetPixelFormat()), D3DFMT_DXT1)
        << "the file's own format";
}

TEST_F(TextureTest, BadImageFilesTakeTheirReplacementWithAMessage) {
    ASSERT_NE(Make(), nullptr);
    std::vector<uint8_t> truncated = ImageFile(D3DXIFF_BMP, 16, 16, D3DFMT_A8R8G8B8);
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> liar = ImageFile(D3DXIFF_TGA, 4, 4, D3DFMT_A8R8G8B8);
    liar[12] = 0xFF, liar[13] = 0x7F;  // a width of 32767 over sixteen texels
    struct Row {
        const char* name;
        const std::vector<uint8_t>* bytes;  // null: no file
        uint32_t code;
        const char* message;
    } rows[] = {
        {"missing.bmp", nullptr, KyDX9TextureData::kErrorFileMissing, "Failed to find texture"},
        {"truncated.bmp", &truncated, KyDX9TextureData::kErrorFileUnreadable,
         "found and supported, but could not be loaded"},
        {"liar.tga", &liar, KyDX9TextureData::kErrorFileUnreadable,
         "found and supported, but could not be loaded"},
        {"unknown.xyz", &truncated, KyDX9TextureData::kErrorFileFormat,
         "found, but format is not supported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reports.lines.clear();
        const std::string path =
            row.bytes != nullptr ? WriteFile(row.name, *row.bytes) : Folder() + "/" + row.name;
        for (bool direct : {true, false}) {
            KyDX9TextureData* data = UploadFile(path, direct);
            ASSERT_NE(data, nullptr);
            EXPECT_TRUE(data->IsFailed());
            EXPECT_EQ(data->GetErrorCode(), row.code);
            EXPECT_NE(data->GetD3DTexture(), nullptr) << "the replacement is drawn";
        }
        EXPECT_TRUE(reports.Has(row.message));
    }
}

TEST_F(TextureTest, APathOf260CharactersIsNotLoadedDirectly) {
    ASSERT_NE(Make(), nullptr);
    const std::string name = std::string(260, 'a') + ".bmp";
    KyPointer<KySourceTexture> texture = new KySourceTexture();
    EXPECT_FALSE(LoadsDirectly(texture, name.c_str()));
}

TEST_F(TextureTest, StoredDataWhoseLevelsRunPastItsTexelsIsRefused) {
    ASSERT_NE(Make(), nullptr);
    KyPointer<KyPixelData> pixels = Pixels(8, 8, F::FMT_B8G8R8A8, 4);
    KyPointer<KyPersistentSrcTextureRendererData> good = new KyPersistentSrcTextureRendererData();
    ASSERT_TRUE(good->CopyFrom(*pixels, KyPersistentSrcTextureRendererData::kDX9));
    KyDX9TextureData* data = UploadPersistent(good);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsFailed());
    EXPECT_EQ(data->GetLevels(), 4u);

    // The same record, read from a file whose last level claims 16 x 16.
    KyPointer<KyPersistentSrcTextureRendererData> lying = StoredWithLevelSize(*pixels, 3, 16, 16);
    ASSERT_NE(lying, nullptr);
    EXPECT_EQ(lying->GetLevelWidth(3), 16u);
    data = UploadPersistent(lying);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsFailed());
    EXPECT_EQ(data->GetErrorCode(), KyDX9TextureData::kErrorPersistentData);

    KyPointer<KyPersistentSrcTextureRendererData> other = new KyPersistentSrcTextureRendererData();
    ASSERT_TRUE(other->CopyFrom(*pixels, KyPersistentSrcTextureRendererData::kPS3));
    data = UploadPersistent(other);
    EXPECT_EQ(data->GetErrorCode(), KyDX9TextureData::kErrorPersistentData);
    EXPECT_TRUE(reports.Has("for a platform other than DX9"));
}

TEST_F(TextureTest, ACubeMapWhoseFacesAreNotSquareIsReplaced) {
    ASSERT_NE(Make(), nullptr);
    KyPointer<KySourceCubeMap> cube = new KySourceCubeMap();
    cube->SetSourcePixelData(KyPixelData::Create(128, 64, F::FMT_A8R8G8B8, 1, 6));
    KyDX9SourceTextureData* data = KyDX9SourceTextureData::Create(cube, renderer);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(KyIsKindOf(&KyDX9SourceCubeMapData::ms_RTTI, data));
    EXPECT_TRUE(data->IsFailed());
    EXPECT_EQ(data->GetErrorCode(), KyDX9TextureData::kErrorCubeSize);
    EXPECT_EQ(data->GetD3DTexture()->GetType(), D3DRTYPE_CUBETEXTURE);

    KyPointer<KySourceCubeMap> square = new KySourceCubeMap();
    square->SetSourcePixelData(KyPixelData::Create(64, 64, F::FMT_A8R8G8B8, 1, 6));
    data = KyDX9SourceTextureData::Create(square, renderer);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsFailed());
    EXPECT_EQ(data->GetWidth(), 64u);
}

// Six faces of running bytes, each face's own, stored for a platform.
KyPointer<KyPersistentSrcTextureRendererData> StoredCube(uint32_t width, uint32_t height,
                                                         uint32_t faces, uint32_t platform) {
    KyPointer<KyPixelData> pixels = KyPixelData::Create(width, height, F::FMT_B8G8R8A8, 3, faces);
    uint8_t* bytes = pixels->GetPixels(0, 0);
    for (uint64_t i = 0; i < pixels->GetTotalSizeInBytes(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 997);
    KyPointer<KyPersistentSrcTextureRendererData> stored = new KyPersistentSrcTextureRendererData();
    if (!stored->CopyFrom(*pixels, platform)) return nullptr;
    return stored;
}

TEST_F(TextureTest, ACubeMapFromStoredDataTakesItsSixFacesAsTheyAre) {
    ASSERT_NE(Make(), nullptr);
    KyPointer<KyPersistentSrcTextureRendererData> stored =
        StoredCube(16, 16, 6, KyPersistentSrcTextureRendererData::kDX9);
    ASSERT_NE(stored, nullptr);
    KyPointer<KySourceCubeMap> cube = new KySourceCubeMap();
    cube->SetPersistentSourceRendererData(stored);
    KyDX9SourceTextureData* data = KyDX9SourceTextureData::Create(cube, renderer);
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(data->IsFailed());
    EXPECT_EQ(data->GetWidth(), 16u);
    ASSERT_EQ(data->GetD3DTexture()->GetType(), D3DRTYPE_CUBETEXTURE);
    auto* d3d = static_cast<IDirect3DCubeTexture9*>(data->GetD3DTexture());
    const uint32_t levels = renderer->GetMipmappedCubeMaps() ? 3u : 1u;
    EXPECT_EQ(d3d->GetLevelCount(), levels);
    // Every face and level holds its own stored bytes.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < levels; ++level) {
            SCOPED_TRACE(face * 10 + level);
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(d3d->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &surface),
                      D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            const uint32_t width = stored->GetLevelWidth(level);
            const uint8_t* expected =
                stored->GetPixels() + face * stored->GetFaceSize() + stored->GetOffset(level);
            for (uint32_t row = 0; row < stored->GetLevelHeight(level); ++row)
                EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch,
                                      expected + row * width * 4, width * 4),
                          0);
            surface->UnlockRect();
            surface->Release();
        }
}

TEST_F(TextureTest, StoredCubeDataThatCannotBeUsedIsReplaced) {
    ASSERT_NE(Make(), nullptr);
    struct Case {
        uint32_t width, height, faces, platform;
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {16, 16, 6, KyPersistentSrcTextureRendererData::kPS3, KyDX9TextureData::kErrorCubeFormat,
         "for a platform other than DX9"},
        {16, 16, 5, KyPersistentSrcTextureRendererData::kDX9, KyDX9TextureData::kErrorCubeFormat,
         "levels or faces lie outside its texels"},
        {16, 8, 6, KyPersistentSrcTextureRendererData::kDX9, KyDX9TextureData::kErrorCubeSize,
         nullptr},
        {12, 12, 6, KyPersistentSrcTextureRendererData::kDX9, KyDX9TextureData::kErrorCubeSize,
         nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.width * 1000 + row.faces);
        KyPointer<KySourceCubeMap> cube = new KySourceCubeMap();
        cube->SetPersistentSourceRendererData(StoredCube(row.width, row.height, row.faces, row.platform));
        reports.lines.clear();
        KyDX9SourceTextureData* data = KyDX9SourceTextureData::Create(cube, renderer);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->IsFailed());
        EXPECT_EQ(data->GetErrorCode(), row.code);
        EXPECT_EQ(data->GetD3DTexture()->GetType(), D3DRTYPE_CUBETEXTURE) << "the replacement is drawn";
        if (row.message != nullptr) {
            EXPECT_TRUE(reports.Has(row.message));
        }
    }
}

TEST_F(TextureTest, StoredTexelsKeepTheirOwnDeviceFormatWhateverTheRequestPrefers) {
    ASSERT_NE(Make(), nullptr);
    KyTexture::FormatRequest request;
    request.m_ePixelLayout = KyTexture::LAYOUT_COLOR_16;
    auto upload = [&](const KyPixelFormat& format) {
        KyPointer<KyPixelData> pixels = Pixels(8, 8, format, 1);
        KyPointer<KyPersistentSrcTextureRendererData> stored =
            new KyPersistentSrcTextureRendererData();
        EXPECT_TRUE(stored->CopyFrom(*pixels, KyPersistentSrcTextureRendererData::kDX9));
        KyPointer<KySourceTexture> texture = new KySourceTexture();
        texture->SetFormatRequest(request);
        texture->SetPersistentSourceRendererData(stored);
        textures.push_back(KyPointer<KyTexture>(texture.Get()));
        return KyDX9SourceTextureData::Create(texture, renderer);
    };
    // The device's own byte order: sixteen-bit texels would be these bytes
    // read as something else.
    KyDX9TextureData* data = upload(F::FMT_B8G8R8A8);
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(data->IsFailed());
    EXPECT_EQ(KyDX9Formats::ToDevice(data->GetPixelFormat()), D3DFMT_A8R8G8B8);
    // Bytes in an order no device format has are not uploaded as they are.
    data = upload(F::FMT_A8R8G8B8);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsFailed());
    EXPECT_EQ(data->GetErrorCode(), KyDX9TextureData::kErrorPersistentData);
}

TEST_F(TextureTest, TheManagerMakesSourceDataOnFirstUseAndAnswersItsSlot) {
    ASSERT_NE(Make(), nullptr);
    KyDX9TextureManager* manager = renderer->GetTextureManager();
    ASSERT_NE(manager, nullptr);
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_OFF;
    KyPointer<KySourceTexture> texture = SourceTexture(Pixels(16, 8, F::FMT_A8R8G8B8, 1), request);
    bool created = false, mipmapped = true, npot = true;
    IDirect3DBaseTexture9* d3d =
        manager->PrepareTextureForRendering(texture, created, mipmapped, npot);
    EXPECT_NE(d3d, nullptr);
    EXPECT_TRUE(created);
    EXPECT_FALSE(mipmapped);
    EXPECT_FALSE(npot);
    EXPECT_EQ(manager->PrepareTextureForRendering(texture, created, mipmapped, npot), d3d);
    EXPECT_FALSE(created) << "made once";
    EXPECT_EQ(manager->GetTextureFormatSlot(texture), 5u) << "A8R8G8B8";
    EXPECT_EQ(manager->GetTextureFormatSlot(nullptr), KyDX9TextureData::kNoFormatSlot);
}

}  // namespace
