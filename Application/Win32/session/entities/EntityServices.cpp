// The session's entity helpers: showing, suspending and regrouping entities,
// and resolving entity references.
#include "Application/Win32/session/entities/EntityServices.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Named, not anonymous: unity batches join this folder's files.
namespace fv_entity_services {

// Applies changes of visibility, suspension and render group to single entities, and follows
// properties that refer to other entities. The changes go through the services interface and,
// where the entity has one, its presentation component. Null entities and missing components are
// accepted and end a helper early or send it to a property instead. Nothing is stored here between
// calls.
constexpr tun::PropertyID kEntityVisibleProperty = 0xA0B6B179;
constexpr tun::PropertyID kEntityLinkProperty = 0xDFE884EA;
// The render groups of the split game's halves; 0 is the default group.
constexpr uint32_t kSplitFirstGroup = 10;
constexpr uint32_t kSplitSecondGroup = 11;

tov::SmartPointer<tun::Entity> ResolveEntityRef(tun::EntityManager* entities, tun::EntityID id) {
    // Covers an entity that has no manager and a reference that was never set; both resolve to
    // null without a lookup.
    if (entities == nullptr || id == tun::kInvalidEntityID) return nullptr;
    return entities->LookupEntity(id);
}

}  // namespace fv_entity_services

using namespace fv_entity_services;

void TQSetEntityShown(ITQEntityServices& services, tun::Entity* entity, bool shown) {
    if (entity == nullptr) return;
    ITQComponentState* component = services.FindComponent(entity);
    if (component != nullptr) {
        // SetShown also reapplies the show-flags word, so it is skipped when the flag already
        // matches. With a component present the visibility property is left untouched.
        if (component->IsShown() != shown) component->SetShown(shown);
        return;
    }
    bool visible = false;
    const tov::ClassID boolType = tun::BooleanType::kDataType;
    // A failed read does not count as a match, so the write is still tried.
    if (entity->GetPropertyValue(kEntityVisibleProperty, &visible, boolType) == 0 &&
        visible == shown)
        return;
    entity->SetPropertyValue(kEntityVisibleProperty, &shown, boolType);
}

void TQShowEntityById(ITQEntityServices& services, tun::EntityManager& entities,
                      tun::EntityID entityId, bool shown) {
    // An unknown id needs no check here, since TQSetEntityShown ignores a null entity.
    TQSetEntityShown(services, entities.LookupEntity(entityId), shown);
}

void TQSetEntitySuspended(ITQEntityServices& services, tun::Entity* entity, bool suspended) {
    if (entity == nullptr) return;
    const tun::EntityID id = entity->GetID();
    // An entity without a scene graph stops here, and its light receiver and animation stay as
    // they were.
    if (!services.SuspendSceneGraph(id, suspended)) return;
    // The sense is inverted: suspending unregisters the light receiver, resuming registers it
    // again.
    services.SetLightReceiver(id, !suspended);
    services.SetAnimationSuspended(id, suspended);
}

uint32_t TQSetEntityRenderGroup(ITQEntityServices& services, tun::Entity* entity, uint32_t group) {
    ITQComponentState* component = entity != nullptr ? services.FindComponent(entity) : nullptr;
    if (component == nullptr) return 0;
    if (component->GetRenderGroup() == 0 && component->GetSortGroup() == 0) {
        component->SetRenderGroup(group);
        services.MoveToRenderGroup(entity->GetID(), group);
    }
    // The render group wins over the sort group. With sort group 7 and no render group, a request
    // for 10 changes nothing and answers 7.
    return component->GetRenderGroup() != 0 ? component->GetRenderGroup()
                                            : component->GetSortGroup();
}

void TQApplySplitRenderGroup(ITQEntityServices& services, tun::Entity* entity, int32_t splitHalf) {
    if (splitHalf != 1 && splitHalf != 2) return;
    ITQComponentState* component = entity != nullptr ? services.FindComponent(entity) : nullptr;
    if (component == nullptr) return;
    const uint32_t current = component->GetRenderGroup();
    // Groups other than 0, 10 and 11 were chosen elsewhere and are kept: for half 2, group 10
    // becomes 11 but group 5 stays. Unlike TQSetEntityRenderGroup, the sort group plays no part.
    if (current != 0 && current != kSplitFirstGroup && current != kSplitSecondGroup) return;
    const uint32_t group = splitHalf == 1 ? kSplitFirstGroup : kSplitSecondGroup;
    // The component records the number, and the service then moves the scene graph itself; both
    // are needed to keep the two in agreement.
    component->SetRenderGroup(group);
    services.MoveToRenderGroup(entity->GetID(), group);
}

tov::SmartPointer<tun::Entity> TQGetEntityRefProperty(tun::Entity* entity,
                                                      tun::PropertyID propertyId) {
    if (entity == nullptr) return nullptr;
    // Starts invalid, so a read that succeeds without filling it in resolves to null.
    tun::EntityID id = tun::kInvalidEntityID;
    if (entity->GetPropertyValue(propertyId, &id, tun::EntityRefType::kDataType) != 0)
        return nullptr;
    return ResolveEntityRef(entity->GetEntityManager(), id);
}

tov::SmartPointer<tun::Entity> TQGetEntityRefPropertyAt(tun::Entity* entity,
                                                        tun::PropertyID propertyId,
                                                        const char* key) {
    if (entity == nullptr || key == nullptr) return nullptr;
    tun::EntityID id = tun::kInvalidEntityID;
    // Reads the one reference stored under the key; the rest goes as in TQGetEntityRefProperty.
    if (entity->GetPropertyValueByKey(propertyId, key, &id, tun::EntityRefType::kDataType) != 0)
        return nullptr;
    return ResolveEntityRef(entity->GetEntityManager(), id);
}

tov::SmartPointer<tun::Entity> TQGetLinkedEntity(tun::EntityManager& entities,
                                                 tun::EntityID entityId) {
    // The first look-up uses the given manager, the second the manager of the entity found. An
    // unknown id passes through as null.
    return TQGetEntityRefProperty(entities.LookupEntity(entityId), kEntityLinkProperty);
}
