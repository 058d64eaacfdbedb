// The chord shooter's zombies and waves.
#include "game/minigames/chordshooter/ChordTapperWave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/chordshooter/ChordTapperRules.h"
#include "game/minigames/framework/Minigame.h"
#include "tov/Math/Random.h"

namespace chordshooter {

namespace {

// Picked by 2 - reaction_, clamped to 0..2, so reaction 0 shows the last model and reaction 2 the
// first. Reordering this list or renumbering the reactions changes which effect a hit shows.
constexpr const char* kHitEffectModels[3] = {"TQGame_ChordTapper_HitEffect",
                                             "TQGame_ChordTapper_HitEffectLv2",
                                             "TQGame_ChordTapper_HitEffectLv3"};
// The hit effects stand this much higher than the body.
constexpr float kHitEffectLift = 30.0f;
// The eyes' trails: a short thin streak behind each eye as the zombie walks.
constexpr const char* kEyeTrailTexture = "TQGame_ChordTapper_EyeTrail";
constexpr float kEyeTrailWidth = 0.4f;
constexpr float kEyeTrailSeconds = 0.3f;

}  // namespace

// Spawns every model the zombie will need up front, so later waves reuse it through ResetZombie
// instead of spawning again. The zombie keeps writing into the wave's walk slots, so those have to
// outlive it and must not move in memory.
ChordTapper_Zombie::ChordTapper_Zombie(ITQMinigameServices& services, const ChordTapperGrid& grid,
                                       ChordTapper_JumpTargets& targets,
                                       const ChordTapper_Config& config,
                                       ChordTapper_WalkSlots& walk, size_t slot)
    : services_(services),
      grid_(grid),
      targets_(targets),
      config_(config),
      walk_(walk),
      slot_(slot),
      state_(walk.state[slot]) {
    body_ = services_.SpawnEntity("TQGame_ChordTapper_Zombie");
    // The handle is also kept in the slot because the wave's update moves a bare walker from the
    // slots alone, without touching the zombie object.
    walk_.body[slot_] = body_;
    spawnEffect_ = services_.SpawnEntity("TQGame_ChordTapper_ZombieSpawnFX");
    for (size_t i = 0; i < hitEffects_.size(); ++i)
        hitEffects_[i] = services_.SpawnEntity(kHitEffectModels[i]);
    mound_ = services_.SpawnEntity("TQGame_ChordTapper_Mound");
    moundEffect_ = services_.SpawnEntity("TQGame_ChordTapper_MoundFX");
    explosion_ = services_.SpawnEntity("TQGame_ChordTapper_ZombieExplode");
    explosionEffect_ = services_.SpawnEntity("TQGame_ChordTapper_ZombieExplodeFX");
    // The gun point gives the walk's x and z for good. ChordTapper_Wave::Setup later changes the
    // target's y, which is why targetX can be stored once here.
    walkTarget_ = grid_.GunPoint();
    walk_.targetX[slot_] = walkTarget_.x;
    home_ = grid_.GridPoint(0.0f, 1.0f);
    for (const char* node : {"ChordTapper_Zombie:0", "ChordTapper_Zombie:1"}) {
        services_.ApplyNodeMaterial(body_, node, kColouriseMaterial);
        services_.SetNodeColor(body_, node, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    // The eyes show their string's colour through the same material.
    for (const char* node : {"eye01", "eye02"})
        services_.ApplyNodeMaterial(body_, node, kColouriseMaterial);
    // The explosion's shaders read it from the start.
    services_.SetNodeFloat(explosion_, "NONE", "healthRatio", 0.0f);
    // Has to come last: the reset hides, places and animates the entities spawned above and moves
    // the body to home_.
    ResetZombie();
}

ChordTapper_Zombie::~ChordTapper_Zombie() {
    // The trails go before the body they follow.
    TrailEyes({MinigameTrailCall::kRelease});
    for (MinigameEntityId entity : {body_, spawnEffect_, hitEffects_[0], hitEffects_[1],
                                    hitEffects_[2], mound_, moundEffect_, explosion_,
                                    explosionEffect_}) {
        if (entity != kNoMinigameEntity) services_.DespawnEntity(entity);
    }
}

// Scales a CRand draw by 32767, so a draw of 0 gives 0 and one of 16383 gives about 0.5.
float ChordTapper_Zombie::RandomFraction() const { return float(tov::CRand()) / 32767.0f; }

// Starts a sequence and returns how many seconds it will run at the given speed: a 2 second
// sequence at speed 2 returns 1. Callers count that time down to know when to leave a state.
float ChordTapper_Zombie::Play(MinigameEntityId entity, const char* sequence, float speed) {
    const float length = services_.PlaySequence(entity, sequence, speed);
    // Without the sequence the animation has ended at once.
    return length > 0.0f && speed > 0.0f ? length / speed : 0.0f;
}

void ChordTapper_Zombie::Place(MinigameEntityId entity, const GridVector& at) {
    services_.SetPointProperty(entity, minigame_property::kPosition, at.x, at.y, at.z);
}

// Inline and small: a walking zombie moves every frame, and this is most
// of its frame. In the wave's update with nothing shown to carry along the
// body's place goes straight into the wave's batch (from the new point:
// the wave sends it without reading the position back).
// The point comes by value, so the walk's new point goes from registers
// to the position and the batch.
inline void ChordTapper_Zombie::MoveTo(float x, float y, float z) {
    SetPlace(x, y, z);
    // heldPlace_ is set while the wave is inside this zombie's update. Outside it, as in
    // AssignNote or Reset, the move has to reach the port at once because no batch would pick it
    // up.
    if (heldPlace_ != nullptr && !effectsShown_) {
        if (body_ != kNoMinigameEntity) {
            *heldPlace_ = {body_, x, y, z};
            bodyPlaceDue_ = true;
        }
        return;
    }
    PlaceBodyAndEffects({x, y, z});
}

// The slower path of MoveTo, for a move outside the wave's update or one that has visible effects
// to carry. The body may go to the batch, but the effects are placed directly, as the batch entry
// has room for one entity.
void ChordTapper_Zombie::PlaceBodyAndEffects(const GridVector& at) {
    if (heldPlace_ == nullptr) {
        Place(body_, at);
    } else if (body_ != kNoMinigameEntity) {
        *heldPlace_ = {body_, at.x, at.y, at.z};
        bodyPlaceDue_ = true;
    }
    for (size_t i = 0; i < hitEffects_.size(); ++i)
        if (hitEffectShown_[i]) Place(hitEffects_[i], {at.x, at.y, at.z + kHitEffectLift});
    if (explosionShown_) Place(explosion_, at);
}

void ChordTapper_Zombie::SetPosition(const GridVector& at) { MoveTo(at.x, at.y, at.z); }

// Besides the visibility, keeps the flags that tell which effects must follow the body. Hit
// effects and the explosion stay behind while hidden, so they are brought to the body's place at
// the moment they go from hidden to shown.
void ChordTapper_Zombie::Show(MinigameEntityId entity, bool shown) {
    if (entity != kNoMinigameEntity) {
        const GridVector at = Position();
        for (size_t i = 0; i < hitEffects_.size(); ++i) {
            if (entity != hitEffects_[i]) continue;
            if (shown && !hitEffectShown_[i]) Place(entity, {at.x, at.y, at.z + kHitEffectLift});
            hitEffectShown_[i] = shown;
        }
        if (entity == explosion_) {
            if (shown && !explosionShown_) Place(entity, at);
            explosionShown_ = shown;
        }
        effectsShown_ = hitEffectShown_[0] || hitEffectShown_[1] || hitEffectShown_[2] || explosionShown_;
        // effectsShown_ is one of the conditions for a bare walker, so the slot's flag is worked
        // out again whenever it may have changed.
        MarkWalkOnly();
    }
    services_.SetEntityVisible(entity, shown);
}

void ChordTapper_Zombie::ColourEyes() {
    const StringColour c = ZombieColourOfString(string_);
    for (const char* node : {"eye01", "eye02"}) services_.SetNodeColor(body_, node, c.r, c.g, c.b, 1.0f);
    MinigameTrailCall colour{MinigameTrailCall::kColour};
    colour.r = c.r;
    colour.g = c.g;
    colour.b = c.b;
    TrailEyes(colour);
}

// Sends one call to both eyes. The trails are not advanced here: ChordTapper_Wave::Update steps
// them for the whole wave in a single port call.
void ChordTapper_Zombie::TrailEyes(const MinigameTrailCall& call) {
    for (const char* node : kEyeNodes) services_.TrailNode(body_, node, call);
}

namespace {
constexpr const char* kHighlightNodes[] = {"eye01", "eye02", "ChordTapper_Zombie:0",
                                           "ChordTapper_Zombie:1"};
constexpr float kFadeSeconds = 1.0f;
}  // namespace

// Blending is switched on first so that the falling alpha set by StepHighlightFade shows. The
// nodes stay blended until EndHighlightFade, which runs when the zombie next climbs out.
void ChordTapper_Zombie::StartHighlightFade() {
    for (const char* node : kHighlightNodes) services_.SetNodeBlending(body_, node, true);
    fading_ = true;
    fadeTime_ = kFadeSeconds;
}

void ChordTapper_Zombie::StepHighlightFade(float dt) {
    if (!fading_) return;
    fadeTime_ -= dt;
    for (const char* node : kHighlightNodes) {
        // The first letter tells the eye nodes from the body nodes: eyes fade in their string's
        // colour, the body in white. A new node in kHighlightNodes whose name starts with 'e'
        // would be coloured as an eye.
        const StringColour c = node[0] == 'e' ? ZombieColourOfString(string_) : StringColour{1.0f, 1.0f, 1.0f};
        // Alpha falls in a straight line with the time left: with 0.25 of the 1 second remaining
        // it is 0.25. The floor at 0 covers the last frame, where fadeTime_ can drop below zero.
        services_.SetNodeColor(body_, node, c.r, c.g, c.b, std::max(0.0f, fadeTime_ / kFadeSeconds));
    }
}

void ChordTapper_Zombie::EndHighlightFade() {
    if (!fading_) return;
    for (const char* node : kHighlightNodes) {
        services_.SetNodeBlending(body_, node, false);
        const StringColour c = node[0] == 'e' ? ZombieColourOfString(string_) : StringColour{1.0f, 1.0f, 1.0f};
        services_.SetNodeColor(body_, node, c.r, c.g, c.b, 1.0f);
    }
    fading_ = false;
}

// Binds the zombie to a note. home_ is remembered because ResetZombie puts the body back there,
// and string_ has to be set before ColourEyes, which takes the colour from it.
void ChordTapper_Zombie::AssignNote(int32_t string, int32_t fret) {
    string_ = string;
    fret_ = fret;
    home_ = grid_.GridPoint(float(string), float(fret));
    SetPosition(home_);
    ColourEyes();
}

void ChordTapper_Zombie::SetZombieShown(bool shown) {
    Show(body_, shown);
    // Shown again, the trails start where the zombie now is.
    MinigameTrailCall call{shown ? MinigameTrailCall::kRestart : MinigameTrailCall::kStop};
    call.texture = kEyeTrailTexture;
    call.width = kEyeTrailWidth;
    call.duration = kEyeTrailSeconds;
    TrailEyes(call);
}

// Leaves out explosion_, which may be the model that has just sunk. ResetZombie hides that one
// itself.
void ChordTapper_Zombie::HideEffects() {
    for (MinigameEntityId entity : {spawnEffect_, hitEffects_[0], hitEffects_[1], hitEffects_[2],
                                    mound_, moundEffect_, explosionEffect_}) {
        Show(entity, false);
    }
}

// Returns the zombie to its hidden, inactive start at home_, whatever state it was in. It runs
// from the constructor, from the wave's Reset for the whole pool, and from kResetting after a
// jump. The note, the walk settings and fading_ are kept.
void ChordTapper_Zombie::ResetZombie() {
    SetZombieShown(false);
    Show(explosion_, false);
    // Hidden hit effects are not carried along with every move.
    for (MinigameEntityId effect : hitEffects_) Show(effect, false);
    SetPosition(home_);
    PlayBody("ChordTapper_Zombie_Idle_01", 1.0f);
    // A negative mound state skips the MoundAccepts check, so the mound can be forced underground
    // from any state.
    moundState_ = -1;
    SetMoundState(0);
    Show(moundEffect_, false);
    for (const char* eye : {"eye01", "eye02"}) services_.SetNodeFloat(body_, eye, "disappearRatio", 0.0f);
    exploded_ = false;
    state_ = -1;
    // Goes round SetZombieState so that the inactive steps run even if the zombie was inactive
    // already.
    EnterState(kInactive);
    pending_ = 0;
    pendingDelay_ = 0.0f;
}

void ChordTapper_Zombie::StartHitEffect() {
    const MinigameEntityId effect = hitEffects_[size_t(std::clamp(2 - reaction_, 0, 2))];
    services_.ResetAnimation(effect);
    services_.PauseAnimation(effect, false);
    Show(effect, true);
}

// Pauses the effect that matches the current reaction but hides all three, so none stays visible
// if reaction_ has changed since the effect was started.
void ChordTapper_Zombie::StopHitEffect() {
    const MinigameEntityId effect = hitEffects_[size_t(std::clamp(2 - reaction_, 0, 2))];
    services_.PauseAnimation(effect, true);
    for (MinigameEntityId entity : hitEffects_) Show(entity, false);
}

// Turns the held shot on or off for this zombie. It does not change the state: StepState sees the
// flag on its next step and moves between walking, staggering and held.
void ChordTapper_Zombie::SetUnderFire(bool on) {
    if (on == underFire_) return;
    underFire_ = on;
    // The effect is started just for the states from kWalking to kHeld, so this range relies on
    // those states being numbered next to each other.
    if (on && state_ >= kWalking && state_ <= kHeld) StartHitEffect();
    if (!on) StopHitEffect();
    MarkWalkOnly();
}

// Starts the death. The dying flag makes the wave record one score event in the same update, at
// the start of the death rather than when the body has sunk.
void ChordTapper_Zombie::KillZombie() {
    if (underFire_) {
        underFire_ = false;
        StopHitEffect();
    }
    dying = true;
    // The reaction is added to kExploding, so the death states must stay in the same order as the
    // reactions: reaction 0 explodes and the next ones select the states that follow.
    SetZombieState(kExploding + reaction_);
}

// Asking for the current state does nothing, so a second kHit during kHit does not restart its
// animation or delay. Numbers outside 0..kDone are ignored too.
void ChordTapper_Zombie::SetZombieState(int32_t state) {
    if (state == state_ || state < 0 || state > kDone) return;
    EnterState(state);
}

void ChordTapper_Zombie::EnterState(int32_t state) {
    state_ = state;
    EnterStateSteps(state);
    // Comes after the steps because they change what the flag depends on, such as the mound, the
    // effects, the speed and the hit and jump flags.
    MarkWalkOnly();
}

// Works out whether the wave may walk this zombie on the slots alone. Such a frame skips
// StepState, StepMound, the pending change and the flags, so a condition belongs here for anything
// those would have to act on. Whatever changes one of these inputs has to call this again, or the
// wave acts on a stale answer.
void ChordTapper_Zombie::MarkWalkOnly() {
    // A run posts its sound each frame (StepWalk); the mound counts down
    // while growing, shrinking or standing for a while (StepMound).
    const bool moundAtRest = moundState_ == 0 || (moundState_ == 2 && moundHold >= 100.0f);
    walk_.walkOnly[slot_] = state_ == kWalking && !underFire_ && pending_ == 0 && !effectsShown_ &&
                            body_ != kNoMinigameEntity && !(walk_.vx[slot_] > 150.0f) && moundAtRest &&
                            !hit && !jumped && !landed && !dying;
}

void ChordTapper_Zombie::EnterStateSteps(int32_t state) {
    switch (state) {
        case kInactive:
            hit = jumped = landed = dying = false;
            rating = kRatingOk;
            // A zombie shot down while held dies without passing through kHit, where the reaction
            // is drawn, so this default decides how it falls.
            reaction_ = kReactionFallForward;
            SetZombieShown(false);
            break;
        case kRising:
            climbDelay_ = config_.zombieClimbOutDelay;
            SetMoundState(1);
            break;
        case kClimbing:
            // ResetZombie leaves the fade in force, so a zombie that jumped in an earlier wave
            // gets its opaque nodes back here.
            EndHighlightFade();
            PlayBody("ChordTapper_Zombie_ClimbOut_01", 2.0f);
            Place(spawnEffect_, Position());
            services_.RestartAnimation(spawnEffect_);
            Show(spawnEffect_, true);
            Show(moundEffect_, true);
            break;
        case 4: case 6: case 8: case 10: case kIdle5: {
            static constexpr const char* kIdles[] = {
                "ChordTapper_Zombie_Idle_01", "ChordTapper_Zombie_Idle_02",
                "ChordTapper_Zombie_Idle_03", "ChordTapper_Zombie_Idle_04",
                "ChordTapper_Zombie_Idle_05"};
            // Idle states are the even numbers from 4, so state 4 gives index 0 and state 8 gives
            // index 2. The turns below do the same from 5.
            PlayBody(kIdles[(state - 4) / 2], 1.0f);
            idleTime_ = idleBase * 0.25f;
            break;
        }
        case 5: case 7: case 9: case 11: {
            static constexpr const char* kTurns[] = {
                "ChordTapper_Zombie_Idle_01To02", "ChordTapper_Zombie_Idle_02To03",
                "ChordTapper_Zombie_Idle_03To04", "ChordTapper_Zombie_Idle_04To05"};
            if (state == 5) SetMoundState(1);
            PlayBody(kTurns[(state - 5) / 2], 3.0f);
            break;
        }
        case kWalking:
            EnterWalk();
            break;
        case kStaggering:
            pauseTime_ = RandomFraction() * 0.5f;
            break;
        case kJumpStart: {
            if (underFire_) {
                underFire_ = false;
                StopHitEffect();
            }
            PlayBody("ChordTapper_Zombie_Jump_Start_01", 1.0f);
            // A mound with a hold of 100 or more has no timer to end it, so the jump makes it
            // shrink. A shorter hold is left to StepMound.
            if (moundHold >= 100.0f && (moundState_ == 1 || moundState_ == 2)) SetMoundState(3);
            // The target is taken at the start of the jump so that jumpOffset is known before
            // SetLandingPoints turns it into a landing point. The laugh is chosen now but posted
            // on landing.
            const JumpTarget target = targets_.NextJumpTarget();
            jumpOffset = target.offset;
            laugh_ = LaughOf(target.screenX);
            break;
        }
        case kJumping: {
            jumped = true;
            PlayBody("ChordTapper_Zombie_Jump_01", 1.5f);
            jumpTime_ = kJumpSeconds;
            const GridVector at = Position();
            // The velocity is fixed once for the whole jump from the landing point as it is now.
            // With kJumpSeconds to cover the distance, the steps in StepState end close to it, and
            // the last one sets the exact point.
            jumpVelocity_ = {(landingPoint.x - at.x) / kJumpSeconds, (landingPoint.y - at.y) / kJumpSeconds,
                             (landingPoint.z - at.z) / kJumpSeconds};
            break;
        }
        case kLanding:
            landed = true;
            services_.PostSoundEvent(laugh_);
            PlayBody("ChordTapper_Zombie_Jump_End_01", 1.0f);
            break;
        case kBump:
            TrailEyes({MinigameTrailCall::kStop});
            PlayBody("ChordTapper_Zombie_Jump_End_01_Cycle", 1.0f);
            services_.PostSoundEvent("Play_Zarororo_bump");
            bumpTime_ = 1.0f;
            break;
        case kFading:
            StartHighlightFade();
            break;
        case kResetting:
            // ResetZombie enters kInactive from inside this call, so state_ no longer reads
            // kResetting when it returns.
            ResetZombie();
            break;
        case kHit: {
            services_.PostSoundEvent("Play_ow");
            // Drawn before the animation, the effect and the later KillZombie, which all depend on
            // reaction_. Drawing it later would pair the wrong animation or effect with the death.
            reaction_ = HitReaction(RandomFraction(), config_.playerRatings, rating);
            hit = true;
            if (moundHold >= 100.0f && (moundState_ == 1 || moundState_ == 2)) SetMoundState(3);
            // The time from the hit to the death is the level's base plus a random share of
            // zombieStateMaxDelay, so zombies struck together do not drop together. With a base of
            // 0.5, a maximum of 1 and a fraction of 0.4 it is 0.9 seconds.
            hitDelay = hitDelayBase + RandomFraction() * config_.zombieStateMaxDelay;
            static constexpr const char* kHits[] = {"ChordTapper_Zombie_Hit_02",
                                                    "ChordTapper_Zombie_Hit_03",
                                                    "ChordTapper_Zombie_Hit_01"};
            PlayBody(kHits[std::clamp(reaction_, 0, 2)], 1.0f);
            StartHitEffect();
            break;
        }
        case kExploding: {
            // The body is swapped for a separate explosion model. exploded_ remembers the swap so
            // that kSinking lowers the model that is on screen.
            SetZombieShown(false);
            services_.ResetAnimation(explosion_);
            const char* name = tov::CRand() % 2 == 0 ? "ChordTapper_Zombie_Explosion"
                                                     : "ChordTapper_Zombie_Explosion_02";
            explosionTime_ = std::max(0.0f, services_.PlaySequence(explosion_, name, 1.0f));
            Show(explosion_, true);
            // Show places the hit effects and explosion_ by itself but not this one, so it is put
            // at the body's position by hand.
            Place(explosionEffect_, Position());
            services_.RestartAnimation(explosionEffect_);
            Show(explosionEffect_, true);
            exploded_ = true;
            break;
        }
        case kFallingBack:
            PlayBody(tov::CRand() % 2 == 0 ? "ChordTapper_Zombie_Die_01" : "ChordTapper_Zombie_Die_03",
                     1.0f);
            break;
        case kFallingForward:
            PlayBody(tov::CRand() % 2 == 0 ? "ChordTapper_Zombie_Die_02" : "ChordTapper_Zombie_Die_04",
                     1.0f);
            break;
        case kLying:
            sinkDelay_ = 1.0f;
            break;
        case kDone:
            HideEffects();
            StopHitEffect();
            break;
        default:  // 1, 16, 23, 28, 30: nothing on entry
            break;
    }
}

void ChordTapper_Zombie::EnterWalk() {
    // walkStart_ is set when the climb ends, so the route and the time left are worked out once.
    // Coming back from staggering or held keeps the old velocity and just picks a walking
    // animation again.
    if (walkStart_) {
        walk_.walked[slot_] = walkTime;
        // A walk time of zero or less counts as 1 second, which avoids dividing by zero. With a
        // walk time of 4 and 200 units to go in x, vx becomes 50 units a second.
        const float t = walkTime > 0.0f ? walkTime : 1.0f;
        const GridVector at = Position(), target = WalkTarget();
        walk_.vx[slot_] = (target.x - at.x) / t;
        walk_.vy[slot_] = (target.y - at.y) / t;
        walk_.vz[slot_] = (target.z - at.z) / t;
        walkStart_ = false;
    }
    const Gait gait = GaitOf(walk_.vx[slot_]);
    tov::CRand();  // the gait's first draw is not the one that decides
    PlayBody(tov::CRand() % 2 == 0 ? gait.first : gait.second, gait.speed);
}

inline void ChordTapper_Zombie::StepWalk(float dt, bool withSound) {
    // The wave's update walks a bare walker the same way on the slots
    // alone (ChordTapper_Wave::Update): the two stay alike.
    const size_t s = slot_;
    const float vx = walk_.vx[s];
    // walked holds the seconds left, counted down from walkTime, so the difference is the time
    // spent walking. The run sound is therefore held back for the first 0.2 seconds.
    if (withSound && vx > 150.0f && walkTime - walk_.walked[s] > 0.2f) services_.PostSoundEvent("Play_run");
    walk_.walked[s] -= dt;
    float x = walk_.x[s] + vx * dt;
    const float y = walk_.y[s] + walk_.vy[s] * dt, z = walk_.z[s] + walk_.vz[s] * dt;
    // The car stands at the target's x, on whichever side of the grid it is.
    const float targetX = walk_.targetX[s];
    // The test follows the sign of vx so that it works for walks in both directions. Going right
    // at 100 units a second from x 95 with dt 0.1 gives 105, which passes a target at 100 and is
    // pulled back to 100.
    const bool reached = vx >= 0.0f ? x >= targetX : x <= targetX;
    if (reached) x = targetX;
    MoveTo(x, y, z);
    // Comes after MoveTo so the next state starts from the arrival point. A hit that is still
    // pending wins over the jump.
    if (reached) SetZombieState(pending_ == kHit ? kHit : kJumpStart);
}

void ChordTapper_Zombie::StepState(float dt) {
    switch (state_) {
        case kDelayed:
            stateDelay_ -= dt;
            if (stateDelay_ <= 0.0f) {
                const int32_t next = pending_;
                pending_ = 0;
                // pending_ was just cleared and feeds the walk-only flag. SetZombieState may
                // ignore the new state, in which case it would not refresh the flag.
                MarkWalkOnly();
                SetZombieState(next);
            }
            break;
        case kRising:
            climbDelay_ -= dt;
            if (climbDelay_ <= 0.0f) SetZombieState(kClimbing);
            break;
        case kClimbing:
            bodyTime_ -= dt;
            if (bodyTime_ <= 0.0f) {
                walkStart_ = true;
                SetZombieState(kWalking);
            }
            break;
        case 4: case 6: case 8: case 10: case kIdle5:
            idleTime_ -= dt;
            if (idleTime_ <= 0.0f) SetZombieState(state_ == kIdle5 ? kJumpStart : state_ + 1);
            break;
        case 5: case 7: case 9: case 11:
            bodyTime_ -= dt;
            if (bodyTime_ <= 0.0f) SetZombieState(state_ + 2);
            break;
        case kWalking:
            if (underFire_) {
                SetZombieState(kStaggering);
                break;
            }
            StepWalk(dt, true);
            break;
        case kStaggering:
            if (!underFire_) {
                SetZombieState(kWalking);
                break;
            }
            StepWalk(dt, false);
            // StepWalk may have reached the target and entered kJumpStart or kHit. Without this
            // check the pause below could pull the zombie back into kHeld.
            if (state_ != kStaggering) break;
            pauseTime_ -= dt;
            if (pauseTime_ <= 0.0f) SetZombieState(kHeld);
            break;
        case kHeld:
            if (!underFire_) {
                SetZombieState(kWalking);
                break;
            }
            // hitDelay is not restored when the fire lets go, so a later burst goes on from what
            // is left: 0.3 seconds of holding out of 0.5 leaves 0.2 for the next one.
            hitDelay -= dt;
            if (hitDelay <= 0.0f) KillZombie();
            break;
        case kJumpStart:
        case kLanding:
            bodyTime_ -= dt;
            // Relies on the state that follows each of these two being the next number.
            if (bodyTime_ <= 0.0f) SetZombieState(state_ + 1);
            break;
        case kJumping:
            jumpTime_ -= dt;
            if (jumpTime_ > 0.0f) {
                const GridVector at = Position();
                SetPosition({at.x + jumpVelocity_.x * dt, at.y + jumpVelocity_.y * dt, at.z + jumpVelocity_.z * dt});
            } else {
                // The time is up, so the body takes the landing point itself. This removes the
                // error of the frame steps and also picks up a landing point that moved during the
                // jump.
                SetPosition(landingPoint);
                SetZombieState(kLanding);
            }
            break;
        case kBump:
            bumpTime_ -= dt;
            if (bumpTime_ <= 0.0f) SetZombieState(kFading);
            break;
        case kFading:
            StepHighlightFade(dt);
            if (fadeTime_ <= 0.0f) SetZombieState(kResetting);
            break;
        case kHit:
            hitDelay -= dt;
            if (hitDelay <= 0.0f) {
                StopHitEffect();
                KillZombie();
            }
            break;
        case kExploding:
            explosionTime_ -= dt;
            if (explosionTime_ <= 0.0f) {
                Show(explosionEffect_, false);
                SetZombieState(kLying);
            }
            break;
        case kFallingBack:
        case kFallingForward:
            bodyTime_ -= dt;
            if (bodyTime_ <= 0.0f) SetZombieState(kLying);
            break;
        case kLying:
            sinkDelay_ -= dt;
            if (sinkDelay_ <= 0.0f) SetZombieState(kSinking);
            break;
        case kSinking: {
            const MinigameEntityId sinking = exploded_ ? explosion_ : body_;
            // Sinks kSinkDepth units a second, so a body lying at the height of the grid's origin
            // reaches the bottom after about one second. The slot's z is lowered directly because
            // the model being moved may be the explosion and not the body.
            walk_.z[slot_] -= kSinkDepth * dt;
            Place(sinking, Position());
            if (walk_.z[slot_] <= grid_.Origin().z - kSinkDepth) SetZombieState(kDone);
            break;
        }
        case kDone:
            SetZombieState(kInactive);
            break;
        default:
            break;
    }
}

// One frame for this zombie: its state first, then a pending change, then the mound. The wave
// calls it between two HoldBodyPlace calls so that the body's move lands in the batch.
inline void ChordTapper_Zombie::UpdateZombie(float dt) {
    // The walk, most zombies' state most of the time, without the switch.
    if (state_ == kWalking && !underFire_) {
        StepWalk(dt, true);
    } else {
        StepState(dt);
    }
    // A pending change runs beside the current state, so a zombie can go on walking until it is
    // due. kDelayed is left out because it takes the pending state on its own timer, stateDelay_.
    if (pending_ != 0 && state_ != kDelayed) {
        pendingDelay_ -= dt;
        if (pendingDelay_ <= 0.0f) {
            const int32_t next = pending_;
            pending_ = 0;
            MarkWalkOnly();
            SetZombieState(next);
        }
    }
    StepMound(dt);
}

// Runs the mound through underground 0, growing 1, standing 2, shrinking 3 and back to 0. A step
// that MoundAccepts refuses is dropped without notice, so callers cannot count on the change
// having happened.
void ChordTapper_Zombie::SetMoundState(int32_t state) {
    if (moundState_ >= 0 && !MoundAccepts(moundState_, state)) return;
    moundState_ = state;
    switch (state) {
        case 0:
            PlayMound("ChordTapper_Heap_Underground", 1.0f);
            break;
        case 1:
            Place(mound_, Position());
            Place(moundEffect_, Position());
            Show(mound_, true);
            PlayMound("ChordTapper_Heap_Grow", 1.0f);
            break;
        case 2:
            PlayMound("ChordTapper_Heap_Grow_End", 1.0f);
            services_.RestartAnimation(moundEffect_);
            Show(moundEffect_, true);
            moundTimer_ = moundHold;
            break;
        case 3:
            PlayMound("ChordTapper_Heap_Shrink", 1.0f);
            services_.PauseAnimation(moundEffect_, true);
            Show(spawnEffect_, false);
            Show(moundEffect_, false);
            break;
        case 4:
            PlayMound("ChordTapper_Heap_Shrink_End", 1.0f);
            Show(mound_, false);
            moundState_ = 0;  // at once underground again
            PlayMound("ChordTapper_Heap_Underground", 1.0f);
            break;
        default:
            break;
    }
    MarkWalkOnly();
}

// Growing and shrinking end with their animation. Standing ends after moundHold seconds, but a
// hold of 100 or more is treated as having no end and waits for a jump or a hit.
void ChordTapper_Zombie::StepMound(float dt) {
    if (moundState_ == 1 || moundState_ == 3) {
        moundTime_ -= dt;
        if (moundTime_ <= 0.0f) SetMoundState(moundState_ + 1);
    } else if (moundState_ == 2 && moundHold < 100.0f) {
        moundTimer_ -= dt;
        if (moundTimer_ <= 0.0f) SetMoundState(3);
    }
}

// ---- Waves.

void ChordTapper_Wave::BuildPool(ITQMinigameServices& services, const ChordTapper_Config& config,
                                 const ChordTapperGrid& grid, ChordTapper_JumpTargets& targets) {
    config_ = &config;
    grid_ = &grid;
    services_ = &services;
    // The raw pointers go before the zombies they point to, and the old zombies go before the
    // slots are wiped. The new zombies write into their slots while being built, so the wipe
    // cannot come after the loop.
    active_.clear();
    pool_.clear();
    zombies_.clear();
    walk_ = {};
    for (size_t i = 0; i < kWaveZombies; ++i) {
        zombies_.push_back(std::make_unique<ChordTapper_Zombie>(services, grid, targets, config, walk_, i));
        pool_.push_back(zombies_.back().get());
    }
    ActiveChanged();
}

// Rebuilds the slot order and the list of trail bodies from active_. It must be called after each
// change to active_, since Update pairs active_[i] with walk_.order[i] and would otherwise move
// the wrong zombie.
void ChordTapper_Wave::ActiveChanged() {
    walk_.trailCount = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        const ChordTapper_Zombie& zombie = *active_[i];
        walk_.order[i] = uint8_t(zombie.Slot());
        if (zombie.Body() != kNoMinigameEntity) walk_.trailBodies[walk_.trailCount++] = zombie.Body();
    }
}

// Puts the active zombies back in the pool before resetting, so the loop over pool_ reaches the
// whole wave.
void ChordTapper_Wave::Reset() {
    state_ = kIdle;
    hitCount_ = 0;
    while (!active_.empty()) {
        pool_.push_back(active_.back());
        active_.pop_back();
    }
    ActiveChanged();
    for (ChordTapper_Zombie* zombie : pool_) zombie->ResetZombie();
}

// Destroys the zombies, whose destructors despawn their entities, so the services must still be
// alive. ActiveChanged then empties the trail list, and a later Update has no bodies to send to
// the port.
void ChordTapper_Wave::ReleasePool() {
    state_ = kIdle;
    hitCount_ = 0;
    raised_ = 0;
    target_ = -1;
    active_.clear();
    pool_.clear();
    zombies_.clear();
    chord_.reset();
    ActiveChanged();
}

// Prepares a wave for a chord: everyone returns to the pool, then one zombie is taken for each
// note position until the notes or the pool run out. Nothing is shown yet; that waits for
// SetState(kRise). Without a config or chord the wave stays empty.
void ChordTapper_Wave::Setup(const ChordTapper_ChordRef& chord) {
    chord_ = chord;
    Reset();
    target_ = -1;
    scoreEvents.clear();
    committedDamage.clear();
    shownDamage.clear();
    raised_ = 0;
    if (config_ == nullptr || chord_ == nullptr) return;
    walkingTime_ = config_->WalkTime(level, chord_->useCount);
    for (const ChordTapper_Note& note : WavePositions(*chord_)) {
        if (pool_.empty()) break;
        ChordTapper_Zombie* zombie = pool_.back();
        pool_.pop_back();
        zombie->AssignNote(note.string, note.fret);
        active_.push_back(zombie);
        ++raised_;
    }
    ActiveChanged();
    const WaveSpread spread = SpreadOf(*chord_, raised_);
    const std::vector<float> rows = DrawSpreadRows(spread, raised_);
    const ChordTapper_Level* record = config_->Level(level);
    for (size_t i = 0; i < active_.size(); ++i) {
        ChordTapper_Zombie& zombie = *active_[i];
        // The same walk time goes to all of them and EnterWalk derives the speed from it, so a
        // zombie with farther to go walks faster. It must be set before the climb ends.
        zombie.walkTime = walkingTime_;
        const float row = i < rows.size() ? rows[i] : spread.first;
        // Row v of the grid: the walk target's x and z stay the gun point's.
        zombie.SetWalkTargetY(grid_->GridPoint(0.0f, row).y);
        // Without a record for the level the zombies keep the timings they already had.
        if (record != nullptr) {
            zombie.idleBase = record->spawnTime;
            zombie.hitDelayBase = zombie.hitDelay = record->fakeBurnTime;
            // A negative hint time becomes 100, the value from which the mound stands with no
            // timer.
            zombie.moundHold = record->hintTime < 0.0f ? 100.0f : record->hintTime;
        }
    }
}

void ChordTapper_Wave::SetState(int32_t state) {
    if (state == state_) return;
    state_ = state;
    switch (state) {
        case kIdle:
            Reset();
            break;
        case kRise: {
            const float maxDelay = config_ != nullptr ? config_->zombieStateMaxDelay : 0.0f;
            for (ChordTapper_Zombie* zombie : active_) {
                // The delays differ so the zombies do not rise in step. With a maximum of 2
                // seconds a draw of 16383 gives about 1 second, and without a config the delay is
                // 0.
                zombie->SetPending(ChordTapper_Zombie::kRising,
                                   maxDelay * float(tov::CRand()) / 32767.0f);
                zombie->SetZombieShown(true);
            }
            break;
        }
        case kWalk:
            rating_ = kRatingOk;
            activeTime_ = 0.0f;
            break;
        default:
            break;
    }
}

void ChordTapper_Wave::Update(float dt) {
    // The bodies' moves and the eye trails' steps of the frame go to the
    // port in one call each, not one per zombie; the kills, damage and the
    // states the wave's own step looks at are taken in the same pass (a
    // zombie's update changes no other zombie). A bare walker is walked
    // here on the walk slots alone, as its StepWalk would: the frame of
    // most zombies most of the time.
    // A zombie's update moves its body once at most, and a wave has no
    // more zombies than its pool.
    std::array<MinigamePointWrite, kWaveZombies> moves;
    size_t moved = 0, walked = 0;
    // The level's damage is looked up only in a frame that lands or jumps.
    int32_t damage = 0;
    bool damageRead = false;
    const auto levelDamage = [&] {
        if (!damageRead) {
            damage = config_ != nullptr ? config_->Damage(level) : 0;
            damageRead = true;
        }
        return damage;
    };
    // The states the wave's step asks about come from the lowest and the
    // highest of them (any out: highest 13 or more; all attacking: lowest
    // 18 or more; all inactive: both 0; a wave of none: all attacking and
    // all inactive).
    int32_t lowest = std::numeric_limits<int32_t>::max(), highest = std::numeric_limits<int32_t>::min();
    bool anyHit = false;
    ChordTapper_WalkSlots& walk = walk_;
    const size_t count = active_.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t s = walk.order[i];
        if (walk.walkOnly[s] != 0) {
            const float vx = walk.vx[s];
            // Worked out in locals and stored only if the target is not reached. Otherwise the
            // zombie's own StepWalk starts from the untouched slot, and the step is not taken
            // twice.
            const float x = walk.x[s] + vx * dt, y = walk.y[s] + walk.vy[s] * dt, z = walk.z[s] + walk.vz[s] * dt;
            const float targetX = walk.targetX[s];
            // One that reaches the car takes the zombie's own step.
            if (!(vx >= 0.0f ? x >= targetX : x <= targetX)) {
                walk.walked[s] -= dt;
                walk.x[s] = x;
                walk.y[s] = y;
                walk.z[s] = z;
                moves[moved++] = {walk.body[s], x, y, z};
                ++walked;
                continue;
            }
        }
        ChordTapper_Zombie* zombie = active_[i];
        // The entry is claimed only if the zombie really moved its body; if not, the next zombie
        // writes over it. moved cannot pass the number of zombies handled so far, which keeps the
        // index inside the array.
        MinigamePointWrite& slot = moves[moved];
        zombie->HoldBodyPlace(&slot);
        zombie->UpdateZombie(dt);
        const bool due = zombie->BodyPlaceDue();
        zombie->HoldBodyPlace(nullptr);
        if (due) ++moved;
        const bool flagged = zombie->dying || zombie->hit || zombie->landed || zombie->jumped;
        if (flagged) {
            // The flags are one-shot messages from the zombie's state changes. They are cleared as
            // they are read, so one death, hit, jump or landing is counted once.
            if (zombie->dying) {
                scoreEvents.push_back({eventKind_, 1, zombie->Position()});
                zombie->dying = false;
            }
            if (zombie->hit) {
                ++hitCount_;
                zombie->hit = false;
            }
            if (zombie->landed) {
                shownDamage.push_back(levelDamage());
                zombie->landed = false;
            }
            // A jump commits its damage when it leaves the ground, while the landing above reports
            // the damage to show. The same zombie therefore adds to committedDamage first and to
            // shownDamage some frames later.
            if (zombie->jumped) {
                committedDamage.push_back(levelDamage());
                zombie->jumped = false;
            }
            // The walk-only flag depends on these four, so the zombie is told once they have been
            // cleared.
            zombie->FlagsTaken();
        }
        const int32_t state = zombie->State();
        lowest = std::min(lowest, state);
        highest = std::max(highest, state);
        anyHit = anyHit || state == ChordTapper_Zombie::kHit || zombie->PendingState() == ChordTapper_Zombie::kHit;
    }
    // Walkers handled on the slots skipped the bookkeeping above. They count as kWalking here, and
    // need no part in anyHit because a bare walker has no pending state.
    if (walked > 0) {
        lowest = std::min(lowest, int32_t(ChordTapper_Zombie::kWalking));
        highest = std::max(highest, int32_t(ChordTapper_Zombie::kWalking));
    }
    if (ITQMinigameServices* port = services_) {
        if (moved > 0)
            port->SetPointProperties(minigame_property::kPosition,
                                     std::span<const MinigamePointWrite>(moves.data(), moved));
        if (walk.trailCount > 0)
            port->StepTrails(std::span<const MinigameEntityId>(walk.trailBodies.data(), walk.trailCount),
                             ChordTapper_Zombie::kEyeNodes, dt);
    }
    const bool anyOut = highest >= 13, anyAttacking = highest >= 18, allAttacking = lowest >= 18,
               allInactive = highest <= 0 && lowest >= 0;
    // Going to kWalk here lets the switch below run its step in the same frame, so activeTime_
    // starts with this frame's dt.
    if (state_ == kRise && anyOut) SetState(kWalk);
    switch (state_) {
        case kWalk:
            activeTime_ += dt;
            if (anyAttacking) state_ = kAttack;
            break;
        case kAttack:
            if (allAttacking) state_ = kFinish;
            break;
        case kShot:
            if (!anyHit) state_ = kFinish;
            break;
        case kFinish:
            if (allInactive) Reset();
            break;
        default:
            break;
    }
}

// Has to run after kJumpStart has set jumpOffset and before kJumping reads landingPoint. Calling
// it again during the jump moves the end point but not the velocity.
void ChordTapper_Wave::SetLandingPoints(const GridVector& camera) {
    for (ChordTapper_Zombie* zombie : active_) {
        zombie->landingPoint = {camera.x + zombie->jumpOffset.x, camera.y + zombie->jumpOffset.y,
                                camera.z + zombie->jumpOffset.z};
    }
}

// Hits the whole wave at once. The rating compares the time since the walk began with the time the
// walk should take.
void ChordTapper_Wave::Shoot() {
    rating_ = ShotRating(activeTime_, walkingTime_);
    for (ChordTapper_Zombie* zombie : active_) {
        zombie->SetZombieState(ChordTapper_Zombie::kHit);
        const int32_t mound = zombie->MoundState();
        // Entering kHit shrinks just the mounds without a timer, so the others that are still up
        // are brought down here.
        if (mound != 0 && mound != 3 && mound != 4) zombie->SetMoundState(3);
        zombie->rating = rating_;
    }
    if (state_ != kShot) state_ = kShot;
}

// Puts one zombie under fire, the one SingleShotTarget picks from the last target and its state.
// An invalid last target is passed on with state 0, and a negative answer means there is nobody to
// shoot.
void ChordTapper_Wave::ShootOne() {
    // Kills are recorded with this kind until ReleaseFire sets it back to 1, since Update reads
    // eventKind_ when the zombie dies and not when the shot starts.
    eventKind_ = 0;
    if (raised_ <= 0 || active_.empty()) return;
    const int32_t current = target_ >= 0 && target_ < int32_t(active_.size())
                                ? active_[size_t(target_)]->State()
                                : 0;
    target_ = SingleShotTarget(target_, current, int32_t(active_.size()));
    if (target_ < 0) return;
    ChordTapper_Zombie& zombie = *active_[size_t(target_)];
    if (!zombie.UnderFire()) zombie.SetUnderFire(true);
}

// Lets go of the held shot. Zombies that were staggering or held return to walking on their next
// step, with their old velocity.
void ChordTapper_Wave::ReleaseFire() {
    eventKind_ = 1;
    for (ChordTapper_Zombie* zombie : active_)
        if (zombie->UnderFire()) zombie->SetUnderFire(false);
}

}  // namespace chordshooter
