// links: audioengine bankgen
// One 256-frame buffer of the running engine at 48 kHz with 64 real voices:
// 44.1 kHz sources resampled, low-pass filtered, panned in 3-D, into two
// buses that each run a gain effect, then the master; as a fraction of the
// buffer's duration (5.33 ms; the goal is at most 2 %), and the pool bytes a
// steady buffer leaves taken (the goal is none). The voices are started by
// plays of their sounds, or by plays of random containers that choose among
// two sounds per bus. The pass runs on the benchmark's thread: the sink
// grants buffers to that thread only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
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
#include "audio/engine/core/LowerMix.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/plugin/AuPlugin.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/engine/stream/StreamMgr.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

constexpr double kBufferSeconds = 256.0 / 48000.0;
constexpr uint32_t kVoices = 64;
constexpr AuGameObjectID kPipelineObject = 1;
constexpr uint32_t kGainCompany = 0x3B;
constexpr uint32_t kGainPlugin = 9;

std::thread::id g_pipelineThread;

// The gain a bus effect applies: the first float of its parameter block.
class PipelineGainParams final : public AU::IAuPluginParam {
public:
    AURESULT SetParam(uint16_t, const void* value, uint32_t size) override {
        if (value == nullptr || size != sizeof(float)) return AU_InvalidParameter;
        std::memcpy(&gain, value, sizeof(float));
        return AU_Success;
    }
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc* allocator) override {
        auto* copy = AU::AuPluginNew<PipelineGainParams>(allocator);
        if (copy != nullptr) copy->gain = gain;
        return copy;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, const void* block, uint32_t size) override {
        return SetParamsBlock(block, size);
    }
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT SetParamsBlock(const void* block, uint32_t size) override {
        if (block != nullptr && size >= sizeof(float)) std::memcpy(&gain, block, sizeof(float));
        return AU_Success;
    }
    float gain = 1.0f;
};

class PipelineGain final : public AU::IAuInPlaceEffectPlugin {
public:
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override {
        info = {AU::AuPluginTypeEffect, true, false};
        return AU_Success;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, AU::IAuEffectPluginContext*, AU::IAuPluginParam* params,
                  AuAudioFormat&) override {
        m_params = static_cast<const PipelineGainParams*>(params);
        return AU_Success;
    }
    void Execute(AuMixBuffer* buffer) override {
        const float gain = m_params != nullptr ? m_params->gain : 1.0f;
        for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
            float* plane = buffer->Plane(c);
            for (uint32_t n = 0; n < buffer->validFrames; ++n) plane[n] *= gain;
        }
    }

private:
    const PipelineGainParams* m_params = nullptr;
};

// Grants buffers to the benchmark's thread alone.
class PipelineSink final : public CAuThreadSink {
public:
    PipelineSink() : CAuThreadSink("Pipeline", g_pipelineThread) {}
};

// A master bus, two buses under it with a gain effect each, and a looping
// 44.1 kHz sine on each bus: low-pass 30, positioned in 3-D. With
// containers each bus has two such sines under a random container, which
// the events play instead; a continuous sequence container plays its two
// one-second sines (each once) in turn for as long as the run lasts, each
// next one waiting in the voice of the one before.
enum class PipelineStart { Sounds, RandomContainers, ContinuousContainers };

std::vector<uint8_t> PipelineBank(PipelineStart start) {
    const bool containers = start != PipelineStart::Sounds;
    const bool continuous = start == PipelineStart::ContinuousContainers;
    using namespace bankgen;
    BankDescription bank;
    bank.bankId = BankIdFromName("Pipeline");
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, "Pipeline"}}});
    bank.media.push_back(
        Media{7, WriteWave(MakeSineWave(WaveEncoding::Pcm16, 440.0f, 44100, 44100))});

    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));
    EffectDescription gain;
    gain.id = BankIdFromName("Gain");
    gain.pluginKey = AU::AuMakePluginKey(kGainPlugin, kGainCompany, AU::AuPluginTypeEffect);
    const float half = 0.5f;
    gain.params.resize(sizeof(float));
    std::memcpy(gain.params.data(), &half, sizeof(float));
    bank.items.push_back(EffectItem(gain));

    for (const char* name : {"Left", "Right"}) {
        BusDescription bus;
        bus.id = BankIdFromName(std::string(name) + "_Bus");
        bus.parentBusId = master.id;
        bus.fx.entries.push_back(FxSlotEntry{0, gain.id, false, false});
        bank.items.push_back(BusItem(bus, false));

        const uint32_t containerId = BankIdFromName(std::string(name) + "_Random");
        RanSeqDescription random;
        random.id = containerId;
        const std::vector<std::string> variants = containers
                                                      ? std::vector<std::string>{"_Sine", "_Sine_B"}
                                                      : std::vector<std::string>{"_Sine"};
        for (const std::string& variant : variants) {
            SoundDescription sound;
            sound.id = BankIdFromName(name + variant);
            sound.loopCount = continuous ? 1 : 0;
            if (!InMemorySource(bank, 7, sound.source)) return {};
            ActorNodeBase base;
            base.outputBusId = containers ? 0 : bus.id;
            base.params.lowPass.value = 30.0f;
            base.positioning.overrideParent = !containers;
            base.positioning.threeD = true;
            base.positioning.kind = 3;
            base.positioning.spatialized = true;
            sound.nodeBlock = ActorNodeBlock(base);
            bank.items.push_back(SoundItem(sound));
            random.children.push_back(sound.id);
            random.playlist.push_back(PlaylistEntry{sound.id, 50});
        }
        if (containers) {
            // The container routes and positions its children.
            ActorNodeBase base;
            base.outputBusId = bus.id;
            base.positioning.overrideParent = true;
            base.positioning.threeD = true;
            base.positioning.kind = 3;
            base.positioning.spatialized = true;
            random.nodeBlock = ActorNodeBlock(base);
            random.mode = continuous ? 1 : 0;
            random.avoidRepeatCount = continuous ? 0 : 1;
            random.continuous = continuous;
            random.loopCount = continuous ? 0 : 1;
            bank.items.push_back(RanSeqContainerItem(random));
        }

        ActionDescription play;
        play.id = BankIdFromName(std::string("Play_") + name + "_Action");
        play.target = containers ? containerId : BankIdFromName(std::string(name) + "_Sine");
        play.bankId = bank.bankId;
        bank.items.push_back(ActionItem(play));
        bank.items.push_back(EventItem(BankIdFromName(std::string("Play_") + name), {play.id}));
    }
    return WriteBank(bank);
}

void RunVoicePipelineBuffer(benchmark::State& state, PipelineStart start) {
    g_pipelineThread = std::this_thread::get_id();
    if (!StartBenchEngine(state)) return;
    (void)CAuPluginRegistry::Get().RegisterPlugin(
        AU::AuPluginTypeEffect, kGainCompany, kGainPlugin,
        [](AU::IAuPluginMemAlloc* allocator) -> AU::IAuPlugin* {
            return AU::AuPluginNew<PipelineGain>(allocator);
        },
        [](AU::IAuPluginMemAlloc* allocator) -> AU::IAuPluginParam* {
            return AU::AuPluginNew<PipelineGainParams>(allocator);
        });
    {
        tov::ScopedLock guard(AuGlobalLock());
        InstallBenchSink<PipelineSink>();
    }
    BenchBank bank;
    AU::SoundEngine::RegisterGameObj(kPipelineObject, "pipeline");
    if (!bank.Load(PipelineBank(start))) state.SkipWithError("the bank did not load");
    for (uint32_t i = 0; i < kVoices; ++i)
        AU::SoundEngine::PostEvent(i % 2 == 0 ? "Play_Left" : "Play_Right", kPipelineObject);
    AU::SoundEngine::RenderAudio();
    // The plays start and their voices fill their chains over the first
    // buffers; the buffer cache warms up with them.
    for (int i = 0; i < 8; ++i) g_pAudioMgr->Perform();

    double seconds = 0.0;
    int64_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const uint32_t defaultBefore = PoolUsedBytes(g_DefaultPoolId);
        const uint32_t lowerBefore = PoolUsedBytes(g_LEngineDefaultPoolId);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        g_pAudioMgr->Perform();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        kept += static_cast<int64_t>(PoolUsedBytes(g_DefaultPoolId)) - defaultBefore +
                static_cast<int64_t>(PoolUsedBytes(g_LEngineDefaultPoolId)) - lowerBefore;
    }
    const double buffers = static_cast<double>(state.iterations());
    state.counters["buffer_percent"] = 100.0 * seconds / buffers / kBufferSeconds;
    state.counters["pool_bytes_kept_per_buffer"] = static_cast<double>(kept) / buffers;
    {
        tov::ScopedLock guard(AuGlobalLock());
        uint32_t voices = 0;
        CAuLowerMix& mix = CAuLowerEngine::GetMix();
        for (uint32_t i = 0; i < mix.NumContexts(); ++i) voices += mix.Context(i)->voices.Length();
        state.counters["voices"] = voices;
        state.counters["bus_contexts"] = mix.NumContexts();
    }

    AU::SoundEngine::StopAll();
    StopBenchEngine();
}
void BM_VoicePipelineBuffer(benchmark::State& state) {
    RunVoicePipelineBuffer(state, PipelineStart::Sounds);
}
BENCHMARK(BM_VoicePipelineBuffer)->Unit(benchmark::kMicrosecond);

void BM_VoicePipelineBufferFromRandomContainers(benchmark::State& state) {
    RunVoicePipelineBuffer(state, PipelineStart::RandomContainers);
}
BENCHMARK(BM_VoicePipelineBufferFromRandomContainers)->Unit(benchmark::kMicrosecond);

void BM_VoicePipelineBufferFromContinuousContainers(benchmark::State& state) {
    RunVoicePipelineBuffer(state, PipelineStart::ContinuousContainers);
}
BENCHMARK(BM_VoicePipelineBufferFromContinuousContainers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
