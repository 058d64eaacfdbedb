// Profile entities.
#include "Application/Win32/profiles/ProfileEntities.h"


#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

namespace {

// Makes no range check of its own; its callers have ruled out players other than 0 and 1 before
// they build a name.
tov::utf8string ProfileSlotName(int32_t player) {
    return tov::utf8string(tov::utf8string::kFormatted, "Profile%d", player + 1);
}

// An unset reference is stored as kDefaultEntityRef but travels through this code as
// kInvalidEntityID. A null entity, a property read that fails (nonzero) and the stored default all
// come back as that one value, so callers have a single case to test.
tun::EntityID ReadReference(tun::Entity* entity, uint32_t propertyId) {
    tun::EntityID id = tun::kInvalidEntityID;
    if (entity == nullptr ||
        entity->GetPropertyValue(propertyId, &id, tun::kEntityRefDataType) != 0 ||
        id == tun::kDefaultEntityRef) {
        return tun::kInvalidEntityID;
    }
    return id;
}

void WriteReference(tun::Entity* entity, uint32_t propertyId, tun::EntityID id) {
    if (entity == nullptr) return;
    // The reverse of ReadReference: kInvalidEntityID is stored as the default reference, so a
    // cleared property reads back as unset.
    const tun::EntityID value = id != tun::kInvalidEntityID ? id : tun::kDefaultEntityRef;
    entity->SetPropertyValue(propertyId, &value, tun::kEntityRefDataType);
}

// A missing manager or an unset id gives null, which lets a ReadReference result be passed
// straight in.
tun::Entity* Lookup(const TQProfileEntityWorld& world, tun::EntityID id) {
    return world.entities != nullptr && id != tun::kInvalidEntityID ? world.entities->LookupEntity(id)
                                                                  : nullptr;
}

tun::Entity* FindContainer(const TQProfileEntityWorld& world) {
    return Lookup(world, ReadReference(world.root, profileprops::kProfileContainer));
}

tun::Entity* Make(const TQProfileEntityWorld& world, tun::FlatModelID model) {
    if (world.models == nullptr || world.entities == nullptr) return nullptr;
    // The local EntityPtr lets go on return, so the raw pointer is handed out only once the
    // manager has accepted the entity.
    tun::EntityPtr entity = world.models->FactoryEntityByModelID(model, tun::kInvalidEntityID, true);
    if (entity == nullptr || !world.entities->AddEntity(entity, nullptr)) {
        TOV_LOG(tov::kLogErr1, "profiles: no entity of model 0x%08X could be made", model);
        return nullptr;
    }
    return entity;
}

// The entities a reference names, then the entity itself.
void DestroyTree(const TQProfileEntityWorld& world, tun::Entity* entity) {
    if (entity == nullptr || world.entities == nullptr) return;
    // Keeps the entity alive while its model's properties are walked and its children are removed.
    tun::EntityPtr held(entity);
    if (tun::FlatModel* model = entity->GetModel()) {
        // One level deep: a child is removed by itself, and the references it holds are not
        // followed.
        for (const auto& [id, descriptor] : model->GetProperties()) {
            if (descriptor->GetDataType() != tun::kEntityRefDataType) continue;
            tun::Entity* child = Lookup(world, ReadReference(entity, id));
            // A reference back to the entity itself is passed over, leaving its removal to the
            // last line.
            if (child != nullptr && child != entity) world.entities->RemoveEntity(child);
        }
    }
    world.entities->RemoveEntity(entity);
}

void DestroySubTree(const TQProfileEntityWorld& world, tun::Entity* profile, uint32_t property) {
    // The reference is the only way to the sub-tree, so it is followed first and cleared
    // afterwards. When it is unset, DestroyTree gets null and does nothing.
    DestroyTree(world, Lookup(world, ReadReference(profile, property)));
    WriteReference(profile, property, tun::kInvalidEntityID);
}

}  // namespace

tun::EntityID TQGetProfileEntityID(const TQProfileEntityWorld& world, int32_t player) {
    if (player < 0 || player > 1) return tun::kInvalidEntityID;
    tun::Entity* container = FindContainer(world);
    if (container == nullptr) return tun::kInvalidEntityID;
    const tun::PropertyID slot = container->GetPropertyIDByName(ProfileSlotName(player));
    // A slot of 0 means the container has no property of that name.
    return slot != 0 ? ReadReference(container, slot) : tun::kInvalidEntityID;
}

tun::Entity* TQGetProfileEntity(const TQProfileEntityWorld& world, int32_t player) {
    return Lookup(world, TQGetProfileEntityID(world, player));
}

// Walks from root to container to slot to profile and makes only the links that are missing, so a
// second call finds the entity the first one made.
tun::Entity* TQBindProfileEntity(const TQProfileEntityWorld& world, int32_t player) {
    if (player < 0 || player > 1 || world.root == nullptr) return nullptr;
    tun::Entity* container = FindContainer(world);
    if (container == nullptr) {
        container = Make(world, profileprops::kContainerModel);
        if (container == nullptr) return nullptr;
        // Linked to the root at once, so the next FindContainer finds this container instead of
        // another being made.
        WriteReference(world.root, profileprops::kProfileContainer, container->GetID());
    }
    const tun::PropertyID slot = container->GetPropertyIDByName(ProfileSlotName(player));
    if (slot == 0) {
        TOV_LOG(tov::kLogErr1, "profiles: the profile container has no %s",
                ProfileSlotName(player).c_str());
        return nullptr;
    }
    // A reference whose entity is no longer found counts as missing, and the slot is then
    // overwritten with the new entity's id.
    if (tun::Entity* profile = Lookup(world, ReadReference(container, slot))) return profile;
    tun::Entity* profile = Make(world, profileprops::kProfileModel);
    if (profile != nullptr) WriteReference(container, slot, profile->GetID());
    return profile;
}

void TQUnbindProfileEntity(const TQProfileEntityWorld& world, int32_t player) {
    tun::Entity* profile = TQGetProfileEntity(world, player);
    if (profile == nullptr) return;
    // DestroyTree removes whatever the events save refers to. Should that include the profile, the
    // reference write that follows still has a live object.
    tun::EntityPtr held(profile);
    DestroySubTree(world, profile, profileprops::kEventsSave);
    if (world.entities != nullptr) world.entities->RemoveEntity(profile);
    tun::Entity* container = FindContainer(world);
    // A missing container and an unknown property both end as 0, so one test below covers them.
    const tun::PropertyID slot =
        container != nullptr ? container->GetPropertyIDByName(ProfileSlotName(player)) : 0;
    if (slot != 0) WriteReference(container, slot, tun::kInvalidEntityID);
}

// The profile entity and the container's slot stay, so the profile keeps its id.
void TQClearProfileSubEntities(const TQProfileEntityWorld& world, int32_t player) {
    tun::Entity* profile = TQGetProfileEntity(world, player);
    if (profile == nullptr) return;
    DestroySubTree(world, profile, profileprops::kEventsSave);
    DestroySubTree(world, profile, profileprops::kSecondSubTree);
}
