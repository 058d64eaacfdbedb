// ITQCameraImpl, the base of every game camera, and TQCamera, the plain stage
// camera. A camera is a builtin-model component of a camera entity: the
// entity carries the placement (position, direction, field of view) and the
// core camera service keeps a scene camera in step with it; the component
// decides how the placement changes. Writing the active property asks the
// camera service to switch; the service answers with Activate, which binds
// the main render target's scene camera and the render frame, or Deactivate.
//
// TQCamera remembers its placement when its entity set is finished and,
// while active, eases back to it at its three rates (fractions per second);
// with a look-at entity its scene camera faces that entity every frame.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/presentation/cameras/CameraProperties.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Math/Point3.h"
#include "tov/Strings/utf8string.h"

class KyCamera;
class TQCameraService;

class ITQCameraImpl : public tun::IBuiltinModelImpl {
    TOV_DECLARE_INTERFACE(ITQCameraImpl, 0x07011007, tun::IBuiltinModelImpl)
public:
    // Base properties of every camera class.
    static constexpr tun::PropertyID kPlayerProperty = 0xBCEFD851;      // UInt16
    static constexpr tun::PropertyID kActiveProperty = 0xB2DEB2BB;      // Boolean
    static constexpr tun::PropertyID kPlayerViewProperty = 0x38823B4F;  // Boolean
    static constexpr tun::PropertyID kFlagProperty = 0xEC28E287;        // Boolean
    static constexpr tun::PropertyID kNameProperty = 0x825104B7;        // String
    // The longest time step of the stage cameras' motion.
    static constexpr float kMaxTimeStep = 1.0f / 15.0f;

    ITQCameraImpl() = default;
    ~ITQCameraImpl() override;
    ITQCameraImpl(const ITQCameraImpl&) = delete;
    ITQCameraImpl& operator=(const ITQCameraImpl&) = delete;

    // ---- Framework steps.
    void OnAdded() override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    // Fetches the camera service (the owner's assets are loaded).
    virtual void OnOwnerAssetsLoaded();
    virtual void OnLifecycleStep(int32_t step) {}
    virtual bool InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) { return false; }

    // ---- Camera operations.
    virtual void Update();
    virtual bool Activate();
    virtual bool Deactivate();
    virtual void SetHoldFlag() { m_hold = true; }
    virtual void ClearHoldFlag() { m_hold = false; }
    virtual tov::Point3& GetPosition(tov::Point3& out) const;
    virtual void SetPosition(const tov::Point3& position);
    virtual tov::Point3& GetDirection(tov::Point3& out) const;
    virtual void SetDirection(const tov::Point3& direction);
    virtual tov::Point3& GetFocusPoint(tov::Point3& out) const { return GetPosition(out); }
    virtual void Hold() { SetHoldFlag(); }
    virtual void Release() { ClearHoldFlag(); }
    virtual tun::Entity* GetEntity() const { return m_owner; }
    virtual void OnBeforeBind() {}
    virtual void OnBeforeUnbind() {}
    virtual void BindToRenderFrame() {}
    virtual void UnbindFromRenderFrame() {}

    // The setter of the active property.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    // Binds the main render target's scene camera; false without one.
    bool BindSceneCamera();
    bool IsBound() const { return m_sceneCamera != nullptr; }
    KyCamera* GetSceneCamera() const { return m_sceneCamera; }
    uint16_t GetPlayer() const { return m_player; }
    tun::EntityID GetEntityID() const { return m_owner != nullptr ? m_owner->GetID() : 0; }
    bool IsHeld() const { return m_hold; }
    TQCameraService* GetCameraService() const { return m_cameraService; }
    // Tests and tools without a service manager.
    void SetCameraService(TQCameraService* service) { m_cameraService = service; }

    // Look-at target: an entity, optionally one of its nodes.
    void SetLookAtEntityID(tun::EntityID id) { m_lookAtEntityId = id; }
    bool ResolveLookAtEntity();
    // Turns the scene camera toward the point; nothing when the point is
    // the camera's own.
    void LookAt(const tov::Point3& point);

    // Fields bound to the base properties.
    uint16_t m_player = 1;
    bool m_active = false;
    bool m_playerView = false;
    bool m_flag = false;
    tov::utf8string m_name;

protected:
    static void AddBaseProperties(tun::PropertyAccessorMap& table);
    template <typename Component>
    static void AddBaseFields(tun::PropertyAccessorMap& table);
    // Real seconds since the last update, at most kMaxTimeStep (0 the first
    // time); stores now.
    float TakeTimeStep() {
        const double now = Now();
        float dt = 0.0f;
        if (m_updated) dt = static_cast<float>(std::clamp(now - m_lastUpdateTime, 0.0, double{kMaxTimeStep}));
        m_lastUpdateTime = now;
        m_updated = true;
        return dt;
    }
    double Now() const {
        ITQCameraSession* session = TQGetCameraSession();
        return session != nullptr ? session->GetRealTime() : 0.0;
    }
    void LeaveService();

    tun::EntityID m_lookAtEntityId = 0;
    tun::EntityPtr m_lookAtEntity;
    tov::utf8string m_lookAtNodeName;
    // The owner's placement properties, read and written every update.
    mutable TQPlacementHandles m_placement;
    KyCamera* m_sceneCamera = nullptr;         // not owned
    TQCameraService* m_cameraService = nullptr;  // not owned
    double m_lastUpdateTime = 0.0;
    bool m_updated = false;
    bool m_hold = true;
};

// Inline: a class that does not override them (the bot) reads and writes
// its placement every frame without a call (the entity's typed handle
// access: a current handle of a plain Point3 is a copy or a compare and a
// store).
[[gnu::always_inline]] inline tov::Point3& ITQCameraImpl::GetPosition(tov::Point3& out) const {
    if (m_owner != nullptr) m_owner->GetTypedValue<tun::Point3Type>(m_placement.position, out);
    return out;
}

[[gnu::always_inline]] inline void ITQCameraImpl::SetPosition(const tov::Point3& position) {
    if (m_owner != nullptr && tqcamera::IsFinite(position))
        m_owner->SetTypedValue<tun::Point3Type>(m_placement.position, position);
}

[[gnu::always_inline]] inline tov::Point3& ITQCameraImpl::GetDirection(tov::Point3& out) const {
    if (m_owner != nullptr) m_owner->GetTypedValue<tun::Point3Type>(m_placement.direction, out);
    return out;
}

[[gnu::always_inline]] inline void ITQCameraImpl::SetDirection(const tov::Point3& direction) {
    if (m_owner != nullptr && tqcamera::IsFinite(direction))
        m_owner->SetTypedValue<tun::Point3Type>(m_placement.direction, direction);
}

template <typename Component>
void ITQCameraImpl::AddBaseFields(tun::PropertyAccessorMap& table) {
    TQAddCameraField<Component, uint16_t>(table, kPlayerProperty, &Component::m_player);
    TQAddCameraField<Component, bool>(table, kActiveProperty, &Component::m_active,
                                      &Component::SetActive);
    TQAddCameraField<Component, bool>(table, kPlayerViewProperty, &Component::m_playerView);
    TQAddCameraField<Component, bool>(table, kFlagProperty, &Component::m_flag);
    TQAddCameraField<Component, tov::utf8string>(table, kNameProperty, &Component::m_name);
}

class TQCamera : public ITQCameraImpl {
    TOV_DECLARE_CLASS(TQCamera, 0x07011003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x161E3383;
    static constexpr tun::PropertyID kPositionRateProperty = 0x8064EA38;
    static constexpr tun::PropertyID kFieldOfViewRateProperty = 0x0E98266C;
    static constexpr tun::PropertyID kRotationRateProperty = 0xBE99FF0C;

    static tun::IBuiltinModel* Create() { return new TQCamera(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    void OnLifecycleStep(int32_t step) override;
    void Update() override;
    void CaptureHome();
    // One easing step of dt seconds (capped by the caller).
    void UpdateCamera(float dt);

    // Stored for their properties only.
    uint32_t m_valueA = 0;
    uint32_t m_valueB = 24;
    uint32_t m_valueC = 12;
    float m_valueD = 0.0f;
    tov::utf8string m_label;
    // Easing rates, fractions per second.
    float m_positionRate = 0.0f;
    float m_fieldOfViewRate = 0.0f;
    float m_rotationRate = 0.0f;

    tov::Point3 m_homeDirection;
    tov::Point3 m_homePosition;
    float m_homeFieldOfView = 0.0f;
    float m_fieldOfViewBlend = 0.0f;
    float m_positionBlend = 0.0f;
    float m_rotationBlend = 0.0f;
};
