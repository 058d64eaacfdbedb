// Tasks and workflows run on the caller's thread: binding, blocks and job
// lists, stages, the sync task, re-analysis, and the keyed workflow manager.
#include <thread>

#include "engine/sluiceway/KySluicewayWorkflowManager.h"
#include "engine/sluiceway/tests/SluicewayTestSupport.h"

namespace sluicewaytest {
namespace {

class TaskTest : public SluicewayTest {
protected:
    // With no workers, Submit runs the kernels before it returns, so the tests read blocks and
    // task state right after it, without waiting or taking the kernel's mutex.
    void SetUp() override { StartLibrary(0); }
    KySluicewayManager& Manager() { return *KySluicewayManager::Get(); }
};

TEST_F(TaskTest, SingleThreadedSubmitRunsAtOnceWithoutThreads) {
    EXPECT_FALSE(Manager().IsThreaded());
    EXPECT_EQ(Manager().GetWorkerCount(), 0u);
    std::vector<float> out(10);
    KySluicewayStream stream(out.data(), sizeof(float), 10);
    FillKernel kernel;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &kernel, -1, {}, {&stream});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 1));
    EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
    EXPECT_EQ(Manager().GetActiveWorkflowCount(), 0u);
    // Block size -1 gives one block from element 0, so the last element gets 0 + 9 + 1 = 10.
    EXPECT_EQ(out[9], 10.0f);
    EXPECT_TRUE(KySluicewayManager::Wait(workflow.workflow, 0));
}

TEST_F(TaskTest, BlocksCutTheElementsAndFixedInputsGoWhole) {
    struct Row {
        int32_t blockSize;
        std::vector<std::pair<uint32_t, uint32_t>> blocks;  // first, count
    };
    // 250 elements cut by 100 leave a last block of 50; -1, or a size equal to the count, gives a
    // single block.
    const Row rows[] = {
        {-1, {{0, 250}}},
        {100, {{0, 100}, {100, 100}, {200, 50}}},
        {250, {{0, 250}}},
    };
    std::vector<float> input(250);
    float fixed[7] = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.blockSize);
        // The fixed input comes first and is ignored when the count is chosen.
        KySluicewayStream constants(fixed, sizeof(float), 7, true);
        KySluicewayStream data(input.data(), sizeof(float), 250);
        RecordingKernel kernel;
        WorkflowRef workflow;
        AddTask(workflow.workflow, &kernel, row.blockSize, {&constants, &data}, {});
        ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
        const auto blocks = kernel.Sorted();
        ASSERT_EQ(blocks.size(), row.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].first, row.blocks[i].first);
            EXPECT_EQ(blocks[i].count, row.blocks[i].second);
            // Streams keep their binding order, so index 0 is the fixed input: each block sees all
            // 7 elements from byte 0, whatever its own range.
            const KySluicewayStreamBlock& whole = blocks[i].streams[0];
            EXPECT_EQ(whole.m_byteOffset, 0u);
            EXPECT_EQ(whole.m_count, 7u);
            // A cut stream's offset is in bytes: the block at element 200 starts at byte 800.
            EXPECT_EQ(blocks[i].streams[1].m_byteOffset, row.blocks[i].first * sizeof(float));
            EXPECT_EQ(blocks[i].streams[1].m_count, row.blocks[i].second);
        }
    }
}

TEST_F(TaskTest, SeventyThousandSingleElementBlocksFillTwoJobLists) {
    // Null data is enough here because the recording kernel copies the stream blocks and never
    // touches elements.
    KySluicewayStream data(nullptr, 4, 70000);
    RecordingKernel kernel;
    WorkflowRef workflow;
    KySluicewayTask* task = AddTask(workflow.workflow, &kernel, 1, {&data}, {});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    // The first list stops at 65535 workloads and the remaining 70000 - 65535 = 4465 go into a
    // second, so code that walks a task's workloads must visit each of its lists.
    ASSERT_EQ(task->GetJobListCount(), 2u);
    EXPECT_EQ(task->GetJobList(0)->GetWorkloadCount(), 65535u);
    EXPECT_EQ(task->GetJobList(1)->GetWorkloadCount(), 4465u);
    EXPECT_EQ(kernel.blocks.size(), 70000u);
    // A stream without data gives all-zero blocks.
    EXPECT_EQ(kernel.blocks[5].streams[0].m_base, nullptr);
    EXPECT_EQ(kernel.blocks[5].streams[0].m_count, 0u);
    // One task was added; the second is the sync task that submitting appends, with a single
    // workload of its own.
    ASSERT_EQ(workflow->GetTaskCount(), 2u);
    KySluicewayTask* sync = workflow->GetTask(1);
    EXPECT_TRUE(sync->IsSyncMarked());
    EXPECT_EQ(sync->GetStage(), 999u);
    ASSERT_EQ(sync->GetJobListCount(), 1u);
    EXPECT_EQ(sync->GetJobList(0)->GetWorkloadCount(), 1u);
}

TEST_F(TaskTest, ReadersOfAnotherTasksOutputRunInALaterStage) {
    std::vector<float> a(8), b(8), c(8);
    KySluicewayStream sa(a.data(), 4, 8), sb(b.data(), 4, 8), sc(c.data(), 4, 8);
    RecordingKernel k0, k1, k2;
    WorkflowRef workflow;
    // Added last stage first: the analysis orders them.
    KySluicewayTask* last = AddTask(workflow.workflow, &k2, -1, {&sb, &sc}, {});
    // The middle task reads sa and writes sb, which puts it between the other two. The last task
    // also reads sc from stage 0, yet must land in stage 2 because its longest chain of writers
    // decides, not its nearest one.
    KySluicewayTask* middle = AddTask(workflow.workflow, &k1, -1, {&sa}, {&sb});
    KySluicewayTask* first = AddTask(workflow.workflow, &k0, -1, {}, {&sa, &sc});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    EXPECT_EQ(first->GetStage(), 0u);
    EXPECT_EQ(middle->GetStage(), 1u);
    EXPECT_EQ(last->GetStage(), 2u);
    EXPECT_NE(first->GetFlags() & KySluicewayTask::kRoot, 0);
    EXPECT_NE(last->GetFlags() & KySluicewayTask::kLeaf, 0);
    ASSERT_EQ(workflow->GetTaskCount(), 4u);
    // The task list itself is reordered by stage: this task was added third and now stands at
    // index 0, with the sync task behind the three added ones.
    EXPECT_EQ(workflow->GetTask(0), first);
    EXPECT_EQ(workflow->GetTask(3)->GetStage(), 999u);
    // Every id is set and distinct, never 0.
    EXPECT_NE(first->GetID(), 0u);
    EXPECT_NE(first->GetID(), middle->GetID());
    EXPECT_EQ(workflow->GetSyncTaskID(), workflow->GetTask(3)->GetID());
}

TEST_F(TaskTest, AnEmptyWorkflowStillGetsItsSyncTaskAndCompletes) {
    WorkflowRef workflow;
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    EXPECT_EQ(workflow->GetState(), KySluicewayWorkflow::kComplete);
    EXPECT_EQ(workflow->GetTaskCount(), 1u);
    // Submitting again must reuse the sync task already there; a second one would raise the count
    // to 2.
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    EXPECT_EQ(workflow->GetTaskCount(), 1u);
    // A null workflow counts as a successful submit.
    EXPECT_TRUE(Manager().Submit(nullptr, 0));
}

TEST_F(TaskTest, RemovingAnUnboundStreamChangesNothingAndBindingDropsTheAnalysis) {
    std::vector<float> a(4);
    KySluicewayStream bound(a.data(), 4, 4), stranger(a.data(), 4, 4);
    RecordingKernel kernel;
    WorkflowRef workflow;
    KySluicewayTask* task = AddTask(workflow.workflow, &kernel, -1, {&bound}, {});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    const uint16_t analysed = task->GetFlags();
    EXPECT_NE(analysed & KySluicewayTask::kAnalysed, 0);
    // The stranger covers the same memory as the bound stream, so this shows that removal matches
    // the stream object and not its address. The next call names a stream that is bound, but as an
    // input, so it finds no output to remove.
    task->RemoveInput(&stranger);
    task->RemoveOutput(&bound);
    EXPECT_EQ(task->GetFlags(), analysed);
    EXPECT_EQ(task->GetInputCount(), 1u);
    // The stream reaches the task it is bound to and clears its analysed flag; without that, the
    // next submit would reuse the old block of 4 instead of cutting one of 3.
    bound.SetElementCount(3);
    EXPECT_EQ(task->GetFlags() & KySluicewayTask::kAnalysed, 0);
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    EXPECT_EQ(kernel.blocks.back().count, 3u);
}

TEST_F(TaskTest, ANewSourcePointerAnalysesTheTaskAgain) {
    std::vector<float> first(6), second(6);
    GatedSource source(first.data(), 6);
    KySluicewayStream out;
    out.SetDataSource(&source, true, 0, 0);
    FillKernel kernel;
    WorkflowRef workflow;
    KySluicewayTask* task = AddTask(workflow.workflow, &kernel, 4, {}, {&out});
    EXPECT_EQ(source.GetTaskLockMask(), KyTaskDataSource::kTaskWrite);
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    // Six elements in blocks of 4 make a second block at element 4, so element 5 gets 4 + 1 + 1 =
    // 6.
    EXPECT_EQ(first[5], 6.0f);
    // Two blocks ran but the source was locked and unlocked once: the lock spans the whole run,
    // not each block.
    EXPECT_EQ(source.locks, 1);
    EXPECT_EQ(source.unlocks, 1);
    // The source changes behind the stream's back, with no call on the stream or task, so the
    // submit itself has to notice the new pointer. Five elements now make blocks of 4 and 1, and
    // second[5] stays untouched.
    source.data = second.data();
    source.count = 5;
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    EXPECT_EQ(second[4], 5.0f);
    EXPECT_EQ(second[5], 0.0f);
    EXPECT_EQ(task->GetJobList(0)->GetWorkloadCount(), 2u);
    EXPECT_EQ(source.unlocks, 2);
}

TEST_F(TaskTest, AStreamShorterThanTheTaskGetsOnlyItsOwnElements) {
    std::vector<float> in(10), out(4);
    KySluicewayStream input(in.data(), 4, 10), output(out.data(), 4, 4);
    RecordingKernel kernel;
    WorkflowRef workflow;
    AddTask(workflow.workflow, &kernel, 3, {&input}, {&output});
    ASSERT_TRUE(Manager().Submit(workflow.workflow, 0));
    const auto blocks = kernel.Sorted();
    // The ten-element input sets the cut: blocks start at 0, 3, 6 and 9. The output holds 4
    // elements, so the block at 3 gets one of them and the later two get an empty range, which a
    // kernel must accept.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1].streams[1].m_count, 1u);  // elements 3..5 of 4
    EXPECT_EQ(blocks[2].streams[1].m_count, 0u);
    EXPECT_EQ(blocks[3].streams[1].m_count, 0u);
}

TEST_F(TaskTest, TheWorkflowManagerSubmitsFullLanesAndFlushesByMask) {
    KySluicewayWorkflowManager manager(2, 1, 3);
    std::vector<float> a(4);
    KySluicewayStream stream(a.data(), 4, 4);
    RecordingKernel kernel;
    // Each task has one uncut input and so runs as one block, which lets the block count stand for
    // the number of tasks run. The task's own reference is dropped once the manager has it.
    auto add = [&](uint32_t key, bool deferred) {
        KySluicewayTask* task = KySluicewayTask::GetFreeTask(1, 0);
        task->SetKernel(&kernel);
        task->AddInput(&stream);
        KySluicewayWorkflow* workflow = manager.AddTask(task, key, deferred);
        task->DecRefCount();
        return workflow;
    };
    KySluicewayWorkflow* first = add(0x80108000, false);
    // The same key and the same deferred setting share one workflow until it is submitted.
    EXPECT_EQ(add(0x80108000, false), first);
    add(0x80308000, false);
    add(0x80108000, true);
    manager.SubmitFull(0x80108000, 0xFFFFFFFF);
    EXPECT_EQ(kernel.blocks.size(), 2u);  // the full immediate lane only
    // No key added here is zero under the full mask, so nothing matches and the call reports
    // false.
    EXPECT_FALSE(manager.SubmitAll(0x00000000, 0xFFFFFFFF));
    // Both keys have this bit set, so the two remaining tasks run, the deferred one included;
    // repeating the call finds nothing left and returns false.
    EXPECT_TRUE(manager.SubmitAll(0x8000, 0x8000));
    EXPECT_EQ(kernel.blocks.size(), 4u);
    EXPECT_FALSE(manager.SubmitAll(0x8000, 0x8000));
}

TEST_F(TaskTest, DefaultWorkerCountsFollowCoresAndLogicalProcessors) {
    struct Row {
        uint32_t cores, logical, workers;
    };
    // The rows fit cores - 1 plus half of the logical processors beyond the cores, rounded down: 6
    // and 12 give 5 + 3 = 8, while 1 and 2 give 0, which means single-threaded.
    for (const Row& row : {Row{1, 2, 0}, Row{2, 2, 1}, Row{4, 8, 5}, Row{8, 8, 7}, Row{6, 12, 8}}) {
        // Packs both inputs into one readable number for a failure message: 4 cores with 8 logical
        // processors shows as 408.
        SCOPED_TRACE(row.cores * 100 + row.logical);
        EXPECT_EQ(KySluicewayWorkerCountFor(row.cores, row.logical), row.workers);
    }
}

}  // namespace
}  // namespace sluicewaytest
