// The chain and the bloom on the GL device, headless (llvmpipe through EGL),
// with the venue kit's effect sources: a white square in a 160 x 90 scene
// blooms past its edge at strength 1 and not at 0, and the chain with
// nothing to draw hands the scene on exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/effects/KyD3DXEffectShaderLibrary.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffects.h"
#include "platform/gpu/DeviceFactory.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace post_effect_ids;

constexpr uint32_t kWidth = 160, kHeight = 90;
// The square, in pixels from the top left: x 60..99, y 25..64.
constexpr uint32_t kLeft = 60, kTop = 25, kSide = 40;

const char* const kEffects[] = {"PostEffectBloom0", "PostEffectBloom1", "PostEffectBloom2", "PostEffectBloom3",
                                "PostEffectGlow_GlowWithScene", "PostEffectGlow_DownSamplePass",
                                "PostEffectGlow_BlurOneDirection", "PostEffectGlow_AddOriginal"};

std::string ReadSource(const char* name) {
    const std::filesystem::path path =
        std::filesystem::path(FV_TEST_SOURCE_DIR) / ".." / ".." / "tools" / "venuekit" / "effects" / (std::string(name) + ".fx");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PostEffectPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        gpu::DeviceChoice choice;
        choice.kind = gpu::DeviceKind::GL;
        KyDX9Direct3D::SetDeviceChoice(choice);
        KyDX9CreationParameters settings;
        settings.m_uiWidth = kWidth;
        settings.m_uiHeight = kHeight;
        renderer = KyDX9Renderer::Create(settings);
        if (!renderer) {
            skipped = "skipped: the GL device cannot start headless through EGL: " +
                      std::string(KyDX9Direct3D::GetLastFailure());
            return;
        }
        for (const char* name : kEffects) folder.Write(std::string("fx/") + name + ".fx", ReadSource(name));
        const std::string fx = folder.Windows("fx");
        const char* folders[] = {fx.c_str()};
        KyShaderLibrary* library = nullptr;
        ASSERT_TRUE(KyD3DXEffectShaderLibrary::Create(renderer, 1, folders, false, library));
        ASSERT_NE(library, nullptr);
        KyShaderFactory::GetInstance()->InsertLibrary(library);
        ASSERT_TRUE(PostEffectTargets::Create(false, nullptr));
        targets = PostEffectTargets::Get();
        step = new PostEffectsStep(targets);
        step->SetOutputRenderTargetGroup(renderer->GetDefaultRenderTargetGroup());
    }
    void TearDown() override {
        manager.reset();
        step = nullptr;
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
        post_effect_constants::Clear();
        if (renderer) {
            if (KyShaderFactory* factory = KyShaderFactory::GetInstance()) factory->RemoveAllLibraries();
            delete KyD3DXEffectShaderLibrary::GetInstance();
            renderer = nullptr;
        }
        KyDX9Library::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    void MakeManager(const char* strength) {
        manager = std::make_unique<PostEffectManager>();
        const std::string value = strength;
        manager->SetSettingsReader([value](const char* key, std::string& out) {
            if (std::string(key) != "PostEffect.BloomStrength") return false;
            out = value;
            return true;
        });
        manager->SetStep(step);
    }
    // One frame: the square on black in the scene target, then the chain
    // into the back buffer, read back as 0xRRGGBB a pixel (top row first).
    std::vector<uint32_t> Frame() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(renderer->BeginFrame());
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
        EXPECT_TRUE(renderer->BeginUsingRenderTargetGroup(targets->GetGroup(kScene), KyRenderer::kClearAll));
        renderer->SetBackgroundColor(KyColorA{1.0f, 1.0f, 1.0f, 1.0f});
        const KyRect square{float(kLeft) / kWidth, float(kLeft + kSide) / kWidth, 1.0f - float(kTop) / kHeight,
                            1.0f - float(kTop + kSide) / kHeight};
        renderer->ClearBuffer(&square, KyRenderer::kClearBackBuffer);
        renderer->EndUsingRenderTargetGroup();
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 1.0f, 1.0f});
        EXPECT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
        renderer->EndUsingRenderTargetGroup();
        step->RunChain();
        if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
        EXPECT_TRUE(renderer->EndFrame());
        gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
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
        renderer->DisplayFrame();
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; }
    static int Brightness(uint32_t rgb) { return int(rgb & 0xFF) + int((rgb >> 8) & 0xFF) + int((rgb >> 16) & 0xFF); }
    static bool Inside(uint32_t x, uint32_t y) {
        return x >= kLeft && x < kLeft + kSide && y >= kTop && y < kTop + kSide;
    }

    std::string skipped;
    fv_test::TempFolder folder;
    KyPointer<KyDX9Renderer> renderer;
    PostEffectTargets* targets = nullptr;
    KyPointer<PostEffectsStep> step;
    std::unique_ptr<PostEffectManager> manager;
};

TEST_F(PostEffectPixelTest, TheSquareBloomsPastItsEdgeAtStrengthOneAndNotAtZero) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    struct Case {
        const char* strength;
        bool blooms;
    };
    for (const Case& c : {Case{"1", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.strength);
        MakeManager(c.strength);
        ASSERT_NE(manager->GetBloom(), nullptr);
        ASSERT_TRUE(manager->GetBloom()->IsUsable());
        const std::vector<uint32_t> pixels = Frame();
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(At(pixels, kLeft + 20, kTop + 20), 0xFFFFFFu);
        // Four pixels out from each edge, and far away in a corner.
        const uint32_t near[4][2] = {{kLeft - 4, kTop + 20}, {kLeft + kSide + 3, kTop + 20},
                                     {kLeft + 20, kTop - 4}, {kLeft + 20, kTop + kSide + 3}};
        for (const auto& at : near) {
            SCOPED_TRACE(testing::Message() << at[0] << "," << at[1]);
            if (c.blooms) EXPECT_GT(Brightness(At(pixels, at[0], at[1])), 30);
            else EXPECT_EQ(At(pixels, at[0], at[1]), 0u);
        }
        EXPECT_LT(Brightness(At(pixels, 2, 2)), 6);
        EXPECT_EQ(step->GetPassCount(), c.blooms ? 5u : 0u);
        manager.reset();
    }
}

TEST_F(PostEffectPixelTest, TheEmptyChainHandsTheSceneOnExactly) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    MakeManager("1");
    manager->GetBloom()->SetEnabled(false);
    const std::vector<uint32_t> pixels = Frame();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (At(pixels, x, y) != (Inside(x, y) ? 0xFFFFFFu : 0u)) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
