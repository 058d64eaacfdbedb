// Entity and camera transforms: the helpers that change or read an entity's
// placement on both of its sides at once, the entity's position and
// direction properties (what scripts and saves see) and the camera node that
// the core camera service keeps for a camera entity (what draws).
//
// Directions are Euler angles in degrees (x roll, y pitch, z yaw) stored with
// the opposite sign of the rotation matrix's angles, each kept in [0, 360).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Ids.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point3.h"
#include "tov/Math/Quaternion.h"
#include "tov/Strings/utf8string.h"

class CameraService;
class KyAVObject;
namespace tov {
class ServiceManager;
}
namespace tun {
class Entity;
}

// Entity properties of every placed entity.
constexpr tun::PropertyID kTQPositionProperty = 0xFD95CA52;   // Point3
constexpr tun::PropertyID kTQDirectionProperty = 0x68C7C29D;  // Point3, degrees
constexpr tun::PropertyID kTQFieldOfViewProperty = 0x88B558F6;  // Float32, degrees
constexpr tun::PropertyID kTQScaleProperty = 0x2D7CAD2D;  // Float32
constexpr tun::PropertyID kTQMaxFarNearRatioProperty = 0x9E565541;  // Float32

// Degrees of a direction from radians of a matrix angle and back.
constexpr float kTQRadiansToDirection = -57.2957764f;
constexpr float kTQDirectionToRadians = -0.0174532924f;

// The position and direction properties of an entity, found once for a
// caller that reads or places the entity every frame.
struct TQPlacementHandles {
    tun::PropertyHandle position{kTQPositionProperty, tun::Point3Type::kDataType};
    tun::PropertyHandle direction{kTQDirectionProperty, tun::Point3Type::kDataType};
    // The core camera service as last found for a placement, kept with the
    // manager it was found through and that manager's registration stamp:
    // found again when either differs, so a service replaced or removed is
    // never used.
    tov::ServiceManager* services = nullptr;
    uint64_t servicesStamp = 0;
    CameraService* cameras = nullptr;
};

// A placement: rotation, translation, scale.
struct TQEntityTransform {
    tov::Matrix3 rotation;  // identity unless read
    tov::Point3 translation;
    float scale = 1.0f;
};

// Each component below 0 gets 360 added once, at or above 360 loses 360 once.
tov::Point3 TQWrapAngles360(const tov::Point3& degrees);
// The rotation a direction stands for, and the direction of a rotation
// (wrapped).
tov::Matrix3 TQDirectionToRotation(const tov::Point3& degrees);
tov::Point3 TQRotationToDirection(const tov::Matrix3& rotation);

// Places the entity: with a camera node the node takes the translation and
// rotation, both properties are written and the next per-frame sync is
// skipped (so it keeps the node as placed); otherwise only the properties.
void TQSetEntityTransform(const tov::Matrix3& rotation, tun::Entity* entity,
                          const tov::Point3& position);
// The same, writing the properties through the caller's handles. With
// `holdNode` the camera record's sync stays suspended after the placement
// (TQSuspendCameraSync's flags) instead of skipping one sync: a caller that
// places the camera and then suspends its sync finds the record once.
void TQSetEntityTransform(const tov::Matrix3& rotation, tun::Entity* entity,
                          const tov::Point3& position, TQPlacementHandles& handles,
                          bool holdNode = false);
// The world rotation and translation of the entity's camera node (either
// output may be null); false without a camera record or node.
bool TQGetCameraWorldTransform(tov::Matrix3* rotation, tov::Point3* translation,
                               tun::Entity* entity);
// The camera record's sync flags: skip the next sync, freeze, follow.
void TQSkipCameraSyncOnce(tun::Entity* entity);
void TQSuspendCameraSync(tun::Entity* entity);
void TQResumeCameraSync(tun::Entity* entity);
// The camera record's two sync flags together, when the entity has a record;
// the three helpers above are its (true, true), (true, false) and
// (false, true) forms.
void TQCameraSetFlags(tun::Entity* entity, bool skipSync, bool follow);
// Places the entity's scene-graph root at the point (when it has one) and
// writes the position property.
void TQSetEntityPosition(tun::Entity* entity, const tov::Point3& position);
// Scales the scene-graph root by the absolute value (a node scale is never
// negative) and writes the signed value into the scale property.
void TQSetEntityScale(float scale, tun::Entity* entity);
// The root of the entity's scene graph (the scene-graph service's); null
// without one.
KyAVObject* TQEntitySceneRoot(tun::Entity* entity);
// The world transform of the named object under the entity's scene-graph
// root (true), else the transform of its properties (false). An empty name
// always gives the properties.
bool TQGetEntityNodeTransform(TQEntityTransform& transform, tun::Entity* entity,
                              const tov::utf8string& nodeName);
// True when the entity's camera node carries the maximum far/near ratio of
// the entity's property 0x9e565541.
bool TQCameraFarNearRatioMatches(tun::Entity* entity);

// The same helpers under the names the game data modules use.
inline tov::Point3 TQWrapAnglesDegrees(const tov::Point3& degrees) {
    return TQWrapAngles360(degrees);
}
inline bool TQGetCameraTransform(tun::Entity* entity, tov::Matrix3* rotation,
                                 tov::Point3* translation) {
    return TQGetCameraWorldTransform(rotation, translation, entity);
}
inline bool TQGetEntityWorldTransform(tun::Entity* entity, const tov::utf8string& childName,
                                      TQEntityTransform& transform) {
    return TQGetEntityNodeTransform(transform, entity, childName);
}
inline bool TQCameraMatchesProperty(tun::Entity* entity) {
    return TQCameraFarNearRatioMatches(entity);
}

// The turn of angles in degrees (yaw about z after pitch about y after roll
// about x) and back; the angles come back in (-180, 180].
tov::Quaternion TQQuaternionOfAngles(const tov::Point3& degrees);
tov::Point3 TQAnglesOfQuaternion(const tov::Quaternion& q);

// The blend of two turns the short way round: q and -q are the same turn
// and the blend does not choose between them, so the start is taken on the
// end's side (angles across the wrap, 350 and 10, give quaternions on
// opposite sides, which the blend would take the long way, through a
// near-zero sum).
tov::Quaternion TQSlerpShortWay(float t, tov::Quaternion from, const tov::Quaternion& to);
