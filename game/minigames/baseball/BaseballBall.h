// The baseball stadium's moving pieces that are not batters: the ball from
// the pitcher's hand to the batter's hit point and, after a hit, into the
// outfield (with the two extra balls of home runs and some triples and the
// ground-hit effect), and the seven fielders, one of whom runs toward the
// landing point. Their entities go through the minigame port. Main thread
// only.
#pragma once

#include <array>
#include <cstdint>

#include "game/minigames/baseball/BaseballRunner.h"
#include "game/minigames/framework/MinigameServices.h"

class TQBaseballBall {
public:
    static constexpr TQBaseballPoint kRestPoint{0.0f, -4000.0f, -3000.0f};

    void Init(ITQMinigameServices& services, MinigameEntityId ball, MinigameEntityId homeRunBall,
              MinigameEntityId tripleBall, MinigameEntityId groundHit);
    // At the rest point, still and hidden.
    void Reset();
    // From where the ball is to `target` in `time`; a curve ball swings
    // sideways (to +x when `handed`) and up, back onto the line at the end.
    void StartPitch(const TQBaseballPoint& target, float time, bool curve, bool handed);
    // From where the ball is to `target` in `time`, rising 3600 x time / 4
    // at half time. A home run flies the home-run ball, a triple the triple
    // ball half of the time: true when an extra ball flies instead of the
    // ball.
    bool StartHit(const TQBaseballPoint& target, float time, int32_t kind);
    // One frame of flight; with `bounce` the ball bounces on the ground,
    // losing half its speed and lift (a bounce faster than 500 units a
    // second plays the ground-hit effect).
    void Step(float dt, bool bounce);
    void HitGround();
    void ShowExtraBall();
    void HideExtraBalls();
    TQBaseballPoint Position() const;
    // Moves the ball (and the extra ball in flight) to the point.
    void MoveTo(const TQBaseballPoint& point);

    MinigameEntityId ball = kNoMinigameEntity;
    MinigameEntityId homeRunBall = kNoMinigameEntity;
    MinigameEntityId tripleBall = kNoMinigameEntity;
    MinigameEntityId groundHit = kNoMinigameEntity;
    TQBaseballPoint start;                  // where the current flight began
    TQBaseballPoint target;                 // where it ends
    TQBaseballPoint velocity;               // straight-line units a second
    TQBaseballPoint offsetVelocity;         // of the curved offset
    TQBaseballPoint offsetDeceleration;     // change of offsetVelocity a second
    TQBaseballPoint initialOffsetVelocity;  // the hit's lift, halved at each bounce
    float flightTime = 0.0f;
    float timeLeft = 0.0f;
    int32_t extra = 0;  // 0 none, 1 home-run ball, 2 triple ball

private:
    MinigameEntityId ExtraEntity() const;
    ITQMinigameServices* m_services = nullptr;
};

class TQBaseballFielders {
public:
    static constexpr int32_t kFielders = 7;

    // Binds the fielders and keeps their positions and directions as their
    // home poses.
    void Init(ITQMinigameServices& services,
              const std::array<MinigameEntityId, kFielders>& fielders);
    // Picks the running fielder and the landing point for a hit of the kind
    // (1..4): a point on the arc between two neighbouring points of the
    // kind's table.
    TQBaseballPoint ChooseTarget(int32_t kind);
    // The running fielder covers the way from its home to the target in 3 s.
    void Step(float dt);
    bool IsRunning() const { return running >= 0; }
    // Every fielder home, idle.
    void Reset();

    std::array<MinigameEntityId, kFielders> fielders{};
    std::array<TQBaseballPoint, kFielders> homePositions{};
    std::array<TQBaseballPoint, kFielders> homeDirections{};
    int32_t running = -1;
    TQBaseballPoint target;

private:
    ITQMinigameServices* m_services = nullptr;
};
