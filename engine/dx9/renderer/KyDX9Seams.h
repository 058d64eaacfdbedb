// The narrow places where the Direct3D 9 renderer meets what is not built
// yet, and its neighbours' few calls. Each seam is an interface whose
// default object does nothing, so creation runs the same road now as when
// the pieces behind it land:
//
//   KyDX9ShaderSystemSeam   the shader system (program factory, binding of
//                           the shader system to the renderer, the shader
//                           factory as the engine's current one, the
//                           fragment and shadow-write shaders and program
//                           caches the renderer makes; engine/dx9/shaders
//                           installs the real one)
//   KyDX9DefaultsSeam       texture manager (and the device texture of an
//                           engine texture), the defaults' source texture,
//                           the fixed-function light manager, the default
//                           and error shaders, the persistent texture data
//   KyDX9NeighbourSeam      fragment materials (is a material one, the
//                           shader versions the factory requires, the
//                           purge of every material's shaders) and the
//                           shadow manager (told the device's shader
//                           versions, its shadow-write materials, its
//                           marked shadow maps made again after a reset)
//
// engine/dx9/defaults installs the neighbours for fragment materials, the
// shader factory and the shadow manager. The shadow-write materials wait
// for the shadow system's own: until they exist their count is 0 by design;
// nothing else here answers for work it did not do.
//
// Installed at start-up (or by a test); the renderer keeps no reference.
#pragma once

#include <cstdint>

#include "platform/gpu/D3D9.h"

class KyDX9Renderer;
class KyMaterial;
class KyRenderObject;
class KyShader;
class KyShaderDesc;
class KyTexture;

class KyDX9ShaderSystemSeam {
public:
    virtual ~KyDX9ShaderSystemSeam() = default;
    // The renderer's device state was made (or re-made): bind the shader
    // system to it. Answers whether the shader system is bound.
    virtual bool BindShaderSystem(KyDX9Renderer& renderer) { return false; }
    virtual void UnbindShaderSystem(KyDX9Renderer& renderer) {}
    // Make the renderer's shader factory the engine's current one.
    virtual void InstallShaderFactory(KyDX9Renderer& renderer) {}
    // The renderer's shader objects; null (false) while no shader system
    // is installed.
    virtual KyShader* CreateFragmentShader(KyDX9Renderer& renderer, KyShaderDesc* description) { return nullptr; }
    virtual KyShader* CreateShadowWriteShader(KyDX9Renderer& renderer, KyShaderDesc* description) {
        return nullptr;
    }
    virtual bool CreateGPUProgramCache(KyDX9Renderer& renderer, KyMaterial* material, bool autoSave,
                                       bool writeProgramText, bool loadOnCreate, bool lock, const char* directory) {
        return false;
    }
};

class KyDX9DefaultsSeam {
public:
    virtual ~KyDX9DefaultsSeam() = default;
    // The texture manager, after the device exists; false fails creation.
    virtual bool CreateTextureManager(KyDX9Renderer& renderer) { return true; }
    // The device texture of an engine texture for drawing, and whether it
    // is mipmapped and of a size that is not a power of two; null when the
    // texture has none (no texture manager yet).
    virtual gpu::IDirect3DBaseTexture9* PrepareTextureForRendering(KyDX9Renderer& renderer, KyTexture* texture,
                                                                   bool& mipmapped, bool& nonPowerOfTwo) {
        mipmapped = true;
        nonPowerOfTwo = false;
        return nullptr;
    }
    // The defaults' 2 x 1 source texture in the default texture format.
    virtual bool CreateDefaultTextures(KyDX9Renderer& renderer) { return true; }
    // The fixed-function light manager over the render state and device.
    virtual void CreateLightManager(KyDX9Renderer& renderer) {}
    // The fixed-function default shader and material, and the error shader.
    virtual void CreateDefaultShaders(KyDX9Renderer& renderer) {}
    // A frame begins: the default shader and the light manager hear of it.
    virtual void OnBeginFrame(KyDX9Renderer& renderer) {}
    // The stream loader of the renderer's persistent texture data (true)
    // or the engine's own again (false).
    virtual void RegisterPersistentTextureLoader(bool renderer) {}
    // Destruction: the texture manager, light manager and default shaders go.
    virtual void DestroyDefaults(KyDX9Renderer& renderer) {}
    // An object's shader and mesh-material binding ahead of drawing (the
    // error shader when it has none); true when both exist.
    virtual bool PrecacheShader(KyDX9Renderer& renderer, KyRenderObject* renderObject) {
        return true;
    }
    // The device reset's steps for one shader of the renderer's list.
    virtual void ShaderDeviceLost(KyShader* shader) {}
    virtual void ShaderDeviceReset(KyShader* shader) {}
    // The renderer goes: the shader lets its device objects and the
    // renderer go.
    virtual void ReleaseShader(KyShader* shader) {}
};

class KyDX9NeighbourSeam {
public:
    virtual ~KyDX9NeighbourSeam() = default;
    // Shader versions (the device's 0xFFFE/0xFFFF tokens) below which the
    // fixed-function default material takes over; 0 when no factory asks.
    virtual uint32_t GetMinimumVertexShaderVersion() const { return 0; }
    virtual uint32_t GetMinimumPixelShaderVersion() const { return 0; }
    virtual bool IsFragmentMaterial(const KyMaterial* material) const { return false; }
    // The shadow manager, when one exists, hears the device's versions.
    virtual void SetShadowShaderVersions(uint32_t vertexVersion, uint32_t pixelVersion) {}
    // The shadow manager's shadow-write materials, whose program caches the
    // renderer sets up at device creation; 0 without a shadow manager.
    virtual uint32_t GetShadowWriteMaterialCount() const { return 0; }
    virtual KyMaterial* GetShadowWriteMaterial(uint32_t index) const { return nullptr; }
    // The materials' renderer data goes when the renderer does (the
    // installed neighbours unload every registered material's shaders).
    virtual void PurgeMaterialRendererData() {}
    // After a device reset: the shadow manager's active maps render again.
    virtual void RecreateMarkedShadowMaps() {}
};

namespace KyDX9Seams {
// Null restores the object that does nothing.
void SetShaderSystem(KyDX9ShaderSystemSeam* seam);
// Answers the seam it replaces (a test puts it back).
KyDX9DefaultsSeam* SetDefaults(KyDX9DefaultsSeam* seam);
void SetNeighbours(KyDX9NeighbourSeam* seam);
KyDX9ShaderSystemSeam& GetShaderSystem();
KyDX9DefaultsSeam& GetDefaults();
KyDX9NeighbourSeam& GetNeighbours();
}  // namespace KyDX9Seams
