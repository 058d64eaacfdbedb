// The clock of game time: real time times a scale, at most a quarter second
// per update, pausable by nested requests, or a fixed step per update.
#pragma once

#include <cstdint>

#include "tov/Services/IClock.h"

namespace tov {

class GameClock : public IClock {
public:
    static constexpr ClassID kClassID = 0xE001001B;
    static constexpr double kDefaultMaximumStep = 0.25;

    // Game time starts at 0 at the given real time.
    explicit GameClock(double realTime);

    double GetCurrentTime() const override { return m_time; }
    void Update(double realTime) override;
    ClassID GetClassID() const override { return kClassID; }

    // Game time added by the last update.
    double GetDelta() const { return m_delta; }

    void Pause();
    // Ends one Pause; without an outstanding Pause it does nothing.
    void Resume();
    bool IsPaused() const { return m_pauseCount != 0; }

    // Refuses a negative scale (false, nothing changes).
    bool SetScale(double scale);
    double GetScale() const { return m_scale; }

    void SetFixedStepMode(bool enabled) { m_fixedStepMode = enabled; }
    void SetFixedStep(double step) { m_fixedStep = step; }

private:
    // Rebases the offset so that scaled real time continues from the current
    // game time without a jump.
    void RebaseOffset();

    double m_time = 0.0;
    double m_lastRealTime;
    double m_delta = 0.0;
    double m_maximumStep = kDefaultMaximumStep;
    int32_t m_pauseCount = 0;
    bool m_fixedStepMode = false;
    double m_fixedStep = 0.0;
    // Real time at which the scaled game time would have been 0.
    double m_offset;
    double m_scale = 1.0;
};

}  // namespace tov
