// Thread creation behind a start gate, suspend counts, priorities, names,
// stacks, affinity and the per-thread callbacks around the body.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tov/System/SystemInfo.h"
#include "tov/Threads/CriticalSection.h"
#include "tov/Threads/Thread.h"

namespace {

// Runs a function as the thread's body and remembers that it ran.
class FunctionRunnable : public tov::ThreadRunnable {
public:
    // Without a body the runnable just counts the run and ends with exit code 0.
    explicit FunctionRunnable(std::function<uint32_t(tov::Thread*)> body = nullptr)
        : m_body(std::move(body)) {}
    uint32_t Execute(tov::Thread* thread) override {
        // Counted before the body starts, so a body that is still blocked already shows as a run.
        runs.fetch_add(1);
        return m_body ? m_body(thread) : 0;
    }
    // Atomic because the new thread raises it while the test thread may be reading it.
    std::atomic<int> runs{0};

private:
    std::function<uint32_t(tov::Thread*)> m_body;
};

// A one-shot signal between two threads (no wall-clock waits).
class Signal {
public:
    void Raise() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Never set back, so a Raise that comes before Wait is not lost: Wait then returns at
        // once.
        m_raised = true;
        m_condition.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested under the mutex before sleeping and after each wake-up, so a
        // spurious wake-up doesn't let the caller through.
        m_condition.wait(lock, [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_raised = false;
};

// A thread that completes before WaitForCompletion looks at it is not waited
// for (false); either way it is complete afterwards.
void FinishWhileWaiting(tov::Thread* thread, Signal& finish) {
    // Raised from a helper thread, because this one is about to block in WaitForCompletion while
    // the body may still be waiting for the signal.
    std::thread releaser([&finish] { finish.Raise(); });
    thread->WaitForCompletion();
    releaser.join();
    EXPECT_EQ(thread->GetState(), tov::Thread::kComplete);
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResumeAndIsWaitedFor) {
    Signal finish;
    // The body holds references to locals of the test. Those locals are declared before the thread
    // and outlive its deletion.
    FunctionRunnable runnable([&](tov::Thread*) {
        finish.Wait();
        return 42u;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, "Worker");
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetState(), tov::Thread::kSuspended);
    EXPECT_EQ(thread->GetPriority(), 3);
    // The exit code reads 0xFFFFFFFF until the body has returned one.
    EXPECT_EQ(thread->GetExitCode(), 0xFFFFFFFFu);
    EXPECT_EQ(thread->GetRunnable(), &runnable);
    EXPECT_NE(thread->GetThreadID(), 0u);
    EXPECT_NE(thread->GetThreadID(), tov::GetCurrentThreadID());
    uint32_t processMask = 0;
    ASSERT_TRUE(tov::GetProcessAffinityMask(&processMask));
    EXPECT_EQ(thread->GetAffinityMask(), processMask);
    // The system thread already exists and has an id, but the gate keeps it from the body until
    // Resume.
    EXPECT_EQ(runnable.runs.load(), 0);

    // Resume answers the suspend count from before the call: 1 from creation, now 0, so the thread
    // runs.
    EXPECT_EQ(thread->Resume(), 1);
    EXPECT_EQ(thread->GetState(), tov::Thread::kRunning);
    FinishWhileWaiting(thread, finish);
    EXPECT_EQ(thread->GetExitCode(), 42u);
    EXPECT_EQ(runnable.runs.load(), 1);
    // Complete: neither waited for again nor resumed, suspended or tuned.
    EXPECT_FALSE(thread->WaitForCompletion());
    EXPECT_EQ(thread->Resume(), -1);
    EXPECT_EQ(thread->Suspend(), -1);
    EXPECT_FALSE(thread->SetPriority(4));
    EXPECT_FALSE(thread->SetAffinity({0xFFFFFFFF, 0xFFFFFFFF}));
    // The refused SetPriority(4) above must not have changed the stored step.
    EXPECT_EQ(thread->GetPriority(), 3);
    delete thread;
    EXPECT_EQ(runnable.runs.load(), 1);
}

TEST(Thread, NeverResumedThreadIsNotWaitedForAndEndsWithoutItsBody) {
    FunctionRunnable runnable;
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Answers false at once; waiting for a thread that nobody resumes would never end.
    EXPECT_FALSE(thread->WaitForCompletion());
    EXPECT_EQ(thread->GetState(), tov::Thread::kSuspended);
    // Deleting joins the system thread, so the body can no longer start.
    delete thread;
    EXPECT_EQ(runnable.runs.load(), 0);
}

TEST(Thread, CreateWithoutRunnableAnswersNull) {
    EXPECT_EQ(tov::Thread::Create(nullptr, 0, "Nothing"), nullptr);
}

TEST(Thread, ResumeCountsDownTheSuspensionsOfAThreadNotYetStarted) {
    Signal finish;
    FunctionRunnable runnable([&](tov::Thread*) {
        finish.Wait();
        return 0u;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Creation counts as one suspension, so Suspend answers 1 and leaves 2. The first Resume
    // answers 2 and leaves 1, still suspended; the second answers 1, leaves 0 and opens the gate.
    EXPECT_EQ(thread->Suspend(), 1);
    EXPECT_EQ(thread->GetState(), tov::Thread::kSuspended);
    EXPECT_EQ(thread->Resume(), 2);
    EXPECT_EQ(thread->GetState(), tov::Thread::kSuspended);
    EXPECT_FALSE(thread->WaitForCompletion());
    EXPECT_EQ(thread->Resume(), 1);
    EXPECT_EQ(thread->GetState(), tov::Thread::kRunning);
    // A running thread that nothing suspended: the count stays at 0.
    EXPECT_EQ(thread->Resume(), 0);
    EXPECT_EQ(thread->GetState(), tov::Thread::kRunning);
    FinishWhileWaiting(thread, finish);
    EXPECT_EQ(runnable.runs.load(), 1);
    delete thread;
}

TEST(Thread, RunningThreadHaltsAtItsCheckpointUntilResumed) {
    Signal reachedBody;
    Signal suspended;
    Signal finish;
    // Atomic because the test thread sets it and the body reads it with no signal in between.
    std::atomic<bool> resumeCalled{false};
    bool resumedBeforeCheckpointPassed = false;
    FunctionRunnable runnable([&](tov::Thread* self) {
        reachedBody.Raise();
        // Holds the body back until Suspend has been called, so that the checkpoint below finds a
        // suspension pending.
        suspended.Wait();
        self->WaitWhileSuspended();
        resumedBeforeCheckpointPassed = resumeCalled.load();
        // Nothing pending any more: the checkpoint lets the thread through.
        uint32_t code = self->WaitWhileSuspended() ? 1u : 0u;
        // Keeps the body alive so that the test can still see the running state after Resume.
        finish.Wait();
        return code;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->Resume(), 1);
    reachedBody.Wait();

    // Answers the earlier count, 0. The state changes to suspended right away, although the body
    // only halts once it reaches its checkpoint.
    EXPECT_EQ(thread->Suspend(), 0);
    EXPECT_EQ(thread->GetState(), tov::Thread::kSuspended);
    EXPECT_FALSE(thread->WaitForCompletion());
    suspended.Raise();

    // Set before Resume: a body released by that call then finds true, while one that slipped past
    // the checkpoint earlier could find false.
    resumeCalled.store(true);
    EXPECT_EQ(thread->Resume(), 1);
    EXPECT_EQ(thread->GetState(), tov::Thread::kRunning);
    FinishWhileWaiting(thread, finish);
    EXPECT_TRUE(resumedBeforeCheckpointPassed);
    EXPECT_EQ(thread->GetExitCode(), 0u);
    delete thread;
}

TEST(Thread, DeletingAThreadHeldAtItsCheckpointLetsItFinish) {
    Signal reachedBody;
    Signal suspended;
    FunctionRunnable runnable([&](tov::Thread* self) {
        reachedBody.Raise();
        suspended.Wait();
        self->WaitWhileSuspended();
        return 7u;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->Resume(), 1);
    reachedBody.Wait();
    // The body is still waiting for the signal here, so the suspension is in place before it can
    // reach the checkpoint.
    ASSERT_EQ(thread->Suspend(), 0);
    suspended.Raise();
    // No Resume was called, so deletion itself has to release the checkpoint before it joins. If
    // it didn't, this line would never return.
    delete thread;
    EXPECT_EQ(runnable.runs.load(), 1);
}

int NiceOf(uint32_t threadId) {
    // getpriority may answer -1 as a real nice value, so errno is the only sign of failure and has
    // to be cleared first. Callers that care read it right after the call.
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
}

TEST(Thread, PriorityStepsMapToNiceValuesAndRefuseOutOfRange) {
    FunctionRunnable runnable;
    // Never resumed: the system thread waiting at the gate has a nice value of its own, which is
    // enough for this test.
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    uint32_t id = thread->GetThreadID();

    // Lowering a nice value needs no privilege and raising it does, so the
    // test starts from the nice value the thread inherited (the suite may run
    // under `nice`) and only ever lowers it.
    const int inherited = NiceOf(id);
    ASSERT_EQ(errno, 0);

    // The stored priority already is 3: no system call, so a nice value set
    // behind the thread's back stays.
    const int behind = inherited < 19 ? inherited + 1 : 19;
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(id), behind), 0);
    EXPECT_TRUE(thread->SetPriority(3));
    EXPECT_EQ(NiceOf(id), behind);

    // The steps run from 0 to 6; a value just outside on either side is refused and the stored
    // step stays.
    EXPECT_FALSE(thread->SetPriority(7));
    EXPECT_FALSE(thread->SetPriority(-1));
    EXPECT_EQ(thread->GetPriority(), 3);

    struct Step {
        int32_t priority;
        int nice;
    };
    int stepsTaken = 0;
    for (Step step : {Step{2, 5}, Step{1, 10}, Step{0, 19}}) {
        // With an inherited value of 0, behind is 1 and the three steps all run. With 10 it is 11,
        // so the steps to 5 and 10 are skipped and just the one to 19 runs.
        if (step.nice < behind) continue;  // would raise it
        SCOPED_TRACE(step.priority);
        EXPECT_TRUE(thread->SetPriority(step.priority));
        EXPECT_EQ(thread->GetPriority(), step.priority);
        EXPECT_EQ(NiceOf(id), step.nice);
        ++stepsTaken;
    }
    EXPECT_GE(stepsTaken, 1);  // idle, nice 19, is always below

    // Raising is allowed only with the privilege; a refusal keeps the step.
    bool raised = thread->SetPriority(6);
    if (geteuid() == 0) {
        EXPECT_TRUE(raised);
        EXPECT_EQ(NiceOf(id), -20);
        EXPECT_EQ(thread->GetPriority(), 6);
    } else {
        EXPECT_FALSE(raised);
        // 0 is the step stored last, since the step to nice 19 is never skipped.
        EXPECT_EQ(thread->GetPriority(), 0);
    }

    delete thread;
}

TEST(Thread, NameIsCutTo15CharactersForTheSystem) {
    std::string seen;
    FunctionRunnable runnable([&](tov::Thread*) {
        char name[64] = {};
        // Asks the system for the name, not the Thread object, which keeps the full text. Linux
        // allows 16 bytes with the terminator, hence 15 characters.
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen = name;
        return 0u;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, "AssetLoaderThreadWithALongName");
    ASSERT_NE(thread, nullptr);
    EXPECT_STREQ(thread->GetName(), "AssetLoaderThreadWithALongName");
    thread->Resume();
    // The body writes its result into a local of the test, so it may be read only after
    // completion.
    thread->WaitForCompletion();
    EXPECT_EQ(seen, "AssetLoaderThre");

    // An empty name is treated like null: both clear the name, and GetName then answers null.
    thread->SetName("");
    EXPECT_EQ(thread->GetName(), nullptr);
    thread->SetName("Other");
    EXPECT_STREQ(thread->GetName(), "Other");
    thread->SetName(nullptr);
    EXPECT_EQ(thread->GetName(), nullptr);
    delete thread;
}

size_t StackSizeOfCallingThread() {
    pthread_attr_t attributes;
    // Stays 0 if the attributes can't be read, which fails the comparisons of the caller.
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        // Reading the attributes may allocate memory inside them, so they are destroyed after use.
        pthread_attr_destroy(&attributes);
    }
    return size;
}

TEST(Thread, StackSizeDefaultsAndSmallRequestsAreRaisedToTheMinimum) {
    pthread_attr_t defaults;
    size_t defaultSize = 0;
    // The process default is asked for at run time because it depends on the machine's limits.
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    pthread_attr_getstacksize(&defaults, &defaultSize);
    pthread_attr_destroy(&defaults);
    long minimum = sysconf(_SC_THREAD_STACK_MIN);

    struct Case {
        uint32_t requested;
        uint32_t stored;
    };
    // 0xFFFFFFFF and 0 both ask for the default and are stored as 0. A request of 1 byte is stored
    // unchanged, though the real stack is raised to the system's minimum.
    for (Case c : {Case{0xFFFFFFFF, 0}, Case{0, 0}, Case{1, 1}, Case{1 << 20, 1 << 20}}) {
        size_t seen = 0;
        FunctionRunnable runnable([&](tov::Thread*) {
            seen = StackSizeOfCallingThread();
            return 0u;
        });
        tov::Thread* thread = tov::Thread::Create(&runnable, c.requested, nullptr);
        ASSERT_NE(thread, nullptr) << c.requested;
        EXPECT_EQ(thread->GetStackSize(), c.stored);
        thread->Resume();
        thread->WaitForCompletion();
        if (c.stored == 0) {
            EXPECT_EQ(seen, defaultSize) << c.requested;
        } else {
            EXPECT_GE(seen, static_cast<size_t>(c.requested)) << c.requested;
            EXPECT_GE(seen, static_cast<size_t>(minimum)) << c.requested;
            // Shows that the request was used and not the default; this needs a default above the
            // largest request, 1 MiB.
            EXPECT_LT(seen, defaultSize) << c.requested;
        }
        delete thread;
    }
}

TEST(Thread, AffinityIsTheRequestedMaskWithinTheProcessMask) {
    uint32_t processMask = 0;
    ASSERT_TRUE(tov::GetProcessAffinityMask(&processMask));
    ASSERT_NE(processMask, 0u);
    // Isolates the lowest set bit: for binary 1100 the complement plus one ends in 0100, and the
    // two share just 0100, processor 2. The mask must not be 0, for which the bit count below is
    // undefined.
    uint32_t lowest = processMask & (~processMask + 1);
    int lowestCpu = __builtin_ctz(lowest);

    std::vector<int> allowed;
    FunctionRunnable runnable([&](tov::Thread*) {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof(set), &set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
        }
        return 0u;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // A mask outside the process's processors leaves nothing to run on.
    uint32_t outside = ~processMask;
    // Zero when the process may use the 32 processors of the mask; then no mask lies outside and
    // the refusal can't be tried.
    if (outside != 0) {
        EXPECT_FALSE(thread->SetAffinity({0, outside}));
    }
    // The bits outside the process mask are dropped and one processor remains. The thread is still
    // at its gate, so the affinity is in place before the body reads it.
    EXPECT_TRUE(thread->SetAffinity({2, lowest | outside}));
    thread->Resume();
    thread->WaitForCompletion();
    EXPECT_EQ(allowed, std::vector<int>{lowestCpu});
    delete thread;
}

// The callbacks below capture nothing, so they reach the test's local vector through this pointer.
// It is valid only while that test runs.
std::vector<std::string>* g_trace = nullptr;
std::mutex g_traceMutex;
uint32_t g_callbackThread = 0;

void Trace(const char* what) {
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace->push_back(what);
    // Overwritten by each call, so it names the thread that traced last.
    g_callbackThread = tov::GetCurrentThreadID();
}

TEST(Thread, LibraryCallbacksRunAroundTheBodyOnTheNewThread) {
    std::vector<std::string> trace;
    g_trace = &trace;
    tov::SetLibraryPerThreadCallbacks([] { Trace("init"); }, [] { Trace("shutdown"); });
    uint32_t bodyThread = 0;
    FunctionRunnable runnable([&](tov::Thread*) {
        Trace("body");
        // Copied at once, before the shutdown callback overwrites the shared id.
        bodyThread = g_callbackThread;
        return 0u;
    });
    tov::Thread* thread = tov::Thread::Create(&runnable, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    thread->Resume();
    thread->WaitForCompletion();
    delete thread;
    // Removed before g_trace is cleared, and after the thread has been deleted: a later thread
    // that still ran these callbacks would write through a null pointer.
    tov::SetLibraryPerThreadCallbacks(nullptr, nullptr);
    g_trace = nullptr;

    EXPECT_EQ(trace, (std::vector<std::string>{"init", "body", "shutdown"}));
    // The shutdown callback traced last, so equal ids mean that it ran on the body's thread.
    EXPECT_EQ(g_callbackThread, bodyThread);
    EXPECT_NE(bodyThread, tov::GetCurrentThreadID());
}

}  // namespace
