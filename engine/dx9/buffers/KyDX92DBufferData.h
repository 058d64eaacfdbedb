// What a 2D buffer of the engine is on this renderer: a device surface plus
// what binding, presenting and re-creating it needs. The family:
//
//   KyDX92DBufferData                      a surface (the base)
//     KyDX9TextureBufferData               level 0 of a texture (or a cube face)
//     KyDX9Direct3DBufferData              a surface handed in from outside
//     KyDX9OnscreenBufferData              presentable (no instances of its own)
//       KyDX9ImplicitBufferData            the device's back buffer 0
//       KyDX9SwapChainBufferData           back buffer 0 of an additional swap chain
//     KyDX9DepthStencilBufferData          a depth/stencil surface
//       KyDX9ImplicitDepthStencilBufferData    the device's automatic one
//       KyDX9SwapChainDepthStencilBufferData   made for a swap chain
//       KyDX9AdditionalDepthStencilBufferData  made for an engine depth buffer
//
// Also here: the bound-target table, the surfaces bound as render targets
// 0 .. 3 and as the depth/stencil surface, so that binding one again makes
// no device call.
//
// Threads: creation, binding and re-creation on the device thread; device
// objects are let go through the deferred release, so data may be
// destroyed on any thread.
#pragma once

#include <cstdint>

#include "engine/main/render/Ky2DBuffer.h"
#include "platform/gpu/D3D9.h"
#include "tov/Threads/CriticalSection.h"

// The multisample word: high byte the sample count (1 none, 2 .. 16, 255
// non-maskable), low byte the quality.
namespace KyDX9Multisample {
uint16_t FromDescription(const gpu::D3DSURFACE_DESC& desc);
gpu::D3DMULTISAMPLE_TYPE ToType(uint32_t word);
uint32_t ToQuality(uint32_t word);
}  // namespace KyDX9Multisample

// Process-wide: what is bound. Device thread.
namespace KyDX9BoundTargets {
inline constexpr uint32_t kMaxTargets = 4;
gpu::IDirect3DSurface9* GetRenderTarget(uint32_t index);
void SetRenderTarget(uint32_t index, gpu::IDirect3DSurface9* surface);
gpu::IDirect3DSurface9* GetDepthStencil();
void SetDepthStencil(gpu::IDirect3DSurface9* surface);
// A surface going away is forgotten wherever it is recorded.
void Forget(gpu::IDirect3DSurface9* surface);
void SetLimits(uint32_t simultaneousTargets, bool independentBitDepths);
uint32_t GetSimultaneousTargets();
void Clear();
}  // namespace KyDX9BoundTargets

class KyDX92DBufferData : public Ky2DBuffer::RendererData {
public:
    ~KyDX92DBufferData() override;

    Ky2DBuffer* GetBuffer() const { return m_pkBuffer; }
    gpu::IDirect3DSurface9* GetSurface() const { return m_pkSurface; }
    const KyPixelFormat& GetFormat() const { return m_kFormat; }

    virtual bool IsOnscreen() const { return false; }
    // Presents; false for buffers that are not on-screen.
    virtual bool DisplayFrame() { return false; }
    // Lets the device objects go (before a device reset); true.
    virtual bool Shutdown();
    virtual bool Recreate(gpu::IDirect3DDevice9* device) { return false; }
    // False without a surface or for an index the device lacks.
    virtual bool SetRenderTarget(gpu::IDirect3DDevice9* device, uint32_t index);
    virtual bool SetDepthTarget(gpu::IDirect3DDevice9* device) { return false; }
    virtual void ReleaseReferences();

protected:
    KyDX92DBufferData();
    // Takes the surface's reference (the caller's); format and multisample
    // word come from its description. False for a description that fails.
    bool AdoptSurface(gpu::IDirect3DSurface9* surface);
    // Makes this the buffer's data, or a new buffer of `depth` kind around
    // it; the buffer keeps the data, the data points back.
    bool AttachTo(Ky2DBuffer* buffer, bool depth);
    void ReleaseSurface();
    void ResizeBuffer();

    Ky2DBuffer* m_pkBuffer = nullptr;  // not counted: the buffer holds the data
    KyPixelFormat m_kFormat;
    gpu::IDirect3DSurface9* m_pkSurface = nullptr;  // one reference
};

class KyDX9TextureBufferData : public KyDX92DBufferData {
public:
    // Level 0 of the texture (or of one face of the cube); null with a
    // warning when the surface cannot be had.
    static KyDX9TextureBufferData* Create(gpu::IDirect3DTexture9* texture, Ky2DBuffer* buffer);
    static KyDX9TextureBufferData* Create(gpu::IDirect3DCubeTexture9* cube, gpu::D3DCUBEMAP_FACES face,
                                          Ky2DBuffer* buffer);
    ~KyDX9TextureBufferData() override;
    gpu::IDirect3DBaseTexture9* GetTexture() const { return m_pkTexture; }
    void ReleaseReferences() override;

private:
    void ReleaseTexture();
    gpu::IDirect3DBaseTexture9* m_pkTexture = nullptr;  // one reference
};

class KyDX9Direct3DBufferData : public KyDX92DBufferData {
public:
    // The surface gains a reference; null when its description fails.
    static KyDX9Direct3DBufferData* Create(gpu::IDirect3DSurface9* surface, Ky2DBuffer* buffer);
};

class KyDX9OnscreenBufferData : public KyDX92DBufferData {
public:
    bool IsOnscreen() const override { return true; }
    const gpu::D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_kParameters; }

protected:
    gpu::D3DPRESENT_PARAMETERS m_kParameters;
};

class KyDX9ImplicitBufferData : public KyDX9OnscreenBufferData {
public:
    static KyDX9ImplicitBufferData* Create(gpu::IDirect3DDevice9* device,
                                           const gpu::D3DPRESENT_PARAMETERS& parameters, Ky2DBuffer* buffer);
    ~KyDX9ImplicitBufferData() override;
    gpu::IDirect3DDevice9* GetDevice() const { return m_pkDevice; }
    bool DisplayFrame() override;
    bool Shutdown() override;
    bool Recreate(gpu::IDirect3DDevice9* device) override;
    void ReleaseReferences() override;

private:
    void ReleaseDevice();
    gpu::IDirect3DDevice9* m_pkDevice = nullptr;  // one reference
};

class KyDX9SwapChainBufferData : public KyDX9OnscreenBufferData {
public:
    static KyDX9SwapChainBufferData* Create(gpu::IDirect3DDevice9* device,
                                            const gpu::D3DPRESENT_PARAMETERS& parameters, Ky2DBuffer* buffer);
    ~KyDX9SwapChainBufferData() override;
    gpu::IDirect3DSwapChain9* GetSwapChain() const { return m_pkSwapChain; }
    bool DisplayFrame() override;
    bool Shutdown() override;
    bool Recreate(gpu::IDirect3DDevice9* device) override;
    void ReleaseReferences() override;

private:
    void ReleaseChain();
    gpu::IDirect3DSwapChain9* m_pkSwapChain = nullptr;  // one reference
};

class KyDX9DepthStencilBufferData : public KyDX92DBufferData {
public:
    ~KyDX9DepthStencilBufferData() override;
    bool SetRenderTarget(gpu::IDirect3DDevice9*, uint32_t) override { return false; }
    bool SetDepthTarget(gpu::IDirect3DDevice9* device) override;
    // Depth and stencil bits of the surface's format.
    uint32_t GetDepthBits() const;
    uint32_t GetStencilBits() const;
};

class KyDX9ImplicitDepthStencilBufferData : public KyDX9DepthStencilBufferData {
public:
    // Null when the device has no automatic depth/stencil surface.
    static KyDX9ImplicitDepthStencilBufferData* Create(gpu::IDirect3DDevice9* device, Ky2DBuffer* buffer);
    bool Recreate(gpu::IDirect3DDevice9* device) override;
};

class KyDX9SwapChainDepthStencilBufferData : public KyDX9DepthStencilBufferData {
public:
    static KyDX9SwapChainDepthStencilBufferData* Create(gpu::IDirect3DDevice9* device,
                                                        KyDX9SwapChainBufferData* chain, Ky2DBuffer* buffer);
    bool Recreate(gpu::IDirect3DDevice9* device) override;

private:
    bool MakeSurface(gpu::IDirect3DDevice9* device, const char* caller);
    KyPointer<KyDX9SwapChainBufferData> m_spChain;
};

class KyDX9AdditionalDepthStencilBufferData : public KyDX9DepthStencilBufferData {
public:
    // Needs a pixel format with a device format the adapter takes as a
    // depth/stencil surface; null (with a warning) otherwise.
    static KyDX9AdditionalDepthStencilBufferData* Create(gpu::IDirect3DDevice9* device, KyDepthStencilBuffer* buffer,
                                                         const KyPixelFormat* format, uint32_t multisample);
    ~KyDX9AdditionalDepthStencilBufferData() override;
    bool Recreate(gpu::IDirect3DDevice9* device) override;

    // Every instance, under its own lock (device reset shuts all down and
    // re-creates them).
    static uint32_t GetInstanceCount();
    static void ShutdownAll();
    static void RecreateAll(gpu::IDirect3DDevice9* device);

private:
    KyDX9AdditionalDepthStencilBufferData();
    bool MakeSurface(gpu::IDirect3DDevice9* device, const char* caller);
    gpu::D3DFORMAT m_eDeviceFormat = gpu::D3DFMT_UNKNOWN;
    KyDX9AdditionalDepthStencilBufferData* m_pkNext = nullptr;
};
