// Shadow maps' flags and clicks.
#include "engine/main/shadows/KyShadowMap.h"

const KyRTTI KyShadowMap::ms_RTTI("KyShadowMap", nullptr);
const KyRTTI KyShadowCubeMap::ms_RTTI("KyShadowCubeMap", &KyShadowMap::ms_RTTI);

KyShadowMap::KyShadowMap() = default;
KyShadowMap::~KyShadowMap() = default;

void KyShadowMap::MarkForRendering() {
    if (m_spRenderClick) m_spRenderClick->SetNeedsRendering(true);
}

KyShadowCubeMap::KyShadowCubeMap() {
    SetFlags(kCube);
}

void KyShadowCubeMap::MarkForRendering() {
    KyShadowMap::MarkForRendering();
    for (KyPointer<KyShadowRenderClick>& click : m_aspFaceClicks)
        if (click) click->SetNeedsRendering(true);
}
