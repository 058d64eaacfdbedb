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
// first ratio line); the kernel's tasks alone (BM_CrowdKernelTasks) at most
// 1.2x the plain loop on one worker, and on four workers no slower than on
// one; the main-thread part at most 1 ms; the streaming tick flat (no work
// while the load runs). The second line weighed the whole frame against
// the plain loop alone, the kernel's yardstick against the kernel and the
// main-thread part together; it now weighs the kernel's tasks alone. The
// floor and the plain loop are timed in real time, as the rows they bound
// are: timed in their thread's processor time they left out whatever the
// machine's load took from them, and on a loaded machine the lines weighed
// the frame's wall time against a floor that never waited for a processor.
// The rows run interleaved, nine repetitions each in a random order (main
// gives the flags; ones on the command line win), the ratios from the
// medians, so the load falls on both sides of a line alike: run once each,
// one after the other, a line's two sides met the shared machine at
// different moments. Release, cores 1-4, load 7-14, ten runs each way in
// the same minutes, quiet and with busy loops on cores 1 and 2 for 40 % of
// the run: the frame against its floor 0.93-1.28x interleaved (0.86-1.32x
// run once each), the kernel's tasks on one worker 1.64-2.00x of the plain
// loop (1.38-1.99x), four workers against one 0.88-1.52x (0.43-1.76x): the
// last is not split by the load alone but bimodal within a run (four
// workers' nine repetitions 19-20 us or 26-28 us a frame, one worker's
// 23-24 us), so its median can still fall below one. The program takes
// 20-25 s at --benchmark_min_time=0.2.
//
// The crowd hands its blocks over in one submission: every batch of a
// frame touches the next, so the 2,048 sprites are one task of four
// 512-sprite blocks in one workflow, queued once for the wait of its draw
// (SubmitForWaiter: the submit thread is not woken) and waited for once
// (the "tasks" counter: 1; "submit_wakes": 0). That wait runs the workflow
// on the main thread beside the workers still spinning after their last
// blocks (a worker spins up to 100 us before it sleeps; "spin_claims" a
// frame: blocks a spinning worker took without a wake-up, "worker_blocks":
// blocks the workers ran) and wakes a sleeping worker only when the blocks
// left once a wake-up has passed are worth it ("worker_wakes" a frame,
// "wake_us" the measured wake-up): the four blocks take some 12 us each,
// less than a wake-up, so one frame in 32 wakes one, which then spins too.
//
// Spinning workers (Release, taskset -c 8-11, five runs of five interleaved
// repetitions alternating with the build before, load 17-30): the kernel's
// tasks on one worker 30-60 us (46-67 us before), four workers against one
// 0.90-1.38x (0.79-1.06x before), and 0.97-1.54x at load 12-21 in another
// five rounds (0.76-0.97x before); the frame against its floor 0.62-1.01x
// at load 17-30 (0.89-1.21x before in the same rounds). Four workers are
// not reliably faster than one: a profile of /4 (load 10) gives the main
// thread 38 % of the samples in the kernel and the workers 33 % for 2.05
// of the 4 blocks a frame (1.08 of them taken while spinning), so a block
// on a worker costs what it costs the main thread, but on four processors
// shared with the machine's other work the three spinning workers are
// often not all running when the frame's blocks come (rounds with 2.6-2.9
// blocks a frame on the workers ran 23-35 us, those with 1.8 ran 56 us),
// and blocks on different processors each frame pull their outputs across.
//
// The pool's trial wake-up kept through the drain of a fully claimed list
// (Release, taskset -c 2-6, quiet machine, three runs each alternating with
// the build before): four workers against one 1.54-1.68x where that build
// read 0.98-1.09x. Each repetition starts its pool with every worker
// asleep; the one wake-up in 32 the rule still makes was taken back by the
// drain whenever the four blocks were claimed before it landed, which they
// always are, so the workers asleep stayed asleep and one or two spinning
// ones shared the blocks with the main thread (the spinning workers seen at
// each queueing, in three runs: one in 40-61 % of them, three in 18-24 %).
// Now three spin in 96 % and take three blocks a frame ("worker_blocks" 2.98, 13.8 us a frame
// against 18-21). The whole frame on one worker is bimodal in both builds,
// between repetitions, not within one (28-30 us or 41-47 us a frame, the
// worker running two blocks in either), and its median moves with how many
// repetitions land in the slower mode: 0.86-1.30x in both. The mode follows
// the processors the main thread and the worker land on: eight repetitions
// on taskset -c 0,1,9 (one way between them 42-130 ns by a ping-pong) ran
// 29-33 us but for one, on 0,5,11 (140-370 ns) 43-49 us each.
//
// The task pool's workers and submit thread at the clients' priority, and
// its threads claiming a workload only once the lower stages have run
// (Release, taskset -c 9-14, six rounds of five interleaved repetitions
// alternating with the build before, load 6-11): the kernel's tasks on
// four workers against one 0.97-1.12x (1.00-1.35x before), on one worker
// 1.69-1.88x of the plain loop (1.62-1.78x), the frame 0.93-1.18x of its
// floor (0.90-1.01x); the priority alone, fourteen rounds at load 6-17, four
// workers against one 0.89-1.37x (0.83-1.34x).
//
// Before the spinning workers (Release, taskset -c 8-11, interleaved, other
// builds loading the machine): at load 34-36 the frame on one worker 0.91-1.10x
// of its floor (goal 0.83x), the kernel's tasks 0.95-1.03x of the plain
// loop, four workers 0.97-1.09x of one. Before, with the same yardstick, at
// load near 40 the frame was 0.54-0.57x: a profile then gave the submit
// thread, woken by every Submit of a workflow the main thread's wait took
// anyway, landing on the main thread's processor at a higher priority and
// meeting it on the locks twice a frame (the main thread off its processor
// some 75 us of a 140-us frame), and the worker woken for 12-us blocks cost
// the frame some 19 us more than the blocks it took. What is left between
// the frame and its floor (some 3-4 us of 62, load near 30: the main
// thread now has all but 2 % of the samples): the streaming tick the
// frame's Update runs (about 3 % of them), the per-sprite frame tables
// (SubmitTasks' fill, about 1 %), the task system's prepare, queue, block
// timing and completion (about 1.5 %). In the game the tasks are now run
// at the draw's wait, by the main thread and the workers worth waking.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "CrowdBenchFans.h"
#include "RatioReporter.h"
#include "engine/main/system/KyMain.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkerPool.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"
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

// The task system's wake-ups over a run: the workers woken for work a
// frame, the measured wake-up time and the submit thread's counts a frame.
struct WakeCounts {
    WakeCounts()
        : workers(Pool().GetWorkWakeCount()),
          submit(Manager().GetSubmitThreadWakeCount()),
          spins(Pool().GetSpinClaimCount()),
          runs(Pool().GetWorkerRunCount()) {}
    static KySluicewayManager& Manager() { return *KySluicewayManager::Get(); }
    static KySluicewayWorkerPool& Pool() { return *Manager().GetWorkerPool(); }
    void Report(benchmark::State& state) const {
        const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["worker_wakes"] = double(Pool().GetWorkWakeCount() - workers) / frames;
        state.counters["submit_wakes"] = double(Manager().GetSubmitThreadWakeCount() - submit) / frames;
        state.counters["wake_us"] = double(Pool().GetWakeLatency()) / 1000.0;
        state.counters["spin_claims"] = double(Pool().GetSpinClaimCount() - spins) / frames;
        state.counters["worker_blocks"] = double(Pool().GetWorkerRunCount() - runs) / frames;
    }
    uint32_t workers;
    uint32_t submit;
    uint32_t spins;
    uint32_t runs;
};

void BM_CrowdMeshFrame(benchmark::State& state) {
    CrowdWorld world(static_cast<uint32_t>(state.range(0)));
    const WakeCounts wakes;
    for (auto _ : state) world.Frame();
    wakes.Report(state);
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
BENCHMARK(BM_CrowdKernelPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The kernel alone through the task system: the frame's one task of four
// 512-sprite blocks over the same sprites, submitted and waited for, without
// the main-thread part; the row the plain loop bounds.
struct KernelTasks {
    explicit KernelTasks(const TQCrowdSystem& system)
        : orientation(const_cast<TQCrowdQuaternion*>(&system.FocusOrientation()),
                      sizeof(TQCrowdQuaternion), 1, true),
          size(const_cast<uint32_t*>(&system.SpriteSizeField()), sizeof(uint32_t), 1, true) {
        const TQCrowdSprite* fans = system.Sprites();
        for (size_t i = 0; i < static_cast<size_t>(kCrowdMaxFans); ++i)
            tables[i] = fans[i].clip != nullptr ? fans[i].clip->frames.data() : nullptr;
        sprites.SetData(const_cast<TQCrowdSprite*>(fans));
        workflow = KySluicewayWorkflow::GetFreeWorkflow();
        KySluicewayTask* task = KySluicewayTask::GetFreeTask(5, 4);
        task->SetBlockSize(TQCrowdMeshModifier::kSpritesPerBlock);
        task->SetKernel(&kernel);
        for (KySluicewayStream* input : {&sprites, &orientation, &size, &table, &table})
            task->AddInput(input);
        for (KySluicewayStream* output : {&positions, &uv0, &uv2, &weights})
            task->AddOutput(output);
        workflow->AddTask(task);
        task->DecRefCount();
    }
    ~KernelTasks() { workflow->DecRefCount(); }
    bool Run() {
        return KySluicewayManager::Get()->SubmitForWaiter(workflow, 1) &&
               KySluicewayManager::Wait(workflow, -1);
    }

    PlainKernelOutput out;
    std::vector<const TQCrowdFrame*> tables = std::vector<const TQCrowdFrame*>(kCrowdMaxFans);
    TQCrowdMeshKernel kernel;
    KySluicewayStream sprites{nullptr, sizeof(TQCrowdSprite), kCrowdMaxFans};
    KySluicewayStream orientation;
    KySluicewayStream size;
    KySluicewayStream table{tables.data(), sizeof(const TQCrowdFrame*), kCrowdMaxFans};
    KySluicewayStream positions{out.positions.data(), 48, kCrowdMaxFans};
    KySluicewayStream uv0{out.uv0.data(), 32, kCrowdMaxFans};
    KySluicewayStream uv2{out.uv2.data(), 32, kCrowdMaxFans};
    KySluicewayStream weights{out.weights.data(), 16, kCrowdMaxFans};
    KySluicewayWorkflow* workflow = nullptr;
};

void BM_CrowdKernelTasks(benchmark::State& state) {
    CrowdWorld world(static_cast<uint32_t>(state.range(0)));
    KernelTasks tasks(*world.system);
    const WakeCounts wakes;
    for (auto _ : state)
        if (!tasks.Run()) state.SkipWithError("the workflow did not run");
    wakes.Report(state);
    // The same corners as the plain loop's.
    PlainKernelOutput plain;
    plain.Write(*world.system);
    if (plain.positions != tasks.out.positions || plain.uv0 != tasks.out.uv0)
        state.SkipWithError("the tasks wrote other corners than the plain loop");
    Report(state);
}
BENCHMARK(BM_CrowdKernelTasks)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
BENCHMARK(BM_CrowdMainThreadPartAndPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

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

// The repetitions of every row, run in a random order (see the top).
constexpr int kRepetitions = 9;

}  // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions, the ratios from the medians (see the top).
    return bench::RunInterleavedWithRatios(
        argc, argv, kRepetitions, 0.2,
        {{"BM_CrowdMeshFrame/1/real_time", "BM_CrowdMainThreadPartAndPlainLoop/real_time", 0.83},
         {"BM_CrowdKernelTasks/1/real_time", "BM_CrowdKernelPlainLoop/real_time", 0.83},
         {"BM_CrowdKernelTasks/4/real_time", "BM_CrowdKernelTasks/1/real_time", 1.0}});
}
