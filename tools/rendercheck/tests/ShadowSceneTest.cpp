// The shadow scene on the GL device, headless: the skinned arm and the
// instanced cubes cast every light's shadow; shadows off leave the floor
// even; maps drawn once (static generators) are drawn again after a device
// reset, and the shadows stay; the sun's map split into an atlas of slices
// still shadows; the variance blur softens the map's edges.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/rendercheck/ShadowScene.h"
#include "tov/Strings/InternedString.h"

namespace {

class ShadowScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "rendercheck-shadows";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        scene = (folder / "shadows.kyf").string();
        std::string error;
        ASSERT_TRUE(rendercheck::WriteShadowScene(scene, &error)) << error;
        // As the render service starts: the manager, then the renderer
        // that tells it the device's shader versions.
        ASSERT_TRUE(KyShadowManager::Initialize());
        KyShadowManager::Get()->SetShadowsEnabled(true, false);
        gpu::DeviceChoice choice;
        choice.kind = gpu::DeviceKind::GL;
        KyDX9Direct3D::SetDeviceChoice(choice);
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 640;
        settings.m_uiHeight = 360;
        settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
        if (!renderer) GTEST_SKIP() << "skipped: no GL device: " << KyDX9Direct3D::GetLastFailure();
    }
    void TearDown() override {
        KyShadowManager::Shutdown();
        renderer = nullptr;
        KyDX9Library::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    rendercheck::ShadowRenderOutcome Render(const rendercheck::ShadowRenderOptions& options, const char* out) {
        rendercheck::ShadowRenderOutcome outcome;
        std::string error;
        EXPECT_TRUE(rendercheck::RenderShadowScene(*renderer, scene, (folder / out).string(), options, outcome, &error))
            << error;
        return outcome;
    }
    static void ExpectRatios(const std::vector<rendercheck::ShadowRatio>& ratios, float low, float high) {
        ASSERT_EQ(ratios.size(), 3u);
        for (const rendercheck::ShadowRatio& ratio : ratios) {
            SCOPED_TRACE(ratio.kind);
            ASSERT_TRUE(ratio.measured);
            EXPECT_GT(ratio.lit, 40.0f) << "the unshadowed point is lit";
            EXPECT_GE(ratio.ratio, low);
            EXPECT_LE(ratio.ratio, high);
        }
    }

    std::filesystem::path folder;
    std::string scene;
    KyPointer<KyDX9Renderer> renderer;
};

TEST_F(ShadowScene, TheArmAndTheCubesCastEveryLightsShadow) {
    const rendercheck::ShadowRenderOutcome outcome = Render({}, "on");
    EXPECT_EQ(outcome.shadowClicks, 8u);
    EXPECT_EQ(outcome.clicksPerKind[0], 1u);
    EXPECT_EQ(outcome.clicksPerKind[1], 1u);
    EXPECT_EQ(outcome.clicksPerKind[2], 6u);
    {
        SCOPED_TRACE("the instanced cubes");
        ExpectRatios(outcome.ratios, 0.0f, 0.7f);
    }
    {
        SCOPED_TRACE("the palette-skinned arm");
        ExpectRatios(outcome.armRatios, 0.0f, 0.7f);
    }
    // The view, each light alone and the maps (six faces of the point's).
    EXPECT_EQ(outcome.pictures.size(), 4u + 1u + 1u + 6u);
    for (const std::string& picture : outcome.pictures) EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
}

TEST_F(ShadowScene, WithShadowsOffTheSamePointsAreAsBrightAsTheirNeighbours) {
    rendercheck::ShadowRenderOptions options;
    options.shadows = false;
    const rendercheck::ShadowRenderOutcome outcome = Render(options, "off");
    EXPECT_EQ(outcome.shadowClicks, 0u);
    ExpectRatios(outcome.ratios, 0.85f, 1.15f);
    ExpectRatios(outcome.armRatios, 0.85f, 1.15f);
}

// Static maps are drawn once; a reset marks them dirty, so the frame after
// it draws every map click again and the shadows are still there.
TEST_F(ShadowScene, AResetDrawsStaticMapsAgain) {
    rendercheck::ShadowRenderOptions options;
    options.staticMaps = true;
    const rendercheck::ShadowRenderOutcome kept = Render(options, "static");
    EXPECT_EQ(kept.mapClicksDrawnInSecondFrame, 0u) << "static maps are not drawn again unasked";
    options.resetAfterFirstFrame = true;
    const uint32_t resets = renderer->GetResetCount();
    const rendercheck::ShadowRenderOutcome reset = Render(options, "reset");
    EXPECT_EQ(renderer->GetResetCount(), resets + 1);
    EXPECT_EQ(reset.mapClicksDrawnInSecondFrame, 8u);
    ExpectRatios(reset.ratios, 0.0f, 0.7f);
}

TEST_F(ShadowScene, TheSunsMapSplitIntoFourSlicesFillsItsAtlasAndStillShadows) {
    const rendercheck::ShadowRenderOutcome outcome = Render({}, "split");
    const float expected[] = {1.0f, 14.46f, 30.25f, 53.44f, 100.0f};
    ASSERT_EQ(outcome.splitDistances.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(outcome.splitDistances[i], expected[i], 0.005f) << i;
    EXPECT_EQ(outcome.slicesDrawn, 4u) << "a caster in every quarter of the map";
    EXPECT_EQ(outcome.clicksPerKind[0], 1u) << "one click, a view per slice";
    ExpectRatios(outcome.ratios, 0.0f, 0.7f);
    ExpectRatios(outcome.armRatios, 0.0f, 0.7f);
    EXPECT_EQ(outcome.noiseSize, 0u);

    rendercheck::ShadowRenderOptions options;
    options.transitions = true;
    EXPECT_EQ(Render(options, "transitions").noiseSize, 128u);
    options.transitions = false;
    options.slices = 1;
    const rendercheck::ShadowRenderOutcome single = Render(options, "single");
    EXPECT_TRUE(single.splitDistances.empty());
    EXPECT_EQ(single.slicesDrawn, 1u);
    ExpectRatios(single.ratios, 0.0f, 0.7f);
}

// A caster's edge in the sun's variance map jumps from its depth to the
// cleared far depth between two texels; the blur (a tent of 4 each way)
// spreads that jump over several, so no step between neighbours holds more
// than 6 / 16 of it. The shadows stay.
TEST_F(ShadowScene, TheVarianceBlurSoftensTheMapsEdges) {
    rendercheck::ShadowRenderOptions options;
    options.technique = "KyVSMShadowTechnique";
    options.blurKernel = 0;
    const rendercheck::ShadowRenderOutcome sharp = Render(options, "vsm-sharp");
    EXPECT_EQ(sharp.blurClicks, 0u);
    EXPECT_GT(sharp.directionalSharpestStep, 0.8f);
    options.blurKernel = 4;
    const rendercheck::ShadowRenderOutcome soft = Render(options, "vsm-soft");
    EXPECT_EQ(soft.blurClicks, 4u) << "two passes for each of the sun's and the spot's maps";
    EXPECT_GT(soft.directionalSharpestStep, 0.0f);
    EXPECT_LT(soft.directionalSharpestStep, 0.4f);
    ExpectRatios(soft.ratios, 0.0f, 0.7f);
}

}  // namespace
