// The service lifecycle frame by frame: order, answers, failures,
// registration during a pass, unregistration and references.
#include <gtest/gtest.h>

#include "ServiceTestSupport.h"

namespace {

using servicetest::RecordingManager;
using servicetest::ScriptedService;
using servicetest::TakeNew;
using servicetest::Trace;
using tov::SmartPointer;

// Runs a service manager one frame at a time and compares the calls its services receive, in
// order, with an expected list. Scripted services append a line such as "First.Tick" to the shared
// trace and answer from per-step queues, so a test can make a step pend, fail or finish at a
// chosen frame. Add registers a service between frames, and Frame runs one pass and returns only
// the lines that pass wrote. Queues must be filled before the frame that consumes them. Tests that
// replace the manager also clear the trace and its read position together.
class ServiceLifecycle : public ::testing::Test {
protected:
    SmartPointer<ScriptedService> Add(const char* name, tov::ClassID id, int32_t priority) {
        SmartPointer<ScriptedService> service(new ScriptedService(name, &trace, priority));
        // The answer 2 means listed at once, which holds between frames only; a registration from
        // inside a pass answers 1, so this helper does not fit there.
        EXPECT_EQ(manager->RegisterSystemServiceDefault(id, service), 2);
        return service;
    }
    // One frame; the trace lines it wrote.
    Trace Frame() {
        manager->RunOnce();
        return TakeNew(trace, seen);
    }

    Trace trace;
    // Number of trace lines already handed out. It must go back to 0 whenever trace is cleared, or
    // new lines would be taken for old ones.
    size_t seen = 0;
    // Declared after trace, so the manager is destroyed first and its services' trace pointer is
    // still valid at that point.
    SmartPointer<RecordingManager> manager{new RecordingManager()};
};

TEST_F(ServiceLifecycle, EmptyManagerWalksItsStatesUntilDone) {
    EXPECT_EQ(manager->GetState(), tov::kManagerCreated);
    manager->RunOnce();
    EXPECT_EQ(manager->GetState(), tov::kManagerPreInitialized);
    manager->RunOnce();
    manager->RunOnce();
    EXPECT_EQ(manager->GetState(), tov::kManagerRunning);
    // The state changes within this call, but reaching done takes another frame, even with no
    // services to shut down.
    manager->Shutdown(0);
    EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
    manager->RunOnce();
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    manager->RunOnce();
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    EXPECT_FALSE(manager->HasFailure());
}

TEST_F(ServiceLifecycle, StepsByDescendingPriorityAndShutsDownFromTheLowest) {
    // Registration order differs from priority order. First and Second share priority 2000, so
    // they also show that ties keep registration order when stepping up and are reversed at
    // shutdown.
    auto first = Add("First", 0xA1, 2000);
    auto platform = Add("Platform", 0xA2, 6500);
    auto second = Add("Second", 0xA3, 2000);
    auto factory = Add("Factory", 0xA4, 900);
    // Only the first shutdown answer is scripted; once the queue is empty the service answers with
    // its default, which completes the shutdown.
    second->shutdown = {tov::kStepPending};

    EXPECT_EQ(Frame(),
              (Trace{"Platform.PreInit", "First.PreInit", "Second.PreInit", "Factory.PreInit"}));
    EXPECT_EQ(manager->GetState(), tov::kManagerPreInitialized);
    EXPECT_EQ(manager->GetSystemServiceState(0xA1), tov::kServicePreInitialized);
    EXPECT_EQ(Frame(), (Trace{"Platform.Init", "First.Init", "Second.Init", "Factory.Init"}));
    EXPECT_EQ(manager->GetState(), tov::kManagerRunning);
    EXPECT_EQ(manager->GetSystemServiceState(0xA1), tov::kServiceInitialized);
    EXPECT_EQ(Frame(), (Trace{"Platform.Tick", "First.Tick", "Second.Tick", "Factory.Tick"}));
    EXPECT_EQ(manager->GetSystemServiceState(0xA1), tov::kServiceTicking);

    manager->Shutdown(0);
    // Second answers pending once: the manager waits and steps only it again.
    EXPECT_EQ(Frame(), (Trace{"Factory.Shutdown", "Second.Shutdown", "First.Shutdown",
                              "Platform.Shutdown"}));
    EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
    EXPECT_EQ(manager->GetSystemServiceState(0xA3), tov::kServiceShuttingDown);
    // A service loses its manager pointer when its own shutdown completes, not when the whole
    // manager is done. Second is still pending and keeps its pointer.
    EXPECT_EQ(first->GetManager(), nullptr);
    EXPECT_EQ(second->GetManager(), manager.Get());
    EXPECT_EQ(Frame(), (Trace{"Second.Shutdown"}));
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    // A manager that is done makes no more calls to its services.
    EXPECT_EQ(Frame(), Trace{});
    for (tov::ClassID id : {0xA1u, 0xA2u, 0xA3u, 0xA4u}) {
        EXPECT_EQ(manager->GetSystemServiceState(id), tov::kServiceShutDown) << id;
    }
    // Shut-down services stay listed and findable until the manager goes.
    EXPECT_EQ(manager->GetSystemService(0xA2), platform.Get());
    EXPECT_EQ(manager->GetServiceCount(), 4u);
    EXPECT_FALSE(manager->HasFailure());
}

TEST_F(ServiceLifecycle, PendingInitTicksFromTheFrameAfterItCompletes) {
    auto slow = Add("Slow", 0xB1, 3000);
    auto quick = Add("Quick", 0xB2, 2000);
    // Init is called in frames 2 to 5 and completes in the last of them. A service gets one step
    // per frame here, so its first tick comes in frame 6.
    slow->init = {tov::kStepPending, tov::kStepPending, tov::kStepPending, tov::kStepComplete};

    EXPECT_EQ(Frame(), (Trace{"Slow.PreInit", "Quick.PreInit"}));
    EXPECT_EQ(Frame(), (Trace{"Slow.Init", "Quick.Init"}));
    // No barrier: Quick ticks while Slow is still initialising.
    EXPECT_EQ(Frame(), (Trace{"Slow.Init", "Quick.Tick"}));
    EXPECT_EQ(Frame(), (Trace{"Slow.Init", "Quick.Tick"}));
    EXPECT_EQ(Frame(), (Trace{"Slow.Init", "Quick.Tick"}));
    EXPECT_EQ(manager->GetSystemServiceState(0xB1), tov::kServiceInitialized);
    EXPECT_EQ(Frame(), (Trace{"Slow.Tick", "Quick.Tick"}));
    EXPECT_EQ(manager->GetSystemServiceState(0xB1), tov::kServiceTicking);

    // A tick answering complete ends ticking for good; the service stays listed.
    quick->tick = {tov::kStepComplete};
    EXPECT_EQ(Frame(), (Trace{"Slow.Tick", "Quick.Tick"}));
    EXPECT_EQ(manager->GetSystemServiceState(0xB2), tov::kServiceFinishedTicking);
    EXPECT_EQ(Frame(), (Trace{"Slow.Tick"}));
    // A service that has finished ticking neither stops the manager nor counts as a failure.
    EXPECT_EQ(manager->GetState(), tov::kManagerRunning);
}

TEST_F(ServiceLifecycle, AFailedAnswerShutsEverythingDownAfterThePass) {
    struct Case {
        const char* step;
        int32_t answer;
        // Counted from 1: a fresh manager pre-initialises in frame 1, initialises in frame 2 and
        // first ticks in frame 3.
        int failingFrame;
    };
    const Case cases[] = {
        {"PreInit", 2, 1},  // pre-initialisation succeeds with 1 only
        {"PreInit", 0, 1},
        {"Init", 0, 2},
        {"Tick", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " answering " + std::to_string(c.answer));
        // Each case needs a new manager, since the previous one has ended in the done state. The
        // assignment releases the old one.
        manager = new RecordingManager();
        trace.clear();
        seen = 0;
        Add("High", 0xC1, 3000);
        auto failing = Add("Failing", 0xC2, 2000);
        Add("Low", 0xC3, 1000);
        std::string step = c.step;
        // A reference, so the assignment below fills the service's own queue and not a copy.
        std::deque<int32_t>& script = step == "PreInit" ? failing->preInit
                                      : step == "Init"  ? failing->init
                                                        : failing->tick;
        script = {c.answer};

        // Runs the frames before the failing one; for a Tick failure these are frames 1 and 2, and
        // for PreInit there are none.
        for (int frame = 1; frame < c.failingFrame; ++frame) Frame();
        // The rest of the failing pass still runs.
        EXPECT_EQ(Frame(), (Trace{"High." + step, "Failing." + step, "Low." + step}));
        EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
        EXPECT_TRUE(manager->HasFailure());
        // Shutdown reaches every listed service, including the one that failed. In the PreInit
        // cases this means services that never got an Init call, so a Shutdown must cope with
        // that.
        EXPECT_EQ(Frame(), (Trace{"Low.Shutdown", "Failing.Shutdown", "High.Shutdown"}));
        EXPECT_EQ(manager->GetState(), tov::kManagerDone);
        EXPECT_EQ(manager->GetSystemService(0xC2), failing.Get());
    }
}

TEST_F(ServiceLifecycle, RegistrationDuringAPassPreInitialisesAtOnceAndListsAfterIt) {
    auto host = Add("Host", 0xD1, 3000);
    Add("Later", 0xD2, 1000);
    // Its priority is above Host's, so it would come first if it were listed during the running
    // pass. It shows up ahead of Host only from the next frame.
    SmartPointer<ScriptedService> joiner(new ScriptedService("Joiner", &trace, 5000));
    SmartPointer<ScriptedService> refused(new ScriptedService("Refused", &trace));
    refused->preInit = {0};
    int32_t joinerAnswer = -1;
    int32_t refusedAnswer = -1;
    // Registers both services from within Host's tick, while the manager is walking its list. The
    // answers are stored and checked after the frame.
    host->action = [&](const std::string& step) {
        if (step != "Tick") return;
        joinerAnswer = manager->RegisterSystemServiceDefault(0xD3, joiner);
        refusedAnswer = manager->RegisterSystemServiceDefault(0xD4, refused);
        host->action = nullptr;
    };

    Frame();
    Frame();
    // The new services' PreInit runs nested inside Host's tick, before the pass goes on to Later.
    // Neither gets a further step in this frame.
    EXPECT_EQ(Frame(), (Trace{"Host.Tick", "Joiner.PreInit", "Refused.PreInit", "Later.Tick"}));
    // 1 means accepted and pre-initialised but not yet listed; 0 means refused, here because
    // PreInit itself answered 0.
    EXPECT_EQ(joinerAnswer, 1);
    EXPECT_EQ(refusedAnswer, 0);
    EXPECT_EQ(manager->GetSystemServiceState(0xD3), tov::kServicePreInitialized);
    EXPECT_EQ(manager->GetSystemService(0xD3), joiner.Get());
    EXPECT_EQ(joiner->GetRefCount(), 2);  // ours and the list's
    EXPECT_EQ(manager->GetPendingCount(), 0u);
    // A refused registration leaves nothing of the service behind, and is
    // not a failure of the program.
    EXPECT_EQ(manager->GetSystemService(0xD4), nullptr);
    EXPECT_EQ(manager->GetSystemServiceState(0xD4), 0);
    EXPECT_EQ(refused->GetManager(), nullptr);
    EXPECT_EQ(refused->GetRefCount(), 1);
    EXPECT_EQ(manager->GetState(), tov::kManagerRunning);
    EXPECT_FALSE(manager->HasFailure());

    // The joiner's PreInit is already done, so it continues with Init at its place by priority,
    // then ticks one frame later.
    EXPECT_EQ(Frame(), (Trace{"Joiner.Init", "Host.Tick", "Later.Tick"}));
    EXPECT_EQ(Frame(), (Trace{"Joiner.Tick", "Host.Tick", "Later.Tick"}));

    // Between frames a registration is listed at once and catches up in one
    // step: pre-initialised and initialised together.
    SmartPointer<ScriptedService> between(new ScriptedService("Between", &trace, 4000));
    EXPECT_EQ(manager->RegisterSystemServiceDefault(0xD5, between), 2);
    EXPECT_EQ(manager->GetSystemServiceState(0xD5), tov::kServiceRegistered);
    // Priority 4000 places it between Joiner and Host. The manager is already running, so both
    // early steps happen in one frame, whereas services added before the first frame take two.
    EXPECT_EQ(Frame(),
              (Trace{"Joiner.Tick", "Between.PreInit", "Between.Init", "Host.Tick", "Later.Tick"}));
    EXPECT_EQ(manager->GetSystemServiceState(0xD5), tov::kServiceInitialized);
}

TEST_F(ServiceLifecycle, RefusesNullServicesIdZeroAndTakenIds) {
    auto first = Add("First", 0xE1, 2000);
    SmartPointer<ScriptedService> other(new ScriptedService("Other", &trace));
    // Null, id 0 and an id in use are refused alike. The checks below show that a refusal takes no
    // reference, sets no manager pointer and leaves the current holder of the id in place.
    EXPECT_EQ(manager->RegisterSystemService(0xE2, nullptr, 2000), 0);
    EXPECT_EQ(manager->RegisterSystemService(0, other, 2000), 0);
    EXPECT_EQ(manager->RegisterSystemService(0xE1, other, 2000), 0);
    EXPECT_EQ(manager->GetSystemService(0xE1), first.Get());
    EXPECT_EQ(manager->GetSystemService(0), nullptr);
    EXPECT_EQ(manager->GetServiceCount(), 1u);
    EXPECT_EQ(other->GetManager(), nullptr);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(first->GetManager(), manager.Get());
}

TEST_F(ServiceLifecycle, UnregisteringShutsTheServiceDownAndUnlistsIt) {
    for (bool byPointer : {false, true}) {
        SCOPED_TRACE(byPointer ? "by pointer" : "by id");
        manager = new RecordingManager();
        trace.clear();
        seen = 0;
        Add("Stays", 0xF1, 3000);
        auto leaving = Add("Leaving", 0xF2, 2000);
        // Two answers, so the service is seen both while its shutdown is pending and after it
        // completes.
        leaving->shutdown = {tov::kStepPending, tov::kStepComplete};
        Frame();
        Frame();
        Frame();

        // Unknown ids and services are dropped at once.
        manager->UnregisterSystemService(0xF9);
        SmartPointer<ScriptedService> stranger(new ScriptedService("Stranger", &trace));
        manager->UnregisterSystemService(stranger.Get());
        EXPECT_EQ(manager->GetPendingCount(), 0u);

        if (byPointer) {
            manager->UnregisterSystemService(leaving.Get());
        } else {
            manager->UnregisterSystemService(0xF2);
        }
        // Unregistering only files a request. The next frame still ticks the service and then
        // marks it as shutting down; the frame after that makes the first Shutdown call.
        EXPECT_EQ(manager->GetSystemServiceState(0xF2), tov::kServiceTicking);
        EXPECT_EQ(Frame(), (Trace{"Stays.Tick", "Leaving.Tick"}));
        EXPECT_EQ(manager->GetSystemServiceState(0xF2), tov::kServiceShuttingDown);
        EXPECT_EQ(Frame(), (Trace{"Stays.Tick", "Leaving.Shutdown"}));
        // While its shutdown is pending the service can still be found by id; it is unlisted once
        // Shutdown completes.
        EXPECT_EQ(manager->GetSystemService(0xF2), leaving.Get());
        EXPECT_EQ(Frame(), (Trace{"Stays.Tick", "Leaving.Shutdown"}));
        EXPECT_EQ(manager->GetSystemService(0xF2), nullptr);
        EXPECT_EQ(manager->GetSystemServiceState(0xF2), 0);
        EXPECT_EQ(manager->GetPendingCount(), 0u);
        // The manager has dropped its reference, so only the local pointer is left.
        EXPECT_EQ(leaving->GetRefCount(), 1);
        EXPECT_EQ(leaving->GetManager(), nullptr);
        EXPECT_EQ(Frame(), (Trace{"Stays.Tick"}));
        EXPECT_EQ(manager->GetState(), tov::kManagerRunning);
    }
}

TEST_F(ServiceLifecycle, ShutdownAndWaitEndsWhenAShutdownKeepsFailing) {
    Add("Top", 0x101, 3000);
    auto stubborn = Add("Stubborn", 0x102, 2000);
    auto slow = Add("Slow", 0x103, 1000);
    // Five failures are queued but just three are used: the manager ends as soon as nothing is
    // pending, and a failing answer does not count as pending.
    stubborn->shutdown = {0, 0, 0, 0, 0};
    slow->shutdown = {tov::kStepPending, tov::kStepPending};
    manager->RunUntilAllInitialized();
    // One frame for PreInit and one for Init.
    EXPECT_EQ(manager->frames, 2);
    // Discards the start-up lines so that the next call returns shutdown calls only.
    TakeNew(trace, seen);

    manager->ShutdownAndWait();
    // The failing service is asked again while the manager waits for Slow.
    EXPECT_EQ(TakeNew(trace, seen),
              (Trace{"Slow.Shutdown", "Stubborn.Shutdown", "Top.Shutdown", "Slow.Shutdown",
                     "Stubborn.Shutdown", "Slow.Shutdown", "Stubborn.Shutdown"}));
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    // The manager can be done while a service never completed its shutdown; that service's state
    // still says so.
    EXPECT_EQ(manager->GetSystemServiceState(0x102), tov::kServiceShuttingDown);
    EXPECT_EQ(manager->GetSystemServiceState(0x103), tov::kServiceShutDown);
}

TEST_F(ServiceLifecycle, RunUntilInitializedRunsFramesUntilThoseServicesAreInitialised) {
    auto slow = Add("Slow", 0x111, 3000);
    Add("Quick", 0x112, 2000);
    // These answers are used in frames 2, 3 and 4, which makes the frame counts below come out.
    slow->init = {tov::kStepPending, tov::kStepPending, tov::kStepComplete};

    manager->RunUntilInitialized(0x112);
    // Waiting for Quick does not wait for Slow, whose Init is still pending after this frame.
    EXPECT_EQ(manager->frames, 2);
    // An id that is not listed ends the wait after one frame.
    manager->RunUntilInitialized(0x999);
    EXPECT_EQ(manager->frames, 3);
    // One more frame is enough: Slow's third answer, complete, comes in frame 4.
    manager->RunUntilAllInitialized();
    EXPECT_EQ(manager->frames, 4);
    EXPECT_EQ(manager->GetSystemServiceState(0x111), tov::kServiceInitialized);
}

TEST_F(ServiceLifecycle, HoldsOneReferencePerServiceAndReleasesItWithoutCalls) {
    auto service = Add("Held", 0x121, 2000);
    // One reference is the local pointer's, the other the manager's. Stepping the service must not
    // add any, as the repeated check after three frames shows.
    EXPECT_EQ(service->GetRefCount(), 2);
    EXPECT_EQ(service->GetManager(), manager.Get());
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(service->GetRefCount(), 2);
    const size_t before = trace.size();
    // Destroys the manager without a shutdown. The trace does not grow, so services get no
    // Shutdown call this way; whoever needs one must shut the manager down before dropping it.
    manager = nullptr;
    EXPECT_EQ(service->GetRefCount(), 1);
    EXPECT_EQ(trace.size(), before);
}

}  // namespace
