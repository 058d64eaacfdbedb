// KyDX9TextureManager: how shaders get the device texture of an engine
// texture. It makes the renderer data of source textures on first use
// (under the renderer's source-texture lock, since loading threads may ask
// too), re-uploads changed pixel data of textures that are not static, and
// answers the format-table slot of a texture.
//
// Threads: PrepareTextureForRendering and PrecacheTexture on the device
// thread (any thread when the device is multithreaded).
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"
#include "platform/gpu/D3D9.h"

class KyDX9Renderer;
class KyTexture;

class KyDX9TextureManager : public KySharedObject {
public:
    explicit KyDX9TextureManager(KyDX9Renderer* renderer);
    ~KyDX9TextureManager() override;

    // The device texture to draw with; null when the texture has none (a
    // texture that is not a source texture gets none made here).
    gpu::IDirect3DBaseTexture9* PrepareTextureForRendering(KyTexture* texture, bool& created,
                                                           bool& mipmapped, bool& nonPowerOfTwo);
    // Makes the data of a source texture or cube map now; false for other
    // textures. Render-target and dynamic data answer whether they hold a
    // device texture.
    bool PrecacheTexture(KyTexture* texture);
    // The format-table slot of the texture's data (made when missing); 22
    // for none.
    uint32_t GetTextureFormatSlot(KyTexture* texture);
    // The device the manager holds a reference to.
    gpu::IDirect3DDevice9* GetDevice() const { return m_pkDevice; }

private:
    KyDX9Renderer* m_pkRenderer;
    gpu::IDirect3DDevice9* m_pkDevice =
        nullptr;  // one reference, let go through the deferred release
};
