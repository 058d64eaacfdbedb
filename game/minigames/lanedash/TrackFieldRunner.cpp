// The lane dash's runner.
#include "game/minigames/lanedash/TrackFieldRunner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tp = trackfield_property;

namespace {

// Drives the runner as a small state machine: idle, run, jump, trip, celebrate and wade. Init
// binds the entity and its effect parts and has to come first. Each Update reads the position
// back, advances a lane change, picks the sequence and moves the speed toward its target, runs the
// step of the current state, and finally lets the speed decide which ground effects and head are
// visible. Jump, Trip, Celebrate and SetWading change state from outside, while a trip ends
// through the sequence listener. Nothing here advances the runner along y; only the speed tells
// how fast the track goes by.
constexpr const char* kIdleSequence = "MST_Idle_01";
constexpr const char* kIdleBackSequence = "MST_Idle_L_01";
constexpr const char* kSprint = "MST_Sprint_01";
constexpr const char* kRunning = "MST_Run_01";
constexpr const char* kWalk = "MST_Walk_01";
constexpr const char* kSprintStop = "MST_Sprint_Stop_01";
constexpr const char* kTripSequence = "MST_Trip_01";
constexpr const char* kWadeSequence = "MST_Wade_01";
constexpr const char* kJumpCelebration = "MST_Jump_02_Cycle";
constexpr const char* kHeadNode = "Head";

}  // namespace

// The match latches: later keys do not clear it here.
void TQAnimationMatchListener::OnTextKey(MinigameEntityId, const char*, const char* key) {
    if (key != nullptr && std::strcmp(key, "match") == 0) m_matched = true;
}

TQTrackFieldRunner::TQTrackFieldRunner(ITQMinigameServices& services, const char* configPath)
    : m_services(services), m_waves(services, configPath) {}

// The services hold this object as a listener, so it has to withdraw before it is gone.
TQTrackFieldRunner::~TQTrackFieldRunner() {
    if (m_listeningToTrip) m_services.ListenForSequenceEnd(m_entity, kTripSequence, nullptr);
    if (m_listeningToLeap) m_services.ListenForTextKey(m_entity, kJumpCelebration, "start", nullptr);
}

// Remembers sequence and rate so that AnimationStep can tell whether a new request is needed.
void TQTrackFieldRunner::Play(const char* sequence, float rate) {
    m_playing = sequence;
    m_playingRate = rate;
    m_services.PlaySequence(m_entity, sequence, rate);
}

void TQTrackFieldRunner::PlayStateSequence() {
    switch (m_state) {
        case kIdle: Play(m_facingBack ? kIdleBackSequence : kIdleSequence, 1.0f); break;
        case kJump: Play(m_facingBack ? "MST_Jump_InAir_L_01" : "MST_Jump_InAir_01", 1.0f); break;
        case kTrip: Play(kTripSequence, 1.0f); break;
        case kCelebrate: Play(m_celebrateWithJump ? kJumpCelebration : "MST_Celebrate_01", 1.0f); break;
        case kWade: Play(kWadeSequence, 1.0f); break;
        default: break;  // running chooses its own sequence
    }
}

void TQTrackFieldRunner::Show(Part part, bool shown) {
    // Show runs for many parts each frame, so the cached flag spares repeated calls. It works only
    // while part visibility changes go through here.
    if (m_partShown[part] == shown) return;
    m_partShown[part] = shown;
    m_services.SetEntityVisible(m_parts[part], shown);
}

void TQTrackFieldRunner::PlacePart(Part part, float dz) {
    m_services.SetPointProperty(m_parts[part], tp::kPosition, m_position.x, m_position.y,
                                m_position.z + dz);
}

void TQTrackFieldRunner::WritePosition() {
    m_services.SetPointProperty(m_entity, tp::kPosition, m_position.x, m_position.y, m_position.z);
}

void TQTrackFieldRunner::SetPosition(const TQTrackFieldPoint& position) {
    m_position = position;
    WritePosition();
}

void TQTrackFieldRunner::Init(MinigameEntityId runner, const TQTrackFieldPoint& position,
                              bool leftHanded, bool mirrored, int32_t laneCount) {
    // Has to come first, while m_entity and m_parts still name the old runner and its heads.
    DetachHeads();
    m_entity = runner;
    m_position = position;
    WritePosition();
    m_celebrateWithJump = false;
    m_ostrichPending = true;
    sprintStopEnabled = false;
    m_slowDownTimer = m_sinceLaneChange = m_sinceSprint = 0.0f;
    m_coolDownTimer = 0.0f;
    m_jumpBonus = 0.0f;
    m_wading = false;
    m_changingLanes = false;
    // A mirrored track starts in the highest lane: with 5 lanes that is lane 4.
    m_lane = m_targetLane = mirrored ? laneCount - 1 : 0;
    m_state = kIdle;
    m_facingBack = false;
    for (size_t i = 0; i < kPartCount; ++i) {
        m_parts[i] = kNoMinigameEntity;
        m_services.GetEntityRefProperty(m_entity, tp::kRunnerParts[i], m_parts[i]);
        // Claiming the part is shown makes the Show below really send the hide call, whatever the
        // entity's visibility was.
        m_partShown[i] = true;
        // The heads ride on the runner's head at its origin and start hidden.
        if (i >= kStandHead && m_parts[i] != kNoMinigameEntity) {
            m_services.SetPointProperty(m_parts[i], tp::kPosition, 0.0f, 0.0f, 0.0f);
            m_headAttached[i - kStandHead] = m_services.AttachEntityToNode(m_entity, kHeadNode, m_parts[i]);
        }
        Show(Part(i), false);
    }
    if (leftHanded) {
        // Turned around: the runner and its seven ground parts face back.
        for (MinigameEntityId entity :
             {m_entity, m_parts[kJumpDust], m_parts[kJumpApex], m_parts[kTripEffect], m_parts[kSlowGround],
              m_parts[kFastGround], m_parts[kSprintGround], m_parts[kSprintStopDust]}) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            m_services.GetPointProperty(entity, tp::kDirection, x, y, z);
            m_services.SetPointProperty(entity, tp::kDirection, x, y, z + 180.0f);
        }
        // Set before PlayStateSequence, which picks the idle sequence by it.
        m_facingBack = true;
    }
    m_waves.Init(leftHanded, this);
    m_speed = 0.0f;
    // Any negative target means there is none to follow.
    m_target = -1.0f;
    PlayStateSequence();
}

void TQTrackFieldRunner::SetSpeedRange(float minimum, float maximum) {
    m_minimum = minimum;
    // Keeps the range ordered, since std::clamp is undefined when its upper bound is below the
    // lower.
    m_maximum = std::max(minimum, maximum);
    // The first positive maximum stays the reference for the sprint and fast thresholds; later
    // range changes do not shift them.
    if (!(m_referenceTop > 0.0f)) m_referenceTop = m_maximum;
}

void TQTrackFieldRunner::SetSpeed(float value) {
    // Setting a speed directly drops any target, or AnimationStep would pull the speed away again.
    m_target = -1.0f;
    m_speed = std::isfinite(value) ? std::clamp(value, m_minimum, m_maximum) : m_minimum;
}

// Acceleration is a magnitude; AnimationStep takes the direction from the target. Clamping the
// target into the range keeps it reachable, and values that are not finite fall back to 0 and the
// minimum.
void TQTrackFieldRunner::SetTargetSpeed(float acceleration, float target) {
    this->acceleration = std::isfinite(acceleration) ? acceleration : 0.0f;
    m_target = std::isfinite(target) ? std::clamp(target, m_minimum, m_maximum) : m_minimum;
}

void TQTrackFieldRunner::StartLaneChange(int32_t lane, const TQTrackFieldPoint& target) {
    // A change under way runs to its end first; requests made meanwhile are dropped, not queued.
    if (m_changingLanes || lane == m_lane) return;
    m_targetLane = lane;
    m_laneTarget = target;
    m_changingLanes = true;
}

// Gives 20 for a positive speed inside the test range and scales in proportion outside it. With a
// range of 10 to 40, speed 25 gives 20, 50 gives 25 and 5 gives 10.
float TQTrackFieldRunner::ScaledSpeed() const {
    float c = std::clamp(m_speed, testMin, std::max(testMin, testMax));
    // Avoids dividing by zero; the result is then the plain speed.
    if (!(c > 0.0f)) c = 20.0f;
    return m_speed * 20.0f / c;
}

// A parabola over a clock from 0 to 20: height 0 at 0, 16 at 10 and 0 again at 20. Past 20 it
// stays on the ground.
float TQTrackFieldRunner::JumpHeight(float clock) {
    return clock <= 20.0f ? 16.0f - 0.16f * (clock - 10.0f) * (clock - 10.0f) : 0.0f;
}

void TQTrackFieldRunner::Jump() {
    if (m_coolDownTimer > 0.0f) return;
    // Lifts a slow runner to 35 for the jump: speed 20 gets a bonus of 15, speed 40 gets none. The
    // amount is kept so that landing can take it off again.
    m_jumpBonus = std::clamp(35.0f - m_speed, 0.0f, 35.0f);
    m_speed += m_jumpBonus;
    PlacePart(kJumpDust, 2.0f);
    Show(kJumpDust, true);
    m_services.RestartAnimation(m_parts[kJumpDust]);
    // A runner already in the air keeps its clock and start; taking the start again would record a
    // height in mid-air as the ground.
    if (m_state == kJump) return;
    m_state = kJump;
    m_jumpClock = 0.0f;
    m_jumpStart = m_position;
    PlayStateSequence();
}

void TQTrackFieldRunner::Trip() {
    // Drops the registration of a trip still playing before the new one starts.
    if (m_listeningToTrip) m_services.ListenForSequenceEnd(m_entity, kTripSequence, nullptr);
    PlacePart(kTripEffect, 8.0f);
    Show(kTripEffect, true);
    m_services.PlaySequence(m_parts[kTripEffect], "crushingthewall", 1.0f);
    m_services.ResetAnimation(m_entity);
    // A trip in the air lands at once: the trip plays on the ground.
    if (m_state == kJump) {
        m_position.z = m_jumpStart.z;
        // JumpStep removes the bonus at landing, but it no longer runs once the state is kTrip. A
        // runner lifted from 20 to 35 is back at 20 here.
        m_speed = std::max(0.0f, m_speed - m_jumpBonus);
        m_jumpBonus = 0.0f;
    }
    m_state = kTrip;
    PlayStateSequence();
    m_listeningToTrip = m_services.ListenForSequenceEnd(m_entity, kTripSequence, this);
    // Without an actor to end the sequence the trip ends at once.
    if (!m_listeningToTrip) OnSequenceEnd(m_entity, kTripSequence);
}

void TQTrackFieldRunner::OnTextKey(MinigameEntityId entity, const char* sequence, const char* key) {
    // Only the "start" key of the jumping celebration on this very entity counts.
    if (entity != m_entity || sequence == nullptr || key == nullptr || std::strcmp(sequence, kJumpCelebration) != 0 ||
        std::strcmp(key, "start") != 0)
        return;
    PlacePart(kJumpDust, 2.0f);
    Show(kJumpDust, true);
    m_services.RestartAnimation(m_parts[kJumpDust]);
    PlacePart(kJumpApex, 16.0f);
    Show(kJumpApex, true);
    m_services.RestartAnimation(m_parts[kJumpApex]);
}

void TQTrackFieldRunner::OnSequenceEnd(MinigameEntityId entity, const char* sequence) {
    if (entity != m_entity || sequence == nullptr || std::strcmp(sequence, kTripSequence) != 0) return;
    if (m_listeningToTrip) m_services.ListenForSequenceEnd(m_entity, kTripSequence, nullptr);
    m_listeningToTrip = false;
    // Hidden before the state test, so the effect also goes away when something else, such as a
    // celebration, has replaced the trip.
    Show(kTripEffect, false);
    if (m_state != kTrip) return;
    if (m_speed < 0.01f) {
        m_speed = 0.0f;
        m_state = kIdle;
        PlayStateSequence();
    } else {
        // No sequence is played here; the next AnimationStep chooses one to suit the speed.
        m_state = kRun;
    }
}

void TQTrackFieldRunner::Celebrate(bool withJump) {
    // Stored first because PlayStateSequence and SpeedLook both read it.
    m_celebrateWithJump = withJump;
    // A repeated call leaves the running sequence alone and only refreshes the head.
    if (m_state != kCelebrate) {
        m_state = kCelebrate;
        // Each leap of the jumping celebration kicks up dust and flashes;
        // listening first hears the first leap too. The actor is reset, as
        // for a trip: a change of target from a sequence held at its end
        // never reaches the new one.
        if (withJump && !m_listeningToLeap)
            m_listeningToLeap = m_services.ListenForTextKey(m_entity, kJumpCelebration, "start", this);
        m_services.ResetAnimation(m_entity);
        PlayStateSequence();
    }
    for (Part head : {kStandHead, kSlowHead, kFastHead, kSprintHead, kCelebrateHead}) Show(head, false);
    Show(withJump ? kStandHead : kCelebrateHead, true);
}

void TQTrackFieldRunner::SetWading(bool on) {
    // Only the wade state itself ends here; a jump, trip or celebration goes on undisturbed.
    if (m_wading && !on && m_state == kWade) m_state = kRun;
    if (!m_wading && on && m_state != kJump && m_state != kTrip && m_state != kCelebrate) {
        m_state = kWade;
        PlayStateSequence();
    }
    // Remembered even when the state could not change, so a jump that began on dry ground can land
    // wading.
    m_wading = on;
}

void TQTrackFieldRunner::Update(float dt) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // The entity's own position is authoritative, so a move made elsewhere is taken up before this
    // frame's steps build on it.
    if (m_services.GetPointProperty(m_entity, tp::kPosition, x, y, z)) m_position = {x, y, z};
    if (m_changingLanes) {
        if (m_targetLane == m_lane) {
            m_changingLanes = false;
        } else {
            LaneChangeStep(dt);
        }
    }
    // Jumping is allowed from 0 downward; stopping near -10 keeps the timer from falling without
    // end.
    if (m_coolDownTimer > -10.0f) m_coolDownTimer -= dt;
    // Runs before the state's step, so that step sees the speed already moved toward its target.
    AnimationStep(dt);
    switch (m_state) {
        case kIdle:
            // The sequence for running follows in the next frame's AnimationStep.
            if (m_speed >= 0.01f) m_state = kRun;
            break;
        case kRun: RunStep(); break;
        case kJump: JumpStep(dt); break;
        // Applied after the target step, so a higher target cannot leave a wading runner above the
        // limit.
        case kWade: m_speed = std::min(m_speed, wadeLimit); break;
        default: break;
    }
    // Sounds once per Init, at the first sprint, and not before a speed range has been set.
    if (IsSprinting() && m_referenceTop > 0.0f && m_ostrichPending) {
        m_services.PostSoundEvent("Play_MST_orstrich");
        m_ostrichPending = false;
    }
    SpeedLook(dt);
    m_sinceLaneChange += dt;
}

void TQTrackFieldRunner::LaneChangeStep(float dt) {
    // A target lane of 6 or more cancels the change without moving the runner.
    if (m_targetLane >= 6) {
        m_changingLanes = false;
        return;
    }
    m_sinceLaneChange = 0.0f;
    const float step = sidewaysSpeed * dt;
    if (m_targetLane > m_lane) {
        // Assumes that higher lanes have larger x. The min and max stop exactly on the target,
        // from 18 with a step of 3 to 20 rather than 21, which is what lets the equality test
        // below succeed.
        m_position.x = std::min(m_position.x + step, m_laneTarget.x);
    } else {
        m_position.x = std::max(m_position.x - step, m_laneTarget.x);
    }
    WritePosition();
    for (Part ground : {kSlowGround, kFastGround, kSprintGround}) PlacePart(ground, 8.0f);
    PlacePart(kSprintStopDust, 0.0f);
    if (m_position.x == m_laneTarget.x) {
        m_services.PostSoundEvent("Play_MST_lane_change");
        // The runner counts as being in the old lane until it arrives.
        m_lane = m_targetLane;
        m_changingLanes = false;
    }
}

void TQTrackFieldRunner::AnimationStep(float dt) {
    if (m_state == kRun && m_speed < 0.01f) {
        m_speed = 0.0f;
        m_state = kIdle;
        PlayStateSequence();
    } else if (m_state == kRun) {
        const float v = m_speed;
        const char* chosen = kWalk;
        // Walking plays at normal rate at speed 10, running and sprinting at 20. Speed 15 walks at
        // 1.5 and speed 30 runs at 1.5, while speed 5 would give 0.5 and is raised to 0.75 below.
        float rate = v / 10.0f;
        if (v >= 0.9f * m_referenceTop) {
            chosen = kSprint;
            rate = v / 20.0f;
        } else if (v >= 20.0f) {
            chosen = kRunning;
            rate = v / 20.0f;
        } else {
            m_slowDownTimer -= dt;
            if (m_slowDownTimer < -1.0f) m_slowDownTimer = 0.0f;
            // Holds the stopping sequence while the timer, set to 1.5 below, runs out; after that
            // the dust is paused.
            if (m_slowDownTimer > 0.01f) {
                chosen = kSprintStop;
                rate = 1.0f;
            } else if (sprintStopEnabled) {
                m_services.PauseAnimation(m_parts[kSprintStopDust], true);
            }
        }
        rate = std::clamp(rate, 0.75f, 2.0f);
        // Dropping from a sprint straight to walking speed goes through the stopping sequence.
        // This sits after the clamp, which would otherwise raise the 0.3 rate to 0.75.
        if (m_playing == kSprint && sprintStopEnabled && std::strcmp(chosen, kWalk) == 0) {
            chosen = kSprintStop;
            rate = 0.3f;
            m_slowDownTimer = 1.5f;
            Show(kSprintStopDust, true);
            m_services.PauseAnimation(m_parts[kSprintStopDust], false);
        }
        // Keeps the sprint sequence for up to 0.5 after sprint speed was lost, so a speed wavering
        // around the threshold does not flip between the two. SpeedLook resets that timer.
        if (m_playing == kSprint && std::strcmp(chosen, kRunning) == 0 && m_sinceSprint <= 0.5f)
            chosen = kSprint;
        // The actor is asked again only for a new sequence or rate.
        if (m_playing != chosen || std::fabs(rate - m_playingRate) > 0.05f) {
            m_playing = chosen;
            m_playingRate = rate;
            m_services.PlaySequence(m_entity, chosen, rate);
        }
    } else if (m_state == kWade) {
        // A standing wader shows the idle sequence but stays in the wade state, so moving on
        // resumes wading.
        if (m_speed < 0.01f) {
            m_speed = 0.0f;
            if (m_playing != kIdleSequence) Play(kIdleSequence, 1.0f);
        } else {
            const float rate = std::max(1.0f, m_speed / 20.0f);
            if (m_playing != kWadeSequence || std::fabs(rate - m_playingRate) > 0.05f) Play(kWadeSequence, rate);
        }
    }
    // The speed follows its target; the step is not cut at the target.
    if (m_target >= 0.0f && std::fabs(m_target - m_speed) < 0.01f) m_target = -1.0f;
    if (m_target >= 0.0f) {
        const float step = acceleration * dt;
        // With a step of 0.3, speed 9.8 and target 10 the result is 10.1, and the next frame steps
        // back down.
        m_speed += m_target > m_speed ? step : -step;
        m_speed = std::clamp(m_speed, m_minimum, m_maximum);
    }
}

// AnimationStep tests the speed before it applies the target, so a runner slowed to a halt in this
// same frame is caught here.
void TQTrackFieldRunner::RunStep() {
    if (m_speed < 0.01f) {
        m_speed = 0.0f;
        m_state = kIdle;
        PlayStateSequence();
    }
}

void TQTrackFieldRunner::JumpStep(float dt) {
    const float v = std::clamp(m_speed, testMin, std::max(testMin, testMax));
    const float before = m_jumpClock;
    // The clock runs with the square of the speed, so faster jumps are shorter. With testMid 20,
    // speed 20 takes 1 second for the 20 units and speed 40 only 0.25. testMid must not be zero.
    m_jumpClock += v * v * dt / testMid;
    // Testing for the crossing shows the apex flash once, even when a frame steps over 10.
    if (before <= 10.0f && m_jumpClock > 10.0f) {
        PlacePart(kJumpApex, 8.0f);
        Show(kJumpApex, true);
        m_services.RestartAnimation(m_parts[kJumpApex]);
    }
    m_position.z = m_jumpStart.z + JumpHeight(m_jumpClock);
    WritePosition();
    if (m_jumpClock <= 20.0f) return;
    m_coolDownTimer = jumpCoolDown;
    PlacePart(kJumpDust, 2.0f);
    Show(kJumpDust, true);
    m_position.z = m_jumpStart.z;
    WritePosition();
    m_jumpStart = {};
    // Gives back the speed borrowed in Jump; if nothing remains, the runner stands still.
    m_speed -= m_jumpBonus;
    m_jumpBonus = 0.0f;
    if (m_speed <= 0.0f) {
        m_speed = 0.0f;
        m_state = kIdle;
        PlayStateSequence();
    } else {
        // AnimationStep finds the jump sequence still recorded as playing and replaces it in the
        // next frame.
        m_state = m_wading ? kWade : kRun;
    }
}

// Picks ground effect and head by share of the reference top. With a top of 40, sprint starts at
// 36 and fast at 20; anything slower counts as slow down to 0.01.
void TQTrackFieldRunner::SpeedLook(float dt) {
    m_sinceSprint += dt;
    const float v = m_speed, top = m_referenceTop;
    if (m_state == kCelebrate) {
        for (size_t i = 0; i < kPartCount; ++i)
            if (i >= kSlowGround) Show(Part(i), false);
        Show(m_celebrateWithJump ? kStandHead : kCelebrateHead, true);
    } else if (v >= 0.9f * top) {
        m_sinceSprint = 0.0f;
        Show(kSprintGround, true);
        Show(kSprintHead, true);
        for (Part p : {kFastGround, kSlowGround, kFastHead, kSlowHead, kStandHead}) Show(p, false);
    } else if (v >= 0.5f * top) {
        Show(kFastHead, true);
        for (Part p : {kSlowHead, kSprintHead, kSlowGround, kStandHead}) Show(p, false);
        // The sprint ground lingers for 0.5 after a sprint before the fast one replaces it, in
        // step with the sequence hold in AnimationStep.
        if (m_sinceSprint > 0.5f) {
            Show(kSprintGround, false);
            Show(kFastGround, true);
        }
    } else if (v >= 0.01f) {
        Show(kSlowGround, true);
        Show(kSlowHead, true);
        for (Part p : {kFastGround, kSprintGround, kFastHead, kSprintHead, kStandHead}) Show(p, false);
    } else {
        for (Part p : {kSlowGround, kFastGround, kSprintGround, kSlowHead, kFastHead, kSprintHead})
            Show(p, false);
        Show(kStandHead, true);
    }
    // The dust belongs to the track, so it drifts backward at running speed while the runner keeps
    // its y.
    if (m_partShown[kJumpDust]) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (m_services.GetPointProperty(m_parts[kJumpDust], tp::kPosition, x, y, z))
            m_services.SetPointProperty(m_parts[kJumpDust], tp::kPosition, x,
                                        y + (m_facingBack ? v : -v) * dt, z);
    }
    m_waves.Update(dt);
}

// Detaches only what Init managed to attach and clears the flags, so a second call does nothing.
void TQTrackFieldRunner::DetachHeads() {
    for (size_t k = 0; k < m_headAttached.size(); ++k) {
        if (m_headAttached[k]) m_services.DetachEntityFromNode(m_entity, kHeadNode, m_parts[kStandHead + k]);
        m_headAttached[k] = false;
    }
}

// Leaves the heads and the trip effect as they are.
void TQTrackFieldRunner::HideParts() {
    for (Part p : {kSlowGround, kFastGround, kSprintGround, kSprintStopDust, kJumpDust, kJumpApex})
        Show(p, false);
}

void TQTrackFieldRunner::Shutdown() {
    // Listeners go first, and their flags are cleared so that the destructor does not withdraw
    // them again.
    if (m_listeningToTrip) m_services.ListenForSequenceEnd(m_entity, kTripSequence, nullptr);
    m_listeningToTrip = false;
    if (m_listeningToLeap) m_services.ListenForTextKey(m_entity, kJumpCelebration, "start", nullptr);
    m_listeningToLeap = false;
    m_facingBack = false;
    m_speed = 0.0f;
    m_target = -1.0f;
    m_state = kIdle;
    m_changingLanes = false;
    m_wading = false;
    m_services.SetEntityVisible(m_entity, false);
    for (size_t i = 0; i < kPartCount; ++i) Show(Part(i), false);
    // m_entity and m_parts are kept until now because detaching needs both.
    DetachHeads();
    m_waves.Clear();
}
