// The camera of a minigame scene. It glides toward a target point with
// bounded acceleration and braking, flies freely under the developer keys,
// rides another entity, and follows a subject between anchor points from
// the follow messages; `FrameTwoPoints` places the target so that two
// points fit the view.
//
// Until the stage cameras' framework reaches the minigames the camera moves
// its entity through the port: its position (Point3 0xFD95CA52) and
// direction (Euler degrees, Point3 0x68C7C29D); the attached mode follows
// the ridden entity's position. Frame times are clamped to 0..0.25 s.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "game/minigames/framework/MinigameServices.h"

struct TQVector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class TQMinigameCamera {
public:
    static constexpr uint32_t kClassId = 0x7011012;
    static constexpr uint32_t kPositionProperty = 0xFD95CA52;
    static constexpr uint32_t kDirectionProperty = 0x68C7C29D;
    static constexpr uint32_t kFieldOfViewProperty = 0x88B558F6;
    static constexpr uint8_t kModeGlide = 1;
    static constexpr uint8_t kModeFree = 3;
    static constexpr uint8_t kModeAttached = 5;

    TQMinigameCamera(ITQMinigameServices& services, MinigameEntityId entity);

    // Rest position and direction from the entity; the target is its
    // position.
    void InitFromEntity();
    // The per-frame update: the free-flight toggle (cheat play only: KEY_C
    // released or pad button 13), then one step of the mode.
    void Update(float frameTime);
    void Step(float frameTime);

    void MoveTo(const TQVector3& point);
    void SetRotation(const TQVector3& degrees);
    TQVector3 GetRotation() const;
    float GetFieldOfView();
    // Target so that a and b fit the view, plus the offset. A first point on
    // the rest plane or a field of view of 0 leaves the target unchanged.
    void FrameTwoPoints(const TQVector3& a, const TQVector3& b, const TQVector3& offset);
    void AttachToEntity(MinigameEntityId entity, bool useNodeOrientation);
    void Detach();
    void RequestDetach() { m_detachRequested = true; }

    // ---- The follow messages.
    void ResetFollow();
    void StopGlide();  // the target becomes the entity's position
    void Jump();       // onto the target at once
    // The current position kept in the camera, which holds still there
    // (its target); given back by `RestorePosition`, which moves the
    // camera onto it (nothing when none is kept).
    void StorePosition();
    void RestorePosition();
    // A subject bounded by a and b (b above a) at time t.
    void FollowStep(float t, const TQVector3& a, const TQVector3& b);

    // ---- Settings of the scene.
    float acceleration = 0.0f;
    float deceleration = 0.0f;
    float maximumSpeed = 0.0f;
    float followDelay = 0.0f;
    std::array<TQVector3, 5> anchors{};  // P1..P5
    std::array<float, 3> spreads{};      // s0, s1, s2
    float centreTolerance = 0.0f;
    float zoomTolerance = 0.0f;

    // ---- Reading.
    MinigameEntityId GetEntity() const { return m_entity; }
    uint8_t GetMode() const { return m_mode; }
    const TQVector3& GetPosition() const { return m_position; }
    const TQVector3& GetTarget() const { return m_target; }
    void SetTarget(const TQVector3& target) { m_target = target; }
    float GetSpeed() const { return m_speed; }
    bool IsMoving() const { return m_moving; }
    const TQVector3& Forward() const { return m_forward; }
    const TQVector3& Right() const { return m_right; }
    const TQVector3& Up() const { return m_up; }
    float GetSettledZoom() const { return m_settledZoom; }
    float GetSettledHeight() const { return m_settledHeight; }

private:
    void StepGlide(float t);
    void StepFreeCamera(float t);
    void StepAttached(float t);
    void WritePosition();
    TQVector3 ReadDirection();

    ITQMinigameServices& m_services;
    MinigameEntityId m_entity;
    TQVector3 m_position;
    TQVector3 m_target;
    TQVector3 m_restPosition;
    TQVector3 m_restDirection;
    TQVector3 m_direction;
    TQVector3 m_forward, m_right, m_up;
    TQVector3 m_lastStep;
    TQVector3 m_savedDirection;
    TQVector3 m_storedPosition;
    bool m_positionStored = false;
    // The field of view the framing last read (NaN: none yet), whether it
    // frames at all and the cotangent of its half angle.
    float m_framedFieldOfView = std::numeric_limits<float>::quiet_NaN();
    bool m_fieldOfViewFrames = false;
    float m_fieldOfViewCotangent = 0.0f;
    float m_speed = 0.0f;
    bool m_moving = true;
    // The follow state.
    float m_settledZoom = -1.0f;
    float m_settledHeight = -1.0f;
    float m_settledCentre = -1000000.0f;
    float m_changeTime = 0.0f;
    float m_settledSpread = 0.0f;
    bool m_settled = false;
    // Riding an entity.
    MinigameEntityId m_attached = kNoMinigameEntity;
    TQVector3 m_attachOffset;
    bool m_useNodeOrientation = false;
    bool m_detachRequested = false;
    uint8_t m_mode = 0;
    uint8_t m_previousMode = 0;
    bool m_initialised = false;
};

// Entities kept at a fixed place before the camera: `offset` along the
// camera's right, up and forward axes.
void PlaceCameraFollower(ITQMinigameServices& services, const TQMinigameCamera& camera,
                         MinigameEntityId follower, const TQVector3& offset);
