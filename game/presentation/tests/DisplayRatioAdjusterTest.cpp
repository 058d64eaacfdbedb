// The display-ratio adjuster: the squeeze's rectangles for the shapes of
// window, the mouse mapped into the picture, the venue's textures asked
// for, and what it asks of its device: a 4:3 frame squeezed, a 16:9 one
// left alone, the bars filled black for every new picture rectangle,
// nothing squeezed without the surface, and the desktop's shape full
// screen. The squeeze's pixels on the devices are the session device's
// tests (Application/Win32/tests/).
#include "game/presentation/render/DisplayRatioAdjuster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/render/PostEffects.h"
#include "tov/Strings/InternedString.h"

namespace {

TEST(DisplayRatioLayout, TheSqueezeOfEachShape) {
    struct Case {
        const char* name;
        uint32_t backWidth, backHeight, clientWidth, clientHeight;
        bool active;
        TQDisplayRatioRect picture, window;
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

// The script's entity binding binds the adjuster too: setting the
// manager's entity to the venue asks for the venue's vignette (colour
// correction is off without its effect), and the invalid id unbinds,
// asking for nothing.
TEST_F(DisplayRatioAdjusterTest, SettingThePostEffectsEntityAsksForTheVenuesTextures) {
    gameworld::World game;
    tov::SmartPointer<PostEffectsService> service{new PostEffectsService()};
    ASSERT_NE(game.services->RegisterSystemService(PostEffectsService::kClassID, service, PostEffectsService::kPriority),
              0);
    game.AddModel(gameworld::Model(
        "RatioVenue", 0x51000101,
        gameworld::Property(TQDisplayRatioAdjuster::kColorCorrectionAsset, "RatioVenueColorCorrection", "AssetID",
                            "urn:uuid:cc") +
            gameworld::Property(TQDisplayRatioAdjuster::kVignetteAsset, "RatioVenueVignette", "AssetID",
                                "urn:uuid:vg")));
    game.Start();
    tun::EntityPtr venue = game.Spawn("RatioVenue");
    ASSERT_NE(venue, nullptr);
    PostEffectManager* manager = service->GetPostEffectManager();
    ASSERT_NE(manager, nullptr);
    tov::SmartPointer<TQDisplayRatioAdjuster> adjuster = new TQDisplayRatioAdjuster();
    adjuster->Init();
    world.located.clear();
    manager->SetEntityID(venue->GetID());
    EXPECT_EQ(manager->GetEntityID(), venue->GetID());
    ASSERT_EQ(world.located.size(), 1u);
    EXPECT_EQ(world.located[0].first, "urn:uuid:vg");
    EXPECT_EQ(world.located[0].second, adjuster->GetVignetteCategory());
    world.located.clear();
    manager->SetEntityID(tun::kInvalidEntityID);
    EXPECT_EQ(manager->GetEntityID(), tun::kInvalidEntityID);
    EXPECT_TRUE(world.located.empty());
    EXPECT_FALSE(adjuster->IsVignetteLoaded());
    adjuster->Unsubscribe();
}

// ---- Through a device that records what it is asked.

class RecordingRatioDevice : public ITQDisplayRatioDevice {
public:
    void AddResetNotification(ResetNotification, void*) override { ++resetNotifications; }
    void RemoveResetNotification(ResetNotification) override { --resetNotifications; }
    bool GetClientSize(uint32_t& width, uint32_t& height) override {
        width = clientWidth;
        height = clientHeight;
        return true;
    }
    float GetDesktopAspect() override { return desktopAspect; }
    bool IsFullscreen() override { return fullscreen; }
    bool GetBackBufferSize(uint32_t& width, uint32_t& height) override {
        width = backWidth;
        height = backHeight;
        return true;
    }
    bool CreateSurface() override { return surface = canMakeSurface; }
    void ReleaseSurface() override { surface = false; }
    bool HasSurface() override { return surface; }
    bool FillSurfaceBlack() override {
        ++fills;
        return true;
    }
    void Squeeze(const TQDisplayRatioRect& picture) override { squeezes.push_back(picture); }

    uint32_t clientWidth = 1024, clientHeight = 768, backWidth = 1024, backHeight = 768;
    float desktopAspect = 0.0f;
    bool fullscreen = false, surface = false, canMakeSurface = true;
    int resetNotifications = 0;
    uint32_t fills = 0;
    std::vector<TQDisplayRatioRect> squeezes;
};

class DisplayRatioDeviceTest : public DisplayRatioAdjusterTest {
protected:
    void SetUp() override {
        DisplayRatioAdjusterTest::SetUp();
        TQDisplayRatioAdjuster::SetDevice(&device);
        adjuster = new TQDisplayRatioAdjuster();
        adjuster->Init();
    }
    void TearDown() override {
        adjuster = nullptr;
        TQDisplayRatioAdjuster::SetDevice(nullptr);
        DisplayRatioAdjusterTest::TearDown();
    }
    RecordingRatioDevice device;
    tov::SmartPointer<TQDisplayRatioAdjuster> adjuster;
};

TEST_F(DisplayRatioDeviceTest, AFourByThreeWindowIsSqueezedIntoRowsNinetySixToSixHundredSeventyTwo) {
    EXPECT_EQ(device.resetNotifications, 1);
    ASSERT_TRUE(adjuster->HasSurface());
    adjuster->Adjust();
    EXPECT_TRUE(adjuster->IsActive());
    ASSERT_EQ(device.squeezes.size(), 1u);
    EXPECT_EQ(device.squeezes[0], (TQDisplayRatioRect{0, 96, 1024, 672}));
    EXPECT_EQ(device.fills, 1u);
    // The mouse: rows through (y - 96) x 768 / 576; a bar is outside.
    int16_t x = 500, y = 96 + 288;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 384);
    for (int16_t row : {int16_t(0), int16_t(95), int16_t(672), int16_t(767)}) {
        SCOPED_TRACE(row);
        x = 10;
        y = row;
        EXPECT_FALSE(adjuster->TransformMousePosition(x, y));
    }
    // A 16:9 window is left alone, and the mouse passes unchanged.
    device.clientWidth = 1280;
    device.clientHeight = 720;
    adjuster->Adjust();
    EXPECT_FALSE(adjuster->IsActive());
    EXPECT_EQ(device.squeezes.size(), 1u);
    x = 3;
    y = 4;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// The bars keep what was drawn into them: each new picture rectangle
// starts from black, the same one again does not.
TEST_F(DisplayRatioDeviceTest, EveryNewPictureRectangleFillsTheBarsBlack) {
    adjuster->Adjust();
    adjuster->Adjust();
    EXPECT_EQ(device.fills, 1u);
    device.clientWidth = 2560;
    device.clientHeight = 1080;
    adjuster->Adjust();
    EXPECT_EQ(device.fills, 2u);
    ASSERT_EQ(device.squeezes.size(), 3u);
    EXPECT_EQ(device.squeezes[2], (TQDisplayRatioRect{128, 0, 896, 768}));
    // A pillar click is refused; the picture's left edge maps to 0.
    int16_t x = 100, y = 500;
    EXPECT_FALSE(adjuster->TransformMousePosition(x, y));
    x = 320;
    EXPECT_TRUE(adjuster->TransformMousePosition(x, y));
    EXPECT_EQ(x, 0);
    // After a reset the surface is new: black again.
    adjuster->HandleDeviceReset(true);
    adjuster->HandleDeviceReset(false);
    adjuster->Adjust();
    EXPECT_EQ(device.fills, 3u);
}

TEST_F(DisplayRatioDeviceTest, WithoutTheSurfaceNothingIsSqueezedButTheMouseStillMaps) {
    adjuster->HandleDeviceReset(true);
    EXPECT_FALSE(adjuster->HasSurface());
    adjuster->Adjust();
    EXPECT_TRUE(adjuster->IsActive());
    EXPECT_TRUE(device.squeezes.empty());
    EXPECT_EQ(device.fills, 0u);
    int16_t x = 10, y = 0;
    EXPECT_FALSE(adjuster->TransformMousePosition(x, y));
    // A surface that cannot be made after the reset: still nothing.
    device.canMakeSurface = false;
    adjuster->HandleDeviceReset(false);
    adjuster->Adjust();
    EXPECT_TRUE(device.squeezes.empty());
}

// Full screen the desktop's shape decides, not the window's client area
// (a headless full-screen window keeps a frame: 1018 x 739 of 1024 x 768).
TEST_F(DisplayRatioDeviceTest, FullScreenTheDesktopsShapeDecides) {
    device.fullscreen = true;
    device.clientWidth = 1274;
    device.clientHeight = 691;
    device.backWidth = 1280;
    device.backHeight = 720;
    struct Case {
        const char* name;
        float desktop;
        bool active;
    };
    const Case cases[] = {
        {"16:9 desktop", 1280.0f / 720.0f, false},
        {"4:3 desktop", 4.0f / 3.0f, true},
        {"no desktop size", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adjuster->AdjustFor(device.clientWidth, device.clientHeight, c.desktop);
        EXPECT_EQ(adjuster->IsActive(), c.active);
    }
    // A client size of 0 leaves it inactive too.
    adjuster->AdjustFor(0, 691, 4.0f / 3.0f);
    EXPECT_FALSE(adjuster->IsActive());
}

}  // namespace
