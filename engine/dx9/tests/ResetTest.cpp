// The lost device and its reset on the simulating device: notifications,
// failed resets retried, Recreate2's three answers, what is made again,
// and the locks and failures of a reset that goes wrong half-way.
#include <thread>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/dx9/tests/KyDX9TextureTestSupport.h"
#include "engine/main/render/KyDynamicTexture.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "tov/System/PreciseTimer.h"

namespace {

using namespace gpu;
using dx9test::Starting;
using dx9test::TextureTest;
using E = KyDataStreamElement;

// Both callbacks reach one Counts through their void pointer. failAfter affects the call after a
// reset; the call before it still succeeds.
struct Counts {
    uint32_t lost = 0, before = 0, after = 0;
    bool failAfter = false;
};

// A free function, because the renderer is given its address and later finds or removes the entry
// by that same address.
bool OnLost(void* data) {
    ++static_cast<Counts*>(data)->lost;
    return true;
}

// Registered once but called on both sides of a reset, with true before and false after. The
// conditional picks which counter is incremented, and the count goes up before the answer is
// worked out, so a call that fails through failAfter is still counted in after.
bool OnReset(bool beforeReset, void* data) {
    auto* counts = static_cast<Counts*>(data);
    ++(beforeReset ? counts->before : counts->after);
    return beforeReset || !counts->failAfter;
}

class ResetTest : public TextureTest {
protected:
    // EndFrame and DisplayFrame run even when BeginFrame refused, so a failed frame is still
    // closed. DisplayFrame stands to the left of the && for the same reason: with begun first, a
    // false would skip it, and with it whatever the renderer does at display time.
    bool Frame() {
        const bool begun = renderer->BeginFrame();
        renderer->EndFrame();
        return renderer->DisplayFrame() && begun;
    }
    // The fixture's own counts is passed by address, so the object must stay in place for as long
    // as the renderer may call back. Tests that want a failing callback can set failAfter after
    // this call, since the flag is read at the time of the notification.
    void Listen() {
        renderer->AddLostDeviceNotification(&OnLost, &counts);
        renderer->AddResetNotification(&OnReset, &counts);
    }
    // Three separate locks are looked at, since a path that leaves a reset early may free one and
    // keep another. Zero on all of them means that takes and releases were paired.
    bool RendererLocksFree() const {
        return renderer->GetRendererLockDepth() == 0 &&
               renderer->GetSourceTextureLock().GetLockCount() == 0 &&
               renderer->GetResetLock().GetLockCount() == 0;
    }
    Counts counts;
};

// The loss is announced on the change of state, not per frame: three frames give one notification.
// Frame also answers true throughout, so a caller cannot learn of a lost device from a failing
// frame; it has to listen or ask IsDeviceLost.
TEST_F(ResetTest, ALostDeviceNotifiesOnceAndFramesSucceedWithoutDrawing) {
    ASSERT_NE(Make(), nullptr);
    Listen();
    // D3DERR_DEVICELOST means the device is gone and cannot be reset yet. D3DERR_DEVICENOTRESET,
    // used in the tests below, means that a Reset may now be tried.
    Sim()->SetCooperativeLevel(D3DERR_DEVICELOST);
    StartLog();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame());
    EXPECT_EQ(counts.lost, 1u);
    EXPECT_TRUE(Starting(Calls(), "BeginScene").empty());
    // The result is a position in the list, so 0 is a hit and a miss is -1; it must not be tested
    // as a truth value. Removing the entry twice gives true, then false.
    EXPECT_EQ(renderer->FindLostDeviceNotification(&OnLost), 0);
    EXPECT_TRUE(renderer->RemoveLostDeviceNotification(&OnLost));
    EXPECT_FALSE(renderer->RemoveLostDeviceNotification(&OnLost));
    EXPECT_EQ(renderer->FindLostDeviceNotification(&OnLost), -1);
}

// Resources are released before the first attempt and stay released while attempts fail. With the
// results lost, lost, OK over three frames, before stays at 1, after goes from 0 to 1 on the third
// frame, and the reset count ends at 1 because failed attempts are not counted.
TEST_F(ResetTest, AFailedResetIsRetriedEveryFrameWithoutReleasingAgain) {
    ASSERT_NE(Make(), nullptr);
    Listen();
    Sim()->SetCooperativeLevel(D3DERR_DEVICELOST);
    // One frame in the lost state lets the renderer notice the loss before a reset becomes
    // possible.
    Frame();
    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    // One result is used up per Reset call: the next two frames take the two failures and the
    // third frame takes D3D_OK.
    Sim()->ScriptResetResults({D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3D_OK});
    Frame();
    Frame();
    EXPECT_EQ(counts.before, 1u) << "released once";
    EXPECT_EQ(counts.after, 0u);
    EXPECT_FALSE(KyDX9Renderer::GetResourcesInPlace());
    EXPECT_TRUE(reports.Has("Device Reset FAILED! result=D3DERR_DEVICELOST"));
    // The depth is 1 after two failed attempts, not 2, so a retry does not take the lock again.
    // Taking it per attempt would leave it held after the one release that follows success.
    EXPECT_EQ(renderer->GetRendererLockDepth(), 1) << "held while released";
    Sim()->SetCooperativeLevel(D3D_OK);  // what a successful Reset leaves
    // This is the level the next frame sees, and it is what makes that frame try the third reset.
    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    Frame();
    EXPECT_EQ(counts.before, 1u);
    EXPECT_EQ(counts.after, 1u);
    EXPECT_EQ(renderer->GetResetCount(), 1u);
    EXPECT_TRUE(KyDX9Renderer::GetResourcesInPlace());
    EXPECT_FALSE(renderer->IsDeviceLost());
    EXPECT_TRUE(RendererLocksFree());
    // The log starts anew here, so the single BeginScene counted below belongs to the frame that
    // follows and not to the recovery.
    StartLog();
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Starting(Calls(), "BeginScene").size(), 1u) << "drawing again";
}

// Failed, restored and applied are told apart by how many Resets succeed: a refused mode never
// reaches the device, a first failure is followed by a second Reset with the old settings, and a
// first success ends the matter. The locks must be free after the restored and the applied answer
// alike.
TEST_F(ResetTest, Recreate2AnswersFailedRestoredOrApplied) {
    // No 16-bit display modes.
    std::erase_if(adapter.modes,
                  [](const D3DDISPLAYMODE& mode) { return mode.Format == D3DFMT_R5G6B5; });
    ASSERT_NE(Make(), nullptr);
    // Held by value, so the comparison below is with the settings as they were and not with the
    // renderer's current ones.
    const D3DPRESENT_PARAMETERS before = renderer->GetPresentParameters();
    StartLog();
    // No such full-screen mode: nothing reaches the device.
    EXPECT_EQ(renderer->Recreate2(1234, 777, KyDX9Renderer::kFlagFullscreen, win32::kNoWindow, 4, 0,
                                  0, 0, 0, 1, 0),
              KyDX9Renderer::kRecreateFailed);
    EXPECT_TRUE(Starting(Calls(), "Reset").empty());
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, before.BackBufferWidth);
    EXPECT_TRUE(reports.Has("InitializePresentParams FAILED"));
    // The new settings fail, the old come back.
    Sim()->ScriptResetResults({D3DERR_INVALIDCALL, D3D_OK});
    EXPECT_EQ(renderer->Recreate2(128, 96, KyDX9Renderer::kFlagStencil, win32::kNoWindow, 0, 0, 0,
                                  0, 0, 1, 0),
              KyDX9Renderer::kRecreateRestored);
    // The creation parameters are rolled back along with the present parameters: both say 64, not
    // the 128 that was asked for. If just one were restored, a later reset would work from a size
    // the device does not have.
    EXPECT_EQ(renderer->GetCreationParameters().m_uiWidth, 64u);
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, 64u);
    EXPECT_TRUE(RendererLocksFree());
    // Both fail.
    Sim()->ScriptResetResults({D3DERR_INVALIDCALL, D3DERR_INVALIDCALL});
    // The answer is the same as for the mode refused above, though here two Resets were tried. The
    // report is what tells the two cases apart.
    EXPECT_EQ(renderer->Recreate2(128, 96, KyDX9Renderer::kFlagStencil, win32::kNoWindow, 0, 0, 0,
                                  0, 0, 1, 0),
              KyDX9Renderer::kRecreateFailed);
    EXPECT_TRUE(reports.Has("Could not recover original presentation parameters"));
    // And in force.
    Sim()->ScriptResetResults({});
    // With no results queued the simulated Reset succeeds. The call also shows that a renderer
    // whose recovery failed a moment ago can still be brought back by a later Recreate2.
    EXPECT_EQ(renderer->Recreate2(128, 96, KyDX9Renderer::kFlagStencil, win32::kNoWindow, 0, 0, 0,
                                  0, 0, 1, 0),
              KyDX9Renderer::kRecreateApplied);
    EXPECT_EQ(renderer->GetCreationParameters().m_uiWidth, 128u);
    // Fetched after the reset, since the buffer has to describe the new 128 x 96 surface.
    Ky2DBuffer* back = renderer->GetDefaultBackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 128u);
    EXPECT_EQ(back->GetHeight(), 96u);
    EXPECT_TRUE(RendererLocksFree());
}

// Direct3D 9 keeps render targets and dynamic textures in memory that does not survive a Reset, so
// their renderer data must be dropped before it and made after it, while the engine objects stay
// the same. The target is painted red first, so texels carried over would show.
TEST_F(ResetTest, TargetsComeBackEmptyAndPerFrameStreamsGetNewBuffers) {
    ASSERT_NE(Make(), nullptr);
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(16, 16, renderer);
    KyPointer<KyDynamicTexture> dynamic = KyDynamicTexture::Create(8, 8, renderer);
    ASSERT_TRUE(target && dynamic);
    KyPointer<KyDataStream> stream = KyDataStream::CreateSingleElementStream(
        E::F_FLOAT32_4, 4, KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ,
        KyDataStream::USAGE_VERTEX, nullptr, true);
    auto* perFrame = KyDynamicCast<KyDX9DataStream>(stream.Get());
    ASSERT_NE(perFrame, nullptr);
    // The buffer is asked for here, before the reset, so there is one for the reset to take away.
    perFrame->DX9Allocate();
    ASSERT_NE(perFrame->GetVertexBuffer(), nullptr);
    // Belongs to the data made before the reset. After Recreate it must not be used; the test
    // fetches the new one into made.
    auto* data = static_cast<KyDX92DBufferData*>(target->GetBuffer()->GetRendererData());
    ASSERT_EQ(renderer->GetD3DDevice()->ColorFill(data->GetSurface(), nullptr, 0xFFFF0000), D3D_OK);
    // Kept for comparing addresses and never read through, as the object behind it is replaced by
    // the reset.
    const KyTextureRendererData* oldTarget = target->GetRendererData();

    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(renderer->Recreate());
    EXPECT_NE(target->GetRendererData(), nullptr);
    EXPECT_NE(target->GetRendererData(), oldTarget) << "made again";
    EXPECT_NE(dynamic->GetRendererData(), nullptr);
    // Still one of each: making the data again must not enter a texture in the renderer's lists a
    // second time.
    EXPECT_EQ(renderer->GetRenderedTextureCount(), 1u);
    EXPECT_EQ(renderer->GetDynamicTextureCount(), 1u);
    EXPECT_NE(perFrame->GetVertexBuffer(), nullptr) << "its owner rewrites it";
    // Empty: the new target's texels were never written.
    auto* made = static_cast<KyDX92DBufferData*>(target->GetBuffer()->GetRendererData());
    // A render target normally cannot be locked, so GetRenderTargetData copies it to a system
    // memory surface. That surface has to match the target in size and format or the copy is
    // refused, hence the format is taken from the buffer's hint when it has one.
    Ref<IDirect3DSurface9> copy;
    ASSERT_EQ(renderer->GetD3DDevice()->CreateOffscreenPlainSurface(
                  16, 16,
                  made->GetFormat().m_rendererHint > 0
                      ? static_cast<D3DFORMAT>(made->GetFormat().m_rendererHint)
                      : D3DFMT_A8R8G8B8,
                  D3DPOOL_SYSTEMMEM, copy.Out()),
              D3D_OK);
    ASSERT_EQ(renderer->GetD3DDevice()->GetRenderTargetData(made->GetSurface(), copy.Get()),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // One texel is enough, because the ColorFill above had no rectangle and covered the whole
    // surface.
    EXPECT_NE(*static_cast<const uint32_t*>(locked.pBits), 0xFFFF0000u);
    copy->UnlockRect();
}

TEST_F(ResetTest, EveryStateTheRendererKeepsIsTheDevicesAfterAResetToAnotherSize) {
    ASSERT_NE(Make(), nullptr);
    KyDX9RenderState* state = renderer->GetRenderState();
    ASSERT_NE(state, nullptr);
    // States a frame leaves behind, through the cache.
    state->SetRenderState(D3DRS_FOGENABLE, 1);
    state->SetRenderState(D3DRS_FOGCOLOR, 0xFF4D5980);
    state->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF7EC497);
    state->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    state->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // The size differs from the one in use, so the full reset path runs. A Reset puts the device's
    // states back to their defaults, which is how cache and device could drift apart.
    ASSERT_EQ(renderer->Recreate2(96, 54, KyDX9Renderer::kFlagStencil, win32::kNoWindow, 0, 0, 0, 0, 0, 1, 0),
              KyDX9Renderer::kRecreateApplied);
    IDirect3DDevice9* device = renderer->GetD3DDevice();
    // The cache skips a value it believes the device holds: each one it
    // holds must be the device's, or a state is lost at the new size.
    uint32_t compared = 0;
    // Every number is tried and those the device refuses are skipped, so no list of valid states
    // has to be kept here.
    for (uint32_t type = 0; type < 256; ++type) {
        DWORD value = 0;
        const auto kind = static_cast<D3DRENDERSTATETYPE>(type);
        if (FAILED(device->GetRenderState(kind, &value))) continue;
        EXPECT_EQ(state->GetRenderState(kind), value) << "render state " << type;
        ++compared;
    }
    // Stage states and sampler states are numbered from 1 in Direct3D 9, so both loops below start
    // there; the count constants are exclusive upper bounds.
    for (uint32_t stage = 0; stage < renderer->GetTextureBlendStageCount(); ++stage)
        for (uint32_t type = 1; type < KyDX9RenderState::kStageStateCount; ++type) {
            DWORD value = 0;
            const auto kind = static_cast<D3DTEXTURESTAGESTATETYPE>(type);
            if (FAILED(device->GetTextureStageState(stage, kind, &value))) continue;
            EXPECT_EQ(state->GetTextureStageState(stage, kind), value) << "stage " << stage << " state " << type;
            ++compared;
        }
    for (uint32_t sampler = 0; sampler < renderer->GetSamplerCount(); ++sampler)
        for (uint32_t type = 1; type < KyDX9RenderState::kSamplerStateCount; ++type) {
            DWORD value = 0;
            const auto kind = static_cast<D3DSAMPLERSTATETYPE>(type);
            if (FAILED(device->GetSamplerState(sampler, kind, &value))) continue;
            EXPECT_EQ(state->GetSamplerState(sampler, kind), value) << "sampler " << sampler << " state " << type;
            ++compared;
        }
    // Guards against an empty pass: if the device refused every query, the loops would compare
    // nothing and still succeed.
    EXPECT_GT(compared, 300u);
}

// The device itself was reset here, yet Recreate answers false because a listener failed. That
// early way out must still release the locks taken for the reset.
TEST_F(ResetTest, ANotificationFailingAfterTheResetLeavesNoLockHeld) {
    ASSERT_NE(Make(), nullptr);
    Listen();
    counts.failAfter = true;
    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_FALSE(renderer->Recreate());
    EXPECT_TRUE(reports.Has("Reset notification function failed after device reset"));
    EXPECT_TRUE(RendererLocksFree());
    // Another thread can take the renderer's locks at once.
    bool locked = false;
    // Asked from another thread, because a lock that may be taken again by its holder would let
    // the test's own thread in even if it were still held. The join comes before locked is read,
    // so the two threads never touch it at once.
    std::thread([&] {
        locked = renderer->GetSourceTextureLock().TryLock();
        if (locked) renderer->GetSourceTextureLock().Unlock();
    }).join();
    EXPECT_TRUE(locked);
}

TEST_F(ResetTest, ARendererThatCannotDescribeTheResetDeviceStillTellsItsListenersTheResetIsOver) {
    ASSERT_NE(Make(), nullptr);
    Listen();
    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    // Injected after Make, so creating the renderer is not affected; the failure meets the query
    // that follows the reset.
    Sim()->InjectFailure("GetDeviceCaps", D3DERR_DEVICELOST);
    // The device was reset and draws again: a listener that let its
    // resources go must hear it, or it never makes them again.
    EXPECT_TRUE(renderer->Recreate());
    EXPECT_TRUE(reports.Has("InitializeRendererFromDevice failed after device reset"));
    EXPECT_EQ(counts.before, 1u);
    EXPECT_EQ(counts.after, 1u);
    EXPECT_EQ(renderer->GetResetCount(), 1u);
    EXPECT_FALSE(renderer->IsDeviceLost());
    EXPECT_TRUE(RendererLocksFree());
}

// The task system's answer: still busy, while the clock runs a second per
// question.
uint32_t BusyForever() {
    // A wait for zero tasks would never end on the answer 1. Moving the clock lets the wait reach
    // its time limit after a few questions, without real time passing.
    tov::SetCurrentTimeInSec(static_cast<float>(tov::GetCurrentTimeInSec() + 1.0));
    return 1;
}

// The wait for tasks is bounded: once it runs out the reset is reported and carried through, with
// each side of the notification called once and the target made again. Frame still answers true.
TEST_F(ResetTest, StreamTasksStillRunningAfterTheWaitDoNotPutTheResetOff) {
    ASSERT_NE(Make(), nullptr);
    Listen();
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(16, 16, renderer);
    const KyTextureRendererData* data = target->GetRendererData();
    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    // Tasks always in flight: the reset says so after the wait and goes on.
    KyDX9Renderer::SetTaskActivityQuery(&BusyForever);
    EXPECT_TRUE(Frame());
    // The query is set on the class and not on this renderer, so leaving it would carry it into
    // later tests and keep moving their clock.
    KyDX9Renderer::SetTaskActivityQuery(nullptr);
    EXPECT_TRUE(reports.Has(
        "Sluiceway taking longer than two second to complete its set of currently active "
        "task. Now attempting to restore the D3D device while Sluiceway is active"));
    EXPECT_EQ(counts.before, 1u);
    EXPECT_EQ(counts.after, 1u);
    EXPECT_EQ(renderer->GetResetCount(), 1u);
    EXPECT_NE(target->GetRendererData(), nullptr);
    EXPECT_NE(target->GetRendererData(), data) << "made again by the reset";
    EXPECT_TRUE(KyDX9Renderer::GetResourcesInPlace());
    EXPECT_TRUE(RendererLocksFree());
}

}  // namespace
