// The scale climber's runner: a ninja that runs along the platforms,
// teleports from one platform to the next as a spray of particles, falls
// when the player misses, lands, dies, stumbles, celebrates and respawns.
// The game decides when each state is entered and feeds the time step; the
// ninja carries the states out on its entities. Main thread only.
#pragma once

#include <cstdint>

#include "game/minigames/climber/ScaleClimberElement.h"
#include "game/minigames/climber/ScaleClimberWall.h"
#include "game/minigames/framework/MinigameServices.h"

class ScaleClimberNinja : public ScaleClimberElement {
public:
    static constexpr uint32_t kTrailProperty = 0x5C1A0B04;  // EntityRef, the ninja entity
    static constexpr float kDefaultFallTime = 0.25f;
    static constexpr const char* kSpraySystem = "SuperSpray01";
    static constexpr const char* kTrailSystems[6] = {"PArray01", "PArray02", "PArray03",
                                                     "PArray04", "PArray05", "PArray06"};

    enum State : int32_t {
        kStopped = 0,
        kIdle1 = 1,
        kIdle2 = 2,
        kTurn = 3,
        kRun = 4,
        kJumpStart = 5,
        kTeleport = 6,
        kJumpStop = 7,
        kRunOn = 8,
        kFallStart = 9,
        kFallCycle = 10,
        kFallEnd = 11,
        kDie = 12,
        kStumble = 13,
        kCelebrate1 = 14,
        kCelebrate2 = 15,
        kRespawn = 16,
    };

    ScaleClimberNinja(ITQMinigameServices* services, ScaleClimberWall& wall)
        : services(services), wall(wall) {}
    ~ScaleClimberNinja() override;

    void Init(MinigameEntityId ninja, MinigameEntityId spray, float x, float y, float z);
    void PlaceAtStart();
    void SetState(int32_t value);
    void SetIdle1() { SetState(kIdle1); }
    void SetIdle2() { SetState(kIdle2); }
    void SetTurn() { SetState(kTurn); }
    void SetRunAnimation() { SetState(kRun); }
    void SetJumpStart() { SetState(kJumpStart); }
    void SetJumpStop() { SetState(kJumpStop); }
    void SetDie() { SetState(kDie); }
    void SetStumble() { SetState(kStumble); }
    void SetCelebrate(bool second) { SetState(second ? kCelebrate2 : kCelebrate1); }
    void SetRespawn() { SetState(kRespawn); }
    void Stop() { SetState(kStopped); }
    void SetLevel(int32_t value);
    // A fall time that is not above 0 falls in 0.25 s.
    void StartFall(float time);
    void Teleport(float x, float y, float z, float duration);
    void SetVisible(bool shown);
    ClimberPoint GetPosition();
    void SetPosition(float x, float y, float z);
    bool Update(float horizontal, float dt);

    void Reset() override {}
    void Restore() override;
    void Store() override;

    int32_t GetState() const { return state; }
    bool Arrived() const { return arrived; }
    bool FallDone() const { return fallDone; }
    bool AnimationEnded() const { return animationTimeLeft <= 0.0f; }

    // The run animation and its speed for a level.
    static void RunAnimation(int32_t level, const char*& name, float& speed);
    // The fall start, cycle and end animations of a level's band.
    static const char* const* FallAnimations(int32_t level);

    ITQMinigameServices* services = nullptr;
    ScaleClimberWall& wall;
    MinigameEntityId entity = kNoMinigameEntity;
    ClimberPoint position;
    ClimberPoint initialDirection;
    float horizontalSpeed = 1.0f;
    int32_t level = 0;
    MinigameEntityId spray = kNoMinigameEntity;
    bool sprayOn = false;
    MinigameEntityId trail = kNoMinigameEntity;
    bool trailShown = false;
    float trailEmitterRate = 0.0f;
    int32_t state = kStopped;
    float animationSpeed = 0.0f;
    float animationTimeLeft = 0.0f;
    const char* animation = nullptr;  // the animation played last
    ClimberPoint target;
    float moveTimeLeft = 0.0f;
    ClimberPoint velocity;
    bool towardPlusY = false;
    bool arrived = false;
    bool fallDone = false;
    ClimberPoint fallStart;
    float fallTime = 0.0f;
    float fallAcceleration = 0.0f;
    float fallElapsed = 0.0f;
    float landingWait = 0.5f;
    ClimberPoint direction;
    bool turned = false;
    ClimberPoint storedPosition;
    int32_t storedState = 0;

private:
    void Play(const char* name, float speed);
    void ShowTrail(bool shown);
    void WritePosition();
    void BeginFallCycle();
};
