// How work and its end pass between threads: a waiting client that runs the
// workflow the submit thread has not taken yet (one queued for its waiter
// without waking that thread at all), or helps with one the workers cannot
// get to, and sleeps until its end; the blocks of one job
// list shared by several workers; a worker that spins for work after its
// last block taking the next without a wake-up, and idle workers asleep;
// and many short workflows from several clients, none of which waits
// unseen.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "engine/sluiceway/tests/SluicewayTestSupport.h"

namespace sluicewaytest {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the workflow on a thread of its own; the test gives up after
// five seconds instead of hanging when the wait cannot end by itself.
class WaitingClient {
public:
    explicit WaitingClient(KySluicewayWorkflow* workflow)
        : m_thread([this, workflow] {
              id = std::this_thread::get_id();
              idKnown = true;
              result = KySluicewayManager::Wait(workflow, -1);
              done = true;
          }) {}
    ~WaitingClient() { m_thread.join(); }
    bool EndsWithinFiveSeconds() const {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (!done.load() && Clock::now() < limit) sched_yield();
        return done.load();
    }

    std::atomic<bool> idKnown{false};
    std::thread::id id;
    std::atomic<bool> done{false};
    std::atomic<bool> result{false};

private:
    std::thread m_thread;
};

// FillKernel that notes the threads it ran on.
class ThreadNotingKernel : public FillKernel {
public:
    void Execute(KySluicewayWorkload& workload) override {
        FillKernel::Execute(workload);
        std::lock_guard<std::mutex> hold(mutex);
        threads.insert(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::set<std::thread::id> threads;
};

// Holds its worker until released (five seconds at most).
class HoldingKernel : public KySluicewayKernel {
public:
    HoldingKernel() : KySluicewayKernel("HoldingKernel") {}
    void Execute(KySluicewayWorkload&) override {
        entered = true;
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (!released.load() && Clock::now() < limit) sched_yield();
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

class HandOffTest : public SluicewayTest {
protected:
    KySluicewayManager& Manager() { return *KySluicewayManager::Get(); }
};

TEST_F(HandOffTest, AWaiterRunsAWorkflowTheSubmitThreadHasNotTakenOnItsOwnThread) {
    StartLibrary(1);
    // The submit thread sits in the prepare of the first workflow.
    std::vector<float> gatedData(8);
    GatedSource source(gatedData.data(), 8);
    source.open = false;
    KySluicewayStream gated;
    gated.SetDataSource(&source, false, 0, 0);
    FillKernel fill;
    WorkflowRef first;
    AddTask(first.workflow, &fill, -1, {}, {&gated});
    ASSERT_TRUE(Manager().Submit(first.workflow, 0));
    while (!source.entered) sched_yield();

    std::vector<float> data(16);
    KySluicewayStream out(data.data(), 4, 16);
    ThreadNotingKernel noting;
    WorkflowRef second;
    AddTask(second.workflow, &noting, -1, {}, {&out});
    ASSERT_TRUE(Manager().Submit(second.workflow, 3));
    {
        WaitingClient client(second.workflow);
        const bool ended = client.EndsWithinFiveSeconds();
        EXPECT_TRUE(ended) << "the wait depended on the submit thread";
        EXPECT_TRUE(client.result.load());
        EXPECT_EQ(second->GetState(), KySluicewayWorkflow::kComplete);
        EXPECT_EQ(first->GetState(), KySluicewayWorkflow::kQueued);
        EXPECT_EQ(Manager().GetInFlightCount(), 1u);
        while (!client.idKnown) sched_yield();
        std::lock_guard<std::mutex> hold(noting.mutex);
        // One block: nobody else is woken for it.
        EXPECT_EQ(noting.threads, std::set<std::thread::id>{client.id});
        source.open = true;
    }
    EXPECT_EQ(data[15], 16.0f);
    EXPECT_TRUE(KySluicewayManager::Wait(first.workflow, -1));
    EXPECT_EQ(gatedData[7], 8.0f);
    EXPECT_EQ(source.unlocks, 1);
    // Run again, it keeps its analysis and completes the same way.
    ASSERT_TRUE(Manager().Submit(second.workflow, 1));
    EXPECT_TRUE(KySluicewayManager::Wait(second.workflow, -1));
    EXPECT_EQ(second->GetState(), KySluicewayWorkflow::kComplete);
    EXPECT_EQ(Manager().GetInFlightCount(), 0u);
}

TEST_F(HandOffTest, AWaiterRunsTheBlocksOfALaunchedWorkflowWhileTheWorkersAreBusyAndWakesAtItsEnd) {
    StartLibrary(1);
    // The only worker is held by a workflow nobody waits for.
    HoldingKernel holding;
    float scratch = 0.0f;
    KySluicewayStream scratchStream(&scratch, 4, 1);
    WorkflowRef busy;
    AddTask(busy.workflow, &holding, -1, {}, {&scratchStream});
    ASSERT_TRUE(Manager().Submit(busy.workflow, 0));
    while (!holding.entered) sched_yield();

    std::vector<float> data(64);
    KySluicewayStream out(data.data(), 4, 64);
    ThreadNotingKernel noting;
    WorkflowRef waited;
    AddTask(waited.workflow, &noting, 8, {}, {&out});
    ASSERT_TRUE(Manager().Submit(waited.workflow, 1));
    // Launched by the submit thread before anyone waits.
    while (waited->GetState() != KySluicewayWorkflow::kRunning) sched_yield();
    {
        WaitingClient client(waited.workflow);
        const bool ended = client.EndsWithinFiveSeconds();
        EXPECT_TRUE(ended) << "the waiter left the blocks to the busy worker";
        EXPECT_FALSE(holding.released.load());
        EXPECT_EQ(waited->GetState(), KySluicewayWorkflow::kComplete);
        while (!client.idKnown) sched_yield();
        std::lock_guard<std::mutex> hold(noting.mutex);
        EXPECT_EQ(noting.threads, std::set<std::thread::id>{client.id});
        holding.released = true;
    }
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(data[i], static_cast<float>(i + 1)) << i;
    EXPECT_TRUE(KySluicewayManager::Wait(busy.workflow, -1));
    EXPECT_EQ(Manager().GetInFlightCount(), 0u);
}

// A workflow queued for its waiter costs the submit thread nothing: no
// count is raised for it, nothing of it runs or counts as active until the
// wait without limit, which runs it on the waiter's thread; a plain Submit
// does raise one (the mark that the counter sees the wake-ups).
TEST_F(HandOffTest, AWorkflowQueuedForItsWaiterWakesNoSubmitThreadAndRunsInTheWait) {
    StartLibrary(1);
    std::vector<float> data(16);
    KySluicewayStream out(data.data(), 4, 16);
    ThreadNotingKernel noting;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &noting, -1, {}, {&out});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::fill(data.begin(), data.end(), 0.0f);
        const uint32_t wakes = Manager().GetSubmitThreadWakeCount();
        ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
        EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kQueued);
        EXPECT_EQ(Manager().GetInFlightCount(), 1u);
        EXPECT_EQ(Manager().GetActiveTaskCount(), 0u) << "nothing of it is prepared yet";
        EXPECT_FALSE(Manager().SubmitForWaiter(workflow.workflow, 1)) << "still queued";
        EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
        EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
        EXPECT_EQ(data[15], 16.0f);
        EXPECT_EQ(Manager().GetSubmitThreadWakeCount(), wakes) << "the submit thread was woken";
        EXPECT_EQ(Manager().GetInFlightCount(), 0u);
    }
    {
        std::lock_guard<std::mutex> hold(noting.mutex);
        EXPECT_EQ(noting.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
    const uint32_t wakes = Manager().GetSubmitThreadWakeCount();
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    EXPECT_GT(Manager().GetSubmitThreadWakeCount(), wakes);
}

// Whoever else meets a workflow queued for its waiter hands it to the
// submit thread, so it ends even when the waiter never waits without
// limit: a wait with a limit, the submit thread woken for other work
// (which takes every pending workflow), and stopping the threads.
TEST_F(HandOffTest, AWorkflowQueuedForItsWaiterStillEndsWithoutThatWait) {
    enum class Meets { kLimitedWait, kOtherWork, kStop };
    for (Meets meets : {Meets::kLimitedWait, Meets::kOtherWork, Meets::kStop}) {
        SCOPED_TRACE(static_cast<int>(meets));
        StartLibrary(2);
        {
            std::vector<float> data(16);
            KySluicewayStream out(data.data(), 4, 16);
            FillKernel fill;
            WorkflowRef workflow;
            AddTask(workflow.workflow, &fill, 4, {}, {&out});
            ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 2));
            std::vector<float> otherData(4);
            KySluicewayStream otherOut(otherData.data(), 4, 4);
            WorkflowRef other;
            AddTask(other.workflow, &fill, -1, {}, {&otherOut});
            switch (meets) {
                case Meets::kLimitedWait:
                    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, 5000000));
                    break;
                case Meets::kOtherWork: {
                    ASSERT_TRUE(Manager().Submit(other.workflow, 0));
                    const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
                    while (workflow->IsPending() && Clock::now() < limit) sched_yield();
                    EXPECT_TRUE(KySluicewayManager::Wait(other.workflow, -1));
                    break;
                }
                case Meets::kStop:
                    EXPECT_TRUE(Manager().SetWorkerCount(0));
                    break;
            }
            EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
            EXPECT_EQ(data[15], 16.0f);
            EXPECT_EQ(Manager().GetInFlightCount(), 0u);
        }
        KySluicewayLibrary::Shutdown();
    }
}

// Shutting the manager down with a workflow still queued for its waiter
// ends it: the stopping submit thread's last pass takes every pending
// workflow (and runs it) or aborts it; it is never left queued.
TEST_F(HandOffTest, AShutdownEndsAWorkflowStillQueuedForItsWaiter) {
    StartLibrary(1);
    std::vector<float> data(4);
    KySluicewayStream out(data.data(), 4, 4);
    FillKernel fill;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &fill, -1, {}, {&out});
    ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 0));
    KySluicewayManager::Destroy();
    const uint32_t state = workflow->GetState();
    EXPECT_TRUE(state == KySluicewayWorkflow::kComplete || state == KySluicewayWorkflow::kAborted)
        << state;
    EXPECT_EQ(data[3], state == KySluicewayWorkflow::kComplete ? 4.0f : 0.0f);
}

// The rule for a client that runs its workflow's blocks too: a worker
// only for the blocks left once a wake-up (its measured latency and 20 us
// more) has passed, one of them the client's own.
TEST_F(HandOffTest, AWorkerIsWorthWakingOnlyForTheBlocksLeftOnceItRuns) {
    struct Case {
        uint32_t latency;  // ns measured, 0 none yet
        uint64_t work;     // ns over all runs
        uint32_t runs;
        uint32_t budget;
        uint32_t spinning;  // workers awake, spinning for work
        uint32_t wakes;     // the spinning ones included
    };
    const Case cases[] = {
        {0, 48000, 4, 3, 0, 3},           // nothing measured: the whole budget
        {1000, 96000, 8, 3, 0, 3},        // six blocks left after the wake-up (1 + 20 us)
        {4000, 60000, 5, 3, 0, 2},        // three left
        {1000, 48000, 4, 3, 0, 1},        // two left
        {12000, 48000, 4, 3, 0, 0},       // one left, the client's
        {1000000000, 48000, 4, 3, 0, 0},  // a wake-up longer than the work
        {1000, 2400000, 8, 2, 0, 2},      // long blocks: as far as the budget goes
        {1000, 2400000, 8, 0, 0, 0},      // no budget
        // Spinning workers come at once; the sleeping ones only for what
        // is left once the client and the spinning ones have run through
        // a wake-up's time.
        {1000000000, 48000, 4, 3, 2, 2},  // no wake-up pays: the two spinning ones
        {1000000000, 48000, 4, 3, 5, 3},  // as far as the budget goes
        {1000, 48000, 4, 3, 1, 1},        // one block left after 2 x 21 us: the client's
        {1000, 96000, 8, 3, 1, 3},        // four left: the spinning one and two woken
        {6000, 96000, 8, 3, 1, 2},        // three left after 2 x 26 us: one woken
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.latency << " " << row.work << " " << row.runs << " "
                                        << row.budget << " " << row.spinning);
        StartLibrary(2);
        KySluicewayWorkerPool& pool = *Manager().GetWorkerPool();
        if (row.latency != 0) pool.NoteWakeLatency(row.latency);
        EXPECT_EQ(pool.WakesWorthIt(row.work, row.runs, row.budget, row.spinning), row.wakes);
        KySluicewayLibrary::Shutdown();
    }
    // Left out every time, one queueing in 32 still wakes one worker so the
    // wake-up time is measured again.
    StartLibrary(2);
    KySluicewayWorkerPool& pool = *Manager().GetWorkerPool();
    pool.NoteWakeLatency(1000000000);
    uint32_t woken = 0;
    for (int i = 0; i < 64; ++i) woken += pool.WakesWorthIt(48000, 4, 3);
    EXPECT_EQ(woken, 2u);
    // Beside a spinning worker too: one sleeping worker more in 32, which
    // then spins after its blocks as well.
    woken = 0;
    for (int i = 0; i < 64; ++i) woken += pool.WakesWorthIt(48000, 4, 3, 1);
    EXPECT_EQ(woken, 64u + 2u);
}

// Until every worker is asleep on the job semaphore, five seconds at most.
bool AllWorkersAsleep(KySluicewayWorkerPool& pool) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < limit) {
        if (pool.GetSleepingCount() == pool.GetWorkerCount() && pool.GetSpinningCount() == 0) return true;
        sched_yield();
    }
    return false;
}

// Spins for its time on each block, then fills like FillKernel.
class TimedKernel : public FillKernel {
public:
    explicit TimedKernel(std::chrono::microseconds time) : time(time) {}
    void Execute(KySluicewayWorkload& workload) override {
        const Clock::time_point end = Clock::now() + time;
        while (Clock::now() < end) {
        }
        FillKernel::Execute(workload);
    }
    std::chrono::microseconds time;
};

// The rule at work: once its blocks are timed, a workflow run by its
// waiter releases no wake-up when wake-ups are measured far longer than all
// its work (a loaded machine), and some when they are shorter than a block.
TEST_F(HandOffTest, AWaiterWakesWorkersOnlyForTheWorkLeftOnceTheyWouldRun) {
    for (const uint32_t wakeLatency : {1000000000u, 1000u}) {
        SCOPED_TRACE(wakeLatency);
        StartLibrary(2);
        if (Manager().GetWorkerPool()->GetProcessorCount() < 2)
            GTEST_SKIP() << "beside a client that runs blocks, one processor leaves no worker to wake";
        {
            std::vector<float> data(64);
            KySluicewayStream out(data.data(), 4, 64);
            TimedKernel kernel(std::chrono::microseconds(300));
            WorkflowRef workflow;
            AddTask(workflow.workflow, &kernel, 8, {}, {&out});
            // The first run times the blocks.
            ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
            EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
            KySluicewayWorkerPool& pool = *Manager().GetWorkerPool();
            for (int i = 0; i < 16; ++i) pool.NoteWakeLatency(wakeLatency);
            std::fill(data.begin(), data.end(), 0.0f);
            // The rule for workers really asleep: a spinning one would take
            // blocks without any wake-up.
            ASSERT_TRUE(AllWorkersAsleep(pool));
            const uint32_t wakes = pool.GetWorkWakeCount();
            ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
            EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
            EXPECT_EQ(data[63], 64.0f);
            if (wakeLatency > 1000u)
                EXPECT_EQ(pool.GetWorkWakeCount(), wakes);
            else
                EXPECT_GT(pool.GetWorkWakeCount(), wakes);
        }
        KySluicewayLibrary::Shutdown();
    }
}

// The rule's trial wake-up reaches a sleeping worker even when the client
// has claimed every block long before any wake-up could land: the worker
// comes up (its wake-up is timed again) instead of the drain of the fully
// claimed list sending it back to sleep, so the rule's figure follows the
// machine down again and a worker so woken spins for the next blocks.
TEST_F(HandOffTest, TheTrialWakeUpReachesAWorkerAfterTheClientTookEveryBlock) {
    StartLibrary(2);
    KySluicewayWorkerPool& pool = *Manager().GetWorkerPool();
    if (pool.GetProcessorCount() < 2)
        GTEST_SKIP() << "beside a client that runs blocks, one processor leaves no worker to wake";
    std::vector<float> data(64);
    KySluicewayStream out(data.data(), 4, 64);
    FillKernel kernel;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &kernel, 16, {}, {&out});
    // The first run times the blocks.
    ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    ASSERT_TRUE(AllWorkersAsleep(pool));
    // Wake-ups so slow that only the trial one in 32 goes out: one here.
    for (int i = 0; i < 64; ++i) pool.NoteWakeLatency(1000000000u);
    const uint32_t slow = pool.GetWakeLatency();
    const uint32_t wakes = pool.GetWorkWakeCount();
    for (int run = 0; run < 32; ++run) {
        ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
        ASSERT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    }
    EXPECT_EQ(data[63], 64.0f);
    EXPECT_EQ(pool.GetWorkWakeCount(), wakes + 1);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    while (pool.GetWakeLatency() == slow && Clock::now() < limit) sched_yield();
    EXPECT_LT(pool.GetWakeLatency(), slow) << "no worker came up for the trial wake-ups";
}

// The first block waits until another block of its list has run.
class FirstBlockWaitsForAnotherKernel : public KySluicewayKernel {
public:
    FirstBlockWaitsForAnotherKernel() : KySluicewayKernel("FirstBlockWaitsForAnother") {}
    void Execute(KySluicewayWorkload& workload) override {
        if (workload.m_firstElement != 0) {
            ++others;
            return;
        }
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (others.load() == 0 && Clock::now() < limit) sched_yield();
        sawAnother = others.load() > 0;
    }
    std::atomic<uint32_t> others{0};
    std::atomic<bool> sawAnother{false};
};

TEST_F(HandOffTest, TheBlocksOfOneJobListRunOnSeveralWorkersAtOnce) {
    StartLibrary(2);
    std::vector<float> data(64);
    KySluicewayStream out(data.data(), 4, 64);
    FirstBlockWaitsForAnotherKernel kernel;
    WorkflowRef workflow;
    KySluicewayTask* task = AddTask(workflow.workflow, &kernel, 8, {}, {&out});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
    // A wait with a limit runs nothing: the two workers share the list.
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, 10000000));
    EXPECT_EQ(task->GetJobListCount(), 1u);
    EXPECT_EQ(task->GetJobList(0)->GetWorkloadCount(), 8u);
    EXPECT_TRUE(kernel.sawAnother.load());
    EXPECT_EQ(kernel.others.load(), 7u);
    EXPECT_EQ(task->GetJobList(0)->m_done.load(), 1u);
}

// A block's outputs stay in the cache of the thread that wrote them: a
// thread asks for the workload it ran last time of the list and gets it
// while it is free, else the first free one of those it favours (the blocks
// it ran of other lists), else the first free one; the claim that takes the
// last says so, and later ones get the run count.
TEST_F(HandOffTest, AClaimTakesTheWorkloadItsThreadRanLastWhileItIsFree) {
    StartLibrary(0);
    std::vector<float> data(32);
    KySluicewayStream out(data.data(), 4, 32);
    FillKernel fill;
    WorkflowRef workflow;
    KySluicewayTask* task = AddTask(workflow.workflow, &fill, 8, {}, {&out});
    ASSERT_TRUE(KySluicewayManager::Get()->Submit(workflow.workflow, 1));
    ASSERT_EQ(task->GetJobListCount(), 1u);
    KySluicewayJobList& list = *task->GetJobList(0);
    ASSERT_EQ(list.GetRunCount(), 4u);
    list.ResetClaims();
    struct Claim {
        uint32_t preferred;
        uint64_t favoured;
        uint32_t workload;
        bool last;
    };
    const Claim claims[] = {
        {2, 0b1000, 2, false},                                  // free: taken
        {2, 0b1000, 3, false},                                  // taken: the favoured
        {KySluicewayJobList::kMaxWorkloads, 0b1100, 0, false},  // those taken: the first
        {7, 0, 1, true},                                        // out of range; the last
        {0, 0b0001, 4, false},                                  // none left
    };
    for (const Claim& row : claims) {
        SCOPED_TRACE(row.preferred);
        bool last = !row.last;
        EXPECT_EQ(list.Claim(row.preferred, last, row.favoured), row.workload);
        EXPECT_EQ(last, row.last);
    }
}

// Each of its blocks waits until both have started (five seconds at most),
// so the two run on two threads; notes the threads.
class PairedBlocksKernel : public ThreadNotingKernel {
public:
    void Execute(KySluicewayWorkload& workload) override {
        ++started;
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
        while (started.load() < 2 && Clock::now() < limit) sched_yield();
        paired = paired.load() && started.load() >= 2;
        ThreadNotingKernel::Execute(workload);
    }
    std::atomic<uint32_t> started{0};
    std::atomic<bool> paired{true};
};

// A worker that has run blocks spins for work before it sleeps: the next
// workflow's block reaches it without a wake-up, counted as a claim made
// while spinning.
TEST_F(HandOffTest, AWorkerSpinningAfterItsBlocksTakesTheNextWithoutAWakeUp) {
    StartLibrary(1);
    KySluicewayWorkerPool& pool = *Manager().GetWorkerPool();
    if (pool.GetProcessorCount() < 2) GTEST_SKIP() << "a worker spins only beside the client's processor";
    // Long enough that the spin cannot end on a loaded machine before the
    // next block comes; the shutdown still ends it.
    pool.SetSpinLimit(2000000000u);
    std::vector<float> data(16);
    KySluicewayStream out(data.data(), 4, 16);
    PairedBlocksKernel kernel;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &kernel, 8, {}, {&out});
    // The first run wakes the worker for one of the two blocks.
    ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    EXPECT_TRUE(kernel.paired.load());
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
    while (pool.GetSpinningCount() == 0 && Clock::now() < limit) sched_yield();
    ASSERT_EQ(pool.GetSpinningCount(), 1u) << "the worker went to sleep after its block";
    const uint32_t wakes = pool.GetWorkWakeCount();
    const uint32_t claims = pool.GetSpinClaimCount();
    kernel.started = 0;
    {
        std::lock_guard<std::mutex> hold(kernel.mutex);
        kernel.threads.clear();
    }
    std::fill(data.begin(), data.end(), 0.0f);
    ASSERT_TRUE(Manager().SubmitForWaiter(workflow.workflow, 1));
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, -1));
    EXPECT_TRUE(kernel.paired.load()) << "the second block found no thread";
    EXPECT_EQ(pool.GetWorkWakeCount(), wakes) << "the spinning worker was woken";
    EXPECT_EQ(pool.GetSpinClaimCount(), claims + 1);
    EXPECT_EQ(data[15], 16.0f);
    std::lock_guard<std::mutex> hold(kernel.mutex);
    EXPECT_EQ(kernel.threads.size(), 2u);
}

// The spin is bounded: after the last work every worker is asleep on the
// job semaphore, none spinning, so an idle program burns no processor.
TEST_F(HandOffTest, IdleWorkersStopSpinningAndSleep) {
    StartLibrary(3);
    KySluicewayWorkerPool& pool = *Manager().GetWorkerPool();
    std::vector<float> data(256);
    KySluicewayStream out(data.data(), 4, 256);
    TimedKernel kernel(std::chrono::microseconds(200));
    WorkflowRef workflow;
    AddTask(workflow.workflow, &kernel, 8, {}, {&out});
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
        EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, 10000000));
    }
    EXPECT_EQ(data[255], 256.0f);
    EXPECT_TRUE(AllWorkersAsleep(pool)) << pool.GetSpinningCount() << " still spinning";
    EXPECT_EQ(pool.GetSpinLimit(), 100000u);
}

TEST_F(HandOffTest, ManyShortWorkflowsFromSeveralClientsAllEnd) {
    for (uint32_t workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        StartLibrary(workers);
        constexpr int kClients = 3;
        constexpr int kRounds = 400;
        std::atomic<int> wrong{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([c, &wrong] {
                FillKernel fill;
                // Four workflows of one or two tasks of 1 to 3 blocks.
                std::vector<float> data[4];
                std::unique_ptr<KySluicewayStream> streams[4][2];
                WorkflowRef refs[4];
                for (int w = 0; w < 4; ++w) {
                    data[w].resize(24);
                    for (int t = 0; t < 1 + (w + c) % 2; ++t) {
                        streams[w][t] =
                            std::make_unique<KySluicewayStream>(data[w].data() + 12 * t, 4, 12);
                        AddTask(refs[w].workflow, &fill, 4 * (1 + (w + t) % 3), {},
                                {streams[w][t].get()});
                    }
                }
                for (int round = 0; round < kRounds; ++round) {
                    for (auto& d : data) std::fill(d.begin(), d.end(), 0.0f);
                    // Each alone, or all four before the waits, last first;
                    // some waits with a limit, which only look.
                    const bool batch = (round + c) % 3 == 0;
                    for (int w = 0; w < 4; ++w) {
                        // Every third workflow queued for its waiter.
                        KySluicewayManager* manager = KySluicewayManager::Get();
                        const uint32_t priority = static_cast<uint32_t>(w);
                        const bool forWaiter = (round + w + c) % 3 == 1;
                        if (!(forWaiter ? manager->SubmitForWaiter(refs[w].workflow, priority)
                                        : manager->Submit(refs[w].workflow, priority)))
                            ++wrong;
                        if (!batch && !KySluicewayManager::Wait(refs[w].workflow,
                                                                round % 5 == 0 ? 5000000 : -1))
                            ++wrong;
                    }
                    if (batch)
                        for (int w = 4; w-- > 0;)
                            if (!KySluicewayManager::Wait(refs[w].workflow, -1)) ++wrong;
                    for (int w = 0; w < 4; ++w) {
                        if (refs[w]->GetState() != KySluicewayWorkflow::kComplete) ++wrong;
                        const int filled = 12 * (1 + (w + c) % 2);
                        for (int e = 0; e < filled; ++e)
                            if (data[w][static_cast<size_t>(e)] != static_cast<float>(e % 12 + 1))
                                ++wrong;
                    }
                }
            });
        }
        for (std::thread& client : clients) client.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(Manager().GetInFlightCount(), 0u);
        KySluicewayLibrary::Shutdown();
    }
}

}  // namespace
}  // namespace sluicewaytest
