// The post-effect targets' device part on the Direct3D 9 renderer.
#include "Application/Win32/session/music/SessionPostEffectDevice.h"

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/render/KyRenderedTexture.h"

namespace {

// The cast gives null when the current renderer is not the Direct3D 9 one, and also when there is
// no renderer at all. The methods below fetch it afresh on each call and test the result, so none
// of them keeps a renderer pointer that could go stale.
KyDX9Renderer* Renderer() { return dynamic_cast<KyDX9Renderer*>(KyRenderer::GetRenderer()); }

}  // namespace

TQSessionPostEffectDevice& TQSessionPostEffectDevice::Get() {
    static TQSessionPostEffectDevice device;
    return device;
}

void TQSessionPostEffectDevice::AddResetNotification(ResetNotification notification, void* data) {
    if (KyDX9Renderer* renderer = Renderer()) renderer->AddResetNotification(notification, data);
}

void TQSessionPostEffectDevice::RemoveResetNotification(ResetNotification notification) {
    if (KyDX9Renderer* renderer = Renderer()) renderer->RemoveResetNotification(notification);
}

// Makes a multisampled surface with the size and format of the texture's own surface and wraps it
// in a new buffer. The texture must be a rendered texture whose buffer already has Direct3D 9 data
// with a surface; otherwise, or when a step fails, the result is null.
KyPointer<Ky2DBuffer> TQSessionPostEffectDevice::CreateMultisampledBuffer(KyTexture* texture, uint32_t multisample) {
    KyDX9Renderer* renderer = Renderer();
    auto* rendered = dynamic_cast<KyRenderedTexture*>(texture);
    Ky2DBuffer* own = rendered != nullptr ? rendered->GetBuffer() : nullptr;
    auto* ownData = own != nullptr ? dynamic_cast<KyDX92DBufferData*>(own->GetRendererData()) : nullptr;
    gpu::IDirect3DDevice9* device = renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
    gpu::D3DSURFACE_DESC desc;
    if (ownData == nullptr || ownData->GetSurface() == nullptr || device == nullptr ||
        gpu::FAILED(ownData->GetSurface()->GetDesc(&desc)))
        return nullptr;
    // Two values are packed into multisample: bits 8 to 15 hold the sample count, the low byte the
    // quality level. 0x0402 asks for 4 samples at quality 2; a count above 16 has no type of its
    // own and becomes the non-maskable type.
    const uint32_t samples = (multisample >> 8) & 0xFF;
    const auto type = samples <= 16 ? static_cast<gpu::D3DMULTISAMPLE_TYPE>(samples) : gpu::D3DMULTISAMPLE_NONMASKABLE;
    gpu::IDirect3DSurface9* surface = nullptr;
    if (gpu::FAILED(
            device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, type, multisample & 0xFF, gpu::FALSE, &surface)))
        return nullptr;
    KyPointer<Ky2DBuffer> buffer = Ky2DBuffer::Create(desc.Width, desc.Height);
    KyPointer<KyDX9Direct3DBufferData> data = buffer ? KyDX9Direct3DBufferData::Create(surface, buffer) : nullptr;
    // CreateRenderTarget handed over one reference. It is given up here whether or not the buffer
    // data was made, so neither outcome leaks the surface.
    surface->Release();
    return data ? buffer : nullptr;
}

void TQSessionPostEffectDevice::SetDepthLessEqual() {
    if (KyDX9Renderer* renderer = Renderer())
        if (KyDX9RenderState* state = renderer->GetRenderState())
            state->SetRenderState(gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
}
