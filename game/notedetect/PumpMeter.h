// The strumming meter: rises while the player keeps attacking loud notes,
// falls twice as fast otherwise, read by the game as a percentage.
#pragma once

#include <atomic>
#include <cstdint>

struct TQNoteFrame;

class TQPumpMeter {
public:
    // Any thread: takes effect at the next update; the percent reads 0 at
    // once.
    void Reset();
    // Detection thread, after every peak step: `current` is the frame being
    // built, `newest` the newest stored one.
    void Update(const TQNoteFrame& current, const TQNoteFrame& newest, int32_t instrument,
                double inputTime);
    float GetPercent() const { return m_percent.load(std::memory_order_relaxed); }
    float GetLevel() const { return m_level; }

private:
    float m_level = 0.0f;          // detection thread
    double m_lastInputTime = 0.0;  // detection thread
    bool m_firstUpdate = true;     // detection thread
    std::atomic<float> m_percent{0.0f};
    std::atomic<bool> m_resetRequested{false};
};
