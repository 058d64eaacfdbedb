// links: kysluiceway
// The task system against its yardsticks: a 1,000,000-element kernel in
// blocks of 4,096 on 1, 2 and 4 workers, against oneTBB's parallel_for over
// the same blocks on as many threads and against immediate mode (the
// workflow run on the caller). One task's blocks form one job list, which
// one worker runs, so the kernel is also measured cut into as many tasks as
// workers. And the round trip of a one-task workflow
// (submit, run on a worker, wait) against a condition-variable hand-off to
// a waiting thread and back.
//
// Where it stands (Release, 15-core machine shared with other builds and
// test runs): one task on 4 workers cannot reach 1.0x of immediate mode:
// a task's blocks are one job list, run by one worker, so on 1, 2 or 4
// workers the kernel runs on one thread as in immediate mode, plus one
// round trip through the submit thread (about 25 us against a kernel of
// about 1.7 ms: at best 0.986x); the goal is 0.95. Below that it
// is the machine: while the kernel runs, the caller's Wait yields in a
// loop, a thread more than immediate mode keeps runnable, which a machine
// without idle cores takes from the one doing the work (at load 3-8:
// 0.70-1.04x over eight runs; at load 45-50: 0.63-0.93x, with one worker
// as much as with four). Napping in Wait was tried: it cost the one-worker
// rows more than it gave. The worker holding the sync list yielded the
// whole kernel long as well, which made four workers slower than one on
// one task (0.73-1.08x of one worker, mean 0.84x, at load 45-50); past
// half a millisecond it now naps between looks (KySluicewayStageWait.h;
// napping after its first yields measured 0.78-1.05x, mean 0.91x). Four workers run a kernel faster than one when
// it is cut into tasks: 1.8-3.9x of one worker on the whole kernel (goal
// 1.0) and 1.8-3.5x of immediate mode (goal 2.0) at load 3-8, 1.1-1.6x of
// one worker at load 45-50; against parallel_for on four threads 0.46-1.31x
// (goal 0.8): four equal job lists cannot balance, so one list waiting for
// its worker's turn on a busy core holds the whole run, where parallel_for
// hands its 245 blocks to whichever thread is free.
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
    bool Run() {
        return KySluicewayManager::Get()->Submit(workflow, 1) && KySluicewayManager::Wait(workflow, -1);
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

void BM_WorkflowRoundTrip(benchmark::State& state) {
    float in = 0.0f;
    float out = 0.0f;
    TaskSystem system(1);
    TouchKernel kernel;
    Tasks task(&in, &out, 1, KySluicewayTask::kUnlimitedBlock, &kernel);
    for (auto _ : state)
        if (!task.Run()) state.SkipWithError("the workflow did not run");
    if (out != static_cast<float>(state.iterations())) state.SkipWithError("a run was lost");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WorkflowRoundTrip)->UseRealTime();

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
    // One task is one job list on one worker, so on 2 and 4 workers it can
    // at best keep one thread's share of what parallel_for does there.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_SluicewayKernel/1/real_time", "BM_TbbParallelFor/1/real_time", 0.8},
                                 {"BM_SluicewayKernel/2/real_time", "BM_TbbParallelFor/2/real_time", 0.4},
                                 {"BM_SluicewayKernel/4/real_time", "BM_TbbParallelFor/4/real_time", 0.2},
                                 {"BM_SluicewayKernelSplit/2/real_time", "BM_TbbParallelFor/2/real_time", 0.8},
                                 {"BM_SluicewayKernelSplit/4/real_time", "BM_TbbParallelFor/4/real_time", 0.8},
                                 {"BM_SluicewayKernel/4/real_time", "BM_SluicewayImmediate/real_time", 0.95},
                                 {"BM_SluicewayKernelSplit/4/real_time", "BM_SluicewayImmediate/real_time", 2.0},
                                 {"BM_SluicewayKernelSplit/4/real_time", "BM_SluicewayKernel/1/real_time", 1.0},
                                 {"BM_WorkflowRoundTrip/real_time", "BM_ConditionVariableHandOff/real_time", 0.2}});
}
