// TQCameraBGBehavior_Animated: lets an animation drive the background
// camera. Its ActorEntities name entities with an animation actor whose
// scene graph holds a camera; while active, the first listed actor that
// plays a sequence gives the pose: every update the background camera is
// placed where the first camera node of that actor's scene graph stands.
// It offers itself only while one of its actors plays, and is never ready
// while a listed entity has no actor.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/presentation/cameras/CameraBGBehavior.h"
#include "engine/main/render/KyCamera.h"
#include "tov/Math/Matrix3.h"

namespace tun {
class IActorAnimation;
}

// The first camera under the root, depth first (the root itself first);
// null without one.
KyCamera* TQFindFirstCamera(KyAVObject* root);

// What the behaviour asks of the animation service.
class ITQCameraActors {
public:
    virtual ~ITQCameraActors() = default;
    // The entity's actor (made on first use when the entity has one), or null.
    virtual tun::IActorAnimation* GetActor(tun::EntityID entity) = 0;
    // The root of the entity's actor's scene graph; null without one.
    virtual KyAVObject* GetActorRoot(tun::EntityID entity) = 0;
};

class TQCameraBGBehavior_Animated final : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TQCameraBGBehavior_Animated, 0x07011024)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x34FA1CA4;
    static constexpr tun::PropertyID kActorEntities = 0x7A2DE233;
    static constexpr tun::PropertyID kCaptureFrustum = 0x66345EF0;
    static constexpr uint16_t kNone = 0xFFFF;

    // One listed actor: resolved once its entity and actor were found.
    struct ActorRecord {
        bool resolved = false;
        tun::EntityID entity = 0;
    };

    TQCameraBGBehavior_Animated();
    ~TQCameraBGBehavior_Animated() override;
    static tun::IBuiltinModel* Create() { return new TQCameraBGBehavior_Animated(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;

    bool IsReady() const override { return GetCameraEntity() != nullptr && m_prepared; }
    bool IsAvailable() const override;
    bool IsRunning() const override { return m_enabled && IsActive(); }
    uint32_t ReadState(bool withRunning) const override { return StateOf(*this, withRunning); }
    void Prepare() override;
    // Held camera, and prepared, or waiting for actors with its records
    // made: what Prepare then leaves as it was.
    bool PrepareChangesNothing() const override {
        return GetCameraEntity() != nullptr &&
               (m_prepared || (m_actors == nullptr && (!m_records.empty() || m_actorEntities.empty())));
    }
    void StopWork() override { StopFollowing(); }
    void ActiveUpdate() override;

    // The animation service the actors come from (found at lifecycle step 2
    // over the registered animation service; tests give their own).
    void SetActors(ITQCameraActors* actors) { m_actors = actors; }

    TQEntityMap m_actorEntities;
    bool m_captureFrustum = false;

    // ---- What the tests read.
    uint16_t GetCurrentIndex() const { return m_current; }
    uint16_t GetFollowedIndex() const { return m_followed; }
    KyCamera* GetFollowedNode() const { return m_node; }
    const std::vector<ActorRecord>& GetRecords() const { return m_records; }

private:
    bool PassesActorTest(const ActorRecord& record) const;
    void StopFollowing();
    void Unprepare();

    ITQCameraActors* m_actors = nullptr;  // not owned
    std::unique_ptr<ITQCameraActors> m_ownActors;
    std::vector<ActorRecord> m_records;
    bool m_prepared = false;
    bool m_changed = false;
    uint16_t m_current = kNone;
    uint16_t m_followed = kNone;
    tov::Point3 m_posePosition;
    tov::Matrix3 m_poseRotation;  // the identity until sampled
    KyPointer<KyCamera> m_node;
};
