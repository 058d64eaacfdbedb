// The multimedia timer: milliseconds in 32 bits that wrap after 49.7 days,
// as callers of timeGetTime must expect. Tests switch to a manual clock and
// step it.
#pragma once

#include <cstdint>

namespace win32 {

inline constexpr uint32_t TIMERR_NOERROR = 0;

// Milliseconds of the monotonic clock, cut to 32 bits; or the manual clock.
uint32_t timeGetTime();
// The headless timer is always precise; both only answer success.
uint32_t timeBeginPeriod(uint32_t milliseconds);
uint32_t timeEndPeriod(uint32_t milliseconds);

// From now on timeGetTime answers start plus the steps taken.
void UseManualMultimediaTime(uint32_t start);
// Advances the manual clock (wrapping in 32 bits).
void StepMultimediaTime(uint32_t milliseconds);
void UseSystemMultimediaTime();

}  // namespace win32
