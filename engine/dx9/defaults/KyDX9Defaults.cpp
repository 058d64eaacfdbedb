// What creation sets up beside the device, through the renderer's defaults
// seam: the texture manager, the defaults' source texture, the
// fixed-function light manager, the default and error shaders, the stored
// texture data's loader; and the reset's steps for each shader of the
// renderer's list. The neighbours seam learns which materials are fragment
// materials. Installed when the library's code is loaded: one object
// for the process, serving the one renderer that exists at a time.
#include "engine/dx9/defaults/KyDX9Defaults.h"

#include "engine/main/shadows/KyShadowManager.h"

#include <cstring>

#include "engine/dx9/defaults/KyD3DDefaultShader.h"
#include "engine/dx9/defaults/KyDX9ErrorShader.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/dx9/shaders/KyDX9MeshMaterialBinding.h"
#include "engine/dx9/textures/KyDX9PersistentSrcTextureRendererData.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/materials/KyFragmentMaterial.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace {

KyDX9Defaults s_defaults;

// The fragment materials and the shader factory are known here: a
// renderer's default material that is a fragment material (the standard
// material) gets its GPU program caches at creation, without which it
// builds no shader and every object falls to the error shader; a device
// below the factory's shader versions draws with the fixed-function
// default material instead; the renderer's end purges every material's
// shaders. The shadow manager hears the device's shader versions and, after
// a reset, marks its active maps to render again. It has no shadow-write
// materials of its own yet, so their count keeps the seam's 0.
class FragmentNeighbours : public KyDX9NeighbourSeam {
public:
    uint32_t GetMinimumVertexShaderVersion() const override {
        return KyD3DShaderFactory::kMinimumVertexShaderVersion;
    }
    uint32_t GetMinimumPixelShaderVersion() const override {
        return KyD3DShaderFactory::kMinimumPixelShaderVersion;
    }
    bool IsFragmentMaterial(const KyMaterial* material) const override {
        return dynamic_cast<const KyFragmentMaterial*>(material) != nullptr;
    }
    void PurgeMaterialRendererData() override { KyMaterial::UnloadShadersForAllMaterials(); }
    // Version tokens: 0xFFFE/0xFFFF above, major in bits 8-15, minor below.
    void SetShadowShaderVersions(uint32_t vertexVersion, uint32_t pixelVersion) override {
        if (KyShadowManager* shadows = KyShadowManager::Get())
            shadows->CheckShaderSupport((vertexVersion >> 8) & 0xFF, vertexVersion & 0xFF, 0, 0,
                                        (pixelVersion >> 8) & 0xFF, pixelVersion & 0xFF);
    }
    void RecreateMarkedShadowMaps() override {
        if (KyShadowManager* shadows = KyShadowManager::Get()) shadows->MarkActiveShadowMapsDirty();
    }
    // One write material per light kind while a shadow manager exists.
    uint32_t GetShadowWriteMaterialCount() const override {
        return KyShadowManager::Get() != nullptr ? KyShadowTechnique::kLightKinds : 0;
    }
    KyMaterial* GetShadowWriteMaterial(uint32_t index) const override {
        KyShadowManager* shadows = KyShadowManager::Get();
        return shadows != nullptr ? shadows->GetShadowWriteMaterial(index) : nullptr;
    }
} s_neighbours;

struct Installer {
    Installer() {
        KyDX9Seams::SetDefaults(&s_defaults);
        KyDX9Seams::SetNeighbours(&s_neighbours);
    }
} s_installer;

}  // namespace

KyDX9Defaults& KyDX9Defaults::Get() {
    return s_defaults;
}

KyD3DDefaultShader* KyDX9Defaults::GetDefaultShader(const KyDX9Renderer& renderer) {
    return static_cast<KyD3DDefaultShader*>(
        renderer.GetKeptDefault(KyDX9Renderer::kKeptDefaultShader));
}

KyMaterial* KyDX9Defaults::GetDefaultMaterial(const KyDX9Renderer& renderer) {
    return static_cast<KyMaterial*>(renderer.GetKeptDefault(KyDX9Renderer::kKeptDefaultMaterial));
}

KySourceTexture* KyDX9Defaults::GetDefaultTexture(const KyDX9Renderer& renderer) {
    return static_cast<KySourceTexture*>(
        renderer.GetKeptDefault(KyDX9Renderer::kKeptDefaultTexture));
}

bool KyDX9Defaults::CreateTextureManager(KyDX9Renderer& renderer) {
    if (renderer.GetTextureManager() != nullptr) return true;
    KyPointer<KyDX9TextureManager> manager = new (std::nothrow) KyDX9TextureManager(&renderer);
    if (!manager) return false;
    renderer.SetTextureManager(manager);
    return true;
}

gpu::IDirect3DBaseTexture9* KyDX9Defaults::PrepareTextureForRendering(KyDX9Renderer& renderer,
                                                                      KyTexture* texture,
                                                                      bool& mipmapped,
                                                                      bool& nonPowerOfTwo) {
    bool created = false;
    KyDX9TextureManager* manager = renderer.GetTextureManager();
    if (manager == nullptr) {
        mipmapped = true;
        nonPowerOfTwo = false;
        return nullptr;
    }
    return manager->PrepareTextureForRendering(texture, created, mipmapped, nonPowerOfTwo);
}

bool KyDX9Defaults::CreateDefaultTextures(KyDX9Renderer& renderer) {
    const int32_t slot = renderer.GetDefaultTextureSlot(KyDX9Renderer::kTableTexture);
    if (slot < 0) return false;
    const KyPixelFormat& format =
        *renderer.GetTextureFormat(KyDX9Renderer::kTableTexture, static_cast<uint32_t>(slot));
    KyTexture::SetErrorTextureFormat(format);
    const uint32_t bytes = format.m_bitsPerPixel / 8;
    if (bytes != 2 && bytes != 4) return false;
    KyPointer<KyPixelData> pixels = KyPixelData::Create(2, 1, format, 1);
    if (!pixels) return false;
    std::memset(pixels->GetPixels(0, 0), 0x00, bytes);
    std::memset(pixels->GetPixels(0, 0) + bytes, 0xFF, bytes);
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_OFF;
    // Made now, whatever the preload setting says.
    const bool preload = KySourceTexture::GetPreload();
    KySourceTexture::SetPreload(false);
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(pixels, request, false);
    KySourceTexture::SetPreload(preload);
    renderer.KeepDefault(KyDX9Renderer::kKeptDefaultTexture, texture);
    return texture && renderer.PrecacheTexture(texture);
}

void KyDX9Defaults::CreateLightManager(KyDX9Renderer& renderer) {
    if (renderer.GetLightManager() != nullptr) return;
    renderer.SetLightManager(new (std::nothrow) KyDX9FixedLightManager(renderer.GetRenderState(),
                                                                       renderer.GetD3DDevice()));
}

void KyDX9Defaults::CreateDefaultShaders(KyDX9Renderer& renderer) {
    KyPointer<KyD3DDefaultShader> shader = new (std::nothrow) KyD3DDefaultShader();
    if (shader) {
        renderer.AddShader(shader);
        if (!shader->Initialize())
            KyRenderer::Warning("KyDX9Renderer::Initialize> Default shader FAILED");
        renderer.KeepDefault(KyDX9Renderer::kKeptDefaultShader, shader);
        KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(shader, false);
        renderer.KeepDefault(KyDX9Renderer::kKeptDefaultMaterial, material);
    }
    KyPointer<KyDX9ErrorShader> error = new (std::nothrow) KyDX9ErrorShader();
    if (error) {
        renderer.AddShader(error);
        error->Initialize();
        renderer.SetErrorShader(error);
    }
}

void KyDX9Defaults::OnBeginFrame(KyDX9Renderer& renderer) {
    if (KyD3DDefaultShader* shader = GetDefaultShader(renderer)) shader->BeginFrame();
    if (auto* error = dynamic_cast<KyDX9ErrorShader*>(renderer.GetErrorShader()))
        error->BeginFrame();
    if (KyDX9FixedLightManager* lights = renderer.GetLightManager()) lights->BeginFrame();
}

void KyDX9Defaults::RegisterPersistentTextureLoader(bool renderer) {
    KyDX9PersistentSrcTextureRendererData::RegisterLoader(renderer);
}

void KyDX9Defaults::DestroyDefaults(KyDX9Renderer& renderer) {
    // Every shader lets the renderer go before the last references drop.
    renderer.ReleaseAllShaders();
    for (uint32_t slot = 0; slot < 3; ++slot)
        renderer.KeepDefault(static_cast<KyDX9Renderer::KeptDefault>(slot), nullptr);
    renderer.SetLightManager(nullptr);
    renderer.SetTextureManager(nullptr);
}

bool KyDX9Defaults::PrecacheShader(KyDX9Renderer& renderer, KyRenderObject* renderObject) {
    if (renderObject == nullptr) return false;
    KyShader* shader = renderObject->GetActiveShader();
    if (shader == nullptr) {
        renderer.ApplyDefaultMaterial(renderObject);
        shader = renderObject->GetActiveShader();
    }
    KyMaterialInstance* instance = renderObject->GetActiveMaterialInstance();
    if (shader != nullptr) return instance != nullptr && instance->GetShaderData() != nullptr;
    const char* name = renderObject->GetName().GetText();
    if (name != nullptr && name[0] != '\0')
        KyRenderer::Error("No shader found for object \"%s\" pointer: %p\nUsing Error Shader!\n",
                          name, static_cast<void*>(renderObject));
    else
        KyRenderer::Warning("No shader found for object \"%s\" pointer: %p\nUsing Error Shader!\n",
                            "", static_cast<void*>(renderObject));
    KyShader* installed = renderer.GetErrorShader();
    if (installed == nullptr) return false;
    // Another error shader (a tool's) binds its objects when it draws them.
    auto* error = dynamic_cast<KyDX9ErrorShader*>(installed);
    if (error == nullptr) return true;
    KyTransform world;
    KyMesh* mesh = error->GetRenderMesh(renderObject, world);
    return error->GetFallbackBinding(renderObject, mesh) != nullptr;
}

void KyDX9Defaults::ShaderDeviceLost(KyShader* shader) {
    if (auto* d3dShader = dynamic_cast<KyD3DShaderInterface*>(shader)) d3dShader->OnDeviceLost();
}

void KyDX9Defaults::ShaderDeviceReset(KyShader* shader) {
    if (auto* d3dShader = dynamic_cast<KyD3DShaderInterface*>(shader)) d3dShader->OnDeviceReset();
}

void KyDX9Defaults::ReleaseShader(KyShader* shader) {
    auto* d3dShader = dynamic_cast<KyD3DShaderInterface*>(shader);
    if (d3dShader == nullptr) return;
    d3dShader->ReleaseDeviceObjects();
    d3dShader->SetRenderer(nullptr);
}
