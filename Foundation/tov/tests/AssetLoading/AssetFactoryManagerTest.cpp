// The asset factory manager: routing of requests, locating, the order of
// answers on both threads, the loader thread and the shutdown.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AssetLoadingHarness.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"
#include "tov/Files/File.h"

using namespace assetloadtest;

namespace {

using Strings = std::vector<std::string>;

constexpr tov::Category kOther{tov::Category::kUsagePrivate, 0x0AB, 0x07F30003};
constexpr tov::Category kForwarded{tov::Category::kUsagePublic, 0x0AC, 0x07F30004};

// Registers a factory for the harness's response category and unregisters it
// when the test ends, before the harness stops.
struct Registered {
    Registered(tov::IAssetFactory* factory, tov::Category category = LoadingHarness::kResponses)
        : category(category) {
        registered = tov::AssetFactoryManager::RegisterAssetFactory(category, factory);
    }
    ~Registered() { tov::AssetFactoryManager::UnregisterAssetFactory(category); }
    tov::Category category;
    bool registered;
};

// A load request of another subsystem: its own type id, handled alike.
class ForeignLoadRequest : public tov::AssetLoadRequest {
    TOV_DECLARE_CLASS(ForeignLoadRequest, 0x202C)
public:
    using AssetLoadRequest::AssetLoadRequest;
};
TOV_IMPLEMENT_CLASS(ForeignLoadRequest, tov::AssetLoadRequest)

TEST(AssetFactoryManager, TakesRequestsOnItsPrivateCategory) {
    EXPECT_EQ(tov::AssetFactoryManagerCategory.GetValue(), 0xD000007FFF000023ull);
}

// Errors found on the main thread are posted while the request is handled,
// so they reach the requester one tick after the request reached the manager.
TEST(AssetFactoryManager, RefusedRequestsAreAnsweredOnTheNextTick) {
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    harness.messages->Subscribe(harness.requester, &kOther, 0, false);
    tov::SmartPointer<ScriptedFactory> loaderOnly = new ScriptedFactory(2);
    Registered registration(loaderOnly);
    harness.locator->refuse = false;

    struct Case {
        const char* urn;
        const char* path;
        bool allowBackground;
        tov::Category category;
        bool refuseLocate;
        int32_t result;
    };
    const Case cases[] = {
        {"urn:no-factory", "p", true, kOther, false, tov::kAssetLoadNoFactory},
        {"urn:not-here", "p", false, LoadingHarness::kResponses, false,
         tov::kAssetLoadNeedsBackground},
        {"urn:refused", "", true, LoadingHarness::kResponses, true, tov::kAssetLoadNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urn);
        harness.requester->answers.clear();
        harness.locator->refuse = c.refuseLocate;
        harness.Send(c.urn, c.path, false, c.allowBackground, c.category);
        harness.RunFrames(1);
        EXPECT_TRUE(harness.requester->answers.empty());
        harness.RunFrames(1);
        ASSERT_EQ(harness.requester->answers.size(), 1u);
        const Answer& answer = harness.requester->answers[0];
        EXPECT_EQ(answer.urn, c.urn);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.location, "");
        EXPECT_EQ(answer.type, tov::AssetLoadResponse::kClassID);
    }
    EXPECT_EQ(loaderOnly->TotalCalls(), 0);
}

TEST(AssetFactoryManager, FailuresOfLocatingAndLoadingReachTheRequester) {
    TempFiles files;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<tov::GenericAssetFactory> generic =
        new tov::GenericAssetFactory(true, tov::GenericAssetFactory::kReadWholeFile);
    Registered registration(generic);
    harness.locator->Add("urn:known", "urn:uuid:1", files.Path("gone"));

    harness.Send("urn:missing-file", files.Path("absent"));
    harness.Send("urn:nothing-found", "");
    harness.Send("urn:known", "");  // located, but the file is not there
    ASSERT_TRUE(harness.RunUntilAnswers(3));
    EXPECT_EQ(harness.requester->Find("urn:missing-file")->result, tov::kAssetLoadOpenFailed);
    EXPECT_EQ(harness.requester->Find("urn:nothing-found")->result, tov::kAssetLoadNotFound);
    EXPECT_EQ(harness.requester->Find("urn:known")->result, tov::kAssetLoadOpenFailed);
    EXPECT_EQ(harness.requester->Find("urn:known")->location, files.Path("gone"));
}

TEST(AssetFactoryManager, MainThreadFactoriesAndForbiddenBackgroundLoadOnTheMainThread) {
    struct Case {
        int32_t safety;
        bool allowBackground;
    };
    for (const Case c : {Case{1, true}, Case{3, false}}) {
        SCOPED_TRACE(c.safety);
        LoadingHarness harness;
        ASSERT_TRUE(harness.Start());
        tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(c.safety);
        Registered registration(factory);
        factory->Open("urn:plain");
        factory->Open("urn:foreign");
        harness.Send("urn:plain", "p", false, c.allowBackground);
        tov::SmartPointer<ForeignLoadRequest> foreign = new ForeignLoadRequest(
            "urn:foreign", LoadingHarness::kResponses, "q", c.allowBackground, true, false);
        harness.messages->PostNextTick(foreign, tov::AssetFactoryManagerCategory, false);
        // The priority load is loaded in the frame the requests arrive and
        // answered in the next; the normal one waits for a pass in which no
        // priority load moved.
        harness.RunFrames(3);
        EXPECT_EQ(harness.requester->Urns(), (Strings{"urn:foreign", "urn:plain"}));
        EXPECT_EQ(factory->Threads(), std::set<std::thread::id>{std::this_thread::get_id()});
    }
}

// Opens the gates one after the other, each once the factory has seen it
// open, and answers the order in which the requester heard the loads.
Strings FinishInOrder(int32_t safety, bool priority, const Strings& finishOrder) {
    LoadingHarness harness;
    EXPECT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(safety);
    Registered registration(factory);
    for (const char* urn : {"urn:1", "urn:2", "urn:3"}) harness.Send(urn, "p", priority);
    EXPECT_TRUE(harness.RunUntil([&] {
        return factory->Calls("urn:1") > 0 && factory->Calls("urn:2") > 0 &&
               factory->Calls("urn:3") > 0;
    }));
    for (const std::string& urn : finishOrder) {
        factory->Open(urn);
        EXPECT_TRUE(harness.RunUntil([&] { return factory->Finished(urn); }));
    }
    EXPECT_TRUE(harness.RunUntilAnswers(3));
    return harness.requester->Urns();
}

TEST(AssetFactoryManager, NormalLoadsAnswerInRequestOrderPriorityLoadsAsTheyFinish) {
    const Strings finish = {"urn:3", "urn:1", "urn:2"};
    for (int32_t safety : {1, 2}) {
        SCOPED_TRACE(safety == 1 ? "main thread" : "loader thread");
        EXPECT_EQ(FinishInOrder(safety, false, finish), (Strings{"urn:1", "urn:2", "urn:3"}));
        EXPECT_EQ(FinishInOrder(safety, true, finish), finish);
    }
}

TEST(AssetFactoryManager, OneNormalLoadMovesPerPassAPriorityLoadRepeatsWhileItProgresses) {
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(1);
    Registered registration(factory);
    factory->SetClosedAnswer(tov::kAssetLoadProgress);

    harness.Send("urn:n1", "p");
    harness.Send("urn:n2", "p");
    harness.RunFrames(3);
    EXPECT_EQ(factory->Calls("urn:n1"), 3);
    EXPECT_EQ(factory->Calls("urn:n2"), 0);
    factory->Open("urn:n1");
    harness.RunFrames(2);
    EXPECT_EQ(factory->Calls("urn:n2"), 1);
    factory->Open("urn:n2");

    // A priority load that never finishes gets a bounded number of calls per
    // pass; the priority load behind it is still served in the same pass.
    harness.Send("urn:endless", "p", true);
    harness.Send("urn:quick", "p", true);
    factory->Open("urn:quick");
    harness.RunFrames(1);
    EXPECT_EQ(factory->Calls("urn:endless"),
              static_cast<int>(tov::AssetFactoryManager::kMaxProgressCallsPerPass));
    EXPECT_EQ(factory->Calls("urn:quick"), 1);
    // While the priority load keeps moving, the normal list waits.
    harness.RunFrames(1);
    EXPECT_EQ(harness.requester->Urns(), (Strings{"urn:n1", "urn:quick"}));
    EXPECT_EQ(factory->Calls("urn:n2"), 1);
    factory->Open("urn:endless");
    harness.RunFrames(4);
    EXPECT_EQ(harness.requester->Urns(), (Strings{"urn:n1", "urn:quick", "urn:endless", "urn:n2"}));
}

TEST(AssetFactoryManager, ARequestWithoutAPathLoadsTheFirstLocatedAssetInIdOrder) {
    TempFiles files;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<tov::GenericAssetFactory> generic =
        new tov::GenericAssetFactory(true, tov::GenericAssetFactory::kReadWholeFile);
    Registered registration(generic);
    harness.locator->Add("urn:song", "urn:uuid:b", files.Write("b.txt", "second"));
    harness.locator->Add("urn:song", "urn:uuid:a", files.Write("a.txt", "first"));

    harness.Send("urn:song", "");
    ASSERT_TRUE(harness.RunUntilAnswers(1));
    const Answer& answer = harness.requester->answers[0];
    EXPECT_EQ(answer.result, tov::kAssetLoadLoaded);
    EXPECT_EQ(answer.location, files.Path("a.txt"));
    EXPECT_EQ(answer.data, "first");
    ASSERT_EQ(harness.locator->calls.size(), 1u);
    EXPECT_TRUE(harness.locator->calls[0].category ==
                harness.manager->GetLocatorResponseCategory());
}

// Records on which threads files are opened.
std::mutex g_openMutex;
std::set<std::thread::id> g_openThreads;
tov::File::GetFileHook g_defaultOpen = nullptr;
tov::File* RecordingOpen(const char* path, int32_t kind, uint32_t bufferSize, bool flush) {
    {
        std::lock_guard<std::mutex> hold(g_openMutex);
        g_openThreads.insert(std::this_thread::get_id());
    }
    return g_defaultOpen(path, kind, bufferSize, flush);
}

TEST(AssetFactoryManager, AGenericFactoryLoadsAHundredFilesOnTheLoaderThread) {
    constexpr int kFiles = 100;
    TempFiles files;
    Strings urns;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        urns.push_back("urn:file" + std::to_string(i));
        paths.push_back(files.Write("f" + std::to_string(i), "contents of " + std::to_string(i)));
    }
    g_openThreads.clear();
    g_defaultOpen = tov::File::GetGetFileHook();
    tov::File::SetGetFileHook(&RecordingOpen);
    {
        LoadingHarness harness;
        ASSERT_TRUE(harness.Start());
        // Reads in chunks, so that loads take several steps each.
        tov::SmartPointer<tov::GenericAssetFactory> generic = new tov::GenericAssetFactory(true, 5);
        Registered registration(generic);

        for (int i = 0; i < kFiles; ++i) harness.Send(urns[i], paths[i]);
        ASSERT_TRUE(harness.RunUntilAnswers(kFiles));
        EXPECT_EQ(harness.requester->Urns(), urns);
        for (int i = 0; i < kFiles; ++i) {
            const Answer& answer = harness.requester->answers[i];
            EXPECT_EQ(answer.result, tov::kAssetLoadLoaded) << urns[i];
            EXPECT_EQ(answer.data, "contents of " + std::to_string(i)) << urns[i];
            EXPECT_EQ(answer.type, 0x1044u);
        }

        harness.requester->answers.clear();
        for (int i = 0; i < kFiles; ++i) harness.Send(urns[i], paths[i], true);
        ASSERT_TRUE(harness.RunUntilAnswers(kFiles));
        Strings priorityUrns = harness.requester->Urns();
        std::sort(priorityUrns.begin(), priorityUrns.end());
        Strings expected = urns;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(priorityUrns, expected);
        for (const Answer& answer : harness.requester->answers) {
            EXPECT_EQ(answer.data, "contents of " + answer.urn.substr(8)) << answer.urn;
        }
    }
    tov::File::SetGetFileHook(g_defaultOpen);
    std::lock_guard<std::mutex> hold(g_openMutex);
    ASSERT_EQ(g_openThreads.size(), 1u);
    EXPECT_NE(*g_openThreads.begin(), std::this_thread::get_id());
}

// An idle loader thread waits for its idle sleep only while nothing comes:
// with a sleep of ten minutes, loads handed over are still taken at once, one
// after another, and the factory unregistered at the end has its Shutdown on
// the loader thread without waiting out the sleep either.
TEST(AssetFactoryManager, AnIdleLoaderThreadTakesAHandedOverLoadWithoutWaitingOutItsSleep) {
    LoadingHarness harness(600000);
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(2);
    Registered registration(factory);
    for (const char* urn : {"urn:first", "urn:second", "urn:third"}) {
        factory->Open(urn);
        harness.Send(urn, "p");
        // The loader thread has gone idle again before the next load comes.
        ASSERT_TRUE(harness.RunUntil([&] { return factory->Finished(urn); })) << urn;
    }
    ASSERT_TRUE(harness.RunUntilAnswers(3));
    EXPECT_EQ(harness.requester->Urns(), (Strings{"urn:first", "urn:second", "urn:third"}));
}

// A locate that a loader-thread factory asked for and a load request may wait
// for the same URI; each answer must reach its own job.
TEST(AssetFactoryManager, AForwardedLocateAndALoadOfOneURIEachGetTheirOwnAnswer) {
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    harness.locator->answerAtOnce = false;
    harness.locator->Add("urn:shared", "urn:uuid:1", "\\assets\\shared.bin");
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(2);
    Registered registration(factory);
    tov::AssetFactoryManager::RegisterLocatorResponseHandler(kForwarded, factory);
    factory->Open("urn:shared");
    factory->Open("urn:trigger");
    factory->onLoad = [](tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request) {
        if (request->GetURN() == "urn:trigger") manager->RequestLocate("urn:shared", kForwarded);
    };

    harness.Send("urn:shared", "");
    ASSERT_TRUE(harness.RunUntil([&] { return harness.locator->calls.size() == 1; }));
    // A priority load with a path goes straight to the loader thread.
    harness.Send("urn:trigger", "t", true);
    ASSERT_TRUE(harness.RunUntil([&] { return harness.locator->calls.size() == 2; }));
    EXPECT_TRUE(harness.locator->calls[1].category == kForwarded);

    // The forwarded locate is answered first.
    harness.locator->AnswerCall(1);
    ASSERT_TRUE(harness.RunUntil([&] { return !factory->LocatorAnswers().empty(); }));
    EXPECT_EQ(factory->LocatorAnswers(), (Strings{"urn:shared -> \\assets\\shared.bin"}));
    harness.locator->AnswerCall(0);
    ASSERT_TRUE(harness.RunUntil([&] { return harness.requester->Find("urn:shared") != nullptr; }));
    EXPECT_EQ(harness.requester->Find("urn:shared")->result, tov::kAssetLoadLoaded);
    EXPECT_EQ(harness.requester->Find("urn:shared")->location, "\\assets\\shared.bin");
}

TEST(AssetFactoryManager, ASecondFactoryForACategoryIsRefusedAndTheFirstKept) {
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> first = new ScriptedFactory(3);
    tov::SmartPointer<ScriptedFactory> second = new ScriptedFactory(3);
    Registered registration(first);
    EXPECT_TRUE(registration.registered);
    EXPECT_FALSE(
        tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, second));
    EXPECT_EQ(tov::AssetFactoryManager::FindFactory(LoadingHarness::kResponses), first.Get());
    EXPECT_EQ(second->GetRefCount(), 1);
}

// With the main side idle, everything the loader thread answered waits in the
// queue; the main thread takes at most 200 answers per tick.
TEST(AssetFactoryManager, AtMostTwoHundredAnswersCrossFromTheLoaderPerTick) {
    constexpr int kLoads = 250;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(2);
    Registered registration(factory);
    for (int i = 0; i < kLoads; ++i) harness.Send("urn:p" + std::to_string(i), "p", true);
    harness.Send("urn:sentinel", "s");
    harness.RunFrames(1);  // every request is now with the loader thread
    ASSERT_TRUE(harness.RunUntil([&] { return factory->Calls("urn:sentinel") > 0; }));
    for (int i = 0; i < kLoads; ++i) factory->Open("urn:p" + std::to_string(i));
    // The normal load is called only in a pass where no priority load moved.
    // The first call after the gates opened may end a pass that began before
    // they did; the second comes after the pass that finished them all, whose
    // answers are then queued.
    const int seen = factory->Calls("urn:sentinel");
    for (int spin = 0; factory->Calls("urn:sentinel") < seen + 2 && spin < 100000000; ++spin) {
        std::this_thread::yield();
    }
    ASSERT_GE(factory->Calls("urn:sentinel"), seen + 2);

    harness.RunFrames(1);  // takes 200 and posts them
    EXPECT_EQ(harness.requester->answers.size(), 0u);
    harness.RunFrames(1);
    EXPECT_EQ(harness.requester->answers.size(), 200u);
    harness.RunFrames(1);
    EXPECT_EQ(harness.requester->answers.size(), static_cast<size_t>(kLoads));
}

TEST(AssetFactoryManager, ShutdownWaitsForUnregistrationAndShutsTheFactoryDownOnTheLoader) {
    ManualTime time;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(2);
    ASSERT_TRUE(
        tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, factory));

    harness.services->Shutdown(0);
    harness.RunFrames(50);
    EXPECT_EQ(harness.services->GetSystemServiceState(tov::AssetFactoryManager::kClassID),
              tov::kServiceShuttingDown);
    EXPECT_TRUE(harness.manager->HasLoaderThread());
    EXPECT_EQ(factory->shutdownCalls.load(), 0);

    EXPECT_EQ(tov::AssetFactoryManager::UnregisterAssetFactory(LoadingHarness::kResponses).Get(),
              factory.Get());
    ASSERT_TRUE(
        harness.RunUntil([&] { return harness.services->GetState() == tov::kManagerDone; }));
    EXPECT_FALSE(harness.manager->HasLoaderThread());
    EXPECT_EQ(factory->shutdownCalls.load(), 1);
    EXPECT_NE(factory->shutdownThread.load(), std::this_thread::get_id());
}

// A factory its owner unregisters when no main manager will run it any more
// (none was made, or the one made has shut down) is shut down by the owner's
// call, and the manager keeps no reference to it.
TEST(AssetFactoryManager, AFactoryUnregisteredWithNoManagerLeftIsShutDownAtOnce) {
    for (const bool managerShutDown : {false, true}) {
        SCOPED_TRACE(managerShutDown ? "after the manager's shutdown" : "no manager made");
        std::unique_ptr<LoadingHarness> harness;
        if (managerShutDown) {
            harness = std::make_unique<LoadingHarness>();
            ASSERT_TRUE(harness->Start());
            harness->services->Shutdown(0);
            ASSERT_TRUE(harness->RunUntil(
                [&] { return harness->services->GetState() == tov::kManagerDone; }));
        }
        tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(2);
        ASSERT_TRUE(
            tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, factory));
        EXPECT_EQ(tov::AssetFactoryManager::UnregisterAssetFactory(LoadingHarness::kResponses).Get(),
                  factory.Get());
        EXPECT_EQ(factory->shutdownCalls.load(), 1);
        EXPECT_EQ(factory->shutdownThread.load(), std::this_thread::get_id());
        EXPECT_EQ(factory->GetRefCount(), 1);
    }
}

TEST(AssetFactoryManager, ShutdownGivesUpOnAFactoryThatStaysRegistered) {
    ManualTime time;
    LoadingHarness harness;
    ASSERT_TRUE(harness.Start());
    tov::SmartPointer<ScriptedFactory> factory = new ScriptedFactory(2);
    ASSERT_TRUE(
        tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, factory));

    harness.services->Shutdown(0);
    harness.RunFrames(50);
    EXPECT_NE(harness.services->GetState(), tov::kManagerDone);
    time.Set(tov::AssetFactoryManager::kShutdownWaitSeconds + 1.0);
    testing::internal::CaptureStdout();
    const bool done =
        harness.RunUntil([&] { return harness.services->GetState() == tov::kManagerDone; });
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_NE(log.find("ScriptedFactory still registered"), std::string::npos) << log;
    EXPECT_EQ(tov::AssetFactoryManager::FindFactory(LoadingHarness::kResponses), nullptr);
    EXPECT_EQ(factory->shutdownCalls.load(), 1);
    EXPECT_NE(factory->shutdownThread.load(), std::this_thread::get_id());
    EXPECT_EQ(factory->GetRefCount(), 1);
}

}  // namespace
