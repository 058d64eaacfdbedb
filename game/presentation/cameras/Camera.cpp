// ITQCameraImpl and TQCamera.
#include "game/presentation/cameras/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Quaternion.h"
#include "tov/Services/ServiceManager.h"

// Implements the script-driven cameras: a base that ties a camera entity to the camera service and
// the engine's scene camera, and a camera that glides its entity back to a home pose. Lifecycle
// step 2 finds the service, step 3 records the home pose and step 4 leaves the service. SetActive
// only tells the service; Activate and Deactivate run the script hooks and bind or release the
// scene camera. While active, each update moves the owner's properties towards home and then turns
// the scene camera to the look-at entity, if there is one.
TOV_IMPLEMENT_CLASS(TQCamera, ITQCameraImpl)

// ===========================================================================
// ITQCameraImpl
// ===========================================================================

ITQCameraImpl::~ITQCameraImpl() = default;

void ITQCameraImpl::OnAdded() {}

void ITQCameraImpl::OnLifecycleEnd(int32_t step) {
    // The service is looked up before the derived class's step runs, so OnLifecycleStep can
    // already use it.
    if (step == 2) OnOwnerAssetsLoaded();
    OnLifecycleStep(step);
}

void ITQCameraImpl::OnOwnerAssetsLoaded() {
    tov::ServiceManager* services = m_owner != nullptr ? m_owner->GetServiceManager() : nullptr;
    // Stays null without an owner or service manager; the methods below check for that and then
    // skip the service.
    m_cameraService = services != nullptr ? services->GetSystemServiceAs<TQCameraService>() : nullptr;
}

// The order matters: SetActive needs the service to report the camera as inactive, so the pointer
// is cleared only after that and the removal. The base class detaches last, once nothing here
// needs the owner any more.
void ITQCameraImpl::DetachOwner() {
    SetActive(false);
    if (m_cameraService != nullptr) m_cameraService->RemoveCamera(this);
    m_cameraService = nullptr;
    m_lookAtEntity = nullptr;
    tun::IBuiltinModelImpl::DetachOwner();
}

bool ITQCameraImpl::ExecuteBehavior(tun::BehaviorDescriptor* descriptor,
                                    tov::DataStream* arguments) {
    return descriptor != nullptr && InvokeBehavior(descriptor->GetID(), arguments);
}

void ITQCameraImpl::SetActive(bool active) {
    // Repeating the current value sends nothing, so the service hears only of changes. Without a
    // service just the flag changes.
    if (active == m_active) return;
    m_active = active;
    if (m_cameraService == nullptr) return;
    if (active) {
        m_cameraService->ActivateCamera(m_player, GetEntityID());
    } else {
        m_cameraService->DeactivateCamera(m_player, GetEntityID());
    }
}

void ITQCameraImpl::Update() {
    m_lastUpdateTime = Now();
    m_updated = true;
}

// Fails without a session or a view camera and then leaves the earlier binding untouched. On
// success the pointer is set before the OnBeforeBind hook, so the hook can already use the camera.
bool ITQCameraImpl::BindSceneCamera() {
    ITQCameraSession* session = TQGetCameraSession();
    KyCamera* camera = session != nullptr ? session->BindViewCamera(GetEntityID()) : nullptr;
    if (camera == nullptr) return false;
    m_sceneCamera = camera;
    OnBeforeBind();
    BindToRenderFrame();
    return true;
}

// The result tells whether a scene camera was bound, not whether the script reacted. m_active is
// not touched here; that is SetActive's part.
bool ITQCameraImpl::Activate() {
    if (m_owner != nullptr && m_owner->GetModel() != nullptr) {
        // The script answers on a later delivery, not inside this call.
        m_owner->SendEvent(m_owner->GetID(), m_owner->GetModel()->GetName(), "OnActivateCamera",
                           nullptr, "", 0.0);
    }
    return BindSceneCamera();
}

bool ITQCameraImpl::Deactivate() {
    // Unlike the activation event, this behavior runs at once, while the scene camera is still
    // bound. It is called only if the model has it.
    if (m_owner != nullptr && m_owner->GetModel() != nullptr &&
        m_owner->GetModel()->FindBehaviorByName("OnDeactivateCamera") != nullptr) {
        m_owner->CallImmediateBehaviorByName("OnDeactivateCamera", m_owner->GetModel()->GetName(),
                                             nullptr, 0, 0);
    }
    m_sceneCamera = nullptr;
    // Clears the flag directly instead of through SetActive, so no DeactivateCamera call goes to
    // the service from here.
    m_active = false;
    OnBeforeUnbind();
    UnbindFromRenderFrame();
    return true;
}

bool ITQCameraImpl::ResolveLookAtEntity() {
    // Cleared first, so a failed lookup leaves null and not the previous target. An id of 0 means
    // there is no target.
    m_lookAtEntity = nullptr;
    tun::EntityManager* entities = m_owner != nullptr ? m_owner->GetEntityManager() : nullptr;
    if (entities == nullptr || m_lookAtEntityId == 0) return false;
    m_lookAtEntity = entities->LookupEntity(m_lookAtEntityId);
    return m_lookAtEntity != nullptr;
}

// Builds a rotation from three perpendicular unit vectors. From the origin towards (0, 5, 0),
// forward is (0, 1, 0), right is (1, 0, 0) and up is (0, 0, 1).
void ITQCameraImpl::LookAt(const tov::Point3& point) {
    if (m_sceneCamera == nullptr) return;
    tov::Point3 camera;
    GetPosition(camera);
    tov::Point3 forward{point.x - camera.x, point.y - camera.y, point.z - camera.z};
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // A camera on top of its target has no direction to look in and keeps its old rotation.
    // Written as a negated comparison, the test also turns away NaN, which would otherwise spread
    // into the matrix.
    if (!(length > 1e-6f)) return;
    forward = forward * (1.0f / length);
    // right = forward × up (0, 0, 1); straight up or down, y takes the up's place.
    tov::Point3 right{forward.y, -forward.x, 0.0f};
    float rightLength = std::sqrt(right.x * right.x + right.y * right.y);
    // Looking straight up, forward is (0, 0, 1) and the first cross product is zero. The
    // replacement gives right (-1, 0, 0) and, from the next step, up (0, 1, 0).
    if (!(rightLength > 1e-6f)) {
        right = {-forward.z, 0.0f, forward.x};  // forward × (0, 1, 0)
        rightLength = std::sqrt(right.x * right.x + right.z * right.z);
    }
    right = right * (1.0f / rightLength);
    // right × forward. Both are unit length and perpendicular, so up needs no normalising.
    const tov::Point3 up{right.y * forward.z - right.z * forward.y,
                         right.z * forward.x - right.x * forward.z,
                         right.x * forward.y - right.y * forward.x};
    tov::Matrix3 rotation;
    rotation.SetCols(forward, up, right);
    m_sceneCamera->SetRotate(rotation);
    m_sceneCamera->Update(0.0f);
}

// Deactivates before removing, as DetachOwner does, but keeps the service pointer and m_active as
// they are.
void ITQCameraImpl::LeaveService() {
    if (m_cameraService != nullptr) {
        if (m_active) m_cameraService->DeactivateCamera(m_player, GetEntityID());
        m_cameraService->RemoveCamera(this);
    }
    m_lookAtEntity = nullptr;
}

// ===========================================================================
// TQCamera
// ===========================================================================

const tun::PropertyAccessorMap& TQCamera::GetPropertyAccessors() const {
    // Built and registered once, on the first call, then shared by all cameras of this class, so
    // it must not be changed per instance.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddBaseFields<TQCamera>(*map);
        TQAddCameraField<TQCamera, uint32_t>(*map, 0xD73ABE0B, &TQCamera::m_valueA);
        TQAddCameraField<TQCamera, uint32_t>(*map, 0x67A87223, &TQCamera::m_valueB);
        TQAddCameraField<TQCamera, uint32_t>(*map, 0x2123F5BF, &TQCamera::m_valueC);
        TQAddCameraField<TQCamera, float>(*map, 0x184CA3EE, &TQCamera::m_valueD);
        TQAddCameraField<TQCamera, float>(*map, kPositionRateProperty, &TQCamera::m_positionRate);
        TQAddCameraField<TQCamera, float>(*map, kFieldOfViewRateProperty, &TQCamera::m_fieldOfViewRate);
        TQAddCameraField<TQCamera, float>(*map, kRotationRateProperty, &TQCamera::m_rotationRate);
        TQAddCameraField<TQCamera, tov::utf8string>(*map, 0xA6DCA883, &TQCamera::m_label);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

void TQCamera::OnLifecycleStep(int32_t step) {
    if (step == 3) CaptureHome();
    if (step == 4) {
        // Leaving drops the look-at entity as well; the home pose is then taken again from the
        // owner's current values.
        LeaveService();
        CaptureHome();
    }
}

void TQCamera::CaptureHome() {
    GetDirection(m_homeDirection);
    GetPosition(m_homePosition);
    // Stays 0 when there is no owner to read from.
    m_homeFieldOfView = 0.0f;
    if (m_owner != nullptr)
        m_owner->GetPropertyValue(kTQFieldOfViewProperty, &m_homeFieldOfView, tun::Float32Type::kDataType);
}

void TQCamera::Update() {
    UpdateCamera(TakeTimeStep());
}

namespace {

// Brings angles from -360 up to 0 into the positive range, so that -10 and 350 compare as equal.
// Both sides of a comparison have to go through it.
tov::Point3 RaiseNegative(tov::Point3 angles) {
    if (angles.x < 0.0f) angles.x += 360.0f;
    if (angles.y < 0.0f) angles.y += 360.0f;
    if (angles.z < 0.0f) angles.z += 360.0f;
    return angles;
}

// Left squared to save the root, so a limit of 0.01 on the result means a distance of 0.1.
float LengthSquared(const tov::Point3& a, const tov::Point3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace

void TQCamera::UpdateCamera(float dt) {
    // No time passed means no movement, and neither blend nor pose is touched.
    if (dt == 0.0f || m_owner == nullptr) return;
    // An inactive camera is put back on its home pose at each update, without a glide, and does
    // not follow its look-at entity.
    if (!m_active) {
        m_owner->SetPropertyValue(kTQFieldOfViewProperty, &m_homeFieldOfView, tun::Float32Type::kDataType);
        SetPosition(m_homePosition);
        SetDirection(m_homeDirection);
        return;
    }
    tov::Point3 position;
    tov::Point3 direction;
    GetPosition(position);
    GetDirection(direction);
    float fieldOfView = 0.0f;
    m_owner->GetPropertyValue(kTQFieldOfViewProperty, &fieldOfView, tun::Float32Type::kDataType);
    direction = RaiseNegative(direction);
    const tov::Point3 home = RaiseNegative(m_homeDirection);

    // Position and angles count as away from home beyond a distance of 0.1, so the glide stops
    // instead of chasing tiny rests.
    const bool away = LengthSquared(m_homePosition, position) > 0.01f ||
                      LengthSquared(home, direction) > 0.01f ||
                      (m_homeFieldOfView - fieldOfView) > 0.01f;
    // The position rate switches the whole glide: at 0 the field of view and rotation stay put
    // too, whatever their own rates. Resetting the blends lets the next glide start gently.
    if (!(m_positionRate > 0.0f) || !away) {
        m_fieldOfViewBlend = m_positionBlend = m_rotationBlend = 0.0f;
    } else {
        // The blend grows over time and is applied to what is left of the way, not to the whole
        // way, so the movement speeds up and then eases in. With rate 1 and dt 0.1, a position
        // going from 0 to 10 reaches 1, then 2.8, then 4.96; once the blend is 1 it lands on home.
        m_fieldOfViewBlend = std::clamp(m_fieldOfViewBlend + dt * m_fieldOfViewRate, 0.0f, 1.0f);
        const float newFieldOfView = fieldOfView + m_fieldOfViewBlend * (m_homeFieldOfView - fieldOfView);
        m_owner->SetPropertyValue(kTQFieldOfViewProperty, &newFieldOfView, tun::Float32Type::kDataType);

        m_rotationBlend = std::clamp(m_rotationBlend + dt * m_rotationRate, 0.0f, 1.0f);
        // Blending quaternions instead of angles keeps the turn short: from 350 to 10 degrees it
        // passes through 0, a turn of 20 and not 340.
        const tov::Quaternion turned = TQSlerpShortWay(
            m_rotationBlend, TQQuaternionOfAngles(direction), TQQuaternionOfAngles(home));
        SetDirection(TQAnglesOfQuaternion(turned));

        m_positionBlend = std::clamp(m_positionBlend + dt * m_positionRate, 0.0f, 1.0f);
        SetPosition({position.x + m_positionBlend * (m_homePosition.x - position.x),
                     position.y + m_positionBlend * (m_homePosition.y - position.y),
                     position.z + m_positionBlend * (m_homePosition.z - position.z)});
    }

    // While no entity is found the lookup is tried again on each update, so a target that spawns
    // late is still picked up.
    if (m_lookAtEntity == nullptr && !ResolveLookAtEntity()) return;
    tov::Point3 point;
    m_lookAtEntity->GetPropertyValue(kTQPositionProperty, &point, tun::Point3Type::kDataType);
    // Comes after the glide, because LookAt reads the camera's position anew and has to aim from
    // where it now stands. It turns only the scene camera; the owner's direction keeps the glided
    // value.
    LookAt(point);
}
