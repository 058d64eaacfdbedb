// The precise timer over CLOCK_MONOTONIC, counted in nanoseconds.
#include "tov/System/PreciseTimer.h"

#include <time.h>

#include <atomic>

namespace tov {
namespace {

constexpr int64_t kCountsPerSecond = 1000000000;

// The start-up writes the start on the main thread, but any thread may take
// the first reading: the start is published once with a compare-exchange.
std::atomic<int64_t> g_startCount{0};
std::atomic<bool> g_timerStarted{false};

void StartAt(double seconds) {
    int64_t start = GetPerformanceCounter() - static_cast<int64_t>(kCountsPerSecond * seconds);
    g_startCount.store(start, std::memory_order_relaxed);
    g_timerStarted.store(true, std::memory_order_release);
}

}  // namespace

int64_t GetPerformanceCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kCountsPerSecond + now.tv_nsec;
}

int64_t GetPerformanceFrequency() {
    return kCountsPerSecond;
}

uint32_t GetPerformanceCounterLow() {
    return static_cast<uint32_t>(GetPerformanceCounter());
}

void SetCurrentTimeInSec(float seconds) {
    StartAt(seconds);
}

double GetCurrentTimeInSec() {
    if (!g_timerStarted.load(std::memory_order_acquire)) {
        int64_t start = GetPerformanceCounter();
        int64_t unset = 0;
        // Only the first of several racing first readings sets the start.
        if (g_startCount.compare_exchange_strong(unset, start, std::memory_order_relaxed)) {
            g_timerStarted.store(true, std::memory_order_release);
        }
    }
    int64_t elapsed = GetPerformanceCounter() - g_startCount.load(std::memory_order_relaxed);
    return static_cast<double>(elapsed) / static_cast<double>(kCountsPerSecond);
}

double GetSystemTimeInSec() {
    return static_cast<double>(time(nullptr));
}

}  // namespace tov
