// links: audioengine
// One audio frame of the transition manager with both lists full (255 fades
// and 255 state moves), and of 255 game-parameter transitions that each tell
// a plug-in parameter: the time as a fraction of one 256-frame buffer at
// 48 kHz (5.33 ms), and the pool bytes a frame takes (it should take none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "audio/engine/core/Curves.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/plugin/AuPlugin.h"

namespace {

constexpr double kBufferSeconds = 256.0 / 48000.0;
constexpr uint32_t kTransitions = 255;

// The frame number both benchmarks share. Each step passes the incremented value to
// ProcessTransitions, and the manager gets Frame at Init to read the same number. It is not reset
// between runs, so a new manager starts from wherever the last run stopped.
uint32_t g_frame = 0;
uint32_t Frame() {
    return g_frame;
}

// Keeps only the last value, so the measured time is the manager's work plus one virtual call and
// a store.
struct SinkUser : IAuTransitionUser {
    void TransUpdate(uint32_t, float value, bool) override { last = value; }
    float last = 0.0f;
};

struct SinkParam : AU::IAuRTPCSubscriber {
    AURESULT SetParam(uint16_t, const void*, uint32_t) override {
        ++calls;
        return AU_Success;
    }
    uint64_t calls = 0;
};

// The pools and tables of a running engine, without its threads.
class EnginePools {
public:
    EnginePools() {
        AU::MemoryMgr::Init();
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x400000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        AuCurves::BuildTables();
    }
    // Undoes the constructor in reverse: the tables go before the memory manager. Each benchmark
    // declares its EnginePools first, so this runs after its other locals are destroyed.
    ~EnginePools() {
        AuCurves::FreeTables();
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
    }
    static uint32_t UsedBytes() {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
        return info.usedBytes;
    }
};

using Clock = std::chrono::steady_clock;

// Averages over the iterations. For example, 1000 frames in 0.0533 s are 53.3 us each, which gives
// a buffer_percent of 1.
void Report(benchmark::State& state, Clock::time_point began, uint32_t usedBefore,
            uint32_t usedAfter) {
    // The clock is read first, so working out the counters is not part of the measured time.
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const double frames = static_cast<double>(state.iterations());
    state.counters["buffer_percent"] = 100.0 * seconds / frames / kBufferSeconds;
    state.counters["pool_bytes_per_frame"] = static_cast<double>(usedAfter - usedBefore) / frames;
}

void BM_TransitionFrameBothListsFull(benchmark::State& state) {
    EnginePools pools;
    CAuTransitionMgr manager;
    manager.Init(kTransitions, AuFrameLengthMs(48000), Frame);
    // Sized once up front, because the transitions hold pointers to the elements and growing the
    // vector would move them.
    std::vector<SinkUser> users(2 * kTransitions);
    for (uint32_t i = 0; i < 2 * kTransitions; ++i) {
        AuTransitionParams params;
        params.user = &users[i];
        // Indices 0 to 254 are fades and 255 to 509 volume moves; the last argument of
        // AddTransition splits them at the same index, filling each list to its limit.
        params.kind = i < kTransitions ? AuTransitionKind_FadeStop : AuTransitionKind_Volume;
        params.start = 0.0f;
        params.target = -96.3f;
        params.timeMs = 1 << 30;  // never ends while measured
        // Cycles through curve values 0 to 8, so the frame's cost is a mix of shapes and not that
        // of one.
        params.shape = static_cast<AuCurveInterpolation>(i % 9);
        params.decibels = true;
        params.mirror = true;
        manager.AddTransition(params, true, i >= kTransitions);
    }
    const uint32_t before = EnginePools::UsedBytes();
    const Clock::time_point began = Clock::now();
    for (auto _ : state) manager.ProcessTransitions(++g_frame);
    Report(state, began, before, EnginePools::UsedBytes());
    manager.Term();
}
BENCHMARK(BM_TransitionFrameBothListsFull);

void BM_GameParameterTransitionsTellTheirSubscribers(benchmark::State& state) {
    EnginePools pools;
    CAuTransitionMgr transitions;
    transitions.Init(kTransitions, AuFrameLengthMs(48000), Frame);
    // Set before the first SetRTPCInternal, as rtpc is never handed the manager directly.
    g_pTransitionMgr = &transitions;
    CAuRTPCMgr rtpc;
    rtpc.Init();
    const AuCurvePoint curve[] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                  {100.0f, 1.0f, AuCurveInterpolation_Exp1}};
    std::vector<SinkParam> params(kTransitions);
    for (uint32_t i = 0; i < kTransitions; ++i) {
        // Ids 1000 to 1254, one subscriber each, so no two transitions share a parameter.
        rtpc.SubscribeRTPC(&params[i], 1000 + i, 0, 1, 0, curve, 2, AU_INVALID_GAME_OBJECT);
        rtpc.SetRTPCInternal(1000 + i, 100.0f, AU_INVALID_GAME_OBJECT,
                             TransParams{1 << 30, AuCurveInterpolation_Linear});
    }
    // The first step of each stores its value: let that happen first.
    transitions.ProcessTransitions(++g_frame);
    const uint32_t before = EnginePools::UsedBytes();
    const Clock::time_point began = Clock::now();
    for (auto _ : state) transitions.ProcessTransitions(++g_frame);
    Report(state, began, before, EnginePools::UsedBytes());
    // The parameter manager ends first, while the transition manager and its global pointer are
    // still in place.
    rtpc.Term();
    transitions.Term();
    g_pTransitionMgr = nullptr;
}
BENCHMARK(BM_GameParameterTransitionsTellTheirSubscribers);

}  // namespace

BENCHMARK_MAIN();
