// TQCameraBGBehavior_Customize: frames a chosen object. FocusTarget names a
// target (an entity by id or by a key of Targets, and optionally a locator
// node in its scene graph) and a duration; while active the behaviour
// carries the background camera there with an eased move and then keeps it
// on the target, following the locator as it moves. A locator that cannot
// be found uses the placement of the Targets entry's entity (the fallback).
// It places the camera through the camera entity's placement, leaving the
// camera service's sync alone.
//
// Main thread only.
#pragma once

#include <functional>

#include "game/presentation/cameras/CameraBGBehavior.h"
#include "engine/main/scene/KyAVObject.h"

namespace tqcustomize {

constexpr float kLongestStep = 0.06f;     // seconds
constexpr float kDefaultDuration = 2.0f;  // seconds, a FocusTarget without one
// The ease-out of a move `elapsed` seconds into `duration`; a duration of 0
// or less (or not a number) is over at once.
float Ease(float elapsed, float duration);

}  // namespace tqcustomize

class TQCameraBGBehavior_Customize : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TQCameraBGBehavior_Customize, 0x07E1A003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x6A1B2C33;
    static constexpr tun::PropertyID kTargets = 0x5AC4D0A5;
    static constexpr tun::BehaviorID kFocusTarget = 0xB0F9F3E8;

    // The root of an entity's scene graph; null without one.
    using SceneRootFinder = std::function<KyAVObject*(tun::Entity*)>;

    static tun::IBuiltinModel* Create() { return new TQCameraBGBehavior_Customize(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;
    bool InvokeOwnBehavior(tun::BehaviorID id, tov::DataStream* arguments) override;

    bool IsReady() const override { return GetCameraEntity() != nullptr && m_prepared; }
    // Any game with a flow: AvailableFor is not consulted.
    bool IsAvailable() const override;
    bool IsRunning() const override { return m_enabled && IsActive(); }
    uint32_t ReadState(bool withRunning) const override { return StateOf(*this, withRunning); }
    void Prepare() override { m_prepared = GetCameraEntity() != nullptr; }
    void ActiveUpdate() override;

    // Duration (Float32), key (String), target id (UInt64), locator name
    // (String), each read only while bytes remain.
    void FocusTarget(tov::DataStream* arguments);
    // One update with the frame time given.
    void Step(float frameTime);
    // Tests without a scene-graph service give their own.
    void SetSceneRootFinder(SceneRootFinder finder) { m_sceneRoot = std::move(finder); }

    TQEntityMap m_targets;

    // ---- What the tests read.
    tun::Entity* GetTarget() const { return m_target; }
    tun::Entity* GetFallback() const { return m_fallback; }
    const tov::utf8string& GetLocatorName() const { return m_locatorName; }
    bool IsMoving() const { return m_moving; }
    bool InFallback() const { return m_fallbackMode; }
    float GetDuration() const { return m_duration; }

private:
    KyAVObject* FindLocatorNode(tun::Entity* entity, const tov::utf8string& name) const;
    tun::Entity* Lookup(tun::EntityID id) const;
    void RestartTransition();
    void Unprepare();

    SceneRootFinder m_sceneRoot;
    bool m_prepared = false;
    tun::EntityPtr m_target;
    tov::utf8string m_locatorName;
    KyPointer<KyAVObject> m_locatorNode;
    tun::EntityPtr m_fallback;
    bool m_fallbackMode = false;
    tov::Point3 m_startPosition;
    tov::Point3 m_startDirection;  // degrees in [0, 360)
    bool m_moving = false;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};
