// The display-ratio squeeze through the session's device part, on the
// simulated device and on the GL one headless through EGL: a 4:3 frame
// between black bars, a 16:9 one left alone, bars that keep no old picture
// when the shape changes, and nothing done without the surface.
#include "Application/Win32/session/music/SessionDisplayRatioDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/EffectWorld.h"
#include "platform/gpu/DeviceFactory.h"
#include "tov/Strings/InternedString.h"

namespace {

// The adjuster's world: nothing to subscribe to or locate here.
class QuietWorld : public ITQEffectWorld {
public:
    bool Subscribe(tov::IBase*, const tov::Category&) override { return true; }
    void Unsubscribe(tov::IBase*, const tov::Category&) override {}
    bool Locate(const tov::utf8string&, const tov::Category&) override { return true; }
    uint32_t AddSceneGraph(KyAVObject*, const TQSceneSwitches&) override { return 0; }
    void RemoveSceneGraph(uint32_t) override {}
};


struct DeviceCase {
    const char* name;
    gpu::DeviceKind kind;
};

class SessionDisplayRatioDeviceTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    static constexpr uint32_t kWidth = 1024, kHeight = 768;

    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        TQSetEffectWorld(&world);
        TQDisplayRatioAdjuster::SetDevice(&TQSessionDisplayRatioDevice::Get());
        gpu::DeviceChoice choice;
        choice.kind = GetParam().kind;
        KyDX9Direct3D::SetDeviceChoice(choice);
        KyDX9CreationParameters settings;
        settings.m_uiWidth = kWidth;
        settings.m_uiHeight = kHeight;
        renderer = KyDX9Renderer::Create(settings);
        if (!renderer) {
            skipped = std::string("skipped: the ") + GetParam().name +
                      " device cannot start headless: " + KyDX9Direct3D::GetLastFailure();
            return;
        }
        device = renderer->GetD3DDevice();
    }
    void TearDown() override {
        adjuster = nullptr;
        TQSessionDisplayRatioDevice::Get().ReleaseSurface();
        TQDisplayRatioAdjuster::SetDevice(nullptr);
        renderer = nullptr;
        TQSetEffectWorld(nullptr);
        KyDX9Library::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The back buffer filled with one colour, as a frame would leave it.
    void Paint(uint32_t argb) {
        gpu::Ref<gpu::IDirect3DSurface9> back;
        ASSERT_EQ(device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out()), gpu::D3D_OK);
        ASSERT_EQ(device->ColorFill(back.Get(), nullptr, argb), gpu::D3D_OK);
    }
    // The back buffer as 0xRRGGBB a pixel, top row first.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> pixels;
        gpu::Ref<gpu::IDirect3DSurface9> back, copy;
        if (device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out()) != gpu::D3D_OK) return pixels;
        gpu::D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        if (device->CreateOffscreenPlainSurface(kWidth, kHeight, desc.Format, gpu::D3DPOOL_SYSTEMMEM, copy.Out()) !=
                gpu::D3D_OK ||
            device->GetRenderTargetData(back.Get(), copy.Get()) != gpu::D3D_OK)
            return pixels;
        gpu::D3DLOCKED_RECT locked;
        if (copy->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY) != gpu::D3D_OK) return pixels;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                pixels.push_back(*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                   y * locked.Pitch + x * 4) &
                                 0xFFFFFFu);
        copy->UnlockRect();
        return pixels;
    }
    // The rows [top, bottom) and columns [left, right) that are not `rgb`.
    static uint32_t Others(const std::vector<uint32_t>& pixels, uint32_t left, uint32_t top, uint32_t right,
                           uint32_t bottom, uint32_t rgb) {
        uint32_t count = 0;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x)
                if (pixels[y * kWidth + x] != rgb) ++count;
        return count;
    }
    // One frame's squeeze; the frame before is shown first (after it was
    // read).
    void Squeeze(uint32_t clientWidth, uint32_t clientHeight) {
        if (framed) renderer->DisplayFrame();
        framed = true;
        ASSERT_TRUE(renderer->BeginFrame());
        adjuster->AdjustFor(clientWidth, clientHeight, 0.0f);
        ASSERT_TRUE(renderer->EndFrame());
    }

    std::string skipped;
    bool framed = false;
    QuietWorld world;
    KyPointer<KyDX9Renderer> renderer;
    gpu::IDirect3DDevice9* device = nullptr;
    tov::SmartPointer<TQDisplayRatioAdjuster> adjuster;
};

TEST_P(SessionDisplayRatioDeviceTest, AFourByThreeWindowShowsThePictureBetweenBlackBars) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    adjuster = new TQDisplayRatioAdjuster();
    adjuster->Init();
    ASSERT_TRUE(adjuster->HasSurface());
    Paint(0xFFFFFFFFu);
    Squeeze(kWidth, kHeight);
    EXPECT_TRUE(adjuster->IsActive());
    const std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(Others(pixels, 0, 0, kWidth, 96, 0x000000u), 0u);
    EXPECT_EQ(Others(pixels, 0, 96, kWidth, 672, 0xFFFFFFu), 0u);
    EXPECT_EQ(Others(pixels, 0, 672, kWidth, kHeight, 0x000000u), 0u);
    // The mouse: rows through (y - 96) x 768 / 576; a bar is outside.
    int16_t x = 500, y = 96 + 288;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 384);
    x = 1023;
    y = 671;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(y, static_cast<int16_t>(575.0f * 768.0f / 576.0f));
    for (int16_t row : {int16_t(0), int16_t(95), int16_t(672), int16_t(767)}) {
        SCOPED_TRACE(row);
        x = 10;
        y = row;
        EXPECT_FALSE(adjuster->TransformMousePosition(x, y));
    }
}

TEST_P(SessionDisplayRatioDeviceTest, ASixteenByNineWindowIsLeftAloneAndTheMousePassesUnchanged) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    adjuster = new TQDisplayRatioAdjuster();
    adjuster->Init();
    Paint(0xFFFFFFFFu);
    Squeeze(1280, 720);
    EXPECT_FALSE(adjuster->IsActive());
    EXPECT_EQ(adjuster->GetBarFills(), 0u);
    const std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(Others(pixels, 0, 0, kWidth, kHeight, 0xFFFFFFu), 0u);
    int16_t x = 3, y = 4;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// A wide window after a tall one: the pillars cover columns the bars'
// frame had drawn picture into; they come out black, not the old picture.
TEST_P(SessionDisplayRatioDeviceTest, AChangeOfShapeLeavesNoOldPictureInTheBars) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    adjuster = new TQDisplayRatioAdjuster();
    adjuster->Init();
    Paint(0xFFFF0000u);
    Squeeze(kWidth, kHeight);
    Paint(0xFFFFFFFFu);
    Squeeze(2560, 1080);
    EXPECT_TRUE(adjuster->IsActive());
    // 21:9 on a 1024 x 768 buffer: w = ceil(1024 x 0.75) = 768, columns 128
    // to 896.
    EXPECT_EQ(adjuster->GetLayout().picture.left, 128);
    EXPECT_EQ(adjuster->GetLayout().picture.right, 896);
    const std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(Others(pixels, 0, 0, 128, kHeight, 0x000000u), 0u);
    EXPECT_EQ(Others(pixels, 128, 0, 896, kHeight, 0xFFFFFFu), 0u);
    EXPECT_EQ(Others(pixels, 896, 0, kWidth, kHeight, 0x000000u), 0u);
    // A pillar click is refused; the picture's left edge maps to 0.
    int16_t x = 100, y = 500;
    EXPECT_FALSE(adjuster->TransformMousePosition(x, y));
    x = 2559;
    EXPECT_FALSE(adjuster->TransformMousePosition(x, y));
    x = 320;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 0);
    // The same shape again fills nothing more.
    const uint32_t fills = adjuster->GetBarFills();
    Squeeze(2560, 1080);
    EXPECT_EQ(adjuster->GetBarFills(), fills);
}

TEST_P(SessionDisplayRatioDeviceTest, WithoutTheSurfaceTheFrameIsLeftAsItIs) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    adjuster = new TQDisplayRatioAdjuster();
    adjuster->Init();
    ASSERT_TRUE(adjuster->HasSurface());
    // Between a reset's two halves there is no surface.
    adjuster->HandleDeviceReset(true);
    EXPECT_FALSE(adjuster->HasSurface());
    Paint(0xFFFFFFFFu);
    Squeeze(kWidth, kHeight);
    std::vector<uint32_t> pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(Others(pixels, 0, 0, kWidth, kHeight, 0xFFFFFFu), 0u);
    // After the reset the surface is back, black, and the bars with it.
    adjuster->HandleDeviceReset(false);
    EXPECT_TRUE(adjuster->HasSurface());
    Squeeze(kWidth, kHeight);
    pixels = Read();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(Others(pixels, 0, 0, kWidth, 96, 0x000000u), 0u);
    EXPECT_EQ(Others(pixels, 0, 96, kWidth, 672, 0xFFFFFFu), 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, SessionDisplayRatioDeviceTest,
                         ::testing::Values(DeviceCase{"simulated", gpu::DeviceKind::Simulated},
                                           DeviceCase{"GL", gpu::DeviceKind::GL}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) {
                             return std::string(info.param.kind == gpu::DeviceKind::GL ? "GL" : "Simulated");
                         });

}  // namespace
