// The core runtime script module's native functions.
#include "runtime/tun/CoreRuntime/CoreRuntimeBindings.h"

#include <cmath>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Services/ServiceManager.h"

namespace bapiCoreRuntime {

namespace {

using tun::AttachKyfData;
using tun::Entity;

// Null covers three cases alike: no service manager, no service under the id, and a service that
// does not implement T. Callers need just one null test. The lookup is repeated on each call and
// nothing is cached.
template <typename T>
T* CoreService(tov::ClassID id) {
    tov::ServiceManager* services = tun::SchedulerContext::GetServiceManager();
    return dynamic_cast<T*>(services != nullptr ? services->GetSystemService(id) : nullptr);
}

Entity* AttachmentEntity(EntityID id) {
    tov::ServiceManager* services = tun::SchedulerContext::GetServiceManager();
    auto* entities =
        services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    return entities != nullptr ? entities->LookupEntity(id) : nullptr;
}

// Accepts a null entity and reports it as a failed read, so getters can pass the result of
// AttachmentEntity straight in.
bool ReadAttachment(Entity* entity, const tov::utf8string& key, AttachKyfData& out) {
    return entity != nullptr && entity->GetPropertyValueByKey(tun::kAttachmentsPropertyID, key,
                                                              &out, AttachKyfData::kClassID) == 0;
}

// Unlike ReadAttachment this dereferences the entity unchecked. Callers must have tested it, or
// have had a successful read from it.
bool WriteAttachment(Entity* entity, const tov::utf8string& key, const AttachKyfData& value) {
    return entity->SetPropertyValueByKey(tun::kAttachmentsPropertyID, key, &value,
                                         AttachKyfData::kClassID) == 0;
}

// Reads the record, changes it, writes it back; false without the record.
template <typename Change>
bool ChangeAttachment(EntityID id, const tov::utf8string& key, Change change) {
    // One lookup serves both the read and the write. The whole record goes back, so the fields
    // that the change leaves alone keep their stored values.
    Entity* entity = AttachmentEntity(id);
    AttachKyfData record;
    if (!ReadAttachment(entity, key, record)) return false;
    change(record);
    return WriteAttachment(entity, key, record);
}

// Rejects a direction that is zero or nearly so: (0, 0, 0) and (1e-9, 0, 0) are too short, (0, 0,
// 0.001) is not. Directions need not have unit length to pass.
bool TooShort(const tov::Point3& direction) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                   direction.z * direction.z);
    return length < 1e-8f;
}

}  // namespace

// Writes a fresh record without reading the old one. An attachment already stored under this name
// therefore loses its offset, rotation and scale to the defaults: zero, zero and 1.
bool AttachSceneGraphExpand(EntityID id, const tov::utf8string& attachment,
                            const tov::utf8string& asset) {
    Entity* entity = AttachmentEntity(id);
    if (entity == nullptr) return false;
    AttachKyfData record;
    record.attachPoint = attachment;
    record.asset = tov::AssetID(asset, 0, 0);
    return WriteAttachment(entity, attachment, record);
}

// Swaps the asset in a record that must already exist and keeps its placement. For a name without
// a record it answers false; AttachSceneGraphExpand is the call that does not ask for one.
bool AttachSceneGraph(EntityID id, const tov::utf8string& attachment,
                      const tov::utf8string& asset) {
    return ChangeAttachment(
        id, attachment, [&](AttachKyfData& record) { record.asset = tov::AssetID(asset, 0, 0); });
}

// The record stays under its key with only the asset cleared, so a later AttachSceneGraph on the
// same name finds the former offset, rotation and scale again.
bool DetachSceneGraph(EntityID id, const tov::utf8string& attachment) {
    return ChangeAttachment(id, attachment,
                            [](AttachKyfData& record) { record.asset = tov::AssetID(); });
}

// Goes further than DetachSceneGraph: every record it reaches is overwritten with a default one,
// which resets placement and attach point as well. False means only that the entity was not found;
// an entity without attachments answers true.
bool DetachAllSceneGraph(EntityID id) {
    Entity* entity = AttachmentEntity(id);
    if (entity == nullptr) return false;
    tov::utf8string key;
    tov::utf8string next;
    // Keys are walked in the property's order from the empty key; the
    // individual writes do not decide the answer.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        // A non-zero result and an empty next key both mean the end. The empty string is also the
        // starting key, so going on with it would begin the walk again.
        if (entity->GetNextPropertyKey(tun::kAttachmentsPropertyID, key, next) != 0 ||
            next.empty()) {
            break;
        }
        WriteAttachment(entity, next, AttachKyfData());
        key = next;
    }
    return true;
}

// An empty answer has two meanings that the caller cannot tell apart: no readable record, or a
// record whose asset has an empty urn, as after a detach.
tov::utf8string GetAttachedSceneGraph(EntityID id, const tov::utf8string& attachment) {
    AttachKyfData record;
    return ReadAttachment(AttachmentEntity(id), attachment, record) ? record.asset.urn
                                                                    : tov::utf8string();
}

// Replaces the stored offset and does not add to it. As with the rotation and scale setters, the
// record must exist already.
bool SetAttachmentOffset(EntityID id, const tov::utf8string& attachment,
                         const tov::Point3& offset) {
    return ChangeAttachment(id, attachment, [&](AttachKyfData& record) { record.offset = offset; });
}

bool SetAttachmentRotation(EntityID id, const tov::utf8string& attachment,
                           const tov::Point3& rotation) {
    return ChangeAttachment(id, attachment,
                            [&](AttachKyfData& record) { record.rotation = rotation; });
}

// The factor is stored as given, without a range check, so zero and negative values reach the
// property too.
bool SetAttachmentScale(EntityID id, const tov::utf8string& attachment, float scale) {
    return ChangeAttachment(id, attachment, [&](AttachKyfData& record) { record.scale = scale; });
}

// The output is written in either case: a failed read sets it to the zero point, so a value the
// caller had put there does not survive.
bool GetAttachmentOffset(EntityID id, const tov::utf8string& attachment, tov::Point3& out) {
    AttachKyfData record;
    const bool found = ReadAttachment(AttachmentEntity(id), attachment, record);
    out = found ? record.offset : tov::Point3{};
    return found;
}

bool GetAttachmentRotation(EntityID id, const tov::utf8string& attachment, tov::Point3& out) {
    AttachKyfData record;
    const bool found = ReadAttachment(AttachmentEntity(id), attachment, record);
    out = found ? record.rotation : tov::Point3{};
    return found;
}

bool GetAttachmentScale(EntityID id, const tov::utf8string& attachment, float& out) {
    AttachKyfData record;
    const bool found = ReadAttachment(AttachmentEntity(id), attachment, record);
    // A failed read yields 0 here, not the record's default of 1. A stored scale can also be 0, so
    // the return value has to be checked.
    out = found ? record.scale : 0.0f;
    return found;
}

bool GetSceneGraphNodeTransform(EntityID id, const char* node, tov::Point3& translation,
                                tov::Point3& angles, float& scale) {
    // The outputs are cleared before any lookup, so each failing exit leaves zeros, including a
    // scale of 0.
    translation = tov::Point3{};
    angles = tov::Point3{};
    scale = 0.0f;
    auto* scenes = CoreService<tun::ISceneGraphQueries>(tun::kSceneGraphServiceClassID);
    KyAVObject* root = scenes != nullptr ? scenes->GetSceneGraphFromEntity(id) : nullptr;
    // Object can be non-null only when both scenes and root are, which is what allows the next
    // test to call through scenes without checking it again.
    KyAVObject* object =
        root != nullptr && node != nullptr ? scenes->GetObjectByName(root, node) : nullptr;
    tun::SceneWorldTransform world;
    if (object == nullptr || !scenes->GetWorldTransform(object, world)) return false;
    translation = world.translation;
    // Near the poles one angle is 0; the decomposition still gives the rest.
    world.rotation.ToEulerAnglesXYZ(angles.x, angles.y, angles.z);
    scale = world.scale;
    return true;
}

// Finds the hit first and its owner second. The hit object is traced to its scene-graph root and
// the root to an entity; only a ray that ends at a known entity answers true.
bool ClosestObjectOnRay(const tov::Point3& origin, const tov::Point3& direction, EntityID& entity,
                        float& distance) {
    entity = tun::kInvalidEntityID;
    distance = 0.0f;
    if (TooShort(direction)) return false;
    auto* picking = CoreService<tun::IPickingQueries>(tun::kPickingServiceClassID);
    tun::PickHitList hits;
    if (picking == nullptr || !picking->Pick(origin, direction, nullptr, true, true, true, hits) ||
        hits.empty()) {
        return false;
    }
    // The first hit is taken as the closest, so the answer relies on the order in which Pick fills
    // the list. The distance is set before the owner is known: a hit on something that belongs to
    // no entity returns false with the distance filled in.
    distance = hits.front().distance;
    auto* scenes = CoreService<tun::ISceneGraphQueries>(tun::kSceneGraphServiceClassID);
    KyAVObject* root = scenes != nullptr && hits.front().object != nullptr
                           ? scenes->GetRoot(hits.front().object)
                           : nullptr;
    entity = root != nullptr ? scenes->FindEntityForSceneGraph(root) : tun::kInvalidEntityID;
    return entity != tun::kInvalidEntityID;
}

// Asks about one entity by giving Pick its scene-graph root. On failure the distance is 0
// throughout, whereas ClosestObjectOnRay can leave one behind.
bool DistanceToEntityAlongRay(const tov::Point3& origin, const tov::Point3& direction,
                              EntityID entity, float& distance) {
    distance = 0.0f;
    if (TooShort(direction)) return false;
    auto* scenes = CoreService<tun::ISceneGraphQueries>(tun::kSceneGraphServiceClassID);
    auto* picking = CoreService<tun::IPickingQueries>(tun::kPickingServiceClassID);
    KyAVObject* root = scenes != nullptr ? scenes->GetSceneGraphFromEntity(entity) : nullptr;
    tun::PickHitList hits;
    // The root is tested before Pick is called, because a null root is what ClosestObjectOnRay
    // passes when it has no particular entity in mind; an entity without a scene graph must not
    // turn into that query.
    if (root == nullptr || picking == nullptr ||
        !picking->Pick(origin, direction, root, true, true, true, hits) || hits.empty()) {
        return false;
    }
    distance = hits.front().distance;
    return true;
}

}  // namespace bapiCoreRuntime

namespace tivInput {

namespace {

tun::IInputListeners* InputService() {
    tov::ServiceManager* services = tun::SchedulerContext::GetServiceManager();
    return dynamic_cast<tun::IInputListeners*>(
        services != nullptr ? services->GetSystemService(tun::kInputServiceClassID) : nullptr);
}

}  // namespace

// Returns the id the input service assigned, or 0 without a service. Keep the id to end this one
// registration through ClearRegisteredInputEvent.
uint32_t ListenForInputActionEvent(tun::EntityID entity, const tov::utf8string& input,
                                   const tov::utf8string& behavior, uint32_t mode) {
    tun::IInputListeners* listeners = InputService();
    return listeners != nullptr ? listeners->RegisterInputListener(input, entity, behavior, mode)
                                : 0;
}

// Sticks and actions share one registration path, so the ids of both come from the same service
// call and are cleared the same way.
uint32_t ListenForInputStickEvent(tun::EntityID entity, const tov::utf8string& input,
                                  const tov::utf8string& behavior, uint32_t mode) {
    return ListenForInputActionEvent(entity, input, behavior, mode);
}

// Drops registrations by entity and needs no callback ids. Without an input service it does
// nothing, and the caller is not told.
void ClearRegisteredInputEvents(tun::EntityID entity) {
    if (tun::IInputListeners* listeners = InputService()) listeners->ClearInputListeners(entity);
}

// Takes an id returned by either of the Listen functions and names that registration alone, where
// ClearRegisteredInputEvents works on the entity.
void ClearRegisteredInputEvent(uint32_t callbackId) {
    if (tun::IInputListeners* listeners = InputService()) listeners->ClearInputListener(callbackId);
}

}  // namespace tivInput
