// TQCameraBGBehavior_Animated: the background camera follows the camera
// node of the first playing actor.
#include "game/presentation/cameras/CameraBGAnimated.h"

#include "engine/main/scene/KyNode.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Services/ServiceManager.h"

// Makes the background camera copy the world pose of a camera node inside an actor's scene graph.
// Prepare first turns the listed entities into records, and those records are what IsAvailable and
// ActiveUpdate scan, in list order, for an actor that is playing. ActiveUpdate searches the scene
// graph only when the chosen record changes, keeps the node it found, and samples it on each later
// update. Stopping forgets the choice but keeps the records, while lifecycle step 2 discards both.
KyCamera* TQFindFirstCamera(KyAVObject* root) {
    if (root == nullptr) return nullptr;
    if (KyCamera* camera = KyDynamicCast<KyCamera>(root)) return camera;
    KyNode* node = KyDynamicCast<KyNode>(root);
    if (node == nullptr) return nullptr;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        // An empty child slot needs no test here, because the recursive call returns null for a
        // null root.
        if (KyCamera* camera = TQFindFirstCamera(node->GetAt(i))) return camera;
    }
    return nullptr;
}

namespace {

// The program's animation service: its actors. An actor's model is its
// entity's scene graph (the service's model host is the scene-graph
// service), so the root is found there.
class ServiceActors final : public ITQCameraActors {
public:
    ServiceActors(AnimationService* service, tun::EntityManager* entities)
        : m_service(service), m_entities(entities) {}
    tun::IActorAnimation* GetActor(tun::EntityID entity) override {
        return m_service->GetActorAnimation(entity);
    }
    KyAVObject* GetActorRoot(tun::EntityID entity) override {
        // An entity without an actor manager yields null even when it has a scene graph of its
        // own.
        tun::Entity* found = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr;
        return found != nullptr && m_service->GetActorManager(entity) != nullptr ? TQEntitySceneRoot(found)
                                                                                  : nullptr;
    }

private:
    AnimationService* m_service;        // the service manager's
    tun::EntityManager* m_entities;     // the owner's
};

}  // namespace

TOV_IMPLEMENT_CLASS(TQCameraBGBehavior_Animated, tun::IBuiltinModelImpl)

TQCameraBGBehavior_Animated::TQCameraBGBehavior_Animated() {
    // An actor without a camera node can be the first one followed, and ActiveUpdate then applies
    // this rotation before anything was sampled.
    m_poseRotation.MakeIdentity();
}

TQCameraBGBehavior_Animated::~TQCameraBGBehavior_Animated() = default;

const tun::PropertyAccessorMap& TQCameraBGBehavior_Animated::GetPropertyAccessors() const {
    using Self = TQCameraBGBehavior_Animated;
    // Built on the first call and shared by every instance, so it may hold member pointers but
    // nothing that belongs to one object.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommonProperties<Self>(*map);
        map->emplace(kActorEntities, tun::PropertyAccessorPtr(new TQEntityMapAccessor<Self>(&Self::m_actorEntities)));
        TQAddCameraField<Self, bool>(*map, kCaptureFrustum, &Self::m_captureFrustum);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

void TQCameraBGBehavior_Animated::OnLifecycleEnd(int32_t step) {
    if (step == 2) {
        Unprepare();
        // Actors given through SetActors before this step are kept; the service is looked up only
        // when there are none.
        if (m_actors == nullptr) {
            tov::ServiceManager* services = m_owner != nullptr ? m_owner->GetServiceManager() : nullptr;
            tov::ISystemService* found =
                services != nullptr ? services->GetSystemService(tun::kAnimationServiceClassID) : nullptr;
            // A null service casts to null. A non-null one implies that m_owner was set, so the
            // owner is used below without another check.
            if (auto* animation = dynamic_cast<AnimationService*>(found)) {
                m_ownActors = std::make_unique<ServiceActors>(animation, m_owner->GetEntityManager());
                m_actors = m_ownActors.get();
            }
        }
    }
    if (step == 4) StopFollowing();
    TQCameraBGBehavior::OnLifecycleEnd(step);
}

void TQCameraBGBehavior_Animated::DetachOwner() {
    StopFollowing();
    // Cleared before the reset because it may point at the object m_ownActors is about to destroy.
    m_actors = nullptr;
    m_ownActors.reset();
    TQCameraBGBehavior::DetachOwner();
}

void TQCameraBGBehavior_Animated::Unprepare() {
    m_prepared = false;
    m_records.clear();
    m_changed = false;
    m_current = kNone;
    m_followed = kNone;
    m_node = nullptr;
}

// Leaves m_records and m_prepared alone, so following can start again without another Prepare.
// With m_current back at kNone, the next playing actor counts as a change and its node is searched
// afresh.
void TQCameraBGBehavior_Animated::StopFollowing() {
    if (m_followed != kNone) {
        m_followed = kNone;
        m_node = nullptr;
    }
    if (m_current != kNone) {
        m_changed = false;
        m_current = kNone;
    }
}

void TQCameraBGBehavior_Animated::Prepare() {
    if (GetCameraEntity() == nullptr) {
        // Only the flag drops. Records already resolved stay so, and a later call with a camera
        // has just the others left to look up.
        m_prepared = false;
        return;
    }
    if (m_prepared) return;
    // One record per map entry, matched by iteration order. This happens before the actors test,
    // since PrepareChangesNothing takes existing records as the sign that only the actors are
    // awaited.
    if (m_records.empty()) m_records.resize(m_actorEntities.size());
    if (m_actors == nullptr) return;
    ITQCameraSession* session = TQGetCameraSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    if (entities == nullptr && m_owner != nullptr) entities = m_owner->GetEntityManager();
    bool unresolved = false;
    size_t index = 0;
    for (const auto& entry : m_actorEntities) {
        ActorRecord& record = m_records[index++];
        if (record.resolved) continue;
        // An entity ID of 0 counts as not existing, which keeps the behaviour unprepared.
        const bool exists = entities != nullptr && entry.second != 0 && entities->LookupEntity(entry.second) != nullptr;
        if (exists && m_actors->GetActor(entry.second) != nullptr) {
            record = {true, entry.second};
        } else {
            unresolved = true;
        }
    }
    // With three entries of which two resolve, the flag stays false and the next call retries only
    // the third. An empty list is prepared at once.
    if (!unresolved) m_prepared = true;
}

bool TQCameraBGBehavior_Animated::PassesActorTest(const ActorRecord& record) const {
    if (m_actors == nullptr || !record.resolved) return false;
    tun::IActorAnimation* actor = m_actors->GetActor(record.entity);
    if (actor == nullptr) return false;
    const uint32_t sequence = actor->GetCurrentSequenceID();
    // A current sequence ID is not enough; the sequence must also still be active on the actor.
    return sequence != tun::kNoSequence && actor->GetActiveSequence(sequence) != nullptr;
}

bool TQCameraBGBehavior_Animated::IsAvailable() const {
    // Empty records mean Prepare has not yet run with a camera since the last reset.
    if (!m_enabled || m_actorEntities.empty() || m_records.empty()) return false;
    ITQCameraSession* session = TQGetCameraSession();
    if (session == nullptr || session->GetCurrentFlowEntity() == nullptr) return false;
    bool playing = false;
    for (const ActorRecord& record : m_records) {
        if (PassesActorTest(record)) {
            playing = true;
            break;
        }
    }
    return playing && PassesAvailableFor();
}

void TQCameraBGBehavior_Animated::ActiveUpdate() {
    if (!m_enabled) return;
    uint16_t first = kNone;
    // The bound keeps the index below 0xFFFF, which is reserved for kNone.
    for (size_t i = 0; i < m_records.size() && i < kNone; ++i) {
        if (PassesActorTest(m_records[i])) {
            first = static_cast<uint16_t>(i);
            break;
        }
    }
    // The earliest listed actor wins even over one already followed: if record 2 is followed and
    // record 0 starts to play, first becomes 0 and the camera switches to it.
    if (first != m_current) {
        m_changed = true;
        m_current = first;
    }
    if (m_changed) {
        if (m_followed != kNone && m_followed != m_current) {
            m_followed = kNone;
            m_node = nullptr;
        }
        if (m_current != kNone) {
            m_followed = m_current;
            // Searched once per switch, not per update, so a camera node added to the same actor
            // later is not picked up until the choice changes.
            m_node = m_actors != nullptr ? TQFindFirstCamera(m_actors->GetActorRoot(m_records[m_current].entity))
                                         : nullptr;
        }
        m_changed = false;
    }
    tun::Entity* camera = GetCameraEntity();
    // When no actor plays any more, m_followed was cleared above and the camera entity is left
    // where the last update put it.
    if (m_followed == kNone || camera == nullptr) return;
    // An actor without a camera node keeps the last sampled pose.
    if (m_node != nullptr) {
        m_posePosition = m_node->GetWorldTransform().translate;
        m_poseRotation = m_node->GetWorldTransform().rotate;
    }
    TQSetEntityTransform(m_poseRotation, camera, m_posePosition);
    if (!TQCameraFarNearRatioMatches(camera)) {
        camera->SetPropertyValue(kTQPositionProperty, &m_posePosition, tun::Point3Type::kDataType);
        TQResumeCameraSync(camera);
    }
}
