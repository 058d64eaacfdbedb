// The precache of other threads, copies between 2D buffers, screenshots and
// dynamic-texture locks on the simulating device.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/dx9/tests/KyDX9TextureTestSupport.h"
#include "engine/main/render/KyDynamicTexture.h"
#include "engine/main/render/KyRenderedTexture.h"

namespace {

using namespace gpu;
using dx9test::Starting;
using dx9test::TextureTest;
using F = KyPixelFormat;

// Adds nothing to TextureTest. The tests below take the renderer, the simulated adapter and the
// collected reports from that base, and each starts by calling Make(), since no renderer is
// assumed before it.
class PrecacheCopyTest : public TextureTest {};

TEST_F(PrecacheCopyTest, AWorkersSourceTextureGetsItsDataAtTheDeviceThreadsNextPrecache) {
    ASSERT_NE(Make(), nullptr);
    KyPointer<KySourceTexture> texture = SourceTexture(Pixels(8, 8, F::FMT_A8R8G8B8, 1));
    // Both flags start at the opposite of what is expected, so a worker that left them untouched
    // would fail the checks.
    bool asked = false, precachedOnWorker = true;
    std::thread worker([&] {
        asked = renderer->CreateSourceTextureRendererData(texture);
        precachedOnWorker = renderer->PerformPrecache();
    });
    // The join comes before any read of the two flags: it orders the worker's writes before the
    // checks, so plain bools are enough.
    worker.join();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(precachedOnWorker) << "only the device thread creates device resources";
    // The worker's request was accepted but only queued: no renderer data yet and one entry
    // waiting. The same PerformPrecache call on this thread then creates the data and empties the
    // queue.
    EXPECT_EQ(texture->GetRendererData(), nullptr);
    EXPECT_EQ(renderer->GetPrecacheQueueLength(), 1u);
    EXPECT_TRUE(renderer->PerformPrecache());
    EXPECT_NE(texture->GetRendererData(), nullptr);
    EXPECT_EQ(renderer->GetPrecacheQueueLength(), 0u);
}

TEST_F(PrecacheCopyTest, AMultithreadedDevicePrecachesOnAnyThread) {
    KyDX9CreationParameters settings = Windowed(64, 64);
    settings.m_uiFlags |= KyDX9Renderer::kFlagMultithreaded;
    ASSERT_NE(Make(settings), nullptr);
    bool precached = false;
    // Nothing is queued here, so the result tells only whether the calling thread is allowed, not
    // that a resource was made.
    std::thread worker([&] { precached = renderer->PerformPrecache(); });
    worker.join();
    EXPECT_TRUE(precached);
}

TEST_F(PrecacheCopyTest, ScreenshotRectanglesMustLieInsideTheBufferAndNotBeEmpty) {
    KyDX9CreationParameters settings = Windowed(64, 48);
    settings.m_uiMultisample = 1;  // a lockable back buffer
    ASSERT_NE(Make(settings), nullptr);
    struct Row {
        const char* name;
        KyPixelRect rect;        // left, right, top, bottom
        uint32_t width, height;  // 0: null
    } rows[] = {
        {"the whole buffer", {0, 64, 0, 48}, 64, 48},
        {"right and bottom clamped", {60, 100, 40, 90}, 4, 8},
        {"left at the width", {64, 64, 0, 48}, 0, 0},
        {"top at the height", {0, 64, 48, 48}, 0, 0},
        {"right before left", {10, 5, 0, 48}, 0, 0},
        {"bottom equal to top", {0, 64, 20, 20}, 0, 0},
    };
    // Right and bottom are cut to the 64 by 48 buffer, so {60, 100, 40, 90} becomes 60 to 64 by 40
    // to 48, a picture of 4 by 8. A left of 64 or a top of 48 already lies outside and gives null.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyPixelData> shot = renderer->TakeScreenShot(&row.rect, nullptr);
        // A width of 0 marks a row that expects null; the size checks below would dereference it.
        if (row.width == 0) {
            EXPECT_EQ(shot, nullptr);
            continue;
        }
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->GetWidth(0), row.width);
        EXPECT_EQ(shot->GetHeight(0), row.height);
    }
    EXPECT_NE(KyPointer<KyPixelData>(renderer->TakeScreenShot(nullptr, nullptr)), nullptr);
}

TEST_F(PrecacheCopyTest, FastCopyNeedsEqualFormats) {
    ASSERT_NE(Make(), nullptr);
    // The two requests differ in alpha alone, which is enough to give x another pixel format than
    // a and b.
    KyTexture::FormatRequest alpha{KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_FULL,
                                   KyTexture::MIPMAP_OFF};
    KyTexture::FormatRequest opaque{KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_NONE,
                                    KyTexture::MIPMAP_OFF};
    KyPointer<KyRenderedTexture> a = KyRenderedTexture::Create(16, 16, renderer, alpha);
    KyPointer<KyRenderedTexture> b = KyRenderedTexture::Create(16, 16, renderer, alpha);
    KyPointer<KyRenderedTexture> x = KyRenderedTexture::Create(16, 16, renderer, opaque);
    ASSERT_TRUE(a && b && x);
    EXPECT_EQ(renderer->GetRenderedTextureCount(), 3u);
    // Left 0, right 8, top 0, bottom 8. Placed at 8, 8 the part ends exactly at the edge of the 16
    // by 16 target.
    KyPixelRect part{0, 8, 0, 8};
    EXPECT_TRUE(renderer->FastCopy(a->GetBuffer(), b->GetBuffer(), &part, 8, 8));
    EXPECT_TRUE(renderer->FastCopy(a->GetBuffer(), b->GetBuffer(), nullptr, 0, 0));
    EXPECT_FALSE(renderer->FastCopy(a->GetBuffer(), x->GetBuffer(), nullptr, 0, 0));
    EXPECT_TRUE(reports.Has("KyDX9Renderer::FastCopy> Failed - Pixel formats do not match"));
    EXPECT_TRUE(renderer->Copy(a->GetBuffer(), x->GetBuffer(), nullptr, nullptr, 2))
        << "a filtered copy converts";
    // x held the texture's last reference, so the count falls from 3 to 2 at once, without a call
    // to the renderer.
    x = nullptr;
    EXPECT_EQ(renderer->GetRenderedTextureCount(), 2u) << "data that goes leaves the map";
}

TEST_F(PrecacheCopyTest, ScreenshotsArePngOrJpegAndAFailedWriteFails) {
    ASSERT_NE(Make(), nullptr);
    // The number picks the format, not the extension: 1 is PNG, 2 is JPEG, and 3 is refused with a
    // report.
    EXPECT_FALSE(renderer->SaveScreenShot((Folder() + "/shot.bmp").c_str(), 3));
    EXPECT_TRUE(reports.Has("Unsupported image format 3"));
    // The test does not make this subfolder itself; saving has to.
    const std::string png = Folder() + "/new folder/shot.png";
    ASSERT_TRUE(renderer->SaveScreenShot(png.c_str(), 1));
    std::ifstream file(png, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
    ASSERT_TRUE(renderer->SaveScreenShot((Folder() + "/shot.jpg").c_str(), 2));
    // A device that takes no bytes: the file opens, the write does not.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(renderer->SaveScreenShot("/dev/full", 1));
        EXPECT_TRUE(reports.Has("Could not write"));
    }
}

TEST_F(PrecacheCopyTest, ADynamicTextureLocksOnceUntilItIsUnlocked) {
    for (bool deviceDynamic : {true, false}) {
        SCOPED_TRACE(deviceDynamic ? "device dynamic textures" : "a system-memory copy");
        adapter = gpu::TypicalSimulatedAdapter();
        if (deviceDynamic)
            adapter.caps.Caps2 |= D3DCAPS2_DYNAMICTEXTURES;
        else
            adapter.caps.Caps2 &= ~D3DCAPS2_DYNAMICTEXTURES;
        // The old renderer goes before Make() builds one on the changed caps; a renderer kept from
        // the first pass would still follow the former setting.
        renderer = nullptr;
        ASSERT_NE(Make(), nullptr);
        StartLog();
        KyPointer<KyDynamicTexture> texture = KyDynamicTexture::Create(16, 8, renderer);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(renderer->GetDynamicTextureCount(), 1u);
        int32_t pitch = 0;
        auto* texels = static_cast<uint8_t*>(renderer->LockDynamicTexture(texture, pitch));
        ASSERT_NE(texels, nullptr);
        // At least 64 bytes for 16 texels of 4 bytes; a row may be padded, so the pitch can be
        // larger.
        EXPECT_GE(pitch, 16 * 4);
        texels[0] = 0x5A;
        // Locks do not nest. The refused second lock leaves the first in force, so exactly one
        // unlock succeeds afterwards.
        EXPECT_EQ(renderer->LockDynamicTexture(texture, pitch), nullptr) << "locked already";
        EXPECT_TRUE(renderer->UnLockDynamicTexture(texture));
        EXPECT_FALSE(renderer->UnLockDynamicTexture(texture)) << "not locked";
        auto* data = static_cast<KyDX9DynamicTextureData*>(texture->GetRendererData());
        // Without device support the texels are written to a staging texture, and the unlock
        // copies them with one UpdateTexture. The failed second unlock adds no further copy.
        EXPECT_EQ(data->GetStagingTexture() == nullptr, deviceDynamic);
        EXPECT_EQ(Starting(Calls(), "UpdateTexture").size(), deviceDynamic ? 0u : 1u)
            << "the copy reaches the drawn texture";
        KyPointer<KyDynamicTexture> tiled = KyDynamicTexture::Create(16, 8, renderer, {}, true);
        EXPECT_EQ(tiled, nullptr);
    }
    EXPECT_TRUE(reports.Has("Can not create a tiled dynamic texture"));
}

}  // namespace
