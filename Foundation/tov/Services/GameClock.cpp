// Game time derived from the master real time each frame.
#include "tov/Services/GameClock.h"

namespace tov {

GameClock::GameClock(double realTime) : m_lastRealTime(realTime), m_offset(realTime) {}

void GameClock::Update(double realTime) {
    m_lastRealTime = realTime;
    if (IsPaused()) {
        m_delta = 0.0;
        return;
    }
    if (m_fixedStepMode) {
        m_delta = m_fixedStep;
        m_time += m_fixedStep;
        return;
    }
    const double capped = m_time + m_maximumStep;
    const double scaled = (realTime - m_offset) * m_scale;
    const bool capWins = capped < scaled;
    const double target = capWins ? capped : scaled;
    if (target <= m_time) {
        m_delta = 0.0;
        return;
    }
    m_delta = target - m_time;
    m_time = target;
    // After a stall the excess real time is dropped rather than caught up in
    // the following frames. The cap can only win with a positive scale.
    if (capWins) m_offset = realTime - target / m_scale;
}

void GameClock::Pause() {
    ++m_pauseCount;
}

void GameClock::Resume() {
    // A Resume without its Pause must not leave the count below 0, where the
    // clock would count as paused for good.
    if (m_pauseCount == 0) return;
    if (--m_pauseCount == 0) RebaseOffset();
}

bool GameClock::SetScale(double scale) {
    if (scale < 0.0) return false;
    m_scale = scale;
    if (!IsPaused()) RebaseOffset();
    return true;
}

void GameClock::RebaseOffset() {
    // With scale 0 the scaled time ignores the offset, and the next change of
    // scale computes a fresh one: keep the old value instead of dividing by 0.
    if (m_scale == 0.0) return;
    m_offset = m_lastRealTime - m_time / m_scale;
}

}  // namespace tov
