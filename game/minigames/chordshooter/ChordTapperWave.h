// The chord shooter's zombies and the waves they come in. A zombie stands
// on one cell of the graveyard grid (a string and a fret of the asked
// chord), rises from its mound, walks to the car and either dies when the
// chord is sounded or jumps at the screen; each runs its own timed machine
// of sequences, effects and sounds through the minigame port. A wave takes
// one zombie for every fretted note of its chord from a pool of nine and
// reports back what happened: the kills to score and the damage to take.
//
// Entities come from the port's per-model pool. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/chordshooter/ChordTapperGrid.h"
#include "game/minigames/chordshooter/ChordTapperRules.h"
#include "game/minigames/chordshooter/ChordTapperZombieRules.h"
#include "game/minigames/framework/MinigameServices.h"

namespace chordshooter {

// What a frame's walk reads and writes of a wave's zombies, side by side,
// one slot a zombie (its place in the wave's pool): most of a play's
// frames only walk, and the walk is then one pass over these few cache
// lines, touching a zombie's own object only when it does more than walk.
// Each zombie keeps its state, place, walk and timer of the walk here and
// everything else (its entities, its other states' timers, its effects) in
// its object. Written by the zombie and by the wave's update only.
struct ChordTapper_WalkSlots {
    // The place, and the velocity of the walk (units a second).
    std::array<float, kWaveZombies> x{}, y{}, z{}, vx{}, vy{}, vz{};
    // The x of the car's side, where the walk ends (the gun point's).
    std::array<float, kWaveZombies> targetX{};
    // Seconds of the walk left (below 0 once the walk takes longer).
    std::array<float, kWaveZombies> walked{};
    // The zombie's state (ChordTapper_Zombie's numbers) and its body.
    std::array<int32_t, kWaveZombies> state{};
    std::array<MinigameEntityId, kWaveZombies> body{};
    // 1 while a frame of the zombie is the bare walk: walking, not under
    // fire, nothing pending, its mound at rest, no hit effect or explosion
    // shown to carry along, no run sound to post, no flag for the wave to
    // collect. The zombie keeps it true to those whenever one changes.
    std::array<uint8_t, kWaveZombies> walkOnly{};
    // The wave's active zombies' slots in the order of its list, and their
    // bodies for the eye trails' step (rebuilt when the list changes).
    std::array<uint8_t, kWaveZombies> order{};
    std::array<MinigameEntityId, kWaveZombies> trailBodies{};
    size_t trailCount = 0;
};

class ChordTapper_Zombie {
public:
    // Zombie states (each runs its own step only while current).
    enum : int32_t {
        kInactive = 0, kDelayed = 1, kRising = 2, kClimbing = 3, kIdle5 = 12, kWalking = 13,
        kStaggering = 14, kHeld = 15, kJumpStart = 17, kJumping = 18, kLanding = 19, kBump = 20,
        kFading = 21, kResetting = 22, kHit = 24, kExploding = 25, kFallingBack = 26,
        kFallingForward = 27, kLying = 29, kSinking = 30, kDone = 31
    };
    static constexpr float kJumpSeconds = 0.3f;
    static constexpr float kSinkDepth = 20.0f;

    // The zombie's walk and state live in `slot` of `walk` (its wave's).
    ChordTapper_Zombie(ITQMinigameServices& services, const ChordTapperGrid& grid,
                       ChordTapper_JumpTargets& targets, const ChordTapper_Config& config,
                       ChordTapper_WalkSlots& walk, size_t slot);
    ~ChordTapper_Zombie();
    ChordTapper_Zombie(const ChordTapper_Zombie&) = delete;
    ChordTapper_Zombie& operator=(const ChordTapper_Zombie&) = delete;

    // Hidden at its home cell, mound underground, state 0.
    void ResetZombie();
    // Stands on the cell of the string and fret and takes the string's colour.
    void AssignNote(int32_t string, int32_t fret);
    // Entering the current state again does nothing; above 31 is ignored.
    void SetZombieState(int32_t state);
    // One frame of the state, the pending state and the mound; the wave
    // steps the eye trails of all its zombies after (StepTrails). Inline
    // with the wave's update, its one caller, which walks a bare walker
    // (ChordTapper_WalkSlots::walkOnly) itself.
    inline void UpdateZombie(float dt);
    // The wave took the zombie's flags: it may walk bare again.
    void FlagsTaken() { MarkWalkOnly(); }
    // While held, the body's new place is written into `slot` for the wave
    // to send with the others' instead of one call per move (nullptr: each
    // move sent at once).
    void HoldBodyPlace(MinigamePointWrite* slot) {
        heldPlace_ = slot;
        bodyPlaceDue_ = false;
    }
    // The body moved while held: its slot holds the write.
    bool BodyPlaceDue() const { return bodyPlaceDue_; }
    // The nodes whose trails follow the eyes.
    static constexpr const char* kEyeNodes[2] = {"eye01", "eye02"};
    void SetUnderFire(bool on);
    void KillZombie();
    // 0 underground, 1 growing, 2 grown, 3 shrinking, 4 shrunk.
    void SetMoundState(int32_t state);
    void SetZombieShown(bool shown);
    void SetPosition(const GridVector& at);

    int32_t State() const { return state_; }
    int32_t PendingState() const { return pending_; }
    void SetPending(int32_t state, float delay) {
        pending_ = state;
        pendingDelay_ = delay;
        MarkWalkOnly();
    }
    int32_t MoundState() const { return moundState_; }
    int32_t String() const { return string_; }
    int32_t Reaction() const { return reaction_; }
    GridVector Position() const { return {walk_.x[slot_], walk_.y[slot_], walk_.z[slot_]}; }
    MinigameEntityId Body() const { return body_; }
    bool UnderFire() const { return underFire_; }
    GridVector WalkTarget() const { return {walk_.targetX[slot_], walkTarget_.y, walkTarget_.z}; }
    size_t Slot() const { return slot_; }

    // What the wave writes before it starts the zombie.
    float walkTime = 1.0f;
    float idleBase = 10.0f;
    float hitDelayBase = 1.0f;
    float hitDelay = 0.0f;
    // Seconds the mound stands grown; 100 or more: until the zombie jumps
    // or is hit. Written while the zombie is not walking.
    float moundHold = 0.0f;
    int32_t rating = kRatingOk;
    GridVector landingPoint;
    // The flags the wave collects.
    bool hit = false, jumped = false, landed = false, dying = false;
    // The offset of the jump target taken (the wave adds the camera).
    GridVector jumpOffset;
    void SetWalkTargetY(float y) { walkTarget_.y = y; }

private:
    float Play(MinigameEntityId entity, const char* sequence, float speed);
    void PlayBody(const char* sequence, float speed) { bodyTime_ = Play(body_, sequence, speed); }
    void PlayMound(const char* sequence, float speed) { moundTime_ = Play(mound_, sequence, speed); }
    void Show(MinigameEntityId entity, bool shown);
    void Place(MinigameEntityId entity, const GridVector& at);
    void EnterState(int32_t state);
    // The entry steps of each state (EnterState sets the state first).
    void EnterStateSteps(int32_t state);
    void StepState(float dt);
    void EnterWalk();
    // Keeps the walk slot's walkOnly true to the zombie.
    void MarkWalkOnly();
    void SetPlace(float x, float y, float z) {
        walk_.x[slot_] = x;
        walk_.y[slot_] = y;
        walk_.z[slot_] = z;
    }
    GridVector Velocity() const { return {walk_.vx[slot_], walk_.vy[slot_], walk_.vz[slot_]}; }
    inline void StepWalk(float dt, bool withSound);
    // SetPosition's work, inline for the frame's walk; the body's place
    // sent or kept and the shown effects placed.
    inline void MoveTo(float x, float y, float z);
    void PlaceBodyAndEffects(const GridVector& at);
    void StepMound(float dt);
    void StartHitEffect();
    void StopHitEffect();
    void HideEffects();
    void ColourEyes();
    // Both eyes' trails asked the same.
    void TrailEyes(const MinigameTrailCall& call);
    // The fade of the eyes and body parts: blending on from full alpha,
    // down to 0 over the fade's length, then full colour without blending.
    void StartHighlightFade();
    void StepHighlightFade(float dt);
    void EndHighlightFade();
    float RandomFraction() const;

    ITQMinigameServices& services_;
    const ChordTapperGrid& grid_;
    ChordTapper_JumpTargets& targets_;
    const ChordTapper_Config& config_;
    ChordTapper_WalkSlots& walk_;
    const size_t slot_;
    // The state lives in the walk slots, read by the wave's walk.
    int32_t& state_;
    MinigameEntityId body_ = kNoMinigameEntity;
    MinigameEntityId spawnEffect_ = kNoMinigameEntity;
    std::array<MinigameEntityId, 3> hitEffects_{};
    MinigameEntityId mound_ = kNoMinigameEntity;
    MinigameEntityId moundEffect_ = kNoMinigameEntity;
    MinigameEntityId explosion_ = kNoMinigameEntity;
    MinigameEntityId explosionEffect_ = kNoMinigameEntity;
    // Whether each hit effect and the explosion show: hidden ones are not
    // moved with the body each frame but placed where it stands as they show.
    std::array<bool, 3> hitEffectShown_{true, true, true};
    bool explosionShown_ = true;
    // Any of the four above: a walk with none shown moves the body only.
    bool effectsShown_ = true;
    int32_t string_ = 0;
    int32_t fret_ = 1;
    GridVector home_;
    MinigamePointWrite* heldPlace_ = nullptr;
    bool bodyPlaceDue_ = false;
    // The walk's target (its x in the walk slots).
    GridVector walkTarget_;
    GridVector jumpVelocity_;
    const char* laugh_ = "";
    int32_t pending_ = 0;
    float pendingDelay_ = 0.0f;
    int32_t reaction_ = kReactionFallForward;
    bool underFire_ = false;
    bool walkStart_ = false;
    bool exploded_ = false;
    float stateDelay_ = 0.0f;
    float bodyTime_ = 0.0f;
    float idleTime_ = 0.0f;
    float climbDelay_ = 0.0f;
    float pauseTime_ = 0.0f;
    float jumpTime_ = 0.0f;
    float bumpTime_ = 0.0f;
    float fadeTime_ = 0.0f;
    bool fading_ = false;
    float explosionTime_ = 0.0f;
    float sinkDelay_ = 0.0f;
    int32_t moundState_ = 0;
    float moundTime_ = 0.0f;
    float moundTimer_ = 0.0f;
};

// A kill to score: kind 1 after a chord shot, 0 after a single shot.
struct ScoreEvent {
    int32_t kind = 1;
    int32_t count = 1;
    GridVector position;
};

class ChordTapper_Wave {
public:
    // 0 idle, 1 rising, 2 walking, 3 attacking, 4 shot, 5 finishing.
    enum : int32_t { kIdle = 0, kRise = 1, kWalk = 2, kAttack = 3, kShot = 4, kFinish = 5 };

    ChordTapper_Wave() = default;
    // Its zombies keep their walk in the wave's slots.
    ChordTapper_Wave(const ChordTapper_Wave&) = delete;
    ChordTapper_Wave& operator=(const ChordTapper_Wave&) = delete;
    void BuildPool(ITQMinigameServices& services, const ChordTapper_Config& config,
                   const ChordTapperGrid& grid, ChordTapper_JumpTargets& targets);
    void Setup(const ChordTapper_ChordRef& chord);
    void SetState(int32_t state);
    void Update(float dt);
    // Each zombie's landing point: the camera plus its jump target's offset.
    void SetLandingPoints(const GridVector& camera);
    void Shoot();
    void ShootOne();
    void ReleaseFire();
    void Reset();
    // Every zombie and its entities gone; the wave idle and empty.
    void ReleasePool();

    int32_t State() const { return state_; }
    int32_t Rating() const { return rating_; }
    float ActiveTime() const { return activeTime_; }
    float WalkingTime() const { return walkingTime_; }
    int32_t Raised() const { return raised_; }
    int32_t HitCount() const { return hitCount_; }
    int32_t level = 1;
    std::vector<ScoreEvent> scoreEvents;
    std::vector<int32_t> committedDamage;
    std::vector<int32_t> shownDamage;
    const std::vector<ChordTapper_Zombie*>& Active() const { return active_; }
    size_t PoolSize() const { return pool_.size(); }

private:
    // The walk slots' order and trail bodies from the active list.
    void ActiveChanged();

    const ChordTapper_Config* config_ = nullptr;
    ITQMinigameServices* services_ = nullptr;
    ChordTapper_WalkSlots walk_;
    const ChordTapperGrid* grid_ = nullptr;
    std::vector<std::unique_ptr<ChordTapper_Zombie>> zombies_;
    std::vector<ChordTapper_Zombie*> pool_;
    std::vector<ChordTapper_Zombie*> active_;
    ChordTapper_ChordRef chord_;
    int32_t raised_ = 0;
    int32_t hitCount_ = 0;
    int32_t eventKind_ = 1;
    int32_t target_ = -1;
    float activeTime_ = 0.0f;
    float walkingTime_ = 0.0f;
    int32_t rating_ = kRatingOk;
    int32_t state_ = kIdle;
};

}  // namespace chordshooter
