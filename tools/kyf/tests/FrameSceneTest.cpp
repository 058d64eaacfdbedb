// One frame of the frame scene (frame.json, written and loaded as a file)
// through the render framework on the recording renderer: a step of view
// clicks, a 3D view with the scene's camera, the frustum culler and the
// shader-sort processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/testsupport/DeviceRenderer.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfDescription.h"
#include "tools/kyf/tests/KyfTestFixture.h"

namespace {

using kytest::RecordingRenderer;
using Call = RecordingRenderer::Call;
using Names = std::vector<std::string>;

class FrameSceneTest : public kyf::testing_support::KyfTest {
protected:
    void SetUp() override {
        KyfTest::SetUp();
        // Made first, so that the boxes get its default material as they load.
        renderer = MakeRenderer();
        ASSERT_NE(renderer, nullptr);

        KyStream built;
        std::string error;
        ASSERT_TRUE(kyf::BuildFromDescription(Description("frame.json").c_str(), built, error)) << error;
        ASSERT_TRUE(RoundTrip(built, file)) << file.GetLastErrorMessage();
        scene = KyDynamicCast<KyNode>(file.GetObjectAt(0));
        camera = KyDynamicCast<KyCamera>(file.GetObjectAt(1));
        ASSERT_TRUE(scene != nullptr && camera != nullptr);
        KyPointer<KyUpdateProcess> update = new KyUpdateProcess();
        scene->Update(*update);
        scene->UpdateProperties();
        scene->UpdateEffects();
        camera->Update(*update);

        frame = new KyRenderFrame();
        step = new KyDefaultClickRenderStep();
        frame->AppendRenderStep(step);
        sorter = new KyShaderSortProcessor(32, 37, 512, 128);
        view = new Ky3DRenderView(camera, new KyFrustumCullingProcess(nullptr));
        view->AppendScene(scene);
    }
    void TearDown() override {
        view = nullptr;
        sorter = nullptr;
        step = nullptr;
        frame = nullptr;
        scene = nullptr;
        camera = nullptr;
        file.RemoveAllObjects();
        renderer = nullptr;
        KyfTest::TearDown();
    }
    virtual RecordingRenderer* MakeRenderer() { return new RecordingRenderer(); }
    KyViewRenderClick* AddClick(const KyRect& viewport, const KyColorA& background) {
        KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
        click->SetViewport(viewport);
        click->SetBackgroundColor(background);
        // Neither background bit: the click's colour for its own clear.
        click->SetFlags(KyRenderClick::kActive);
        click->SetClearAllBuffers(true);
        click->SetProcessor(sorter);
        click->AppendRenderView(view);
        step->AppendRenderClick(click);
        return click;
    }

    KyPointer<RecordingRenderer> renderer;
    KyStream file;
    KyNode* scene = nullptr;
    KyCamera* camera = nullptr;
    KyPointer<KyRenderFrame> frame;
    KyPointer<KyDefaultClickRenderStep> step;
    KyPointer<KyShaderSortProcessor> sorter;
    KyPointer<Ky3DRenderView> view;
};

// Outside the frustum: "Behind" (behind the camera) and "Aside" (far to its
// right). The LOD node at distance 15 takes its [10, 40) child; the switch
// its child 1. The blended glass comes last, far to near; the opaque boxes
// come first, in one batch of the default material's shader.
TEST_F(FrameSceneTest, AViewClickCullsSortsAndDrawsTheLODChildItsDistanceSelects) {
    AddClick({0, 1, 1, 0}, {0.1f, 0.2f, 0.3f, 1});
    frame->Draw();
    frame->Display();
    const Names drawn = renderer->DrawnNames();
    ASSERT_GE(drawn.size(), 3u);
    const Names blended(drawn.end() - 3, drawn.end());
    EXPECT_EQ(blended, Names({"GlassFar", "GlassMid", "GlassNear"}));
    Names opaque(drawn.begin(), drawn.end() - 3);
    std::sort(opaque.begin(), opaque.end());
    EXPECT_EQ(opaque, Names({"AmpFar", "Front", "LampOn", "Poster", "SignBox", "WallFar", "WallNear"}));
    const auto batches = renderer->Find(Call::kRenderBatch);
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches[0].shader, renderer->GetShader());
    EXPECT_EQ(sorter->GetBatchCount(), 1u);
    EXPECT_EQ(step->GetNumObjectsDrawn(), 10u);

    const auto cameras = renderer->Find(Call::kSetCamera);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].location, camera->GetWorldLocation());
    EXPECT_EQ(cameras[0].frustum.m_fNear, 1.0f);
}

// Two clicks into halves of one target: one bind, then a clear of the second
// half; each clear in its click's colour.
TEST_F(FrameSceneTest, TwoViewportsAreTwoClicksWithTheirOwnClearColours) {
    const KyColorA left{1, 0, 0, 1}, right{0, 0, 1, 1};
    AddClick({0, 0.5f, 1, 0}, left);
    AddClick({0.5f, 1, 1, 0}, right);
    renderer->SetBackgroundColor(KyColorA{0, 0, 0, 1});
    frame->Draw();
    frame->Display();
    const auto binds = renderer->Find(Call::kBeginGroup);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].color, left);
    EXPECT_EQ(binds[0].clearMode, KyRenderer::kClearAll);
    const auto clears = renderer->Find(Call::kClear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].color, right);
    EXPECT_EQ(clears[0].rect, (KyRect{0.5f, 1, 1, 0}));
    const auto cameras = renderer->Find(Call::kSetCamera);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].viewport, (KyRect{0, 0.5f, 1, 0}));
    EXPECT_EQ(cameras[1].viewport, (KyRect{0.5f, 1, 1, 0}));
    // The view is culled once for both.
    EXPECT_EQ(renderer->DrawnNames().size(), 20u);
    KyColorA after;
    renderer->GetBackgroundColor(after);
    EXPECT_EQ(after, (KyColorA{0, 0, 0, 1}));
}

// The first click draws the scene into a rendered texture; the second draws
// a box textured with it into the back buffer.
TEST_F(FrameSceneTest, ARenderToTextureClickFeedsTheNextClick) {
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(64, 64, renderer);
    ASSERT_NE(target, nullptr);
    KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(target->GetBuffer(), renderer);
    ASSERT_NE(group, nullptr);
    KyViewRenderClick* offscreen = AddClick({0, 1, 1, 0}, {0, 0, 0, 0});
    offscreen->SetRenderTargetGroup(group);

    KyPointer<KyNode> screenScene = new KyNode();
    KyPointer<FVBox> screen = new FVBox();
    screen->SetName(KyFixedString("Screen"));
    screen->SetTranslate({3, 0, 0});
    renderer->ApplyDefaultMaterial(screen);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(target);
    screen->AttachProperty(texturing);
    screenScene->AttachChild(screen);
    KyPointer<KyUpdateProcess> update = new KyUpdateProcess();
    screenScene->Update(*update);
    screenScene->UpdateProperties();
    KyPointer<Ky3DRenderView> screenView = new Ky3DRenderView(camera, new KyFrustumCullingProcess(nullptr));
    screenView->AppendScene(screenScene);
    KyPointer<KyViewRenderClick> onscreen = new KyViewRenderClick();
    onscreen->SetClearAllBuffers(true);
    onscreen->AppendRenderView(screenView);
    step->AppendRenderClick(onscreen);

    frame->Draw();
    frame->Display();
    const auto binds = renderer->Find(Call::kBeginGroup);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].target, group.Get());
    EXPECT_EQ(binds[1].target, renderer->GetDefaultRenderTargetGroup());
    EXPECT_TRUE(binds[1].succeeded);
    const Names drawn = renderer->DrawnNames();
    ASSERT_EQ(drawn.size(), 11u);
    EXPECT_EQ(drawn.back(), "Screen");
    // What the second click drew reads the first click's target.
    const KyPropertyState* state = screen->GetPropertyState();
    ASSERT_NE(state, nullptr);
    auto* drawnTexturing = static_cast<KyTexturingProperty*>(state->GetAt(KyProperty::kTexturing));
    ASSERT_NE(drawnTexturing->GetBaseMap(), nullptr);
    EXPECT_EQ(drawnTexturing->GetBaseMap()->GetTexture(), target.Get());
    EXPECT_EQ(step->GetOutputRenderTargetGroup(), renderer->GetDefaultRenderTargetGroup());
}

// The same frames on the simulating device: each box drawn is one indexed
// draw of twelve triangles, the blended ones with blending on; each click
// sets its viewport and clears in its colour.
class FrameSceneOnDeviceTest : public FrameSceneTest {
protected:
    static constexpr uint32_t kSize = 64;
    // The simulating device, or the GL one when asked.
    virtual bool UseGL() const { return false; }
    RecordingRenderer* MakeRenderer() override {
        if (UseGL()) {
            gpu::DeviceChoice choice;
            choice.kind = gpu::DeviceKind::GL;
            std::string error;
            d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &error));
        } else {
            d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(gpu::OpenSimulatedDirect3D({gpu::TypicalSimulatedAdapter()}));
        }
        if (!d3d) return nullptr;
        gpu::D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
        // No alpha: the picture written is what a screen shows.
        parameters.BackBufferFormat = gpu::D3DFMT_X8R8G8B8;
        parameters.EnableAutoDepthStencil = gpu::TRUE;
        parameters.AutoDepthStencilFormat = gpu::D3DFMT_D24S8;
        parameters.Flags = gpu::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (gpu::FAILED(d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                          device.Out())))
            return nullptr;
        if (!UseGL()) gpu::AsSimulated(device.Get())->SetCallLogging(true);
        return new kytest::DeviceRenderer(device.Get());
    }
    // The device's calls by name, in order.
    std::vector<std::string> DeviceCalls(const char* prefix) const {
        std::vector<std::string> calls;
        for (const gpu::CallRecord& record : gpu::AsSimulated(device.Get())->CallLog())
            if (record.text.rfind(prefix, 0) == 0) calls.push_back(record.text);
        return calls;
    }
    void TearDown() override {
        FrameSceneTest::TearDown();
        device = {};
        d3d = {};
    }
    gpu::Ref<gpu::IDirect3D9> d3d;
    gpu::Ref<gpu::IDirect3DDevice9> device;
};

TEST_F(FrameSceneOnDeviceTest, EachDrawnBoxIsOneDrawAndTheBlendedOnesBlend) {
    AddClick({0, 1, 1, 0}, {0.1f, 0.2f, 0.3f, 1});
    frame->Draw();
    frame->Display();
    EXPECT_EQ(DeviceCalls("DrawIndexedPrimitiveUP").size(), 10u);
    EXPECT_EQ(gpu::AsSimulated(device.Get())->drawCount, 10u);
    // Blending is switched on once, for the glass at the end, and off before.
    std::vector<std::string> order;
    for (const gpu::CallRecord& record : gpu::AsSimulated(device.Get())->CallLog())
        if (record.text.rfind("DrawIndexedPrimitiveUP", 0) == 0 || record.text.rfind("SetRenderState(27,", 0) == 0)
            order.push_back(record.text.substr(0, record.text.find('(')) + (record.text == "SetRenderState(27, 1)" ? " on" : ""));
    ASSERT_EQ(order.size(), 20u);
    for (size_t i = 0; i < order.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i], i < 14 ? "SetRenderState" : "SetRenderState on");
        EXPECT_EQ(order[i + 1], "DrawIndexedPrimitiveUP");
    }
    EXPECT_EQ(DeviceCalls("BeginScene").size(), 1u);
    EXPECT_EQ(DeviceCalls("Present").size(), 1u);
}

TEST_F(FrameSceneOnDeviceTest, TwoViewportsSetTheirOwnViewportAndClearTheirHalf) {
    AddClick({0, 0.5f, 1, 0}, {1, 0, 0, 1});
    AddClick({0.5f, 1, 1, 0}, {0, 0, 1, 1});
    frame->Draw();
    const auto viewports = DeviceCalls("SetViewport");
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_NE(viewports[0], viewports[1]);
    const auto clears = DeviceCalls("Clear");
    ASSERT_EQ(clears.size(), 2u);
    // The bind clears the whole target in the first click's red; the second
    // clears one rectangle in its blue.
    EXPECT_EQ(clears[0], "Clear(0, 0x7, 0xffff0000, 1, 0)");
    EXPECT_EQ(clears[1], "Clear(1, 0x7, 0xff0000ff, 1, 0)");
    EXPECT_EQ(DeviceCalls("DrawIndexedPrimitiveUP").size(), 20u);
}

// On the GL device the frame is pixels, written beside the test as
// frame-scene.png: the background colour where nothing is, the red front
// box in the middle, the blended glass above it (half its tint over black
// where one face of it lies over the background).
class FrameSceneOnGLTest : public FrameSceneOnDeviceTest {
protected:
    bool UseGL() const override { return true; }
    uint32_t Pixel(int x, int y) {
        gpu::Ref<gpu::IDirect3DSurface9> back;
        device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out());
        gpu::D3DLOCKED_RECT locked;
        uint32_t texel = 0;
        if (back && gpu::SUCCEEDED(back->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY))) {
            std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            back->UnlockRect();
        }
        return texel & 0x00FFFFFFu;
    }
};

TEST_F(FrameSceneOnGLTest, TheFrameDrawsTheFrontBoxOverTheBackground) {
    AddClick({0, 1, 1, 0}, {0, 0, 0, 1});
    frame->Draw();
    EXPECT_EQ(Pixel(0, 0), 0x000000u);
    EXPECT_EQ(Pixel(kSize - 1, kSize - 1), 0x000000u);
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2), 0xFF0000u);
    const uint32_t glass = Pixel(kSize / 2, 4);
    EXPECT_EQ(glass >> 16, 0u);
    EXPECT_NEAR(static_cast<int>((glass >> 8) & 0xFF), 51, 2) << std::hex << glass;
    EXPECT_NEAR(static_cast<int>(glass & 0xFF), 128, 2) << std::hex << glass;

    gpu::Ref<gpu::IDirect3DSurface9> back;
    device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out());
    gpu::Ref<gpu::ID3DXBuffer> png;
    ASSERT_EQ(gpu::D3DXSaveSurfaceToFileInMemory(png.Out(), gpu::D3DXIFF_PNG, back.Get(), nullptr, nullptr), gpu::D3D_OK);
    std::ofstream out(std::string(FV_TEST_BINARY_DIR) + "/frame-scene.png", std::ios::binary);
    out.write(static_cast<const char*>(png->GetBufferPointer()), png->GetBufferSize());
    EXPECT_TRUE(out.good());
    frame->Display();
}

}  // namespace
