// Hardware instancing of flagged entities. An entity whose Boolean 0xE30206B4
// is true has its meshes drawn as instances: for every (flat model, mesh
// name) the session keeps groups of a cloned master mesh set up for up to
// 100 hardware instances under a node of its own, which has a scene graph of
// its own while any instance of it is shown. Each flagged mesh gets an
// instance object (KyMeshHWInstance) under its parent that stands for it;
// the mesh itself is marked instanced (its app-culled bit) and no longer
// drawn by itself.
//
// The instance object of a mesh remembers its group's master as its owner
// mesh while hidden; shown, it is one of the master's instances.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "runtime/tun/Ids.h"

class KyAVObject;
class KyMesh;
class KyMeshHWInstance;
class KyNode;
namespace tun {
class Entity;
}

// What the instance groups need of the scene-graph and light services; the
// program's form is TQSceneInstancingWorld, tests record the calls.
class ITQInstancingWorld {
public:
    virtual ~ITQInstancingWorld() = default;
    // The root of the entity's scene graph; null while it has none.
    virtual KyAVObject* GetSceneGraph(tun::EntityID entity) = 0;
    // A scene graph of the node, visible, updated and rendered; its handle,
    // 0 when none was made.
    virtual uint32_t CreateSceneGraph(KyNode* node) = 0;
    virtual void RemoveSceneGraph(uint32_t handle) = 0;
    // Brings the handle's scene graph up to date after the frame's updates.
    virtual void RefreshSceneGraph(uint32_t handle) = 0;
    // The game light service lights the node, and the entity's lights are
    // added for the group's scene graph.
    virtual void LightNode(KyNode* node) = 0;
    virtual void AddEntityLights(uint32_t handle, tun::EntityID entity) = 0;
};

class TQInstanceGroups {
public:
    // Entity properties.
    static constexpr tun::PropertyID kUseInstancingProperty = 0xE30206B4;     // Boolean
    static constexpr tun::PropertyID kVisibleProperty = 0xA0B6B179;           // Boolean
    // The stretch of the entity per axis, (1, 1, 1) by default, and the
    // offset of its instances from the master's place.
    static constexpr tun::PropertyID kInstanceScaleProperty = 0x2931E182;   // Point3
    static constexpr tun::PropertyID kInstanceOffsetProperty = 0x51E2B771;  // Point3
    static constexpr uint32_t kGroupCapacity = 100;

    struct Group {
        tun::FlatModelID model = 0;
        KyPointer<KyMesh> master;
        uint32_t reserved = 0;
        uint32_t handle = 0;  // 0 while no instance of the group is shown
        KyPointer<KyNode> node;
    };

    // The world must outlive the groups.
    explicit TQInstanceGroups(ITQInstancingWorld& world);
    ~TQInstanceGroups();
    TQInstanceGroups(const TQInstanceGroups&) = delete;
    TQInstanceGroups& operator=(const TQInstanceGroups&) = delete;

    // ---- The entity framework's notifications and the scene messages.
    void OnEntityAdded(tun::Entity* entity);
    void OnEntityUpdated(tun::Entity* entity);
    void OnEntityRemoved(tun::Entity* entity);
    void OnSceneGraphAdded(tun::Entity* entity);
    // Every group's scene graph refreshed and its node lit again.
    void RefreshInstanceGroups();

    // ---- The steps.
    // An entity without a scene graph waits (once) in the pending list.
    void AddInstancing(tun::Entity* entity);
    void RemoveInstancing(tun::Entity* entity);
    void ShowInstances(tun::Entity* entity);
    void HideInstances(tun::Entity* entity);
    // Each instance of the entity takes the scale per axis and stands at the
    // master's place moved by the offset; needs both, with finite values.
    void UpdateInstanceTransforms(tun::Entity* entity);
    // A group of the entity's model and the mesh's name with room left, made
    // when there is none; null when the mesh cannot be instanced.
    KyMesh* FindOrCreateInstanceGroup(tun::Entity* entity, KyMesh* mesh);

    // Removes every group's scene graph and forgets the groups.
    void ReleaseGroups();
    void ClearPending() { m_pending.clear(); }

    const std::vector<Group>& GetGroups() const { return m_groups; }
    size_t GetPendingCount() const { return m_pending.size(); }

private:
    Group* FindGroupOf(const KyMesh* master);
    // The entity's instance objects, in scene order.
    std::vector<KyMeshHWInstance*> InstancesOf(tun::Entity* entity);
    bool IsPending(const tun::Entity* entity) const;
    void DropPending(const tun::Entity* entity);

    ITQInstancingWorld& m_world;
    std::vector<Group> m_groups;
    std::vector<uint32_t> m_reported;  // each group's size last said in the log
    // Ids, not entities: an entity may go while it waits.
    std::vector<tun::EntityID> m_pending;
};
