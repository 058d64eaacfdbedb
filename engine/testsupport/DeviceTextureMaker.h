// DeviceTextureMaker: puts a recording renderer's textures and buffers on a
// graphics device of the device layer. Source textures and cubes become
// managed textures whose levels are filled from the texels the renderer
// chose (32-bit BGRA or DXT blocks); rendered textures and cubes become
// render-target textures whose level-0 surfaces their buffers hold; depth
// buffers become D24S8 surfaces. Tests read the device objects back.
#pragma once

#include "engine/testsupport/RecordingRenderer.h"
#include "platform/gpu/D3D9Device.h"

namespace kytest {

// A texture's device object.
class DeviceTextureData : public KyTextureRendererData {
public:
    explicit DeviceTextureData(gpu::IDirect3DBaseTexture9* texture) : m_texture(gpu::Ref<gpu::IDirect3DBaseTexture9>::Share(texture)) {}
    gpu::IDirect3DBaseTexture9* GetDeviceTexture() const { return m_texture.Get(); }

private:
    gpu::Ref<gpu::IDirect3DBaseTexture9> m_texture;
};

// A buffer's device surface.
class DeviceSurfaceData : public Ky2DBuffer::RendererData {
public:
    DeviceSurfaceData(gpu::IDirect3DSurface9* surface, const KyPixelFormat* format, uint32_t multisample)
        : RendererData(format, multisample), m_surface(gpu::Ref<gpu::IDirect3DSurface9>::Share(surface)) {}
    gpu::IDirect3DSurface9* GetSurface() const { return m_surface.Get(); }

private:
    gpu::Ref<gpu::IDirect3DSurface9> m_surface;
};

class DeviceTextureMaker : public TextureMaker {
public:
    explicit DeviceTextureMaker(gpu::IDirect3DDevice9* device)
        : m_device(gpu::Ref<gpu::IDirect3DDevice9>::Share(device)) {}

    KyTextureRendererData* MakeTexture(KyTexture* texture, KyPixelData& texels, bool cube) override;
    KyTextureRendererData* MakeRenderedTexture(KyTexture* texture, uint32_t width, uint32_t height,
                                               const KyPixelFormat* format, uint32_t multisample,
                                               Ky2DBuffer* const* buffers, uint32_t faces) override;
    Ky2DBuffer::RendererData* MakeDepthStencil(uint32_t width, uint32_t height, const KyPixelFormat* format,
                                               uint32_t multisample) override;

    // The device format of pixel data the renderer uploads; D3DFMT_UNKNOWN
    // for any other.
    static gpu::D3DFORMAT DeviceFormat(const KyPixelFormat& format);

private:
    gpu::Ref<gpu::IDirect3DDevice9> m_device;
};

}  // namespace kytest
