// The layer's own resources, shared by both devices: every one owns its
// memory (so locks give real bytes and render targets read back) and
// carries an optional backend object (the GL device's texture, buffer or
// program), which the backend keeps in step with the memory's revision.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/gpu/D3D9Device.h"
#include "platform/gpu/D3D9Resources.h"
#include "platform/gpu/common/DeviceLink.h"
#include "platform/gpu/common/Image.h"

namespace gpu::detail {

// What every resource has besides its interface; reached from an interface
// pointer with dynamic_cast.
class ResourceCore {
public:
    explicit ResourceCore(std::shared_ptr<DeviceLink> link) : link_(std::move(link)) {}
    virtual ~ResourceCore();
    // Sets the pool; default-pool resources are counted for Reset unless
    // they belong to a swap chain.
    void SetPool(D3DPOOL value, bool counted);

    const std::shared_ptr<DeviceLink>& Link() const { return link_; }
    // The device, or null once it is gone. Device thread only.
    DeviceBase* Device() const;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    DWORD priority = 0;
    // Created by the backend on first use; destroyed with the resource.
    std::unique_ptr<BackendObject> backend;

private:
    std::shared_ptr<DeviceLink> link_;
    bool counted_ = false;
};

template <typename Interface>
class ResourceImpl : public Interface, public ResourceCore {
public:
    ResourceImpl(std::shared_ptr<DeviceLink> link, D3DRESOURCETYPE type)
        : ResourceCore(std::move(link)), type_(type) {}
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD value) override { return std::exchange(priority, value); }
    DWORD GetPriority() override { return priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return type_; }

private:
    D3DRESOURCETYPE type_;
};

// Levels of a texture: faces x levels of memory.
class TextureCore {
public:
    virtual ~TextureCore() = default;
    D3DRESOURCETYPE kind = D3DRTYPE_TEXTURE;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levelCount = 1;
    uint32_t faceCount = 1;
    std::vector<ImageLevel> images;  // face-major: images[face * levelCount + level]
    DWORD lod = 0;
    DWORD autoGenFilter = 2;

    ImageLevel& Image(uint32_t face, uint32_t level) { return images[face * levelCount + level]; }
    void AllocateLevels();
    ResourceCore& Core() { return *dynamic_cast<ResourceCore*>(this); }
};

class SurfaceImpl;

// What 2D, cube and volume textures answer alike.
template <typename Interface>
class TextureImpl : public ResourceImpl<Interface>, public TextureCore {
public:
    using ResourceImpl<Interface>::ResourceImpl;
    DWORD SetLOD(DWORD value) override { return std::exchange(lod, value); }
    DWORD GetLOD() override { return lod; }
    DWORD GetLevelCount() override { return levelCount; }
    HRESULT SetAutoGenFilterType(DWORD filter) override {
        autoGenFilter = filter;
        return D3D_OK;
    }
    DWORD GetAutoGenFilterType() override { return autoGenFilter; }
};

// A surface: its own memory (render targets, depth buffers, plain
// surfaces, back buffers) or a level of a texture, whose reference count it
// shares.
class SurfaceImpl final : public ResourceImpl<IDirect3DSurface9> {
public:
    // A surface of its own.
    SurfaceImpl(std::shared_ptr<DeviceLink> link, const D3DSURFACE_DESC& desc, bool lockable);
    // A level of a texture (owned by it).
    SurfaceImpl(IDirect3DBaseTexture9* container, TextureCore* core, uint32_t face,
                uint32_t level, const D3DSURFACE_DESC& desc);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    ImageLevel& Image() { return *image_; }
    const D3DSURFACE_DESC& Desc() const { return desc_; }
    // The texture whose level this is, or null.
    TextureCore* Container() const { return containerCore_; }
    uint32_t Face() const { return face_; }
    uint32_t Level() const { return level_; }
    bool Lockable() const { return lockable_; }
    // Render target or depth surface of a swap chain, which Reset keeps.
    bool implicit = false;

private:
    D3DSURFACE_DESC desc_;
    ImageLevel own_;
    ImageLevel* image_ = &own_;
    IDirect3DBaseTexture9* container_ = nullptr;  // not counted: it owns us
    TextureCore* containerCore_ = nullptr;
    uint32_t face_ = 0, level_ = 0;
    bool lockable_ = true;
    DWORD lockFlags_ = 0;
};

class Texture2DImpl final : public TextureImpl<IDirect3DTexture9> {
public:
    Texture2DImpl(std::shared_ptr<DeviceLink> link, uint32_t width, uint32_t height,
                  uint32_t levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

private:
    std::vector<std::unique_ptr<SurfaceImpl>> surfaces_;
};

class CubeTextureImpl final : public TextureImpl<IDirect3DCubeTexture9> {
public:
    CubeTextureImpl(std::shared_ptr<DeviceLink> link, uint32_t edge, uint32_t levels,
                    DWORD usage, D3DFORMAT format, D3DPOOL pool);
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                              IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

private:
    std::vector<std::unique_ptr<SurfaceImpl>> surfaces_;
};

class VolumeImpl;

class VolumeTextureImpl final : public TextureImpl<IDirect3DVolumeTexture9> {
public:
    VolumeTextureImpl(std::shared_ptr<DeviceLink> link, uint32_t width, uint32_t height,
                      uint32_t depth, uint32_t levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool);
    ~VolumeTextureImpl() override;
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;

private:
    std::vector<std::unique_ptr<VolumeImpl>> volumes_;
};

// A buffer of vertices or indices.
template <typename Interface, typename Desc>
class BufferImpl final : public ResourceImpl<Interface> {
public:
    BufferImpl(std::shared_ptr<DeviceLink> link, D3DRESOURCETYPE type, const Desc& desc);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* desc) override;

    const Desc& Description() const { return desc_; }
    std::vector<uint8_t> bytes;
    uint32_t revision = 1;
    // The range written since the backend last uploaded; empty when first >= end.
    uint32_t dirtyFirst = 0, dirtyEnd = 0;
    // How the backend may upload the dirty range: DISCARD while any write
    // since the last upload discarded, NOOVERWRITE only while every one
    // promised it.
    DWORD lastLockFlags = 0;

private:
    Desc desc_;
    // Locks nest, as streams sharing one buffer each lock their own range;
    // the revision moves when the outermost lock ends after a write.
    uint32_t lockDepth_ = 0;
    bool wroteWhileLocked_ = false;
};
using VertexBufferImpl = BufferImpl<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using IndexBufferImpl = BufferImpl<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

class VertexDeclarationImpl final : public IDirect3DVertexDeclaration9 {
public:
    VertexDeclarationImpl(std::shared_ptr<DeviceLink> link, std::vector<D3DVERTEXELEMENT9> elements);
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    // The elements without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }
    const uint64_t id;  // distinct for every declaration made in the process
    std::unique_ptr<BackendObject> backend;

private:
    std::shared_ptr<DeviceLink> link_;
    std::vector<D3DVERTEXELEMENT9> elements_;
};

// A vertex or a pixel program: its code and the backend's program.
template <typename Interface>
class ShaderImpl final : public Interface {
public:
    ShaderImpl(std::shared_ptr<DeviceLink> link, std::vector<uint8_t> code);
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetFunction(void* data, UINT* size) override;
    const std::vector<uint8_t>& Code() const { return code_; }
    const uint64_t id;
    std::unique_ptr<BackendObject> backend;

private:
    std::shared_ptr<DeviceLink> link_;
    std::vector<uint8_t> code_;
};
using VertexShaderImpl = ShaderImpl<IDirect3DVertexShader9>;
using PixelShaderImpl = ShaderImpl<IDirect3DPixelShader9>;

class SwapChainImpl final : public IDirect3DSwapChain9 {
public:
    SwapChainImpl(std::shared_ptr<DeviceLink> link, const D3DPRESENT_PARAMETERS& parameters,
                  bool implicit);
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow,
                    const void* dirtyRegion, DWORD flags) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;

    const D3DPRESENT_PARAMETERS& Parameters() const { return parameters_; }
    SurfaceImpl* BackBuffer() const { return backBuffer_.Get(); }
    // The automatic depth buffer of the implicit chain, or null.
    SurfaceImpl* DepthStencil() const { return depthStencil_.Get(); }
    const bool implicitChain;
    uint32_t presentCount = 0;
    std::unique_ptr<BackendObject> backend;

private:
    std::shared_ptr<DeviceLink> link_;
    D3DPRESENT_PARAMETERS parameters_;
    Ref<SurfaceImpl> backBuffer_;
    Ref<SurfaceImpl> depthStencil_;
};

// Interface pointer to implementation, or null when it is not one of ours.
SurfaceImpl* AsSurface(IDirect3DSurface9* surface);
TextureCore* AsTexture(IDirect3DBaseTexture9* texture);
VertexBufferImpl* AsVertexBuffer(IDirect3DVertexBuffer9* buffer);
IndexBufferImpl* AsIndexBuffer(IDirect3DIndexBuffer9* buffer);
// What the device's state holds: only the layer's own objects (the setters
// refuse others through the casts above), so a draw reaches them without a
// run-time cast. Null stays null.
inline SurfaceImpl* BoundSurface(IDirect3DSurface9* surface) { return static_cast<SurfaceImpl*>(surface); }
inline VertexBufferImpl* BoundVertexBuffer(IDirect3DVertexBuffer9* buffer) {
    return static_cast<VertexBufferImpl*>(buffer);
}
inline IndexBufferImpl* BoundIndexBuffer(IDirect3DIndexBuffer9* buffer) { return static_cast<IndexBufferImpl*>(buffer); }

}  // namespace gpu::detail
