// The chain and the bloom on the GL device, headless (llvmpipe through EGL),
// with the venue kit's effect sources: a white square in a 160 x 90 scene
// blooms past its edge at strength 1 and not at 0, the chain with nothing
// to draw hands the scene on exactly, the depth pass writes a near and
// a far object as different depth texels, and every pass of the kit draws
// the same picture whatever states the draws before it left on the device.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/effects/KyD3DXEffectShaderLibrary.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectDistortion.h"
#include "game/presentation/render/ObjectsSpecialEffects.h"
#include "game/presentation/render/PostEffectFinish.h"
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
                                "PostEffectGlow_BlurOneDirection", "PostEffectGlow_AddOriginal",
                                "Depth_RT_Only_Pass", "PostEffectZoomInBlur", "PostEffectDistortion_Mask",
                                "PostEffectDistortion", "PostEffectCrowdDownSample", "PostEffectCrowdBlur",
                                "PostEffectCrowdBlend", "PostEffectCameraFilter_Color",
                                "PostEffectCameraFilter_Saturation", "PostEffectCameraFilter_ColorAndSaturation",
                                "SplitScreen", "PostEffectInverseScreen", "DisplayRatioAdjust", "VignetteCC",
                                "ObjectFadeMasked", "ObjectPegGlowApply", "LyricsRender", "LyricsBlur",
                                "LyricsApply", "ObjectHorFade", "ObjectGuitarFade", "ObjectGlow", "ObjectGlowApply",
                                "ObjectPegGlow", "ObjectPegGlowApplyMul", "BannerRender", "SimpleUIRender",
                                "BasicBlendNew", "ShowLights", "ShowLightsVC", "ShowLightsHalo"};

std::string ReadSource(const char* name) {
    const std::filesystem::path path =
        std::filesystem::path(FV_TEST_SOURCE_DIR) / ".." / ".." / "tools" / "venuekit" / "effects" / (std::string(name) + ".fx");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A quad across x0..x1, y0..y1 at depth z, facing the camera.
KyPointer<KyMesh> Quad(float x0, float x1, float y0, float y1, float z) {
    const float positions[] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    mesh->AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3, 4, access,
                    KyDataStream::USAGE_VERTEX, positions);
    mesh->AddStream(KyFixedString("INDEX"), 0, KyDataStreamElement::F_UINT16_1, 6, access, KyDataStream::USAGE_INDEX,
                    indices);
    KyBound bound;
    bound.center = {0.5f * (x0 + x1), 0.5f * (y0 + y1), z};
    bound.radius = 0.5f * std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    mesh->SetModelBound(bound);
    return mesh;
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
    // A frame begun with the white square on black in the scene target;
    // false when the frame or the target could not be begun.
    bool BeginFrameWithSquare() {
        if (!renderer->BeginFrame()) return false;
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
        if (!renderer->BeginUsingRenderTargetGroup(targets->GetGroup(kScene), KyRenderer::kClearAll)) return false;
        renderer->SetBackgroundColor(KyColorA{1.0f, 1.0f, 1.0f, 1.0f});
        const KyRect square{float(kLeft) / kWidth, float(kLeft + kSide) / kWidth, 1.0f - float(kTop) / kHeight,
                            1.0f - float(kTop + kSide) / kHeight};
        renderer->ClearBuffer(&square, KyRenderer::kClearBackBuffer);
        renderer->EndUsingRenderTargetGroup();
        return true;
    }
    // One frame: the square on black in the scene target, then the chain
    // into the back buffer, read back as 0xRRGGBB a pixel (top row first).
    // What is given runs just before the chain, as the game's passes do.
    std::vector<uint32_t> Frame(const std::function<void()>& beforeChain = {}) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(BeginFrameWithSquare());
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 1.0f, 1.0f});
        EXPECT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
        renderer->EndUsingRenderTargetGroup();
        if (beforeChain) beforeChain();
        step->RunChain();
        if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
        EXPECT_TRUE(renderer->EndFrame());
        pixels = ReadBack();
        renderer->DisplayFrame();
        return pixels;
    }
    // The back buffer as 0xRRGGBB a pixel (top row first); empty when it
    // cannot be read.
    std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> pixels;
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
        return pixels;
    }
    // The states an earlier pass or object can leave on the device, each a
    // step run just before the drawing under test: the highway's peg glow
    // adding itself over its target, an alpha test that passes nothing, a
    // blend that subtracts, a depth test the other way round.
    struct Leftover {
        const char* name;
        std::function<void()> leave;
    };
    std::vector<Leftover> Leftovers(KyMaterial* pegGlow) {
        KyDX9RenderState* states = renderer->GetRenderState();
        return {
            {"the peg glow added over its target",
             [this, pegGlow] {
                 KyMeshScreenElements* quad = targets->GetQuad();
                 ASSERT_NE(quad, nullptr);
                 ASSERT_TRUE(
                     renderer->BeginUsingRenderTargetGroup(targets->GetGroup(kGlow), KyRenderer::kClearAll));
                 renderer->SetScreenSpaceCameraData();
                 quad->ApplyMaterialAndActivate(pegGlow);
                 quad->UpdateProperties();
                 quad->RenderImmediate(*renderer);
                 renderer->EndUsingRenderTargetGroup();
             }},
            {"an alpha test that passes nothing",
             [states] {
                 states->SetRenderState(gpu::D3DRS_ALPHATESTENABLE, 1u);
                 states->SetRenderState(gpu::D3DRS_ALPHAFUNC, gpu::D3DCMP_NEVER);
             }},
            {"a blend that subtracts the picture",
             [states] { states->SetRenderState(gpu::D3DRS_BLENDOP, gpu::D3DBLENDOP_REVSUBTRACT); }},
            {"a depth test the other way round",
             [states] { states->SetRenderState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_GREATER); }},
        };
    }
    // What the drawing did not set must not reach the next case.
    void ForgetLeftovers() {
        KyDX9RenderState* states = renderer->GetRenderState();
        states->SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 0u);
        states->SetRenderState(gpu::D3DRS_ALPHATESTENABLE, 0u);
        states->SetRenderState(gpu::D3DRS_BLENDOP, gpu::D3DBLENDOP_ADD);
        states->SetRenderState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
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

// The depth step over a view of two quads: the near one (4 units from the
// eye) on the left, the far one (24 units) on the right; above them a quad
// that does not write depth (left) and one that blends (right), which the
// pass leaves out, and nothing in the middle.
TEST_F(PostEffectPixelTest, TheDepthStepWritesANearAndAFarObjectAsDifferentDepths) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    PostEffectTargets::SetQualitySwitches(true);
    step = nullptr;
    PostEffectTargets::Destroy();
    ASSERT_TRUE(PostEffectTargets::Create(true, nullptr));
    targets = PostEffectTargets::Get();
    ASSERT_NE(targets->GetGroup(kDepth), nullptr);

    KyPointer<KyNode> root = new KyNode();
    root->AttachChild(Quad(-3.5f, -0.5f, -1.5f, 1.5f, 0.0f));
    root->AttachChild(Quad(3.0f, 18.0f, -9.0f, 9.0f, 20.0f));
    KyPointer<KyMesh> nonWriter = Quad(-3.5f, -0.5f, 1.6f, 1.95f, 0.0f);
    KyPointer<KyZBufferProperty> noWrite = new KyZBufferProperty();
    noWrite->SetZBufferWrite(false);
    nonWriter->AttachProperty(noWrite);
    root->AttachChild(nonWriter);
    KyPointer<KyMesh> blender = Quad(0.5f, 3.5f, 1.6f, 1.95f, 0.0f);
    KyPointer<KyAlphaProperty> blending = new KyAlphaProperty();
    blending->SetAlphaBlending(true);
    blender->AttachProperty(blending);
    root->AttachChild(blender);
    root->Update(0.0f);
    root->UpdateProperties();
    root->UpdateEffects();
    // At (0, 0, -4) looking along +z, up +y, right +x.
    KyPointer<KyCamera> camera = new KyCamera();
    camera->SetTranslate({0.0f, 0.0f, -4.0f});
    KyMatrix3 aim;
    aim.SetCols({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera->SetRotate(aim);
    KyFrustum frustum;
    const float aspect = float(kWidth) / float(kHeight);
    frustum.Set(-0.5f * aspect, 0.5f * aspect, 0.5f, -0.5f, 1.0f, 100.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);

    // The venue's click the depth step lists its views from.
    KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyFrustumCullingProcess(nullptr));
    view->AppendScene(root);
    KyPointer<KyViewRenderClick> venue = new KyViewRenderClick();
    venue->AppendRenderView(view);
    KyPointer<KyDefaultClickRenderStep> background = new KyDefaultClickRenderStep();
    background->AppendRenderClick(venue);
    KyPointer<KyRenderStep> depthStep = targets->CreateDepthStep(background);
    ASSERT_NE(depthStep, nullptr);
    ASSERT_EQ(targets->GetDepthClick()->GetRenderViews().GetCount(), 1u);
    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    frame->AppendRenderStep(depthStep);
    // The depth click clears to the renderer's background colour.
    renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
    frame->Draw();

    auto* texture = dynamic_cast<KyRenderedTexture*>(targets->GetTexture(kDepth));
    ASSERT_NE(texture, nullptr);
    auto* data = static_cast<KyDX92DBufferData*>(texture->GetBuffer()->GetRendererData());
    ASSERT_NE(data, nullptr);
    gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
    gpu::D3DSURFACE_DESC desc;
    ASSERT_EQ(data->GetSurface()->GetDesc(&desc), gpu::D3D_OK);
    gpu::Ref<gpu::IDirect3DSurface9> copy;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, gpu::D3DPOOL_SYSTEMMEM,
                                                  copy.Out()),
              gpu::D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(data->GetSurface(), copy.Get()), gpu::D3D_OK);
    gpu::D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY), gpu::D3D_OK);
    // The red channel: 1 at the near plane, 0 at the far one.
    auto red = [&](uint32_t x, uint32_t y) {
        return int((*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch +
                                                        x * 4) >>
                    16) &
                   0xFF);
    };
    const int near = red(35, 45), far = red(119, 45), empty = red(80, 5);
    const int notWriting = red(35, 5), blended = red(125, 5);
    copy->UnlockRect();
    frame->Display();
    // 1 - z/w: about 0.24 at 4 units, 0.03 at 24; the clear colour where
    // nothing is.
    EXPECT_NEAR(near, 62, 3);
    EXPECT_NEAR(far, 8, 3);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(notWriting, 0);
    EXPECT_EQ(blended, 0);
    frame = nullptr;
    depthStep = nullptr;
    background = nullptr;
    venue = nullptr;
    view = nullptr;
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

// The finishing effects with the kit's sources, each alone in the chain
// over the white square: the camera filter's red with alpha 0 from the
// options leaves the picture, its
// saturation held to 1 and luminance to 0 changes nothing, the inverse
// screen turns the square black and the ground white, the split screen
// hands the picture on away from its middle line, and the distortion with
// no object in the frame is skipped.
TEST_F(PostEffectPixelTest, TheFinishingEffectsDrawWhatTheyAreFor) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    MakeManager("0");
    struct Case {
        const char* name;
        PostEffectManager::Slot slot;
        std::function<void(PostEffect*)> set;
        uint32_t inside, outside, passes;
    };
    const Case cases[] = {
        {"camera filter from the options: red with alpha 0", PostEffectManager::kCameraFilter,
         [](PostEffect* e) { static_cast<PostEffectCameraFilter*>(e)->SwitchFromOptions(true); }, 0xFFFFFFu, 0u,
         1},
        {"camera filter saturation 1.7, luminance -0.2", PostEffectManager::kCameraFilter,
         [](PostEffect* e) {
             auto* filter = static_cast<PostEffectCameraFilter*>(e);
             filter->SetMode(0);
             filter->SetSaturation(1.7f, -0.2f);
             filter->SetEnabled(true);
         },
         0xFFFFFFu, 0u, 1},
        {"inverse screen", PostEffectManager::kInverseScreen, [](PostEffect* e) { e->SetEnabled(true); }, 0u,
         0xFFFFFFu, 1},
        {"split screen", PostEffectManager::kSplitScreen, [](PostEffect* e) { e->SetEnabled(true); }, 0xFFFFFFu, 0u,
         1},
        {"distortion without objects", PostEffectManager::kDistortion, [](PostEffect* e) { e->SetEnabled(true); },
         0xFFFFFFu, 0u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t slot = 0; slot < PostEffectManager::kEffectCount; ++slot)
            if (PostEffect* effect = manager->GetEffect(PostEffectManager::Slot(slot))) effect->SetEnabled(false);
        PostEffect* effect = manager->GetEffect(c.slot);
        ASSERT_NE(effect, nullptr);
        ASSERT_TRUE(effect->IsUsable());
        c.set(effect);
        ASSERT_TRUE(effect->IsEnabled());
        targets->GetEffectPasses().Clear();
        const std::vector<uint32_t> pixels = Frame();
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(step->GetPassCount(), c.passes);
        // Inside the square and on the ground, away from the middle row.
        EXPECT_EQ(At(pixels, kLeft + 20, kTop + 5), c.inside);
        EXPECT_EQ(At(pixels, kLeft + 5, kTop + kSide - 5), c.inside);
        EXPECT_EQ(At(pixels, 5, 5), c.outside);
        EXPECT_EQ(At(pixels, kWidth - 5, kHeight - 5), c.outside);
    }
}

// An effect sets only the device states it names, and the passes drawn
// before the chain leave theirs: the highway's peg glow adds itself over
// what it draws into, an alpha-tested object leaves the test on (and a
// blend or depth comparison another pass named). After any of them, each
// effect of the chain draws the very picture it draws when
// nothing came before it (the split screen's pass added over the last
// picture left a white band where the venue should show).
TEST_F(PostEffectPixelTest, EachEffectDrawsItsPictureWhateverStatesThePassesBeforeItLeft) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    KyPointer<KyMaterial> pegGlow = KySingleShaderMaterial::Create(KyFixedString("ObjectPegGlowApply"), true);
    ASSERT_TRUE(pegGlow);
    struct Effect {
        const char* name;
        const char* strength;
        std::function<void(PostEffectManager&)> set;
    };
    const Effect effects[] = {
        {"bloom at strength 1", "1", [](PostEffectManager&) {}},
        {"split screen", "0", [](PostEffectManager& m) { m.GetEffect(PostEffectManager::kSplitScreen)->SetEnabled(true); }},
        {"inverse screen", "0",
         [](PostEffectManager& m) { m.GetEffect(PostEffectManager::kInverseScreen)->SetEnabled(true); }},
        {"camera filter from the options", "0",
         [](PostEffectManager& m) {
             static_cast<PostEffectCameraFilter*>(m.GetEffect(PostEffectManager::kCameraFilter))
                 ->SwitchFromOptions(true);
         }},
    };
    const std::vector<Leftover> leftovers = Leftovers(pegGlow);
    for (const Effect& effect : effects) {
        SCOPED_TRACE(effect.name);
        MakeManager(effect.strength);
        if (std::string(effect.strength) == "0") manager->GetBloom()->SetEnabled(false);
        effect.set(*manager);
        const std::vector<uint32_t> clean = Frame();
        ASSERT_EQ(clean.size(), size_t(kWidth) * kHeight);
        ASSERT_GT(step->GetPassCount(), 0u);
        for (const Leftover& leftover : leftovers) {
            SCOPED_TRACE(leftover.name);
            const std::vector<uint32_t> pixels = Frame(leftover.leave);
            ASSERT_EQ(pixels.size(), clean.size());
            uint32_t differ = 0;
            for (size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != clean[i] ? 1u : 0u;
            EXPECT_EQ(differ, 0u) << "the ground at the corner is " << std::hex << At(pixels, 5, 5) << " for "
                                  << At(clean, 5, 5);
            ForgetLeftovers();
        }
        manager.reset();
    }
}

// Every pass drawn outside the chain sets the states it relies on as well:
// drawn on the full-screen quad over the square, after each state an
// earlier pass or object can leave, it draws the very picture it draws on
// a clean device. A pass that replaces its target turns blending and the
// alpha test off; a pass that blends names its whole blend; a pass that
// tests depth names its comparison (an object drawn with its own depth
// property leaves that property's comparison on the device).
TEST_F(PostEffectPixelTest, EveryPassDrawsItsPictureWhateverStatesTheObjectsBeforeItLeft) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(targets->CreateEffectTargets());
    KyPointer<KyMaterial> pegGlow = KySingleShaderMaterial::Create(KyFixedString("ObjectPegGlowApply"), true);
    ASSERT_TRUE(pegGlow);
    KyMeshScreenElements* quad = targets->GetQuad();
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(targets->GetQuadTexturing(), nullptr);
    KyTexturingProperty::ShaderMap* input = targets->GetQuadTexturing()->GetShaderMap(0);
    ASSERT_NE(input, nullptr);
    // The glows' and the halo's colours come from their objects: white, so
    // that each draws something over the whole quad.
    for (const char* colour : {"StringColor", "LightColor"}) {
        KyPointer<KyColorExtraData> white = new KyColorExtraData();
        white->SetName(KyFixedString(colour));
        white->SetValue(1.0f, 1.0f, 1.0f, 1.0f);
        quad->AddExtraData(white);
    }
    // The square in the scene target, then the pass over a blue back buffer.
    auto frame = [&](KyMaterial* material, const std::function<void()>& before) {
        EXPECT_TRUE(BeginFrameWithSquare());
        if (before) before();
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 1.0f, 1.0f});
        EXPECT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
        renderer->SetScreenSpaceCameraData();
        input->SetTexture(targets->GetTexture(kScene));
        quad->ApplyMaterialAndActivate(material);
        quad->UpdateProperties();
        quad->RenderImmediate(*renderer);
        renderer->EndUsingRenderTargetGroup();
        EXPECT_TRUE(renderer->EndFrame());
        std::vector<uint32_t> pixels = ReadBack();
        renderer->DisplayFrame();
        return pixels;
    };
    const std::vector<Leftover> leftovers = Leftovers(pegGlow);
    for (const char* name : {"DisplayRatioAdjust", "VignetteCC", "LyricsRender", "LyricsBlur", "LyricsApply",
                             "ObjectHorFade", "ObjectGuitarFade", "ObjectGlow", "ObjectGlowApply", "ObjectPegGlow",
                             "ObjectPegGlowApply", "ObjectPegGlowApplyMul", "ObjectFadeMasked", "Depth_RT_Only_Pass",
                             "BannerRender", "SimpleUIRender", "BasicBlendNew", "ShowLights", "ShowLightsVC",
                             "ShowLightsHalo"}) {
        SCOPED_TRACE(name);
        KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(KyFixedString(name), true);
        ASSERT_TRUE(material);
        const std::vector<uint32_t> clean = frame(material, {});
        ASSERT_EQ(clean.size(), size_t(kWidth) * kHeight);
        // The pass draws: not only the blue it was drawn over.
        uint32_t drawn = 0;
        for (uint32_t pixel : clean) drawn += pixel != 0x0000FFu ? 1u : 0u;
        ASSERT_GT(drawn, 0u);
        for (const Leftover& leftover : leftovers) {
            SCOPED_TRACE(leftover.name);
            const std::vector<uint32_t> pixels = frame(material, leftover.leave);
            ASSERT_EQ(pixels.size(), clean.size());
            uint32_t differ = 0;
            for (size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != clean[i] ? 1u : 0u;
            EXPECT_EQ(differ, 0u) << "the corner is " << std::hex << At(pixels, 5, 5) << " for " << At(clean, 5, 5)
                                  << ", the square's middle " << At(pixels, kLeft + 20, kTop + 20) << " for "
                                  << At(clean, kLeft + 20, kTop + 20);
            ForgetLeftovers();
        }
    }
    for (const char* colour : {"StringColor", "LightColor"}) quad->RemoveExtraData(KyFixedString(colour));
}

// The camera filter's colour blends the picture toward the colour by the
// colour's alpha: the alarm's (0, 0, 0, 0) after a cut wire leaves the
// picture as it is, its pulse (1, 0, 0, 0.3) tints white and black toward
// red by 30 %, and alpha 1 paints the colour over everything; with the
// saturation on too the same holds.
TEST_F(PostEffectPixelTest, TheCameraFilterBlendsThePictureTowardItsColourByItsAlpha) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    MakeManager("0");
    auto* filter = static_cast<PostEffectCameraFilter*>(manager->GetEffect(PostEffectManager::kCameraFilter));
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->IsUsable());
    for (uint32_t slot = 0; slot < PostEffectManager::kEffectCount; ++slot)
        if (PostEffect* effect = manager->GetEffect(PostEffectManager::Slot(slot))) effect->SetEnabled(false);
    struct Case {
        const char* name;
        std::array<float, 4> colour;
        bool saturation;
        std::array<int, 3> inside, outside;
    };
    const Case cases[] = {
        {"a cut wire's (0, 0, 0, 0)", {0.0f, 0.0f, 0.0f, 0.0f}, false, {255, 255, 255}, {0, 0, 0}},
        {"the alarm's pulse (1, 0, 0, 0.3)", {1.0f, 0.0f, 0.0f, 0.3f}, false, {255, 178, 178}, {76, 0, 0}},
        {"alpha 1", {0.0f, 0.0f, 1.0f, 1.0f}, false, {0, 0, 255}, {0, 0, 255}},
        {"with the saturation: (0, 0, 0, 0)", {0.0f, 0.0f, 0.0f, 0.0f}, true, {255, 255, 255}, {0, 0, 0}},
        {"with the saturation: (1, 0, 0, 0.3)", {1.0f, 0.0f, 0.0f, 0.3f}, true, {255, 178, 178}, {76, 0, 0}},
    };
    auto near = [](uint32_t rgb, const std::array<int, 3>& want) {
        const int got[3] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 2) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter->SetMode(0);
        filter->SwitchFromOptions(true);
        filter->SetColor(c.colour);
        // Saturation 1 and luminance 0 keep the picture's own colours.
        if (c.saturation) filter->SetSaturation(1.0f, 0.0f);
        ASSERT_EQ(filter->GetMode(), PostEffectCameraFilter::kColorBit |
                                         (c.saturation ? PostEffectCameraFilter::kSaturationBit : 0u));
        targets->GetEffectPasses().Clear();
        const std::vector<uint32_t> pixels = Frame();
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(step->GetPassCount(), 1u);
        const uint32_t inside = At(pixels, kLeft + 20, kTop + 5), outside = At(pixels, 5, 5);
        EXPECT_TRUE(near(inside, c.inside)) << std::hex << inside;
        EXPECT_TRUE(near(outside, c.outside)) << std::hex << outside;
    }
}

// The zoom-in blur's source drawn directly (the chain never draws it): a
// reach of 0 hands the picture on; a reach toward the centre drags the
// square's white outward past its edge.
TEST_F(PostEffectPixelTest, TheZoomBlurSourceBlursTowardItsCentre) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    MakeManager("0");
    auto* zoom = static_cast<PostEffectZoomInBlur*>(manager->GetEffect(PostEffectManager::kZoomInBlur));
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->IsUsable());
    struct Case {
        float reach;
        bool spreads;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.reach);
        ASSERT_TRUE(zoom->SetParameters({c.reach, 1.0f, 0.5f, 0.5f}));
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(BeginFrameWithSquare());
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
        ASSERT_TRUE(renderer->BeginUsingRenderTargetGroup(targets->GetGroup(kPingPongB), KyRenderer::kClearAll));
        renderer->EndUsingRenderTargetGroup();
        // As before the chain's first effect: its pass writes B, not the
        // scene's own target.
        while (step->NextTarget() != targets->GetGroup(kPingPongA)) {
        }
        zoom->Apply(targets->GetTexture(kScene));
        if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
        ASSERT_TRUE(renderer->EndFrame());
        auto* texture = dynamic_cast<KyRenderedTexture*>(targets->GetTexture(kPingPongB));
        ASSERT_NE(texture, nullptr);
        auto* data = static_cast<KyDX92DBufferData*>(texture->GetBuffer()->GetRendererData());
        ASSERT_NE(data, nullptr);
        gpu::IDirect3DDevice9* device = renderer->GetD3DDevice();
        gpu::D3DSURFACE_DESC desc;
        ASSERT_EQ(data->GetSurface()->GetDesc(&desc), gpu::D3D_OK);
        gpu::Ref<gpu::IDirect3DSurface9> copy;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, gpu::D3DPOOL_SYSTEMMEM,
                                                      copy.Out()),
                  gpu::D3D_OK);
        ASSERT_EQ(device->GetRenderTargetData(data->GetSurface(), copy.Get()), gpu::D3D_OK);
        gpu::D3DLOCKED_RECT locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY), gpu::D3D_OK);
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x)
                pixels.push_back(*reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                                   y * locked.Pitch + x * 4) &
                                 0xFFFFFFu);
        copy->UnlockRect();
        renderer->DisplayFrame();
        ASSERT_EQ(desc.Width, kWidth);
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(At(pixels, kLeft + 20, kTop + 20), 0xFFFFFFu);
        // Six pixels left of the square's left edge, toward the corner.
        const int beside = Brightness(At(pixels, kLeft - 6, kTop + 20));
        if (c.spreads) EXPECT_GT(beside, 30);
        else EXPECT_EQ(beside, 0);
    }
}

// Every finishing source of the kit compiles into a shader the factory
// gives by its name.
TEST_F(PostEffectPixelTest, EveryFinishingSourceGivesItsShader) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    for (const char* name : {"PostEffectZoomInBlur", "PostEffectDistortion_Mask", "PostEffectDistortion",
                             "PostEffectCrowdDownSample", "PostEffectCrowdBlur", "PostEffectCrowdBlend",
                             "PostEffectCameraFilter_Color", "PostEffectCameraFilter_Saturation",
                             "PostEffectCameraFilter_ColorAndSaturation", "SplitScreen", "PostEffectInverseScreen",
                             "DisplayRatioAdjust", "VignetteCC"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(KyShaderFactory::GetInstance()->RetrieveShader(KyFixedString(name),
                                                                 KySingleShaderMaterial::kAnyImplementation),
                  nullptr);
    }
}

// A highway part prepared for the fade is drawn by the kit's
// "ObjectFadeMasked" in the colour the default material gives it where the
// mask is "no fade", and not at all where the mask is 0: the mask's top
// half is 0, so the part's top half is gone (the mask is read the way up it
// was drawn, its row 0 at the picture's top).
TEST_F(PostEffectPixelTest, APreparedPartIsDrawnInItsOwnColourAndFadedByTheMaskWhereItLies) {
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(targets->CreateEffectTargets());
    KyPointer<KyRenderFrame> sequence = new KyRenderFrame();
    for (const char* name : {"Background Step", "PostEffectsStep", "Render Step"}) {
        KyPointer<KyDefaultClickRenderStep> named = new KyDefaultClickRenderStep();
        named->SetName(KyFixedString(name));
        sequence->AppendRenderStep(named);
    }
    auto effects = std::make_unique<TQObjectsSpecialEffects>(sequence, nullptr);
    // Two parts of one colour, left (faded) and right (as they come).
    auto part = [](float x0, float x1) {
        KyPointer<KyMesh> mesh = Quad(x0, x1, -1.9f, 1.9f, 0.0f);
        auto* material = new KyMaterialProperty();
        material->SetDiffuseColor({0.8f, 0.4f, 0.2f});
        material->SetEmittance({0.4f, 0.2f, 0.1f});
        material->SetAlpha(1.0f);
        mesh->AttachProperty(material);
        // As the highway kit writes its parts: the renderer's default.
        mesh->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("KyStandardMaterial")));
        KyPointer<KyNode> root = new KyNode();
        root->AttachChild(mesh);
        root->Update(0.0f);
        root->UpdateProperties();
        root->UpdateEffects();
        return root;
    };
    KyPointer<KyNode> faded = part(-3.5f, -0.5f), plain = part(0.5f, 3.5f);
    effects->PrepareFadeMeshes(faded);
    auto* fadedMesh = static_cast<KyRenderObject*>(faded->GetAt(0));
    ASSERT_NE(fadedMesh->GetActiveMaterialInstance(), nullptr);
    EXPECT_EQ(fadedMesh->GetActiveMaterialInstance()->GetMaterial()->GetName(),
              KyFixedString(TQObjectsSpecialEffects::kFadeMaterial));
    KyPointer<KyCamera> camera = new KyCamera();
    camera->SetTranslate({0.0f, 0.0f, -4.0f});
    KyMatrix3 aim;
    aim.SetCols({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera->SetRotate(aim);
    KyFrustum frustum;
    const float aspect = float(kWidth) / float(kHeight);
    frustum.Set(-0.5f * aspect, 0.5f * aspect, 0.5f, -0.5f, 1.0f, 100.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);

    ASSERT_TRUE(renderer->BeginFrame());
    // The mask: "no fade" below, 0 in its top half.
    renderer->SetBackgroundColor(KyColorA{1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(renderer->BeginUsingRenderTargetGroup(targets->GetGroup(kObjectsQuarter), KyRenderer::kClearAll));
    renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 0.0f});
    const KyRect top{0.0f, 1.0f, 1.0f, 0.5f};
    renderer->ClearBuffer(&top, KyRenderer::kClearBackBuffer);
    renderer->EndUsingRenderTargetGroup();
    renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    renderer->SetCameraData(camera);
    for (KyNode* root : {faded.Get(), plain.Get()})
        static_cast<KyRenderObject*>(root->GetAt(0))->RenderImmediate(*renderer);
    renderer->EndUsingRenderTargetGroup();
    EXPECT_TRUE(renderer->EndFrame());
    const std::vector<uint32_t> pixels = ReadBack();
    renderer->DisplayFrame();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    // Columns 25 (faded) and 135 (plain); rows 70 (lower half), 20 (upper).
    const uint32_t own = At(pixels, 135, 70);
    EXPECT_NE(own, 0x0000FFu);
    EXPECT_EQ(At(pixels, 135, 20), own);
    EXPECT_EQ(At(pixels, 25, 70), own);
    EXPECT_EQ(At(pixels, 25, 20), 0x0000FFu);
    effects.reset();
    sequence = nullptr;
}

}  // namespace
