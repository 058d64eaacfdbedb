// Drawing a render list with a replacement material.
#include "engine/main/materials/KyMaterialSwapProcessor.h"

#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"

// Draws each visible object at once under a replacement material, then restores the material it
// had; without a replacement the list just passes through.
const KyRTTI KyMaterialSwapProcessor::ms_RTTI("KyMaterialSwapProcessor",
                                              &KyRenderListProcessor::ms_RTTI);

void KyMaterialSwapProcessor::BeforeProcessList(const KyVisibleArray& visible,
                                                KyVisibleArray& output, void*) {
    if (!m_spMaterial) {
        for (uint32_t i = 0; i < visible.GetCount(); ++i) output.Add(visible.GetAt(i));
        return;
    }
    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        if (object == nullptr) continue;
        const KyMaterialInstance* active = object->GetActiveMaterialInstance();
        // Must be read before the swap, which changes the active instance. The counted pointer
        // keeps the material alive until it is restored after the draw.
        KyPointer<KyMaterial> former = active != nullptr ? active->GetMaterial() : nullptr;
        object->ApplyMaterialAndActivate(m_spMaterial, m_uiMaterialExtraData);
        DrawAtOnce(object);
        object->SetActiveMaterial(former);
    }
}
