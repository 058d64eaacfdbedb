// The frame on the device: scenes, clears, presents, the lost device, group
// validation, swap-chain groups, the deferred releases of other threads,
// and a clear's rectangle in pixels on the GL device.
#include <thread>
#include <vector>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"

namespace {

using namespace gpu;
using dx9test::DX9Test;
using dx9test::Starting;

// Adds two helpers to the shared fixture: one runs a whole frame, the other cuts the device's call
// log down to the calls that shape a frame, so a test can compare a short exact list and ignore
// the state traffic between.
class FrameTest : public DX9Test {
protected:
    // The scene, clear and present calls of the log.
    std::vector<std::string> FrameCalls() const {
        // rfind with position 0 can match only at the start, so it tests a prefix: "Clear(1, 0x7,
        // ...)" is kept whatever its arguments. The order of the log is kept too.
        std::vector<std::string> found;
        for (const std::string& call : Calls())
            if (call.rfind("BeginScene", 0) == 0 || call.rfind("EndScene", 0) == 0 || call.rfind("Clear", 0) == 0 ||
                call.rfind("Present", 0) == 0)
                found.push_back(call);
        return found;
    }
    // A frame that binds the default group `binds` times with the clear.
    bool Frame(uint32_t clearMode, uint32_t binds = 1) {
        // Every later call stands to the left of "&& ok", so it runs even after an earlier failure
        // and the frame is still ended and displayed. The result is true only if all the calls
        // succeeded.
        bool ok = renderer->BeginFrame();
        for (uint32_t i = 0; i < binds; ++i) {
            ok = renderer->BeginUsingDefaultRenderTargetGroup(clearMode) && ok;
            ok = renderer->EndUsingRenderTargetGroup() && ok;
        }
        ok = renderer->EndFrame() && ok;
        return renderer->DisplayFrame() && ok;
    }
};

TEST_F(FrameTest, AFrameIsAClearedScenePresentedOnce) {
    ASSERT_NE(Make(), nullptr);
    StartLog();
    // Binding twice with the same clear mode shows that the clear belongs to the bind, not to the
    // frame: two Clear calls inside one scene, then one Present.
    ASSERT_TRUE(Frame(KyRenderer::kClearAll, 2));
    // 0x7 is Direct3D's target (1), depth (2) and stencil (4) bits together. The colour is the
    // background a new renderer starts with, and 1 and 0 are the depth and stencil values.
    EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"BeginScene()", "Clear(1, 0x7, 0xff808080, 1, 0)",
                                                      "Clear(1, 0x7, 0xff808080, 1, 0)", "EndScene()", "Present(0)"}));
    EXPECT_EQ(renderer->GetFrameID(), 1u);
    EXPECT_EQ(renderer->GetOnscreenQueueLength(), 0u);
}

TEST_F(FrameTest, ClearFlagsFollowTheDepthBuffer) {
    // D24X8 has no stencil bits, so the stencil flag has to be dropped there. Stencil with depth
    // would be 0x6 and becomes 0x2; stencil alone becomes 0, and then no Clear is sent at all.
    struct Row {
        const char* name;
        D3DFORMAT depth;
        uint32_t clearMode;
        const char* want;  // null: no Clear
    } rows[] = {
        {"flags 0 clear nothing", D3DFMT_D24S8, 0, nullptr},
        {"all on D24S8", D3DFMT_D24S8, KyRenderer::kClearAll, "Clear(1, 0x7, 0xff808080, 1, 0)"},
        {"stencil ignored without stencil", D3DFMT_D24X8, KyRenderer::kClearStencil | KyRenderer::kClearZBuffer,
         "Clear(1, 0x2, 0xff808080, 1, 0)"},
        {"stencil alone without stencil clears nothing", D3DFMT_D24X8, KyRenderer::kClearStencil, nullptr},
        {"colour only", D3DFMT_D24S8, KyRenderer::kClearBackBuffer, "Clear(1, 0x1, 0xff808080, 1, 0)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyDX9CreationParameters settings = Windowed(64, 64);
        settings.m_uiDepthStencilFormat = row.depth;
        // The fixture's reference to the last row's renderer is given up before the next one is
        // made with another depth format.
        renderer = nullptr;
        ASSERT_NE(Make(settings), nullptr);
        StartLog();
        ASSERT_TRUE(Frame(row.clearMode));
        const std::vector<std::string> clears = Starting(Calls(), "Clear");
        if (row.want == nullptr) EXPECT_TRUE(clears.empty());
        else EXPECT_EQ(clears, (std::vector<std::string>{row.want}));
    }
}

TEST_F(FrameTest, ARectangleClearsItsFractionsWithYUpward) {
    KyDX9CreationParameters settings = Windowed(640, 360);
    settings.m_uiMultisample = 1;  // a lockable back buffer
    ASSERT_NE(Make(settings), nullptr);
    ASSERT_TRUE(renderer->BeginFrame());
    // Mode 0 binds without clearing, so grey pixels can come only from the rectangle's clear
    // below.
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    // The order is left, right, top, bottom. Across, 0 to 0.5 of 640 gives columns 0 to 319.
    // Upward y is turned round: top 1.0 is row (1 - 1.0) * 360 = 0 and bottom 0.5 is row 180,
    // which is the first row left alone.
    const KyRect rect{0.0f, 0.5f, 1.0f, 0.5f};
    renderer->ClearBuffer(&rect, KyRenderer::kClearBackBuffer);
    D3DVIEWPORT9 viewport;
    renderer->GetD3DDevice()->GetViewport(&viewport);
    // Whatever the clear does to reach its rectangle, the viewport must cover the whole target
    // again afterwards, or later draws would be cut to the rectangle.
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 360u);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    // The simulating device cleared memory: read the back buffer.
    Ref<IDirect3DSurface9> back;
    renderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows lie Pitch bytes apart, which may be more than 640 * 4, so the offset must not be worked
    // out from the width.
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    };
    // The mask drops the top byte, leaving the colour alone. (319, 179) is the last pixel inside
    // the rectangle; (320, 179) and (319, 180) are the first outside it to the right and below, so
    // a rounding error of one pixel fails here.
    EXPECT_EQ(pixel(0, 0) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(pixel(319, 179) & 0xFFFFFF, 0x808080u);
    EXPECT_NE(pixel(320, 179) & 0xFFFFFF, 0x808080u);
    EXPECT_NE(pixel(319, 180) & 0xFFFFFF, 0x808080u);
    back->UnlockRect();
}

TEST_F(FrameTest, ALostDeviceSucceedsAtEverythingAndDoesNothing) {
    ASSERT_NE(Make(), nullptr);
    renderer->SetDeviceLost(true);
    // The log starts after the renderer is made, so the device calls of its creation are not held
    // against the lost frames.
    StartLog();
    EXPECT_TRUE(Frame(KyRenderer::kClearAll));
    // The second frame goes through ClearBuffer directly, a path the first frame's clear on
    // binding does not take from here.
    renderer->BeginFrame();
    renderer->BeginUsingDefaultRenderTargetGroup(0);
    renderer->ClearBuffer(nullptr, KyRenderer::kClearAll);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    // Each frame asks whether the device can be reset, and nothing else.
    for (const std::string& call : Calls()) EXPECT_EQ(call, "TestCooperativeLevel()");
}

TEST_F(FrameTest, GroupsValidateAgainstTheDevicesTargets) {
    // Set before Make, so that the renderer is created on a device with two targets.
    adapter.caps.NumSimultaneousRTs = 2;
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(KyRenderTargetGroup::Create(4, renderer), nullptr) << "four buffers on a two-target device";
    IDirect3DDevice9* device = renderer->GetD3DDevice();
    // Makes a square colour target and wraps it in a buffer. A failed wrap gives a null pointer,
    // which the assertion on the three buffers catches. The local surface reference ends with the
    // lambda, so the buffer has to keep what it needs.
    auto target = [device](UINT size) {
        Ref<IDirect3DSurface9> surface;
        device->CreateRenderTarget(size, size, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, surface.Out());
        KyDX9Direct3DBufferData* data = KyDX9Direct3DBufferData::Create(surface.Get(), nullptr);
        return KyPointer<Ky2DBuffer>(data != nullptr ? data->GetBuffer() : nullptr);
    };
    KyPointer<KyRenderTargetGroup> pair = KyRenderTargetGroup::Create(2, renderer);
    ASSERT_TRUE(pair);
    KyPointer<Ky2DBuffer> first = target(16), second = target(16), small = target(8);
    ASSERT_TRUE(first && second && small);
    pair->AttachBuffer(first, 0);
    pair->AttachBuffer(second, 1);
    EXPECT_TRUE(renderer->ValidateRenderTargetGroup(pair));
    // Attaching at an index that is taken replaces the buffer there: the pair is now 16x16 and
    // 8x8. The second buffer goes back in below, so that the depth buffer is the only thing the
    // next check changes.
    pair->AttachBuffer(small, 1);
    EXPECT_FALSE(renderer->ValidateRenderTargetGroup(pair)) << "sizes differ";
    pair->AttachBuffer(second, 1);
    // Colour buffers must match in size, but a depth buffer need only be at least as large as they
    // are, which is Direct3D 9's own rule.
    pair->AttachDepthStencilBuffer(renderer->GetDefaultDepthStencilBuffer());
    EXPECT_TRUE(renderer->ValidateRenderTargetGroup(pair)) << "a larger depth buffer suits";
    KyPointer<KyRenderTargetGroup> empty = KyRenderTargetGroup::Create(1, renderer);
    EXPECT_FALSE(renderer->ValidateRenderTargetGroup(empty)) << "a buffer without a surface";

    // Bound as two targets; binding again sends no SetRenderTarget.
    ASSERT_TRUE(renderer->BeginFrame());
    StartLog();
    ASSERT_TRUE(renderer->BeginUsingRenderTargetGroup(pair, 0));
    EXPECT_EQ(Starting(Calls(), "SetRenderTarget").size(), 2u);
    renderer->EndUsingRenderTargetGroup();
    // The log is restarted after the group was ended, so it holds the second bind alone. That bind
    // sends nothing for target 0 because ending a group leaves its targets set on the device.
    StartLog();
    ASSERT_TRUE(renderer->BeginUsingRenderTargetGroup(pair, 0));
    EXPECT_EQ(Starting(Calls(), "SetRenderTarget(0").size(), 0u);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
}

TEST_F(FrameTest, AFailedBindFallsBackToTheDefaultGroup) {
    ASSERT_NE(Make(), nullptr);
    IDirect3DDevice9* device = renderer->GetD3DDevice();
    Ref<IDirect3DSurface9> surface;
    device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, surface.Out());
    KyPointer<Ky2DBuffer> buffer = KyDX9Direct3DBufferData::Create(surface.Get(), nullptr)->GetBuffer();
    KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(1, renderer);
    group->AttachBuffer(buffer, 0);
    ASSERT_TRUE(renderer->BeginFrame());
    // Armed after BeginFrame, so that the group's own bind meets the failure.
    Sim()->InjectFailure("SetRenderTarget", D3DERR_INVALIDCALL);
    EXPECT_FALSE(renderer->BeginUsingRenderTargetGroup(group, 0));
    EXPECT_TRUE(reports.Has("Setting an output target failed. Resetting to default target."));
    // A failed bind returns false but still leaves a group current, the default one. The frame is
    // then ended without an EndUsingRenderTargetGroup for the failed bind.
    EXPECT_EQ(renderer->GetCurrentRenderTargetGroup(), renderer->GetDefaultRenderTargetGroup());
    renderer->EndFrame();
}

TEST_F(FrameTest, SwapChainGroupsLiveByWindowUntilDestroyed) {
    ASSERT_NE(Make(), nullptr);
    const auto window = static_cast<win32::WindowHandle>(77);
    ASSERT_TRUE(renderer->CreateSwapChainRenderTargetGroup(window));
    KyRenderTargetGroup* group = renderer->GetSwapChainRenderTargetGroup(window);
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group->GetDepthStencilBuffer(), nullptr);
    // Creating a group twice for one window succeeds and keeps the first group, as the equal
    // pointers show; callers need not ask first whether it exists.
    EXPECT_TRUE(renderer->CreateSwapChainRenderTargetGroup(window)) << "already there";
    EXPECT_EQ(renderer->GetSwapChainRenderTargetGroup(window), group);
    // Bound: it stays, with the error.
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingRenderTargetGroup(group, 0));
    renderer->DestroySwapChainRenderTargetGroup(window);
    EXPECT_TRUE(reports.Has("destroying swap chain that is a current render target"));
    EXPECT_EQ(renderer->GetSwapChainRenderTargetGroup(window), group);
    StartLog();
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    // The default group was not bound in this frame, so chain 0 is not presented: the window's
    // chain, number 1, is the only one.
    EXPECT_EQ(Starting(Calls(), "Present"), (std::vector<std::string>{"Present(1)"}));
    // The group is no longer current, so the same call now removes it. The raw pointer taken above
    // must not be used from here on.
    renderer->DestroySwapChainRenderTargetGroup(window);
    EXPECT_EQ(renderer->GetSwapChainRenderTargetGroup(window), nullptr);
    // No window stands for the default group, which can be looked up this way but not destroyed.
    renderer->DestroySwapChainRenderTargetGroup(win32::kNoWindow);
    EXPECT_NE(renderer->GetSwapChainRenderTargetGroup(win32::kNoWindow), nullptr) << "the default group stays";
}

// A device object that writes its kind into a shared list when released.
class Recorded : public IUnknown {
public:
    // The list is borrowed and must outlive the object.
    Recorded(std::vector<int>* order, int kind) : order_(order), kind_(kind) {}
    ULONG Release() override {
        // The kind is noted before the base call, since that call may delete the object and its
        // members with it.
        order_->push_back(kind_);
        return IUnknown::Release();
    }

private:
    std::vector<int>* order_;
    int kind_;
};

TEST_F(FrameTest, AWorkersReleasesWaitForTheNextFrameAndGoByKind) {
    ASSERT_NE(Make(), nullptr);
    std::vector<int> order;
    // The worker hands over the kinds from the highest down to 0. The expected order 0 to 6 is the
    // exact reverse, so it cannot come from a plain queue: the release has to sort by kind.
    std::thread worker([&order] {
        for (int kind = KyDX9Direct3D::kReleaseKindCount - 1; kind >= 0; --kind)
            KyDX9Renderer::ReleaseResource(new Recorded(&order, kind), static_cast<KyDX9Direct3D::ReleaseKind>(kind));
    });
    // The list has no lock, so the worker must be finished before the test reads it. After the
    // join all seven objects have also been handed over.
    worker.join();
    EXPECT_TRUE(order.empty()) << "not released on the worker";
    ASSERT_TRUE(renderer->BeginFrame());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    renderer->EndFrame();
    // On the device thread a release is at once.
    KyDX9Renderer::ReleaseResource(new Recorded(&order, 9), KyDX9Direct3D::kReleaseOther);
    // 9 is just a mark in the list, not a release kind; it shows up without another frame being
    // started.
    EXPECT_EQ(order.back(), 9);
}

}  // namespace
