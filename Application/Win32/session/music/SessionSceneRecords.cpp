// The session's scene records of entities.
#include "Application/Win32/session/music/SessionSceneRecords.h"

#include "game/presentation/render/RenderLayers.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

bool TQSessionSceneRecords::FindRenderLayer(tun::EntityID entity, uint32_t& layer) const {
    auto found = m_records.find(entity);
    if (found == m_records.end()) {
        tun::Entity* known = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr;
        uint32_t base = 0;
        if (known == nullptr ||
            known->GetPropertyValue(kTQRenderLayerProperty, &base, tun::UInt32Type::kDataType) != 0)
            return false;
        found = m_records.emplace(entity, Record{base, 0}).first;
    }
    layer = found->second.overrideLayer != 0 ? found->second.overrideLayer : found->second.baseLayer;
    return true;
}

bool TQSessionSceneRecords::SetOverrideLayer(tun::EntityID entity, uint32_t layer) {
    auto found = m_records.find(entity);
    if (found == m_records.end()) return false;
    found->second.overrideLayer = layer;
    return true;
}

const TQSessionSceneRecords::Record* TQSessionSceneRecords::Find(tun::EntityID entity) const {
    auto found = m_records.find(entity);
    return found != m_records.end() ? &found->second : nullptr;
}
