// The multimedia timer over the monotonic clock, with a manual mode for tests.
#include "platform/time/MultimediaTime.h"

#include <time.h>

#include <atomic>

namespace win32 {
namespace {

std::atomic<bool> s_manualTimeOn{false};
std::atomic<uint32_t> s_manualTime{0};

}  // namespace

uint32_t timeGetTime() {
    if (s_manualTimeOn.load()) return s_manualTime.load();
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(milliseconds);
}

uint32_t timeBeginPeriod(uint32_t /*milliseconds*/) {
    return TIMERR_NOERROR;
}

uint32_t timeEndPeriod(uint32_t /*milliseconds*/) {
    return TIMERR_NOERROR;
}

void UseManualMultimediaTime(uint32_t start) {
    s_manualTime.store(start);
    s_manualTimeOn.store(true);
}

void StepMultimediaTime(uint32_t milliseconds) {
    s_manualTime.fetch_add(milliseconds);
}

void UseSystemMultimediaTime() {
    s_manualTimeOn.store(false);
}

}  // namespace win32
