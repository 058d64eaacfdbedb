// Entity and camera transforms over the core camera service's records.
#include "game/presentation/cameras/CameraTransforms.h"

#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyAVObject.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Keeps an entity's placement the same in its properties and in the nodes that draw it, and
// converts between angles, matrices and quaternions. Camera helpers go from the entity to its
// service manager, the camera service and the record found by entity id; position, scale and
// named-node helpers use the scene-graph root instead. A full placement writes the node, then the
// properties, then the sync flags, so that the next sync does not undo it. Two angle conventions
// live here and must not be mixed: directions have the matrix angles' opposite sign and wrap to
// 0..360, while the quaternion pair uses plain signs and -180..180.
CameraService::CameraDataPointer FindRecord(tun::Entity* entity) {
    if (entity == nullptr) return {};
    tov::ServiceManager* services = entity->GetServiceManager();
    CameraService* cameras =
        services != nullptr ? services->GetSystemServiceAs<CameraService>() : nullptr;
    if (cameras == nullptr) return {};
    return cameras->FindCameraData(entity->GetID());
}

// The same record through the service the handles keep while their manager
// and its registration stamp are unchanged.
CameraService::CameraDataPointer FindRecord(tun::Entity* entity, TQPlacementHandles& handles) {
    // The entity is used without a test, so callers must rule out null first.
    tov::ServiceManager* services = entity->GetServiceManager();
    if (services == nullptr) return {};
    const uint64_t stamp = services->GetRegistrationStamp();
    // Fresh handles hold a null manager, so the first call fetches the service. A missing service
    // is remembered too and asked for again once the stamp changes. The record itself is looked up
    // on each call.
    if (services != handles.services || stamp != handles.servicesStamp) {
        handles.cameras = services->GetSystemServiceAs<CameraService>();
        handles.services = services;
        handles.servicesStamp = stamp;
    }
    if (handles.cameras == nullptr) return {};
    return handles.cameras->FindCameraData(entity->GetID());
}

// Expects a non-null entity; the callers below test it. Null means there is no manager, no
// scene-graph service or no graph for the entity.
KyAVObject* SceneRoot(tun::Entity* entity) {
    tov::ServiceManager* services = entity->GetServiceManager();
    SceneGraphService* scenes =
        services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
    return scenes != nullptr ? scenes->GetSceneGraphFromEntity(entity->GetID()) : nullptr;
}

}  // namespace

tov::Point3 TQWrapAngles360(const tov::Point3& degrees) {
    auto wrap = [](float angle) {
        // One turn at most is added or taken, which is enough for inputs from -360 up to 720: -90
        // becomes 270 and 360 becomes 0, but 725 becomes only 365.
        if (angle < 0.0f) return angle + 360.0f;
        if (angle >= 360.0f) return angle - 360.0f;
        return angle;
    };
    return {wrap(degrees.x), wrap(degrees.y), wrap(degrees.z)};
}

tov::Matrix3 TQDirectionToRotation(const tov::Point3& degrees) {
    tov::Matrix3 rotation;
    // The factor is negative, which turns the sign as well as the unit: a direction of 90 becomes
    // a matrix angle of about -1.5708.
    rotation.FromEulerAnglesXYZ(degrees.x * kTQDirectionToRadians, degrees.y * kTQDirectionToRadians,
                                degrees.z * kTQDirectionToRadians);
    return rotation;
}

tov::Point3 TQRotationToDirection(const tov::Matrix3& rotation) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rotation.ToEulerAnglesXYZ(x, y, z);
    // The reverse of TQDirectionToRotation up to a whole turn: a matrix angle of 0.5236 gives -30,
    // wrapped to 330. Converted back, 330 is -5.7596, the same rotation.
    return TQWrapAngles360({x * kTQRadiansToDirection, y * kTQRadiansToDirection,
                            z * kTQRadiansToDirection});
}

void TQSetEntityTransform(const tov::Matrix3& rotation, tun::Entity* entity,
                          const tov::Point3& position) {
    // These handles start empty and are dropped on return, so the service is found anew on each
    // call. A caller that places an entity every frame should keep its own handles.
    TQPlacementHandles handles;
    TQSetEntityTransform(rotation, entity, position, handles);
}

void TQSetEntityTransform(const tov::Matrix3& rotation, tun::Entity* entity,
                          const tov::Point3& position, TQPlacementHandles& handles,
                          bool holdNode) {
    // Needed before FindRecord, whose form with handles does not test the entity.
    if (entity == nullptr) return;
    const tov::Point3 direction = TQRotationToDirection(rotation);
    CameraService::CameraDataPointer record = FindRecord(entity, handles);
    KyCamera* camera = record != nullptr ? record->GetCamera() : nullptr;
    if (camera != nullptr) {
        camera->SetTranslate(position);
        camera->SetRotate(rotation);
    }
    // Written with or without a camera node, so entities that are no cameras are placed through
    // this method too.
    entity->SetTypedValue<tun::Point3Type>(handles.position, position);
    entity->SetTypedValue<tun::Point3Type>(handles.direction, direction);
    if (camera == nullptr) return;
    // The properties now say what the node already shows: the next refresh
    // must not rebuild the node from them.
    record->SetSuspendFlags(true, !holdNode);
    // Comes after both setters so that the update works from the new translation and rotation.
    camera->Update(0.0f);
}

// When it returns false the outputs are untouched, so the caller must give them values first or
// test the result. A null entity ends here too, as FindRecord gives no record for it.
bool TQGetCameraWorldTransform(tov::Matrix3* rotation, tov::Point3* translation,
                               tun::Entity* entity) {
    CameraService::CameraDataPointer record = FindRecord(entity);
    KyCamera* camera = record != nullptr ? record->GetCamera() : nullptr;
    if (camera == nullptr) return false;
    if (rotation != nullptr) *rotation = camera->GetWorldTransform().rotate;
    if (translation != nullptr) *translation = camera->GetWorldTransform().translate;
    return true;
}

void TQCameraSetFlags(tun::Entity* entity, bool skipSync, bool follow) {
    CameraService::CameraDataPointer record = FindRecord(entity);
    if (record != nullptr) record->SetSuspendFlags(skipSync, follow);
}

void TQSkipCameraSyncOnce(tun::Entity* entity) { TQCameraSetFlags(entity, true, true); }

void TQSuspendCameraSync(tun::Entity* entity) { TQCameraSetFlags(entity, true, false); }

void TQResumeCameraSync(tun::Entity* entity) { TQCameraSetFlags(entity, false, true); }

// Writes the root and the property but leaves the camera record's sync flags alone, unlike
// TQSetEntityTransform.
void TQSetEntityPosition(tun::Entity* entity, const tov::Point3& position) {
    if (entity == nullptr) return;
    KyAVObject* root = SceneRoot(entity);
    if (root != nullptr) root->SetTranslate(position);
    entity->SetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType);
}

void TQSetEntityScale(float scale, tun::Entity* entity) {
    if (entity == nullptr) return;
    KyAVObject* root = SceneRoot(entity);
    if (root != nullptr) root->SetScale(std::fabs(scale));
    // Passes the scale with its sign: for -2 the node gets 2 and the property -2, so a reader of
    // the property can still see the sign.
    entity->SetPropertyValue(kTQScaleProperty, &scale, tun::Float32Type::kDataType);
}

KyAVObject* TQEntitySceneRoot(tun::Entity* entity) {
    return entity != nullptr ? SceneRoot(entity) : nullptr;
}

// False does not mean failure: the transform then holds the property values, or the identity for a
// null entity. The scale is 1 on each path, since neither the node's nor the property's scale is
// read.
bool TQGetEntityNodeTransform(TQEntityTransform& transform, tun::Entity* entity,
                              const tov::utf8string& nodeName) {
    transform = TQEntityTransform{};
    transform.rotation.MakeIdentity();
    if (entity == nullptr) return false;
    if (!nodeName.empty()) {
        KyAVObject* root = SceneRoot(entity);
        // A missing root or an unknown name is no error; both fall through to the properties.
        KyAVObject* node = root != nullptr ? root->GetObjectByName(KyFixedString(nodeName.c_str())) : nullptr;
        if (node != nullptr) {
            transform.rotation = node->GetWorldTransform().rotate;
            transform.translation = node->GetWorldTransform().translate;
            return true;
        }
    }
    tov::Point3 direction;
    entity->GetPropertyValue(kTQPositionProperty, &transform.translation, tun::Point3Type::kDataType);
    entity->GetPropertyValue(kTQDirectionProperty, &direction, tun::Point3Type::kDataType);
    transform.rotation = TQDirectionToRotation(TQWrapAngles360(direction));
    return false;
}

bool TQCameraFarNearRatioMatches(tun::Entity* entity) {
    CameraService::CameraDataPointer record = FindRecord(entity);
    KyCamera* camera = record != nullptr ? record->GetCamera() : nullptr;
    if (camera == nullptr) return false;
    float ratio = 0.0f;
    // The entity is known to be non-null here, because a null one gives no record and so no camera
    // above.
    if (entity->GetPropertyValue(kTQMaxFarNearRatioProperty, &ratio, tun::Float32Type::kDataType) !=
        tun::PropertyResult_Ok) {
        return false;
    }
    // An exact comparison without tolerance: it holds only if the camera carries the very value of
    // the property, not one that was rounded on the way.
    return ratio == camera->GetMaxFarNearRatio();
}

tov::Quaternion TQSlerpShortWay(float t, tov::Quaternion from, const tov::Quaternion& to) {
    // Yaw 350 has w -0.996 and z 0.087, yaw 10 has w 0.996 and z 0.087; their dot is about -0.985,
    // so the start is negated. Halfway, the z parts cancel and the yaw is 0, not 180. The start is
    // a copy, so the caller's value keeps its sign.
    if (from.Dot(to) < 0.0f) from = -from;
    return tov::Quaternion::Slerp(t, from, to);
}

// Yaw (z) after pitch (y) after roll (x), degrees.
tov::Quaternion TQQuaternionOfAngles(const tov::Point3& degrees) {
    // Degrees to radians, halved, because a quaternion holds the sine and cosine of half the
    // angle. A yaw of 90 alone gives w and z of 0.7071, with x and y 0.
    const float k = 3.14159265f / 180.0f * 0.5f;
    const float cx = std::cos(degrees.x * k), sx = std::sin(degrees.x * k);
    const float cy = std::cos(degrees.y * k), sy = std::sin(degrees.y * k);
    const float cz = std::cos(degrees.z * k), sz = std::sin(degrees.z * k);
    tov::Quaternion q;
    q.w = cz * cy * cx + sz * sy * sx;
    q.x = cz * cy * sx - sz * sy * cx;
    q.y = cz * sy * cx + sz * cy * sx;
    q.z = sz * cy * cx - cz * sy * sx;
    return q;
}

tov::Point3 TQAnglesOfQuaternion(const tov::Quaternion& q) {
    constexpr float kDegrees = 57.2957763671875f;
    const float sinPitch = 2.0f * (q.y * q.w - q.z * q.x);
    // Rounding can push the sine slightly past 1, where asin would give NaN, so those values take
    // the quarter turn directly.
    const float pitch = sinPitch <= -1.0f ? -1.5707964f : sinPitch >= 1.0f ? 1.5707964f : std::asin(sinPitch);
    // Looking straight up or down, roll and yaw turn about one axis and only
    // their difference (up) or sum (down) is the turn's; the two atan2 below
    // would read it from vanishing terms and give a turn of their own. So
    // the roll is 0 there and the yaw the whole turn about that axis, which
    // is 2 atan2(z, w) at both poles. Within a millionth of the pole, as
    // float noise leaves a quaternion made at 90 degrees.
    constexpr float kPole = 0.999999f;
    // The limit takes in pitches within about 0.08 degrees of straight up or down. Pitch 90 with
    // yaw 30 and roll 10 comes back as roll 0, pitch 90, yaw 20: other angles, but the same turn.
    if (sinPitch >= kPole || sinPitch <= -kPole) {
        float yaw = 2.0f * std::atan2(q.z, q.w);
        // Doubling atan2 can give nearly a full turn either way, so one turn is added or taken to
        // reach (-180, 180]: 200 becomes -160. It also makes q and -q give the same yaw.
        if (yaw > 3.14159265f) yaw -= 6.2831853f;
        if (yaw <= -3.14159265f) yaw += 6.2831853f;
        return {0.0f, pitch * kDegrees, yaw * kDegrees};
    }
    // Each term is a product of two components, so q and -q give the same angles. Taking atan2 of
    // both parts, not asin of one, keeps roll and yaw correct beyond 90 degrees.
    const float roll = std::atan2(2.0f * (q.y * q.z + q.x * q.w), 1.0f - 2.0f * (q.y * q.y + q.x * q.x));
    const float yaw =
        std::atan2(2.0f * (q.y * q.x + q.z * q.w), 1.0f - 2.0f * (q.z * q.z + q.y * q.y));
    return {roll * kDegrees, pitch * kDegrees, yaw * kDegrees};
}
