// The players' profile entities: the session's root entity refers to the
// profile container (EntityRef 0x9128EC69), the container refers to each
// player's profile entity ("Profile1" for player 0, "Profile2" for player 1),
// and a profile entity's save document is the entity with the sub-records
// it refers to (data/modules/EntityDocuments.h).
//
// The models come from the content (only their ids are fixed): the container
// is made from model 0x40DAB6E4 and a profile from model 0xC3B97765 when they
// are missing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"

namespace tun {
class Entity;
class EntityManager;
class FlatModelManager;
}  // namespace tun

namespace profileprops {
constexpr uint32_t kProfileContainer = 0x9128EC69;      // EntityRef, root entity
constexpr tun::FlatModelID kContainerModel = 0x40DAB6E4;
constexpr tun::FlatModelID kProfileModel = 0xC3B97765;
constexpr uint32_t kEventsSave = 0x2950DD03;            // EntityRef, profile entity: the career events
constexpr uint32_t kSecondSubTree = 0xDFE884EA;         // EntityRef, profile entity
constexpr uint32_t kOldProfileName = 0x03BD1C9B;        // String, profile entity
constexpr const char* kOldProfileNameText = "<old profile name - do not use>";
}  // namespace profileprops

// Where the profile entities live; any member may be null (then nothing is
// found and nothing is made).
struct TQProfileEntityWorld {
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tun::Entity* root = nullptr;
};

// The id in the container's "Profile<player + 1>"; 0 when the root, the
// container or the property is missing, or the player is not 0 or 1.
tun::EntityID TQGetProfileEntityID(const TQProfileEntityWorld& world, int32_t player);
tun::Entity* TQGetProfileEntity(const TQProfileEntityWorld& world, int32_t player);
// The profile entity, made (with the container) when missing; null when it
// cannot be made.
tun::Entity* TQBindProfileEntity(const TQProfileEntityWorld& world, int32_t player);
// Destroys the player's profile entity and its events save and clears the
// container's reference.
void TQUnbindProfileEntity(const TQProfileEntityWorld& world, int32_t player);
// Destroys the events save and the second sub-tree of the player's profile
// entity and clears both.
void TQClearProfileSubEntities(const TQProfileEntityWorld& world, int32_t player);
