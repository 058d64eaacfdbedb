// Playings on a clock.
#include "Application/Win32/session/audio/ClockPlayings.h"

#include <algorithm>
#include <cmath>

// Positions are built from clock differences: reading, seeking and changing the speed all bring
// every playing up to now first, so that past time counts at the speed it ran at. Two seconds at
// speed 0.5 add 1000 ms.
void TQClockPlayings::AdvanceAll(double now) {
    for (Playing& playing : m_playings) {
        const double elapsed = std::max(0.0, now - playing.lastClock);
        playing.positionMs += elapsed * 1000.0 * m_speed;
        playing.lastClock = std::max(now, playing.lastClock);
    }
}

void TQClockPlayings::Add(uint32_t playingId, const char* eventName, bool hasPosition, double now) {
    Playing playing;
    playing.id = playingId;
    playing.eventName = eventName != nullptr ? eventName : "";
    playing.hasPosition = hasPosition;
    // Time before the post does not count.
    playing.lastClock = now;
    m_playings.push_back(playing);
}

bool TQClockPlayings::Has(uint32_t playingId) const {
    return std::any_of(m_playings.begin(), m_playings.end(),
                       [playingId](const Playing& playing) { return playing.id == playingId; });
}

bool TQClockPlayings::GetPosition(uint32_t playingId, double now, int32_t& positionMs) {
    AdvanceAll(now);
    for (const Playing& playing : m_playings) {
        if (playing.id != playingId) continue;
        if (!playing.hasPosition) return false;
        // Capped before the cast, because converting a double beyond the int32_t range is
        // undefined.
        positionMs = static_cast<int32_t>(std::min(playing.positionMs, 2147483647.0));
        return true;
    }
    return false;
}

void TQClockPlayings::Seek(const char* eventName, int32_t positionMs, double now) {
    if (eventName == nullptr) return;
    // Without this, the time before the seek would later be added to the new position.
    AdvanceAll(now);
    for (Playing& playing : m_playings) {
        if (playing.eventName == eventName) playing.positionMs = std::max(0, positionMs);
    }
}

void TQClockPlayings::SetSpeedPercent(float percent, double now) {
    AdvanceAll(now);
    // 80 percent gives 0.8; a NaN or infinite percent keeps the old speed.
    m_speed = std::isfinite(percent) ? std::max(0.0, double(percent) / 100.0) : m_speed;
}
