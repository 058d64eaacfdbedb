// The precise timer: re-based readings, monotonic steps and the wall clock.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "tov/System/PreciseTimer.h"

namespace {

// Brackets each timer reading between two raw readings of the counter or clock, so the checks hold
// however slowly the machine runs. This helper turns a counter difference into seconds through the
// reported frequency, which gives the upper bound for the re-based time. Setting the time changes
// state shared by the process, so tests set their own start before reading.
double CounterSeconds(int64_t counts) {
    return static_cast<double>(counts) / static_cast<double>(tov::GetPerformanceFrequency());
}

TEST(PreciseTimer, ReadsTheValueItWasSetToPlusTheElapsedTime) {
    for (float start : {0.0f, 12.5f, 3600.25f}) {
        int64_t before = tov::GetPerformanceCounter();
        tov::SetCurrentTimeInSec(start);
        double reading = tov::GetCurrentTimeInSec();
        int64_t after = tov::GetPerformanceCounter();
        // Bounded by the counter itself, not by a wall-clock allowance.
        EXPECT_GE(reading, start) << start;
        EXPECT_LE(reading, start + CounterSeconds(after - before) + 1e-9) << start;
    }
}

TEST(PreciseTimer, NeverGoesBackwards) {
    tov::SetCurrentTimeInSec(0.0f);
    double previous = tov::GetCurrentTimeInSec();
    for (int i = 0; i < 10000; ++i) {
        double now = tov::GetCurrentTimeInSec();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(PreciseTimer, CounterLowIsTheCountersLowWord) {
    int64_t before = tov::GetPerformanceCounter();
    uint32_t low = tov::GetPerformanceCounterLow();
    int64_t after = tov::GetPerformanceCounter();
    // The unsigned difference stays right when the low word wraps: from 0xFFFFFFFE to 3 it is 5.
    EXPECT_LE(static_cast<uint32_t>(low - static_cast<uint32_t>(before)),
              static_cast<uint64_t>(after - before));
}

TEST(PreciseTimer, SystemTimeIsWholeSecondsSince1970) {
    time_t before = time(nullptr);
    double now = tov::GetSystemTimeInSec();
    time_t after = time(nullptr);
    EXPECT_GE(now, static_cast<double>(before));
    EXPECT_LE(now, static_cast<double>(after));
    EXPECT_EQ(now, std::floor(now));
}

}  // namespace
