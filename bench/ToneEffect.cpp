// links: audiotone guitarsynth
// A chain of 20 tone effects with every stage on, fed 256-frame mono buffers
// at 48 kHz: realtime_ratio is the share of one core the chain needs, and
// allocations_per_buffer what the effects take from their allocator while
// they run (it must stay 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "audio/tone/ToneDesignerFX.h"
#include "audio/input/synth/Presets.h"

namespace {

// Runs a preset signal through twenty effects in series, one buffer per iteration, all working in
// place on the same samples. Each effect has its own parameter block, filled alike by SetAll
// before the effect starts. One counting allocator serves the whole chain, and its count is noted
// after the setup so that only allocations made while running are reported.
constexpr int32_t kChainLength = 20;
constexpr uint16_t kBufferFrames = 256;
constexpr uint32_t kRate = 48000;

// Counts calls to Malloc, not bytes, and Free does not lower the count, so a block taken and given
// back within one buffer still shows. The counter is a plain integer, for use from one thread.
class BenchAllocator : public AU::IAuPluginMemAlloc {
public:
    void* Malloc(size_t size) override {
        ++allocations;
        return std::malloc(size);
    }
    void Free(void* memory) override { std::free(memory); }
    int64_t allocations = 0;
};

void SetAll(AU::IAuPluginParam* params) {
    // SetParam receives raw bytes and a size, so the caller has to pick the right type: 1 and 1.0f
    // are both four bytes but different bit patterns.
    auto set = [&](uint16_t id, float value) { params->SetParam(id, &value, sizeof value); };
    auto setInt = [&](uint16_t id, int32_t value) { params->SetParam(id, &value, sizeof value); };
    for (uint16_t id : {kToneCutEnable, kToneDriveEnable, kToneEqEnable, kToneNoiseEnable,
                        kToneModelEnable, kToneGateEnable, kToneLofiEnable}) {
        setInt(id, 1);
    }
    setInt(kToneCutLowPassSlope, 1);
    setInt(kToneCutHighPassSlope, 1);
    setInt(kToneDriveType, 3);
    set(kToneDriveAmount, 50.0f);
    set(kToneDriveTone, 40.0f);
    set(kToneEqGain, 3.0f);
    set(kToneNoiseLevel, -60.0f);
    setInt(kToneModelIndex, 54);
    set(kToneLofiBitDepth, 1.0f);
    set(kToneLofiHold, 1.0f);
    set(kToneLofiBandLimit, 10.0f);
    set(kToneOutputLevel, -3.0f);
    set(kToneMix, 90.0f);
}

void ToneChain(benchmark::State& state) {
    BenchAllocator allocator;
    std::vector<AU::IAuPluginParam*> blocks;
    std::vector<AU::IAuInPlaceEffectPlugin*> effects;
    AuAudioFormat format;
    // The channel mask 0x4 is the one each buffer carries in the loop below; change them together.
    AuSampleFormat(format, kRate, 0x4, 32, 4, AU_FLOAT, AU_NONINTERLEAVED);
    for (int32_t i = 0; i < kChainLength; ++i) {
        AU::IAuPluginParam* params = CreateToneDesignerFXParams(&allocator);
        params->Init(&allocator, nullptr, 0);
        SetAll(params);
        auto* effect = static_cast<AU::IAuInPlaceEffectPlugin*>(CreateToneDesignerFX(&allocator));
        if (effect->Init(&allocator, nullptr, params, format) != AU_Success) {
            state.SkipWithError("effect did not start");
            return;
        }
        blocks.push_back(params);
        effects.push_back(effect);
    }
    Signal signal;
    bool bass = false;
    MakePreset("riff", signal, bass);
    // Whole buffers only: 1000 samples would give 3 and leave 232 unplayed. The signal must hold
    // at least 256 samples, because the loop takes a remainder by this count.
    const size_t buffers = signal.size() / kBufferFrames;
    std::vector<float> plane(kBufferFrames);
    size_t next = 0;
    int64_t processed = 0;
    const int64_t allocationsBefore = allocator.allocations;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Copied afresh each time because the effects overwrite the plane; otherwise the next pass
        // would process its own output. The copy is part of the measured time.
        std::copy_n(signal.begin() + long(next * kBufferFrames), kBufferFrames, plane.begin());
        AuMixBuffer buffer;
        buffer.data = plane.data();
        buffer.channelMask = 0x4;
        buffer.maxFrames = kBufferFrames;
        buffer.validFrames = kBufferFrames;
        for (AU::IAuInPlaceEffectPlugin* effect : effects) effect->Execute(&buffer);
        benchmark::DoNotOptimize(plane.data());
        next = (next + 1) % buffers;
        ++processed;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Seconds of sound processed: 1000 buffers are 256000 / 48000, about 5.33 s, so 0.8 s of work
    // would give a ratio of 0.15.
    const double audio = double(processed) * kBufferFrames / kRate;
    state.counters["realtime_ratio"] = audio > 0.0 ? elapsed / audio : 0.0;
    state.counters["allocations_per_buffer"] =
        processed > 0 ? double(allocator.allocations - allocationsBefore) / double(processed) : 0.0;
    for (size_t i = 0; i < effects.size(); ++i) {
        // An effect ends before the parameter block it was started with, and both while the
        // allocator still exists.
        effects[i]->Term(&allocator);
        blocks[i]->Term(&allocator);
    }
}
BENCHMARK(ToneChain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
