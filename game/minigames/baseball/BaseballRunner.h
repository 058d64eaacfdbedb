// One of the baseball game's four batter figures: it walks into the
// batter's box, swings, runs the bases after a hit, fades while it trots
// home after scoring and is free again for the next batter. Its entities go
// through the minigame port. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game/minigames/framework/MinigameServices.h"

struct TQBaseballPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class TQBaseballRunner {
public:
    static constexpr float kSpeed = 1530.0f;  // units a second
    static constexpr float kTrotTime = 1.4f;  // seconds of the fading trot home

    // Spawns the runner ("TQGame_BaseballBatter") and its dust
    // ("TQGame_BaseballDustFX"), colours the runner white and resets it.
    // `handed` chooses the second set of batter sequences and mirrors the
    // batter's box.
    void Init(ITQMinigameServices& services, bool handed);
    void SetHanded(bool handed);
    // Hidden, off the field, no strikes, free.
    void Reset();
    // Shown at the batter's box walking in; on home plate, at bat.
    void EnterBatterBox();
    // Runs `kind` bases (at most to a scored run); nothing for a runner off
    // the field.
    void Advance(int32_t kind);
    // 1..3 when the runner reaches that base this frame, 4 when a scored
    // runner's trot ends, -1 otherwise.
    int32_t StepRun(float dt);
    // The swing sequence: 2.1 s for the strike-out swing, else 1.1 s.
    float PlaySwing(bool strikeOut);
    void PlayWalkIn();
    void PlayIdle();
    void PlayOut();
    void PlayRun();
    void PlayRest();
    void Celebrate();
    // The runner scene's "Bone_HitPoint"; zero without a scene.
    TQBaseballPoint GetHitPoint() const;
    static TQBaseballPoint BasePosition(int32_t base);
    void Destroy();

    int32_t strikes = 0;
    int32_t base = -1;    // -1 off the field, 0 home, 1..3 bases, 4 scored
    int32_t target = -1;  // the base it runs to; -1 none
    int32_t state = 0;    // 0 free, 1 at bat, 2 running
    MinigameEntityId runner = kNoMinigameEntity;
    MinigameEntityId dust = kNoMinigameEntity;
    float trotTime = 0.0f;
    bool arrived = true;
    float sequenceTime = 0.0f;  // seconds left of the current one-shot sequence
    int32_t runVariant = 0;
    TQBaseballPoint position;  // where the runner stands (mirrors its entity)
    float heading = 0.0f;      // degrees

private:
    void Play(const char* clear, const char* set);
    void MoveTo(float x, float y);
    void SyncDust();
    void PrepareFade();
    void ApplyFade();
    void ResetFade();
    TQBaseballPoint BatterBox() const;

    ITQMinigameServices* m_services = nullptr;
    bool m_handed = false;
};
