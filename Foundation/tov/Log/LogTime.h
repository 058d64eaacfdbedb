// The time stamp of log entries and assert reports, with a replaceable clock
// so that tests can fix the time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tov {

// A local calendar time with milliseconds; month and day count from 1.
struct LogTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};

// Fills in the current time.
using LogClock = void (*)(LogTime* now);

// Room for every time stamp, whatever the year.
constexpr size_t kLogTimeStampSize = 36;

// Installs the clock of every later time stamp and answers the previous one;
// null restores the local time of the system clock.
LogClock SetLogClock(LogClock clock);

// The system clock's local time (the default clock).
void ReadLocalLogTime(LogTime* now);

// "%4d/%02d/%02d %02d:%02d:%02d.%03d" of the clock's time.
void FormatLogTimeStamp(char (&buffer)[kLogTimeStampSize]);

}  // namespace tov
