// The master real-time clock and the process's precise time base.
#pragma once

#include "tov/Services/IClock.h"

namespace tov {

// Sampled once per frame by Update, so that every reader of the frame sees
// one value.
class RealTimeClock : public IClock {
public:
    static constexpr ClassID kClassID = 0xE0000026;

    explicit RealTimeClock(double offset = 0.0) : m_offset(offset) {}

    double GetCurrentTime() const override { return m_currentTime; }
    // The argument is ignored: this clock is the source of the master time.
    void Update(double masterTime) override;
    ClassID GetClassID() const override { return kClassID; }

    double GetOffset() const { return m_offset; }
    void SetOffset(double offset) { m_offset = offset; }

    // Seconds since the first reading of any real-time clock of the process,
    // from a monotonic counter.
    static double GetPreciseTime();

    using TimeSource = double (*)();
    // Replaces where the precise time comes from (tests step a manual clock
    // instead of the wall clock); null restores the system counter. Returns
    // the source in use before.
    static TimeSource SetTimeSource(TimeSource source);

private:
    double m_offset;
    double m_currentTime = 0.0;
};

}  // namespace tov
