// The master real-time clock over the monotonic counter of the system.
#include "tov/Services/RealTimeClock.h"

#include <atomic>
#include <chrono>

namespace tov {
namespace {

double ReadSystemCounter() {
    using Clock = std::chrono::steady_clock;
    // Taken on the first reading, so the time base starts at 0.
    static const Clock::time_point s_start = Clock::now();
    return std::chrono::duration<double>(Clock::now() - s_start).count();
}

// Read by any thread that measures time; replaced only by tests.
std::atomic<RealTimeClock::TimeSource> g_timeSource{&ReadSystemCounter};

}  // namespace

void RealTimeClock::Update(double) {
    m_currentTime = GetPreciseTime() + m_offset;
}

double RealTimeClock::GetPreciseTime() {
    return g_timeSource.load(std::memory_order_relaxed)();
}

RealTimeClock::TimeSource RealTimeClock::SetTimeSource(TimeSource source) {
    return g_timeSource.exchange(source != nullptr ? source : &ReadSystemCounter);
}

}  // namespace tov
