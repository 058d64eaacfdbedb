// The installed detection environment.
#include "game/notedetect/DetectionEnvironment.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "tov/Services/RealTimeClock.h"

namespace {

StandaloneDetectionEnvironment g_standalone;
// Read by the detection threads, replaced by the main thread.
std::atomic<IDetectionEnvironment*> g_environment{nullptr};

}  // namespace

void IDetectionEnvironment::Sleep(int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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
