// The lane dash's runner: its speed toward a target, its sideways move from
// lane to lane, its jump arc, trip, celebration and wading, the sequence
// its actor plays for each and the sounds that go with them, and the water
// waves it leaves while it wades. The game owns one, gives it the runner
// entity at each play and steps it every frame. Without an entity it still
// keeps its numbers (position, speed, lanes, state), so the game's rules
// run on them alone. Main thread only; the end of the trip's sequence
// arrives through the port's sequence listener on the same thread.
#pragma once

#include <array>
#include <string>

#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/lanedash/TrackFieldWaterWaves.h"

namespace trackfield_property {
constexpr uint32_t kPosition = 0xFD95CA52;   // Point3
constexpr uint32_t kDirection = 0x68C7C29D;  // Point3 of angles in degrees
constexpr uint32_t kScale = 0x2D7CAD2D;      // Float32
constexpr uint32_t kHighlight = 0xD89E9B12;  // Boolean, the spawned effects and obstacles
constexpr uint32_t kShadowed = 0x90D6D437;   // Boolean, the spawned effects
// The runner's part entities (entity references of the runner entity).
constexpr std::array<uint32_t, 12> kRunnerParts = {
    0x2DB0DA77, 0x39A2331D, 0xCCA931C2, 0xEA15E921, 0x8279EFFF, 0x75789AA7,
    0x4A27AA15, 0x8820F0A7, 0x00DFE8A5, 0x172AABA1, 0x5EAE9C2B, 0xBA137F0C};
}  // namespace trackfield_property

struct TQTrackFieldPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Waits for an animation's "match" key and its end: the flags start
// cleared and are cleared together.
class TQAnimationMatchListener : public ITQMinigameSequenceListener {
public:
    void OnTextKey(MinigameEntityId, const char*, const char* key) override;
    void OnSequenceEnd(MinigameEntityId, const char*) override { m_ended = true; }
    bool IsMatched() const { return m_matched; }
    bool IsEnded() const { return m_ended; }
    void Clear() { m_matched = m_ended = false; }

private:
    bool m_matched = false;
    bool m_ended = false;
};

class TQTrackFieldRunner : public ITQMinigameSequenceListener {
public:
    enum State : int32_t { kIdle = 0, kRun = 1, kJump = 2, kTrip = 3, kCelebrate = 4, kWade = 5 };
    // The part entities by their place in kRunnerParts.
    enum Part : size_t {
        kJumpDust, kJumpApex, kTripEffect, kSlowGround, kFastGround, kSprintGround, kSprintStopDust,
        kStandHead, kSlowHead, kFastHead, kSprintHead, kCelebrateHead, kPartCount
    };

    TQTrackFieldRunner(ITQMinigameServices& services, const char* configPath);
    ~TQTrackFieldRunner() override;
    TQTrackFieldRunner(const TQTrackFieldRunner&) = delete;
    TQTrackFieldRunner& operator=(const TQTrackFieldRunner&) = delete;

    // A new play: the entity (may be none) standing at `position`, facing
    // back for left-handed play, on lane 0 (the last lane when mirrored).
    void Init(MinigameEntityId runner, const TQTrackFieldPoint& position, bool leftHanded,
              bool mirrored, int32_t laneCount);
    void SetSpeedRange(float minimum, float maximum);
    // Clears the target; the speed clamped to the range.
    void SetSpeed(float value);
    // Moves toward the target (clamped to the range) at the acceleration.
    void SetTargetSpeed(float acceleration, float target);
    // Only while no lane change runs and to another lane.
    void StartLaneChange(int32_t lane, const TQTrackFieldPoint& target);
    void Jump();
    void Trip();
    void Celebrate(bool withJump);
    void SetWading(bool on);
    void SetRunning() { m_state = kRun; }
    void Update(float dt);
    void Shutdown();
    void HideParts();
    void OnSequenceEnd(MinigameEntityId entity, const char* sequence) override;
    // The jumping celebration's "start" key: dust and the apex flash.
    void OnTextKey(MinigameEntityId entity, const char* sequence, const char* key) override;

    // ---- Settings the game copies in at each play.
    float acceleration = 5.0f;
    float sidewaysSpeed = 60.0f;
    float jumpCoolDown = 0.3f;
    float wadeLimit = 200.0f;
    float testMin = 40.0f, testMax = 60.0f, testMid = 50.0f;
    bool sprintStopEnabled = false;

    // ---- Reading.
    int32_t GetState() const { return m_state; }
    float GetSpeed() const { return m_speed; }
    float GetTargetSpeed() const { return m_target; }
    float GetMinimumSpeed() const { return m_minimum; }
    float GetMaximumSpeed() const { return m_maximum; }
    float GetReferenceTopSpeed() const { return m_referenceTop; }
    bool IsSprinting() const { return m_speed >= 0.9f * m_referenceTop; }
    // speed × 20 / clamp(speed, testMin, testMax) (20 when not positive).
    float ScaledSpeed() const;
    // 16 − 0.16 (clock − 10)² up to clock 20, else 0.
    static float JumpHeight(float clock);
    float GetJumpClock() const { return m_jumpClock; }
    float GetTimeSinceLaneChange() const { return m_sinceLaneChange; }
    bool IsChangingLanes() const { return m_changingLanes; }
    int32_t GetLane() const { return m_lane; }
    int32_t GetTargetLane() const { return m_targetLane; }
    bool IsWading() const { return m_wading; }
    bool IsFacingBack() const { return m_facingBack; }
    const TQTrackFieldPoint& GetPosition() const { return m_position; }
    void SetPosition(const TQTrackFieldPoint& position);
    MinigameEntityId GetEntity() const { return m_entity; }
    MinigameEntityId GetPart(Part part) const { return m_parts[part]; }
    const std::string& GetPlayingSequence() const { return m_playing; }
    TQTrackFieldWaterWaves& GetWaterWaves() { return m_waves; }

private:
    void Play(const char* sequence, float rate);
    void PlayStateSequence();
    void Show(Part part, bool shown);
    void PlacePart(Part part, float dz);
    void LaneChangeStep(float dt);
    void AnimationStep(float dt);
    void RunStep();
    void JumpStep(float dt);
    void SpeedLook(float dt);
    void WritePosition();
    void DetachHeads();

    ITQMinigameServices& m_services;
    MinigameEntityId m_entity = kNoMinigameEntity;
    std::array<MinigameEntityId, kPartCount> m_parts{};
    std::array<bool, kPartCount> m_partShown{};
    TQTrackFieldPoint m_position;
    float m_speed = 0.0f;
    float m_target = -1.0f;  // -1: none
    int32_t m_lane = 0;
    int32_t m_targetLane = 0;
    TQTrackFieldPoint m_laneTarget;
    bool m_changingLanes = false;
    float m_jumpClock = 0.0f;
    TQTrackFieldPoint m_jumpStart;
    float m_minimum = 0.0f;
    float m_maximum = 100.0f;
    float m_referenceTop = 0.0f;  // set once from the first maximum
    float m_jumpBonus = 0.0f;
    float m_coolDownTimer = 0.0f;
    bool m_wading = false;
    bool m_facingBack = false;
    bool m_celebrateWithJump = false;
    bool m_ostrichPending = true;
    float m_slowDownTimer = 0.0f;
    float m_sinceLaneChange = 0.0f;
    float m_sinceSprint = 0.0f;
    bool m_listeningToTrip = false;
    bool m_listeningToLeap = false;  // the jumping celebration's "start" key
    std::array<bool, 5> m_headAttached{};  // the five heads on the runner's "Head"
    int32_t m_state = kIdle;
    std::string m_playing;  // the actor's target sequence
    float m_playingRate = 1.0f;
    TQTrackFieldWaterWaves m_waves;
};
