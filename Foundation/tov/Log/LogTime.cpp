// The time stamp of log entries, read from a replaceable clock.
#include "tov/Log/LogTime.h"

#include <atomic>
#include <ctime>

#include "tov/System/TextHelpers.h"

namespace tov {
namespace {

// Any thread may log while a test swaps the clock.
std::atomic<LogClock> s_clock{nullptr};

}  // namespace

LogClock SetLogClock(LogClock clock) {
    LogClock previous = s_clock.exchange(clock);
    return previous != nullptr ? previous : &ReadLocalLogTime;
}

void ReadLocalLogTime(LogTime* now) {
    timespec wall = {};
    clock_gettime(CLOCK_REALTIME, &wall);
    std::tm local = {};
    const time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    now->year = local.tm_year + 1900;
    now->month = local.tm_mon + 1;
    now->day = local.tm_mday;
    now->hour = local.tm_hour;
    now->minute = local.tm_min;
    now->second = local.tm_sec;
    now->millisecond = static_cast<int32_t>(wall.tv_nsec / 1000000);
}

void FormatLogTimeStamp(char (&buffer)[kLogTimeStampSize]) {
    LogTime now;
    LogClock clock = s_clock.load();
    (clock != nullptr ? clock : &ReadLocalLogTime)(&now);
    Snprintf(buffer, sizeof(buffer), "%4d/%02d/%02d %02d:%02d:%02d.%03d", now.year, now.month,
             now.day, now.hour, now.minute, now.second, now.millisecond);
}

}  // namespace tov
