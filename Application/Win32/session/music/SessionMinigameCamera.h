// The minigame camera as a stage camera: a builtin-model component of a
// minigame scene's camera entity that the camera service activates, ticks
// and binds like the other cameras. The motion is the minigame framework's
// own `TQMinigameCamera` (glide, free flight, riding, following), held by
// the component and fed with the entity's settings, so the minigames keep
// knowing nothing of the stage cameras. The held camera moves the entity
// through the minigame port (GetMinigameServices); without a port the
// component still switches, but nothing moves.
//
// The settings are the component's own properties, copied into the held
// camera before each step: acceleration, deceleration and the maximum speed
// of the glide, the follow delay, anchors, spreads and tolerances of the
// follow mode, and the two depth offsets written on the entity every frame
// while the depth switch is on (each offset plus the camera's x less the
// reference point's x). SetupFraming gives the reference point and turns the
// three framing points into the first three anchors.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/minigames/framework/MinigameCamera.h"
#include "game/presentation/cameras/Camera.h"

class TQMinigameCameraComponent : public ITQCameraImpl {
    TOV_DECLARE_CLASS(TQMinigameCameraComponent, 0x07011012)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x48B3F00F;
    static constexpr const char* kModelName = "TQMinigameCamera";
    // The depth properties the camera writes on its entity.
    static constexpr tun::PropertyID kNearDepthOutProperty = 0x1B3AF96A;
    static constexpr tun::PropertyID kFarDepthOutProperty = 0x728A5A94;
    // Behaviours.
    static constexpr tun::BehaviorID kResume = 0x498F383F;
    static constexpr tun::BehaviorID kSetupFraming = 0xBFF74458;
    static constexpr tun::BehaviorID kResetMotionState = 0x532CB36E;
    static constexpr tun::BehaviorID kHoldFocus = 0xB2237F0F;
    static constexpr tun::BehaviorID kSnapToFocus = 0x011E53E8;
    static constexpr tun::BehaviorID kFrameNotes = 0x9AA64653;

    TQMinigameCameraComponent();
    ~TQMinigameCameraComponent() override;

    static tun::IBuiltinModel* Create() { return new TQMinigameCameraComponent(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    void OnLifecycleStep(int32_t step) override;
    bool InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) override;
    // One step of the held camera over the time since the last update (0 the
    // first time), then the depth properties.
    void Update() override;
    void BindToRenderFrame() override;
    void UnbindFromRenderFrame() override;

    // Rest placement and target from the entity, through the port; a port
    // that is not there yet leaves the camera for the next call.
    void InitFromEntity();
    // Null until the entity set is finished with a port in place.
    TQMinigameCamera* GetCamera() const { return m_camera.get(); }

    // ---- Fields bound to the properties, in table order.
    bool m_depthPropertiesOn = false;
    float m_nearDepth = 0.0f;
    float m_farDepth = 3.4028235e38f;
    float m_acceleration = 0.0f;
    float m_deceleration = 0.0f;
    float m_maximumSpeed = 0.0f;
    float m_followDelay = 0.0f;
    float m_storedValue = 0.0f;
    // One field per property: an accessor binds a member, not an element.
    tov::Point3 m_framingPoint1, m_framingPoint2, m_framingPoint3;
    tov::Point3 m_anchor1, m_anchor2, m_anchor3, m_anchor4, m_anchor5;
    float m_spread0 = 0.0f, m_spread1 = 0.0f, m_spread2 = 0.0f;
    float m_centreTolerance = 0.0f;
    float m_zoomTolerance = 0.0f;
    // From SetupFraming.
    tov::Point3 m_referencePoint;

private:
    void ApplySettings();
    void WriteDepthProperties();
    void OnResume(tov::DataStream*);
    void OnSetupFraming(tov::DataStream* arguments);
    void OnResetMotionState(tov::DataStream*);
    void OnHoldFocus(tov::DataStream*);
    void OnSnapToFocus(tov::DataStream*);
    void OnFrameNotes(tov::DataStream* arguments);
    void OnIgnored(tov::DataStream*) {}

    std::unique_ptr<TQMinigameCamera> m_camera;
    double m_lastStepTime = 0.0;
    bool m_stepped = false;
};

// Registers "TQMinigameCamera" with the flat-model manager; false when the
// manager refuses it.
namespace tun {
class FlatModelManager;
}
bool TQRegisterMinigameCameraModel(tun::FlatModelManager& models);
