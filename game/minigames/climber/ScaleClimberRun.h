// The scale climber's run: the run-state machine that moves the runner
// through start, running, jumping, landing, settling, falling, respawning
// and the end of the scale, with the judge's decision acted on in the run
// state. It owns the judge and drives the stage, the ninja and the wall;
// what the game shows, posts and scores goes through the host. The game
// class holds one run for its play state. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/climber/ScaleClimberJudge.h"
#include "game/minigames/climber/ScaleClimberNinja.h"
#include "game/minigames/climber/ScaleClimberScoring.h"
#include "game/minigames/climber/ScaleClimberStage.h"
#include "game/minigames/climber/ScaleClimberWall.h"

// What the run asks of the game around it.
class IScaleClimberRunHost {
public:
    virtual ~IScaleClimberRunHost() = default;
    virtual void PostSound(const char* name) = 0;
    // A message of a kind (16 wrong note, 17 ran off, 18 another scale note;
    // 0 is never shown during play).
    virtual void ShowMessage(int32_t kind) = 0;
    // The start count-down; true once it is done.
    virtual bool RunStartCountDown(float dt) = 0;
    // The score bar comes up as the run begins.
    virtual void OnGo() = 0;
    // The speed level changed: raised by a jump, or back to 1 after a fall.
    virtual void OnSpeedLevel(int32_t level, bool raised) = 0;
    // A jump decision on the target: the game scores the landing on it.
    virtual void OnLanding(const ScaleClimberPlatform& target) = 0;
    virtual void EndCombo() = 0;
    // The runner reached the End platform; true when the score beat the
    // target (the second celebration).
    virtual bool OnEndOfScale() = 0;

    // The moments the looks follow (camera moves, effects, the zoom blur),
    // with the runner's position; nothing by default.
    enum class Look {
        kStartDelay,     // the camera backs off and glides home
        kGo,             // the glide home ends
        kFinalApproach,  // the next platform is the End platform
        kJumpDecision,   // before the landing is scored: combo lights, side turn
        kJumpStart,      // the jump effect
        kLand,           // the landing effect
        kSettle,         // the blur off while the runner settles
        kStand,          // the runner stands: the blur pulses
        kFallFollow,     // the camera follows the fall
        kRespawn,        // the camera home, the turns over
        kCandidates,     // the run listens for the candidates' notes
        kEndOfScale,     // the score table
    };
    virtual void OnLook(Look look, const ClimberPoint& at) {}
};

class ScaleClimberRun {
public:
    enum State : int32_t {
        kReset = 0,
        kStartDelay = 1,
        kGo = 2,
        kRunning = 3,
        kJumpStart = 4,
        kJump = 5,
        kLand = 6,
        kSettle = 7,
        kFall = 9,
        kRecover = 11,
        kRespawn = 12,
        kEndOfScale = 13,
    };
    static constexpr float kStartDelaySeconds = 5.0f;
    static constexpr float kFallingTimer = 0.25f;
    static constexpr float kDefaultTeleportTime = 0.25f;
    static constexpr float kDefaultCatchUpSpeed = 2250.0f;
    static constexpr float kGenerateAhead = 2000.0f;

    ScaleClimberRun(IScaleClimberRunHost& host, ScaleClimberStage& stage, ScaleClimberNinja& ninja,
                    ScaleClimberWall& wall)
        : host(host), stage(stage), ninja(ninja), wall(wall) {}

    void SetRunState(int32_t value);
    void UpdateRun(float dt);
    void UpdateStage(float dt);
    // Keeps the platforms, the wall `distance` behind and the runner.
    void StoreCheckpoint(float distance);
    void Restore();
    // One frame of judging: `heardNote` is what the detector found (-1 none).
    void JudgeInput(int32_t heardNote, bool attract);
    void ResetSpeedLevel();
    void SpeedUp();

    // The jump's duration: distance over the factor times the speed; the
    // configured TeleportTime (0.25 s when that is 0) where that would
    // divide by zero.
    float JumpTime(float distance, float factor) const;

    IScaleClimberRunHost& host;
    ScaleClimberStage& stage;
    ScaleClimberNinja& ninja;
    ScaleClimberWall& wall;
    ScaleClimberJudge judge;

    int32_t runState = kReset;
    bool listening = false;
    int32_t currentPlatform = -1;
    std::vector<int32_t> candidates;
    bool currentIsStep = false;
    std::vector<ScaleClimberNote> validNotes;
    std::array<int32_t, 6> openNotes{40, 45, 50, 55, 59, 64};
    ClimberPoint jumpTarget;
    float approachOffset = 0.0f;
    float jumpTime = 0.25f;
    float catchUpSpeed = 0.0f;
    float startDelay = 0.0f;
    float fallingTimer = 0.0f;
    int32_t failMessage = 0;
    float idleTime = 0.0f;
    bool autoRun = false;
    bool timeUp = false;
    bool endOfScale = false;
    bool timeFrozen = false;
    int32_t speedLevel = 1;
    float currentSpeed = 1.0f;
    int32_t referenceNote = 40;
    int32_t jumps = 0;  // jump decisions acted on

private:
    void TakeCurrentPlatform();
    void BringFirstPlatformUnder(const ClimberPoint& at);
    void ActOnDecision(float dt);
};
