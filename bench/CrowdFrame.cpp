// links: presentation
// The crowd's frame with 2,048 spawned fans of 8 characters (160 clips
// sharing one texture file, so every clip is resident and the limited sort
// has real work): the mesh modifier's whole frame (advance, crossfades,
// limited sort, batches, the kernel's tasks on 1 and 4 workers, completion),
// its main-thread part alone, the kernel's corner arithmetic as a plain loop
// over the same sprites (the floor), and the streaming tick while a slow
// load is in flight.
//
// Goals: the whole frame on one worker at most 1.2x the main-thread part
// and the plain loop together (BM_CrowdMainThreadPartAndPlainLoop, the
// first ratio line; the second weighs it against the plain loop alone);
// the main-thread part at most 1 ms; the streaming tick flat (no work
// while the load runs).
// Where it stands (Release, a loaded shared machine, taskset -c 4-8): the
// plain loop 46-80 us (123-133 us before the kernel wrote its outputs
// straight to their arrays: copying locally built coordinates out stalled
// on the stores before each copy), the main-thread part 22-46 us, the two
// together 61-108 us, the frame 130-156 us on one worker and 116-178 us
// on four: 0.43-0.72x of the floor against 0.83x. A profile of the frame
// on one worker: the main thread yields in the wait about a third of the
// time; the difference is the task system's hand-offs (the submit thread,
// the worker and the completion back through the submit thread, each a
// wake-up on a loaded machine), not the kernel; in the game the wait
// overlaps the rest of the frame (the tasks are submitted in the tick and
// completed at the draw).
// The crowd already hands its blocks over in one submission: every batch
// of a frame touches the next, so the 2,048 sprites are one task of four
// 512-sprite blocks in one workflow, submitted once and waited for once
// (the "tasks" counter: 1; "main_thread_runs": 0). A later profile (perf,
// Release, one worker, load average near 47 on 15 cores): of all samples
// the main thread 0.62, the worker 0.28 (the kernel 0.21), the submit
// thread 0.10; the main thread's sched_yield in the task system's Wait
// 0.35, more than the worker's whole share, so the wait is the three
// wake-ups (submit thread, worker, completion through the submit thread)
// on top of the kernel. Fewer hand-offs would need the task system to
// wake the waiter itself or run the tasks on it, a change of its own
// code; the crowd's side has none left to merge.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "CrowdBenchFans.h"
#include "RatioReporter.h"
#include "engine/main/system/KyMain.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/crowd/CrowdMeshKernel.h"
#include "game/presentation/crowd/CrowdMeshModifier.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "tov/Strings/InternedString.h"

namespace {

struct BenchTexture : TQCrowdTexture {};

// Loads at once, or holds every load while `hold` is set.
class BenchLoader : public ITQCrowdTextureLoader {
public:
    bool LoadClipTextures(const std::string&, TQCrowdTextureRef& first,
                          TQCrowdTextureRef& second) override {
        std::unique_lock<std::mutex> lock(mutex);
        open.wait(lock, [this] { return !hold; });
        first = std::make_shared<BenchTexture>();
        second = std::make_shared<BenchTexture>();
        return true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = false;
        }
        open.notify_all();
    }
    std::mutex mutex;
    std::condition_variable open;
    bool hold = false;
};

class CrowdWorld {
public:
    explicit CrowdWorld(uint32_t workers) {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(workers);
        system = std::make_unique<TQCrowdSystem>(nullptr, &loader);
        modifier = std::make_unique<TQCrowdMeshModifier>(*system);
        box = std::make_shared<TQCrowdBox>(TQCrowdBox{{2000, 2000, 40}, {}, {}});
        bench::FillBenchCrowd(
            *system, 20, 40.0f,
            [](int, const std::string&) { return std::string("Data\\TQCrowd\\Windows\\shared"); }, box);
        // Past the first crossfades.
        for (int frame = 0; frame < 30; ++frame) Frame();
    }
    ~CrowdWorld() {
        modifier.reset();
        system.reset();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    void Frame() {
        system->Update(1.0f / 60.0f);
        modifier->SubmitTasks();
        benchmark::DoNotOptimize(modifier->PrepareDraw().size());
    }

    BenchLoader loader;
    std::unique_ptr<TQCrowdSystem> system;
    std::unique_ptr<TQCrowdMeshModifier> modifier;
    std::shared_ptr<TQCrowdBox> box;
};

void Report(benchmark::State& state) {
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(double(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kCrowdMaxFans);
}

void BM_CrowdMeshFrame(benchmark::State& state) {
    CrowdWorld world(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) world.Frame();
    state.counters["batches"] = double(world.modifier->Batches().size());
    // One submission of one workflow a frame, waited for once.
    state.counters["tasks"] = double(world.modifier->UsedTasks());
    state.counters["main_thread_runs"] = double(world.modifier->MainThreadRuns());
    Report(state);
}
BENCHMARK(BM_CrowdMeshFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CrowdMainThreadPart(benchmark::State& state) {
    CrowdWorld world(1);
    std::vector<TQCrowdBatch> batches;
    for (auto _ : state) {
        world.system->AdvanceFans(1.0f / 60.0f);
        world.system->UpdateMembers(1.0f / 60.0f);
        world.system->SortFans(true);
        world.system->BuildBatches(batches);
        benchmark::DoNotOptimize(batches.data());
    }
    Report(state);
}
BENCHMARK(BM_CrowdMainThreadPart)->Unit(benchmark::kMicrosecond);

// The kernel's sprite step over every fan in a plain loop, into arrays of
// its own: the yardstick of the tasks' work.
struct PlainKernelOutput {
    std::vector<float> positions = std::vector<float>(kCrowdMaxFans * 12);
    std::vector<float> uv0 = std::vector<float>(kCrowdMaxFans * 8);
    std::vector<float> uv2 = std::vector<float>(kCrowdMaxFans * 8);
    std::vector<float> weights = std::vector<float>(kCrowdMaxFans * 4);

    void Write(const TQCrowdSystem& system) {
        const TQCrowdSprite* sprites = system.Sprites();
        for (size_t i = 0; i < static_cast<size_t>(kCrowdMaxFans); ++i) {
            const TQCrowdClip* clip = sprites[i].clip;
            if (clip == nullptr) continue;
            TQCrowdQuadOut out{&positions[i * 12], &uv0[i * 8], &uv2[i * 8], &weights[i * 4]};
            CrowdKernelSprite(sprites[i], system.FocusOrientation(), 64, clip->frames.data(),
                              clip->frames.data(), out);
        }
    }
};

void BM_CrowdKernelPlainLoop(benchmark::State& state) {
    CrowdWorld world(1);
    PlainKernelOutput plain;
    for (auto _ : state) {
        plain.Write(*world.system);
        benchmark::DoNotOptimize(plain.positions.data());
    }
    Report(state);
}
BENCHMARK(BM_CrowdKernelPlainLoop)->Unit(benchmark::kMicrosecond);

// The frame's floor: the main-thread part and the plain loop one after the
// other on one thread, what the whole frame on one worker is held to.
void BM_CrowdMainThreadPartAndPlainLoop(benchmark::State& state) {
    CrowdWorld world(1);
    std::vector<TQCrowdBatch> batches;
    PlainKernelOutput plain;
    for (auto _ : state) {
        world.system->AdvanceFans(1.0f / 60.0f);
        world.system->UpdateMembers(1.0f / 60.0f);
        world.system->SortFans(true);
        world.system->BuildBatches(batches);
        plain.Write(*world.system);
        benchmark::DoNotOptimize(batches.data());
        benchmark::DoNotOptimize(plain.positions.data());
    }
    Report(state);
}
BENCHMARK(BM_CrowdMainThreadPartAndPlainLoop)->Unit(benchmark::kMicrosecond);

// A load held on the thread the whole time: each tick finds it out and
// does nothing else.
void BM_CrowdStreamingTickDuringASlowLoad(benchmark::State& state) {
    CrowdWorld world(1);
    world.loader.hold = true;
    TQCrowdClip* clip = world.system->ActiveSets()[0]->clips.begin()->second.front().get();
    world.system->Unload(clip);
    auto extra = std::make_shared<TQCrowdClip>(*clip);
    extra->texture1Path = "Data\\TQCrowd\\Windows\\other.kyf";
    world.system->ActiveSets()[0]->clips["spare"].push_back(extra);
    world.system->RequestTextures(extra.get());
    world.system->StreamingTick();
    for (auto _ : state) world.system->StreamingTick();
    world.loader.Release();
    world.system->WaitForLoad();
    world.system->StreamingTick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrowdStreamingTickDuringASlowLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_CrowdMeshFrame/1/real_time", "BM_CrowdMainThreadPartAndPlainLoop", 0.83},
         {"BM_CrowdMeshFrame/1/real_time", "BM_CrowdKernelPlainLoop", 0.83}});
}
