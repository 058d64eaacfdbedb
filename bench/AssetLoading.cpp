// links: tov
// Loading small files through the asset factory manager and its loader
// thread: frames from request to response (with frames paced as the game
// paces them, and unpaced), and throughput for 1,000 small files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"

using namespace assetloadtest;

namespace {

constexpr int kFiles = 1000;
constexpr uint32_t kIdleSleepMs = 8;  // the application's setting

// The generated files and a running manager with a generic factory.
struct Rig {
    TempFiles files;
    std::vector<std::string> urns;
    std::vector<std::string> paths;
    LoadingHarness harness{kIdleSleepMs};
    tov::SmartPointer<tov::GenericAssetFactory> factory =
        new tov::GenericAssetFactory(true, tov::GenericAssetFactory::kReadWholeFile);
    bool ready = false;

    Rig() {
        for (int i = 0; i < kFiles; ++i) {
            urns.push_back("urn:small" + std::to_string(i));
            paths.push_back(
                files.Write("s" + std::to_string(i), "{\"value\":" + std::to_string(i) + "}"));
        }
        ready = harness.Start() &&
                tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, factory);
    }
    ~Rig() { tov::AssetFactoryManager::UnregisterAssetFactory(LoadingHarness::kResponses); }
};

// One request at a time; arg 0 is the pause after each frame in ms.
void FramesFromRequestToResponse(benchmark::State& state) {
    Rig rig;
    if (!rig.ready) {
        state.SkipWithError("the asset factory manager did not start");
        return;
    }
    const auto pause = std::chrono::milliseconds(state.range(0));
    int64_t frames = 0;
    int next = 0;
    for (auto _ : state) {
        rig.harness.requester->answers.clear();
        rig.harness.Send(rig.urns[next], rig.paths[next]);
        next = (next + 1) % kFiles;
        while (rig.harness.requester->answers.empty()) {
            rig.harness.services->RunOnce();
            ++frames;
            if (pause.count() != 0) std::this_thread::sleep_for(pause);
        }
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FramesFromRequestToResponse)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

// 1,000 requests sent at once; arg 0 is 1 for priority loads.
void ThousandSmallFiles(benchmark::State& state) {
    Rig rig;
    if (!rig.ready) {
        state.SkipWithError("the asset factory manager did not start");
        return;
    }
    const bool priority = state.range(0) != 0;
    int64_t frames = 0;
    for (auto _ : state) {
        rig.harness.requester->answers.clear();
        for (int i = 0; i < kFiles; ++i) rig.harness.Send(rig.urns[i], rig.paths[i], priority);
        while (rig.harness.requester->answers.size() < static_cast<size_t>(kFiles)) {
            rig.harness.services->RunOnce();
            ++frames;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ThousandSmallFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
