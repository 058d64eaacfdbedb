// A clear's rectangle in pixels on the GL device, headless: the fractions
// (y upward) land on exactly the pixels they name.
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"

namespace {

using namespace gpu;

class GlClearTest : public dx9test::DX9Test {};

TEST_F(GlClearTest, TheTopLeftQuarterOf640x360ClearsExactly) {
    DeviceChoice choice;
    choice.kind = DeviceKind::GL;
    // The choice has to be in place before Create, which makes the device.
    KyDX9Direct3D::SetDeviceChoice(choice);
    renderer = KyDX9Renderer::Create(Windowed(640, 360));
    ASSERT_TRUE(renderer) << KyDX9Direct3D::GetLastFailure();
    ASSERT_TRUE(renderer->BeginFrame());
    // The whole target is cleared to black first and the quarter to red afterwards, so every pixel
    // has one known value.
    renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    renderer->SetBackgroundColor(KyColorA{1.0f, 0.0f, 0.0f, 1.0f});
    // Left 0 and right 0.5 of 640 give columns 0 to 319; top 1.0 and bottom 0.5, counted upward,
    // give rows 0 to 179.
    const KyRect quarter{0.0f, 0.5f, 1.0f, 0.5f};
    renderer->ClearBuffer(&quarter, KyRenderer::kClearBackBuffer);
    renderer->EndUsingRenderTargetGroup();
    ASSERT_TRUE(renderer->EndFrame());

    IDirect3DDevice9* device = renderer->GetD3DDevice();
    Ref<IDirect3DSurface9> back, copy;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // GetRenderTargetData needs a system-memory surface of the same size and format, hence the
    // format taken from the back buffer.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(640, 360, desc.Format, D3DPOOL_SYSTEMMEM, copy.Out()), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Wrong pixels are counted, so a bad clear gives one failure and not up to 230400.
    uint32_t wrong = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint32_t texel =
                *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
            const uint32_t want = x < 320 && y < 180 ? 0xFF0000u : 0x000000u;
            if ((texel & 0xFFFFFF) != want) ++wrong;
        }
    }
    copy->UnlockRect();
    EXPECT_EQ(wrong, 0u);
    // Presented last, because a present may discard the back buffer's contents.
    renderer->DisplayFrame();
}

}  // namespace
