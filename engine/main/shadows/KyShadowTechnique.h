// KyShadowTechnique: how a family of shadow maps is written and read: the
// fragment that writes a caster's depth and the one that samples the map,
// per light kind; the texture format of its maps; the default depth biases
// per light kind; and the passes a map needs after it is drawn. The shadow
// manager makes the three standard techniques and holds them by active slot
// (which materials record in their descriptors) and by known id.
// KyVSMShadowTechnique writes variance maps; its blur passes come with the
// blur material. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterial.h"
#include "tov/Strings/InternedString.h"

class KyPixelFormat;
class KyScreenFillingRenderView;
class KyShadowClickGenerator;
class KyShadowMap;
class KyViewRenderClick;

class KyShadowTechnique : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    // Light kinds, the index within each triple of default biases and of
    // the fragment names.
    enum LightKind : int32_t { kDirectional = 0, kPoint = 1, kSpot = 2, kNoLightKind = -1 };
    static constexpr uint32_t kLightKinds = 3;
    // The slot and id of a technique the manager does not hold.
    static constexpr uint16_t kNoSlot = 16;

    // No name or fragments: a record tests fill.
    KyShadowTechnique();
    // Read fragments, then write fragments, by light kind.
    KyShadowTechnique(const char* name, const char* directionalRead, const char* pointRead, const char* spotRead,
                      const char* directionalWrite, const char* pointWrite, const char* spotWrite,
                      bool pointLightCapable, bool secondCapability);
    ~KyShadowTechnique() override;

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    // After a map's clicks went to the manager: none here.
    virtual void AddPostProcessRenderClicks(KyShadowMap* map, KyShadowClickGenerator* clickGenerator) {}
    // Just before AddPostProcessRenderClicks: depth maps sample unfiltered
    // (filter mode 0), the other flag bits stay.
    virtual void PrepareShadowMap(KyShadowMap* map);

    // The light kind of an effect type (shadowed forms included).
    static int32_t GetLightKind(uint8_t effectType);

    // Index 0-2: generators that render back faces; 3-5 the others.
    float GetDefaultDepthBias(uint32_t index) const { return index < 6 ? m_afDefaultDepthBias[index] : 0.0f; }
    float GetDefaultDepthBias(uint32_t lightKind, bool renderBackfaces) const {
        return lightKind < kLightKinds ? m_afDefaultDepthBias[lightKind + (renderBackfaces ? 0 : 3)] : 0.0f;
    }
    void SetDefaultDepthBias(uint32_t index, float bias) {
        if (index < 6) m_afDefaultDepthBias[index] = bias;
    }
    // What shadow generators and scene-graph files name the technique by.
    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    // Empty strings past the third kind.
    const KyFixedString& GetReadFragmentName(uint32_t lightKind) const;
    const KyFixedString& GetWriteFragmentName(uint32_t lightKind) const;
    // The maps' texture format; layout 9 (one 32-bit float), alpha auto,
    // no mipmaps unless set.
    const KyTexture::FormatRequest& GetShadowMapFormat() const { return m_kFormat; }
    void SetShadowMapFormat(const KyTexture::FormatRequest& format) { m_kFormat = format; }
    // The depth/stencil format the maps are made with; null: the renderer's
    // default buffer. Not owned.
    const KyPixelFormat* GetDepthStencilFormat() const { return m_pkDepthStencilFormat; }
    void SetDepthStencilFormat(const KyPixelFormat* format) { m_pkDepthStencilFormat = format; }
    // False: receivers' materials add no shadow fragment for point lights.
    bool GetPointLightCapable() const { return m_bPointLightCapable; }
    bool GetSecondCapability() const { return m_bSecondCapability; }

    // Written by the manager's registration.
    uint16_t SetActiveSlot(uint16_t slot) { return m_uActiveSlot = slot; }
    uint16_t SetActiveTechniqueSlot(uint16_t slot) { return SetActiveSlot(slot); }
    uint16_t GetActiveSlot() const { return m_uActiveSlot; }
    void SetKnownID(uint16_t id) { m_uKnownID = id; }
    uint16_t GetKnownID() const { return m_uKnownID; }

private:
    KyFixedString m_kName;
    KyFixedString m_akReadFragments[kLightKinds];
    KyFixedString m_akWriteFragments[kLightKinds];
    float m_afDefaultDepthBias[6] = {};
    KyTexture::FormatRequest m_kFormat{KyTexture::LAYOUT_R32, KyTexture::ALPHA_AUTO, KyTexture::MIPMAP_OFF};
    uint16_t m_uActiveSlot = kNoSlot;
    uint16_t m_uKnownID = kNoSlot;
    bool m_bSecondCapability = false;
    bool m_bPointLightCapable = true;
    const KyPixelFormat* m_pkDepthStencilFormat = nullptr;
};

// Variance maps: two values a texel, sampled filtered, and softened by a
// separable blur of two screen-filling passes: horizontally from the map
// into the blur target's top-left corner, then vertically from there back
// into the map's own target.
class KyVSMShadowTechnique : public KyShadowTechnique {
public:
    static const KyRTTI ms_RTTI;
    using KyShadowTechnique::KyShadowTechnique;
    ~KyVSMShadowTechnique() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    // Filter mode 1 (bilinear), the other flag bits stay.
    void PrepareShadowMap(KyShadowMap* map) override;
    // The blur's two clicks, handed to the shadow manager after the map's
    // own: none for a cube map, with the blur off or without a target.
    void AddPostProcessRenderClicks(KyShadowMap* map, KyShadowClickGenerator* clickGenerator) override;

    // The blur's kernel size: 0 switches it off; otherwise 2-16 and even,
    // since an odd tent's weights do not sum to one (an odd size takes the
    // next even one, a larger one 16).
    void SetBlurKernelSize(uint32_t size);
    uint32_t GetBlurKernelSize() const { return m_uiBlurKernelSize; }
    void SetBlurDisabled(bool disabled) { m_bBlurDisabled = disabled; }
    bool GetBlurDisabled() const { return m_bBlurDisabled; }
    void SetBlurMaterialsChanged(bool changed) { m_bBlurMaterialsChanged = changed; }
    bool GetBlurMaterialsChanged() const { return m_bBlurMaterialsChanged; }
    float GetBlurTargetWidth() const { return m_fBlurTargetWidth; }
    float GetBlurTargetHeight() const { return m_fBlurTargetHeight; }
    KyRenderedTexture* GetBlurTexture() const { return m_spBlurTexture; }
    KyRenderTargetGroup* GetBlurTargetGroup() const { return m_spBlurTargetGroup; }

    // Makes the first pass's target fit the map: a wider or taller map
    // replaces both sides (so one may shrink) and drops the old target.
    // The first target made also makes the blur's fragment library and
    // material (once), whose program caches the renderer then sets up.
    // False when the blur is off or the renderer could not make the
    // texture, its group or the material; that map is then drawn unblurred.
    bool PrepareBlurTarget(KyShadowMap* map);
    KyVSMBlurMaterial* GetBlurMaterial() const;
    KyMaterialNodeLibrary* GetBlurFragmentLibrary() const;

private:
    // The view's z-buffer off, both faces drawn, its material asked again
    // when the blur materials changed, its properties brought up to date.
    void PrepareBlurView(KyScreenFillingRenderView& view);

    bool m_bBlurDisabled = false;
    bool m_bBlurMaterialsChanged = false;
    uint32_t m_uiBlurKernelSize = 4;
    float m_fBlurTargetWidth = 512.0f;
    float m_fBlurTargetHeight = 512.0f;
    KyPointer<KyRenderedTexture> m_spBlurTexture;
    KyPointer<KyRenderTargetGroup> m_spBlurTargetGroup;
    KyPointer<KyMaterialNodeLibrary> m_spBlurFragmentLibrary;
    KyPointer<KyVSMBlurMaterial> m_spBlurMaterial;
};
