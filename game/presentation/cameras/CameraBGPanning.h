// TQCameraBGBehavior_Panning: the background camera's slow swing about its
// reference orientation. At each pick it draws a target turn within the
// configured angle ranges (the z angle from one list, never the same key
// twice running; the x or y angle from another, any key), turns the camera
// there with a cosine-eased spherical blend, waits a drawn pause (shorter
// the larger the z swing, by its falloff) and picks again, alternating
// between its A and B pause settings. While active it drives the camera's
// node itself and holds back the core camera service's property sync.
//
// The arithmetic is in free functions (tqpanning::) so that each rule can be
// checked alone.
//
// Main thread only.
#pragma once

#include <limits>
#include <map>

#include "game/presentation/cameras/CameraBGBehavior.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Quaternion.h"

namespace tqpanning {

// Lists hold at most this many usable entries, keyed "0" to "50".
constexpr int32_t kMaxListEntries = 51;
constexpr float kLongestMove = 120.0f;  // seconds
constexpr float kLongestStep = 0.06f;   // seconds

// The pick state of one range list.
struct ListPick {
    bool firstPending = true;
    int32_t index = -1;
    tov::utf8string key;
};

// The angle in degrees between the first columns of two rotations.
float AngleBetweenXAxes(const tov::Matrix3& a, const tov::Matrix3& b);
// The dot products of two x axes for which "AngleBetweenXAxes is above the
// angle" is certain either way, so that only those near the angle take the
// arc cosine: a dot below `apartBelow` is further apart, one above
// `closeAbove` is not.
struct ArrivalBand {
    float degrees = std::numeric_limits<float>::quiet_NaN();  // made for no angle yet
    float apartBelow = -std::numeric_limits<float>::infinity();
    float closeAbove = -std::numeric_limits<float>::infinity();
};
ArrivalBand ArrivalBandOf(float degrees);
// AngleBetweenXAxes(a, b) > band.degrees, the same answer.
bool XAxesApart(const tov::Matrix3& a, const tov::Matrix3& b, const ArrivalBand& band);
// Seconds of a move through the angle at the speed (its size): the angle
// over the speed, at most 120; one second at speed 0.
float MoveDuration(float angleDegrees, float rotationSpeed);
// The cosine ease from 0 to 1 at elapsed of duration; 0 for a duration of 0.
float EaseBlend(float elapsed, float duration);
// The smaller and larger component of a range.
float RangeLow(const tov::Point2& range);
float RangeHigh(const tov::Point2& range);
// The pause drawn at w in [0, 1]: the range's low end plus w of its width,
// shrunk by the swing's offset over the falloff (no shrink at falloff 0).
float PauseOf(const tov::Point2& range, float falloff, float offset, float w);
// The z swing's fraction of its range from a draw in [0, 1]: small
// fractions the most likely.
float SwingFraction(float draw);
// The z list's pick: never the previous index once two or more entries
// exist. The xy list's pick: any index. An empty list clears the key
// (its angle is then 0); only the first 51 entries are drawn from.
void PickBouncing(ListPick& pick, int32_t count);
void PickAny(ListPick& pick, int32_t count);
// The range under the pick's key (created as (0, 0) when missing); (0, 0)
// without a key.
tov::Point2 RangeOf(TQRangeMap& list, const ListPick& pick);

}  // namespace tqpanning

class TQCameraBGBehavior_Panning : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TQCameraBGBehavior_Panning, 0x07E1A001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x6A1B2C31;
    static constexpr tun::PropertyID kInitialPauseB = 0xDBEB8572;
    static constexpr tun::PropertyID kInitialPauseA = 0xB3EFCE27;
    static constexpr tun::PropertyID kTurnZRangeA = 0x3F5386FA;
    static constexpr tun::PropertyID kTurnZRangeB = 0xDF4EEDB0;
    static constexpr tun::PropertyID kTurnYRangeA = 0x625D83C0;
    static constexpr tun::PropertyID kTurnYRangeB = 0xB83FE213;
    static constexpr tun::PropertyID kRotationSpeed = 0x73DEAA51;
    static constexpr tun::PropertyID kStoredA = 0x239268F0;
    static constexpr tun::PropertyID kStoredB = 0xF8BC5CEB;
    static constexpr tun::PropertyID kArrivalAngle = 0x6D84ECD0;
    static constexpr tun::PropertyID kPauseRangeA = 0x5E318671;
    static constexpr tun::PropertyID kPauseFalloffA = 0x41F5E437;
    static constexpr tun::PropertyID kPauseRangeB = 0x1CAAE97E;
    static constexpr tun::PropertyID kPauseFalloffB = 0x6438B9A4;
    static constexpr tun::PropertyID kZAngleRanges = 0x96B655F0;
    static constexpr tun::PropertyID kZAngleSelection = 0xD03B379C;
    static constexpr tun::PropertyID kXYAngleRanges = 0x30CC77F8;
    static constexpr tun::PropertyID kXYAngleSelection = 0xF20E0F69;
    static constexpr tun::PropertyID kXYAngleOnY = 0xBF620F4D;

    static tun::IBuiltinModel* Create() { return new TQCameraBGBehavior_Panning(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    void OnLifecycleEnd(int32_t step) override;

    bool IsReady() const override { return GetCameraEntity() != nullptr; }
    bool IsAvailable() const override;
    bool IsRunning() const override { return m_enabled && IsActive(); }
    uint32_t ReadState(bool withRunning) const override { return StateOf(*this, withRunning); }
    void StartWork() override;
    void StopWork() override;
    void ActiveUpdate() override;

    // The next target and pause (at activation and whenever a pause ends).
    void PickNextPan();
    // One update with the frame time given (the behaviour's Update reads it
    // from the session).
    void Step(float frameTime);

    // Fields bound to the properties.
    float m_initialPauseA = 0.0f;
    float m_initialPauseB = 0.0f;
    tov::Point2 m_turnZRangeA, m_turnZRangeB, m_turnYRangeA, m_turnYRangeB;
    float m_rotationSpeed = 0.0f;
    float m_storedA = 0.0f;
    float m_storedB = 0.0f;
    float m_arrivalAngle = 0.0f;
    tov::Point2 m_pauseRangeA;
    float m_pauseFalloffA = 0.0f;
    tov::Point2 m_pauseRangeB;
    float m_pauseFalloffB = 0.0f;
    TQRangeMap m_zAngleRanges;
    tov::utf8string m_zAngleSelection;
    TQRangeMap m_xyAngleRanges;
    tov::utf8string m_xyAngleSelection;
    bool m_xyAngleOnY = false;

    // ---- What the tests read.
    bool InPhaseA() const { return m_phaseA; }
    double GetPause() const { return m_pause; }
    float GetDuration() const { return m_duration; }
    float GetBlend() const { return m_blend; }
    bool IsMoving() const { return m_moving; }
    bool IsTargetReady() const { return m_targetReady; }
    const tov::Matrix3& GetTargetRotation() const { return m_target; }
    const tqpanning::ListPick& GetZPick() const { return m_zPick; }
    const tqpanning::ListPick& GetXYPick() const { return m_xyPick; }
    // The angles of the last pick, degrees (x, y, z).
    const tov::Point3& GetPickedAngles() const { return m_picked; }
    float GetPickedOffset() const { return m_offset; }

private:
    tov::Matrix3 BaseRotation() const;
    void StartMove();
    // True when it placed the camera (its sync then suspended).
    bool StepMove(float dt);
    void FinishMove();

    bool m_phaseA = false;
    double m_pause = 0.0;
    tqpanning::ListPick m_zPick;
    tqpanning::ListPick m_xyPick;
    bool m_targetPending = false;
    bool m_targetReady = false;
    tov::Matrix3 m_target = Identity();
    tov::Point3 m_picked;
    float m_offset = 0.0f;
    bool m_moveBegun = false;
    bool m_moveStarted = false;
    bool m_moving = false;
    float m_blend = 0.0f;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
    tov::Matrix3 m_start = Identity();
    tov::Matrix3 m_targetCopy = Identity();
    // The blend's two ends as turns, taken at the move's start (the ends do
    // not change while it runs).
    tov::Quaternion m_fromTurn;
    tov::Quaternion m_toTurn;
    // For the arrival test of the arrival angle it was made for.
    tqpanning::ArrivalBand m_arrivalBand;
    // The camera's placement, read and written at each step of a move.
    TQPlacementHandles m_cameraPlacement;

    static tov::Matrix3 Identity() {
        tov::Matrix3 m;
        m.MakeIdentity();
        return m;
    }
};
