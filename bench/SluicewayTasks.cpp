// links: kysluiceway
// The task system against its yardsticks: a 1,000,000-element kernel in
// blocks of 4,096 on 1, 2 and 4 workers, against oneTBB's parallel_for over
// the same blocks on as many threads and against immediate mode (the
// workflow run on the caller); the kernel also cut into as many tasks as
// workers (one stage); and the round trip of a one-task workflow (submit,
// run, wait; /1 queued for the wait with SubmitForWaiter) against a
// condition-variable hand-off to a waiting thread and back.
//
// How the rows run: the caller submits and waits at once, so its Wait nearly
// always takes the workflow before the submit thread does and runs it on
// the caller's thread; the workers, woken one by the other while blocks
// are left, and the caller claim the 245 blocks one at a time (one task or
// four, the same blocks), at most one thread per processor of the process's mask (a
// fifth thread on four processors took the caller's processor while it held
// a block, when the workers ran above the caller's priority). So
// "N workers" is up to N + 1 threads on more processors: the one-worker
// row is the caller and one worker, and the round trip runs its one block
// on the caller without any wake-up.
//
// The rows' caller's Submit wakes the submit thread, which finds the
// workflow already taken; /1 of the round trip queues it for the wait
// instead (SubmitForWaiter), as the crowd does: 1.9-2.4M round trips a
// second against 0.37-0.60M at load 15-27 (28-42x the hand-off). A waiter
// wakes workers only for the blocks worth a wake-up (the pool's rule); the
// 245 blocks here always are, and these rows ran as before with it
// (interleaved against the build before, load 15-27: one task on 4 workers
// 2.2-2.4x immediate mode, 1.3-2.5x for four tasks).
//
// Workers that spin up to 100 us after their blocks before they sleep (and
// the waiter's stage wait spinning 50 us before it yields), five rounds
// alternating with the build before, load 20-36: one task on 4 workers
// against one worker 0.74-1.39x (0.75-0.91x before), four tasks on 4
// workers against one worker on the whole kernel 0.61-1.02x (0.75-1.08x),
// one task on 4 workers 1.20-3.0x immediate mode (1.14-1.49x before).
//
// The workers and the submit thread at the caller's priority, and a thread
// claiming a workload only once the lower stages of its workflow have run
// (taskset -c 9-14, six rounds alternating with the build before, load
// 6-11): one task on 4 workers 3.1-4.6x immediate mode (2.6-4.6x before)
// and 0.81-1.46x of parallel_for on four threads (0.74-1.19x); four tasks
// on 4 workers 3.2-4.4x immediate mode (1.6-4.5x), 1.67-2.34x of one
// worker on the whole kernel (0.88-2.39x) and 0.85-1.16x of parallel_for
// (0.42-1.19x); the round trip 7.9-11.8x the hand-off (8.0-10.4x), queued
// for the wait 25-35x (26-35x).
//
// Where it stood before that (Release, taskset -c 8-11, 15-core machine, five rounds
// alternating with the build before at load 28-36 from other builds):
// one task on 4 workers 1.1-2.6x immediate mode (0.69-1.02x before; goal
// 0.95); on one worker 1.2-1.9x parallel_for on one thread (0.68-1.09x);
// four tasks on 4 workers 0.90-2.6x immediate mode (goal 2.0), 0.54-1.4x
// of one worker on the whole kernel (goal 1.0) and 0.35-0.76x of
// parallel_for on four threads (0.36-0.67x before; goal 0.8); the round
// trip 3.6-9.4x the condition-variable hand-off (0.33-0.78x before). What
// the rows below their goals lack is processor time, not hand-offs: a
// profile of the split row shows 92 % of all samples in the kernel itself
// (workers 68 %, the caller 24 %) and the task system's code, locks and
// wake-ups about 3 %, while perf stat gives the whole process 1.0-1.5
// processors of the four at that load against 1.8-2.6 for parallel_for,
// whose threads spin between rounds and keep their processors where ours
// sleep and come back to busy run queues. At load 10-14 the same rows ran
// 0.71-1.02 ms (one task, 4 workers) and 0.50 ms at best, against 0.53-
// 0.77 ms for parallel_for. Its loop over plain arrays is also 10-20 %
// faster per thread than the kernel's strided elements (the immediate row
// against parallel_for on one thread).
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

namespace {

constexpr uint32_t kElements = 1000000;
constexpr int32_t kBlock = 4096;

inline float Work(float x) {
    return std::sqrt(x * x + 1.0f) * 0.5f + x * 0.25f;
}

class WorkKernel : public KySluicewayKernel {
public:
    WorkKernel() : KySluicewayKernel("WorkKernel") {}
    void Execute(KySluicewayWorkload& workload) override {
        const KySluicewayStreamBlock& in = workload.GetInput(0);
        const KySluicewayStreamBlock& out = workload.GetOutput(0);
        for (uint32_t e = 0; e < out.m_count; ++e) *out.Element<float>(e) = Work(*in.Element<float>(e));
    }
};

// The task system with this many workers (0: immediate mode) for one run.
struct TaskSystem {
    explicit TaskSystem(uint32_t workers) { KySluicewayLibrary::InitWithWorkers(workers); }
    ~TaskSystem() { KySluicewayLibrary::Shutdown(); }
};

// One workflow whose tasks each take an equal part of the arrays.
struct Tasks {
    Tasks(float* in, float* out, uint32_t count, int32_t block, KySluicewayKernel* kernel, uint32_t parts = 1) {
        workflow = KySluicewayWorkflow::GetFreeWorkflow();
        const uint32_t share = count / parts;
        for (uint32_t p = 0; p < parts; ++p) {
            const uint32_t first = p * share;
            const uint32_t size = p + 1 == parts ? count - first : share;
            inputs.push_back(std::make_unique<KySluicewayStream>(in + first, sizeof(float), size));
            outputs.push_back(std::make_unique<KySluicewayStream>(out + first, sizeof(float), size));
            KySluicewayTask* task = KySluicewayTask::GetFreeTask(1, 1);
            task->SetKernel(kernel);
            task->SetBlockSize(block);
            task->AddInput(inputs.back().get());
            task->AddOutput(outputs.back().get());
            workflow->AddTask(task);
            task->DecRefCount();
        }
    }
    ~Tasks() { workflow->DecRefCount(); }
    // Queued for the submit thread, or for the wait that follows at once.
    bool Run(bool forWaiter = false) {
        KySluicewayManager* manager = KySluicewayManager::Get();
        const bool queued = forWaiter ? manager->SubmitForWaiter(workflow, 1) : manager->Submit(workflow, 1);
        return queued && KySluicewayManager::Wait(workflow, -1);
    }

    std::vector<std::unique_ptr<KySluicewayStream>> inputs;
    std::vector<std::unique_ptr<KySluicewayStream>> outputs;
    KySluicewayWorkflow* workflow = nullptr;
};

void RunKernel(benchmark::State& state, uint32_t workers, uint32_t parts) {
    std::vector<float> in(kElements), out(kElements);
    for (uint32_t i = 0; i < kElements; ++i) in[i] = static_cast<float>(i % 1000);
    TaskSystem system(workers);
    WorkKernel kernel;
    Tasks task(in.data(), out.data(), kElements, kBlock, &kernel, parts);
    for (auto _ : state)
        if (!task.Run()) state.SkipWithError("the workflow did not run");
    if (out[kElements - 1] != Work(in[kElements - 1])) state.SkipWithError("wrong result");
    state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
}

void BM_SluicewayKernel(benchmark::State& state) {
    RunKernel(state, static_cast<uint32_t>(state.range(0)), 1);
}
BENCHMARK(BM_SluicewayKernel)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// As many tasks (one stage) as workers.
void BM_SluicewayKernelSplit(benchmark::State& state) {
    RunKernel(state, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(0)));
}
BENCHMARK(BM_SluicewayKernelSplit)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SluicewayImmediate(benchmark::State& state) {
    RunKernel(state, 0, 1);
}
BENCHMARK(BM_SluicewayImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TbbParallelFor(benchmark::State& state) {
    std::vector<float> in(kElements), out(kElements);
    for (uint32_t i = 0; i < kElements; ++i) in[i] = static_cast<float>(i % 1000);
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<uint32_t>(0, kElements, kBlock),
                [&](const tbb::blocked_range<uint32_t>& range) {
                    for (uint32_t i = range.begin(); i != range.end(); ++i) out[i] = Work(in[i]);
                },
                tbb::simple_partitioner());
        });
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kElements);
}
BENCHMARK(BM_TbbParallelFor)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Round trips

class TouchKernel : public KySluicewayKernel {
public:
    TouchKernel() : KySluicewayKernel("TouchKernel") {}
    void Execute(KySluicewayWorkload& workload) override { *workload.GetOutput(0).Element<float>(0) += 1.0f; }
};

// Argument 1: queued for the wait (SubmitForWaiter), which wakes no
// submit thread.
void BM_WorkflowRoundTrip(benchmark::State& state) {
    float in = 0.0f;
    float out = 0.0f;
    TaskSystem system(1);
    TouchKernel kernel;
    Tasks task(&in, &out, 1, KySluicewayTask::kUnlimitedBlock, &kernel);
    const bool forWaiter = state.range(0) != 0;
    for (auto _ : state)
        if (!task.Run(forWaiter)) state.SkipWithError("the workflow did not run");
    if (out != static_cast<float>(state.iterations())) state.SkipWithError("a run was lost");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WorkflowRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

void BM_ConditionVariableHandOff(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t posted = 0;
    uint64_t finished = 0;
    bool stop = false;
    float out = 0.0f;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || posted != finished; });
            if (stop) return;
            out += 1.0f;
            ++finished;
            done.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        ++posted;
        wake.notify_one();
        done.wait(lock, [&] { return finished == posted; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
    benchmark::DoNotOptimize(out);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ConditionVariableHandOff)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    // The one-task rows' goals against parallel_for date from when a task's
    // blocks ran on one worker (a thread's share of 2 and 4 threads); the
    // blocks spread now, and the goals stay as the least those rows owe.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_SluicewayKernel/1/real_time", "BM_TbbParallelFor/1/real_time", 0.8},
                                 {"BM_SluicewayKernel/2/real_time", "BM_TbbParallelFor/2/real_time", 0.4},
                                 {"BM_SluicewayKernel/4/real_time", "BM_TbbParallelFor/4/real_time", 0.2},
                                 {"BM_SluicewayKernelSplit/2/real_time", "BM_TbbParallelFor/2/real_time", 0.8},
                                 {"BM_SluicewayKernelSplit/4/real_time", "BM_TbbParallelFor/4/real_time", 0.8},
                                 {"BM_SluicewayKernel/4/real_time", "BM_SluicewayImmediate/real_time", 0.95},
                                 {"BM_SluicewayKernelSplit/4/real_time", "BM_SluicewayImmediate/real_time", 2.0},
                                 {"BM_SluicewayKernelSplit/4/real_time", "BM_SluicewayKernel/1/real_time", 1.0},
                                 {"BM_WorkflowRoundTrip/0/real_time", "BM_ConditionVariableHandOff/real_time", 0.2},
                                 {"BM_WorkflowRoundTrip/1/real_time", "BM_ConditionVariableHandOff/real_time", 0.2}});
}
