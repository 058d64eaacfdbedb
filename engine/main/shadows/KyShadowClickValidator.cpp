// The shadow click validator: a shadow map renders only while its light
// affects something the scene camera sees.
#include "engine/main/shadows/KyShadowClickValidator.h"

#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyShadowGenerator.h"

// Decides whether a shadow click has to be drawn by culling the nodes its light affects against
// the scene camera. The first node that yields something visible settles the answer. Clicks of
// other kinds, and null, pass as valid without a test.
const KyRTTI KyShadowClickValidator::ms_RTTI("KyShadowClickValidator", &KyRenderClickValidator::ms_RTTI);

KyShadowClickValidator::KyShadowClickValidator() = default;
KyShadowClickValidator::~KyShadowClickValidator() = default;

KyRenderClickValidator* KyShadowClickValidator::Create() {
    return new KyShadowClickValidator();
}

bool KyShadowClickValidator::ValidateClick(KyRenderClick* click, uint32_t) {
    auto* shadowClick = click != nullptr ? KyRecordCast<KyShadowRenderClick>(click) : nullptr;
    if (shadowClick == nullptr) return true;
    // Without a camera or culling process visibility can't be tested, so the map is drawn rather
    // than left out.
    if (shadowClick->GetRenderAlways() || !m_spCamera || !m_spCullingProcess) {
        shadowClick->SetNeedsRendering(true);
        return true;
    }
    // The array is a member reused between calls; leftovers from the previous click would count as
    // visible below.
    m_kVisible.RemoveAll();
    bool result = false;
    const KyShadowGenerator* generator = shadowClick->GetGenerator();
    const KyDynamicEffect* light = generator != nullptr ? generator->GetDynamicEffect() : nullptr;
    // A click without a generator or light skips the test and returns false.
    if (light != nullptr) {
        // The process is shared with every view: what it held before the
        // test is what it holds after.
        KyVisibleArray* previous = m_spCullingProcess->GetVisibleSet();
        m_spCullingProcess->PreCull();
        for (auto* entry = light->GetAffectedNodeList().GetHead(); entry != nullptr && !result; entry = entry->next) {
            if (entry->item == nullptr || entry->item->GetAppCulled()) continue;
            m_spCullingProcess->ProcessScene(m_spCamera, entry->item, &m_kVisible);
            if (m_kVisible.GetCount() > 0) result = true;
        }
        m_spCullingProcess->PostCull();
        m_spCullingProcess->SetVisibleSet(previous);
    }
    // The flag is only raised here; a false result leaves it as it was.
    if (result) shadowClick->SetNeedsRendering(true);
    return result;
}
