// The scale climber's ninja.
#include "game/minigames/climber/ScaleClimberNinja.h"

#include <cmath>

namespace {

// Shared by levels 1 to 13 and by every level outside 1 to 40.
constexpr const char* kWalk = "ScaleClimber_Walk_02";
constexpr float kIdleSpeed = 1.157f;
// Indexed by level - 14 here and by level - 28 in the sprint table, so the array sizes must match
// the level ranges in RunAnimation.
constexpr float kRunSpeeds[14] = {1.1357f, 1.1714f, 1.2071f, 1.2428f, 1.2785f, 1.3142f, 1.35f,
                                  1.3856f, 1.4213f, 1.457f,  1.4927f, 1.5284f, 1.5641f, 1.6f};
constexpr float kSprintSpeeds[13] = {1.7307f, 1.7614f, 1.7921f, 1.8228f, 1.8535f,
                                     1.8842f, 1.9149f, 1.9456f, 1.9763f, 2.007f,
                                     2.0377f, 2.0684f, 2.1f};
// One row per band of eight levels, each with start, cycle and end. The rows are not in the order
// of the numbers in the names.
constexpr const char* kFalls[5][3] = {
    {"ScaleClimber_Fall_Start_04", "ScaleClimber_Fall_Cycle_04", "ScaleClimber_Fall_End_04"},
    {"ScaleClimber_Fall_Start_01", "ScaleClimber_Fall_Cycle_01", "ScaleClimber_Fall_End_01"},
    {"ScaleClimber_Fall_Start_02", "ScaleClimber_Fall_Cycle_02", "ScaleClimber_Fall_End_02"},
    {"ScaleClimber_Fall_Start_05", "ScaleClimber_Fall_Cycle_05", "ScaleClimber_Fall_End_05"},
    {"ScaleClimber_Fall_Start_03", "ScaleClimber_Fall_Cycle_03", "ScaleClimber_Fall_End_03"}};

}  // namespace

// Picks sequence and speed from the level: walk up to 13, run to 27, sprint to 40, and a plain
// walk at speed 1 for anything else.
void ScaleClimberNinja::RunAnimation(int32_t value, const char*& name, float& speed) {
    if (value >= 1 && value <= 12) {
        name = kWalk;
        // Level 5 gives 0.9 + 4 * 0.035 = 1.04 and level 12 gives 1.285.
        speed = 0.9f + 0.035f * float(value - 1);
    } else if (value == 13) {
        name = kWalk;
        speed = 1.35f;
    } else if (value >= 14 && value <= 27) {
        name = "ScaleClimber_Run_02";
        speed = kRunSpeeds[value - 14];
    } else if (value >= 28 && value <= 40) {
        name = "ScaleClimber_Sprint_02";
        speed = kSprintSpeeds[value - 28];
    } else {
        name = kWalk;
        speed = 1.0f;
    }
}

// The division amounts to (level - 1) / 8: level 8 gives 35 / 40 = 0, level 9 gives 1 and level 40
// gives 4. Level 41 gives 5 and so uses row 0.
const char* const* ScaleClimberNinja::FallAnimations(int32_t value) {
    // Unsigned on purpose: level 0 gives a large band, which falls back to row 0.
    const uint32_t band = (5u * uint32_t(value) - 5u) / 40u;
    return kFalls[band <= 4 ? band : 0];
}

// Update leaves the half turn written in the entity, so it is taken back here: 270 + 180 + 360
// wraps to 90. The services must still be alive at this point.
ScaleClimberNinja::~ScaleClimberNinja() {
    if (services == nullptr || entity == kNoMinigameEntity) return;
    if (turned) {
        ClimberPoint d;
        if (services->GetPointProperty(entity, ScaleClimberWall::kDirectionProperty, d.x, d.y,
                                       d.z)) {
            d.z = std::fmod(d.z + 180.0f + 360.0f, 360.0f);
            services->SetPointProperty(entity, ScaleClimberWall::kDirectionProperty, d.x, d.y, d.z);
        }
    }
}

void ScaleClimberNinja::Init(MinigameEntityId ninja, MinigameEntityId sprayEntity, float x,
                             float y, float z) {
    entity = ninja;
    spray = sprayEntity;
    if (services != nullptr && entity != kNoMinigameEntity) {
        MinigameEntityId found = kNoMinigameEntity;
        // The trail has to be known before ShowTrail, which otherwise only records the flag.
        if (services->GetEntityRefProperty(entity, kTrailProperty, found)) trail = found;
        ShowTrail(false);
        services->GetPointProperty(entity, ScaleClimberWall::kDirectionProperty, direction.x,
                                   direction.y, direction.z);
        initialDirection = direction;
    }
    animationSpeed = 1.0f;
    // Set directly because SetState would start the idle sequence, while the runner begins with
    // the walk. A later SetState(kIdle2) does nothing as long as this state holds.
    state = kIdle2;
    Play(kWalk, 1.0f);
    SetPosition(x, y, z);
    WritePosition();
    SetVisible(true);
}

// Leaves the runner hidden at the wall's start corner; entering kJumpStop makes it visible again.
void ScaleClimberNinja::PlaceAtStart() {
    if (entity != kNoMinigameEntity) {
        position = wall.StartCorner();
        SetVisible(false);
        if (services != nullptr) {
            services->GetPointProperty(entity, ScaleClimberWall::kDirectionProperty,
                                       initialDirection.x, initialDirection.y,
                                       initialDirection.z);
        }
        WritePosition();
        SetState(kStopped);
    }
    animationSpeed = 1.0f;
    target = {};
}

// The time left is the playing time at this speed: a sequence of 2 seconds at speed 5 leaves 0.4.
// Without an entity or a length it is 0, so states that wait for an animation move on at once.
void ScaleClimberNinja::Play(const char* name, float speed) {
    animation = name;
    float length = 0.0f;
    if (services != nullptr && entity != kNoMinigameEntity) {
        length = services->PlaySequence(entity, name, speed);
    }
    animationTimeLeft = length > 0.0f && speed > 0.0f ? length / speed : 0.0f;
    // A speed of zero or less keeps the last usable one on record.
    if (speed > 0.0f) animationSpeed = speed;
}

void ScaleClimberNinja::ShowTrail(bool shown) {
    trailShown = shown;
    if (services != nullptr && trail != kNoMinigameEntity) services->SetEntityVisible(trail, shown);
}

// The entry work runs only when the state changes; asking for the current state again restarts
// nothing.
void ScaleClimberNinja::SetState(int32_t value) {
    if (value == state) return;
    state = value;
    const char* run = nullptr;
    float runSpeed = 1.0f;
    switch (value) {
        case kStopped:
            if (services != nullptr && entity != kNoMinigameEntity) services->ResetAnimation(entity);
            ShowTrail(false);
            break;
        case kIdle1: Play("ScaleClimber_Idle_01", kIdleSpeed); ShowTrail(false); break;
        case kIdle2: Play("ScaleClimber_Idle_02", kIdleSpeed); ShowTrail(false); break;
        case kTurn: Play("ScaleClimber_Turn180R_01", 1.0f); ShowTrail(false); break;
        case kRun:
            RunAnimation(level, run, runSpeed);
            Play(run, runSpeed);
            // Brings the trail to the runner before it is shown, so it does not start from an
            // older spot.
            WritePosition();
            ShowTrail(true);
            if (services != nullptr && trail != kNoMinigameEntity) {
                services->ResetAnimation(trail);
                services->RestartAnimation(trail);
            }
            trailEmitterRate = 1200.0f;
            // The run's trail emits densely, so it reads as one streak.
            if (services != nullptr && trail != kNoMinigameEntity) {
                for (const char* node : kTrailSystems)
                    services->SetNodeParticles(trail, node, true, trailEmitterRate);
            }
            break;
        case kJumpStart:
            Play("ScaleClimber_JumpStart_01", 5.0f);
            if (services != nullptr && spray != kNoMinigameEntity) {
                services->ResetAnimation(spray);
                services->RestartAnimation(spray);
            }
            ShowTrail(false);
            break;
        case kTeleport:
            // The runner is hidden during the move, and only the spray that Teleport turned on
            // shows the way. Update sets arrived again at the target.
            arrived = false;
            SetVisible(false);
            ShowTrail(false);
            break;
        case kJumpStop:
            Play("ScaleClimber_JumpStop_01", 5.0f);
            SetVisible(true);
            // Only the flag changes here; the next Update passes it to the spray's particles.
            sprayOn = false;
            ShowTrail(false);
            break;
        case kRunOn:
            RunAnimation(level, run, runSpeed);
            Play(run, runSpeed);
            ShowTrail(false);
            break;
        case kFallStart:
            Play(FallAnimations(level)[0], 1.0f);
            // Counted down in kFallEnd once the end animation is over, so fallDone comes about
            // half a second after it.
            landingWait = 0.5f;
            fallDone = false;
            ShowTrail(false);
            break;
        case kFallCycle:
            Play(FallAnimations(level)[1], 1.0f);
            ShowTrail(false);
            // The fall's clock and start height are taken on entry, so each fall is measured from
            // where the runner is now.
            fallElapsed = 0.0f;
            BeginFallCycle();
            break;
        case kFallEnd: Play(FallAnimations(level)[2], 1.0f); ShowTrail(false); break;
        case kDie: Play("ScaleClimber_Die_01", 1.0f); ShowTrail(false); break;
        case kStumble: Play("ScaleClimber_Stumble_01", 1.0f); ShowTrail(false); break;
        case kCelebrate1: Play("ScaleClimber_Celebrate_01", 1.0f); ShowTrail(false); break;
        case kCelebrate2: Play("ScaleClimber_Celebrate_02", 1.0f); ShowTrail(false); break;
        case kRespawn: Play("ScaleClimber_Respawn_01", 1.0f); ShowTrail(false); break;
        default: break;
    }
}

// Solves h = a * t² / 2 for a, so the drop to the floor takes fallTime: a height of 200 in 2
// seconds needs 100.
void ScaleClimberNinja::BeginFallCycle() {
    fallStart = position;
    const float floorZ = wall.FloorPoint().z;
    fallAcceleration = 2.0f * (fallStart.z - floorZ) / (fallTime * fallTime);
}

// The level is read when a run or fall state is entered, so a change made while already in kRun
// shows at the next such entry.
void ScaleClimberNinja::SetLevel(int32_t value) {
    level = value;
    SetState(kRun);
}

void ScaleClimberNinja::StartFall(float time) {
    // BeginFallCycle divides by the square of this time, so zero, negative, infinite and NaN
    // values are replaced by the default.
    fallTime = std::isfinite(time) && time > 0.0f ? time : kDefaultFallTime;
    SetState(kFallStart);
}

// The target is kept without the wall's scroll and Update adds the current one, so it travels with
// the wall: x 700 at scroll 100 is stored as 600 and lies at 740 once the scroll is 140.
void ScaleClimberNinja::Teleport(float x, float y, float z, float duration) {
    target = {x - wall.scrollOffset, y, z};
    moveTimeLeft = duration;
    if (services != nullptr && spray != kNoMinigameEntity) services->SetEntityVisible(spray, true);
    sprayOn = true;
    // Remembers from which side y approaches, so that Update can tell when the target has been
    // passed.
    towardPlusY = position.y < target.y;
    SetState(kTeleport);
}

void ScaleClimberNinja::SetVisible(bool shown) {
    if (services != nullptr && entity != kNoMinigameEntity) services->SetEntityVisible(entity, shown);
}

// Refreshes the stored position from the entity, so a move made directly on the entity is taken
// over. Without an entity the last stored position is returned.
ClimberPoint ScaleClimberNinja::GetPosition() {
    if (services != nullptr && entity != kNoMinigameEntity) {
        services->GetPointProperty(entity, ScaleClimberWall::kPositionProperty, position.x,
                                   position.y, position.z);
    }
    return position;
}

void ScaleClimberNinja::SetPosition(float x, float y, float z) {
    position = {x, y, z};
    // Each entity there is follows: a scene without a trail still moves the
    // runner, whose position the next update reads back from its entity.
    WritePosition();
}

// The trail is placed 2 units above the runner; the spray shares the runner's point.
void ScaleClimberNinja::WritePosition() {
    if (services == nullptr) return;
    const uint32_t p = ScaleClimberWall::kPositionProperty;
    if (entity != kNoMinigameEntity) services->SetPointProperty(entity, p, position.x, position.y, position.z);
    if (spray != kNoMinigameEntity) services->SetPointProperty(spray, p, position.x, position.y, position.z);
    if (trail != kNoMinigameEntity) {
        services->SetPointProperty(trail, p, position.x, position.y, position.z + 2.0f);
    }
}

// Reads the position back, advances the current state by one frame, then writes the facing and the
// spray. The state steps work on that position, so a change to it must reach the entity or the
// next call loses it.
bool ScaleClimberNinja::Update(float horizontal, float dt) {
    GetPosition();
    horizontalSpeed = horizontal;
    const float floorZ = wall.FloorPoint().z;
    switch (state) {
        case kTeleport: {
            const ClimberPoint to{wall.scrollOffset + target.x, target.y, target.z};
            const bool reachedY = towardPlusY ? position.y >= target.y : position.y <= target.y;
            // Arrival needs x at or below the target and y at or past it; z is not tested. The
            // state stays kTeleport and only arrived tells that the move is over.
            if (position.x <= to.x && reachedY) {
                position = to;
                arrived = true;
                WritePosition();
                break;
            }
            if (moveTimeLeft > 0.0f) {
                // The speed is worked out again each frame from what is left, so the runner meets
                // a target that moves with the wall on time. With 100 to go in 0.5 seconds it is
                // 200, and after a frame of 0.1 it is 80 / 0.4, still 200.
                velocity = {(to.x - position.x) / moveTimeLeft, (to.y - position.y) / moveTimeLeft,
                            (to.z - position.z) / moveTimeLeft};
                position.x += velocity.x * dt;
                position.y += velocity.y * dt;
                position.z += velocity.z * dt;
            } else {
                // Out of time, the runner is put on the target, and a later update notes the
                // arrival.
                position = to;
            }
            moveTimeLeft -= dt;
            WritePosition();
            break;
        }
        case kFallStart:
            fallElapsed = 0.0f;
            SetState(kFallCycle);
            break;
        case kFallCycle:
            // The bracket equals e² - (e - dt)² for the elapsed time e, the growth of the squared
            // time over one frame. With acceleration 100, e = 1 and dt = 0.1 the step is 50 * 0.19
            // = 9.5.
            position.z -= 0.5f * fallAcceleration * (2.0f * fallElapsed * dt - dt * dt);
            position.x -= horizontalSpeed * dt;
            WritePosition();
            fallElapsed += dt;
            if (floorZ >= position.z) SetState(kFallEnd);
            break;
        case kFallEnd:
            if (animationTimeLeft <= 0.0f) {
                // The wait starts only after the end animation has run out.
                landingWait -= dt;
                if (landingWait < 0.0f) fallDone = true;
            }
            break;
        case kRespawn:
            if (animationTimeLeft <= 0.0f) SetState(kIdle1);
            break;
        default: break;
    }
    // Counted after the switch, so a sequence started in this frame already loses this frame's
    // time.
    animationTimeLeft -= dt;
    if (services != nullptr && entity != kNoMinigameEntity) {
        // Always starts from the initial facing, not from what the entity holds, so the half turn
        // is not added again every frame.
        ClimberPoint d = initialDirection;
        if (turned) d.z = std::fmod(d.z + 180.0f + 360.0f, 360.0f);
        services->SetPointProperty(entity, ScaleClimberWall::kDirectionProperty, d.x, d.y, d.z);
    }
    if (services != nullptr && spray != kNoMinigameEntity)
        services->SetNodeParticles(spray, kSpraySystem, sprayOn, -1.0f);
    return true;
}

// Keeps only position and state; the level, the timers and the target are not saved.
void ScaleClimberNinja::Store() {
    storedPosition = position;
    storedState = state;
}

void ScaleClimberNinja::Restore() {
    position = storedPosition;
    // Written to the entity at once, because the next Update reads the position back from there
    // and would undo the restore.
    WritePosition();
    // Entering a different state starts its animation from the beginning; if the state is
    // unchanged, the current one plays on.
    SetState(storedState);
}
