// The screen-filling view of the mesh library.
#include "engine/mesh/screen/KyScreenFillingRenderViewImpl.h"

#include <new>
#include <vector>

#include "engine/mesh/screen/KyMeshScreenElements.h"

const KyRTTI KyScreenFillingRenderViewImpl::ms_RTTI("KyScreenFillingRenderViewImpl",
                                                    &KyScreenFillingRenderView::ms_RTTI);

KyScreenFillingRenderViewImpl::KyScreenFillingRenderViewImpl() {
    // One quad: no normals or colours, one texture set, CPU readable and
    // writable for later changes, readable by the device.
    auto* quad = new (std::nothrow) KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2, 0x15, false);
    m_spScreenQuad = quad;
    if (quad != nullptr) {
        const int32_t handle = quad->Insert(4);
        quad->SetRectangle(handle, 0.0f, 0.0f, 1.0f, 1.0f);
        static constexpr float kCorners[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
        quad->SetTexCoords(handle, 0, kCorners);
        quad->Update(0.0f);
        // A view nobody gave properties draws with the default ones.
        quad->UpdateProperties();
    }
    m_spEffectState = new (std::nothrow) KyDynamicEffectState();
}

KyScreenFillingRenderViewImpl::~KyScreenFillingRenderViewImpl() {
    m_spScreenQuad = nullptr;
}

KyScreenFillingRenderView* KyScreenFillingRenderViewImpl::Create() {
    return new (std::nothrow) KyScreenFillingRenderViewImpl();
}

KyMeshScreenElements* KyScreenFillingRenderViewImpl::GetScreenMesh() const {
    return static_cast<KyMeshScreenElements*>(m_spScreenQuad.Get());
}

void KyScreenFillingRenderViewImpl::AttachProperty(KyProperty* property) {
    if (m_spScreenQuad == nullptr || property == nullptr) return;
    m_spScreenQuad->AttachProperty(property);
    m_bPropertiesChanged = true;
}

void KyScreenFillingRenderViewImpl::DetachProperty(KyProperty* property) {
    if (m_spScreenQuad == nullptr || property == nullptr) return;
    // The list is rebuilt without the property, in its order (attaching
    // puts a property at the front, so the rest go back last first).
    std::vector<KyPointer<KyProperty>> kept;
    bool found = false;
    for (auto* node = m_spScreenQuad->GetPropertyList().GetHead(); node != nullptr; node = node->next) {
        if (node->item == property) found = true;
        else kept.emplace_back(node->item);
    }
    if (!found) return;
    m_spScreenQuad->DetachAllProperties();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) m_spScreenQuad->AttachProperty(*it);
    m_bPropertiesChanged = true;
}

void KyScreenFillingRenderViewImpl::DetachAllProperties() {
    if (m_spScreenQuad == nullptr) return;
    m_spScreenQuad->DetachAllProperties();
    m_bPropertiesChanged = true;
}

KyProperty* KyScreenFillingRenderViewImpl::GetProperty(int32_t type) const {
    return m_spScreenQuad != nullptr ? m_spScreenQuad->GetProperty(type) : nullptr;
}

void KyScreenFillingRenderViewImpl::DetachPropertyOfType(int32_t type) {
    if (m_spScreenQuad == nullptr || !m_spScreenQuad->RemoveProperty(type)) return;
    m_bPropertiesChanged = true;
}

void KyScreenFillingRenderViewImpl::CollectVisibleGeometry() {
    KyRenderObject* quad = m_spScreenQuad;
    if (quad == nullptr) return;
    if (m_bPropertiesChanged) {
        quad->UpdateProperties();
        m_bPropertiesChanged = false;
    }
    if (m_bEffectsChanged) {
        // Made afresh from the list: adding to the state the view already
        // had would keep every effect ever attached.
        KyPointer<KyDynamicEffectState> state;
        if (m_kEffects.GetCount() != 0) state = new (std::nothrow) KyDynamicEffectState();
        if (state != nullptr)
            for (uint32_t i = 0; i < m_kEffects.GetCount(); ++i) state->AddEffect(m_kEffects.GetAt(i));
        m_spEffectState = state;
        quad->PushEffectsDown(state);
        m_bEffectsChanged = false;
    }
    m_kVisible.Add(quad);
}
