// Textures, stored texels, buffers, depth buffers and render-target groups,
// error checkerboards and the texture tables' sharing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/image/ImageWriters.h"
#include "tools/kyf/KyfBytes.h"

namespace {

using F = KyPixelFormat;
using kytest::RecordingRenderer;

class Textures : public kytest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_preload = KySourceTexture::GetPreload();
        m_release = KySourceTexture::GetReleaseAfterUpload();
        m_mipmap = KySourceTexture::GetDefaultMipmapping();
    }
    void TearDown() override {
        KySourceTexture::SetPreload(m_preload);
        KySourceTexture::SetReleaseAfterUpload(m_release);
        KySourceTexture::SetDefaultMipmapping(m_mipmap);
        KyImageConverter::InstallDefault();
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
        EngineTest::TearDown();
    }
    // A folder of this test's files, with a slash at its end.
    std::string Folder() {
        if (m_folder.empty()) {
            m_folder = std::filesystem::temp_directory_path() / ("fv_textures_" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_folder);
        }
        return m_folder.string() + "/";
    }
    static KyPointer<KyPixelData> Rgba(uint32_t width, uint32_t height, uint8_t seed = 1) {
        KyPointer<KyPixelData> data = KyPixelData::Create(width, height, F::FMT_R8G8B8A8, 1);
        for (uint32_t i = 0; i < data->GetSizeInBytes(0); ++i) data->GetPixels()[i] = static_cast<uint8_t>(i * seed);
        return data;
    }

    std::filesystem::path m_folder;
    bool m_preload = true, m_release = true, m_mipmap = false;
};

TEST_F(Textures, EveryTextureIsOnTheListWhileItLives) {
    auto listed = [](const KyTexture* wanted) {
        for (KyTexture* t = KyTexture::GetFirstTexture(); t != nullptr; t = t->GetNextTexture())
            if (t == wanted) return true;
        return false;
    };
    KyPointer<KySourceTexture> a = KySourceTexture::Create(Rgba(2, 2), KyTexture::FormatRequest());
    KyPointer<KySourceTexture> b = KySourceTexture::Create(Rgba(2, 2), KyTexture::FormatRequest());
    KyPointer<KySourceTexture> c = KySourceTexture::Create(Rgba(2, 2), KyTexture::FormatRequest());
    const KyTexture* middle = b;
    b = nullptr;
    EXPECT_TRUE(listed(a));
    EXPECT_FALSE(listed(middle));
    EXPECT_TRUE(listed(c));
    // Only this test's textures are looked for: textures other tests of the
    // process made (an error texture's renderer data, say) may still live.
    const KyTexture* first = a;
    const KyTexture* last = c;
    a = nullptr;
    c = nullptr;
    EXPECT_FALSE(listed(first));
    EXPECT_FALSE(listed(last));
}

TEST_F(Textures, WithoutARendererASourceTextureMakesNothingAndMeasuresItsTexels) {
    KyPointer<KySourceTexture> empty = KySourceTexture::Create(KyFixedString(""), KyTexture::FormatRequest());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetRendererData(), nullptr);
    EXPECT_EQ(empty->GetWidth(), 0u);
    EXPECT_EQ(empty->GetHeight(), 0u);
    KyPointer<KySourceTexture> named =
        KySourceTexture::Create(KyFixedString("art//wood/grain.tga"), KyTexture::FormatRequest());
    EXPECT_STREQ(named->GetFileName(), "art\\wood\\grain.tga");
    EXPECT_STREQ(named->GetPlatformSpecificFilename(), "art\\wood\\grain.tga");
    KyPointer<KySourceTexture> texels = KySourceTexture::Create(Rgba(8, 4), KyTexture::FormatRequest());
    EXPECT_EQ(texels->GetWidth(), 8u);
    EXPECT_EQ(texels->GetHeight(), 4u);
    EXPECT_NE(texels->GetSourcePixelData(), nullptr);
}

TEST_F(Textures, TheRendererMakesDataAndStaticTexelsGoAfterTheUpload) {
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    KyPointer<KySourceTexture> kept = KySourceTexture::Create(Rgba(8, 4), KyTexture::FormatRequest(), false);
    KyPointer<KySourceTexture> dropped = KySourceTexture::Create(Rgba(8, 4), KyTexture::FormatRequest(), true);
    ASSERT_TRUE(kept && dropped);
    EXPECT_NE(kept->GetSourcePixelData(), nullptr);
    EXPECT_EQ(dropped->GetSourcePixelData(), nullptr);
    ASSERT_NE(dropped->GetRendererData(), nullptr);
    EXPECT_EQ(dropped->GetRendererData()->GetTexture(), dropped.Get());
    EXPECT_EQ(dropped->GetWidth(), 8u);  // from the renderer data now
    EXPECT_EQ(dropped->GetRendererData()->GetPixelFormat(), F::FMT_R8G8B8A8);

    KySourceTexture::SetReleaseAfterUpload(false);
    KyPointer<KySourceTexture> staying = KySourceTexture::Create(Rgba(8, 4), KyTexture::FormatRequest(), true);
    EXPECT_NE(staying->GetSourcePixelData(), nullptr);

    // A renderer that refuses: no texture.
    renderer->failTextures = 1;
    EXPECT_EQ(KySourceTexture::Create(Rgba(2, 2), KyTexture::FormatRequest()), nullptr);
    EXPECT_TRUE(renderer->ReleaseAllTextureRendererData());
    EXPECT_EQ(kept->GetRendererData(), nullptr);
}

TEST_F(Textures, ATextureWithoutTexelsGetsTheErrorTextureOfItsFault) {
    KyPointer<KyDevImageConverter> converter = new KyDevImageConverter();
    KyImageConverter::SetImageConverter(converter);
    const std::string base = Folder();
    ASSERT_TRUE(imagegen::WriteFile(base + "odd.png", {1, 2, 3}));
    ASSERT_TRUE(imagegen::WriteFile(base + "short.tga", {0, 0, 2, 0}));
    ASSERT_TRUE(imagegen::WriteFile(base + "flat.tga", imagegen::WriteTga(imagegen::MakePicture(8, 8), {2, 24})));
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    struct Row {
        const char* file;
        bool cube;
        uint32_t kind;
    } rows[] = {
        {"missing.tga", false, 5}, {"odd.png", false, 7},  {"short.tga", false, 8},
        {"missing.dds", true, 10}, {"flat.tga", true, 11}, {"short.tga", true, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const KyFixedString name((base + row.file).c_str());
        KyPointer<KySourceTexture> texture = row.cube ? KySourceCubeMap::Create(name, KyTexture::FormatRequest())
                                                      : KySourceTexture::Create(name, KyTexture::FormatRequest());
        ASSERT_TRUE(texture);
        ASSERT_FALSE(renderer->errorKinds.empty());
        EXPECT_EQ(renderer->errorKinds.back(), KyTexture::kErrorKindBase + row.kind);
        EXPECT_EQ(texture->GetWidth(), KyTexture::kErrorTextureSize);
    }
    // A file that reads gives no error.
    const size_t errors = renderer->errorKinds.size();
    EXPECT_TRUE(KySourceTexture::Create(KyFixedString((base + "flat.tga").c_str()), KyTexture::FormatRequest()));
    EXPECT_EQ(renderer->errorKinds.size(), errors);
}

TEST_F(Textures, SourceTexturesAndStoredTexelsRoundTripThroughFiles) {
    KyTexture::FormatRequest request;
    request.m_ePixelLayout = KyTexture::LAYOUT_COMPRESSED;
    request.m_eAlphaFormat = KyTexture::ALPHA_ONE_BIT;
    request.m_eMipMapped = KyTexture::MIPMAP_ON;
    KyPointer<KySourceTexture> embedded = KySourceTexture::Create(Rgba(4, 2), request, false);
    embedded->SetName(KyFixedString("Embedded"));
    KyPointer<KyPersistentSrcTextureRendererData> stored = new KyPersistentSrcTextureRendererData();
    KyPointer<KyPixelData> chain = KyPixelData::Create(4, 4, F::FMT_R8G8B8A8, 0, 6);
    ASSERT_TRUE(stored->CopyFrom(*chain, KyPersistentSrcTextureRendererData::kD3D11));
    stored->GetPixels()[5] = 77;
    KyPointer<KySourceTexture> persistent =
        KySourceTexture::Create(KyFixedString("stored.dds"), request, false, true, true);
    persistent->SetPersistentSourceRendererData(stored);

    ASSERT_TRUE(LoadBytes(SaveToBytes({embedded, persistent})));
    auto* a = KyDynamicCast<KySourceTexture>(Top(0));
    auto* b = KyDynamicCast<KySourceTexture>(Top(1));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(embedded->IsEqual(a));
    EXPECT_TRUE(persistent->IsEqual(b));
    EXPECT_EQ(a->GetFormatRequest(), request);
    EXPECT_FALSE(a->GetStatic());
    ASSERT_NE(b->GetPersistentSourceRendererData(), nullptr);
    const KyPersistentSrcTextureRendererData& read = *b->GetPersistentSourceRendererData();
    EXPECT_EQ(read.GetNumMipmapLevels(), 3u);
    EXPECT_EQ(read.GetFaces(), 6u);
    EXPECT_EQ(read.GetLevelWidth(2), 1u);
    EXPECT_EQ(read.GetPixels()[5], 77);
    EXPECT_STREQ(KyPersistentSrcTextureRendererData::GetPlatformName(read.GetTargetPlatform()), "D3D11");
    EXPECT_STREQ(KyPersistentSrcTextureRendererData::GetPlatformName(7), "Unknown");
    stored->GetPixels()[5] = 78;
    EXPECT_FALSE(stored->IsEqual(&read));
}

TEST_F(Textures, AFileBeforeThePersistentFlagLinksPixelData) {
    // 20.2.0.3: the record ends after the direct-load hint, and its link is
    // pixel data whatever the texture was.
    kyf::FileBytes file;
    file.version = 0x14020003;
    file.classes = {"KySourceTexture", "KyPixelData"};
    file.strings = {"Tex"};
    kyf::FieldWriter texture = file.Writer();
    kyf::PutObjectNET(texture, 0, {}, 0xFFFFFFFF);
    texture.U8(0).U32(0xFFFFFFFF).U32(1);      // embedded, no name, link 1
    texture.U32(2).U32(1).U32(2).U8(1).U8(1);  // layout, mipmap, alpha, static, direct
    kyf::FieldWriter pixels = file.Writer();
    pixels.U32(F::KIND_RGBA).U8(32).U32(0xFFFFFFFF).U32(0).U8(1).U32(0);
    for (uint32_t role = 0; role < 4; ++role) pixels.U32(role).U32(0).U8(8).U8(0);
    pixels.U32(0xFFFFFFFF).U32(1).U32(4).U32(1).U32(1).U32(0).U32(4).U32(1).U32(0x11223344);
    file.objects = {{0, texture.Get()}, {1, pixels.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build()));
    auto* loaded = KyDynamicCast<KySourceTexture>(Top(0));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->GetPersistentSourceRendererDataFlag());
    EXPECT_TRUE(loaded->GetLoadDirectToRendererHint());
    EXPECT_EQ(loaded->GetFormatRequest().m_eMipMapped, KyTexture::MIPMAP_ON);
    EXPECT_EQ(loaded->GetFormatRequest().m_eAlphaFormat, KyTexture::ALPHA_FULL);
    ASSERT_NE(loaded->GetSourcePixelData(), nullptr);
    EXPECT_EQ(loaded->GetSourcePixelData()->GetPixels()[0], 0x44);
}

TEST_F(Textures, AnOldCubeRecordAssemblesItsSixLinkedFaces) {
    // 10.3.0.5: six face names and six single-face pixel data links.
    kyf::FileBytes file;
    file.version = 0x0A030005;
    file.classes = {"KySourceCubeMap", "KyPixelData"};
    kyf::FieldWriter cube = file.Writer();
    cube.Text("Sky").U32(0).U32(0xFFFFFFFF);
    cube.U8(0);
    for (int f = 0; f < 6; ++f) cube.U32(0);
    for (uint32_t f = 1; f <= 6; ++f) cube.U32(f);
    cube.U32(2).U32(0).U32(0).U8(1);
    file.objects = {{0, cube.Get()}};
    for (uint32_t f = 0; f < 6; ++f) {
        kyf::FieldWriter face = file.Writer();
        face.U32(F::KIND_RGBA).U8(32).U32(0xFFFFFFFF).U32(0).U8(1).U32(0);
        for (uint32_t role = 0; role < 4; ++role) face.U32(role).U32(0).U8(8).U8(0);
        face.U32(0xFFFFFFFF).U32(1).U32(4).U32(1).U32(1).U32(0).U32(4).U32(0xA0 + f);
        file.objects.push_back({1, face.Get()});
    }
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build()));
    KyPointer<KySourceCubeMap> loaded = KyDynamicCast<KySourceCubeMap>(Top(0));
    ASSERT_TRUE(loaded);
    const KyPixelData* faces = loaded->GetSourcePixelData();
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->GetFaces(), 6u);
    for (uint32_t f = 0; f < 6; ++f) EXPECT_EQ(faces->GetPixels(0, f)[0], 0xA0 + f) << f;
    EXPECT_EQ(loaded->GetFormatRequest().m_ePixelLayout, KyTexture::LAYOUT_COLOR_32);
    // Saved again, it is a texture record of one six-face pixel data.
    ASSERT_TRUE(LoadBytes(SaveToBytes({loaded})));
    EXPECT_TRUE(loaded->IsEqual(Top(0)));
}

TEST_F(Textures, StoredTexelRecordsAreBoundedByTheirFile) {
    KyPointer<KyPersistentSrcTextureRendererData> stored = new KyPersistentSrcTextureRendererData();
    ASSERT_TRUE(stored->CopyFrom(*Rgba(4, 4), KyPersistentSrcTextureRendererData::kGeneric));
    const std::vector<uint8_t> good = SaveToBytes({stored});
    ASSERT_TRUE(LoadBytes(good));
    EXPECT_TRUE(stored->IsEqual(Top(0)));
    // The level count sits after the format record and the palette link;
    // find it by its value and break it three ways.
    struct Case {
        const char* what;
        uint32_t offsetFromLevels;
        uint32_t value;
    } cases[] = {{"16 levels", 0, 16}, {"offset past the face", 4 * 4, 1000}, {"faces past the record", 4 * 7, 5}};
    const std::vector<uint8_t> levelsThenStride = {1, 0, 0, 0, 4, 0, 0, 0};
    const auto at = std::search(good.begin(), good.end(), levelsThenStride.begin(), levelsThenStride.end());
    ASSERT_NE(at, good.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        const size_t position = static_cast<size_t>(at - good.begin()) + c.offsetFromLevels;
        std::memcpy(&bad[position], &c.value, 4);
        EXPECT_FALSE(LoadBytes(bad));
        EXPECT_EQ(m_stream->GetLastError(), KyStream::kErrorDamaged);
    }
}

TEST_F(Textures, TwoFilesNamingOneImageShareOneTexture) {
    const std::string base = Folder();
    ASSERT_TRUE(imagegen::WriteFile(base + "wood.tga", imagegen::WriteTga(imagegen::MakePicture(4, 4), {2, 24})));
    KySourceTexture::SetPreload(false);
    KyPointer<KySourceTexture> named = KySourceTexture::Create(KyFixedString((base + "wood.tga").c_str()), {});
    const std::vector<uint8_t> scene = SaveToBytes({named});
    named = nullptr;

    KyPointer<KySharedTextureTable> table = new KySharedTextureTable();
    KyStream first, second;
    first.SetTextureTable(table);
    second.SetTextureTable(table);
    ASSERT_TRUE(first.Load(scene.data(), static_cast<uint32_t>(scene.size())));
    ASSERT_TRUE(second.Load(scene.data(), static_cast<uint32_t>(scene.size())));
    ASSERT_NE(first.GetObjectAt(0), nullptr);
    EXPECT_EQ(first.GetObjectAt(0), second.GetObjectAt(0));
    EXPECT_EQ(table->GetCount(), 1u);
    // Streams with tables of their own load two.
    KyStream third;
    ASSERT_TRUE(third.Load(scene.data(), static_cast<uint32_t>(scene.size())));
    EXPECT_NE(third.GetObjectAt(0), first.GetObjectAt(0));
    // A file that cannot be found keeps its name and is shared by nothing.
    KyPointer<KySourceTexture> lost = KySourceTexture::Create(KyFixedString((base + "lost.tga").c_str()), {});
    const std::vector<uint8_t> lostScene = SaveToBytes({lost});
    ASSERT_TRUE(first.Load(lostScene.data(), static_cast<uint32_t>(lostScene.size())));
    EXPECT_STREQ(static_cast<KySourceTexture*>(first.GetObjectAt(0))->GetFileName(), lost->GetFileName());
    EXPECT_EQ(table->GetCount(), 1u);
}

TEST_F(Textures, TheTableSearchesAllLiveTexturesOnlyWhenAsked) {
    KySourceTexture::SetPreload(false);
    KyPointer<KySourceTexture> wood = KySourceTexture::Create(KyFixedString("Art\\Wood.TGA"), {});
    KyPointer<KySourceTexture> other = KySourceTexture::Create(KyFixedString("art\\wood.tga"), {});
    KyPointer<KySharedTextureTable> table = new KySharedTextureTable(false);
    EXPECT_EQ(table->GetTexture("art\\wood.tga", nullptr), nullptr);
    table->SetSearchAllTextures(true);
    EXPECT_EQ(table->GetTexture("ART\\WOOD.tga", nullptr), wood.Get());
    EXPECT_EQ(table->GetTexture("art\\wood.tga", wood), other.Get());
    EXPECT_EQ(table->GetTexture("art\\oak.tga", nullptr), nullptr);
    // An entry of the table comes first, and is never answered as the skip.
    table->SetTexture("art\\wood.tga", other);
    EXPECT_EQ(table->GetTexture("art\\wood.tga", nullptr), other.Get());
    EXPECT_EQ(table->GetTexture("art\\wood.tga", other), nullptr);
    table->PurgeUnused();
    EXPECT_EQ(table->GetCount(), 1u);
    other = nullptr;
    table->PurgeUnused();
    EXPECT_EQ(table->GetCount(), 0u);
}

// The loader thread takes textures from the table while the main thread
// purges it: what the table hands out is held by the taker, so a purge
// between the look-up and the taker's use cannot free it.
TEST_F(Textures, ATextureTheTableHandsOutOutlivesAPurgeUntilItsTakerLetsGo) {
    KySourceTexture::SetPreload(false);
    KyPointer<KySharedTextureTable> table = new KySharedTextureTable(false);
    table->SetTexture("art\\wood.tga", KySourceTexture::Create(KyFixedString("art\\wood.tga"), {}));
    KyPointer<KyObject> taken = table->GetTexture("art\\wood.tga", nullptr);
    ASSERT_NE(taken, nullptr);
    table->PurgeUnused();
    EXPECT_EQ(table->GetCount(), 1u);
    EXPECT_STREQ(static_cast<KySourceTexture*>(taken.Get())->GetFileName(), "art\\wood.tga");
    taken = nullptr;
    table->PurgeUnused();
    EXPECT_EQ(table->GetCount(), 0u);

    // The same on two threads: one takes and reads while the other sets a
    // texture only the table holds and purges it again.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread loader([&] {
        while (!stop.load()) {
            KyPointer<KyObject> texture = table->GetTexture("art\\oak.tga", nullptr);
            if (texture && static_cast<KySourceTexture*>(texture.Get())->GetFileName()[0] == 'a')
                reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000 || reads.load() == 0; ++i) {
        table->SetTexture("art\\oak.tga",
                          KySourceTexture::Create(KyFixedString("art\\oak.tga"), {}));
        table->PurgeUnused();
    }
    stop.store(true);
    loader.join();
    table->PurgeUnused();
    EXPECT_EQ(table->GetCount(), 0u);
}

TEST_F(Textures, RenderedTexturesNeedPowerOfTwoSidesUnlessTheRendererAllowsOthers) {
    EXPECT_EQ(KyRenderedTexture::Create(256, 256, nullptr), nullptr);
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    struct Row {
        uint32_t flags, width, height;
        bool made;
    } rows[] = {{0, 256, 256, true}, {0, 300, 256, false}, {0x4, 300, 256, true},
                {0x8, 300, 256, true}, {0x8, 0, 256, false}, {0x3, 300, 256, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.flags << " " << row.width << " x " << row.height);
        renderer->flags = row.flags;
        KyPointer<KyRenderedTexture> texture = KyRenderedTexture::Create(row.width, row.height, renderer);
        EXPECT_EQ(texture != nullptr, row.made);
        if (!texture) continue;
        EXPECT_EQ(texture->GetWidth(), row.width);
        ASSERT_NE(texture->GetBuffer()->GetPixelFormat(), nullptr);
        EXPECT_EQ(*texture->GetBuffer()->GetPixelFormat(), RecordingRenderer::kTargetFormat);
        EXPECT_EQ(texture->GetRendererData()->GetTexture(), texture.Get());
    }
    renderer->flags = 0xC;
    EXPECT_EQ(KyRenderedCubeMap::Create(300, renderer), nullptr);
    KyPointer<KyRenderedCubeMap> cube = KyRenderedCubeMap::Create(64, renderer);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetWidth(), 64u);
    for (uint32_t f = 0; f < KyRenderedCubeMap::kFaces; ++f) EXPECT_NE(cube->GetFaceBuffer(f)->GetRendererData(), nullptr);
    cube->SetCurrentFace(3);
    EXPECT_EQ(cube->GetBuffer(), cube->GetFaceBuffer(3));
    renderer->failTextures = 1;
    EXPECT_EQ(KyRenderedTexture::Create(64, 64, renderer), nullptr);
}

TEST_F(Textures, DepthBuffersAreOfTheDepthKindAndMatchTheirColourBuffer) {
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    EXPECT_EQ(KyDepthStencilBuffer::Create(64, 64, renderer, &F::FMT_R8G8B8A8, 0), nullptr);
    EXPECT_EQ(KyDepthStencilBuffer::Create(64, 64, renderer, nullptr, 0), nullptr);
    KyPointer<KyDepthStencilBuffer> direct =
        KyDepthStencilBuffer::Create(32, 16, renderer, &RecordingRenderer::kDepthFormat, 2);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->GetWidth(), 32u);
    EXPECT_EQ(direct->GetRendererData()->GetMultisample(), 2u);

    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(64, 32, renderer, {}, 4);
    KyPointer<KyDepthStencilBuffer> matched = renderer->CreateDepthStencilBuffer(target->GetBuffer());
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->GetWidth(), 64u);
    EXPECT_EQ(matched->GetHeight(), 32u);
    EXPECT_EQ(matched->GetRendererData()->GetMultisample(), 4u);
    EXPECT_EQ(*matched->GetPixelFormat(), RecordingRenderer::kDepthFormat);
    // A buffer the renderer has not made takes the "no setting" value.
    KyPointer<Ky2DBuffer> bare = Ky2DBuffer::Create(8, 8);
    KyPointer<KyDepthStencilBuffer> unset = renderer->CreateDepthStencilBuffer(bare);
    ASSERT_TRUE(unset);
    EXPECT_EQ(unset->GetRendererData()->GetMultisample(), Ky2DBuffer::kNoMultisampleSetting);
    EXPECT_EQ(renderer->CreateDepthStencilBuffer(nullptr), nullptr);
    renderer->hasDepthFormat = false;
    EXPECT_EQ(renderer->CreateDepthStencilBuffer(target->GetBuffer()), nullptr);
    // Without a renderer there is nothing to ask, and the buffer is made.
    renderer = nullptr;
    KyPointer<KyDepthStencilBuffer> alone =
        KyDepthStencilBuffer::Create(8, 8, nullptr, &RecordingRenderer::kDepthFormat, 0);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->GetRendererData(), nullptr);
}

TEST_F(Textures, RenderTargetGroupsHoldUpToTheirCountOfBuffers) {
    EXPECT_EQ(KyRenderTargetGroup::Create(1, nullptr), nullptr);
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    renderer->maxBuffers = 16;
    EXPECT_EQ(KyRenderTargetGroup::Create(9, renderer), nullptr);
    renderer->maxBuffers = 2;
    EXPECT_EQ(KyRenderTargetGroup::Create(3, renderer), nullptr);
    KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(2, renderer);
    ASSERT_TRUE(group);
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(64, 32, renderer);
    Ky2DBuffer* buffer = target->GetBuffer();
    group->SetRendererData(new KyRenderTargetGroup::RendererData());
    EXPECT_FALSE(group->AttachBuffer(buffer, 2));
    EXPECT_EQ(group->GetRendererData(), nullptr);
    EXPECT_EQ(group->GetBuffer(0), nullptr);
    EXPECT_EQ(group->GetWidth(0), 0u);
    EXPECT_TRUE(group->AttachBuffer(buffer, 1));
    EXPECT_EQ(group->GetWidth(1), 64u);
    EXPECT_EQ(group->GetHeight(1), 32u);
    EXPECT_EQ(*group->GetPixelFormat(1), RecordingRenderer::kTargetFormat);
    EXPECT_EQ(group->GetPixelFormat(5), nullptr);
    EXPECT_EQ(group->GetBufferRendererData(1), buffer->GetRendererData());
    EXPECT_FALSE(group->HasDepthStencilBuffer());
    EXPECT_EQ(group->GetDepthStencilPixelFormat(), nullptr);

    // With no colour buffers, the sizes are the depth buffer's.
    KyPointer<KyRenderTargetGroup> depthOnly = KyRenderTargetGroup::Create(0u, renderer);
    KyPointer<KyDepthStencilBuffer> depth = renderer->CreateDepthStencilBuffer(buffer);
    EXPECT_TRUE(depthOnly->AttachDepthStencilBuffer(depth));
    EXPECT_EQ(depthOnly->GetWidth(0), 64u);
    EXPECT_EQ(depthOnly->GetDepthStencilHeight(), 32u);

    // One-buffer groups: an unsuitable depth buffer is refused; the default
    // one is taken when it suits, else a new one is made when asked.
    KyPointer<KyDepthStencilBuffer> small = KyDepthStencilBuffer::Create(8, 8, renderer, &RecordingRenderer::kDepthFormat, 0);
    EXPECT_EQ(KyRenderTargetGroup::Create(buffer, renderer, small.Get()), nullptr);
    renderer->defaultDepthStencil = depth;
    KyPointer<KyRenderTargetGroup> standard = KyRenderTargetGroup::Create(buffer, renderer, true, true);
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->GetDepthStencilBuffer(), depth.Get());
    renderer->defaultDepthStencil = small;
    KyPointer<KyRenderTargetGroup> made = KyRenderTargetGroup::Create(buffer, renderer, true, true);
    ASSERT_TRUE(made);
    ASSERT_NE(made->GetDepthStencilBuffer(), nullptr);
    EXPECT_NE(made->GetDepthStencilBuffer(), small.Get());
    EXPECT_EQ(made->GetDepthStencilWidth(), 64u);
    KyPointer<KyRenderTargetGroup> none = KyRenderTargetGroup::Create(buffer, renderer, true, false);
    EXPECT_FALSE(none->HasDepthStencilBuffer());
    renderer->defaultDepthStencil = nullptr;
    renderer->maxBuffers = 0;
    EXPECT_EQ(KyRenderTargetGroup::Create(buffer, renderer, depth.Get()), nullptr);
}

TEST_F(Textures, ErrorTexturesAreCachedCheckerboardsOfTheirKind) {
    EXPECT_EQ(KyTexture::GetErrorTexturePixelData(nullptr, 5), nullptr);
    EXPECT_EQ(KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + 14), nullptr);
    KyPixelData* notFound = KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + 5);
    ASSERT_NE(notFound, nullptr);
    EXPECT_EQ(KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + 5), notFound);
    KyPointer<KyPixelData> held = notFound;
    KyTexture::SetErrorTextureFormat(F::FMT_B8G8R8A8);
    EXPECT_NE(KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + 5), held.Get());

    // Kind 1 in BGRA: blue top-left and bottom-right, yellow elsewhere.
    KyPixelData* board = KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + 1);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetWidth(), 32u);
    EXPECT_EQ(board->GetNumMipmapLevels(), 1u);
    EXPECT_EQ(board->GetFaces(), 1u);
    auto texel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = board->GetPixels() + (y * 32 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> blue = {255, 0, 0, 255}, yellow = {0, 255, 255, 255};
    EXPECT_EQ(texel(0, 0), blue);
    EXPECT_EQ(texel(31, 31), blue);
    EXPECT_EQ(texel(16, 0), yellow);
    EXPECT_EQ(texel(15, 16), yellow);
    EXPECT_EQ(texel(15, 15), blue);
    // Cube kinds have six faces.
    EXPECT_EQ(KyTexture::GetErrorTexturePixelData(nullptr, KyTexture::kErrorKindBase + 10)->GetFaces(), 6u);
    // Sixteen bits: 5-6-5 packs white.
    const float white[4] = {1, 1, 1, 1};
    KyPointer<KyPixelData> wide = KyTexture::CreateCheckerPixelData(4, white, white, 1, F::FMT_B5G6R5);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetPixels()[0], 0xFF);
    EXPECT_EQ(wide->GetPixels()[1], 0xFF);
    KyTexture::SetErrorTextureFormat(F::FMT_R8G8B8A8);
}

TEST_F(Textures, NoiseFollowsTheRuntimeGenerator) {
    KyPointer<KySourceTexture> noise = KySourceTexture::CreateNoiseTexture(4, 1);
    ASSERT_TRUE(noise);
    const KyPixelData* data = noise->GetSourcePixelData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetPixelFormat(), F::FMT_I8);
    // The runtime's first draws after seed 1 are 41, 18467, 6334, 26500.
    const uint8_t first[4] = {41 >> 7, 18467 >> 7, 6334 >> 7, 26500 >> 7};
    EXPECT_EQ(std::memcmp(data->GetPixels(), first, 4), 0);
    const KyTexture::FormatRequest& request = noise->GetFormatRequest();
    EXPECT_EQ(request.m_ePixelLayout, KyTexture::LAYOUT_SINGLE_8);
    EXPECT_EQ(request.m_eAlphaFormat, KyTexture::ALPHA_NONE);
    EXPECT_EQ(request.m_eMipMapped, KyTexture::MIPMAP_AUTO);
    EXPECT_TRUE(noise->GetStatic());
    EXPECT_EQ(KySourceTexture::CreateNoiseTexture(0, 1), nullptr);
}

}  // namespace
