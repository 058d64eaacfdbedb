// The display-ratio adjuster: the squeeze's rectangles for the shapes of
// window, the mouse mapped into the picture, the venue's textures asked
// for, and the squeeze on a device (the simulated one, and the GL one
// headless through EGL): a 4:3 frame between black bars, a 16:9 one left
// alone, bars that keep no old picture when the shape changes, and nothing
// done without the surface.
#include "game/presentation/render/DisplayRatioAdjuster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/EffectWorld.h"
#include "platform/gpu/DeviceFactory.h"
#include "tov/Strings/InternedString.h"

namespace {

TEST(DisplayRatioLayout, TheSqueezeOfEachShape) {
    struct Case {
        const char* name;
        uint32_t backWidth, backHeight, clientWidth, clientHeight;
        bool active;
        gpu::RECT picture, window;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {"16:9", 1280, 720, 1280, 720, false, {}, {}, 1.0f, 1.0f},
        // h = ceil(768 x 0.75) = 576 rows, 96 to 672.
        {"4:3", 1024, 768, 1024, 768, true, {0, 96, 1024, 672}, {0, 96, 1024, 672}, 1.0f, 768.0f / 576.0f},
        // A back buffer of another size than the window: the window's rows
        // follow by the ratio of the heights.
        {"4:3 window, smaller buffer", 512, 384, 1024, 768, true, {0, 48, 512, 336}, {0, 96, 1024, 672}, 1.0f,
         (384.0f / 288.0f) * (384.0f / 768.0f)},
        // 21:9: w = ceil(2560 x 0.75) = 1920 columns, pillars of 320.
        {"21:9", 2560, 1080, 2560, 1080, true, {320, 0, 2240, 1080}, {320, 0, 2240, 1080}, 2560.0f / 1920.0f, 1.0f},
        {"no client width", 1024, 768, 0, 768, false, {}, {}, 1.0f, 1.0f},
        {"no client height", 1024, 768, 1024, 0, false, {}, {}, 1.0f, 1.0f},
        {"no back buffer", 0, 0, 1024, 768, false, {}, {}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float aspect = c.clientHeight != 0 ? float(c.clientWidth) / float(c.clientHeight) : 0.0f;
        const TQDisplayRatioLayout layout =
            TQDisplayRatioAdjuster::Layout(aspect, c.backWidth, c.backHeight, c.clientWidth, c.clientHeight);
        EXPECT_EQ(layout.active, c.active);
        if (!c.active) continue;
        EXPECT_EQ(layout.picture.left, c.picture.left);
        EXPECT_EQ(layout.picture.top, c.picture.top);
        EXPECT_EQ(layout.picture.right, c.picture.right);
        EXPECT_EQ(layout.picture.bottom, c.picture.bottom);
        EXPECT_EQ(layout.window.left, c.window.left);
        EXPECT_EQ(layout.window.top, c.window.top);
        EXPECT_EQ(layout.window.right, c.window.right);
        EXPECT_EQ(layout.window.bottom, c.window.bottom);
        EXPECT_FLOAT_EQ(layout.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(layout.scaleY, c.scaleY);
    }
    // Within 0.01 of 16:9, and shapes that are no number, are left alone.
    EXPECT_FALSE(TQDisplayRatioAdjuster::Layout(1.785f, 1280, 720, 1280, 720).active);
    EXPECT_TRUE(TQDisplayRatioAdjuster::Layout(1.79f, 1280, 720, 1280, 720).active);
    EXPECT_FALSE(TQDisplayRatioAdjuster::Layout(NAN, 1024, 768, 1024, 768).active);
    EXPECT_FALSE(TQDisplayRatioAdjuster::Layout(-1.0f, 1024, 768, 1024, 768).active);
}

// Records what the adjuster asks of the world.
class RecordingWorld : public ITQEffectWorld {
public:
    bool Subscribe(tov::IBase*, const tov::Category& category) override {
        subscribed.push_back(category);
        return true;
    }
    void Unsubscribe(tov::IBase*, const tov::Category& category) override { unsubscribed.push_back(category); }
    bool Locate(const tov::utf8string& asset, const tov::Category& reply) override {
        located.emplace_back(asset.c_str(), reply);
        return true;
    }
    uint32_t AddSceneGraph(KyAVObject*, const TQSceneSwitches&) override { return 0; }
    void RemoveSceneGraph(uint32_t) override {}
    std::vector<tov::Category> subscribed, unsubscribed;
    std::vector<std::pair<std::string, tov::Category>> located;
};

class DisplayRatioAdjusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        TQSetEffectWorld(&world);
    }
    void TearDown() override {
        TQSetEffectWorld(nullptr);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    RecordingWorld world;
};

TEST_F(DisplayRatioAdjusterTest, TheNewAdjusterHoldsTheQuadMaterialsAndCategories) {
    tov::SmartPointer<TQDisplayRatioAdjuster> adjuster = new TQDisplayRatioAdjuster();
    EXPECT_EQ(TQDisplayRatioAdjuster::Get(), adjuster.Get());
    EXPECT_FALSE(adjuster->IsActive());
    EXPECT_FALSE(adjuster->HasSurface());
    ASSERT_NE(adjuster->GetQuad(), nullptr);
    EXPECT_STREQ(adjuster->GetQuad()->GetName().GetText(), "CCAndVignette");
    for (const char* name : {"CCEnable", "VignetteEnable", "UVBias", "SizeScale"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(adjuster->GetQuad()->GetExtraData(KyFixedString(name)), nullptr);
    }
    ASSERT_NE(adjuster->GetAdjustMaterial(), nullptr);
    EXPECT_STREQ(adjuster->GetAdjustMaterial()->GetName(), "DisplayRatioAdjust");
    ASSERT_NE(adjuster->GetVignetteMaterial(), nullptr);
    EXPECT_STREQ(adjuster->GetVignetteMaterial()->GetName(), "VignetteCC");
    // Two fresh categories, both heard, both let go.
    adjuster->Init();
    ASSERT_EQ(world.subscribed.size(), 2u);
    EXPECT_NE(world.subscribed[0], world.subscribed[1]);
    EXPECT_EQ(world.subscribed[0], adjuster->GetVignetteCategory());
    EXPECT_EQ(world.subscribed[1], adjuster->GetColorCorrectionCategory());
    adjuster->Unsubscribe();
    EXPECT_EQ(world.unsubscribed, world.subscribed);
    // Without a device there is nothing to squeeze: inactive, and the mouse
    // passes unchanged.
    adjuster->AdjustFor(1024, 768, 0.0f);
    EXPECT_FALSE(adjuster->IsActive());
    int16_t x = 10, y = 20;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST_F(DisplayRatioAdjusterTest, OnlyURNsAreAskedForAndTheSwitchesFollowTheLoadedTextures) {
    tov::SmartPointer<TQDisplayRatioAdjuster> adjuster = new TQDisplayRatioAdjuster();
    adjuster->Init();
    struct Case {
        const char* name;
        std::string colour, vignette;
        bool colourOn;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"both", "urn:uuid:cc", "urn:uuid:vg", true, {"urn:uuid:cc", "urn:uuid:vg"}},
        {"colour correction off", "urn:uuid:cc", "urn:uuid:vg", false, {"urn:uuid:vg"}},
        {"no URNs", "Textures/cc.dds", "vg", true, {}},
        {"absent", "", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.located.clear();
        adjuster->RequestVenueTextures(c.colour, c.vignette, c.colourOn);
        std::vector<std::string> asked;
        for (const auto& [asset, category] : world.located) {
            asked.push_back(asset);
            EXPECT_EQ(category, asset == "urn:uuid:cc" ? adjuster->GetColorCorrectionCategory()
                                                       : adjuster->GetVignetteCategory());
        }
        EXPECT_EQ(asked, c.asked);
        // Nothing has arrived: the switches stay off at song start.
        EXPECT_FALSE(adjuster->IsColorCorrectionLoaded());
        EXPECT_FALSE(adjuster->IsVignetteLoaded());
        adjuster->EnableCorrection();
        EXPECT_FALSE(adjuster->IsColorCorrectionEnabled());
        EXPECT_FALSE(adjuster->IsVignetteEnabled());
    }
    // An answer on another category changes nothing.
    adjuster->HandleMessage(nullptr, adjuster->GetVignetteCategory());
    EXPECT_FALSE(adjuster->IsVignetteLoaded());
    // A venue bound without the post-effects service asks for nothing.
    world.located.clear();
    adjuster->OnVenueBound(7);
    adjuster->OnVenueBound(tun::kInvalidEntityID);
    EXPECT_TRUE(world.located.empty());
}

// ---- On a device.

struct DeviceCase {
    const char* name;
    gpu::DeviceKind kind;
};

class DisplayRatioDeviceTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    static constexpr uint32_t kWidth = 1024, kHeight = 768;

    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        TQSetEffectWorld(&world);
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
    RecordingWorld world;
    KyPointer<KyDX9Renderer> renderer;
    gpu::IDirect3DDevice9* device = nullptr;
    tov::SmartPointer<TQDisplayRatioAdjuster> adjuster;
};

TEST_P(DisplayRatioDeviceTest, AFourByThreeWindowShowsThePictureBetweenBlackBars) {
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

TEST_P(DisplayRatioDeviceTest, ASixteenByNineWindowIsLeftAloneAndTheMousePassesUnchanged) {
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
TEST_P(DisplayRatioDeviceTest, AChangeOfShapeLeavesNoOldPictureInTheBars) {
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

TEST_P(DisplayRatioDeviceTest, WithoutTheSurfaceTheFrameIsLeftAsItIs) {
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

INSTANTIATE_TEST_SUITE_P(Devices, DisplayRatioDeviceTest,
                         ::testing::Values(DeviceCase{"simulated", gpu::DeviceKind::Simulated},
                                           DeviceCase{"GL", gpu::DeviceKind::GL}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) {
                             return std::string(info.param.kind == gpu::DeviceKind::GL ? "GL" : "Simulated");
                         });

}  // namespace
