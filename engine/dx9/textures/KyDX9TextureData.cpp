// The base of the texture data family, the purge of all, and the data of
// rendered and dynamic textures (render targets and CPU-written textures).
#include "engine/dx9/textures/KyDX9TextureData.h"

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/render/KyDynamicTexture.h"
#include "engine/main/render/KyRenderedTexture.h"

using namespace gpu;

// Wraps a Direct3D 9 texture in the renderer data an engine texture carries, and builds that data
// for render targets, render-target cube maps and CPU-written textures. The Create functions here
// share one path: check the texture's kind and the device, pick a table format, make the device
// texture, pass it to a new data object and attach that object to the engine texture last.
// Ownership of the device texture moves when InitializeFromD3DTexture succeeds: until then Create
// releases it on failure, afterwards the data's destructor does.
KY_IMPLEMENT_RTTI(KyDX9TextureData, KyTextureRendererData)
KY_IMPLEMENT_RTTI(KyDX9RenderedTextureData, KyDX9TextureData)
KY_IMPLEMENT_RTTI(KyDX9RenderedCubeMapData, KyDX9RenderedTextureData)
KY_IMPLEMENT_RTTI(KyDX9DynamicTextureData, KyDX9TextureData)

namespace {

// The slot of the texture-format tables whose format is this device format.
uint32_t SlotOfDeviceFormat(D3DFORMAT format) {
    // Searches the table from device format back to slot. When two slots map to the same device
    // format, the lower one is reported.
    for (uint32_t slot = 0; slot < KyDX9Formats::kTextureSlotCount; ++slot) {
        const KyPixelFormat* candidate = KyDX9Formats::TextureSlotFormat(slot);
        if (candidate != nullptr && KyDX9Formats::ToDevice(*candidate) == format) return slot;
    }
    return KyDX9TextureData::kNoFormatSlot;
}

}  // namespace

// =====================================================================
// [SECTION] The base
// =====================================================================

KyDX9TextureData::KyDX9TextureData(KyTexture* texture, KyDX9Renderer* renderer, uint32_t kindFlags)
    : KyTextureRendererData(texture), m_pkRenderer(renderer), m_uiKindFlags(kindFlags) {}

KyDX9TextureData::~KyDX9TextureData() {
    ReleaseD3DTexture();
}

void KyDX9TextureData::ReleaseD3DTexture() {
    if (m_pkD3DTexture == nullptr) return;
    // The render state has to drop the pointer before the release, or it could keep naming a
    // texture that is gone. Data without a renderer, or a renderer without render state, skips
    // this.
    if (m_pkRenderer != nullptr && m_pkRenderer->GetRenderState() != nullptr)
        m_pkRenderer->GetRenderState()->ForgetTexture(m_pkD3DTexture);
    KyDX9Renderer::ReleaseResource(m_pkD3DTexture, KyDX9Direct3D::kReleaseTexture);
    m_pkD3DTexture = nullptr;
}

uint32_t KyDX9TextureData::GetFormatSlot() const {
    // m_extraData carries the slot stored by InitializeFromD3DTexture. Values from 22 up fold into
    // the one no-slot answer: 8 stays 8, while 22 and 40 both give 22.
    return m_kPixelFormat.m_extraData < kNoFormatSlot ? m_kPixelFormat.m_extraData : kNoFormatSlot;
}

// The checks that return false come before the old texture is released, so a refusal leaves this
// object as it was and the caller still owns the reference it passed in. After true the reference
// belongs to this object.
bool KyDX9TextureData::InitializeFromD3DTexture(IDirect3DBaseTexture9* texture) {
    if (texture == nullptr) return false;
    D3DSURFACE_DESC desc;
    D3DVOLUME_DESC volume;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0;
    switch (texture->GetType()) {
        case D3DRTYPE_TEXTURE:
            if (FAILED(static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(0, &desc)))
                return false;
            format = desc.Format, width = desc.Width, height = desc.Height;
            break;
        case D3DRTYPE_CUBETEXTURE:
            if (FAILED(static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(0, &desc)))
                return false;
            format = desc.Format, width = desc.Width, height = desc.Height;
            break;
        case D3DRTYPE_VOLUMETEXTURE:
            if (FAILED(static_cast<IDirect3DVolumeTexture9*>(texture)->GetLevelDesc(0, &volume)))
                return false;
            format = volume.Format, width = volume.Width, height = volume.Height;
            break;
        default:
            return false;
    }
    if (format == D3DFMT_A8P8 || format == D3DFMT_P8) return false;
    ReleaseD3DTexture();
    m_pkD3DTexture = texture;
    m_usLevels = static_cast<uint16_t>(texture->GetLevelCount());
    SetSize(width, height);
    KyPixelFormat pixelFormat = KyDX9Formats::FromDevice(format);
    // The slot travels inside the format because GetFormatSlot reads it back from there, so it
    // must be filled in before SetPixelFormat takes the format.
    pixelFormat.m_extraData = SlotOfDeviceFormat(format);
    SetPixelFormat(pixelFormat);
    return true;
}

void KyDX9TextureData::PurgeAll() {
    tov::ScopedLock hold(KyTexture::GetListLock());
    // Passing null drops the texture's reference, which destroys the data if nobody else holds
    // one. Source textures get new data at their next PrepareTextureForRendering; rendered and
    // dynamic ones are not rebuilt there and need their own Create again.
    for (KyTexture* texture = KyTexture::GetFirstTexture(); texture != nullptr;
         texture = texture->GetNextTexture())
        if (texture->GetRendererData() != nullptr) texture->SetRendererData(nullptr);
}

// =====================================================================
// [SECTION] Rendered textures and cube maps
// =====================================================================

KyDX9RenderedTextureData::KyDX9RenderedTextureData(KyTexture* texture, KyDX9Renderer* renderer)
    : KyDX9TextureData(texture, renderer, kKindRenderTarget) {}

KyDX9RenderedTextureData::~KyDX9RenderedTextureData() {
    if (m_pkRenderer != nullptr && m_pkTexture != nullptr)
        m_pkRenderer->RemoveRenderedTextureData(m_pkTexture);
}

// On null the texture keeps the renderer data it had, because SetRendererData comes after the last
// step that can fail. The raw pointer returned lives through the texture's reference; the caller
// gets none of its own.
KyDX9RenderedTextureData* KyDX9RenderedTextureData::Create(KyTexture* texture,
                                                           KyDX9Renderer* renderer) {
    auto* rendered = KyDynamicCast<KyRenderedTexture>(texture);
    if (rendered == nullptr || renderer == nullptr || renderer->GetD3DDevice() == nullptr)
        return nullptr;
    Ky2DBuffer* buffer = rendered->GetBuffer();
    if (buffer == nullptr) return nullptr;
    const KyPixelFormat* format = renderer->FindClosestTableFormat(
        texture->GetFormatRequest(), KyDX9Renderer::kTableRenderedTexture);
    if (format == nullptr) {
        KyRenderer::Warning("KyDX9RenderedTextureData::CreateSurf> Failed CreateImageSurface - %s",
                            "no render-target texture format");
        return nullptr;
    }
    IDirect3DTexture9* d3dTexture = nullptr;
    // One level is made, so the texture counts as not mipmapped. Direct3D 9 takes render-target
    // usage in the default pool only, and textures of that pool must be released before a device
    // reset.
    const HRESULT result = renderer->GetD3DDevice()->CreateTexture(
        buffer->GetWidth(), buffer->GetHeight(), 1, D3DUSAGE_RENDERTARGET,
        KyDX9Formats::ToDevice(*format), D3DPOOL_DEFAULT, &d3dTexture);
    if (FAILED(result) || d3dTexture == nullptr) {
        KyRenderer::Warning("KyDX9RenderedTextureData::CreateSurf> Failed CreateImageSurface - %s",
                            KyDX9Renderer::GetResultName(result));
        return nullptr;
    }
    KyPointer<KyDX9RenderedTextureData> data =
        new (std::nothrow) KyDX9RenderedTextureData(texture, renderer);
    // In both cases the data has not taken the reference, so it is released here. A data object
    // that was made still has a null texture pointer, and its destructor does not release the
    // texture again.
    if (!data || !data->InitializeFromD3DTexture(d3dTexture)) {
        KyDX9Renderer::ReleaseResource(d3dTexture, KyDX9Direct3D::kReleaseTexture);
        return nullptr;
    }
    // The data owns d3dTexture by now, so this path must not release it: leaving the function
    // destroys the data, and its destructor lets the texture go.
    if (KyDX9TextureBufferData::Create(d3dTexture, buffer) == nullptr) {
        KyRenderer::Warning(
            "KyDX9RenderedTextureData::Create> Failed KyDX92DBufferData::Create - %s", "");
        return nullptr;
    }
    texture->SetRendererData(data);
    return data;
}

KyDX9RenderedCubeMapData::KyDX9RenderedCubeMapData(KyTexture* texture, KyDX9Renderer* renderer)
    : KyDX9RenderedTextureData(texture, renderer) {}

// Runs first in the destructor chain: the cube map call is made here, then the base class makes
// the rendered-texture call for the same engine texture, and the device texture goes last.
KyDX9RenderedCubeMapData::~KyDX9RenderedCubeMapData() {
    if (m_pkRenderer != nullptr && m_pkTexture != nullptr)
        m_pkRenderer->RemoveRenderedCubeMapData(m_pkTexture);
}

KyDX9RenderedCubeMapData* KyDX9RenderedCubeMapData::Create(KyTexture* texture,
                                                           KyDX9Renderer* renderer) {
    auto* cube = KyDynamicCast<KyRenderedCubeMap>(texture);
    if (cube == nullptr || renderer == nullptr || renderer->GetD3DDevice() == nullptr)
        return nullptr;
    const KyPixelFormat* format = renderer->FindClosestTableFormat(
        texture->GetFormatRequest(), KyDX9Renderer::kTableRenderedCube);
    IDirect3DCubeTexture9* d3dCube = nullptr;
    // A missing format becomes D3DERR_NOTAVAILABLE, so it shares the warning below with a refused
    // creation. Cube faces are square, hence the single edge length taken from the width.
    const HRESULT result = format == nullptr
                               ? D3DERR_NOTAVAILABLE
                               : renderer->GetD3DDevice()->CreateCubeTexture(
                                     cube->GetWidth(), 1, D3DUSAGE_RENDERTARGET,
                                     KyDX9Formats::ToDevice(*format), D3DPOOL_DEFAULT, &d3dCube);
    if (FAILED(result) || d3dCube == nullptr) {
        KyRenderer::Warning("KyDX9RenderedCubeMapData::CreateSurf> Failed CreateImageSurface - %s",
                            KyDX9Renderer::GetResultName(result));
        return nullptr;
    }
    KyPointer<KyDX9RenderedCubeMapData> data =
        new (std::nothrow) KyDX9RenderedCubeMapData(texture, renderer);
    if (!data || !data->InitializeFromD3DTexture(d3dCube)) {
        KyDX9Renderer::ReleaseResource(d3dCube, KyDX9Direct3D::kReleaseTexture);
        return nullptr;
    }
    // Direct3D numbers the faces from 0 (positive X) to 5 (negative Z), so the index casts
    // directly to a face. One face without buffer data fails the whole creation, and the data,
    // already the cube's owner, releases it.
    for (uint32_t face = 0; face < KyRenderedCubeMap::kFaces; ++face) {
        if (KyDX9TextureBufferData::Create(d3dCube, static_cast<D3DCUBEMAP_FACES>(face),
                                           cube->GetFaceBuffer(face)) == nullptr) {
            KyRenderer::Warning(
                "KyDX9RenderedCubeMapData::Create> KyDX9TextureBufferData::CreateCubeFace - %s",
                "");
            return nullptr;
        }
    }
    texture->SetRendererData(data);
    return data;
}

// =====================================================================
// [SECTION] Dynamic textures
// =====================================================================

KyDX9DynamicTextureData::KyDX9DynamicTextureData(KyTexture* texture, KyDX9Renderer* renderer)
    : KyDX9TextureData(texture, renderer, kKindDynamic) {}

// The staging texture is released here because the base class knows just the drawn one, which its
// destructor releases afterwards.
KyDX9DynamicTextureData::~KyDX9DynamicTextureData() {
    if (m_pkStaging != nullptr)
        KyDX9Renderer::ReleaseResource(m_pkStaging, KyDX9Direct3D::kReleaseTexture);
    if (m_pkRenderer != nullptr && m_pkTexture != nullptr)
        m_pkRenderer->RemoveDynamicTextureData(m_pkTexture);
}

KyDX9DynamicTextureData* KyDX9DynamicTextureData::Create(KyTexture* texture,
                                                         KyDX9Renderer* renderer) {
    auto* dynamic = KyDynamicCast<KyDynamicTexture>(texture);
    if (dynamic == nullptr || renderer == nullptr || renderer->GetD3DDevice() == nullptr)
        return nullptr;
    if (dynamic->GetTiled()) {
        KyRenderer::Warning(
            "KyDX9DynamicTextureData Failed> Can not create a tiled dynamic texture.\n");
        return nullptr;
    }
    const KyPixelFormat* format =
        renderer->FindClosestTableFormat(texture->GetFormatRequest(), KyDX9Renderer::kTableTexture);
    IDirect3DDevice9* device = renderer->GetD3DDevice();
    IDirect3DTexture9* drawn = nullptr;
    IDirect3DTexture9* staging = nullptr;
    HRESULT result = D3DERR_NOTAVAILABLE;
    if (format != nullptr) {
        const D3DFORMAT d3dFormat = KyDX9Formats::ToDevice(*format);
        // With dynamic usage one lockable texture is enough. A plain default-pool texture cannot
        // be locked, so the other branch adds a system-memory twin for the CPU to write, with the
        // same size, format and level count, as UpdateTexture requires for a copy between them.
        if (renderer->GetDynamicTextures()) {
            result = device->CreateTexture(dynamic->GetWidth(), dynamic->GetHeight(), 1,
                                           D3DUSAGE_DYNAMIC, d3dFormat, D3DPOOL_DEFAULT, &drawn);
        } else {
            result = device->CreateTexture(dynamic->GetWidth(), dynamic->GetHeight(), 1, 0,
                                           d3dFormat, D3DPOOL_DEFAULT, &drawn);
            if (SUCCEEDED(result))
                result = device->CreateTexture(dynamic->GetWidth(), dynamic->GetHeight(), 1, 0,
                                               d3dFormat, D3DPOOL_SYSTEMMEM, &staging);
        }
    }
    if (FAILED(result)) {
        KyRenderer::Warning("KyDX9DynamicTextureData::CreateSurf> Failed CreateImageSurface - %s",
                            KyDX9Renderer::GetResultName(result));
        // drawn is set here when it was made and the staging texture was then refused; staging is
        // null on this path.
        if (drawn != nullptr) KyDX9Renderer::ReleaseResource(drawn, KyDX9Direct3D::kReleaseTexture);
        return nullptr;
    }
    KyPointer<KyDX9DynamicTextureData> data =
        new (std::nothrow) KyDX9DynamicTextureData(texture, renderer);
    if (!data) {
        KyDX9Renderer::ReleaseResource(drawn, KyDX9Direct3D::kReleaseTexture);
        if (staging != nullptr)
            KyDX9Renderer::ReleaseResource(staging, KyDX9Direct3D::kReleaseTexture);
        return nullptr;
    }
    // Handed over before the initialization, so if that fails the data's destructor releases
    // staging and the code below has just drawn to release.
    data->m_pkStaging = staging;
    if (!data->InitializeFromD3DTexture(drawn)) {
        KyDX9Renderer::ReleaseResource(drawn, KyDX9Direct3D::kReleaseTexture);
        return nullptr;
    }
    texture->SetRendererData(data);
    return data;
}
