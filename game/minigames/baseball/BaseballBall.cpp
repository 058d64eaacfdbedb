// The baseball ball's flights and the fielders.
#include "game/minigames/baseball/BaseballBall.h"

#include <cmath>

#include "tov/Math/Random.h"

namespace {

// Flies the ball along a straight line plus a fading sideways or upward offset, and runs one
// fielder toward the landing point. Current positions are not stored in the classes: Step reads
// the entity's position property, moves it by one frame and writes it back. Both classes need Init
// before anything moves. StartPitch or StartHit sets up a flight from wherever the ball then is,
// and Step advances it. For the fielders, ChooseTarget must come before Step, because it sets both
// the runner and the target. Reset ends the motion and puts the pieces back.
constexpr uint32_t kBallPosition = 0xFD95CA52;
constexpr uint32_t kBallDirection = 0x68C7C29D;

TQBaseballPoint operator+(TQBaseballPoint a, TQBaseballPoint b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TQBaseballPoint operator-(TQBaseballPoint a, TQBaseballPoint b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TQBaseballPoint operator*(TQBaseballPoint a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Length(TQBaseballPoint a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// A flight time too small to divide by flies in one frame's worth.
float FlightDivisor(float time) {
    return time > 1e-4f ? time : 1e-4f;
}

// Singles, doubles and triples are listed from +x to -x. ChooseTarget interpolates between entries
// i and i + 1, so reordering a row changes where balls can land.
constexpr TQBaseballPoint kSingles[4] = {
    {1036, -1716, 0}, {585, -2339, 0}, {-844, -2223, 0}, {-1205, -1841, 0}};
constexpr TQBaseballPoint kDoubles[4] = {
    {1973, -2575, 0}, {1113, -3455, 0}, {-1225, -3510, 0}, {-2150, -2666, 0}};
constexpr TQBaseballPoint kTriples[4] = {
    {2827, -4111, 0}, {1398, -5150, 0}, {-2253, -4869, 0}, {-2887, -4108, 0}};
// Five points give four neighbouring pairs, 0-1 to 3-4. These are used at full length, while the
// other three tables are scaled by 0.8.
constexpr TQBaseballPoint kHomeRuns[5] = {{0, -7900, 480},
                                          {2342, -8000, 630},
                                          {-2342, -8000, 630},
                                          {3875, -5912, 630},
                                          {-3875, -5912, 630}};

}  // namespace

void TQBaseballBall::Init(ITQMinigameServices& services, MinigameEntityId ballEntity,
                          MinigameEntityId homeRun, MinigameEntityId triple,
                          MinigameEntityId ground) {
    m_services = &services;
    ball = ballEntity;
    homeRunBall = homeRun;
    tripleBall = triple;
    groundHit = ground;
    start = target = velocity = TQBaseballPoint{};
    extra = 0;
    flightTime = timeLeft = 0.0f;
}

// Without services the answer is a default point. StartPitch and StartHit take their start from
// here, so the ball must be placed before either is called.
TQBaseballPoint TQBaseballBall::Position() const {
    TQBaseballPoint p;
    if (m_services != nullptr) m_services->GetPointProperty(ball, kBallPosition, p.x, p.y, p.z);
    return p;
}

MinigameEntityId TQBaseballBall::ExtraEntity() const {
    return extra == 1 ? homeRunBall : extra == 2 ? tripleBall : kNoMinigameEntity;
}

void TQBaseballBall::MoveTo(const TQBaseballPoint& p) {
    if (m_services == nullptr) return;
    m_services->SetPointProperty(ball, kBallPosition, p.x, p.y, p.z);
    if (extra != 0) m_services->SetPointProperty(ExtraEntity(), kBallPosition, p.x, p.y, p.z);
}

void TQBaseballBall::Reset() {
    // Cleared before MoveTo, so that only the main ball goes to the rest point and an extra ball
    // is not dragged along.
    extra = 0;
    MoveTo(kRestPoint);
    velocity = offsetVelocity = offsetDeceleration = TQBaseballPoint{};
    if (m_services != nullptr) m_services->SetEntityVisible(ball, false);
}

void TQBaseballBall::StartPitch(const TQBaseballPoint& to, float time, bool curve, bool handed) {
    start = Position();
    target = to;
    flightTime = timeLeft = time;
    velocity = (target - start) * (1.0f / FlightDivisor(time));
    if (curve) {
        offsetVelocity = TQBaseballPoint{handed ? 400.0f : -400.0f, 0.0f, 200.0f};
        // Dividing by half the flight time brings the offset velocity to zero halfway, after which
        // it reverses. With time 0.5 the sideways 400 falls by 1600 a second, reaches zero at 0.25
        // s and peaks 50 units off the line.
        offsetDeceleration = offsetVelocity * (1.0f / FlightDivisor(time / 2.0f));
    } else {
        offsetVelocity = offsetDeceleration = TQBaseballPoint{};
    }
    initialOffsetVelocity = TQBaseballPoint{};
    extra = 0;
    if (m_services != nullptr) m_services->SetEntityVisible(ball, true);
}

bool TQBaseballBall::StartHit(const TQBaseballPoint& to, float time, int32_t kind) {
    start = Position();
    target = to;
    flightTime = timeLeft = time;
    velocity = (target - start) * (1.0f / FlightDivisor(time));
    offsetVelocity = initialOffsetVelocity = TQBaseballPoint{0.0f, 0.0f, 3600.0f};
    offsetDeceleration = initialOffsetVelocity * (1.0f / FlightDivisor(time / 2.0f));
    extra = 0;
    if (kind == 4) {
        // Kind 4 takes the home-run ball every time. Kind 3 takes the triple ball when the random
        // remainder is 50 to 99, and otherwise the main ball flies.
        extra = 1;
    } else if (kind == 3 && tov::CRand() % 100 >= 50) {
        extra = 2;
    }
    if (extra != 0) {
        if (m_services != nullptr) m_services->SetEntityVisible(ball, false);
        // With extra already set, this also puts the extra ball at the start. It has to happen
        // before ShowExtraBall, or the extra ball would appear wherever it was last left.
        MoveTo(start);
        ShowExtraBall();
        return true;
    }
    if (m_services != nullptr) m_services->SetEntityVisible(ball, true);
    return false;
}

// Step does not stop at the target: it keeps moving the ball for as long as it is called, and
// timeLeft may go below zero. For a hit of 1 s stepped in two halves, the lift adds 900 in the
// first and takes 900 off in the second.
void TQBaseballBall::Step(float dt, bool bounce) {
    TQBaseballPoint p = Position();
    timeLeft -= dt;
    // The offset moves by its mean velocity over the frame, so that it is
    // back to zero exactly when the flight time has passed, whatever the
    // frame times were.
    p = p + (offsetVelocity - offsetDeceleration * (0.5f * dt)) * dt;
    offsetVelocity = offsetVelocity - offsetDeceleration * dt;
    p = p + velocity * dt;
    if (bounce && p.z <= 0.0f) {
        p.z = 0.0f;
        velocity = velocity * 0.5f;
        // offsetDeceleration stays as it was, so half the lift lasts half as long and rises a
        // quarter as high. After a 1 s hit the first bounce starts at 1800, peaks at 225 and is
        // used up after 0.5 s.
        offsetVelocity = initialOffsetVelocity * 0.5f;
        initialOffsetVelocity = initialOffsetVelocity * 0.5f;
        // The speed is tested after the halving, so the ball must arrive with a straight-line
        // speed above 1000 for the effect to play.
        if (Length(velocity) > 500.0f) {
            // HitGround reads the ball's position back from the entity, so the new position must
            // be written first.
            MoveTo(p);
            HitGround();
            return;
        }
    }
    MoveTo(p);
}

void TQBaseballBall::HitGround() {
    if (m_services == nullptr) return;
    const TQBaseballPoint p = Position();
    m_services->SetPointProperty(groundHit, kBallPosition, p.x, p.y, 0.0f);
    m_services->ResetAnimation(groundHit);
    m_services->PlaySequence(groundHit, "ballhitground", 1.0f);
}

void TQBaseballBall::ShowExtraBall() {
    if (m_services != nullptr && extra != 0) m_services->SetEntityVisible(ExtraEntity(), true);
}

void TQBaseballBall::HideExtraBalls() {
    if (m_services == nullptr) return;
    m_services->SetEntityVisible(homeRunBall, false);
    m_services->SetEntityVisible(tripleBall, false);
}

void TQBaseballFielders::Init(ITQMinigameServices& services,
                              const std::array<MinigameEntityId, kFielders>& entities) {
    m_services = &services;
    fielders = entities;
    // Whatever pose the fielders have now becomes the home that Reset restores, so Init must run
    // while they stand in their places.
    for (size_t i = 0; i < fielders.size(); ++i) {
        TQBaseballPoint& p = homePositions[i];
        TQBaseballPoint& d = homeDirections[i];
        services.GetPointProperty(fielders[i], kBallPosition, p.x, p.y, p.z);
        services.GetPointProperty(fielders[i], kBallDirection, d.x, d.y, d.z);
    }
    running = -1;
}

TQBaseballPoint TQBaseballFielders::ChooseTarget(int32_t kind) {
    TQBaseballPoint a, b;
    if (kind == 1 || kind == 2) {
        const TQBaseballPoint* table = kind == 1 ? kSingles : kDoubles;
        // Only the pairs 0-1 and 2-3 are used, so singles and doubles never land in the middle gap
        // between points 1 and 2. Triples may use any of their three pairs.
        const int32_t first = tov::RandomUnit() < 0.5f ? 0 : 2;
        a = table[first] * 0.8f;
        b = table[first + 1] * 0.8f;
        running = first;
    } else if (kind == 3) {
        const int32_t i = tov::CRand() % 3;
        a = kTriples[i] * 0.8f;
        b = kTriples[i + 1] * 0.8f;
        running = i;
    } else {
        const int32_t i = tov::CRand() % 4;
        a = kHomeRuns[i];
        b = kHomeRuns[i + 1];
        running = i;
    }
    const float h = tov::RandomUnit();
    const TQBaseballPoint p = a + (b - a) * h;
    // A straight blend of two points cuts inside the arc, so the blend gives only the direction
    // and the length is interpolated separately. Halfway between home-run points 1 and 2 the blend
    // (0, -8000, 630) is about 8025 long and is stretched to their common length of about 8360.
    const float length = Length(a) + (Length(b) - Length(a)) * h;
    const float pLength = Length(p);
    target = pLength > 0.000001f ? p * (length / pLength) : TQBaseballPoint{};
    return target;
}

void TQBaseballFielders::Step(float dt) {
    if (running < 0 || m_services == nullptr) return;
    const MinigameEntityId fielder = fielders[size_t(running)];
    TQBaseballPoint p;
    m_services->GetPointProperty(fielder, kBallPosition, p.x, p.y, p.z);
    // The step is measured from the home position, not the current one, which keeps the speed
    // constant. A target 1800 units from home gives 600 units a second.
    p = p + (target - homePositions[size_t(running)]) * (dt / 3.0f);
    m_services->SetPointProperty(fielder, kBallPosition, p.x, p.y, p.z);
}

void TQBaseballFielders::Reset() {
    running = -1;
    if (m_services == nullptr) return;
    for (size_t i = 0; i < fielders.size(); ++i) {
        const TQBaseballPoint& p = homePositions[i];
        const TQBaseballPoint& d = homeDirections[i];
        m_services->SetPointProperty(fielders[i], kBallPosition, p.x, p.y, p.z);
        m_services->SetPointProperty(fielders[i], kBallDirection, d.x, d.y, d.z);
        m_services->ResetAnimation(fielders[i]);
        m_services->PlaySequence(fielders[i], "BaseBall_Outfielder_Idle_01", 1.0f);
    }
}
