// KyDX9Defaults: the renderer's defaults seam filled (texture manager,
// light manager, default textures, the fixed-function default shader with
// its material, the error shader, the stored texture data's loader, and the
// reset's steps for each shader). One per process.
//
// Layers: defaults/ sits above shaders/ (its shaders derive from the shader
// base) and reaches the renderer through its public calls.
#pragma once

#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/main/object/KySharedObject.h"

class KyD3DDefaultShader;
class KyMaterial;
class KySourceTexture;

class KyDX9Defaults : public KyDX9DefaultsSeam {
public:
    static KyDX9Defaults& Get();

    bool CreateTextureManager(KyDX9Renderer& renderer) override;
    gpu::IDirect3DBaseTexture9* PrepareTextureForRendering(KyDX9Renderer& renderer,
                                                           KyTexture* texture, bool& mipmapped,
                                                           bool& nonPowerOfTwo) override;
    bool CreateDefaultTextures(KyDX9Renderer& renderer) override;
    void CreateLightManager(KyDX9Renderer& renderer) override;
    void CreateDefaultShaders(KyDX9Renderer& renderer) override;
    void OnBeginFrame(KyDX9Renderer& renderer) override;
    void RegisterPersistentTextureLoader(bool renderer) override;
    void DestroyDefaults(KyDX9Renderer& renderer) override;
    bool PrecacheShader(KyDX9Renderer& renderer, KyRenderObject* renderObject) override;
    void ShaderDeviceLost(KyShader* shader) override;
    void ShaderDeviceReset(KyShader* shader) override;
    void ReleaseShader(KyShader* shader) override;

    // What the renderer's creation made (null for a renderer without).
    static KyD3DDefaultShader* GetDefaultShader(const KyDX9Renderer& renderer);
    static KyMaterial* GetDefaultMaterial(const KyDX9Renderer& renderer);
    static KySourceTexture* GetDefaultTexture(const KyDX9Renderer& renderer);
};
