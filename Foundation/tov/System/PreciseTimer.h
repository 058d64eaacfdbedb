// The foundation's time base: a precise timer over the monotonic clock,
// started at 0 s by the foundation's start-up, and the wall-clock time.
#pragma once

#include <cstdint>

namespace tov {

// Seconds since the timer's start; the first reading starts it at 0 s when
// the start-up has not done so yet.
double GetCurrentTimeInSec();
// Re-bases the timer so that it reads the given value now.
void SetCurrentTimeInSec(float seconds);
// Whole seconds since 1 January 1970 (UTC).
double GetSystemTimeInSec();
// The low 32 bits of the counter: a cheap tick value.
uint32_t GetPerformanceCounterLow();

// The counter behind the timer and its counts per second.
int64_t GetPerformanceCounter();
int64_t GetPerformanceFrequency();

}  // namespace tov
