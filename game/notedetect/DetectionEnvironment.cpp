// The installed detection environment.
#include "game/notedetect/DetectionEnvironment.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "tov/Services/RealTimeClock.h"

namespace {

// Keeps the one environment that note detection queries, and answers with g_standalone while none
// is installed. The release store pairs with the acquire load, so a thread that sees a new pointer
// also sees the object as it was built before the install. The pointer is not owned here.
StandaloneDetectionEnvironment g_standalone;
// Read by the detection threads, replaced by the main thread.
std::atomic<IDetectionEnvironment*> g_environment{nullptr};

}  // namespace

void IDetectionEnvironment::Sleep(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

double IDetectionEnvironment::GetSoundTime(int32_t, double) {
    // The base answer ignores both the host and its input time; an environment with clock anchors
    // overrides it.
    return GetGameTime();
}

void IDetectionEnvironment::GetLocalTime(std::tm& out) {
    const std::time_t now = std::time(nullptr);
    // A failed conversion gives an all-zero time, so callers never format uninitialised fields.
    if (localtime_r(&now, &out) == nullptr) out = std::tm{};
}

void StandaloneDetectionEnvironment::GetSongName(char* out, size_t capacity) {
    if (capacity > 0) out[0] = '\0';
}

void StandaloneDetectionEnvironment::GetBenchmarkBaseFolder(char* out, size_t capacity) {
    if (capacity > 0) out[0] = '\0';
}

double StandaloneDetectionEnvironment::GetMasterTime() {
    return tov::RealTimeClock::GetPreciseTime();
}

void SetDetectionEnvironment(IDetectionEnvironment* environment) {
    g_environment.store(environment, std::memory_order_release);
}

IDetectionEnvironment& GetDetectionEnvironment() {
    IDetectionEnvironment* environment = g_environment.load(std::memory_order_acquire);
    return environment != nullptr ? *environment : g_standalone;
}
