// The texture manager.
#include "engine/dx9/textures/KyDX9TextureManager.h"

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/main/render/KySourceTexture.h"

using namespace gpu;

// Gives the draw path the device texture behind an engine texture, creating or refreshing its
// renderer data on the way. Source textures get their data on demand, under the renderer's
// source-texture lock; other kinds must already have it from their own Create. Precaching runs the
// same creation early, and a format slot query asks for it when data is missing. The manager holds
// its own reference on the device, taken here and given back in the destructor.
KyDX9TextureManager::KyDX9TextureManager(KyDX9Renderer* renderer) : m_pkRenderer(renderer) {
    m_pkDevice = renderer != nullptr ? renderer->GetD3DDevice() : nullptr;
    if (m_pkDevice != nullptr) m_pkDevice->AddRef();
}

KyDX9TextureManager::~KyDX9TextureManager() {
    if (m_pkDevice != nullptr)
        KyDX9Renderer::ReleaseResource(m_pkDevice, KyDX9Direct3D::kReleaseOther);
}

IDirect3DBaseTexture9* KyDX9TextureManager::PrepareTextureForRendering(KyTexture* texture,
                                                                       bool& created,
                                                                       bool& mipmapped,
                                                                       bool& nonPowerOfTwo) {
    created = false;
    mipmapped = false;
    nonPowerOfTwo = false;
    if (texture == nullptr || m_pkRenderer == nullptr) return nullptr;
    uint32_t width = 0, height = 0;
    {
        // The check and the creation share one hold of the lock, so two threads coming through
        // here cannot both find no data and create it twice.
        tov::ScopedLock hold(m_pkRenderer->GetSourceTextureLock());
        if (texture->GetRendererData() == nullptr) {
            auto* source = KyDynamicCast<KySourceTexture>(texture);
            if (source == nullptr) return nullptr;
            KyDX9SourceTextureData::Create(source, m_pkRenderer);
            created = true;
        }
        // Create's answer is not used above; asking the texture again catches a creation that
        // attached nothing.
        if (texture->GetRendererData() == nullptr) return nullptr;
        width = texture->GetRendererData()->GetWidth();
        height = texture->GetRendererData()->GetHeight();
    }
    // Judged on the renderer data's size: 256 by 256 gives false, 300 by 256 or a zero side gives
    // true.
    nonPowerOfTwo = !KyDX9IsPowerOfTwo(width) || !KyDX9IsPowerOfTwo(height);
    auto* data = KyDynamicCast<KyDX9TextureData>(texture->GetRendererData());
    if (data == nullptr) return nullptr;
    if (auto* source = KyDynamicCast<KyDX9SourceTextureData>(data)) {
        auto* sourceTexture = KyDynamicCast<KySourceTexture>(texture);
        // Data can exist without a device texture; Update is then asked for one and created is
        // reported as true. Otherwise a non-static texture is updated at each call to pick up
        // changes, and a static one is left alone.
        if (source->GetD3DTexture() == nullptr) {
            source->Update();
            created = true;
        } else if (sourceTexture != nullptr && !sourceTexture->GetStatic()) {
            source->Update();
        }
    }
    mipmapped = data->GetLevels() > 1;
    return data->GetD3DTexture();
}

bool KyDX9TextureManager::PrecacheTexture(KyTexture* texture) {
    if (texture == nullptr || m_pkRenderer == nullptr) return false;
    tov::ScopedLock hold(m_pkRenderer->GetSourceTextureLock());
    // Source data counts as precached even without a device texture, since
    // PrepareTextureForRendering calls Update in that case; other kinds need the texture itself.
    if (auto* data = KyDynamicCast<KyDX9TextureData>(texture->GetRendererData()))
        return data->IsSource() || data->GetD3DTexture() != nullptr;
    auto* source = KyDynamicCast<KySourceTexture>(texture);
    if (source == nullptr) return false;
    // Creation drops a static texture's pixel data under the upload rule.
    return KyDX9SourceTextureData::Create(source, m_pkRenderer) != nullptr;
}

uint32_t KyDX9TextureManager::GetTextureFormatSlot(KyTexture* texture) {
    if (texture == nullptr || m_pkRenderer == nullptr) return KyDX9TextureData::kNoFormatSlot;
    if (texture->GetRendererData() == nullptr) m_pkRenderer->PrecacheTexture(texture);
    auto* data = KyDynamicCast<KyDX9TextureData>(texture->GetRendererData());
    return data != nullptr ? data->GetFormatSlot() : KyDX9TextureData::kNoFormatSlot;
}
