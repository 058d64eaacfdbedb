// links: audioengine bankgen
// One whole audio-thread pass of the running engine with 256 live instances
// (a looping sound on test voices that never end), 255 running transitions
// and 64 actions due in the buffer, as a fraction of one 256-frame buffer at
// 48 kHz (5.33 ms); and the pool bytes such a pass leaves taken (the goal is
// none: nothing new plays). The pass runs on the benchmark's thread: the
// sink grants a buffer to that thread only, so the engine's own audio thread
// renders nothing meanwhile. Scheduling the due actions is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "AudioBenchEngine.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VoiceCommands.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/stream/StreamMgr.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

constexpr double kPassSeconds = 256.0 / 48000.0;
constexpr uint32_t kLiveInstances = 256;
constexpr uint32_t kRunningTransitions = 255;
constexpr uint32_t kDueActions = 64;
constexpr AuGameObjectID kPassObject = 1;
constexpr AuUniqueID kDueParameter = 0x5A5A;

std::thread::id g_passThread;
uint64_t g_actionsRun = 0;

void CountActionRun(const AuPendingAction&, uint32_t) {
    ++g_actionsRun;
}

// A voice that is ready at once and plays until stopped.
class EndlessVoice final : public IAuVoice {
public:
    AURESULT Start() override { return AU_Success; }
    void Execute(AuVoiceCommand command) override { stopped |= command == AuVoiceCommand_Stop; }
    bool IsStopped() const override { return stopped; }
    bool stopped = false;
};

class EndlessStage final : public IAuVoiceStage {
public:
    IAuVoice* CreateVoice(CAuPlaybackInstance*) override { return new (std::nothrow) EndlessVoice; }
    void DestroyVoice(IAuVoice* voice) override { delete static_cast<EndlessVoice*>(voice); }
    void VoiceEnded(CAuPlaybackInstance* instance, bool) override {
        CAuUpperEngine::PostNotification(instance, AuVoiceNotify_Destroyed, 0, 0);
    }
};

CAuVoiceCommands* g_passCommands = nullptr;

// Grants one buffer to the benchmark's thread when asked, none to the
// engine's audio thread; the voices run where the mix would.
class PassSink final : public CAuThreadSink {
public:
    PassSink() : CAuThreadSink("Pass", g_passThread) {}

private:
    AURESULT Rendered() override {
        if (g_passCommands != nullptr) {
            g_passCommands->RunCommands();
            g_passCommands->RemoveStoppedVoices();
        }
        return AU_Success;
    }
};

struct QuietPassUser : IAuTransitionUser {
    void TransUpdate(uint32_t, float value, bool) override { last = value; }
    float last = 0.0f;
};

// A looping sound, the event that plays it, and a game-parameter action due
// 6 ms (one buffer and 32 samples) after it is scheduled.
std::vector<uint8_t> PassBank() {
    bankgen::BankDescription bank;
    bank.bankId = bankgen::BankIdFromName("Pass");
    bankgen::Media media;
    media.mediaId = 7;
    media.bytes = bankgen::MakeToneWave(440.0f, 4800);
    bank.media.push_back(media);
    bankgen::SoundDescription sound;
    sound.id = AU::SoundEngine::GetIDFromString("Loop");
    sound.loopCount = 0;
    sound.source.pluginKey = 0x00010001;
    sound.source.fileId = bank.bankId;
    sound.source.mediaId = 7;
    sound.source.inMemorySize = static_cast<uint32_t>(media.bytes.size());
    sound.nodeBlock = bankgen::ActorNodeBlock(bankgen::ActorNodeBase{});
    bank.items.push_back(bankgen::SoundItem(sound));
    bankgen::ActionDescription play;
    play.id = 100;
    play.target = sound.id;
    play.bankId = bank.bankId;
    bank.items.push_back(bankgen::ActionItem(play));
    bankgen::ActionDescription due;
    due.id = 101;
    due.typeWord = 0x13011;  // set a game parameter for the object
    due.target = kDueParameter;
    due.delayMs = 6;
    due.value = 0.5f;
    bank.items.push_back(bankgen::ActionItem(due));
    bank.items.push_back(bankgen::EventItem(AU::SoundEngine::GetIDFromString("Play_Loop"), {100}));
    bankgen::BankNameGroup names;
    names.names.push_back(bankgen::BankName{bank.bankId, "Pass"});
    bank.names.push_back(names);
    return bankgen::WriteBank(bank);
}

void BM_AudioPassWithLiveInstances(benchmark::State& state) {
    g_passThread = std::this_thread::get_id();
    if (!StartBenchEngine(state)) return;
    EndlessStage stage;
    CAuVoiceCommands commands;
    {
        tov::ScopedLock guard(AuGlobalLock());
        commands.Init(&stage);
        InstallBenchSink<PassSink>();
        g_passCommands = &commands;
        g_pVoiceCommands = &commands;
    }
    BenchBank bank;
    AU::SoundEngine::RegisterGameObj(kPassObject, "pass");
    if (!bank.Load(PassBank())) state.SkipWithError("the bank did not load");
    for (uint32_t i = 0; i < kLiveInstances; ++i) {
        AU::SoundEngine::PostEvent("Play_Loop", kPassObject);
    }
    AU::SoundEngine::RenderAudio();
    std::vector<QuietPassUser> users(kRunningTransitions);
    CAuAction* due = nullptr;
    {
        tov::ScopedLock guard(AuGlobalLock());
        for (uint32_t i = 0; i < kRunningTransitions; ++i) {
            AuTransitionParams params;
            params.user = &users[i];
            params.kind = AuTransitionKind_Volume;
            params.target = -96.3f;
            params.timeMs = 1 << 30;
            params.decibels = true;
            g_pTransitionMgr->AddTransition(params, true, false);
        }
        due = static_cast<CAuAction*>(g_pIndex->GetPtrAndAddRef(AuIdxAction, 101));
    }
    // The plays start and their voices begin over the first passes; the
    // due action's game-parameter value is made once.
    for (int i = 0; i < 4; ++i) g_pAudioMgr->Perform();
    if (due != nullptr) {
        tov::ScopedLock guard(AuGlobalLock());
        g_pPendingActions->ScheduleAction(
            AuPendingAction::Create(due, kPassObject, 0, nullptr, nullptr));
    }
    g_pAudioMgr->Perform();
    g_pAudioMgr->Perform();

    AuSetActionRunObserver(CountActionRun);
    g_actionsRun = 0;
    double seconds = 0.0;
    int64_t keptDefault = 0;
    int64_t keptLower = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t defaultBefore = PoolUsedBytes(g_DefaultPoolId);
        const uint32_t lowerBefore = PoolUsedBytes(g_LEngineDefaultPoolId);
        {
            tov::ScopedLock guard(AuGlobalLock());
            for (uint32_t i = 0; i < kDueActions && due != nullptr; ++i) {
                g_pPendingActions->ScheduleAction(
                    AuPendingAction::Create(due, kPassObject, 0, nullptr, nullptr));
            }
        }
        // Scheduled between passes, the records are due in the next buffer.
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        g_pAudioMgr->Perform();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        keptDefault += static_cast<int64_t>(PoolUsedBytes(g_DefaultPoolId)) - defaultBefore;
        keptLower += static_cast<int64_t>(PoolUsedBytes(g_LEngineDefaultPoolId)) - lowerBefore;
    }
    const double passes = static_cast<double>(state.iterations());
    AuSetActionRunObserver(nullptr);
    state.counters["buffer_percent"] = 100.0 * seconds / passes / kPassSeconds;
    state.counters["actions_run_per_pass"] = static_cast<double>(g_actionsRun) / passes;
    state.counters["pool_bytes_kept_per_pass"] =
        static_cast<double>(keptDefault + keptLower) / passes;
    {
        tov::ScopedLock guard(AuGlobalLock());
        state.counters["live_instances"] = CAuUpperEngine::Count();
        state.counters["running_transitions"] = g_pTransitionMgr->NumTransitions();
        state.counters["due_actions_left"] = g_pPendingActions->Pending().Count();
        if (due != nullptr) due->Release();
    }

    AU::SoundEngine::StopAll();
    {
        tov::ScopedLock guard(AuGlobalLock());
        g_pVoiceCommands = nullptr;
        commands.Term();
        g_passCommands = nullptr;
    }
    StopBenchEngine();
}
BENCHMARK(BM_AudioPassWithLiveInstances)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
