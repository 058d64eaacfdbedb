// links: kyanimation highwaykit
// The animation service's tick over the highway kit's actors: 300 actors
// read from the kit's own files (fret markers pulsing, result looks
// growing, fret-hand bars laid across their strings, a hundred each), each
// playing its clip. BM_KitActorsTick is what the service's tick does for
// each actor (KyActorManager::Update with the game clock); BM_KitActorsFrame
// adds the controller pass the scene graph then runs on each of them.
// Counters: frame_share_of_60Hz, the 300 actors' tick over 16.7 ms on one
// core (goal at most 0.05 for the tick), and allocations_per_frame after
// warm-up (bench/AllocationCounter.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/actors/KyKFMTool.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyMemStream.h"
#include "tools/highwaykit/KitWriter.h"

namespace {

constexpr int kEach = 100;
constexpr float kStep = 1.0f / 60.0f;

std::string g_kit;

// One actor read as the KFM factory reads it, its model and clips loaded.
KyPointer<KyActorManager> KitActor(const std::string& file) {
    const std::string path = g_kit + "/" + file;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KyMemStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    if (tool->ReadFile(stream, path.c_str()) != 0) return nullptr;
    return KyActorManager::Create(tool, path.c_str(), false, true);
}

struct KitCrowd {
    std::vector<KyPointer<KyActorManager>> actors;
    float time = 0.0f;
    bool ready = true;

    KitCrowd() {
        const struct {
            const char* file;
            const char* clip;
            bool target;  // the actor's target line, else a layered sequence
        } kinds[] = {
            {"Actors/TQFretMarker.kfm", "FX_Neutral_Loop", true},
            {"Actors/TQResultLookSustained_G.kfm", "FX_Hit", false},
            {"Actors/TQMarkerShape.kfm", "FingerBar_04", false},
        };
        for (const auto& kind : kinds) {
            for (int i = 0; i < kEach; ++i) {
                KyPointer<KyActorManager> actor = KitActor(kind.file);
                if (actor == nullptr) {
                    ready = false;
                    return;
                }
                const uint32_t id = actor->GetSequenceID(KyFixedString(kind.clip));
                if (kind.target)
                    actor->SetTargetAnimation(id);
                else
                    actor->ActivateSequence(id, 0, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, 1.0f, 0.0f);
                actor->Update(0.0f);
                actors.push_back(actor);
            }
        }
    }
    void Tick() {
        time += kStep;
        for (const auto& actor : actors) actor->Update(time);
    }
    void Frame() {
        Tick();
        for (const auto& actor : actors) actor->GetControllerManager()->Update(time);
    }
};

template <void (KitCrowd::*Step)()>
void Run(benchmark::State& state) {
    KitCrowd crowd;
    if (!crowd.ready) {
        state.SkipWithError("the kit's actors did not load");
        return;
    }
    for (int i = 0; i < 10; ++i) (crowd.*Step)();
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) (crowd.*Step)();
    const int64_t blocks = bench::HeapBlocks() - before;
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] =
        static_cast<double>(blocks) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(crowd.actors.size()));
}

void BM_KitActorsTick(benchmark::State& state) { Run<&KitCrowd::Tick>(state); }
BENCHMARK(BM_KitActorsTick)->Unit(benchmark::kMicrosecond);

void BM_KitActorsFrame(benchmark::State& state) { Run<&KitCrowd::Frame>(state); }
BENCHMARK(BM_KitActorsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::KyMeshEngineScope engine;
    KyAnimationLibrary::Init();
    g_kit = (std::filesystem::temp_directory_path() / ("fv_bench_kit_" + std::to_string(::getpid()))).string();
    std::string reason;
    int result = 1;
    if (highwaykit::WriteKit(g_kit, reason)) result = bench::RunWithRatios(argc, argv, {});
    std::filesystem::remove_all(g_kit);
    KyAnimationLibrary::Shutdown();
    return result;
}
