// The display-ratio adjuster's device part on the Direct3D 9 renderer.
#include "Application/Win32/session/music/SessionDisplayRatioDevice.h"

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "platform/window/Window.h"

namespace {

// Gives the display-ratio adjuster its window sizes and a spare surface through which the finished
// picture is squeezed. The renderer, device and back buffer are looked up anew on each call, so a
// missing one makes that call fail or do nothing. Only the spare surface is kept between calls:
// CreateSurface makes it in the back buffer's size, HasSurface tells whether it still fits, and
// Squeeze draws through it.
KyDX9Renderer* RatioRenderer() { return dynamic_cast<KyDX9Renderer*>(KyRenderer::GetRenderer()); }

gpu::IDirect3DDevice9* RatioDevice() {
    KyDX9Renderer* renderer = RatioRenderer();
    return renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
}

// The caller owns the returned reference and should hold it only briefly, as Direct3D 9 refuses to
// reset a device while its back buffer is still referenced. Empty when there is no device or the
// call fails.
gpu::Ref<gpu::IDirect3DSurface9> BackBuffer(gpu::IDirect3DDevice9* device) {
    gpu::Ref<gpu::IDirect3DSurface9> back;
    if (device == nullptr || gpu::FAILED(device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out())))
        back.Reset();
    return back;
}

}  // namespace

TQSessionDisplayRatioDevice& TQSessionDisplayRatioDevice::Get() {
    static TQSessionDisplayRatioDevice device;
    return device;
}

void TQSessionDisplayRatioDevice::AddResetNotification(ResetNotification notification, void* data) {
    if (KyDX9Renderer* renderer = RatioRenderer()) renderer->AddResetNotification(notification, data);
}

void TQSessionDisplayRatioDevice::RemoveResetNotification(ResetNotification notification) {
    if (KyDX9Renderer* renderer = RatioRenderer()) renderer->RemoveResetNotification(notification);
}

bool TQSessionDisplayRatioDevice::GetClientSize(uint32_t& width, uint32_t& height) {
    KyDX9Renderer* renderer = RatioRenderer();
    win32::Rect client;
    if (renderer == nullptr || !win32::GetClientRect(renderer->GetCreationParameters().m_hDeviceWindow, &client))
        return false;
    // Negative extents become 0 before the cast to unsigned. An empty client area still returns
    // true, so callers must be ready for a size of 0.
    width = client.Width() > 0 ? static_cast<uint32_t>(client.Width()) : 0;
    height = client.Height() > 0 ? static_cast<uint32_t>(client.Height()) : 0;
    return true;
}

float TQSessionDisplayRatioDevice::GetDesktopAspect() {
    KyDX9Renderer* renderer = RatioRenderer();
    win32::Rect outer;
    if (renderer == nullptr || !win32::GetWindowRect(renderer->GetCreationParameters().m_hDeviceWindow, &outer))
        return 0.0f;
    // Measured on the device window's outer rectangle, frame included: 1920 by 1080 gives about
    // 1.78. 0 means that no ratio is known, and the test also keeps the division off a zero
    // height.
    return outer.Width() > 0 && outer.Height() > 0 ? float(outer.Width()) / float(outer.Height()) : 0.0f;
}

bool TQSessionDisplayRatioDevice::IsFullscreen() {
    KyDX9Renderer* renderer = RatioRenderer();
    return renderer != nullptr && (renderer->GetCreationParameters().m_uiFlags & KyDX9Renderer::kFlagFullscreen) != 0;
}

bool TQSessionDisplayRatioDevice::GetBackBufferSize(uint32_t& width, uint32_t& height) {
    gpu::Ref<gpu::IDirect3DSurface9> back = BackBuffer(RatioDevice());
    gpu::D3DSURFACE_DESC desc;
    if (!back || gpu::FAILED(back->GetDesc(&desc))) return false;
    width = desc.Width;
    height = desc.Height;
    return true;
}

bool TQSessionDisplayRatioDevice::CreateSurface() {
    // The old surface goes first, so a failure further down leaves none rather than one of an
    // outdated size.
    m_spSurface.Reset();
    gpu::IDirect3DDevice9* device = RatioDevice();
    gpu::Ref<gpu::IDirect3DSurface9> back = BackBuffer(device);
    gpu::D3DSURFACE_DESC desc;
    if (!back || gpu::FAILED(back->GetDesc(&desc))) return false;
    gpu::Ref<gpu::IDirect3DSurface9> surface;
    if (gpu::FAILED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, gpu::D3DMULTISAMPLE_NONE, 0,
                                               gpu::FALSE, surface.Out())) ||
        !surface)
        return false;
    // A new render target's contents are undefined, so it starts as opaque black; the parts
    // Squeeze leaves uncovered show this colour.
    device->ColorFill(surface.Get(), nullptr, 0xFF000000u);
    m_spSurface = surface;
    return true;
}

// The surface lives in the default pool, so it has to be released before the device can be reset.
void TQSessionDisplayRatioDevice::ReleaseSurface() { m_spSurface.Reset(); }

// A surface of another size than the back buffer counts as none: one made at 1280 by 720 is
// refused once the buffer is 1920 by 1080. The format is not compared.
bool TQSessionDisplayRatioDevice::HasSurface() {
    if (!m_spSurface) return false;
    uint32_t width = 0, height = 0;
    gpu::D3DSURFACE_DESC own;
    return GetBackBufferSize(width, height) && gpu::SUCCEEDED(m_spSurface->GetDesc(&own)) && own.Width == width &&
           own.Height == height;
}

bool TQSessionDisplayRatioDevice::FillSurfaceBlack() {
    gpu::IDirect3DDevice9* device = RatioDevice();
    return device != nullptr && m_spSurface &&
           gpu::SUCCEEDED(device->ColorFill(m_spSurface.Get(), nullptr, 0xFF000000u));
}

void TQSessionDisplayRatioDevice::Squeeze(const TQDisplayRatioRect& picture) {
    gpu::IDirect3DDevice9* device = RatioDevice();
    gpu::Ref<gpu::IDirect3DSurface9> back = BackBuffer(device);
    // A back buffer can only come from a device, so this test covers a null device too.
    if (!back || !m_spSurface) return;
    const gpu::RECT into{picture.left, picture.top, picture.right, picture.bottom};
    // Shrinks the whole frame into the picture rectangle. With a 1920 by 1080 buffer and a picture
    // from 240 to 1680 across, 240 pixels on each side keep what the surface held before, which is
    // black after a fill.
    device->StretchRect(back.Get(), nullptr, m_spSurface.Get(), &into, gpu::D3DTEXF_LINEAR);
    // Copies everything back, bars included. Both surfaces are meant to have the same size, so no
    // filter is needed.
    device->StretchRect(m_spSurface.Get(), nullptr, back.Get(), nullptr, gpu::D3DTEXF_NONE);
}
