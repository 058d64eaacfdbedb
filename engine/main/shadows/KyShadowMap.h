// KyShadowMap and KyShadowCubeMap: a shadow map's render click (a cube map
// has one per face) and its flags, as the render framework sees them. The
// shadow system's pools own the maps. Not scene objects: their first virtual
// operation answers their type record (KyRecordCast).
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "tov/Memory/Memory.h"

class KyShadowMap {
public:
    static const KyRTTI ms_RTTI;
    static constexpr uint16_t kCube = 0x0001;

    KyShadowMap();
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    virtual ~KyShadowMap();
    TOV_DECLARE_ALLOCATION

    // The click renders again at its next chance.
    virtual void MarkForRendering();

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    KyShadowRenderClick* GetRenderClick() const { return m_spRenderClick; }
    void SetRenderClick(KyShadowRenderClick* click) { m_spRenderClick = click; }
    // What receivers sample: the rendered depth or colour target, with the
    // flags' clamp mode (bits 12-13) and filter mode (bits 8-11).
    KyTexture* GetTexture() const { return m_spTexture; }
    void SetTexture(KyTexture* texture) { m_spTexture = texture; }
    uint16_t GetMaxAnisotropy() const { return m_uMaxAnisotropy; }
    void SetMaxAnisotropy(uint16_t value) { m_uMaxAnisotropy = value; }

private:
    uint16_t m_uFlags = 0;
    uint16_t m_uMaxAnisotropy = 1;
    KyPointer<KyTexture> m_spTexture;
    KyPointer<KyShadowRenderClick> m_spRenderClick;
};

class KyShadowCubeMap : public KyShadowMap {
public:
    static const KyRTTI ms_RTTI;
    static constexpr uint32_t kFaceCount = 6;

    KyShadowCubeMap();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    // Every face.
    void MarkForRendering() override;

private:
    KyPointer<KyShadowRenderClick> m_aspFaceClicks[kFaceCount];
};
