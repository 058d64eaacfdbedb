// The session's scene records of entities.
#include "Application/Win32/session/music/SessionSceneRecords.h"

#include "Application/Win32/components/GameComponents.h"
#include "game/presentation/render/RenderLayers.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// The render group the entity's presentation component holds (0 without
// one).
uint32_t ComponentRenderGroup(tun::Entity* entity) {
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQComponent::kClassID);
    const TQComponent* component = tov::QueryInterfaceAs<TQComponent>(found.Get());
    return component != nullptr ? component->GetRenderGroup() : 0;
}

}  // namespace

// Answers from the kept record, or makes one on the first question about an entity; the map is
// mutable so that this const lookup can store it. When it returns false, layer is left as the
// caller had it.
bool TQSessionSceneRecords::FindRenderLayer(tun::EntityID entity, uint32_t& layer) const {
    auto found = m_records.find(entity);
    if (found == m_records.end()) {
        tun::Entity* known = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr;
        if (known == nullptr) return false;
        uint32_t base = 0;
        // GetPropertyValue reports success as 0, so hasLayer means the property exists and was
        // read as a UInt32.
        const bool hasLayer =
            known->GetPropertyValue(kTQRenderLayerProperty, &base, tun::UInt32Type::kDataType) == 0;
        const uint32_t group = ComponentRenderGroup(known);
        if (!hasLayer && group == 0) return false;
        // Property and render group are read just this once. A later change of the property does
        // not reach the record; the override changes through the two setters.
        found = m_records.emplace(entity, Record{hasLayer ? base : 0, group}).first;
    }
    // An override of 0 counts as none: base 5 with override 10 gives 10, base 5 with override 0
    // gives 5.
    layer = found->second.overrideLayer != 0 ? found->second.overrideLayer : found->second.baseLayer;
    return true;
}

void TQSessionSceneRecords::SetRenderGroup(tun::EntityID entity, uint32_t group) {
    auto found = m_records.find(entity);
    if (found != m_records.end()) {
        // An existing record keeps its base, so a group of 0 sends the entity back to its base
        // layer.
        found->second.overrideLayer = group;
        return;
    }
    tun::Entity* known = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr;
    if (known == nullptr) return;
    uint32_t base = 0;
    const bool hasLayer =
        known->GetPropertyValue(kTQRenderLayerProperty, &base, tun::UInt32Type::kDataType) == 0;
    if (!hasLayer && group == 0) return;
    m_records.emplace(entity, Record{hasLayer ? base : 0, group});
}

bool TQSessionSceneRecords::SetOverrideLayer(tun::EntityID entity, uint32_t layer) {
    auto found = m_records.find(entity);
    if (found == m_records.end()) return false;
    found->second.overrideLayer = layer;
    return true;
}

const TQSessionSceneRecords::Record* TQSessionSceneRecords::Find(tun::EntityID entity) const {
    auto found = m_records.find(entity);
    // The pointer stays good while other records are added, since a std::map does not move its
    // elements.
    return found != m_records.end() ? &found->second : nullptr;
}
