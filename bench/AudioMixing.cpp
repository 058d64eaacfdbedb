// links: audioengine
// The mixer's share of a buffer: 64 stereo voices, each gain gliding, into a
// stereo bus (gains folded) and into a 5.1 bus, then the 5.1 planes written
// as interleaved frames; and the ramp primitive alone in its SSE2 and
// portable forms. Every voice buffer comes from the lower engine's buffer
// cache and goes back, as the voices' do, so the pool bytes per buffer show
// whether a steady mix takes a block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Mixer.h"

namespace {

constexpr uint16_t kFrames = 256;
constexpr uint32_t kVoices = 64;
constexpr double kBufferSeconds = 256.0 / 48000.0;

class LowerPool {
public:
    LowerPool() {
        AU::MemoryMgr::Init();
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
    }
    ~LowerPool() {
        CAuLowerEngine::FreeCachedBuffers();
        AU::MemoryMgr::Term();
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }
    static uint32_t UsedBytes() {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, info);
        return info.usedBytes;
    }
};

// Planar storage the bench owns.
struct Planes {
    std::vector<float> samples;
    AuMixBuffer buffer;
    explicit Planes(AuChannelMask mask)
        : samples(static_cast<size_t>(AuChannelCount(mask)) * kFrames) {
        buffer.data = samples.data();
        buffer.channelMask = mask;
        buffer.maxFrames = kFrames;
    }
};

void BM_Mix64StereoVoicesIntoTwoBuses(benchmark::State& state) {
    LowerPool pool;
    CAuMixer mixer;
    mixer.Init(kFrames);
    Planes stereoBus(0x3);
    Planes surroundBus(0x3F);
    Planes output(0x3F);
    AuSpeakerVector next[2];
    AuSpeakerVector previous[2];
    for (uint32_t speaker = 0; speaker < 6; ++speaker) {
        next[0].values[speaker] = 0.1f * static_cast<float>(speaker + 1);
        previous[0].values[speaker] = 0.05f * static_cast<float>(speaker + 1);
        next[1].values[speaker] = 0.6f - 0.1f * static_cast<float>(speaker);
        previous[1].values[speaker] = 0.5f - 0.05f * static_cast<float>(speaker);
    }
    std::vector<float> signal(2u * kFrames);  // what a voice's chain would leave
    for (uint32_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(0.01f * static_cast<float>(i));
    AuMixBuffer voice;
    uint32_t usedBefore = 0;
    uint64_t buffers = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint32_t v = 0; v < kVoices; ++v) {
            if (voice.Allocate(kFrames, 0x3) != AU_Success) {
                state.SkipWithError("no buffer");
                return;
            }
            std::copy(signal.begin(), signal.end(), voice.data);
            voice.validFrames = kFrames;
            mixer.MixToBus(voice, next, previous, stereoBus.buffer);
            mixer.MixToBus(voice, next, previous, surroundBus.buffer);
            voice.Release();
        }
        mixer.Write51Output(surroundBus.buffer, next[0], previous[0], output.buffer);
        benchmark::DoNotOptimize(output.samples.data());
        if (buffers++ == 0) {
            usedBefore = LowerPool::UsedBytes();
            began = std::chrono::steady_clock::now();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double steady = static_cast<double>(buffers > 1 ? buffers - 1 : 1);
    state.counters["buffer_percent"] = 100.0 * seconds / steady / kBufferSeconds;
    state.counters["pool_bytes_per_buffer"] =
        static_cast<double>(LowerPool::UsedBytes() - usedBefore) / steady;
}
BENCHMARK(BM_Mix64StereoVoicesIntoTwoBuses);

template <void (*Mix)(const float*, float*, uint32_t, float, float)>
void BM_RampPrimitive(benchmark::State& state) {
    std::vector<float> source(kFrames, 0.5f);
    std::vector<float> destination(kFrames, 0.0f);
    for (auto _ : state) {
        Mix(source.data(), destination.data(), kFrames, 0.25f, 0.001f);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_RampPrimitive<AuMixChannelSse2>)->Name("BM_RampPrimitive/sse2");
BENCHMARK(BM_RampPrimitive<AuMixChannelPortable>)->Name("BM_RampPrimitive/portable");

}  // namespace

BENCHMARK_MAIN();
