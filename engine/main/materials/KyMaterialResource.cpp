// Graph sockets and uniforms.
#include "engine/main/materials/KyMaterialResource.h"

KyMaterialResource* KyMaterialResource::Clone() const {
    auto* clone = new (std::nothrow) KyMaterialResource();
    if (clone == nullptr) return nullptr;
    clone->m_kType = m_kType;
    clone->m_kSemantic = m_kSemantic;
    clone->m_kLabel = m_kLabel;
    clone->m_kVariable = m_kVariable;
    clone->m_kDefaultValue = m_kDefaultValue;
    clone->m_uiCount = m_uiCount;
    clone->m_uiSource = m_uiSource;
    clone->m_uiExtraData = m_uiExtraData;
    clone->m_uiObjectType = m_uiObjectType;
    return clone;
}
