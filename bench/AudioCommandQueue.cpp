// links: audioengine
// The sound engine's command queue: messages per second from several game
// threads, and the time from posting a message to its execution on the
// audio thread (the engine runs on its silent sink).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/stream/StreamMgr.h"

namespace {

struct TimedMsg {
    AuCommandMsg head;
    int64_t postedAt;  // steady clock, ns
};

std::atomic<uint64_t> g_executed{0};
std::atomic<int64_t> g_lastLatency{-1};

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Count(const AuCommandMsg*) {
    g_executed.fetch_add(1, std::memory_order_relaxed);
}

void Stamp(const AuCommandMsg* message) {
    TimedMsg timed;
    std::memcpy(&timed, message, sizeof(timed));
    g_lastLatency.store(Now() - timed.postedAt, std::memory_order_release);
}

// One engine for the whole program, on the silent sink.
void StartEngineOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        AU::MemoryMgr::Init();
        CAuStreamMgr::Create(AuStreamMgrSettings{});
        AuInitSettings settings;
        AuPlatformInitSettings platform;
        platform.forceDirectSound = true;  // no device: the silent sink
        AU::SoundEngine::Init(&settings, &platform);
        CAuAudioMgr::SetCommandHandler(AuCmd_SetRTPC, Count, nullptr);
        CAuAudioMgr::SetCommandHandler(AuCmd_SetSwitch, Stamp, nullptr);
    });
}

void BM_CommandQueueThroughput(benchmark::State& state) {
    StartEngineOnce();
    // The size of a set-parameter message.
    alignas(AuCommandMsg) uint8_t bytes[20] = {};
    auto* message = reinterpret_cast<AuCommandMsg*>(bytes);
    message->type = AuCmd_SetRTPC;
    uint32_t sinceBatch = 0;
    for (auto _ : state) {
        g_pAudioMgr->Enqueue(message, sizeof(bytes));
        if (++sinceBatch == 32) {  // a game frame's worth of calls
            AU::SoundEngine::RenderAudio();
            sinceBatch = 0;
        }
    }
    AU::SoundEngine::RenderAudio();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandQueueThroughput)->ThreadRange(1, 4)->UseRealTime();

void BM_PostToExecuteLatency(benchmark::State& state) {
    StartEngineOnce();
    for (auto _ : state) {
        g_lastLatency.store(-1, std::memory_order_release);
        TimedMsg message{};
        message.head.type = AuCmd_SetSwitch;
        message.postedAt = Now();
        g_pAudioMgr->Enqueue(&message.head, sizeof(message));
        AU::SoundEngine::RenderAudio();
        int64_t latency;
        while ((latency = g_lastLatency.load(std::memory_order_acquire)) < 0) {
        }
        state.SetIterationTime(static_cast<double>(latency) * 1e-9);
    }
}
BENCHMARK(BM_PostToExecuteLatency)->UseManualTime()->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (AU::SoundEngine::IsInitialized()) {
        AU::SoundEngine::Term();
        AU::IAuStreamMgr::m_pStreamMgr->Destroy();
        AU::MemoryMgr::Term();
    }
    return 0;
}
