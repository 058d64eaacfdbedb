// Shadow techniques: the fragment names, formats and default biases of a
// family of shadow maps.
#include "engine/main/shadows/KyShadowTechnique.h"

#include "engine/main/render/KyRenderer.h"
#include "engine/main/shadows/KyShadowMap.h"

const KyRTTI KyShadowTechnique::ms_RTTI("KyShadowTechnique", nullptr);
const KyRTTI KyVSMShadowTechnique::ms_RTTI("KyVSMShadowTechnique", &KyShadowTechnique::ms_RTTI);

namespace {

const KyFixedString& NoName() {
    static const KyFixedString empty;
    return empty;
}

}  // namespace

KyShadowTechnique::KyShadowTechnique() = default;

KyShadowTechnique::KyShadowTechnique(const char* name, const char* directionalRead, const char* pointRead,
                                     const char* spotRead, const char* directionalWrite, const char* pointWrite,
                                     const char* spotWrite, bool pointLightCapable, bool secondCapability)
    : m_kName(name),
      m_akReadFragments{KyFixedString(directionalRead), KyFixedString(pointRead), KyFixedString(spotRead)},
      m_akWriteFragments{KyFixedString(directionalWrite), KyFixedString(pointWrite), KyFixedString(spotWrite)},
      m_bSecondCapability(secondCapability),
      m_bPointLightCapable(pointLightCapable) {}

KyShadowTechnique::~KyShadowTechnique() = default;

int32_t KyShadowTechnique::GetLightKind(uint8_t effectType) {
    switch (effectType) {
        case 2: case 5: return kPoint;
        case 3: case 6: return kDirectional;
        case 4: case 7: return kSpot;
        default: return kNoLightKind;
    }
}

const KyFixedString& KyShadowTechnique::GetReadFragmentName(uint32_t lightKind) const {
    return lightKind < kLightKinds ? m_akReadFragments[lightKind] : NoName();
}

const KyFixedString& KyShadowTechnique::GetWriteFragmentName(uint32_t lightKind) const {
    return lightKind < kLightKinds ? m_akWriteFragments[lightKind] : NoName();
}

void KyShadowTechnique::PrepareShadowMap(KyShadowMap* map) {
    if (map != nullptr) map->SetFilterMode(0);
}

void KyVSMShadowTechnique::PrepareShadowMap(KyShadowMap* map) {
    if (map != nullptr) map->SetFilterMode(1);
}

void KyVSMShadowTechnique::SetBlurKernelSize(uint32_t size) {
    if (size > 16) size = 16;
    if ((size & 1u) != 0) ++size;
    m_uiBlurKernelSize = size;
}

bool KyVSMShadowTechnique::PrepareBlurTarget(KyShadowMap* map) {
    if (m_bBlurDisabled || map == nullptr || map->GetTexture() == nullptr) return false;
    const float width = static_cast<float>(map->GetTexture()->GetWidth());
    const float height = static_cast<float>(map->GetTexture()->GetHeight());
    if (width > m_fBlurTargetWidth || height > m_fBlurTargetHeight) {
        m_fBlurTargetWidth = width;
        m_fBlurTargetHeight = height;
        m_spBlurTexture = nullptr;
        m_spBlurTargetGroup = nullptr;
    }
    if (m_spBlurTargetGroup != nullptr) return true;

    KyRenderer* renderer = KyRenderer::GetRenderer();
    m_spBlurTexture = KyRenderedTexture::Create(static_cast<uint32_t>(m_fBlurTargetWidth),
                                                static_cast<uint32_t>(m_fBlurTargetHeight), renderer,
                                                GetShadowMapFormat());
    if (m_spBlurTexture == nullptr) return false;
    m_spBlurTargetGroup = KyRenderTargetGroup::Create(m_spBlurTexture->GetBuffer(), renderer, false, false);
    if (m_spBlurTargetGroup == nullptr) {
        // Without its group the texture is of no use; the next map tries both again.
        m_spBlurTexture = nullptr;
        return false;
    }
    return true;
}
