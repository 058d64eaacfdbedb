// What the core runtime script functions need of the scene-graph, picking
// and input services, and the value type of an entity's scene-graph
// attachments. The core runtime implements the services; the framework only
// calls them, through these interfaces, on the services it finds by class id.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/tun/CoreRuntime/AttachKyfData.h"
#include "runtime/tun/Ids.h"
#include "tov/Assets/AssetID.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point3.h"

// A scene-graph object; only the scene graph knows what it holds.
class KyAVObject;

namespace tun {

constexpr tov::ClassID kSceneGraphServiceClassID = 0x07002000;
constexpr tov::ClassID kPickingServiceClassID = 0x07002004;
constexpr tov::ClassID kInputServiceClassID = 0x0700000C;
// The entity property that lists an entity's attached scene graphs.
constexpr PropertyID kAttachmentsPropertyID = 0xF188075E;

// A scene-graph object's place in the world.
struct SceneWorldTransform {
    tov::Point3 translation;
    tov::Matrix3 rotation;
    float scale = 1.0f;
};

class ISceneGraphQueries {
public:
    virtual ~ISceneGraphQueries() = default;
    // The root of the entity's scene graph, or null.
    virtual KyAVObject* GetSceneGraphFromEntity(EntityID entity) = 0;
    // The entity whose scene graph has that root, or 0.
    virtual EntityID FindEntityForSceneGraph(KyAVObject* root) = 0;
    // The object of that name below (or being) the root, depth first; null.
    virtual KyAVObject* GetObjectByName(KyAVObject* root, const char* name) = 0;
    virtual bool GetWorldTransform(KyAVObject* object, SceneWorldTransform& out) = 0;
    // Follows the parents up; the object itself when it has none.
    virtual KyAVObject* GetRoot(KyAVObject* object) = 0;
};

struct PickHit {
    float distance = 0.0f;
    KyAVObject* object = nullptr;
};
using PickHitList = std::vector<PickHit, tov::StdAllocator<PickHit>>;

class IPickingQueries {
public:
    virtual ~IPickingQueries() = default;
    // The hits of the ray, nearest first; within `root` only when it is not
    // null. False when nothing was hit.
    virtual bool Pick(const tov::Point3& origin, const tov::Point3& direction, KyAVObject* root,
                      bool optionA, bool optionB, bool optionC, PickHitList& hits) = 0;
};

class IInputListeners {
public:
    virtual ~IInputListeners() = default;
    // The callback id, or 0 when nothing was registered (entity 0 or an
    // empty text). Mode 1 is immediate.
    virtual uint32_t RegisterInputListener(const tov::utf8string& input, EntityID entity,
                                           const tov::utf8string& behavior, uint32_t mode) = 0;
    virtual void ClearInputListeners(EntityID entity) = 0;
    virtual void ClearInputListener(uint32_t callbackId) = 0;
};

}  // namespace tun
