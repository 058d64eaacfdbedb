// TQCameraBGBehavior_Panning: eased random swings with pauses.
#include "game/presentation/cameras/CameraBGPanning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Quaternion.h"
#include "tov/Math/Random.h"

// ---- The arithmetic

namespace tqpanning {

namespace {
// Swings the camera entity to randomly drawn turns about a base rotation, easing each swing and
// pausing between them. StartWork draws the first target through PickNextPan; Step then runs
// StartMove, StepMove and FinishMove in that order, and counts the pause down before it draws
// again. The flags m_targetPending, m_targetReady, m_moveBegun and m_moveStarted carry this cycle
// from one step to the next. The free functions keep no state of their own: pick state and lists
// are passed in by the caller.
constexpr float kDegreesPerRadian = 57.2957764f;
constexpr float kRadiansPerDegree = 0.0174532924f;
constexpr float kPi = 3.14159265f;
// ln(u) over this is the swing fraction: 2e, so a draw near 1 gives about 0.
constexpr float kSwingScale = -5.436563491821289f;

// Rounding can push the dot of two unit axes slightly past 1 or -1, where the arc cosine has no
// value.
float SafeAcos(float value) {
    if (value <= -1.0f) return kPi;
    if (value >= 1.0f) return 0.0f;
    return std::acos(value);
}
}  // namespace

namespace {
// Equals the cosine of the angle only for columns of unit length. Rotations that differ just by a
// turn about their shared x axis give 1, so they count as 0 degrees apart.
float XAxesDot(const tov::Matrix3& a, const tov::Matrix3& b) {
    return a.m[0][0] * b.m[0][0] + a.m[1][0] * b.m[1][0] + a.m[2][0] * b.m[2][0];
}
float AngleOfDot(float dot) {
    return std::fabs(SafeAcos(dot) * kDegreesPerRadian);
}
}  // namespace

float AngleBetweenXAxes(const tov::Matrix3& a, const tov::Matrix3& b) {
    return AngleOfDot(XAxesDot(a, b));
}

// For 10 degrees the bounds come out near 0.98478 and 0.98484, and only a dot between them still
// needs the arc cosine. The cosine falls as the angle grows, so the larger angle gives the lower
// bound.
ArrivalBand ArrivalBandOf(float degrees) {
    constexpr float kNone = std::numeric_limits<float>::infinity();
    ArrivalBand band;
    band.degrees = degrees;
    // No angle is above a NaN or an infinite one, every one above a
    // negative one.
    if (!std::isfinite(degrees)) return band;
    if (degrees < 0.0f) {
        band.apartBelow = band.closeAbove = kNone;
        return band;
    }
    // A thousandth of the angle (and a micro-radian) either side: far more
    // than the arc cosine's and the product's few rounding steps, so a dot
    // outside the band answers as the angle would. The bounds are rounded
    // outwards into floats.
    const double pi = 3.14159265358979323846;
    const double radians = static_cast<double>(degrees) / static_cast<double>(kDegreesPerRadian);
    const double above = radians * 1.001 + 1e-6;
    const double below = radians * 0.999 - 1e-6;
    // When the widened angle reaches half a turn, no dot is surely further apart; minus infinity
    // keeps the first test in XAxesApart from passing.
    band.apartBelow = -kNone;
    if (above < pi) {
        const double dot = std::cos(above);
        float bound = static_cast<float>(dot);
        // The cast to float may round up into the uncertain zone, so the bound goes one float
        // down. The upper bound is moved up for the same reason.
        if (static_cast<double>(bound) > dot) bound = std::nextafter(bound, -2.0f);
        band.apartBelow = bound;
    }
    // At or below a tiny angle only the dots above 1 (an angle of 0) are
    // surely not above it.
    band.closeAbove = 1.0f;
    if (below >= pi) {
        band.closeAbove = -kNone;
    } else if (below > 0.0) {
        const double dot = std::cos(below);
        float bound = static_cast<float>(dot);
        if (static_cast<double>(bound) < dot) bound = std::nextafter(bound, 2.0f);
        band.closeAbove = bound;
    }
    return band;
}

// Both comparisons with the band are strict, so a dot exactly on a bound falls through to the full
// angle test.
bool XAxesApart(const tov::Matrix3& a, const tov::Matrix3& b, const ArrivalBand& band) {
    const float dot = XAxesDot(a, b);
    if (dot < band.apartBelow) return true;
    if (dot > band.closeAbove) return false;
    return AngleOfDot(dot) > band.degrees;
}

// 90 degrees at a speed of 30 or -30 takes 3 s; at 0.5 it would take 180 s and is cut to 120. The
// negated test also gives one second for a speed that is not a number.
float MoveDuration(float angleDegrees, float rotationSpeed) {
    const float speed = std::fabs(rotationSpeed);
    if (!(speed > 0.0f)) return 1.0f;
    return std::min(angleDegrees / speed, kLongestMove);
}

float EaseBlend(float elapsed, float duration) {
    if (!(duration > 0.0f)) return 0.0f;
    // The cosine runs from -1 to 1 over the move: a quarter of the way in the blend is about 0.15,
    // at half it is 0.5, and at the end exactly 1, which StepMove relies on to stop.
    const float blend = 0.5f * (1.0f + std::cos(-kPi * (1.0f - elapsed / duration)));
    return std::clamp(blend, 0.0f, 1.0f);
}

float RangeLow(const tov::Point2& range) {
    return std::min(range.x, range.y);
}

float RangeHigh(const tov::Point2& range) {
    return std::max(range.x, range.y);
}

float PauseOf(const tov::Point2& range, float falloff, float offset, float w) {
    // For range (2, 6), falloff 20, offset 5 and w 0.5 the factor is 0.75 and the pause 2 + 4 *
    // 0.5 * 0.75 = 3.5. An offset as large as a positive falloff leaves just the low end.
    const float factor = falloff == 0.0f ? 1.0f : 1.0f - std::min(std::fabs(offset) / falloff, 1.0f);
    const float low = RangeLow(range);
    return low + (RangeHigh(range) - low) * w * factor;
}

float SwingFraction(float draw) {
    // The small addend keeps the logarithm finite at a draw of 0. A draw of 0.5 gives about 0.13,
    // and only draws below roughly 0.0043 reach the full range; the clamp also catches the
    // slightly negative result at a draw of 1.
    return std::clamp(std::log(draw + 0.0001f) / kSwingScale, 0.0f, 1.0f);
}

void PickBouncing(ListPick& pick, int32_t count) {
    count = std::min(count, kMaxListEntries);
    if (count <= 0) {
        // Nothing to pick from: the angle is 0.
        pick.key.clear();
        return;
    }
    if (pick.firstPending) {
        pick.index = tov::Rand() % count;
        pick.firstPending = false;
    } else if (count >= 2) {
        // The loop needs at least two entries, or it could never find a different index; a single
        // entry is therefore handled apart.
        const int32_t previous = pick.index;
        do {
            pick.index = tov::Rand() % count;
        } while (pick.index == previous);
    } else {
        pick.index = 0;
    }
    pick.key = tov::utf8string(std::to_string(pick.index));
}

void PickAny(ListPick& pick, int32_t count) {
    count = std::min(count, kMaxListEntries);
    if (count <= 0) {
        pick.key.clear();
        return;
    }
    pick.index = tov::Rand() % count;
    pick.firstPending = false;
    pick.key = tov::utf8string(std::to_string(pick.index));
}

tov::Point2 RangeOf(TQRangeMap& list, const ListPick& pick) {
    if (pick.key.empty()) return {};
    return list[pick.key];
}

}  // namespace tqpanning

// ---- The behaviour

TOV_IMPLEMENT_CLASS(TQCameraBGBehavior_Panning, tun::IBuiltinModelImpl)

const tun::PropertyAccessorMap& TQCameraBGBehavior_Panning::GetPropertyAccessors() const {
    using Self = TQCameraBGBehavior_Panning;
    // Built on the first call and shared by all instances: the accessors hold member pointers, not
    // addresses inside one object.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommonProperties<Self>(*map);
        TQAddCameraField<Self, float>(*map, kInitialPauseB, &Self::m_initialPauseB);
        TQAddCameraField<Self, float>(*map, kInitialPauseA, &Self::m_initialPauseA);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnZRangeA, &Self::m_turnZRangeA);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnZRangeB, &Self::m_turnZRangeB);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnYRangeA, &Self::m_turnYRangeA);
        TQAddCameraField<Self, tov::Point2>(*map, kTurnYRangeB, &Self::m_turnYRangeB);
        TQAddCameraField<Self, float>(*map, kRotationSpeed, &Self::m_rotationSpeed);
        TQAddCameraField<Self, float>(*map, kStoredA, &Self::m_storedA);
        TQAddCameraField<Self, float>(*map, kStoredB, &Self::m_storedB);
        TQAddCameraField<Self, float>(*map, kArrivalAngle, &Self::m_arrivalAngle);
        TQAddCameraField<Self, tov::Point2>(*map, kPauseRangeA, &Self::m_pauseRangeA);
        TQAddCameraField<Self, float>(*map, kPauseFalloffA, &Self::m_pauseFalloffA);
        TQAddCameraField<Self, tov::Point2>(*map, kPauseRangeB, &Self::m_pauseRangeB);
        TQAddCameraField<Self, float>(*map, kPauseFalloffB, &Self::m_pauseFalloffB);
        map->emplace(kZAngleRanges, tun::PropertyAccessorPtr(new TQRangeMapAccessor<Self>(&Self::m_zAngleRanges)));
        TQAddCameraField<Self, tov::utf8string>(*map, kZAngleSelection, &Self::m_zAngleSelection);
        map->emplace(kXYAngleRanges,
                     tun::PropertyAccessorPtr(new TQRangeMapAccessor<Self>(&Self::m_xyAngleRanges)));
        TQAddCameraField<Self, tov::utf8string>(*map, kXYAngleSelection, &Self::m_xyAngleSelection);
        TQAddCameraField<Self, bool>(*map, kXYAngleOnY, &Self::m_xyAngleOnY);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

void TQCameraBGBehavior_Panning::OnLifecycleEnd(int32_t step) {
    if (step == 3) {
        // The pause before the first swing, set before the camera may take
        // the behaviour at registration.
        m_pause = m_phaseA ? m_initialPauseA : m_initialPauseB;
        TQCameraBGBehavior::OnLifecycleEnd(step);
        m_rotation = TQWrapAngles360(m_rotation);
        return;
    }
    // Hands the camera's node back to its properties before unregistering.
    if (step == 4) Deactivate();
    TQCameraBGBehavior::OnLifecycleEnd(step);
}

bool TQCameraBGBehavior_Panning::IsAvailable() const {
    if (!m_enabled) return false;
    ITQCameraSession* session = TQGetCameraSession();
    // Written as a negated test so that a song time that is not a number also counts as not
    // started.
    if (session == nullptr || !(session->GetSongTime() > 0.0)) return false;
    return PassesAvailableFor();
}

// Read at each pick and not during a move, so a change of m_rotation shows from the next swing on.
tov::Matrix3 TQCameraBGBehavior_Panning::BaseRotation() const {
    const tov::Point3 angles = TQWrapAngles360(m_rotation);
    tov::Matrix3 base;
    base.FromEulerAnglesXYZ(angles.x * kTQDirectionToRadians, angles.y * kTQDirectionToRadians,
                            angles.z * kTQDirectionToRadians);
    return base;
}

void TQCameraBGBehavior_Panning::StartWork() {
    TQSuspendCameraSync(GetCameraEntity());
    PickNextPan();
}

void TQCameraBGBehavior_Panning::StopWork() {
    TQSkipCameraSyncOnce(GetCameraEntity());
}

void TQCameraBGBehavior_Panning::PickNextPan() {
    const tov::Matrix3 base = BaseRotation();
    // Flipped before the pause is drawn below, so the first pick of a new behaviour uses the A
    // settings.
    m_phaseA = !m_phaseA;
    m_targetPending = true;
    m_targetReady = true;
    tqpanning::PickBouncing(m_zPick, static_cast<int32_t>(m_zAngleRanges.size()));
    tqpanning::PickAny(m_xyPick, static_cast<int32_t>(m_xyAngleRanges.size()));

    const tov::Point2 zRange = tqpanning::RangeOf(m_zAngleRanges, m_zPick);
    const float zLow = tqpanning::RangeLow(zRange);
    const float draw = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
    // Measured from the low end, not from zero: for a range of (-10, 30) and a fraction of 0.25
    // the offset is 10 and z is 0. PauseOf takes this offset to shorten the pause.
    m_offset = tqpanning::SwingFraction(draw) * (tqpanning::RangeHigh(zRange) - zLow);
    const float z = zLow + m_offset;

    const tov::Point2 xyRange = tqpanning::RangeOf(m_xyAngleRanges, m_xyPick);
    const float xyLow = tqpanning::RangeLow(xyRange);
    const float v = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
    const float second = xyLow + v * (tqpanning::RangeHigh(xyRange) - xyLow);
    const float x = m_xyAngleOnY ? 0.0f : second;
    const float y = m_xyAngleOnY ? second : 0.0f;
    m_picked = {x, y, z};

    tov::Matrix3 turnX, turnY, turnZ;
    turnX.MakeXRotation(x * kTQDirectionToRadians);
    turnY.MakeYRotation(y * kTQDirectionToRadians);
    turnZ.MakeZRotation(z * kTQDirectionToRadians);
    // Each turn is applied to the base and not to the last target, so swings do not add up and
    // drift away from the reference.
    m_target = (turnX * turnY * turnZ) * base;

    const float w = static_cast<float>(tov::Rand()) / static_cast<float>(tov::kRandMax);
    // Drawn together with the target, but Step does not count it down until the move has finished.
    m_pause = m_phaseA ? tqpanning::PauseOf(m_pauseRangeA, m_pauseFalloffA, m_offset, w)
                       : tqpanning::PauseOf(m_pauseRangeB, m_pauseFalloffB, m_offset, w);
}

void TQCameraBGBehavior_Panning::ActiveUpdate() {
    ITQCameraSession* session = TQGetCameraSession();
    Step(session != nullptr ? session->GetClampedFrameTime() : 0.0f);
}

void TQCameraBGBehavior_Panning::Step(float frameTime) {
    if (!IsActive() || !m_enabled) return;
    const float dt = std::clamp(std::isfinite(frameTime) ? frameTime : 0.0f, 0.0f, tqpanning::kLongestStep);
    if (m_targetPending) {
        StartMove();
        m_targetPending = false;
    }
    // A step that placed the camera left its sync suspended already.
    const bool placed = StepMove(dt);
    // FinishMove returns at once while m_moving is set, so it may be called on every step of a
    // move.
    if (m_moveBegun) FinishMove();
    if (!m_targetReady && !m_moveStarted) {
        m_pause -= dt;
        // A pick made here sets m_targetPending, which was tested earlier in this step, so the
        // move starts with the next step.
        if (m_pause < 0.0) PickNextPan();
    }
    if (!placed) TQSuspendCameraSync(GetCameraEntity());
}

void TQCameraBGBehavior_Panning::StartMove() {
    if (!m_targetReady) return;
    m_start = Identity();
    m_blend = 0.0f;
    m_moveBegun = true;
    m_targetCopy = m_target;
    // The swing starts from the camera's actual rotation, which need not be the last target: a
    // move may stop within the arrival angle.
    TQGetCameraWorldTransform(&m_start, nullptr, GetCameraEntity());
    m_elapsed = 0.0f;
    m_duration = tqpanning::MoveDuration(tqpanning::AngleBetweenXAxes(m_start, m_target), m_rotationSpeed);
    m_fromTurn.FromRotation(m_start);
    m_toTurn.FromRotation(m_targetCopy);
    // A quaternion and its negative are the same rotation. A negative dot means the blend would go
    // the long way round, so one end is negated.
    if (m_fromTurn.Dot(m_toTurn) < 0.0f) m_fromTurn = -m_fromTurn;
    m_moving = true;
    m_moveStarted = true;
}

bool TQCameraBGBehavior_Panning::StepMove(float dt) {
    if (!m_moving) return false;
    if (!m_moveStarted) {
        m_moving = false;
        return false;
    }
    tun::Entity* camera = GetCameraEntity();
    tov::Point3 position;
    // The position is read and written back on each step, so the swing turns the camera without
    // moving it.
    if (camera != nullptr) camera->GetTypedValue<tun::Point3Type>(m_cameraPlacement.position, position);
    // Stopping at m_duration keeps the blend at 1 after the last step; past it the cosine ease
    // would swing back.
    m_elapsed = std::clamp(m_elapsed + dt, 0.0f, m_duration);
    m_blend = tqpanning::EaseBlend(m_elapsed, m_duration);
    const tov::Matrix3 rotation = tov::Quaternion::Slerp(m_blend, m_fromTurn, m_toTurn).ToRotation();
    TQSetEntityTransform(rotation, camera, position, m_cameraPlacement, true);
    // A negative arrival angle counts as 0: the move runs to the blend's end.
    const float arrival = std::max(m_arrivalAngle, 0.0f);
    // The band is rebuilt when the arrival angle changes. The negated comparison also holds for
    // the band's initial NaN, so the first step of the first move makes it.
    if (!(arrival == m_arrivalBand.degrees)) m_arrivalBand = tqpanning::ArrivalBandOf(arrival);
    // The move ends at a full blend or once the x axes are within the arrival angle, whichever is
    // first: with 2 degrees set, a 20 degree swing stops about 2 degrees short.
    m_moving = m_blend < 1.0f && tqpanning::XAxesApart(m_targetCopy, rotation, m_arrivalBand);
    return camera != nullptr;
}

void TQCameraBGBehavior_Panning::FinishMove() {
    if (m_moving) return;
    m_targetPending = false;
    // With this and m_moveStarted false, Step begins to count the pause down, in the same step
    // that ended the move.
    m_targetReady = false;
    m_moveBegun = false;
    m_moveStarted = false;
    m_target = Identity();
    m_start = Identity();
    m_blend = 0.0f;
    m_elapsed = 0.0f;
    m_duration = 0.0f;
}
