// links: tiv actionmap
// One frame of the input service over scripted devices: the poll of the
// keyboard, the mouse and two pads, and the processing of a global action
// map of 300 events of every kind, over 600 scripted frames. Reported per
// frame: the time as a share of a 16.7 ms frame, and the allocations made
// through the foundation's entry points and operator new (goal: none; the
// first frames, which size the map's scratch lists, are left out).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/input/InputHardware.h"
#include "platform/input/ScriptedInput.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowClass.h"
#include "runtime/tiv/input/InputService.h"
#include "tools/actionmap/ActionMapWriter.h"
#include "tov/Messages/MessageService.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr uint32_t kEvents = 300;
constexpr uint32_t kFrames = 600;
constexpr uint32_t kWarmFrames = 10;
constexpr double kFrameSeconds = 1.0 / 60.0;

std::atomic<int64_t> g_allocations{0};

}  // namespace

// Every allocation of the program's own code passes one of these; the link
// wraps them (bench/CMakeLists.txt).
extern "C" {
void* __real__ZN3tov3NewEmj(size_t size, uint32_t hint);
void* __real__ZN3tov8NewArrayEmj(size_t size, uint32_t hint);
void* __real__ZN3tov6MallocEmj(size_t size, uint32_t hint);
void* __real__ZN3tov13AlignedMallocEmmj(size_t size, size_t alignment, uint32_t hint);
void* __real__ZN3tov7ReallocEPvmj(void* pointer, size_t size, uint32_t hint);

void* __wrap__ZN3tov3NewEmj(size_t size, uint32_t hint) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3tov3NewEmj(size, hint);
}
void* __wrap__ZN3tov8NewArrayEmj(size_t size, uint32_t hint) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3tov8NewArrayEmj(size, hint);
}
void* __wrap__ZN3tov6MallocEmj(size_t size, uint32_t hint) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3tov6MallocEmj(size, hint);
}
void* __wrap__ZN3tov13AlignedMallocEmmj(size_t size, size_t alignment, uint32_t hint) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3tov13AlignedMallocEmmj(size, alignment, hint);
}
void* __wrap__ZN3tov7ReallocEPvmj(void* pointer, size_t size, uint32_t hint) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __real__ZN3tov7ReallocEPvmj(pointer, size, hint);
}
}

// The standard containers of the platform layers allocate here. The
// sanitizers keep operator new for themselves: their builds count the
// foundation's entry points only.
#if !defined(FV_SANITIZE)
// With the replacements inlined into their callers, GCC pairs a `new` of the
// standard library with the std::free below and calls it a mismatch: these
// are the replaced pair, so the report is about the replacement itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    std::abort();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop
#endif

namespace {

class QuietManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

void BM_InputServiceFrame(benchmark::State& state) {
    std::vector<std::string> problems;
    inputlayer::Hardware::Get().Install(std::make_unique<inputlayer::ScriptedSource>(
        actionmap::WriteBenchInputScript(kFrames), &problems));
    tov::SmartPointer<tov::ServiceManager> services(new QuietManager());
    tov::SmartPointer<tov::Win32PlatformService> platform(
        new tov::Win32PlatformService(win32::GetModuleHandleA(nullptr), 0, 0, win32::SW_SHOWNORMAL));
    platform->SetClassName("InputBenchWindow");
    services->RegisterSystemService(tov::Win32PlatformService::kClassID, platform, platform->GetPriority());
    services->RegisterSystemServiceDefault(tov::MessageService::kClassID, new tov::MessageService());
    tov::SmartPointer<InputService> input(new InputService(false, true));
    services->RegisterSystemService(InputService::kClassID, input, input->GetPriority());
    services->RunUntilInitialized(InputService::kClassID);
    if (problems.size() != 0 || input->GetInputSystem() == nullptr ||
        !input->ParseActionMaps("bench", actionmap::WriteBenchActionMap(kEvents).c_str())) {
        state.SkipWithError("the input service did not start over the scripted machine");
        return;
    }
    for (uint32_t frame = 0; frame < kWarmFrames; ++frame) input->OnTick();
    const int64_t allocationsBefore = g_allocations.load();
    uint32_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        input->OnTick();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int64_t allocations = g_allocations.load() - allocationsBefore;
    // The part of a 60 Hz frame the input service takes.
    state.counters["frame_share"] = frames > 0 ? seconds / frames / kFrameSeconds : 0.0;
    state.counters["allocations_per_frame"] =
        frames > 0 ? static_cast<double>(allocations) / frames : 0.0;
    services->ShutdownAndWait();
    inputlayer::Hardware::Get().Install(nullptr);
    win32::ResetCurrentThread();
    win32::UnregisterClassA("InputBenchWindow", win32::GetModuleHandleA(nullptr));
}

BENCHMARK(BM_InputServiceFrame)->Iterations(kFrames - kWarmFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
