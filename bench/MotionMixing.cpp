// links: audioengine
// The motion mix's share of a buffer: 64 stereo voices feeding four players
// (one device each, all following listener 0), every voice's gains worked
// out, its motion mixed into the players' buses, then the buses handed to
// the devices, as the lower engine does after the sink. Half of the voices
// have a feedback low-pass, so their buffer is copied and filtered first.
// The voices' mixing records exist before the loop: the voice pass builds
// them whether or not motion devices listen, so they are not motion work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "audio/engine/core/Listener.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/MotionRouting.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

constexpr uint16_t kFrames = 256;
constexpr uint32_t kVoices = 64;
constexpr uint32_t kPlayers = 4;
constexpr uint32_t kCompany = 0x3A;
constexpr uint32_t kDevice = 12;
constexpr double kBufferSeconds = 256.0 / 48000.0;

// Takes its buffers and keeps one sample, as a device driver would read them.
class BenchMotionDevice final : public AU::IAuMotionDevicePlugin {
public:
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override {
        info = {AU::AuPluginTypeMotionDevice, false, false};
        return AU_Success;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, void*, uint8_t, void*) override { return AU_Success; }
    void MixAudioBuffer(const AuMixBuffer& buffer) override { m_last += buffer.data[0]; }
    void MixMotionBuffer(const AuMixBuffer& buffer) override { m_last += buffer.data[0]; }
    void EndFrame() override { benchmark::DoNotOptimize(m_last); }
    void Flush() override {}
    void Stop() override {}
    void SetPlayerVolume(float) override {}
    bool IsStarved() override { return false; }
    bool IsActive() override { return true; }
    AuChannelMask GetFormat() override { return 3; }

private:
    float m_last = 0.0f;
};

AU::IAuMotionDevicePlugin* CreateBenchDevice(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<BenchMotionDevice>(allocator);
}

class MotionPools {
public:
    MotionPools() {
        AU::MemoryMgr::Init();
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
        CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
        AU::MotionEngine::RegisterMotionDevice(kCompany, kDevice, CreateBenchDevice);
        (void)CAuListener::SetPipeline(0, true, true);
    }
    ~MotionPools() {
        CAuMotionMgr::Destroy();
        CAuPluginRegistry::Get().Term();
        CAuLowerEngine::FreeCachedBuffers();
        (void)CAuListener::SetPipeline(0, true, false);
        CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }
};

void BM_MotionMix64VoicesFourPlayers(benchmark::State& state) {
    MotionPools pools;
    CAuMotionMgr::SetOutputRate(48000);
    CAuMotionMgr* motion = CAuMotionMgr::Get();
    for (uint32_t player = 0; player < kPlayers; ++player)
        (void)motion->AddDevice(player, kCompany, kDevice, nullptr);

    std::vector<CAuFeedbackMatrix*> matrices;
    for (uint32_t v = 0; v < kVoices; ++v) {
        CAuFeedbackMatrix* matrix = CAuFeedbackMatrix::Create(kPlayers, 3, 0);
        matrix->feedbackLowPass = v % 2 == 0 ? 40.0f : 0.0f;
        matrices.push_back(matrix);
    }
    std::vector<float> samples(2 * kFrames);
    for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = 0.001f * static_cast<float>(i % 97);
    AuVoiceGains raw{};
    raw.next[0].values[AuSpeaker_FrontLeft] = 0.7f;
    raw.next[1].values[AuSpeaker_FrontRight] = 0.7f;

    std::vector<AuVoiceMixRecord> records(kVoices);
    for (uint32_t v = 0; v < kVoices; ++v) {
        records[v].buffer = AuMixBuffer{samples.data(), 3, AU_DataReady, kFrames, kFrames};
        records[v].feedback = matrices[v];
        records[v].listenerMask = 1;
    }

    uint32_t buffers = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (AuVoiceMixRecord& record : records) {
            CAuFeedbackMatrix* matrix = record.feedback;
            matrix->ComputeVolumes(motion->PlayerSet(1), 0.0f, &raw, 0.0f);
            if (motion->PrepareVoice(record)) {
                motion->FilterVoice(record);
                motion->MixVoice(record);
                motion->FreeVoiceBuffer(record);
            }
        }
        motion->Render();
        if (buffers++ == 0) began = std::chrono::steady_clock::now();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double steady = static_cast<double>(buffers > 1 ? buffers - 1 : 1);
    state.counters["buffer_percent"] = 100.0 * seconds / steady / kBufferSeconds;
    for (CAuFeedbackMatrix* matrix : matrices) CAuFeedbackMatrix::Destroy(matrix);
}
BENCHMARK(BM_MotionMix64VoicesFourPlayers);

}  // namespace

BENCHMARK_MAIN();
