// links: audioengine
// The pending-action share of one audio pass: 64 actions due in the buffer
// run while 255 transitions move, as a fraction of one 256-frame buffer at
// 48 kHz (5.33 ms), and the pool bytes a pass leaves taken (it should leave
// none). Scheduling the actions is a new play and is not timed. Playback
// instances join this pass as they are built.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Action.h"

namespace {

constexpr double kPassBufferSeconds = 256.0 / 48000.0;
constexpr uint32_t kDueActions = 64;
constexpr uint32_t kRunningTransitions = 255;

uint32_t g_passFrame = 0;
uint32_t PassFrame() {
    return g_passFrame;
}

struct QuietUser : IAuTransitionUser {
    void TransUpdate(uint32_t, float value, bool) override { last = value; }
    float last = 0.0f;
};

// An action due one buffer after it is scheduled that does what a value
// action does to a node: nothing measurable beyond its call.
class DueAction final : public CAuAction {
public:
    explicit DueAction(AuUniqueID id) : CAuAction(0x0A011, id) { EnsureRandomizer()->delay = 256; }
    AURESULT Execute(const AuActionContext& context) override {
        runs += context.sampleOffset + 1;
        return AU_Success;
    }
    uint64_t runs = 0;

protected:
    AURESULT SetActionParams(AuItemCursor&) override { return AU_Success; }
};

uint32_t PoolBytes() {
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.usedBytes;
}

void BM_PassWithDueActionsAndTransitions(benchmark::State& state) {
    AU::MemoryMgr::Init();
    g_DefaultPoolId =
        AU::MemoryMgr::CreatePool(nullptr, 0x400000, 64, AU::MemoryMgr::AuMemAttrAllocated);
    AuCurves::BuildTables();
    g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
    CAuTransitionMgr transitions;
    transitions.Init(kRunningTransitions, AuFrameLengthMs(48000), PassFrame);
    std::vector<QuietUser> users(kRunningTransitions);
    for (uint32_t i = 0; i < kRunningTransitions; ++i) {
        AuTransitionParams params;
        params.user = &users[i];
        params.kind = AuTransitionKind_Volume;
        params.target = -96.3f;
        params.timeMs = 1 << 30;
        params.decibels = true;
        transitions.AddTransition(params, true, false);
    }
    CAuPendingActions pending;
    pending.Init();
    g_pPendingActions = &pending;
    std::vector<DueAction*> actions;
    for (uint32_t i = 0; i < kDueActions; ++i) {
        actions.push_back(AuNew<DueAction>(g_DefaultPoolId, 0));
        actions.back()->AddRef();
    }

    double seconds = 0.0;
    int64_t leftTaken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t before = PoolBytes();
        for (DueAction* action : actions) {
            pending.ScheduleAction(
                AuPendingAction::Create(action, 5, 0, nullptr, nullptr));
        }
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        pending.SetBufferTick(pending.BufferTick() + 1);
        pending.RunDueActions();
        transitions.ProcessTransitions(++g_passFrame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The scheduled records go back as they run; anything else stays.
        leftTaken += static_cast<int64_t>(PoolBytes()) - before;
    }
    const double passes = static_cast<double>(state.iterations());
    state.counters["buffer_percent"] = 100.0 * seconds / passes / kPassBufferSeconds;
    state.counters["pool_bytes_kept_per_pass"] =
        static_cast<double>(leftTaken) / passes;

    for (DueAction* action : actions) action->Release();
    pending.Term();
    g_pPendingActions = nullptr;
    transitions.Term();
    AuDelete(g_DefaultPoolId, g_pIndex);
    g_pIndex = nullptr;
    AuCurves::FreeTables();
    AU::MemoryMgr::Term();
    g_DefaultPoolId = AU_INVALID_POOL_ID;
}
BENCHMARK(BM_PassWithDueActionsAndTransitions);

}  // namespace

BENCHMARK_MAIN();
