// What the session's entity code (pools, registries, the show and group
// helpers) needs of the scene-graph, light, animation and instancing services,
// of the note highway and of the game's presentation component. The music
// service hands one implementation to its pools and registries; until those
// services exist it hands TQNullEntityServices. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"

namespace tun {
class Entity;
class EntityManager;
}  // namespace tun

// The presentation component of an entity (class id 0x07011001): the shown
// flag and show-flags word that decide the entity's visibility, its render
// and sort groups and its animation flags.
class ITQComponentState {
public:
    virtual void IncRefCount() = 0;
    virtual void DecRefCount() = 0;

    // Null while the component is detached.
    virtual tun::Entity* GetOwner() const = 0;
    virtual bool IsShown() const = 0;
    // Stores the flag and reapplies the stored show-flags word.
    virtual void SetShown(bool shown) = 0;
    // Stores the word and applies the visibility rule with it.
    virtual void ApplyShowFlags(int32_t word) = 0;
    virtual uint32_t GetRenderGroup() const = 0;
    virtual void SetRenderGroup(uint32_t group) = 0;
    virtual uint32_t GetSortGroup() const = 0;
    // The entity has an animation actor that follows the session's freeze.
    virtual bool IsAnimated() const = 0;
    virtual bool IsFreezeExempt() const = 0;

protected:
    ~ITQComponentState() = default;
};

// A note-gem object of the highway, updated every frame while registered.
class ITQPresentationObject {
public:
    virtual void IncRefCount() = 0;
    virtual void DecRefCount() = 0;
    virtual void UpdatePresentation() = 0;

protected:
    ~ITQPresentationObject() = default;
};

class ITQEntityServices {
public:
    virtual ~ITQEntityServices() = default;

    // The entity's presentation component, or null.
    virtual ITQComponentState* FindComponent(tun::Entity* entity) = 0;

    // ---- Scene-graph service.
    // Takes the entity's scene graph out of (true) or back into (false) the
    // update and render lists; false when it has none.
    virtual bool SuspendSceneGraph(tun::EntityID entity, bool suspended) = 0;
    // Takes the scene graph out of rendering, moves it to the render group and
    // puts it back.
    virtual void MoveToRenderGroup(tun::EntityID entity, uint32_t group) = 0;
    // Drops the cached scene of the game root.
    virtual void DropGameRootScene() = 0;

    // ---- Light service.
    virtual void SetLightReceiver(tun::EntityID entity, bool registered) = 0;

    // ---- Animation service.
    virtual void SetAnimationSuspended(tun::EntityID entity, bool suspended) = 0;
    virtual void ResetAnimation(tun::Entity* entity) = 0;
    // Fetches (making it when missing) the actor manager of a new entity.
    virtual void FetchActorManager(tun::Entity* entity) = 0;
    virtual void ResetActorManagers() = 0;
    virtual void SetActorPaused(tun::EntityID entity, bool paused) = 0;

    // ---- Hardware instancing.
    // Removes every instance group's scene graph and its clip-fade master and
    // forgets the groups.
    virtual void ReleaseInstanceGroups() = 0;
    virtual void ClearPendingInstancing() = 0;

    // ---- Note highway.
    // Destroys a note-gem object; the highway takes it out of the recent gem
    // queue itself.
    virtual void DestroyGem(ITQPresentationObject* gem) = 0;
};

// No scene, no lights, no animation, no highway: components are never found
// and scene graphs never suspended.
class TQNullEntityServices : public ITQEntityServices {
public:
    ITQComponentState* FindComponent(tun::Entity*) override { return nullptr; }
    bool SuspendSceneGraph(tun::EntityID, bool) override { return false; }
    void MoveToRenderGroup(tun::EntityID, uint32_t) override {}
    void DropGameRootScene() override {}
    void SetLightReceiver(tun::EntityID, bool) override {}
    void SetAnimationSuspended(tun::EntityID, bool) override {}
    void ResetAnimation(tun::Entity*) override {}
    void FetchActorManager(tun::Entity*) override {}
    void ResetActorManagers() override {}
    void SetActorPaused(tun::EntityID, bool) override {}
    void ReleaseInstanceGroups() override {}
    void ClearPendingInstancing() override {}
    void DestroyGem(ITQPresentationObject*) override {}
};

// ---- Entity helpers.

// Shows or hides an entity: through its presentation component when it has
// one, else through its visibility property.
void TQSetEntityShown(ITQEntityServices& services, tun::Entity* entity, bool shown);
void TQShowEntityById(ITQEntityServices& services, tun::EntityManager& entities,
                      tun::EntityID entityId, bool shown);
// Takes the entity's scene out of the update and render lists, or back in,
// and when that worked its light receiver and its animation follow.
void TQSetEntitySuspended(ITQEntityServices& services, tun::Entity* entity, bool suspended);
// Sets the render group of an entity whose component has neither a render
// nor a sort group yet; answers the group in force (0 without a component).
uint32_t TQSetEntityRenderGroup(ITQEntityServices& services, tun::Entity* entity, uint32_t group);
// Moves an entity of the default or a split group to its split half's group
// (10 for half 1, 11 for half 2; half 0 changes nothing).
void TQApplySplitRenderGroup(ITQEntityServices& services, tun::Entity* entity, int32_t splitHalf);

// ---- Entity references, resolved through the entity's manager (null for a
// missing property, id 0 or an entity that is gone).
tov::SmartPointer<tun::Entity> TQGetEntityRefProperty(tun::Entity* entity,
                                                      tun::PropertyID propertyId);
tov::SmartPointer<tun::Entity> TQGetEntityRefPropertyAt(tun::Entity* entity,
                                                        tun::PropertyID propertyId,
                                                        const char* key);
// The entity that the looked-up entity links to.
tov::SmartPointer<tun::Entity> TQGetLinkedEntity(tun::EntityManager& entities,
                                                 tun::EntityID entityId);
