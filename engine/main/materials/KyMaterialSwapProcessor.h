// KyMaterialSwapProcessor: a render-list processor that draws a view's
// objects with a replacement material (a shadow-write or outline pass, for
// instance) and gives each object its own active material back after the
// draw. Without a replacement it hands the objects on unchanged. Drawing
// thread.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/processors/KyRenderListProcessor.h"

class KyMaterialSwapProcessor : public KyRenderListProcessor {
public:
    static const KyRTTI ms_RTTI;

    KyMaterialSwapProcessor() = default;
    KyMaterialSwapProcessor(KyMaterial* material, uint32_t materialExtraData)
        : m_spMaterial(material), m_uiMaterialExtraData(materialExtraData) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Without a replacement every visible object goes to the output, in
    // order. With one the output stays as it is and each object is drawn at
    // once with the replacement active, its former active material (none
    // when its active index named no material) made active again after.
    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output,
                           void* data) override;

    // Held counted, so a material released elsewhere cannot vanish under
    // the processor.
    KyMaterial* GetMaterial() const { return m_spMaterial; }
    void SetMaterial(KyMaterial* material) { m_spMaterial = material; }
    uint32_t GetMaterialExtraData() const { return m_uiMaterialExtraData; }

private:
    KyPointer<KyMaterial> m_spMaterial;
    uint32_t m_uiMaterialExtraData = 0;
};
