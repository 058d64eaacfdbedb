// TQCameraBGBehavior_Customize: eased moves to a named target and following
// it.
#include "game/presentation/cameras/CameraBGCustomize.h"

#include <algorithm>
#include <cmath>

#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Quaternion.h"
#include "tov/Streams/DataStream.h"

namespace tqcustomize {

// Carries the camera entity to a chosen entity or scene node with a sine ease-out, then keeps it
// there. FocusTarget resolves its arguments to a target, a fallback and a locator name, and
// RestartTransition records the camera's present placement as the start. ActiveUpdate passes the
// session's frame time to Step, which looks the locator up afresh, blends towards it while
// m_moving is set and copies its placement afterwards. When the locator appears, vanishes or
// changes, Step restarts the move.
float Ease(float elapsed, float duration) {
    // The negated test also catches a duration that is not a number.
    if (!(duration > 0.0f)) return 1.0f;
    // At 1 s of 2 s this gives sin(0.785), about 0.71: fast at first, slow at the end. The clamp
    // matters once elapsed passes duration, as the sine would fall again beyond a quarter turn.
    return std::sin(std::clamp(elapsed / duration, 0.0f, 1.0f) * 1.57079637f);
}

}  // namespace tqcustomize

namespace {

bool BytesRemain(const tov::DataStream& stream) {
    return stream.GetPosition() < stream.GetSize();
}

}  // namespace

TOV_IMPLEMENT_CLASS(TQCameraBGBehavior_Customize, tun::IBuiltinModelImpl)

const tun::PropertyAccessorMap& TQCameraBGBehavior_Customize::GetPropertyAccessors() const {
    using Self = TQCameraBGBehavior_Customize;
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommonProperties<Self>(*map);
        map->emplace(kTargets, tun::PropertyAccessorPtr(new TQEntityMapAccessor<Self>(&Self::m_targets)));
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

void TQCameraBGBehavior_Customize::OnLifecycleEnd(int32_t step) {
    // The owner's assets are in: whatever was known of a target is stale.
    if (step == 2) Unprepare();
    TQCameraBGBehavior::OnLifecycleEnd(step);
}

void TQCameraBGBehavior_Customize::DetachOwner() {
    Unprepare();
    // Unprepare leaves the fallback set, so it is cleared separately here; at lifecycle step 2 it
    // is kept.
    m_fallback = nullptr;
    TQCameraBGBehavior::DetachOwner();
}

bool TQCameraBGBehavior_Customize::InvokeOwnBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    if (id != kFocusTarget) return false;
    // The true below says that the id was recognised, not that a target was found: FocusTarget may
    // return early.
    FocusTarget(arguments);
    return true;
}

bool TQCameraBGBehavior_Customize::IsAvailable() const {
    ITQCameraSession* session = TQGetCameraSession();
    return m_enabled && session != nullptr && session->GetCurrentFlowEntity() != nullptr;
}

void TQCameraBGBehavior_Customize::Unprepare() {
    m_prepared = false;
    m_target = nullptr;
    m_locatorNode = nullptr;
    m_moving = false;
}

tun::Entity* TQCameraBGBehavior_Customize::Lookup(tun::EntityID id) const {
    ITQCameraSession* session = TQGetCameraSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    if (entities == nullptr && m_owner != nullptr) entities = m_owner->GetEntityManager();
    return entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
}

KyAVObject* TQCameraBGBehavior_Customize::FindLocatorNode(tun::Entity* entity,
                                                         const tov::utf8string& name) const {
    // An empty name finds no node, so Step places a focus without a locator by the fallback
    // entity.
    if (entity == nullptr || name.empty()) return nullptr;
    KyAVObject* root = m_sceneRoot != nullptr ? m_sceneRoot(entity) : TQEntitySceneRoot(entity);
    return root != nullptr ? root->GetObjectByName(KyFixedString(name.c_str())) : nullptr;
}

// Starts from where the camera is now, so a move cut short by another goes on from its present
// place. m_duration is left alone: the new move takes the full time again. Set m_target and
// m_locatorName before the call, since the node cached here is what Step compares with.
void TQCameraBGBehavior_Customize::RestartTransition() {
    m_elapsed = 0.0f;
    m_moving = true;
    m_startPosition = tov::Point3();
    m_startDirection = tov::Point3();
    if (tun::Entity* camera = GetCameraEntity()) {
        camera->GetPropertyValue(kTQPositionProperty, &m_startPosition, tun::Point3Type::kDataType);
        camera->GetPropertyValue(kTQDirectionProperty, &m_startDirection, tun::Point3Type::kDataType);
    }
    m_startDirection = TQWrapAngles360(m_startDirection);
    m_locatorNode = FindLocatorNode(m_target, m_locatorName);
}

void TQCameraBGBehavior_Customize::FocusTarget(tov::DataStream* arguments) {
    float duration = tqcustomize::kDefaultDuration;
    tov::utf8string key;
    uint64_t targetId = 0;
    tov::utf8string locator;
    if (arguments != nullptr) {
        // A stream shorter than a field keeps that field's default.
        if (BytesRemain(*arguments) && !arguments->ReadFloat32(duration)) duration = tqcustomize::kDefaultDuration;
        if (BytesRemain(*arguments) && !arguments->ReadString(key)) key = tov::utf8string();
        if (BytesRemain(*arguments) && !arguments->ReadUInt64(targetId)) targetId = 0;
        if (BytesRemain(*arguments) && !arguments->ReadString(locator)) locator = tov::utf8string();
    }
    // A duration that is not a number jumps to the target as 0 does.
    if (!std::isfinite(duration)) duration = 0.0f;
    if (!key.empty()) {
        const auto found = m_targets.find(key);
        if (found == m_targets.end()) return;
        // The key's entity becomes the fallback even when an id is given as well, and it stays for
        // later calls without a key.
        m_fallback = Lookup(found->second);
        if (m_fallback == nullptr) return;
    }
    if (targetId != 0) {
        m_target = Lookup(targetId);
        if (m_target == nullptr) return;
    } else {
        m_target = m_fallback;
    }
    // Neither a key, an id nor an earlier target: there is nothing to frame.
    if (m_target == nullptr) return;
    m_locatorName = locator;
    m_duration = duration;
    RestartTransition();
}

void TQCameraBGBehavior_Customize::ActiveUpdate() {
    ITQCameraSession* session = TQGetCameraSession();
    Step(session != nullptr ? session->GetClampedFrameTime() : 0.0f);
}

void TQCameraBGBehavior_Customize::Step(float frameTime) {
    if (!m_enabled || !IsActive()) return;
    // A frame of 0.5 s advances the move by 0.06 s, so the camera does not leap after a stall.
    const float dt = std::clamp(std::isfinite(frameTime) ? frameTime : 0.0f, 0.0f, tqcustomize::kLongestStep);
    tun::Entity* camera = GetCameraEntity();
    if (m_target == nullptr || camera == nullptr) return;
    KyAVObject* node = FindLocatorNode(m_target, m_locatorName);
    if (node != m_locatorNode.Get()) RestartTransition();
    TQEntityTransform target;
    target.rotation.MakeIdentity();
    if (node != nullptr) {
        target.rotation = node->GetWorldTransform().rotate;
        target.translation = node->GetWorldTransform().translate;
        // The flag flips together with the restart, so passing between node and fallback does not
        // restart the move on every frame.
        if (m_fallbackMode) {
            RestartTransition();
            m_fallbackMode = false;
        }
    } else {
        // Without a fallback there is nowhere to go.
        if (m_fallback == nullptr) return;
        TQGetEntityNodeTransform(target, m_fallback, tov::utf8string());
        if (!m_fallbackMode) {
            RestartTransition();
            m_fallbackMode = true;
        }
    }
    const tov::Point3 targetDirection = TQRotationToDirection(target.rotation);
    if (m_moving) {
        m_elapsed += dt;
        const float e = tqcustomize::Ease(m_elapsed, m_duration);
        // The target end is read anew on each step while the start stays fixed, so a moving target
        // is still met when e reaches 1.
        tov::Point3 position = m_startPosition * (1.0f - e);
        position += target.translation * e;
        tov::Quaternion from, to;
        from.FromRotation(TQDirectionToRotation(m_startDirection));
        to.FromRotation(target.rotation);
        TQSetEntityTransform(TQSlerpShortWay(e, from, to).ToRotation(), camera, position);
        // Tested after the camera is placed, so the last blended step lands on the target. With a
        // duration of 0, Ease gives 1 and the move ends in its first step, even at a dt of 0.
        if (!(m_elapsed < m_duration)) m_moving = false;
    } else {
        camera->SetPropertyValue(kTQPositionProperty, &target.translation, tun::Point3Type::kDataType);
        camera->SetPropertyValue(kTQDirectionProperty, &targetDirection, tun::Point3Type::kDataType);
    }
}
