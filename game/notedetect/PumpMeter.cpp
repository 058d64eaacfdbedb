// The strumming meter's update.
#include "game/notedetect/PumpMeter.h"

#include <algorithm>

#include "game/notedetect/NoteFrame.h"
#include "game/notedetect/NoteMapping.h"

namespace {
// Integrates time into a level between 0 and this ceiling and publishes it as a percentage. Reset
// only raises a flag, and the next Update clears the level, which keeps that field on the
// detection thread.
constexpr float kFullLevel = 3.0f;
}

void TQPumpMeter::Reset() {
    m_percent.store(0.0f, std::memory_order_relaxed);
    m_resetRequested.store(true, std::memory_order_release);
}

void TQPumpMeter::Update(const TQNoteFrame& current, const TQNoteFrame& newest, int32_t instrument,
                         double inputTime) {
    if (m_resetRequested.exchange(false, std::memory_order_acq_rel)) {
        m_level = 0.0f;
        m_firstUpdate = true;
    }
    // The first update after a reset adds no time, and a clock that steps back counts as none.
    double dt = m_firstUpdate ? 0.0 : std::max(0.0, inputTime - m_lastInputTime);
    m_firstUpdate = false;
    m_lastInputTime = inputTime;
    float percent = m_percent.load(std::memory_order_relaxed);
    // Above half the meter climbs at half speed: 1.5 seconds to 50 percent, 3 more to full.
    float gain = percent > 50.0f ? 0.5f : 1.0f;
    float loudEnough = instrument == kInstrumentBass ? 60.0f : 80.0f;
    if (current.volPercentAboveFloor > loudEnough && newest.onset != 0)
        m_level += float(dt) * gain;
    else
        m_level -= 2.0f * float(dt);
    m_level = std::clamp(m_level, 0.0f, kFullLevel);
    m_percent.store(std::clamp(m_level / kFullLevel * 100.0f, 0.0f, 100.0f),
                    std::memory_order_relaxed);
}
