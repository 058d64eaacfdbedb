// The session's answers to the clip-fade effect.
#include "Application/Win32/session/music/SessionClipFade.h"

#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Null both without an entity manager and for an id it does not know; the readers below treat the
// two alike as a failed read.
tun::Entity* Lookup(tov::ServiceManager* services, tun::EntityID entity) {
    auto* entities = services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    return entities != nullptr ? entities->LookupEntity(entity) : nullptr;
}

}  // namespace

KyAVObject* TQSessionClipFadeScenes::GetSceneGraph(tun::EntityID entity) {
    // The entity is not looked up first, unlike in the readers: the scene-graph service alone
    // decides whether the id has a graph.
    auto* scenes = m_services != nullptr ? m_services->GetSystemServiceAs<SceneGraphService>() : nullptr;
    return scenes != nullptr ? scenes->GetSceneGraphFromEntity(entity) : nullptr;
}

bool TQSessionClipFadeScenes::ReadFloat(tun::EntityID entity, uint32_t property, float& value) {
    tun::Entity* known = Lookup(m_services, entity);
    // GetPropertyValue returns 0 for success. For an unknown entity the value is not touched, so a
    // default set by the caller stays.
    return known != nullptr &&
           known->GetPropertyValue(property, &value, tun::Float32Type::kDataType) == 0;
}

bool TQSessionClipFadeScenes::ReadAssetURN(tun::EntityID entity, uint32_t property, std::string& urn) {
    tun::Entity* known = Lookup(m_services, entity);
    // Read into a local first, so urn changes only on success, and it receives its own copy of the
    // text.
    tov::AssetID asset;
    if (known == nullptr ||
        known->GetPropertyValue(property, &asset, tun::AssetIDType::kDataType) != 0)
        return false;
    urn = asset.urn.c_str();
    return true;
}

bool TQSessionClipFadeScenes::ReadPoint3(tun::EntityID entity, uint32_t property, float (&value)[3]) {
    tun::Entity* known = Lookup(m_services, entity);
    // The point is read whole before it is copied out, so the caller's three values are changed
    // together or not at all.
    tov::Point3 point;
    if (known == nullptr ||
        known->GetPropertyValue(property, &point, tun::Point3Type::kDataType) != 0)
        return false;
    value[0] = point.x;
    value[1] = point.y;
    value[2] = point.z;
    return true;
}
