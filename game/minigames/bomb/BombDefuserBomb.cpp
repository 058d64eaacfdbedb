// The bomb of the bomb defuser: parts, level sequence, wires and rings,
// clock display, balls and alarm.
#include "game/minigames/bomb/BombDefuserBomb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tov/Math/Random.h"

namespace {

// Runs the bomb through each level as a state machine that two sources drive: Update with its
// timers, and OnSequenceEnd when an animation finishes. StartLevel adds one challenge to a growing
// list. Level 1 shows it through the timed demonstration, later levels replay the list during
// rotation cycles, and both then meet in states 3 and 4, where the gate opens. State 5 is play,
// with clock, balls and alarm running, and CutWire moves to state 6 on the last challenge. Setup
// must come before all this, and the demonstration timers live in the shared
// BombDefuser_ProcessState.
constexpr const char* kOpenStart = "BombDefuser_B3_Open_Start";
constexpr const char* kOpen = "BombDefuser_B3_Open";
constexpr const char* kOpenEnd = "BombDefuser_B3_Open_End";
constexpr const char* kClose = "BombDefuser_B3_Close";
constexpr const char* kFloating = "BombDefuser_B3_Floating_01";
constexpr const char* kRotateStart = "BombDefuser_B3_RotateX_Start";
constexpr const char* kRotateCycle = "BombDefuser_B3_RotateX_Cycle";
constexpr const char* kRotateEnd = "BombDefuser_B3_RotateX_End";
constexpr const char* kShaking = "BombDefuser_B3_Shaking_01";
constexpr const char* kRingsSequence = "Rings";
constexpr const char* kBall1 = "Sphere04:11";
constexpr const char* kBall2 = "Sphere05:11";
constexpr const char* kTargetRing = "Torus_id02:2";
constexpr const char* kMarkerNode = "Editable Poly";
constexpr const char* kWireNode = "Editable Mesh";
// Indexed by display position, in the order ClockDigits returns: tens and units of seconds, then
// tenths and hundredths. N6, between the two pairs, carries the colon.
constexpr std::array<const char*, 4> kDigitNodes = {"N4", "N5", "N7", "N8"};
// The order must match the first index of m_wires, since CreateWires uses one counter for both.
constexpr std::array<const char*, 3> kWireProperties = {"mStringWire%d", "mStringWireOver%d",
                                                       "mStringWireSpawn%d"};
// The demonstration's pace at level 1; higher levels go faster.
constexpr float kDemonstrationPace = 1.967f;
// Compared with the time left on the clock, while kExplosionTime is compared with the time gone
// since the explosion began.
constexpr float kShakeTime = 2.4f;
constexpr float kExplosionTime = 2.4f;

std::string Format(const char* pattern, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Each pair owns two nodes in a row: pair 0 runs from D01 to D02, pair 5 from D11 to D12.
std::string WireStart(int32_t pair) { return Format("D%02d", 2 * pair + 1); }
std::string WireEnd(int32_t pair) { return Format("D%02d", 2 * pair + 2); }
// The node numbers are shifted by one and wrap: ring 0 is node 1, ring 4 is node 5 and ring 5 is
// node 0.
std::string RingNode(int32_t ring) { return Format("Torus_id01:%d", ring < 5 ? ring + 1 : 0); }

BombPoint Plus(const BombPoint& a, const BombPoint& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
BombPoint Minus(const BombPoint& a, const BombPoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
BombPoint Times(const BombPoint& a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// The frame's step carries the value over the mark.
bool Crosses(float value, float mark, float dt) { return value <= mark && mark < value + dt; }

}  // namespace

namespace bomb_defuser {

BombColour StringColour(int32_t slot) {
    static constexpr std::array<std::array<float, 3>, 6> kColours = {{
        {223.0f, 0.0f, 35.0f},
        {249.0f, 216.0f, 0.0f},
        {0.0f, 110.0f, 235.0f},
        {238.0f, 110.0f, 0.0f},
        {23.0f, 232.0f, 23.0f},
        {163.0f, 0.0f, 255.0f},
    }};
    // A slot outside 0..5 gets the default colour instead of reading past the table.
    if (slot < 0 || slot >= 6) return BombColour{};
    const auto& c = kColours[size_t(slot)];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f};
}

std::array<int32_t, 4> ClockDigits(float time) {
    // NaN reads as 0; the display has two digits of seconds.
    const float t = std::isnan(time) ? 0.0f : std::clamp(time, 0.0f, 99.99f);
    // The clamp bounds this to 0..99. For 73.456 the whole part is 73 and the hundredths are 45,
    // which gives the digits 7, 3, 4, 5.
    const int32_t whole = int32_t(std::floor(t));
    // A thousandth of slack: 9.98 stored as 9.97999 still shows 98 hundredths.
    const int32_t hundredths = std::min(99, int32_t((t - float(whole)) * 100.0f + 1e-3f));
    return {whole / 10, whole % 10, hundredths / 10, hundredths % 10};
}

// Strings count from 0 in the code and from 1 in the event names: string 0 at fret 7 gives
// "Play_Harmo_s1_f7".
std::string HarmonicEvent(int32_t string, int32_t fret) {
    char text[48];
    std::snprintf(text, sizeof text, "Play_Harmo_s%d_f%d", string + 1, fret);
    return text;
}

}  // namespace bomb_defuser

// One instance serves every bomb. It is created on the first call and keeps its timers and its
// measured hide time between levels.
BombDefuser_ProcessState& BombDefuser_ProcessState::Get() {
    static BombDefuser_ProcessState state;
    return state;
}

// Call this before Setup, because CreateWires picks the node pairs from these two values. The
// clamp keeps every loop over m_stringCount inside the arrays of kSlots entries.
void BombDefuser_Bomb::SetInstrument(int32_t stringCount, bool mirrored) {
    m_stringCount = std::clamp(stringCount, 1, bomb_defuser::kSlots);
    m_mirrored = mirrored;
}

int32_t BombDefuser_Bomb::NodePair(int32_t slot) const {
    // With four strings mirrored, slot 0 uses pair 3 and slot 3 uses pair 0.
    return m_mirrored ? m_stringCount - 1 - slot : slot;
}

void BombDefuser_Bomb::Prepare(MinigameEntityId entity) {
    m_world.SetPosition(entity, {});
    Show(entity, false);
    Restart(entity);
}

// The null sequence stands for the actor's unnamed one; the wires are restarted and listened to
// this way, and their end arrives in OnSequenceEnd with an empty name.
void BombDefuser_Bomb::Restart(MinigameEntityId entity) {
    m_world.ResetActor(entity);
    m_world.SetTargetSequence(entity, nullptr);
}

// ---- Setup and teardown.

void BombDefuser_Bomb::Setup(const BombPoint& position, MinigameEntityId bomb) {
    m_position = position;
    m_bomb = bomb;
    if (m_bomb != kNoMinigameEntity) {
        m_world.SetPosition(m_bomb, position);
        m_world.SetDirection(m_bomb, {});
        Show(m_bomb, false);
        m_world.ResetActor(m_bomb);
        m_world.SetTargetSequence(m_bomb, kOpenStart);
    }
    m_stateTimer = m_pauseTimer = m_gateTimer = m_explosionTimer = 0.0f;
    m_level = 1;
    m_harmonicFret = 0;
    m_demonstrationDone = m_explosionPending = m_exploded = false;
    m_demonstrationActive = false;
    m_demonstrationIndex = m_demonstrationStep = 0;
    m_alarmCount = 0;
    m_challengeCount = 0;
    m_state = 0;
    // The display and the wires attach themselves to nodes of m_bomb, so the bomb must be stored
    // before they are made.
    CreateTimerDisplay();
    CreateWires();
    // Goes over all kSlots rings, not just m_stringCount, so rings beyond the instrument's strings
    // are hidden as well.
    for (int32_t ring = 0; ring < bomb_defuser::kSlots; ++ring) SetRing(ring, -1);
    ShowFretMarker(-1);
    m_fretMarker = m_world.NamedEntityProperty(m_bomb, "mFret7KFM");
    if (m_fretMarker != kNoMinigameEntity) {
        Show(m_fretMarker, false);
        m_world.Attach(m_bomb, "FretAttachNode", m_fretMarker);
        Restart(m_fretMarker);
        m_world.ApplyColourizeMaterial(m_fretMarker, kMarkerNode);
    }
    // The rest positions are read on the first setup only. StepBalls moves these same nodes later,
    // and a second reading could take a moved ball for its rest position.
    if (m_firstSetup) {
        BombPoint world1, world2;
        m_world.NodeLocalPosition(m_bomb, kBall1, m_ballRest[0]);
        m_world.NodeLocalPosition(m_bomb, kBall2, m_ballRest[1]);
        m_world.NodeWorldPosition(m_bomb, kBall1, world1);
        m_world.NodeWorldPosition(m_bomb, kBall2, world2);
        // Half the way from ball 1 to ball 2. Added to ball 1's rest position it gives the meeting
        // point, and m_anchor is that point moved back by 1 along x.
        m_halfSpan = Times(Minus(world2, world1), 0.5f);
        m_anchor = Plus(m_ballRest[0], m_halfSpan);
        m_anchor.x -= 1.0f;
    }
    // Comes after the measurement, because the third alarm effect and the gate effect are placed
    // relative to m_anchor.
    CreateParts();
    m_firstSetup = false;
}

void BombDefuser_Bomb::ShowBomb() {
    Show(m_bomb, true);
    m_world.SetDirection(m_bomb, {});
    m_zoomRequest = 0;
    m_state = 0;
}

// Parts that are spawned or attached here are made only while their id is empty, so a repeated
// Setup doesn't produce a second copy. The flares are plain lookups and are read again each time.
void BombDefuser_Bomb::CreateParts() {
    using namespace bomb_defuser;
    if (m_cutEffect == kNoMinigameEntity) {
        m_cutEffect = m_world.SpawnFlatModel(kCutEffectModel);
        m_world.SetPosition(m_cutEffect, {});
        m_world.SetDirection(m_cutEffect, {0.0f, 0.0f, 90.0f});
        Restart(m_cutEffect);
    }
    const std::array<const char*, 2> ballNodes = {"Sphere04", "Sphere05"};
    for (size_t ball = 0; ball < 2; ++ball) {
        if (m_alarmEffects[ball] != kNoMinigameEntity) continue;
        m_alarmEffects[ball] = m_world.SpawnFlatModel(kBallAlarmModel);
        Prepare(m_alarmEffects[ball]);
        m_world.Attach(m_bomb, ballNodes[ball], m_alarmEffects[ball]);
    }
    if (m_alarmEffects[2] == kNoMinigameEntity) {
        m_alarmEffects[2] = m_world.SpawnFlatModel(kAlarmEffectModel);
        Prepare(m_alarmEffects[2]);
        m_world.Attach(m_bomb, "Sphere04", m_alarmEffects[2]);
        // This effect belongs to the meeting point rather than to one ball, so StepBalls leaves it
        // in place and moves only the first two.
        m_world.SetPosition(m_alarmEffects[2], Plus(m_anchor, {3.0f, 0.0f, 0.0f}));
    }
    if (m_gateEffect == kNoMinigameEntity) {
        m_gateEffect = m_world.EntityProperty(m_bomb, kGateEffectProperty);
        m_world.SetPosition(m_gateEffect, {});
        Show(m_gateEffect, false);
        m_world.Attach(m_bomb, "Sphere04", m_gateEffect);
        m_world.SetPosition(m_gateEffect, Plus(m_anchor, {1.5f, 0.0f, 0.0f}));
        Restart(m_gateEffect);
    }
    if (m_extra == kNoMinigameEntity) {
        m_extra = m_world.SpawnFlatModel(kExtraModel);
        if (m_extra != kNoMinigameEntity) {
            m_world.Attach(m_bomb, "D13", m_extra);
            Show(m_extra, false);
        }
    }
    if (m_rings == kNoMinigameEntity) {
        m_rings = m_world.SpawnFlatModel(kRingsModel);
        if (m_rings != kNoMinigameEntity) {
            m_world.Attach(m_bomb, "Dummy01", m_rings);
            Prepare(m_rings);
        }
    }
    for (int32_t i = 0; i < kSlots; ++i) {
        m_flares[size_t(i)] = m_world.NamedEntityProperty(m_bomb, Format("mFlareEffect%d", i).c_str());
    }
}

// The parts go first and the bomb last, since every Detach needs m_bomb and its node. A second
// call finds the ids empty and does no further work on the bomb.
void BombDefuser_Bomb::Teardown() {
    DestroyTimerDisplay();
    DetachWires();
    DestroyParts();
    if (m_bomb != kNoMinigameEntity) {
        // These are all the bomb sequences that the level flow listens to; one left on could still
        // report its end after the teardown.
        for (const char* sequence :
             {kFloating, kOpen, kClose, kRotateStart, kRotateCycle, kRotateEnd}) {
            m_world.ListenForEnd(m_bomb, sequence, false);
        }
    }
    if (m_fretMarker != kNoMinigameEntity) {
        Show(m_fretMarker, false);
        m_world.Detach(m_bomb, "FretAttachNode", m_fretMarker);
        m_fretMarker = kNoMinigameEntity;
    }
    if (m_bomb != kNoMinigameEntity) {
        Show(m_bomb, false);
        m_world.ResetActor(m_bomb);
        m_bomb = kNoMinigameEntity;
        m_zoomRequest = -1;
    }
}

void BombDefuser_Bomb::DestroyParts() {
    if (m_cutEffect != kNoMinigameEntity) {
        Show(m_cutEffect, false);
        m_world.Despawn(m_cutEffect);
        m_cutEffect = kNoMinigameEntity;
    }
    // Must name the same nodes as the Attach calls in CreateParts; the third effect shares
    // Sphere04 with the first.
    const std::array<const char*, 3> alarmNodes = {"Sphere04", "Sphere05", "Sphere04"};
    for (size_t i = 0; i < m_alarmEffects.size(); ++i) {
        if (m_alarmEffects[i] == kNoMinigameEntity) continue;
        m_world.Detach(m_bomb, alarmNodes[i], m_alarmEffects[i]);
        Show(m_alarmEffects[i], false);
        m_world.Despawn(m_alarmEffects[i]);
        m_alarmEffects[i] = kNoMinigameEntity;
    }
    if (m_extra != kNoMinigameEntity) {
        m_world.Detach(m_bomb, "D13", m_extra);
        Show(m_extra, false);
        m_world.Despawn(m_extra);
        m_extra = kNoMinigameEntity;
    }
    if (m_gateEffect != kNoMinigameEntity) {
        // The gate effect belongs to the bomb model: hidden, not returned.
        m_world.Detach(m_bomb, "Sphere04", m_gateEffect);
        Show(m_gateEffect, false);
        m_gateEffect = kNoMinigameEntity;
    }
    if (m_rings != kNoMinigameEntity) {
        m_world.ListenForEnd(m_rings, kRingsSequence, false);
        m_world.Detach(m_bomb, "Dummy01", m_rings);
        Show(m_rings, false);
        m_world.Despawn(m_rings);
        m_rings = kNoMinigameEntity;
    }
    // The flares were read from the bomb's properties and not spawned, so they are hidden and
    // forgotten without a Despawn.
    for (MinigameEntityId& flare : m_flares) {
        Show(flare, false);
        flare = kNoMinigameEntity;
    }
}

// ---- Level sequence.

void BombDefuser_Bomb::ResetLevelFields() {
    // Zero progress matches the balls at rest, which is where ResetVisuals puts them. The two are
    // called together, so the next StepBalls starts from a true picture.
    m_progress = m_previousProgress = 0.0f;
    m_markerTimer = m_stateTimer = m_pauseTimer = m_gateTimer = m_explosionTimer = 0.0f;
    m_demonstrationDone = m_explosionPending = m_exploded = false;
    m_demonstrationActive = false;
    m_demonstrationIndex = m_demonstrationStep = 0;
    m_alarmCount = 0;
}

void BombDefuser_Bomb::StartLevel(const BombDefuser_BombLevel& bomb, int32_t level) {
    m_level = std::max(1, level);
    // No challenge is current yet, and CutWire does nothing while the index is negative.
    m_challengeIndex = -1;
    m_harmonicFret = bomb.harmonicFret;
    m_timeLimit = m_timeLeft = m_previousTimeLeft = bomb.time;
    m_timeChanged = true;
    // Only level 1 resets at once. Later levels keep the old picture while the bomb closes and
    // turns, and reset when the last rotation sequence ends. The time is set above because
    // ResetVisuals draws the digits from it.
    if (m_level == 1) {
        ResetLevelFields();
        ResetVisuals();
    }
    AddChallenge();
    m_state = 0;
}

void BombDefuser_Bomb::AddChallenge() {
    // The list restarts at level 1 and otherwise gains one entry per level, so level 3 replays the
    // first two challenges and adds a third. Each entry keeps the fret it was created with.
    if (m_level == 1) m_challenges.clear();
    const int32_t n = m_stringCount;
    int32_t r = 0;
    if (m_challenges.empty() || m_level == 1) {
        r = n > 1 ? tov::CRand() % n : 0;
    } else if (n > 1) {
        // Never the same string twice in a row, and never string 0 after 4.
        const int32_t last = m_challenges.back().string;
        do {
            // With five strings and 4 as the last one, 1, 2 and 3 remain to choose from. With two
            // strings the loop can only alternate between them.
            r = tov::CRand() % n;
        } while (r == last || (last == 4 && r == 0));
    }
    m_challenges.push_back({r, m_harmonicFret});
    m_challengeCount = int32_t(m_challenges.size());
}

// States 5 and 6 must be entered through here, since they also ask for a zoom: 1 when play starts
// and -1 when the level is solved. The other states are set directly.
void BombDefuser_Bomb::EnterState(int32_t state) {
    m_state = state;
    if (state == 5) m_zoomRequest = 1;
    if (state == 6) m_zoomRequest = -1;
}

void BombDefuser_Bomb::Update(float dt) {
    if (m_state == 5) {
        const float t = m_timeLeft;
        // True in the frame in which the clock passes the mark: with 2.39 s left and a step of
        // 0.016, the previous value was 2.406. This assumes the clock fell by dt since the last
        // frame.
        if (t <= kShakeTime && t + dt >= kShakeTime) {
            m_world.ActivateSequence(m_bomb, kShaking);
            m_world.PostSound("Play_Bomb_explo_3");
        }
        if (m_explosionPending) {
            const float e = m_explosionTimer;
            // The same shake starts again for an explosion caused by the alarm, as its own timer
            // leaves zero. With a step of 0.016 that is the first frame.
            if (e <= 0.01f && e + dt >= 0.01f) {
                m_world.ActivateSequence(m_bomb, kShaking);
                m_world.PostSound("Play_Bomb_explo_3");
            }
            // m_exploded goes up only after the full 2.4 s, so a correct cut before then can still
            // call the explosion off.
            if (e >= kExplosionTime) {
                m_explosionTimer = 0.0f;
                m_explosionPending = false;
                m_exploded = true;
            } else {
                m_explosionTimer += dt;
            }
        }
        UpdateTimerDisplay();
        StepBalls();
    }
    StepState(dt);
}

void BombDefuser_Bomb::StepState(float dt) {
    BombDefuser_ProcessState& shared = BombDefuser_ProcessState::Get();
    switch (m_state) {
    case 0:
        m_state = 1;
        break;
    case 1:
        // Level 1 goes straight on to its demonstration. Higher levels leave this state through
        // OnSequenceEnd: the end of the floating sequence starts the closing, and the end of the
        // closing sets state 2.
        if (m_level == 1) {
            m_state = 2;
            m_stateTimer = 0.0f;
        } else {
            m_world.SetSequenceFrequency(m_bomb, kFloating, 5.0f);
            m_world.ListenForEnd(m_bomb, kFloating, true);
        }
        break;
    case 2:
        if (m_level == 1) {
            // The first second of the state passes with nothing shown, then the demonstration
            // steps on every frame until it reports that it is done.
            if (m_stateTimer > 1.0f && !m_demonstrationDone) DemonstrationStep(dt);
            if (m_demonstrationDone) {
                m_pauseTimer = 0.0f;
                m_world.ResetActor(m_bomb);
                m_world.SetTargetSequence(m_bomb, kFloating);
                m_state = 3;
            }
            m_stateTimer += dt;
        } else {
            shared.cycleDuration = m_world.SequenceDuration(m_bomb, kRotateCycle);
            if (!shared.spinHideTimeKnown) {
                // The challenge disappears after 80 percent of a rotation cycle; a cycle of 2 s
                // hides it at 1.6 s. The value is worked out once and then kept in the shared
                // state.
                shared.spinHideTime = 0.8f * shared.cycleDuration;
                shared.spinHideTimeKnown = true;
            }
            // m_markerTimer restarts from zero whenever ShowFretMarker shows a marker, so the hide
            // time counts from each challenge and not from the start of the state.
            if (Crosses(m_markerTimer, shared.spinHideTime, dt)) HideChallenge();
            m_markerTimer += dt;
            m_stateTimer += dt;
        }
        break;
    case 3:
        m_pauseTimer += dt;
        // Both the demonstration and the rotation arrive here, with m_pauseTimer set to zero by
        // whoever set the state.
        if (m_pauseTimer >= 0.05f) {
            m_state = 4;
            m_gateTimer = 0.0f;
        }
        break;
    case 4:
        // The timer keeps running past 0.1, so the gate opens once. The state then waits for the
        // end of the opening sequence, which starts play through EnterState(5).
        if (Crosses(m_gateTimer, 0.1f, dt)) {
            m_world.PostSound("Play_Bomb_gate");
            m_world.ActivateSequence(m_bomb, kOpen);
            m_world.ListenForEnd(m_bomb, kOpen, true);
            PlaceWires(false, true);
            SetWiresColourEffect(true);
            Show(m_gateEffect, true);
            Show(m_fretMarker, false);
        }
        m_gateTimer += dt;
        break;
    // States 5 and 6 have no step of their own: Update does the work of play, and CutWire ends it.
    default:
        break;
    }
}

// Two timers run side by side: the interval spaces the challenges, and the step timer divides the
// showing of one. At level 1 the interval is 1.967 s. With six strings the showing takes about
// 0.98 s of it, and the rest is a pause.
void BombDefuser_Bomb::DemonstrationStep(float dt) {
    BombDefuser_ProcessState& shared = BombDefuser_ProcessState::Get();
    if (shared.demonstrationInterval > 0.0f) {
        shared.demonstrationInterval -= dt;
    } else if (!m_demonstrationActive) {
        // Reached only after the last interval has run out, so the final challenge gets its pause
        // too before the demonstration counts as done.
        if (m_demonstrationIndex >= 1 && m_demonstrationIndex >= m_challengeCount) {
            m_demonstrationIndex = 0;
            shared.demonstrationInterval = 0.0f;
            m_demonstrationDone = true;
            return;
        }
        if (m_demonstrationIndex < m_challengeCount) {
            shared.demonstrationInterval = kDemonstrationPace / float(m_level);
            m_demonstrationActive = true;
        }
    }
    // Not part of the chain above: an active challenge goes on stepping while the interval counts
    // down.
    if (!m_demonstrationActive) return;
    if (shared.demonstrationStepTimer > 0.0f) {
        shared.demonstrationStepTimer -= dt;
    } else {
        DemonstrationSubstep();
    }
}

void BombDefuser_Bomb::DemonstrationSubstep() {
    BombDefuser_ProcessState& shared = BombDefuser_ProcessState::Get();
    int32_t& c = m_demonstrationStep;
    if (c >= 1) {
        // The challenge appears at step 0 and sounds at step 3, about half a second later at level
        // 1. The index moves on here, so the sound must be posted before it.
        if (c == 3 && m_demonstrationIndex < m_challengeCount) {
            const BombDefuser_Challenge& challenge = m_challenges[size_t(m_demonstrationIndex)];
            m_world.PostSound(bomb_defuser::HarmonicEvent(challenge.string, challenge.fret).c_str());
            ++m_demonstrationIndex;
        }
        // Checked after the sound, because with three strings both fall in the same call and the
        // note would otherwise be lost.
        if (c >= m_stringCount) {
            shared.demonstrationStepTimer = 0.0f;
            c = 0;
            m_demonstrationActive = false;
            HideChallenge();
            return;
        }
    }
    if (c == 0 && m_demonstrationIndex < m_challengeCount) {
        ShowChallenge(m_challenges[size_t(m_demonstrationIndex)].string);
    }
    ++c;
    // One twelfth of the pace, about 0.164 s at level 1.
    shared.demonstrationStepTimer = kDemonstrationPace / float(m_level) / 12.0f;
}

void BombDefuser_Bomb::OnSequenceEnd(MinigameEntityId entity, const char* sequence) {
    if (entity == kNoMinigameEntity) return;
    // A null name becomes an empty string, which is how the end of a wire's unnamed sequence is
    // recognised further down.
    const std::string name = sequence != nullptr ? sequence : "";
    BombDefuser_ProcessState& shared = BombDefuser_ProcessState::Get();
    auto showChallenge = [this](int32_t index) {
        // An index outside the list shows nothing and plays nothing.
        if (index < 0 || index >= m_challengeCount) return;
        const BombDefuser_Challenge& challenge = m_challenges[size_t(index)];
        ShowChallenge(challenge.string);
        m_world.PostSound(bomb_defuser::HarmonicEvent(challenge.string, challenge.fret).c_str());
    };
    if (entity == m_rings && name == kRingsSequence) {
        m_world.ListenForEnd(m_rings, kRingsSequence, false);
        Show(m_rings, false);
    }
    if (entity == m_bomb) {
        // The end of the opening starts play: from here on Update runs the clock display and the
        // balls.
        if (name == kOpen) {
            m_world.ListenForEnd(m_bomb, kOpen, false);
            EnterState(5);
        }
        if (name == kFloating) {
            // Once is enough: the floating loops on through the later states.
            m_world.ListenForEnd(m_bomb, kFloating, false);
            m_world.ResetActor(m_bomb);
            // The closing is activated while the end pose of the opening is the target, and its
            // own end then leads on to the rotation.
            m_world.SetTargetSequence(m_bomb, kOpenEnd);
            m_world.ActivateSequence(m_bomb, kClose);
            m_world.ListenForEnd(m_bomb, kClose, true);
            m_world.PostSound("Play_Bomb_gate_close");
            m_demonstrationDone = false;
        }
        if (name == kClose) {
            m_world.ListenForEnd(m_bomb, kClose, false);
            m_world.ResetActor(m_bomb);
            m_world.SetTargetSequence(m_bomb, kRotateStart);
            m_world.PostSound("Play_Bomb_spin");
            m_world.ListenForEnd(m_bomb, kRotateStart, true);
            m_stateTimer = 0.0f;
            SetWiresColourEffect(false);
            m_state = 2;
        }
        if (name == kRotateStart) {
            m_world.ListenForEnd(m_bomb, kRotateStart, false);
            // The first challenge is shown before the cycles begin; each cycle's end then brings
            // the next one.
            showChallenge(0);
            m_world.ResetActor(m_bomb);
            m_world.SetTargetSequence(m_bomb, kRotateCycle);
            m_world.ListenForEnd(m_bomb, kRotateCycle, true);
        }
        if (name == kRotateCycle) {
            // With three challenges, the first two cycle ends show entries 1 and 2, and the third
            // hides the marker and starts the final turn. The counter returns to zero there, ready
            // for the next level.
            ++shared.cyclesShown;
            if (shared.cyclesShown < m_challengeCount) {
                showChallenge(shared.cyclesShown);
            } else {
                HideChallenge();
                shared.cyclesShown = 0;
                m_world.ListenForEnd(m_bomb, kRotateCycle, false);
                m_world.ResetActor(m_bomb);
                m_world.SetTargetSequence(m_bomb, kRotateEnd);
                m_world.ListenForEnd(m_bomb, kRotateEnd, true);
            }
        }
        if (name == kRotateEnd) {
            m_world.ListenForEnd(m_bomb, kRotateEnd, false);
            // The reset that StartLevel put off for levels above 1. It clears the timers and puts
            // the balls, wires and digits back before the gate opens again.
            ResetLevelFields();
            ResetVisuals();
            m_world.ResetActor(m_bomb);
            m_world.SetTargetSequence(m_bomb, kFloating);
            m_pauseTimer = 0.0f;
            m_state = 3;
        }
    }
    // Only the wires use the unnamed sequence, so a named end has nothing more to do here.
    if (!name.empty()) return;
    for (size_t slot = 0; slot < size_t(bomb_defuser::kSlots); ++slot) {
        const MinigameEntityId cut = m_wires[kCutWire][slot];
        const MinigameEntityId growing = m_wires[kGrowingWire][slot];
        // A cut wire plays out, then the growing one, then the plain wire returns. An empty slot
        // can't match by accident, because an empty entity was turned away at the top.
        if (entity == cut) {
            m_world.ListenForEnd(cut, nullptr, false);
            Show(cut, false);
            Show(growing, true);
            Restart(growing);
            m_world.ListenForEnd(growing, nullptr, true);
        } else if (entity == growing) {
            m_world.ListenForEnd(growing, nullptr, false);
            Show(growing, false);
            Show(m_wires[kPlainWire][slot], true);
            Restart(m_wires[kPlainWire][slot]);
        }
    }
}

// ---- Wires, rings and fret marker.

void BombDefuser_Bomb::CreateWires() {
    for (int32_t i = 0; i < m_stringCount; ++i) {
        const int32_t pair = NodePair(i);
        // Remembered per slot, so placing, cutting and detaching use the same nodes that the wires
        // were attached to here.
        m_wirePair[size_t(i)] = pair;
        const std::string start = WireStart(pair);
        for (size_t kind = 0; kind < kWireProperties.size(); ++kind) {
            MinigameEntityId& wire = m_wires[kind][size_t(i)];
            if (wire == kNoMinigameEntity) {
                wire = m_world.NamedEntityProperty(m_bomb, Format(kWireProperties[kind], i).c_str());
            }
            if (wire == kNoMinigameEntity) continue;
            Show(wire, false);
            m_world.Attach(m_bomb, start.c_str(), wire);
            // Keeps the wire far off until PlaceWires gives it its real position.
            m_world.SetPosition(wire, {0.0f, 0.0f, 10000.0f});
        }
        const MinigameEntityId plain = m_wires[kPlainWire][size_t(i)];
        m_world.ApplyColourizeMaterial(plain, kWireNode);
        // The colour follows the slot and not the node pair, so a string keeps its colour on a
        // mirrored instrument.
        m_world.SetNodeColour(plain, kWireNode, bomb_defuser::StringColour(i), true);
    }
}

void BombDefuser_Bomb::PlaceWires(bool allSix, bool show) {
    const int32_t n = allSix ? bomb_defuser::kSlots : m_stringCount;
    for (int32_t i = 0; i < n; ++i) {
        BombPoint a, b;
        const int32_t pair = m_wirePair[size_t(i)];
        m_world.NodeWorldPosition(m_bomb, WireStart(pair).c_str(), a);
        m_world.NodeWorldPosition(m_bomb, WireEnd(pair).c_str(), b);
        // The wire hangs from the start node, so half of the way to the end node is its offset to
        // the middle. For ends at (0, 0, 0) and (0, 10, 4) that is (0, 5, 2).
        const BombPoint half = Times(Minus(b, a), 0.5f);
        const MinigameEntityId plain = m_wires[kPlainWire][size_t(i)];
        Show(plain, show);
        if (show) {
            m_world.SetPosition(plain, half);
            Restart(plain);
        }
        // The cut and growing wires are placed even when nothing is shown, so they lie in the
        // right spot when CutWire and OnSequenceEnd bring them up.
        m_world.SetPosition(m_wires[kCutWire][size_t(i)], half);
        m_world.SetPosition(m_wires[kGrowingWire][size_t(i)], half);
    }
}

void BombDefuser_Bomb::SetWiresColourEffect(bool on) {
    for (int32_t i = 0; i < m_stringCount; ++i) {
        for (const auto& kind : m_wires) m_world.SetNodeColourEffect(kind[size_t(i)], kWireNode, on);
    }
}

void BombDefuser_Bomb::DetachWires() {
    // Covers every slot and not just m_stringCount, so wires made for an instrument with more
    // strings are released too.
    for (size_t slot = 0; slot < size_t(bomb_defuser::kSlots); ++slot) {
        const std::string start = WireStart(m_wirePair[slot]);
        for (size_t kind = 0; kind < m_wires.size(); ++kind) {
            MinigameEntityId& wire = m_wires[kind][slot];
            if (wire == kNoMinigameEntity) continue;
            if (kind != kPlainWire) m_world.ListenForEnd(wire, nullptr, false);
            m_world.Detach(m_bomb, start.c_str(), wire);
            Show(wire, false);
            // The wires come from the bomb's properties, so the id is dropped without a Despawn
            // and CreateWires looks it up again.
            wire = kNoMinigameEntity;
        }
    }
    // The challenges go with the wires; with a count of zero, CutWire returns at its first check.
    m_challenges.clear();
    m_challengeCount = 0;
}

// The ring picks the node and the slot picks the colour; a slot of -1 hides the ring. A bomb model
// without that node is left alone.
void BombDefuser_Bomb::SetRing(int32_t ring, int32_t slot) {
    const std::string node = RingNode(ring);
    if (!m_world.HasNode(m_bomb, node.c_str())) return;
    if (slot < 0 || slot > m_stringCount) {
        m_world.SetNodeDrawn(m_bomb, node.c_str(), false);
        return;
    }
    m_world.SetNodeDrawn(m_bomb, node.c_str(), true);
    m_world.SetNodeColour(m_bomb, node.c_str(), bomb_defuser::StringColour(slot), false);
    m_world.SetNodeColourEffect(m_bomb, node.c_str(), true);
}

void BombDefuser_Bomb::ShowFretMarker(int32_t slot) {
    if (!m_world.HasNode(m_bomb, kTargetRing)) return;
    if (slot < 0 || slot > m_stringCount) {
        m_world.SetNodeDrawn(m_bomb, kTargetRing, false);
        Show(m_fretMarker, false);
        return;
    }
    const BombColour colour = bomb_defuser::StringColour(slot);
    // Starts the count that hides the challenge during a rotation cycle; without the reset, the
    // second challenge would never pass the hide time.
    m_markerTimer = 0.0f;
    m_world.SetNodeDrawn(m_bomb, kTargetRing, true);
    if (m_fretMarker != kNoMinigameEntity) {
        m_world.SetNodeColour(m_fretMarker, kMarkerNode, colour, true);
        m_world.SetNodeColour(m_fretMarker, "Text02", colour, false);
        Show(m_fretMarker, true);
        Restart(m_fretMarker);
    }
    m_world.SetNodeColour(m_bomb, kTargetRing, colour, false);
    m_world.SetNodeColourEffect(m_bomb, kTargetRing, true);
}

void BombDefuser_Bomb::ShowChallenge(int32_t slot) {
    // Every ring takes the colour of the one string to be played, not a colour of its own.
    for (int32_t ring = 0; ring < m_stringCount; ++ring) SetRing(ring, slot);
    ShowFretMarker(slot);
}

void BombDefuser_Bomb::CutWire() {
    if (m_challengeIndex < 0 || m_challengeIndex >= m_challengeCount) return;
    const BombDefuser_Challenge challenge = m_challenges[size_t(m_challengeIndex)];
    const int32_t s = challenge.string;
    // On the last challenge the state leaves 5 at once, which stops the clock display, the balls
    // and any explosion countdown in Update.
    if (m_challengeIndex == m_challengeCount - 1) EnterState(6);
    // A correct cut wipes out earlier mistakes: the alarm count, its sounds and effects, and an
    // explosion that is pending but not finished.
    m_alarmCount = 0;
    m_world.PostSound("Stop_Bomb_aring");
    m_world.PostSound("Stop_Bomb_explo_3");
    m_world.DeactivateSequence(m_bomb, kShaking);
    for (MinigameEntityId effect : m_alarmEffects) Show(effect, false);
    m_explosionTimer = 0.0f;
    m_explosionPending = m_exploded = false;
    m_world.PostSound(bomb_defuser::HarmonicEvent(s, challenge.fret).c_str());
    // The state, the alarm and the note are already dealt with; only the visual part needs a valid
    // wire slot.
    if (s < 0 || s >= bomb_defuser::kSlots) return;

    // The cut lands further along the wire the higher the harmonic's fret.
    BombPoint a, b;
    const int32_t pair = m_wirePair[size_t(s)];
    m_world.NodeWorldPosition(m_bomb, WireStart(pair).c_str(), a);
    m_world.NodeWorldPosition(m_bomb, WireEnd(pair).c_str(), b);
    const int32_t f = challenge.fret;
    // The steps are fifths of the wire: fret 7 cuts at 0.4 of its length, fret 9 at 0.6, fret 12
    // at 0.8 and any other fret at 0.2.
    const float k = f == 7 ? 2.0f : f == 9 ? 3.0f : f == 12 ? 4.0f : 1.0f;
    m_cutPoint = Plus(a, Times(Minus(b, a), 0.2f * k));
    Show(m_cutEffect, true);
    m_world.SetPosition(m_cutEffect, m_cutPoint);
    m_world.ResetActor(m_cutEffect);
    m_world.SetTargetSequence(m_cutEffect, "cut");

    Show(m_rings, true);
    Restart(m_rings);
    m_world.ListenForEnd(m_rings, kRingsSequence, true);
    const BombColour colour = bomb_defuser::StringColour(s);
    for (int32_t ring = 0; ring < m_stringCount; ++ring) {
        // The rings model is numbered straight from 0, unlike the bomb's own rings, so RingNode
        // would colour the wrong ones here.
        const std::string node = Format("Torus_id01:%d", ring);
        m_world.SetNodeColour(m_rings, node.c_str(), colour, false);
        m_world.SetNodeColourEffect(m_rings, node.c_str(), true);
    }
    const MinigameEntityId flare = m_flares[size_t(s)];
    Show(flare, true);
    m_world.SetPosition(flare, m_position);
    Restart(flare);

    Show(m_wires[kPlainWire][size_t(s)], false);
    const MinigameEntityId cut = m_wires[kCutWire][size_t(s)];
    Show(cut, true);
    Restart(cut);
    // The rest of the swap happens in OnSequenceEnd, which replaces the cut wire with the growing
    // one and then with the plain one.
    m_world.ListenForEnd(cut, nullptr, true);
}

// ---- Clock display, balls and alarm.

void BombDefuser_Bomb::SetTimeLeft(float seconds) {
    if (seconds != m_timeLeft) {
        // The old value tells UpdateTimerDisplay which digits to hide. Each change therefore needs
        // a display update before the next one, or a digit from the skipped value stays visible.
        m_previousTimeLeft = m_timeLeft;
        m_timeLeft = seconds;
        m_timeChanged = true;
    } else {
        m_timeChanged = false;
    }
}

void BombDefuser_Bomb::CreateTimerDisplay() {
    if (m_colon == kNoMinigameEntity) {
        m_colon = m_world.SpawnModel("TQGame_BombDefuser_Colon");
        m_world.SetPosition(m_colon, {});
        m_world.Attach(m_bomb, "N6", m_colon);
    }
    for (int32_t position = 0; position < bomb_defuser::kDigitPositions; ++position) {
        for (int32_t digit = 0; digit < 10; ++digit) {
            // All ten digits exist at each of the four positions, 40 entities in all, and the
            // clock changes only their visibility. Position 2 and digit 7 is entry 27.
            MinigameEntityId& entity = m_digits[size_t(position * 10 + digit)];
            if (entity != kNoMinigameEntity) continue;
            entity = m_world.SpawnModel(Format("TQGame_BombDefuser_N%d", digit).c_str());
            m_world.SetPosition(entity, {});
            m_world.Attach(m_bomb, kDigitNodes[size_t(position)], entity);
        }
    }
}

void BombDefuser_Bomb::DestroyTimerDisplay() {
    if (m_colon != kNoMinigameEntity) {
        m_world.Detach(m_bomb, "N6", m_colon);
        Show(m_colon, false);
        m_world.Despawn(m_colon);
        m_colon = kNoMinigameEntity;
    }
    for (size_t i = 0; i < m_digits.size(); ++i) {
        if (m_digits[i] == kNoMinigameEntity) continue;
        // Dividing the index by 10 gives back the position: entry 27 hangs from the node of
        // position 2.
        m_world.Detach(m_bomb, kDigitNodes[i / 10], m_digits[i]);
        Show(m_digits[i], false);
        m_world.Despawn(m_digits[i]);
        m_digits[i] = kNoMinigameEntity;
    }
}

void BombDefuser_Bomb::UpdateTimerDisplay() {
    if (!m_timeChanged) return;
    Show(m_colon, true);
    const std::array<int32_t, 4> now = bomb_defuser::ClockDigits(m_timeLeft);
    const std::array<int32_t, 4> before = bomb_defuser::ClockDigits(m_previousTimeLeft);
    // Sounds when the whole seconds drop by exactly one, as from 10.02 to 9.98. A jump over
    // several seconds, or a clock that is set higher, stays silent.
    if (before[0] * 10 + before[1] - (now[0] * 10 + now[1]) == 1) {
        m_world.PostSound("Play_Bomb_alarm");
    }
    for (int32_t position = 0; position < bomb_defuser::kDigitPositions; ++position) {
        const MinigameEntityId shown = GetDigit(position, now[size_t(position)]);
        if (before[size_t(position)] == now[size_t(position)]) {
            // An unchanged digit may still be hidden, so it is checked too and not only the digits
            // that differ.
            if (!m_world.IsVisible(shown)) Show(shown, true);
        } else {
            Show(GetDigit(position, before[size_t(position)]), false);
            Show(shown, true);
        }
    }
}

void BombDefuser_Bomb::SetTimerColour(const BombColour& colour) {
    for (size_t i = 0; i < m_digits.size(); ++i) {
        // The coloured node is named after the digit itself, which is the index modulo 10.
        m_world.SetNodeColour(m_digits[i], Format("s%d", int32_t(i % 10)).c_str(), colour, false);
    }
    m_world.SetNodeColour(m_colon, "sd", colour, false);
}

void BombDefuser_Bomb::ResetVisuals() {
    for (size_t slot = 0; slot < size_t(bomb_defuser::kSlots); ++slot) {
        Show(m_wires[kPlainWire][slot], false);
    }
    m_world.SetNodeLocalPosition(m_bomb, kBall1, m_ballRest[0]);
    m_world.SetNodeLocalPosition(m_bomb, kBall2, m_ballRest[1]);
    // The colour is chosen from the time at the reset: below 10 s the display is red, otherwise it
    // has the default colour.
    SetTimerColour(m_timeLeft < 10.0f ? BombColour{1.0f, 0.0f, 0.0f, 1.0f} : BombColour{});
    const std::array<int32_t, 4> now = bomb_defuser::ClockDigits(m_timeLeft);
    for (int32_t position = 0; position < bomb_defuser::kDigitPositions; ++position) {
        for (int32_t digit = 0; digit < 10; ++digit) {
            // Leaves exactly one digit visible in each position, which UpdateTimerDisplay relies
            // on when it hides only the previous one.
            Show(GetDigit(position, digit), digit == now[size_t(position)]);
        }
    }
    for (int32_t ring = 0; ring < bomb_defuser::kSlots; ++ring) SetRing(ring, -1);
    ShowFretMarker(-1);
    for (MinigameEntityId effect : m_alarmEffects) Show(effect, false);
    Show(m_gateEffect, false);
    Show(m_rings, false);
}

void BombDefuser_Bomb::StepBalls() {
    m_previousProgress = m_progress;
    // A bomb without a time limit counts as run out.
    m_progress = m_timeLimit > 0.0f
                     ? std::clamp((m_timeLimit - m_timeLeft) / m_timeLimit, 0.0f, 1.0f)
                     : 1.0f;
    if (m_progress == m_previousProgress) return;
    if (!m_world.HasNode(m_bomb, kBall1) || !m_world.HasNode(m_bomb, kBall2)) return;
    const float r = m_world.NodeBoundRadius(m_bomb, kBall1);
    // The path is shortened along y by the radius less 0.1, so the balls meet at their surfaces
    // with a slight overlap. With a half span of 10 and a radius of 2, each travels 8.1 and the
    // centres end 3.8 apart.
    const BombPoint v = {m_halfSpan.x, m_halfSpan.y - r + 0.1f, m_halfSpan.z};
    const BombPoint ball1 = Plus(m_ballRest[0], Times(v, m_progress));
    const BombPoint ball2 = Minus(m_ballRest[1], Times(v, m_progress));
    m_world.SetNodeLocalPosition(m_bomb, kBall1, ball1);
    m_world.SetNodeLocalPosition(m_bomb, kBall2, ball2);
    // The two ball alarms are moved along with their balls, so they are in the right place when
    // RaiseAlarm shows them.
    m_world.SetPosition(m_alarmEffects[0], ball1);
    m_world.SetPosition(m_alarmEffects[1], ball2);
}

// The first call rings and shows the effects, the second starts the explosion countdown that
// Update runs, and further calls only raise the count. CutWire sets it back to zero.
void BombDefuser_Bomb::RaiseAlarm() {
    ++m_alarmCount;
    if (m_alarmCount == 1) {
        m_world.PostSound("Play_Bomb_aring");
        for (MinigameEntityId effect : m_alarmEffects) Show(effect, true);
    } else if (m_alarmCount == 2) {
        m_explosionPending = true;
    }
}
