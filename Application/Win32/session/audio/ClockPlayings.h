// Playings that follow a clock instead of a sound: the songs of a run that
// hears nothing, and a song whose event no loaded bank holds. A playing
// posted with position queries moves at the speed of the "Time_Stretch"
// parameter (percent of normal) and can be seeked; the others only exist.
//
// Not locked: its owner guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tov/Memory/Memory.h"

class TQClockPlayings {
public:
    // `now` in seconds of the owner's clock; a clock that goes back moves
    // nothing.
    void Add(uint32_t playingId, const char* eventName, bool hasPosition, double now);
    bool Has(uint32_t playingId) const;
    // False for an unknown playing id or one without position queries.
    bool GetPosition(uint32_t playingId, double now, int32_t& positionMs);
    // Every playing of the event moves to the position (at least 0).
    void Seek(const char* eventName, int32_t positionMs, double now);
    // The time so far was played at the old speed; a speed below 0 is 0.
    void SetSpeedPercent(float percent, double now);
    void Clear() { m_playings.clear(); }

private:
    using Text = std::basic_string<char, std::char_traits<char>, tov::StdAllocator<char>>;
    struct Playing {
        uint32_t id = 0;
        Text eventName;
        bool hasPosition = false;
        double positionMs = 0.0;  // at lastClock
        double lastClock = 0.0;   // seconds
    };
    void AdvanceAll(double now);

    std::vector<Playing, tov::StdAllocator<Playing>> m_playings;
    double m_speed = 1.0;
};
