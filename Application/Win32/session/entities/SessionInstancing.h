// The session's hardware instancing of flagged entities over the program's
// scene-graph and light services, and the entity services that release its
// groups with the pools. Main thread only.
#pragma once

#include "Application/Win32/session/entities/EntityServices.h"
#include "Application/Win32/session/entities/InstanceGroups.h"

// Finds the scene-graph service and the light service through the session's
// service manager at each call; without them nothing is made or lit.
class TQSceneInstancingWorld : public ITQInstancingWorld {
public:
    KyAVObject* GetSceneGraph(tun::EntityID entity) override;
    uint32_t CreateSceneGraph(KyNode* node) override;
    void RemoveSceneGraph(uint32_t handle) override;
    void RefreshSceneGraph(uint32_t handle) override;
    void LightNode(KyNode* node) override;
    void AddEntityLights(uint32_t handle, tun::EntityID entity) override;
};

// No lights, animation or highway yet, but the instance groups go with the
// pools, entities' presentation components are found and an entity's
// scene moves to its render group's view.
class TQInstancingEntityServices : public TQNullEntityServices {
public:
    explicit TQInstancingEntityServices(TQInstanceGroups& groups) : m_groups(groups) {}
    // The entity's TQComponent, or null.
    ITQComponentState* FindComponent(tun::Entity* entity) override;
    // The scene out of the render contexts, the session's record of its
    // layer given the group, the scene back in: the render frame attaches
    // it to the group's view (10 Upper, 11 Lower).
    void MoveToRenderGroup(tun::EntityID entity, uint32_t group) override;
    void ReleaseInstanceGroups() override { m_groups.ReleaseGroups(); }
    void ClearPendingInstancing() override { m_groups.ClearPending(); }

private:
    TQInstanceGroups& m_groups;
};
