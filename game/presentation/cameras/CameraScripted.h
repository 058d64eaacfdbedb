// TQCameraScripted: the stage camera that flies between the venue's named
// camera places (locators). The song game calls MoveToLocator with a name;
// the camera copies that locator's placement and motion settings into its
// own target record and then eases towards it, or cuts to it when the
// locator asks for a cut. Names "String1" to "String6" swap for left-handed
// play, and a mirrored placement flips the locator across the neck (y).
//
// The locators are an associative EntityRef property: name to entity id.
// Setting a name already there keeps its entity.
//
// Outside input: a record shorter than its fields, an unknown name, a gone
// locator or a non-finite placement leave the camera as it was; a locator
// without a rate eases at the default rate.
//
// Main thread only.
#pragma once

#include <map>

#include "game/presentation/cameras/Camera.h"
#include "tov/Math/Matrix3.h"

class TQCameraScripted : public ITQCameraImpl {
    TOV_DECLARE_CLASS(TQCameraScripted, 0x07011006)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xCF594154;
    // Own properties.
    static constexpr tun::PropertyID kCopyCutProperty = 0x4853FB20;  // Boolean
    static constexpr tun::PropertyID kValueProperty = 0xA26CB968;    // Float32, stored only
    static constexpr tun::PropertyID kLocatorsProperty = 0x5AC4D0A5;  // EntityRef by name
    // The locator's properties the move copies.
    static constexpr tun::PropertyID kCutProperty = 0xD16B8E3A;           // Boolean
    static constexpr tun::PropertyID kRotationRateProperty = 0x73DEAA51;  // Float32, per second
    static constexpr tun::PropertyID kPositionRateProperty = 0x804600B4;  // Float32, per second
    static constexpr tun::PropertyID kSpareRateProperty = 0x4B4C0ECD;     // Float32, copied only
    // Behaviours.
    static constexpr tun::BehaviorID kMoveToLocator = 0x8D8035F4;
    static constexpr tun::BehaviorID kSetupFraming = 0xBFF74458;
    static constexpr tun::BehaviorID kPause = 0xFFB61AA3;
    static constexpr tun::BehaviorID kResume = 0x498F383F;
    // The private locator the camera flies by: a copy of the chosen one.
    static constexpr tun::FlatModelID kCustomLocatorModel = 0x40561A73;
    static constexpr const char* kCustomLocatorName = "Custom_Locator";
    static constexpr float kDefaultRotationRate = 0.1f;
    static constexpr float kDefaultPositionRate = 0.06f;

    using LocatorMap = std::map<tov::utf8string, tun::EntityID>;

    // The copy of the chosen locator that the camera flies to.
    struct Target {
        tov::Point3 position;
        tov::Point3 direction;
        bool cut = false;
        float rotationRate = kDefaultRotationRate;
        float positionRate = kDefaultPositionRate;
        float spareRate = 0.0f;
    };

    static tun::IBuiltinModel* Create() { return new TQCameraScripted(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    void OnLifecycleStep(int32_t step) override;
    bool InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) override;
    void Update() override;
    void BindToRenderFrame() override;
    void UnbindFromRenderFrame() override;

    void MarkReady() { m_ready = true; }
    // "String<n>" for n in 1..6 becomes "String<7-n>"; other names stay.
    static tov::utf8string MirrorLocatorName(const tov::utf8string& name);
    // The direction seen in the mirror across the neck (world y).
    static tov::Point3 MirrorDirection(const tov::Point3& degrees);
    // Chooses the locator; false when it is unknown or gone.
    bool MoveToLocator(const tov::utf8string& name, bool mirrorPlacement, bool mirrorName,
                       const tov::Point3& offset);
    // One step of dt seconds (capped by the caller).
    void Step(float dt);

    void OnMoveToLocator(tov::DataStream* arguments);
    void OnSetupFraming(tov::DataStream* arguments);
    void OnPause(tov::DataStream*) { m_paused = true; }
    void OnResume(tov::DataStream*);
    void OnIgnored(tov::DataStream*) {}

    const Target& GetTarget() const { return m_target; }
    // Null until the first move spawned it (or when the content has no
    // model of its id: the camera then flies by its own copy).
    tun::Entity* GetCustomLocator() const { return m_customLocator.Get(); }
    bool IsMoving() const { return m_moving; }
    bool IsMovePending() const { return m_movePending; }

    // ---- Fields (properties in the table).
    bool m_copyCut = false;
    float m_value = 0.0f;
    LocatorMap m_locators;

private:
    void ClearBlend();
    void StartMove();
    // Spawned at the first move, so no entity is made while the venue's set
    // is being finished; held for the camera's life.
    tun::Entity* CustomLocator();
    void WriteCustomLocator(const Target& target);
    // What the custom locator holds now, over the copy.
    Target ReadCustomLocator() const;

    bool m_ready = false;   // the entity set is finished; not read
    bool m_paused = false;  // not read
    tov::Point3 m_setupPoints[4];
    tov::Point3 m_parkingPosition{-5000.0f, 5000.0f, -5000.0f};
    tov::Point3 m_parkingDirection{90.0f, 0.0f, 90.0f};
    Target m_target;
    tov::SmartPointer<tun::Entity> m_customLocator;
    bool m_customLocatorTried = false;
    bool m_moveEnabled = false;
    bool m_movePending = false;
    bool m_cut = false;
    tov::Point3 m_startPosition;
    tov::Point3 m_startDirection;
    tov::Point3 m_targetPosition;
    tov::Point3 m_targetDirection;
    tov::Matrix3 m_targetRotation;
    bool m_started = false;  // set and cleared, not read
    bool m_finishing = false;
    bool m_blendEnabled = false;
    bool m_moving = false;
    float m_rotationRate = kDefaultRotationRate;
    float m_rotationBlend = 0.0f;
    float m_positionRate = kDefaultPositionRate;
    float m_positionBlend = 0.0f;
};
