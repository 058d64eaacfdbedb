// The online task scheduler: its rings and levels, the order of runs and
// retirements, cancelling, and a worker that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/online/service/OnlineTaskScheduler.h"
#include "game/online/tests/OnlineTestSupport.h"

namespace scheduler_test {

using onlinetest::ProbeTask;

// Waits (bounded) for the worker to reach a state; the answer is checked.
template <typename Predicate>
bool WaitFor(Predicate predicate) {
    // Polls about once a millisecond. The predicate runs on the test's own thread and may do work,
    // as in Drain, where each poll is also an Update.
    for (int i = 0; i < 20000; ++i) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, so a state reached during it still counts.
    return predicate();
}

// The argument handed to Record. The task holds a bare pointer to it, so it must stay in place
// until the callback has run.
struct Completion {
    std::vector<std::string>* log;
    std::string name;
};

void Record(TQOnlineTask* task, void* argument) {
    auto* completion = static_cast<Completion*>(argument);
    // Logs the state the task has when its callback runs: 0 for a task that was never queued, 3
    // for success, 4 for failure.
    completion->log->push_back(completion->name + " state " + std::to_string(task->GetState()));
}

// A thread maker that always fails, for running a service without a worker.
tov::Thread* NoThread(tov::ThreadRunnable*, uint32_t, const char*) {
    return nullptr;
}

class Scheduler : public ::testing::Test {
protected:
    // Makes a task that logs its finish and, through Record, its callback, so the log shows the
    // order of the two. Tests pass the bare pointer to Enqueue and do not delete it afterwards.
    ProbeTask* Task(const std::string& name, bool accept = true) {
        auto* task = new ProbeTask(&log, name, accept);
        completions.push_back(std::make_unique<Completion>(Completion{&log, name}));
        TQOnlineTask::AddCallback(task, &Record, completions.back().get());
        return task;
    }
    // Updates until nothing is pending (bounded).
    bool Drain(TQOnlineTaskScheduler& scheduler) {
        // Update has to be called inside the poll: tasks are released and retired there, so
        // waiting alone would never empty the scheduler.
        return WaitFor([&] {
            scheduler.Update();
            return !scheduler.HasPendingTasks();
        });
    }

    std::vector<std::string> log;
    // Held by pointer, so the addresses given to callbacks stay valid when the vector grows.
    std::vector<std::unique_ptr<Completion>> completions;
};

TEST_F(Scheduler, The65thTaskOfALevelIsRefusedAndItsCallbackRunsInEnqueue) {
    TQOnlineTaskScheduler scheduler;
    // The scheduler is not started and Update is not called, so nothing leaves the ring and the 64
    // places really fill.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(scheduler.Enqueue(Task("t" + std::to_string(i)), 0));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(scheduler.Enqueue(Task("65th"), 0));
    // The refused task is ended inside Enqueue, and here the finish comes before the callback, the
    // reverse of a task retired by Update. The caller must not count on a later callback.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "finish 65th");
    EXPECT_EQ(log[1], "65th state 0");
    // Another level still has room.
    EXPECT_TRUE(scheduler.Enqueue(Task("other level"), 1));
}

TEST_F(Scheduler, ARefusedTaskRunsItsCallbackOnceAtOnce) {
    TQOnlineTaskScheduler scheduler;
    EXPECT_FALSE(scheduler.Enqueue(Task("refused", false), 0));
    // A task that declines in Accept gets its callback but no finish entry, unlike one turned away
    // by a full ring.
    ASSERT_EQ(log, std::vector<std::string>{"refused state 0"});
    EXPECT_FALSE(scheduler.HasPendingTasks());
}

TEST_F(Scheduler, LevelsAreClampedToZeroAndThree) {
    struct Row {
        int32_t given;
        int32_t level;
    };
    for (const Row& row : {Row{-5, 0}, Row{0, 0}, Row{1, 1}, Row{2, 2}, Row{3, 3}, Row{7, 3}}) {
        SCOPED_TRACE(row.given);
        // A new scheduler per row, because the queued counts keep adding up and would mix the
        // rows.
        TQOnlineTaskScheduler scheduler;
        ASSERT_TRUE(scheduler.Enqueue(Task("t"), row.given));
        for (int32_t level = 0; level < 4; ++level) {
            // Checks all four levels, so a clamped task must be counted on its own level and
            // nowhere else.
            EXPECT_EQ(scheduler.GetQueued(level), level == row.level ? 1u : 0u);
        }
    }
}

// A task whose completion queues another at the same level.
struct Chain {
    TQOnlineTaskScheduler* scheduler;
    std::vector<std::string>* log;
    ProbeTask* second;
};
void QueueSecond(TQOnlineTask*, void* argument) {
    auto* chain = static_cast<Chain*>(argument);
    // Logged before the Enqueue, so the test can stop updating right after the Update that ran
    // this callback.
    chain->log->push_back("first done");
    EXPECT_TRUE(chain->scheduler->Enqueue(chain->second, 0));
}

TEST_F(Scheduler, ATaskQueuedByACallbackIsReleasedAtTheNextUpdate) {
    TQOnlineTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    // Made without the Task helper, so QueueSecond is the one callback the test adds to it.
    auto* first = new ProbeTask(&log, "first");
    Chain chain{&scheduler, &log, Task("second")};
    TQOnlineTask::AddCallback(first, &QueueSecond, &chain);
    ASSERT_TRUE(scheduler.Enqueue(first, 0));
    // Updates until the one that retires the first, whose callback queues
    // the second: that Update has released level 0 already.
    ASSERT_TRUE(WaitFor([&] {
        scheduler.Update();
        return std::find(log.begin(), log.end(), "first done") != log.end();
    }));
    // Both tasks are counted as queued but just the first as released. The second waits for the
    // next Update, so a chain of callbacks cannot keep one Update busy without end.
    EXPECT_EQ(scheduler.GetQueued(0), 2u);
    EXPECT_EQ(scheduler.GetReleased(0), 1u);
    EXPECT_FALSE(chain.second->ran.load());
    ASSERT_TRUE(Drain(scheduler));
    EXPECT_EQ(log.back(), "finish second");
}

// A task that holds the worker inside its Run until it is let go.
class HoldingTask final : public TQOnlineTask {
public:
    HoldingTask(std::mutex* lock, std::vector<std::string>* order, std::string name)
        : m_lock(lock), m_order(order), m_name(std::move(name)) {}
    bool Accept() override { return true; }
    bool Run() override {
        // Set before the wait, so a test that sees it knows the worker is inside this Run and
        // cannot pick another task.
        entered.store(true);
        while (hold.load()) std::this_thread::yield();
        // Run is on the worker while the test reads the same vector, so both sides take this lock.
        // It is taken after the wait, so a held task does not block the reader.
        std::lock_guard<std::mutex> guard(*m_lock);
        m_order->push_back(m_name);
        return true;
    }
    void Finish() override {}
    // False lets the task run straight through. A test that wants to hold the worker sets it
    // before Enqueue, or the run could be over first.
    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false};

private:
    std::mutex* m_lock;
    std::vector<std::string>* m_order;
    std::string m_name;
};

TEST_F(Scheduler, PendingFromEnqueueUntilTheUpdateThatRetires) {
    TQOnlineTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    std::mutex lock;
    std::vector<std::string> order;
    auto* task = new HoldingTask(&lock, &order, "held");
    task->hold.store(true);
    completions.push_back(std::make_unique<Completion>(Completion{&log, "held"}));
    TQOnlineTask::AddCallback(task, &Record, completions.back().get());
    ASSERT_TRUE(scheduler.Enqueue(task, 0));
    EXPECT_TRUE(scheduler.HasPendingTasks());
    // This Update releases the task to the worker; before it, the task is queued and already
    // counts as pending.
    scheduler.Update();
    ASSERT_TRUE(WaitFor([&] { return task->entered.load(); }));
    scheduler.Update();
    EXPECT_TRUE(scheduler.HasPendingTasks());
    EXPECT_TRUE(log.empty());
    task->hold.store(false);
    // The worker is done with the task, yet it stays pending and its callback has not run: that is
    // left to the next Update, on the thread that calls it.
    ASSERT_TRUE(WaitFor([&] { return scheduler.GetRun(0) == 1; }));
    EXPECT_TRUE(scheduler.HasPendingTasks());
    EXPECT_TRUE(log.empty());
    scheduler.Update();
    EXPECT_FALSE(scheduler.HasPendingTasks());
    EXPECT_EQ(log, std::vector<std::string>{"held state 3"});
}

TEST_F(Scheduler, AfterALevelZeroTaskTheWorkerTakesLevelThreeFirst) {
    TQOnlineTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    std::mutex lock;
    std::vector<std::string> order;
    auto* first = new HoldingTask(&lock, &order, "first 0");
    first->hold.store(true);
    ASSERT_TRUE(scheduler.Enqueue(first, 0));
    // Only the first task is released now, so the worker is surely held on level 0 when the others
    // arrive.
    scheduler.Update();
    ASSERT_TRUE(WaitFor([&] { return first->entered.load(); }));
    // While the level-0 task runs, another level-0 and a level-3 task are
    // released, the level-0 one queued first.
    ASSERT_TRUE(scheduler.Enqueue(new HoldingTask(&lock, &order, "second 0"), 0));
    ASSERT_TRUE(scheduler.Enqueue(new HoldingTask(&lock, &order, "level 3"), 3));
    // Both are released while the worker is still held, so its next choice is made with both in
    // sight. Level 3 wins although the level 0 task was queued earlier.
    scheduler.Update();
    first->hold.store(false);
    ASSERT_TRUE(Drain(scheduler));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<std::string>{"first 0", "level 3", "second 0"}));
}

TEST_F(Scheduler, CancelPendingFailsThreeUnrunTasksAndANewThreadRunsTheNext) {
    TQOnlineTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    std::mutex lock;
    std::vector<std::string> order;
    auto* holder = new HoldingTask(&lock, &order, "holder");
    holder->hold.store(true);
    ASSERT_TRUE(scheduler.Enqueue(holder, 0));
    scheduler.Update();
    ASSERT_TRUE(WaitFor([&] { return holder->entered.load(); }));
    std::vector<ProbeTask*> waiting;
    for (const char* name : {"a", "b", "c"}) {
        waiting.push_back(Task(name));
        ASSERT_TRUE(scheduler.Enqueue(waiting.back(), 0));
    }
    scheduler.Update();  // released, not run: the worker is inside the holder
    // The gate holds the worker once the holder is done, before the others.
    EXPECT_GE(scheduler.Suspend(), 0);
    holder->hold.store(false);
    ASSERT_TRUE(WaitFor([&] { return scheduler.GetRun(0) == 1; }));
    tov::Thread* before = scheduler.GetThread();
    // Marks the waiting tasks as failed but runs no callbacks. They are still alive for the checks
    // below, since retiring them is left to the next Update.
    scheduler.CancelPending();
    ASSERT_TRUE(scheduler.HasThread());
    for (ProbeTask* task : waiting) {
        EXPECT_FALSE(task->ran.load());
        EXPECT_EQ(task->GetState(), kOnlineTaskFailed);
    }
    EXPECT_TRUE(log.empty());
    scheduler.Update();
    // Retired in queue order, callback before finish. The holder leaves no entry, having neither a
    // callback nor a logging Finish.
    EXPECT_EQ(log, (std::vector<std::string>{"a state 4", "finish a", "b state 4", "finish b",
                                             "c state 4", "finish c"}));
    log.clear();
    ProbeTask* after = Task("after");
    // The new worker must not inherit the suspension, or this task would stay queued and Drain
    // would run out.
    ASSERT_TRUE(scheduler.Enqueue(after, 0));
    ASSERT_TRUE(Drain(scheduler));
    EXPECT_EQ(log, (std::vector<std::string>{"after state 3", "finish after"}));
    (void)before;
}

TEST_F(Scheduler, WithoutAWorkerReleasedTasksFailOnceAndTheStartIsRetried) {
    static std::atomic<int> attempts{0};
    // The counter is static because a lambda without captures is what converts to the plain
    // function pointer. It is reset here so that repeated runs in one process start from zero.
    attempts = 0;
    auto counting = [](tov::ThreadRunnable*, uint32_t, const char*) -> tov::Thread* {
        ++attempts;
        return nullptr;
    };
    TQOnlineTaskScheduler scheduler(counting);
    EXPECT_FALSE(scheduler.Start());
    ProbeTask* task = Task("lonely");
    ASSERT_TRUE(scheduler.Enqueue(task, 0));
    // With no worker to run it, the released task fails within this same Update, so its owner
    // still gets an answer.
    scheduler.Update();
    EXPECT_EQ(log, (std::vector<std::string>{"lonely state 4", "finish lonely"}));
    EXPECT_FALSE(scheduler.HasPendingTasks());
    scheduler.Update();
    EXPECT_EQ(log.size(), 2u);
    // One attempt from Start and one from each of the two Updates; the second Update tries again
    // although no task is waiting.
    EXPECT_EQ(attempts.load(), 3);
}

TEST_F(Scheduler, TheGeneralServiceStartsWithoutAWorkerAndItsTasksStillComplete) {
    onlinetest::FakePort port;
    TQOnlineService plain(&port, &NoThread);
    // The two services answer differently here: the plain one gives 0, the general one its success
    // value even though no thread could be made.
    EXPECT_EQ(plain.OnPreInit(), 0);
    TQOnlineService_General general(&port, &NoThread);
    EXPECT_EQ(general.OnPreInit(), tov::kPreInitSucceeded);
    ASSERT_TRUE(general.GetScheduler().Enqueue(Task("task"), 0));
    // One tick is enough to release, fail and finish the task, so callers of a service without a
    // worker do not wait for ever.
    general.OnTick();
    EXPECT_EQ(log, (std::vector<std::string>{"task state 4", "finish task"}));
}

TEST_F(Scheduler, TheWorkerHasItsNameAndAStackOfAtLeast256KB) {
    TQOnlineTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    ASSERT_NE(scheduler.GetThread(), nullptr);
    EXPECT_STREQ(scheduler.GetThread()->GetName(), "Online Task Scheduler");
    EXPECT_GE(scheduler.GetThread()->GetStackSize(), 256u * 1024u);
}

// Many tasks over every level, queued between updates while the worker runs:
// each callback runs once, every task succeeds (a race shows under TSan).
TEST_F(Scheduler, StressEveryCallbackRunsOnce) {
    TQOnlineTaskScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    constexpr int kTasks = 2000;
    std::vector<int> calls(kTasks, 0);
    std::vector<int> states(kTasks, -1);
    struct Slot {
        std::vector<int>* calls;
        std::vector<int>* states;
        int index;
    };
    std::vector<Slot> slots;
    // Refused tries take a slot too, dropped at once: room for all of them.
    slots.reserve(kTasks + 1);
    int queued = 0;
    for (int round = 0; round < 100000 && (queued < kTasks || scheduler.HasPendingTasks());
         ++round) {
        // Up to seven tasks per round, spread over the four levels by queued % 4, so that filling,
        // running and retiring overlap.
        for (int k = 0; k < 7 && queued < kTasks; ++k) {
            auto* task = new ProbeTask(&log, "s");
            slots.push_back({&calls, &states, queued});
            TQOnlineTask::AddCallback(
                task,
                [](TQOnlineTask* t, void* argument) {
                    auto* slot = static_cast<Slot*>(argument);
                    ++(*slot->calls)[slot->index];
                    (*slot->states)[slot->index] = t->GetState();
                },
                &slots.back());
            if (scheduler.Enqueue(task, queued % 4)) {
                ++queued;
            } else {
                // A full ring: the callback ran once, at once, with the
                // task unqueued; the index is tried again.
                EXPECT_EQ(calls[queued], 1);
                EXPECT_EQ(states[queued], kOnlineTaskNew);
                // Undoes what the refused try recorded, so the final count of one call per index
                // belongs to the try that was accepted.
                calls[queued] = 0;
                states[queued] = -1;
                // Its callback has already run, so nothing points at this slot any more.
                slots.pop_back();
                // Leaves the burst so that the Update below can retire tasks and make room before
                // the index is tried again.
                break;
            }
        }
        scheduler.Update();
        // Gives the worker a turn now and then, so this loop does not spend its rounds against
        // full rings.
        if (round % 16 == 0) std::this_thread::yield();
    }
    // Tells a run that used up its rounds from one that queued everything; the checks per index
    // below mean nothing otherwise.
    ASSERT_EQ(queued, kTasks);
    ASSERT_TRUE(Drain(scheduler));
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_EQ(calls[i], 1) << i;
        ASSERT_EQ(states[i], kOnlineTaskSucceeded) << i;
    }
}

}  // namespace scheduler_test
