// Material instances: the cached shader and when it is chosen again.
#include "engine/main/scene/KyMaterialInstance.h"

#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShader.h"

// Caches the shader a material chose for an object, with the data that shader set up, and asks the
// material again only when the update state or the object calls for it. Copies share the shader
// data and report themselves to the shader, and clearing gives that share back.
KyMaterialInstance::KyMaterialInstance(KyMaterial* material, uint32_t materialExtraData)
    : m_spMaterial(material), m_uiMaterialExtraData(materialExtraData) {}

KyMaterialInstance::KyMaterialInstance(const KyMaterialInstance& other) {
    *this = other;
}

KyMaterialInstance& KyMaterialInstance::operator=(const KyMaterialInstance& other) {
    // Clearing first would otherwise destroy the very values about to be copied.
    if (this == &other) return *this;
    // What this instance held goes first, so its shader loses a holder.
    ClearCachedShader();
    m_spCachedShader = other.m_spCachedShader;
    m_spMaterial = other.m_spMaterial;
    m_uiMaterialExtraData = other.m_uiMaterialExtraData;
    m_pvShaderData = other.m_pvShaderData;
    m_kAdapterTable.Copy(other.m_kAdapterTable);
    m_iNeedsUpdate = other.m_iNeedsUpdate;
    if (m_spCachedShader) m_spCachedShader->AddObjectReference(m_pvShaderData);
    return *this;
}

KyMaterialInstance::~KyMaterialInstance() {
    ClearCachedShader();
}

void KyMaterialInstance::ClearCachedShader() {
    // Must run while the shader and its data are both still set, since the data is released
    // through the shader.
    if (m_spCachedShader && m_pvShaderData != nullptr) m_spCachedShader->ReleaseObjectReference(m_pvShaderData);
    m_spCachedShader = nullptr;
    m_pvShaderData = nullptr;
    m_kAdapterTable.SetNumEntries(0);
}

KyShader* KyMaterialInstance::GetCurrentShader(KyRenderObject* object, const KyPropertyState* properties,
                                               const KyDynamicEffectState* effects) {
    // With no material nothing can be chosen, and the update state stays as it was.
    if (!m_spMaterial) return m_spCachedShader;
    const bool reevaluate = m_iNeedsUpdate == kReevaluate ||
                            (m_iNeedsUpdate == kFollowObject && object != nullptr &&
                             object->GetDefaultMaterialNeedsUpdateFlag());
    if (reevaluate &&
        !(m_spCachedShader && m_spMaterial->IsShaderUpToDate(m_spCachedShader, object, properties,
                                                             effects, m_uiMaterialExtraData))) {
        // Held across the clear: the material may answer the shader it
        // answered before, which the cache alone may be holding.
        KyPointer<KyShader> chosen =
            m_spMaterial->GetShaderForObject(object, properties, effects, m_uiMaterialExtraData);
        ClearCachedShader();
        if (chosen) {
            m_spCachedShader = chosen;
            // If the preparation fails, the call returns null and the next query does not retry by
            // itself: it waits for the object's flag or a new kReevaluate.
            if (!chosen->PrepareGeometry(object, this)) ClearCachedShader();
        }
    }
    m_iNeedsUpdate = kFollowObject;
    return m_spCachedShader;
}
