// Dynamic textures.
#include "engine/main/render/KyDynamicTexture.h"

#include "engine/main/render/KyRenderer.h"

// Create refuses bad arguments, fills in a new texture and lets the renderer make its data, so a
// caller gets a finished texture or null.
KY_IMPLEMENT_RTTI(KyDynamicTexture, KyTexture)

KyDynamicTexture::~KyDynamicTexture() = default;

KyDynamicTexture* KyDynamicTexture::Create(uint32_t width, uint32_t height, KyRenderer* renderer,
                                           const FormatRequest& request, bool tiled) {
    if (renderer == nullptr || width == 0 || height == 0) return nullptr;
    KyDynamicTexture* texture = new (std::nothrow) KyDynamicTexture();
    if (texture == nullptr) return nullptr;
    texture->m_kFormatRequest = request;
    texture->m_uiWidth = width;
    texture->m_uiHeight = height;
    texture->m_bTiled = tiled;
    // The renderer is handed nothing but the texture, so size, format request and tiling must be
    // set before this call. On failure no one else has been given the texture, and it is deleted
    // here.
    if (!renderer->CreateDynamicTextureRendererData(texture)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

void KyDynamicTexture::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTexture::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiWidth", m_uiWidth));
    strings.Add(KyGetDebugStringUInt("m_uiHeight", m_uiHeight));
    strings.Add(KyGetDebugStringBool("m_bTiled", m_bTiled));
}
