// How the game's components reach their entity's scene graph: through the
// running session's scene-graph service, or the queries a test installs;
// and the walk over the objects below a root. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/scene/KyAVObject.h"

namespace tun {
class Entity;
class ISceneGraphQueries;
}  // namespace tun

// The root of the entity's scene graph (no reference added), or null.
KyAVObject* TQGetEntitySceneGraph(const tun::Entity* entity);
// Null goes back to the session's scene-graph service.
void TQSetComponentSceneQueries(tun::ISceneGraphQueries* queries);
// The root and every object below it, depth first; only the geometry
// (render objects) with `geometryOnly`.
void TQCollectSceneObjects(KyAVObject* root, bool geometryOnly, std::vector<KyAVObject*>& out);

// The object's property of the class in its slot, made and attached when
// the slot is empty or holds a property of another class.
template <typename Property>
Property* TQAttachedProperty(KyAVObject& object, int32_t type) {
    auto* property = KyDynamicCast<Property>(object.GetProperty(type));
    if (property != nullptr) return property;
    object.RemoveProperty(type);
    property = new Property();
    object.AttachProperty(property);
    return property;
}
