// TQCameraBGBehavior_Ashamed: alternating look-aways with holds.
#include "game/presentation/cameras/CameraBGAshamed.h"

#include <algorithm>
#include <cmath>

#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Quaternion.h"
#include "tov/Math/Random.h"

namespace tqashamed {

namespace {
float Draw() {
    return static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
}
float Between(const tov::Point2& range, float r) {
    // The ends may come in either order: {30, 10} with r = 0.25 gives 10 + 0.25 * 20 = 15.
    const float low = std::min(range.x, range.y);
    return low + r * (std::max(range.x, range.y) - low);
}
}  // namespace

tov::Point3 WrapNegative(const tov::Point3& d) {
    return {d.x < 0.0f ? d.x + 360.0f : d.x, d.y < 0.0f ? d.y + 360.0f : d.y, d.z < 0.0f ? d.z + 360.0f : d.z};
}

float DirectionChange(const tov::Point3& before, const tov::Point3& after) {
    // Wrapping makes equal angles compare equal: -10 and 350 both become 350 and add nothing to
    // the distance.
    const tov::Point3 a = WrapNegative(before);
    const tov::Point3 b = WrapNegative(after);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

tov::Point2 YRangeOf(const tov::Point2& a, const tov::Point2& b) {
    // For example {10, -5} and {20, 0} give {-5, 20}.
    return {std::min({a.x, a.y, b.x, b.y}), std::max({a.x, a.y, b.x, b.y})};
}

tov::Point3 StepToward(const tov::Point3& from, const tov::Point3& to, float t) {
    tov::Quaternion p, q;
    p.FromRotation(TQDirectionToRotation(from));
    q.FromRotation(TQDirectionToRotation(to));
    return TQRotationToDirection(TQSlerpShortWay(t, p, q).ToRotation());
}

}  // namespace tqashamed

TOV_IMPLEMENT_CLASS(TQCameraBGBehavior_Ashamed, tun::IBuiltinModelImpl)

const tun::PropertyAccessorMap& TQCameraBGBehavior_Ashamed::GetPropertyAccessors() const {
    using Self = TQCameraBGBehavior_Ashamed;
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommonProperties<Self>(*map);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnZRangeA, &Self::m_turnZRangeA);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnZRangeB, &Self::m_turnZRangeB);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnYRangeA, &Self::m_turnYRangeA);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnYRangeB, &Self::m_turnYRangeB);
        TQAddCameraField<Self, float>(*map, kRotationSpeed, &Self::m_rotationSpeed);
        TQAddCameraField<Self, float>(*map, kStoredA, &Self::m_storedA);
        TQAddCameraField<Self, float>(*map, kStoredB, &Self::m_storedB);
        TQAddCameraField<Self, float>(*map, kArrivalAngle, &Self::m_arrivalAngle);
        TQAddCameraField<Self, tov::Point2>(*map, kHoldTimeA, &Self::m_holdTimeA);
        TQAddCameraField<Self, tov::Point2>(*map, kHoldTimeB, &Self::m_holdTimeB);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

void TQCameraBGBehavior_Ashamed::OnLifecycleEnd(int32_t step) {
    // With no hold left, the first idle Step of positive length goes below zero and picks a turn.
    if (step == 3) m_holdLeft = 0.0;
    TQCameraBGBehavior::OnLifecycleEnd(step);
}

bool TQCameraBGBehavior_Ashamed::IsAvailable() const {
    if (!m_enabled) return false;
    ITQCameraSession* session = TQGetCameraSession();
    if (session == nullptr || !(session->GetSongTime() > 0.0)) return false;
    return PassesAvailableFor();
}

void TQCameraBGBehavior_Ashamed::Pick() {
    // Flipped before any draw, so the first pick of a new object uses the A ranges for z and hold
    // time.
    m_side = !m_side;
    m_pickPending = true;
    // The latch hands the pick to the next Step, while m_pickPending stays set until the turn ends
    // and keeps the hold from counting down.
    m_latch = true;
    m_pickedZ = tqashamed::Between(m_side ? m_turnZRangeA : m_turnZRangeB, tqashamed::Draw());
    m_pickedY = tqashamed::Between(tqashamed::YRangeOf(m_turnYRangeA, m_turnYRangeB), tqashamed::Draw());
    tov::Matrix3 turnX, turnY, turnZ;
    turnX.MakeXRotation(0.0f);
    turnY.MakeYRotation(m_pickedY * kTQDirectionToRadians);
    turnZ.MakeZRotation(m_pickedZ * kTQDirectionToRadians);
    // The turn is applied to m_rotation and not to the camera's present direction, so successive
    // picks do not add up. The order of the factors matters, as matrix products do not commute.
    m_picked = TQRotationToDirection(turnX * turnY * turnZ * TQDirectionToRotation(m_rotation));
    // Drawn now but spent only after the turn has ended.
    m_holdLeft = tqashamed::Between(m_side ? m_holdTimeA : m_holdTimeB, tqashamed::Draw());
    // Copied per pick, so a changed rotation speed takes effect with the next turn.
    m_speed = m_rotationSpeed;
}

void TQCameraBGBehavior_Ashamed::ActiveUpdate() {
    ITQCameraSession* session = TQGetCameraSession();
    Step(session != nullptr ? session->GetClampedFrameTime() : 0.0f);
}

// Runs one cycle of start, turn, finish and hold. The blocks depend on their order: a latched pick
// begins turning in the same call, and a turn that ends lets the hold start counting in the same
// call.
void TQCameraBGBehavior_Ashamed::Step(float frameTime) {
    if (!m_enabled || !IsActive()) return;
    // The finite test comes first because clamp would pass a NaN through. A frame of 0.2 s counts
    // as 0.06 s.
    const float dt = std::clamp(std::isfinite(frameTime) ? frameTime : 0.0f, 0.0f, tqashamed::kLongestStep);
    bool started = false;
    if (m_latch) {
        if (m_pickPending) {
            m_turnOn = true;
            m_turnActive = true;
            m_progress = 0.0f;
            m_targetDirection = m_picked;
            started = true;
        }
        m_latch = false;
    }
    if (m_turnActive) {
        if (!m_turnOn) {
            m_turnActive = false;
        } else if (tun::Entity* camera = GetCameraEntity()) {
            tov::Point3 direction;
            camera->GetPropertyValue(kTQDirectionProperty, &direction, tun::Point3Type::kDataType);
            // Progress grows while each step also starts from the direction already reached, so
            // the turn speeds up: at speed 1 and steps of 0.05 s, the first covers 5% of the way
            // and the second 10% of what is left.
            m_progress = std::clamp(m_progress + m_speed * dt, 0.0f, 1.0f);
            const tov::Point3 next = tqashamed::StepToward(direction, m_targetDirection, m_progress);
            camera->SetPropertyValue(kTQDirectionProperty, &next, tun::Point3Type::kDataType);
            // A negative arrival angle counts as 0.
            m_turnActive = tqashamed::DirectionChange(direction, next) > std::max(m_arrivalAngle, 0.0f);
        }
    }
    // Clearing m_pickPending and m_turnOn here is what opens the hold branch below.
    if ((started || m_turnOn) && !m_turnActive) {
        m_pickPending = false;
        m_latch = false;
        m_picked = tov::Point3();
        m_turnOn = false;
        m_targetDirection = tov::Point3();
        m_speed = 0.0f;
        m_progress = 0.0f;
    }
    if (!m_pickPending && !m_turnOn) {
        m_holdLeft -= dt;
        // A hold of 0.1 s with steps of 0.04 s leaves 0.06, 0.02 and then -0.02, so the third step
        // picks; the turn itself begins on the following Step.
        if (m_holdLeft < 0.0) Pick();
    }
}
