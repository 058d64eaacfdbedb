// KyShadowMap and KyShadowCubeMap: a shadow map's rendered texture and the
// render click that draws it (a cube map has one click per face), with the
// flags receivers sample it by. The shadow manager's pools own the maps and
// equip them (Initialize); generators only borrow them. Not scene objects:
// their first virtual operation answers their type record (KyRecordCast).
// Main thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "tov/Memory/Memory.h"

class KyPixelFormat;

class KyShadowMap {
public:
    static const KyRTTI ms_RTTI;
    // Flag bits 0-3: the map kind.
    static constexpr uint16_t kKindMask = 0x000F;
    static constexpr uint16_t kCube = 0x0001;
    // Bits 8-11 the filter mode, 12-13 the clamp mode, numbered as a
    // texturing property's maps number them.
    static constexpr uint16_t kFilterShift = 8;
    static constexpr uint16_t kFilterMask = 0x0F00;
    static constexpr uint16_t kClampShift = 12;
    static constexpr uint16_t kClampMask = 0x3000;

    KyShadowMap();
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    virtual ~KyShadowMap();
    TOV_DECLARE_ALLOCATION

    // Drops what the map held, then makes a rendered texture of that size
    // and format with its click, view and render target (the depth buffer
    // shared through the shadow manager). False, with nothing held, when any
    // step fails. Needs a renderer.
    bool Initialize(uint32_t width, uint32_t height, const KyTexture::FormatRequest& format,
                    const KyPixelFormat* depthStencilFormat, uint32_t clampMode, uint32_t filterMode);
    // Clears the flags, drops the texture, the click and its target.
    virtual void DestroyResources();
    void Shutdown() { DestroyResources(); }

    // The click renders again at its next chance.
    virtual void MarkForRendering();
    // Whether a click of the map still waits to render.
    virtual bool NeedsRendering() const;
    // The generator the click renders for (null: none).
    virtual void SetOwner(KyShadowGenerator* generator);

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    uint32_t GetFilterMode() const { return (m_uFlags & kFilterMask) >> kFilterShift; }
    void SetFilterMode(uint32_t mode) {
        m_uFlags = static_cast<uint16_t>((m_uFlags & ~kFilterMask) | ((mode << kFilterShift) & kFilterMask));
    }
    uint32_t GetClampMode() const { return (m_uFlags & kClampMask) >> kClampShift; }
    bool IsCube() const { return (m_uFlags & kKindMask) == kCube; }
    KyShadowRenderClick* GetRenderClick() const { return m_spRenderClick; }
    void SetRenderClick(KyShadowRenderClick* click) { m_spRenderClick = click; }
    // What receivers sample: the rendered depth or colour target, with the
    // flags' clamp and filter modes.
    KyTexture* GetTexture() const { return m_spTexture; }
    void SetTexture(KyTexture* texture) { m_spTexture = texture; }
    uint16_t GetMaxAnisotropy() const { return m_uMaxAnisotropy; }
    void SetMaxAnisotropy(uint16_t value) { m_uMaxAnisotropy = value; }
    // The texture memory the manager counted at creation, so that it takes
    // back what it added whatever the texture became.
    uint32_t GetCountedBytes() const { return m_uiCountedBytes; }
    void SetCountedBytes(uint32_t bytes) { m_uiCountedBytes = bytes; }

protected:
    // A click with its view and its target on `buffer`; null on failure.
    static KyPointer<KyShadowRenderClick> MakeClick(Ky2DBuffer* buffer, const KyPixelFormat* depthStencilFormat);
    void StoreModes(uint32_t clampMode, uint32_t filterMode);

private:
    uint16_t m_uFlags = 0;
    uint16_t m_uMaxAnisotropy = 1;
    uint32_t m_uiCountedBytes = 0;
    KyPointer<KyTexture> m_spTexture;
    KyPointer<KyShadowRenderClick> m_spRenderClick;
};

class KyShadowCubeMap : public KyShadowMap {
public:
    static const KyRTTI ms_RTTI;
    static constexpr uint32_t kFaceCount = 6;

    KyShadowCubeMap();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // A rendered cube texture and one click per face, faces 0 to 5; false,
    // with nothing held, at the first face that cannot be made.
    bool Initialize(uint32_t size, const KyTexture::FormatRequest& format, const KyPixelFormat* depthStencilFormat,
                    uint32_t clampMode, uint32_t filterMode);
    // The face clicks first, then what the base holds.
    void DestroyResources() override;

    // Every face.
    void MarkForRendering() override;
    bool NeedsRendering() const override;
    void SetOwner(KyShadowGenerator* generator) override;
    KyShadowRenderClick* GetFaceClick(uint32_t face) const {
        return face < kFaceCount ? m_aspFaceClicks[face].Get() : nullptr;
    }

private:
    KyPointer<KyShadowRenderClick> m_aspFaceClicks[kFaceCount];
};
