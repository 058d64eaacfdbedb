// The baseball game's batter figures.
#include "game/minigames/baseball/BaseballRunner.h"

#include <algorithm>

#include "tov/Math/Random.h"

namespace {

// Moves one batter figure round the diamond by hand-stepped positions and mirrors each change to
// its entities. EnterBatterBox puts the figure on base 0, Advance sets a target further on, and
// StepRun then moves it leg by leg until base equals target. A run that scores sets trotTime,
// which turns the following StepRun calls into the fading trot and ends in Reset. Init has to come
// first: without m_services the methods still change the fields, but nothing shows.
constexpr uint32_t kRunnerPosition = 0xFD95CA52;
constexpr uint32_t kRunnerDirection = 0x68C7C29D;
// Every geometry of the runner's scene takes the colour and the blending.
constexpr const char* kAllGeometry = "NONE";

// Each leg changes x and y by 2040 units, which lets StepRun move both axes by the same amount. At
// 1530 units a second on each axis, a leg takes about 1.33 s.
constexpr TQBaseballPoint kBases[4] = {{0.0f, 0.0f, 0.0f},
                                       {-2040.0f, -2040.0f, 0.0f},
                                       {0.0f, -4080.0f, 0.0f},
                                       {2040.0f, -2040.0f, 0.0f}};

}  // namespace

void TQBaseballRunner::Init(ITQMinigameServices& services, bool handed) {
    m_services = &services;
    m_handed = handed;
    runner = services.SpawnEntity("TQGame_BaseballBatter");
    dust = services.SpawnEntity("TQGame_BaseballDustFX");
    services.ApplyNodeMaterial(runner, kAllGeometry, "TQColorizeMaterial");
    services.SetNodeColor(runner, kAllGeometry, 1.0f, 1.0f, 1.0f, 1.0f);
    Reset();
}

void TQBaseballRunner::SetHanded(bool handed) {
    m_handed = handed;
}

TQBaseballPoint TQBaseballRunner::BasePosition(int32_t n) {
    // The second modulo keeps negative numbers in range: -1 gives 3, and 4 comes back to home
    // plate at 0.
    return kBases[((n % 4) + 4) % 4];
}

TQBaseballPoint TQBaseballRunner::BatterBox() const {
    return TQBaseballPoint{m_handed ? -200.0f : 200.0f, -115.0f, 0.0f};
}

void TQBaseballRunner::Play(const char* clear, const char* set) {
    // Sequences without a mirrored form pass the same name twice, so the handedness makes no
    // difference to them.
    if (m_services != nullptr) m_services->PlaySequence(runner, m_handed ? set : clear, 1.0f);
}

void TQBaseballRunner::MoveTo(float x, float y) {
    position.x = x;
    position.y = y;
    if (m_services != nullptr) {
        m_services->SetPointProperty(runner, kRunnerPosition, x, y, position.z);
    }
}

void TQBaseballRunner::Reset() {
    if (m_services != nullptr) {
        m_services->SetEntityVisible(runner, false);
        m_services->SetEntityVisible(dust, false);
        m_services->SetPointProperty(runner, kRunnerDirection, 0.0f, 0.0f, 0.0f);
    }
    heading = 0.0f;
    trotTime = 0.0f;
    strikes = 0;
    base = -1;
    target = -1;
    state = 0;
    arrived = true;
    sequenceTime = 0.0f;
    PlayIdle();
    // Undoes the transparency left by the trot, so the next batter starts opaque.
    ResetFade();
}

void TQBaseballRunner::EnterBatterBox() {
    const TQBaseballPoint box = BatterBox();
    // MoveTo takes only x and y but sends position.z along, so the height is set before the call.
    position.z = box.z;
    MoveTo(box.x, box.y);
    if (m_services != nullptr) m_services->SetEntityVisible(runner, true);
    PlayWalkIn();
    base = 0;
    target = 0;
    state = 1;
}

void TQBaseballRunner::Advance(int32_t kind) {
    if (base == -1) return;
    // Capped at a score: three bases from second would be 5 and becomes 4.
    target = std::min(base + kind, 4);
    strikes = 0;
    state = 2;
    // Drawn once per run, because PlayRun is called on every running step and must name the same
    // sequence each time.
    runVariant = tov::CRand() % 2;
    if (m_services != nullptr) m_services->SetEntityVisible(dust, true);
    arrived = false;
}

int32_t TQBaseballRunner::StepRun(float dt) {
    if (base == target || base == -1) {
        int32_t answer = -1;
        if (trotTime > 0.0f) {
            // Half speed for 1.4 s covers about 1071 units on each axis. The trot begins about
            // 1020 units short of home, so it ends close to the plate.
            MoveTo(position.x - 0.5f * kSpeed * dt, position.y + 0.5f * kSpeed * dt);
            ApplyFade();
            trotTime -= dt;
        } else {
            arrived = true;
            PlayRest();
            // Reset puts base back to -1, so the 4 is returned a single time for each score.
            if (base == 4) {
                Reset();
                answer = 4;
            }
        }
        if (m_services != nullptr) m_services->SetEntityVisible(dust, false);
        return answer;
    }
    PlayRun();
    const float c = kSpeed * dt;
    int32_t reached = -1;
    float x = position.x;
    float y = position.y;
    switch (base) {
        case 0:
            // The mirrored box lies at x = -200 and is not moved to the plate; that run starts in
            // the box, and the snap at first base removes the offset.
            if (x > 0.0f) x = 0.0f, y = 0.0f;  // from the box onto home plate
            heading = -45.0f;
            x -= c;
            y -= c;
            if (kBases[1].x >= x) reached = 1;
            break;
        case 1:
            heading = 45.0f;
            x += c;
            y -= c;
            if (kBases[2].x <= x) reached = 2;
            break;
        case 2:
            heading = 135.0f;
            x += c;
            y += c;
            if (kBases[3].x <= x) reached = 3;
            break;
        default:
            heading = 225.0f;
            x -= c;
            y += c;
            // The score counts halfway home, at y = -1020. The step still returns -1; the caller
            // gets the 4 after the trot.
            if (y >= 0.5f * kBases[3].y) {
                base = 4;
                MoveTo(x, y);
                Celebrate();
                PrepareFade();
                SyncDust();
                return -1;
            }
            break;
    }
    if (reached > 0) {
        // Snapping to the base drops the overshoot, so it can't add up over the legs. At most one
        // base is reached per call, however large dt is.
        base = reached;
        x = kBases[reached].x;
        y = kBases[reached].y;
        heading = reached == 1 ? 45.0f : reached == 2 ? 135.0f : 225.0f;
    }
    MoveTo(x, y);
    if (m_services != nullptr) {
        m_services->SetPointProperty(runner, kRunnerDirection, 0.0f, 0.0f, heading);
    }
    SyncDust();
    return reached;
}

void TQBaseballRunner::SyncDust() {
    if (m_services != nullptr) {
        m_services->SetPointProperty(dust, kRunnerPosition, position.x, position.y, position.z);
    }
}

float TQBaseballRunner::PlaySwing(bool strikeOut) {
    if (strikeOut) {
        Play("BaseBall_Batter_StrikeOut_01", "BaseBall_Batter_StrikeOut_01_L");
        sequenceTime = 2.1f;
    } else {
        Play("BaseBall_Batter_Strike_01", "BaseBall_Batter_Strike_01_L");
        sequenceTime = 1.1f;
    }
    return sequenceTime;
}

void TQBaseballRunner::PlayWalkIn() {
    Play("BaseBall_Batter_In_01", "BaseBall_Batter_In_01_L");
    sequenceTime = 1.0f;
}

void TQBaseballRunner::PlayIdle() {
    // Clears the running animation first, so the idle starts from a reset actor.
    if (m_services != nullptr) m_services->ResetAnimation(runner);
    Play("BaseBall_Batter_Idle_02", "BaseBall_Batter_Idle_02_L");
}

void TQBaseballRunner::PlayOut() {
    Play("BaseBall_Batter_Out_01", "BaseBall_Batter_Out_01_L");
}

void TQBaseballRunner::PlayRun() {
    const char* name = runVariant == 0 ? "BaseBall_Batter_Run_01" : "BaseBall_Batter_Run_02";
    Play(name, name);
}

void TQBaseballRunner::PlayRest() {
    Play("BaseBall_Batter_Idle_03", "BaseBall_Batter_Idle_03");
}

void TQBaseballRunner::Celebrate() {
    const char* name =
        tov::CRand() % 2 == 0 ? "BaseBall_Batter_Celebrate_01" : "BaseBall_Batter_Celebrate_02";
    Play(name, name);
    trotTime = kTrotTime;
}

TQBaseballPoint TQBaseballRunner::GetHitPoint() const {
    TQBaseballPoint point;
    if (m_services != nullptr &&
        !m_services->GetNodeWorldPosition(runner, "Bone_HitPoint", point.x, point.y, point.z)) {
        // A failed lookup gives the zero point, whatever the call has written to the coordinates.
        point = TQBaseballPoint{};
    }
    return point;
}

void TQBaseballRunner::PrepareFade() {
    if (m_services != nullptr) m_services->SetNodeBlending(runner, kAllGeometry, true);
}

void TQBaseballRunner::ApplyFade() {
    if (m_services == nullptr) return;
    // Starts at 2 and falls below 1 only when 0.7 s remain, so the fade fills the second half of
    // the trot; with 0.35 s left the alpha is 0.5.
    const float a = std::max(0.0f, 2.0f * trotTime / kTrotTime);
    m_services->SetNodeBlending(runner, kAllGeometry, true);
    m_services->SetNodeColor(runner, kAllGeometry, 1.0f, 1.0f, 1.0f, a);
}

void TQBaseballRunner::ResetFade() {
    if (m_services == nullptr) return;
    m_services->SetNodeBlending(runner, kAllGeometry, false);
    m_services->SetNodeColor(runner, kAllGeometry, 1.0f, 1.0f, 1.0f, 1.0f);
}

void TQBaseballRunner::Destroy() {
    if (m_services == nullptr) return;
    m_services->DespawnEntity(runner);
    m_services->DespawnEntity(dust);
    runner = kNoMinigameEntity;
    dust = kNoMinigameEntity;
}
