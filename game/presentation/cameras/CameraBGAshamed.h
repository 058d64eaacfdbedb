// TQCameraBGBehavior_Ashamed: the background camera looks away, to one side
// and then the other. From the behaviour entity's own orientation it draws a
// turn (z from the side's range, y from the union of both y ranges), turns
// the camera's direction property toward it step by step, holds it for a
// drawn time and draws a turn to the other side. It only writes the camera
// entity's direction; the camera service moves the node from it.
//
// Main thread only.
#pragma once

#include "game/presentation/cameras/CameraBGBehavior.h"
#include "tov/Math/Point2.h"

namespace tqashamed {

constexpr float kLongestStep = 0.06f;  // seconds
// Each negative component gets 360 added once.
tov::Point3 WrapNegative(const tov::Point3& degrees);
// The size of the change between two directions, each wrapped first.
float DirectionChange(const tov::Point3& before, const tov::Point3& after);
// The y range of a turn: from the smallest to the largest of the four
// numbers.
tov::Point2 YRangeOf(const tov::Point2& a, const tov::Point2& b);
// The direction a step to progress t of the way from one direction to
// another gives (both through their rotations).
tov::Point3 StepToward(const tov::Point3& from, const tov::Point3& to, float t);

}  // namespace tqashamed

class TQCameraBGBehavior_Ashamed : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TQCameraBGBehavior_Ashamed, 0x07011023)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xAC808176;
    static constexpr tun::PropertyID kTurnZRangeA = 0x3F5386FA;
    static constexpr tun::PropertyID kTurnZRangeB = 0xDF4EEDB0;
    static constexpr tun::PropertyID kTurnYRangeA = 0x625D83C0;
    static constexpr tun::PropertyID kTurnYRangeB = 0xB83FE213;
    static constexpr tun::PropertyID kRotationSpeed = 0x73DEAA51;
    static constexpr tun::PropertyID kStoredA = 0x239268F0;
    static constexpr tun::PropertyID kStoredB = 0xF8BC5CEB;
    static constexpr tun::PropertyID kArrivalAngle = 0x6D84ECD0;
    static constexpr tun::PropertyID kHoldTimeA = 0x63726180;
    static constexpr tun::PropertyID kHoldTimeB = 0x68E55BCC;

    static tun::IBuiltinModel* Create() { return new TQCameraBGBehavior_Ashamed(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    void OnLifecycleEnd(int32_t step) override;

    bool IsReady() const override { return GetCameraEntity() != nullptr; }
    bool IsAvailable() const override;
    bool IsRunning() const override { return m_enabled && IsActive(); }
    uint32_t ReadState(bool withRunning) const override { return StateOf(*this, withRunning); }
    void StartWork() override { Pick(); }
    void ActiveUpdate() override;

    void Pick();
    // One update with the frame time given.
    void Step(float frameTime);

    tov::Point2 m_turnZRangeA, m_turnZRangeB, m_turnYRangeA, m_turnYRangeB;
    float m_rotationSpeed = 0.0f;
    float m_storedA = 0.0f;
    float m_storedB = 0.0f;
    float m_arrivalAngle = 0.0f;
    tov::Point2 m_holdTimeA, m_holdTimeB;

    // ---- What the tests read.
    bool OnSideA() const { return m_side; }
    double GetHoldLeft() const { return m_holdLeft; }
    bool IsTurning() const { return m_turnOn; }
    float GetProgress() const { return m_progress; }
    const tov::Point3& GetPickedDirection() const { return m_picked; }
    // The angles of the last pick, degrees (y, z).
    float GetPickedY() const { return m_pickedY; }
    float GetPickedZ() const { return m_pickedZ; }

private:
    bool m_side = false;
    double m_holdLeft = 0.0;
    bool m_pickPending = false;
    bool m_latch = false;
    tov::Point3 m_picked;
    float m_pickedY = 0.0f;
    float m_pickedZ = 0.0f;
    bool m_turnOn = false;
    bool m_turnActive = false;
    tov::Point3 m_targetDirection;
    float m_speed = 0.0f;
    float m_progress = 0.0f;
};
