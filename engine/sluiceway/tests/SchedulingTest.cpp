// The threaded task system: stage order on several workers, waiting, the
// refusal of pending workflows, the bound on workflows in flight, shutdown
// with workflows still held, and workers added and removed under load.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/sluiceway/tests/SluicewayTestSupport.h"

namespace sluicewaytest {
namespace {

// Per-workflow record of a three-stage run: two stage-0 tasks, one each in
// stages 1 and 2. Every kernel checks that the stage before it finished.
struct StageRecord {
    std::atomic<uint32_t> done[3] = {};
    uint32_t expected[3] = {};
    std::atomic<uint32_t> violations{0};
};

class StageKernel : public KySluicewayKernel {
public:
    explicit StageKernel(uint32_t stage) : KySluicewayKernel("StageKernel"), m_stage(stage) {}
    void Execute(KySluicewayWorkload& workload) override {
        auto* record = workload.GetInput(0).Element<StageRecord>(0);
        if (m_stage > 0 && record->done[m_stage - 1].load() != record->expected[m_stage - 1]) ++record->violations;
        record->done[m_stage] += workload.m_elementCount;
    }

private:
    uint32_t m_stage;
};

constexpr uint32_t kElements = 64;

struct ThreeStageWorkflow {
    StageRecord record;
    std::vector<float> a = std::vector<float>(kElements), b = a, c = a, d = a;
    KySluicewayStream recordStream{&record, sizeof(StageRecord), 1, true};
    KySluicewayStream sa{a.data(), 4, kElements}, sb{b.data(), 4, kElements};
    KySluicewayStream sc{c.data(), 4, kElements}, sd{d.data(), 4, kElements};
    WorkflowRef workflow;

    explicit ThreeStageWorkflow(StageKernel* kernels) : ThreeStageWorkflow(&kernels[0], &kernels[1], &kernels[2]) {}
    ThreeStageWorkflow(StageKernel* first, StageKernel* second, StageKernel* third) {
        record.expected[0] = 2 * kElements;
        record.expected[1] = kElements;
        record.expected[2] = kElements;
        AddTask(workflow.workflow, third, 8, {&recordStream, &sd}, {});
        AddTask(workflow.workflow, second, 8, {&recordStream, &sb, &sc}, {&sd});
        AddTask(workflow.workflow, first, 8, {&recordStream}, {&sb});
        AddTask(workflow.workflow, first, 16, {&recordStream}, {&sc});
    }
};

class SchedulingTest : public SluicewayTest {
protected:
    KySluicewayManager& Manager() { return *KySluicewayManager::Get(); }
    StageKernel m_kernels[3] = {StageKernel(0), StageKernel(1), StageKernel(2)};
};

TEST_F(SchedulingTest, StagesRunInOrderOnAnyNumberOfWorkers) {
    for (uint32_t workers : {1u, 2u, 7u}) {
        SCOPED_TRACE(workers);
        StartLibrary(workers);
        ASSERT_TRUE(Manager().IsThreaded());
        ASSERT_EQ(Manager().GetWorkerCount(), workers);
        // 200 at once: 1,000 job lists pass a ring of 128.
        std::vector<std::unique_ptr<ThreeStageWorkflow>> runs;
        for (int i = 0; i < 200; ++i) runs.push_back(std::make_unique<ThreeStageWorkflow>(m_kernels));
        for (auto& run : runs) ASSERT_TRUE(Manager().Submit(run->workflow.workflow, static_cast<uint32_t>(run->a.size() % 4)));
        for (auto& run : runs) {
            ASSERT_TRUE(KySluicewayManager::Wait(run->workflow.workflow, -1));
            EXPECT_EQ(run->workflow->GetState(), KySluicewayWorkflow::kComplete);
            EXPECT_EQ(run->record.violations.load(), 0u);
            EXPECT_EQ(run->record.done[2].load(), kElements);
        }
        EXPECT_EQ(Manager().GetInFlightCount(), 0u);
        runs.clear();
        KySluicewayLibrary::Shutdown();
    }
}

// A first stage that lasts: the workers holding the later stages and the
// sync list wait past their first yields, napping between looks.
class SlowStageKernel : public StageKernel {
public:
    SlowStageKernel() : StageKernel(0) {}
    void Execute(KySluicewayWorkload& workload) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        StageKernel::Execute(workload);
    }
};

TEST_F(SchedulingTest, StagesKeepTheirOrderBehindAFirstStageThatLasts) {
    StartLibrary(4);
    SlowStageKernel slow;
    std::vector<std::unique_ptr<ThreeStageWorkflow>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(std::make_unique<ThreeStageWorkflow>(&slow, &m_kernels[1], &m_kernels[2]));
    for (auto& run : runs) ASSERT_TRUE(Manager().Submit(run->workflow.workflow, 1));
    for (auto& run : runs) {
        ASSERT_TRUE(KySluicewayManager::Wait(run->workflow.workflow, -1));
        EXPECT_EQ(run->workflow->GetState(), KySluicewayWorkflow::kComplete);
        EXPECT_EQ(run->record.violations.load(), 0u);
        EXPECT_EQ(run->record.done[0].load(), 2 * kElements);
        EXPECT_EQ(run->record.done[2].load(), kElements);
    }
    runs.clear();
    KySluicewayLibrary::Shutdown();
}

// A first stage held until the test lets it go, on one thread: the free
// workers wait for it holding nothing, so the later stage's list and the
// sync list stay queued for whichever threads are free when it ends. A
// worker that claimed a later workload before its wait held that workload
// through it, and one that lost its processor while waiting kept the
// others waiting at the end of that stage.
class HeldStageKernel : public StageKernel {
public:
    HeldStageKernel() : StageKernel(0) {}
    void Execute(KySluicewayWorkload& workload) override {
        running = true;
        while (!released.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        StageKernel::Execute(workload);
    }
    std::atomic<bool> running{false};
    std::atomic<bool> released{false};
};

TEST_F(SchedulingTest, ThreadsWaitingForAStageHoldNoWorkloadOfTheNext) {
    StartLibrary(4);
    HeldStageKernel held;
    StageRecord record;
    record.expected[0] = kElements;
    std::vector<float> a(kElements);
    KySluicewayStream recordStream{&record, sizeof(StageRecord), 1, true};
    KySluicewayStream sa{a.data(), 4, kElements};
    WorkflowRef workflow;
    // Stage 1 in two workloads after stage 0's one.
    AddTask(workflow.workflow, &m_kernels[1], kElements / 2, {&recordStream, &sa}, {});
    AddTask(workflow.workflow, &held, kElements, {&recordStream}, {&sa});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
    while (!held.running.load()) std::this_thread::yield();
    // Time for the three free workers to take whatever they may.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Manager().GetWorkerPool()->GetQueuedCount(), 2u);
    held.released = true;
    ASSERT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
    EXPECT_EQ(record.violations.load(), 0u);
    EXPECT_EQ(record.done[1].load(), kElements);
}

// Three tasks in a chain over the same elements, each kernel checking that
// the tasks before it have run every element of its block. The first
// task's last block is held until a block of the third has run (or for a
// while): a chain whose tasks are all blockwise and cut alike runs its
// later blocks meanwhile, as their own blocks have run; a task that is not
// blockwise, or cut into other blocks, keeps the whole of the stage
// before it first.
struct ChainRecord {
    std::atomic<uint8_t> done[3][kElements] = {};
    std::atomic<uint32_t> violations{0};
    std::atomic<bool> thirdRan{false};
    std::atomic<bool> heldSawThird{false};
};

class ChainKernel : public KySluicewayKernel {
public:
    ChainKernel(uint32_t stage, int64_t holdMilliseconds = 0)
        : KySluicewayKernel("ChainKernel"), m_stage(stage), m_hold(holdMilliseconds) {}
    void Execute(KySluicewayWorkload& workload) override {
        auto* record = workload.GetInput(0).Element<ChainRecord>(0);
        const uint32_t first = workload.m_firstElement;
        const uint32_t end = first + workload.m_elementCount;
        if (m_hold > 0 && end == kElements) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_hold);
            while (!record->thirdRan.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            record->heldSawThird = record->thirdRan.load();
        }
        for (uint32_t e = first; e < end; ++e)
            for (uint32_t earlier = 0; earlier < m_stage; ++earlier)
                if (record->done[earlier][e].load() == 0) ++record->violations;
        for (uint32_t e = first; e < end; ++e) record->done[m_stage][e] = 1;
        if (m_stage == 2) record->thirdRan = true;
    }

private:
    uint32_t m_stage;
    int64_t m_hold;
};

TEST_F(SchedulingTest, BlockwiseTasksCutAlikeRunABlockOnceItsOwnBlocksBeforeHaveRun) {
    struct Row {
        bool secondBlockwise;
        int32_t secondBlockSize;
        int64_t hold;
        bool overlaps;
    };
    const Row rows[] = {
        {true, 8, 5000, true},
        {false, 8, 200, false},
        {true, 16, 200, false},
    };
    StartLibrary(4);
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.secondBlockwise) * 100 + row.secondBlockSize);
        ChainRecord record;
        std::vector<float> a(kElements), b(kElements);
        KySluicewayStream recordStream{&record, sizeof(ChainRecord), 1, true};
        KySluicewayStream sa{a.data(), 4, kElements}, sb{b.data(), 4, kElements};
        ChainKernel first(0, row.hold), second(1), third(2);
        WorkflowRef workflow;
        AddTask(workflow.workflow, &third, 8, {&recordStream, &sb}, {})->SetBlockwise(true);
        AddTask(workflow.workflow, &second, row.secondBlockSize, {&recordStream, &sa}, {&sb})
            ->SetBlockwise(row.secondBlockwise);
        AddTask(workflow.workflow, &first, 8, {&recordStream}, {&sa})->SetBlockwise(true);
        ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
        ASSERT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
        EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
        EXPECT_EQ(record.violations.load(), 0u);
        EXPECT_EQ(record.heldSawThird.load(), row.overlaps);
        for (uint32_t e = 0; e < kElements; ++e) EXPECT_EQ(record.done[2][e].load(), 1u) << e;
    }
}

// The blocks a thread runs, in order: a block's next stage comes before
// the next block of the stage it ran, so its elements are still in that
// thread's cache. One worker runs them all (the limited wait runs nothing):
// the log holds each block's stages together, the tasks of one stage that
// cut alike (independent of each other) too.
struct OrderLog {
    std::atomic<uint32_t> count{0};
    uint32_t blocks[32] = {};
    uint32_t stages[32] = {};
};

class OrderKernel : public KySluicewayKernel {
public:
    explicit OrderKernel(uint32_t stage) : KySluicewayKernel("OrderKernel"), m_stage(stage) {}
    void Execute(KySluicewayWorkload& workload) override {
        auto* log = workload.GetInput(0).Element<OrderLog>(0);
        const uint32_t at = log->count.fetch_add(1);
        if (at >= 32) return;
        log->blocks[at] = workload.m_firstElement / 16;
        log->stages[at] = m_stage;
    }

private:
    uint32_t m_stage;
};

TEST_F(SchedulingTest, AThreadRunsABlocksNextStageBeforeTheNextBlock) {
    struct Row {
        bool siblings;  // a second task in the first stage, beside the first
        uint32_t tasks;
    };
    const Row rows[] = {{false, 2}, {true, 3}};
    StartLibrary(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tasks);
        OrderLog log;
        std::vector<float> a(kElements), b(kElements);
        KySluicewayStream logStream{&log, sizeof(OrderLog), 1, true};
        KySluicewayStream sa{a.data(), 4, kElements}, sb{b.data(), 4, kElements};
        OrderKernel first(0), sibling(0), last(1);
        WorkflowRef workflow;
        if (row.siblings) {
            AddTask(workflow.workflow, &last, 16, {&logStream, &sa, &sb}, {})->SetBlockwise(true);
            AddTask(workflow.workflow, &sibling, 16, {&logStream}, {&sb})->SetBlockwise(true);
        } else {
            AddTask(workflow.workflow, &last, 16, {&logStream, &sa}, {})->SetBlockwise(true);
        }
        AddTask(workflow.workflow, &first, 16, {&logStream}, {&sa})->SetBlockwise(true);
        ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
        ASSERT_TRUE(KySluicewayManager::Wait(workflow.workflow, 10000000));
        ASSERT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
        const uint32_t runs = row.tasks * (kElements / 16);
        ASSERT_EQ(log.count.load(), runs);
        for (uint32_t i = 0; i < runs; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(log.blocks[i], i / row.tasks);
            // The block's last stage ends its group.
            EXPECT_EQ(log.stages[i], i % row.tasks + 1 == row.tasks ? 1u : 0u);
        }
    }
}

// A block's stages on one thread: the thread that ran a block takes the
// block's next stage in the same hold of the pool's lock that marks it run,
// so a thread waiting for blocks to follow never takes it first (before,
// one in fifteen of a particle step's following blocks moved so on four
// workers). Each block does some arithmetic, so the threads that found no
// first-stage block left wait for the following ones while the others
// still run theirs; every block has a free thread to go on, its own.
constexpr uint32_t kLoggedBlock = 4;
constexpr uint32_t kLoggedBlocks = kElements / kLoggedBlock;
constexpr uint32_t kMaxLoggedStages = 4;

struct ThreadLog {
    // Who ran each stage of each block; each entry written once, read
    // after the workflow's end.
    std::thread::id threads[kMaxLoggedStages][kLoggedBlocks] = {};
};

class ThreadLogKernel : public KySluicewayKernel {
public:
    explicit ThreadLogKernel(uint32_t stage)
        : KySluicewayKernel("ThreadLogKernel"), m_stage(stage) {}
    void Execute(KySluicewayWorkload& workload) override {
        auto* log = workload.GetInput(0).Element<ThreadLog>(0);
        uint32_t value = workload.m_firstElement + 1;
        for (uint32_t i = 0; i < 20000; ++i) value = value * 1664525u + 1013904223u;
        sink.fetch_add(value, std::memory_order_relaxed);
        log->threads[m_stage][workload.m_firstElement / kLoggedBlock] = std::this_thread::get_id();
    }
    std::atomic<uint32_t> sink{0};

private:
    uint32_t m_stage;
};

TEST_F(SchedulingTest, ABlocksStagesRunOnTheThreadThatRanItsFirst) {
    struct Row {
        uint32_t workers;
        uint32_t stages;
    };
    const Row rows[] = {{1, 3}, {4, 3}, {4, 4}, {7, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.workers * 10 + row.stages);
        StartLibrary(row.workers);
        ThreadLogKernel kernels[kMaxLoggedStages] = {ThreadLogKernel(0), ThreadLogKernel(1),
                                                     ThreadLogKernel(2), ThreadLogKernel(3)};
        for (uint32_t round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            ThreadLog log;
            std::vector<std::vector<float>> data(row.stages, std::vector<float>(kElements));
            KySluicewayStream logStream{&log, sizeof(ThreadLog), 1, true};
            std::vector<std::unique_ptr<KySluicewayStream>> streams;
            for (std::vector<float>& d : data)
                streams.push_back(std::make_unique<KySluicewayStream>(d.data(), 4, kElements));
            WorkflowRef workflow;
            // Stage k reads what stage k - 1 wrote; the last stage first, as
            // the other chains here are built.
            for (uint32_t k = row.stages; k-- > 0;) {
                std::vector<KySluicewayStream*> inputs = {&logStream};
                if (k > 0) inputs.push_back(streams[k - 1].get());
                AddTask(workflow.workflow, &kernels[k], kLoggedBlock, inputs, {streams[k].get()})
                    ->SetBlockwise(true);
            }
            ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
            ASSERT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
            ASSERT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
            for (uint32_t block = 0; block < kLoggedBlocks; ++block) {
                SCOPED_TRACE(block);
                EXPECT_NE(log.threads[0][block], std::thread::id());
                for (uint32_t k = 1; k < row.stages; ++k)
                    EXPECT_EQ(log.threads[k][block], log.threads[0][block]) << "stage " << k;
            }
        }
        KySluicewayLibrary::Shutdown();
    }
}

TEST_F(SchedulingTest, APendingWorkflowIsNeitherWaitedForAtOnceNorSubmittedAgain) {
    StartLibrary(2);
    std::vector<float> data(16);
    GatedSource source(data.data(), 16);
    source.open = false;
    KySluicewayStream stream;
    stream.SetDataSource(&source, false, 0, 0);
    FillKernel kernel;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &kernel, 4, {}, {&stream});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 2));
    while (!source.entered) sched_yield();
    EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kQueued);
    EXPECT_FALSE(KySluicewayManager::Wait(workflow.workflow, 0));
    EXPECT_FALSE(KySluicewayManager::Wait(workflow.workflow, 1000));
    EXPECT_FALSE(Manager().Submit(workflow.workflow, 2));
    source.open = true;
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    EXPECT_EQ(data[15], 16.0f);
    EXPECT_EQ(source.unlocks, 1);
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, 0));
}

// A client that fills the room with workflows queued for its own waits and
// submits one more is not left waiting for ever: the full room hands them
// to the submit thread, whose completions make room.
TEST_F(SchedulingTest, ARoomFullOfWorkflowsQueuedForTheirWaitersStillMakesRoom) {
    StartLibrary(2);
    FillKernel kernel;
    KySluicewayStream plain(nullptr, 4, 8);
    std::vector<std::unique_ptr<WorkflowRef>> refs;
    while (refs.size() < KySluicewayManager::kMaxWorkflowsInFlight) {
        refs.push_back(std::make_unique<WorkflowRef>());
        AddTask(refs.back()->workflow, &kernel, -1, {}, {&plain});
        ASSERT_TRUE(Manager().SubmitForWaiter(refs.back()->workflow, 1));
    }
    WorkflowRef last;
    AddTask(last.workflow, &kernel, -1, {}, {&plain});
    std::atomic<bool> submitted{false};
    std::thread submitter([&] {
        EXPECT_TRUE(Manager().SubmitForWaiter(last.workflow, 1));
        submitted = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!submitted.load() && std::chrono::steady_clock::now() < limit) sched_yield();
    EXPECT_TRUE(submitted.load()) << "the submit waited for room nobody made";
    // (Without the hand-over these waits make the room, so the test ends.)
    for (auto& ref : refs) EXPECT_TRUE(KySluicewayManager::Wait(ref->workflow, -1));
    submitter.join();
    EXPECT_TRUE(KySluicewayManager::Wait(last.workflow, -1));
    EXPECT_EQ(Manager().GetInFlightCount(), 0u);
}

TEST_F(SchedulingTest, ASubmitBeyondTheWorkflowsInFlightWaitsForRoom) {
    StartLibrary(2);
    // The first workflow holds the submit thread until its source opens, so
    // nothing completes meanwhile.
    std::vector<float> data(8);
    GatedSource source(data.data(), 8);
    source.open = false;
    KySluicewayStream gated;
    gated.SetDataSource(&source, false, 0, 0);
    FillKernel kernel;
    std::vector<std::unique_ptr<WorkflowRef>> refs;
    refs.push_back(std::make_unique<WorkflowRef>());
    AddTask(refs.back()->workflow, &kernel, -1, {}, {&gated});
    ASSERT_TRUE(Manager().Submit(refs.back()->workflow, 0));
    while (!source.entered) sched_yield();
    // Without data, so the hundreds of workflows that run at once write
    // nothing they could share.
    KySluicewayStream plain(nullptr, 4, 8);
    while (refs.size() < KySluicewayManager::kMaxWorkflowsInFlight) {
        refs.push_back(std::make_unique<WorkflowRef>());
        AddTask(refs.back()->workflow, &kernel, -1, {}, {&plain});
        ASSERT_TRUE(Manager().Submit(refs.back()->workflow, 1));
    }
    EXPECT_EQ(Manager().GetInFlightCount(), KySluicewayManager::kMaxWorkflowsInFlight);
    // One more waits, on its own thread, until the first ones complete.
    WorkflowRef last;
    AddTask(last.workflow, &kernel, -1, {}, {&plain});
    std::atomic<bool> submitted{false};
    std::thread submitter([&] {
        EXPECT_TRUE(Manager().Submit(last.workflow, 1));
        submitted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(submitted.load());
    EXPECT_EQ(Manager().GetInFlightCount(), KySluicewayManager::kMaxWorkflowsInFlight);
    source.open = true;
    submitter.join();
    EXPECT_TRUE(submitted.load());
    for (auto& ref : refs) EXPECT_TRUE(KySluicewayManager::Wait(ref->workflow, -1));
    EXPECT_TRUE(KySluicewayManager::Wait(last.workflow, -1));
    EXPECT_EQ(data[7], 8.0f);
    EXPECT_EQ(Manager().GetInFlightCount(), 0u);
}

TEST_F(SchedulingTest, StoppingWithWorkflowsHeldAbortsThemAndFinishesTheLaunchedOne) {
    StartLibrary(2);
    std::vector<float> data(8);
    GatedSource source(data.data(), 8);
    source.open = false;
    KySluicewayStream gated;
    gated.SetDataSource(&source, false, 0, 0);
    FillKernel kernel;
    WorkflowRef launched, held1, held2;
    AddTask(launched.workflow, &kernel, -1, {}, {&gated});
    std::vector<float> other(8);
    KySluicewayStream plain(other.data(), 4, 8);
    AddTask(held1.workflow, &kernel, -1, {}, {&plain});
    AddTask(held2.workflow, &kernel, -1, {}, {&plain});
    ASSERT_TRUE(Manager().Submit(launched.workflow, 0));
    while (!source.entered) sched_yield();
    ASSERT_TRUE(Manager().Submit(held1.workflow, 3));
    ASSERT_TRUE(Manager().Submit(held2.workflow, 1));
    // The manager stops (threads first) on another thread while the submit
    // thread is still launching.
    std::thread stopper([] { KySluicewayManager::Destroy(); });
    while (KySluicewayManager::Get() != nullptr && KySluicewayManager::Get()->GetState() == KySluicewayManager::kRunning)
        sched_yield();
    source.open = true;
    stopper.join();
    EXPECT_EQ(launched->GetState(), KySluicewayWorkflow::kComplete);
    EXPECT_EQ(data[7], 8.0f);
    EXPECT_EQ(held1->GetState(), KySluicewayWorkflow::kAborted);
    EXPECT_EQ(held2->GetState(), KySluicewayWorkflow::kAborted);
    EXPECT_EQ(held1->GetTaskCount(), 0u);
    EXPECT_EQ(other[0], 0.0f);
}

TEST_F(SchedulingTest, WorkersAddedAndRemovedUnderLoadLoseNoWork) {
    StartLibrary(2);
    std::vector<std::unique_ptr<ThreeStageWorkflow>> runs;
    const uint32_t counts[] = {4, 1, 3, 2, 5, 1};
    for (uint32_t count : counts) {
        for (int i = 0; i < 20; ++i) {
            runs.push_back(std::make_unique<ThreeStageWorkflow>(m_kernels));
            ASSERT_TRUE(Manager().Submit(runs.back()->workflow.workflow, 1));
        }
        ASSERT_TRUE(Manager().SetWorkerCount(count));
        EXPECT_EQ(Manager().GetWorkerCount(), count);
    }
    for (auto& run : runs) {
        ASSERT_TRUE(KySluicewayManager::Wait(run->workflow.workflow, -1));
        EXPECT_EQ(run->record.violations.load(), 0u);
        EXPECT_EQ(run->record.done[2].load(), kElements);
    }
    // Stopping the threads waits for the work in flight; submits then run
    // on the caller's thread.
    runs.push_back(std::make_unique<ThreeStageWorkflow>(m_kernels));
    ASSERT_TRUE(Manager().Submit(runs.back()->workflow.workflow, 0));
    ASSERT_TRUE(Manager().SetWorkerCount(0));
    EXPECT_FALSE(Manager().IsThreaded());
    EXPECT_EQ(runs.back()->workflow->GetState(), KySluicewayWorkflow::kComplete);
    runs.push_back(std::make_unique<ThreeStageWorkflow>(m_kernels));
    ASSERT_TRUE(Manager().Submit(runs.back()->workflow.workflow, 0));
    EXPECT_EQ(runs.back()->workflow->GetState(), KySluicewayWorkflow::kComplete);
    ASSERT_TRUE(Manager().SetThreaded(true));
    EXPECT_EQ(Manager().GetWorkerCount(), 2u);
}

}  // namespace
}  // namespace sluicewaytest
