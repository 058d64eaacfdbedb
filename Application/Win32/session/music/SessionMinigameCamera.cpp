// The minigame camera's component.
#include "Application/Win32/session/music/SessionMinigameCamera.h"

#include <cmath>

#include "game/minigames/framework/MinigameServices.h"
#include "game/presentation/cameras/CameraSession.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

TOV_IMPLEMENT_CLASS(TQMinigameCameraComponent, ITQCameraImpl)

namespace {

TQVector3 VectorOf(const tov::Point3& point) {
    return {point.x, point.y, point.z};
}

// Takes x, y and z in that order and refuses infinities and NaN, which would otherwise spread
// through the camera's arithmetic. After a failure the point may be partly filled and the stream
// has moved on, so callers give up on the whole message.
bool ReadPoint(tov::DataStream& stream, tov::Point3& point) {
    return stream.ReadFloat32(point.x) && stream.ReadFloat32(point.y) && stream.ReadFloat32(point.z) &&
           std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

}  // namespace

TQMinigameCameraComponent::TQMinigameCameraComponent() = default;
TQMinigameCameraComponent::~TQMinigameCameraComponent() = default;

const tun::PropertyAccessorMap& TQMinigameCameraComponent::GetPropertyAccessors() const {
    using C = TQMinigameCameraComponent;
    // Built on the first call and shared by all instances, which works because the entries name
    // members of the class and not of one object. Each ID must stay with its member, and the type
    // given must be that member's type.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddBaseFields<C>(*map);
        TQAddCameraField<C, bool>(*map, 0x6AD6DD50, &C::m_depthPropertiesOn);
        TQAddCameraField<C, float>(*map, 0xE05958EC, &C::m_nearDepth);
        TQAddCameraField<C, float>(*map, 0x4F65D692, &C::m_farDepth);
        TQAddCameraField<C, float>(*map, 0xC6F0186B, &C::m_acceleration);
        TQAddCameraField<C, float>(*map, 0xCEEE0558, &C::m_deceleration);
        TQAddCameraField<C, float>(*map, 0x43BC4A60, &C::m_maximumSpeed);
        TQAddCameraField<C, float>(*map, 0x13397905, &C::m_followDelay);
        TQAddCameraField<C, float>(*map, 0xA26CB968, &C::m_storedValue);
        TQAddCameraField<C, tov::Point3>(*map, 0xDAE55633, &C::m_framingPoint1);
        TQAddCameraField<C, tov::Point3>(*map, 0x82D749E2, &C::m_framingPoint2);
        TQAddCameraField<C, tov::Point3>(*map, 0x2D135912, &C::m_framingPoint3);
        TQAddCameraField<C, tov::Point3>(*map, 0x146C806D, &C::m_anchor1);
        TQAddCameraField<C, tov::Point3>(*map, 0x95CEAD0A, &C::m_anchor2);
        TQAddCameraField<C, tov::Point3>(*map, 0x23C8477D, &C::m_anchor3);
        TQAddCameraField<C, tov::Point3>(*map, 0xC6C8BC88, &C::m_anchor4);
        TQAddCameraField<C, tov::Point3>(*map, 0x21F0BC9A, &C::m_anchor5);
        TQAddCameraField<C, float>(*map, 0xE58885E3, &C::m_spread0);
        TQAddCameraField<C, float>(*map, 0xC301F234, &C::m_spread1);
        TQAddCameraField<C, float>(*map, 0x0944A745, &C::m_spread2);
        TQAddCameraField<C, float>(*map, 0x803CD171, &C::m_centreTolerance);
        TQAddCameraField<C, float>(*map, 0xB8F0542B, &C::m_zoomTolerance);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

// Looks the behaviour up in a table shared by all instances and calls the handler on this one.
// False means the ID is unknown; a handler that gives up on bad arguments still counts as handled.
bool TQMinigameCameraComponent::InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    using C = TQMinigameCameraComponent;
    // Filled again after the shutdown list emptied it.
    static TQCameraBehaviorTable<C> table;
    if (table.empty()) {
        table.emplace(kResume, &C::OnResume);
        table.emplace(kSetupFraming, &C::OnSetupFraming);
        table.emplace(kResetMotionState, &C::OnResetMotionState);
        table.emplace(kHoldFocus, &C::OnHoldFocus);
        table.emplace(kSnapToFocus, &C::OnSnapToFocus);
        table.emplace(kFrameNotes, &C::OnFrameNotes);
        // These IDs are accepted and do nothing. Without the entries they would be reported as
        // unknown.
        for (const tun::BehaviorID ignored : {0x6CE0D0DFu, 0x72A7E093u, 0x237E0D08u, 0x99A96021u,
                                              0xA0DA27AEu, 0xFFB61AA3u, 0xC492A970u, 0x35D8C9C8u}) {
            table.emplace(ignored, &C::OnIgnored);
        }
        TQRegisterPropertyTable(table);
    }
    const auto found = table.find(id);
    if (found == table.end()) return false;
    (this->*(found->second))(arguments);
    return true;
}

// Step 3 sets the camera up; step 4 leaves the service first and then reads the entity again.
// Other steps do nothing here.
void TQMinigameCameraComponent::OnLifecycleStep(int32_t step) {
    if (step == 3) InitFromEntity();
    if (step == 4) {
        LeaveService();
        InitFromEntity();
    }
}

// May be called repeatedly: the held camera is made once and kept, while its settings and its
// placement are renewed each time. The settings go in first, so the held camera already has them
// when it initialises. Without a port or an owner nothing changes, and Update tries again as long
// as there is no camera.
void TQMinigameCameraComponent::InitFromEntity() {
    ITQMinigameServices* services = GetMinigameServices();
    if (services == nullptr || m_owner == nullptr) return;
    if (m_camera == nullptr) m_camera = std::make_unique<TQMinigameCamera>(*services, GetEntityID());
    ApplySettings();
    m_camera->InitFromEntity();
}

// Needs a held camera; each caller makes sure of one first.
void TQMinigameCameraComponent::ApplySettings() {
    m_camera->acceleration = m_acceleration;
    m_camera->deceleration = m_deceleration;
    m_camera->maximumSpeed = m_maximumSpeed;
    m_camera->followDelay = m_followDelay;
    m_camera->anchors = {VectorOf(m_anchor1), VectorOf(m_anchor2), VectorOf(m_anchor3),
                         VectorOf(m_anchor4), VectorOf(m_anchor5)};
    m_camera->spreads = {m_spread0, m_spread1, m_spread2};
    m_camera->centreTolerance = m_centreTolerance;
    m_camera->zoomTolerance = m_zoomTolerance;
}

void TQMinigameCameraComponent::Update() {
    // A camera activated before its port was there starts now.
    if (m_camera == nullptr) InitFromEntity();
    const double now = Now();
    // The first update steps by 0, since there is no earlier time to measure from. After that it
    // is the difference: updates at 10.0 and 10.25 give 0.25.
    const float frameTime = m_stepped ? static_cast<float>(now - m_lastStepTime) : 0.0f;
    // The time is noted even without a camera. When one appears at last, its first step covers a
    // single frame and not the whole wait.
    m_lastStepTime = now;
    m_stepped = true;
    if (m_camera == nullptr) return;
    ApplySettings();
    // The held camera clamps the step; a clock that went back steps nothing.
    m_camera->Update(frameTime);
    if (m_depthPropertiesOn) WriteDepthProperties();
}

void TQMinigameCameraComponent::WriteDepthProperties() {
    if (m_owner == nullptr) return;
    // Both depths move with the camera along x. With the reference at 10, the camera at 12 and a
    // near offset of 5, the near depth written is 7. The default far offset is the largest float,
    // and adding a distance of ordinary size leaves it unchanged.
    const float along = m_camera->GetPosition().x - m_referencePoint.x;
    const float nearDepth = m_nearDepth + along;
    const float farDepth = m_farDepth + along;
    m_owner->SetPropertyValue(kNearDepthOutProperty, &nearDepth, tun::Float32Type::kDataType);
    m_owner->SetPropertyValue(kFarDepthOutProperty, &farDepth, tun::Float32Type::kDataType);
}

void TQMinigameCameraComponent::BindToRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    if (session != nullptr) session->SetMainCamera(GetEntityID());
}

void TQMinigameCameraComponent::UnbindFromRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    // Cleared only while this camera is still the main one; otherwise a late unbind would remove a
    // camera that was bound in the meantime.
    if (session != nullptr && session->GetMainCamera() == GetEntityID()) session->SetMainCamera(0);
}

void TQMinigameCameraComponent::OnResume(tov::DataStream*) {
    // The next step measures from here, not across the pause.
    m_lastStepTime = Now();
    // Set here too, so that a resume before the first update makes that update measure from the
    // resume instead of stepping by 0.
    m_stepped = true;
}

// Expects a point followed by three groups of one integer and two floats, 48 bytes in all. The
// groups are read but their values aren't kept; they only have to be present.
void TQMinigameCameraComponent::OnSetupFraming(tov::DataStream* arguments) {
    if (arguments == nullptr) return;
    tov::Point3 reference;
    if (!ReadPoint(*arguments, reference)) return;
    for (int group = 0; group < 3; ++group) {
        uint32_t value = 0;
        float first = 0.0f, second = 0.0f;
        if (!arguments->ReadUInt32(value) || !arguments->ReadFloat32(first) ||
            !arguments->ReadFloat32(second)) {
            return;
        }
    }
    // Assigned after all reads have succeeded, so a message that is cut short leaves the earlier
    // framing whole. The new anchors reach the held camera with the next ApplySettings.
    m_referencePoint = reference;
    m_anchor1 = m_framingPoint1;
    m_anchor2 = m_framingPoint2;
    m_anchor3 = m_framingPoint3;
}

// Like the two handlers below, this does nothing while there is no held camera, because a
// behaviour can arrive before the port does.
void TQMinigameCameraComponent::OnResetMotionState(tov::DataStream*) {
    if (m_camera != nullptr) m_camera->ResetFollow();
}

void TQMinigameCameraComponent::OnHoldFocus(tov::DataStream*) {
    if (m_camera != nullptr) m_camera->StopGlide();
}

void TQMinigameCameraComponent::OnSnapToFocus(tov::DataStream*) {
    if (m_camera != nullptr) m_camera->Jump();
}

void TQMinigameCameraComponent::OnFrameNotes(tov::DataStream* arguments) {
    if (arguments == nullptr || m_camera == nullptr) return;
    float t = 0.0f;
    tov::Point3 a, b;
    if (!arguments->ReadFloat32(t) || !ReadPoint(*arguments, a) || !ReadPoint(*arguments, b)) return;
    // Brings the held camera up to date before the step, so anchors set by OnSetupFraming since
    // the last update already count.
    ApplySettings();
    m_camera->FollowStep(t, VectorOf(a), VectorOf(b));
}

bool TQRegisterMinigameCameraModel(tun::FlatModelManager& models) {
    return models.RegisterBuiltinModel(TQMinigameCameraComponent::kModelName,
                                       TQMinigameCameraComponent::kModelID,
                                       &TQMinigameCameraComponent::Create);
}
