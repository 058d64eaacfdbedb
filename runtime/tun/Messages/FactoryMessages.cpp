// The flat-model and entity factory requests and responses.
#include "runtime/tun/Messages/FactoryMessages.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"

// Builds the asset name of a flat model and implements the responses that deliver built models and
// entities. The entity response extends the model response and holds its own counted reference to
// the entity, taken and released only through SetEntity.
TOV_IMPLEMENT_CLASS(tun::FlatModelFactoryRequest, tov::AssetLoadRequest)
TOV_IMPLEMENT_CLASS(tun::EntityFactoryRequest, tun::FlatModelFactoryRequest)
TOV_IMPLEMENT_CLASS(tun::FlatModelFactoryResponse, tov::AssetLoadResponse)
TOV_IMPLEMENT_CLASS(tun::EntityFactoryResponse, tun::FlatModelFactoryResponse)

namespace tun {

tov::utf8string MakeFlatModelURN(const tov::utf8string& modelName) {
    // The name is inserted as it stands, without escaping; an empty name leaves just the prefix.
    return tov::utf8string(tov::utf8string::kFormatted, "urn:corvanta-flat-model:%s",
                           modelName.c_str());
}

FlatModelFactoryResponse::FlatModelFactoryResponse() = default;

FlatModelFactoryResponse::FlatModelFactoryResponse(const tov::utf8string& urn,
                                                   const tov::Category& responseCategory,
                                                   int32_t result, const tov::utf8string& location,
                                                   bool reload)
    : AssetLoadResponse(urn, responseCategory, result, location, reload) {}

FlatModelFactoryResponse::~FlatModelFactoryResponse() = default;

FlatModel* FlatModelFactoryResponse::GetMainModel() const {
    // Null when no model is stored under the main name. The pointer is borrowed, so a caller that
    // keeps it needs its own reference.
    auto found = m_models.find(m_modelName);
    return found != m_models.end() ? found->second.Get() : nullptr;
}

EntityFactoryResponse::EntityFactoryResponse() = default;

EntityFactoryResponse::EntityFactoryResponse(const tov::utf8string& urn,
                                             const tov::Category& responseCategory, int32_t result,
                                             const tov::utf8string& location, EntityID entityId)
    : FlatModelFactoryResponse(urn, responseCategory, result, location, false),
      m_entityId(entityId) {}

EntityFactoryResponse::~EntityFactoryResponse() {
    // Gives back the reference that SetEntity took.
    SetEntity(nullptr);
}

void EntityFactoryResponse::SetEntity(Entity* entity) {
    if (entity == m_entity) return;
    // The new entity is counted before the old one is released, since that release may destroy the
    // old entity and whatever it alone keeps alive.
    if (entity != nullptr) entity->IncRefCount();
    Entity* old = m_entity;
    m_entity = entity;
    if (old != nullptr) old->DecRefCount();
    // Clearing the entity leaves the id as it was, so the response still tells which entity it
    // concerned.
    if (m_entity != nullptr) m_entityId = m_entity->GetID();
}

}  // namespace tun
