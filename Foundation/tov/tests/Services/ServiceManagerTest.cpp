// The manager's settings, pauses, typed lookup and the interrupt signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "../Log/LogTestSupport.h"
#include "ServiceTestSupport.h"
#include "tov/Log/Logger.h"

namespace {

using servicetest::RecordingManager;
using servicetest::ScriptedService;
using servicetest::Trace;
using tov::SmartPointer;

TEST(ServiceManagerSettings, SleepTextsReadAsDecimalIntegers) {
    struct Case {
        const char* text;
        bool present;
        uint32_t value;
    };
    const Case cases[] = {
        {nullptr, false, 0},
        {"", false, 0},
        {"0", true, 0},
        {"15", true, 15},
        {"-1", true, 0xFFFFFFFFu},
        {"-2", true, 0xFFFFFFFEu},
        {"+3", true, 3},
        {"  7", true, 7},
        {"12ms", true, 12},
        {"abc", true, 0},
        {"-", true, 0},
        {"2147483647", true, 0x7FFFFFFFu},
        {"99999999999", true, 0x7FFFFFFFu},
        {"-99999999999", true, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(absent)");
        uint32_t value = 1234;
        EXPECT_EQ(tov::ServiceManager::ParseSleepSetting(c.text, &value), c.present);
        EXPECT_EQ(value, c.present ? c.value : 1234u);
    }
}

// Runs until a stopper service calls Shutdown in frame 3; the recorded
// pauses show what Run asked of the system.
TEST(ServiceManagerSettings, RunPausesAfterEachFrameAsConfigured) {
    struct Case {
        const char* sleep;
        const char* deactivatedSleep;
        bool deactivated;
        std::vector<uint32_t> pauses;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, {0, 0, 0, 0}},  // 0 still yields
        {"-1", nullptr, false, {}},               // no sleep call at all
        {"5", nullptr, false, {5, 5, 5, 5}},
        {"", "", false, {0, 0, 0, 0}},
        {"5", nullptr, true, {100, 100, 100, 100}},
        {"5", "-1", true, {}},
        {nullptr, "7", true, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.sleep ? c.sleep : "-") << " / "
                                          << (c.deactivatedSleep ? c.deactivatedSleep : "-")
                                          << (c.deactivated ? " deactivated" : ""));
        SmartPointer<RecordingManager> manager(new RecordingManager());
        manager->ApplySleepSettings(c.sleep, c.deactivatedSleep);
        manager->SetDeactivated(c.deactivated);
        SmartPointer<ScriptedService> stopper(new ScriptedService("Stopper", nullptr));
        stopper->action = [&](const std::string& step) {
            if (step == "Tick") manager->Shutdown(0);
        };
        manager->RegisterSystemServiceDefault(0x201, stopper);
        manager->Run();
        EXPECT_EQ(manager->frames, 4);
        EXPECT_EQ(manager->sleeps, c.pauses);
    }
}

TEST(ServiceManagerSettings, FlagsNetIdAndApplicationName) {
    SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    EXPECT_TRUE(manager->TestFlags(0));
    manager->SetFlags(1, true);
    manager->SetFlags(4, true);
    EXPECT_TRUE(manager->TestFlags(5));
    EXPECT_FALSE(manager->TestFlags(7));
    manager->SetFlags(1, false);
    EXPECT_FALSE(manager->TestFlags(1));
    EXPECT_TRUE(manager->TestFlags(4));

    manager->SetNetID(0xCAFE);
    EXPECT_EQ(manager->GetNetID(), 0xCAFEu);

    char name[] = "Fretvault_1";
    manager->SetApplicationName(name);
    std::strcpy(name, "changed");
    EXPECT_STREQ(manager->GetApplicationName(), "Fretvault_1");
}

// An interface at a non-zero offset inside its service.
struct IExtension {
    static constexpr tov::ClassID kClassID = 0xE0F10020;
    virtual ~IExtension() = default;
    int marker = 42;
};

class ExtendedService : public tov::ISystemService, public IExtension {
    TOV_DECLARE_CLASS(ExtendedService, 0xE0F10021)
    TOV_DECLARE_REFCOUNT_PLAIN
};

void ExtendedService::AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
    info.AddInterface("ExtendedService", kClassID, thisOffset, &s_classInfo);
    info.AddInterface("IExtension", IExtension::kClassID,
                      thisOffset + tov::BaseOffset<ExtendedService, IExtension>(), nullptr);
    tov::ISystemService::AddClassInfo(info, thisOffset);
}
const tov::ClassInfo ExtendedService::s_classInfo(&ExtendedService::AddClassInfo);

// A type whose id a service can be registered under without answering it.
struct IMissing {
    static constexpr tov::ClassID kClassID = 0xE0F10023;
};

TEST(ServiceManagerLookup, TypedLookupAdjustsThroughTheClassRecord) {
    SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    SmartPointer<ExtendedService> extended(new ExtendedService());
    SmartPointer<ScriptedService> plain(new ScriptedService("Plain", nullptr));
    ASSERT_EQ(manager->RegisterSystemServiceDefault(IExtension::kClassID, extended), 2);
    ASSERT_EQ(manager->RegisterSystemServiceDefault(IMissing::kClassID, plain), 2);

    IExtension* extension = manager->GetSystemServiceAs<IExtension>();
    ASSERT_EQ(extension, static_cast<IExtension*>(extended.Get()));
    EXPECT_NE(static_cast<void*>(extension), static_cast<void*>(extended.Get()));
    EXPECT_EQ(extension->marker, 42);
    // Not registered under its own id: absent, though its record lists it.
    EXPECT_EQ(manager->GetSystemServiceAs<ExtendedService>(), nullptr);
    // Registered, but its record does not answer the id.
    EXPECT_EQ(manager->GetSystemService(IMissing::kClassID), plain.Get());
    EXPECT_EQ(manager->GetSystemServiceAs<IMissing>(), nullptr);

    ASSERT_EQ(manager->RegisterSystemServiceDefault(ExtendedService::kClassID, extended), 2);
    EXPECT_EQ(manager->GetSystemServiceAs<ExtendedService>(), extended.Get());
}

// A caller that keeps a looked-up service checks the stamp: every change of
// what a lookup answers gives a new one, a frame that changes none keeps it,
// and no two managers share one.
TEST(ServiceManagerLookup, TheRegistrationStampMovesWithEveryChangeOfTheLookup) {
    SmartPointer<RecordingManager> manager(new RecordingManager());
    SmartPointer<RecordingManager> other(new RecordingManager());
    EXPECT_NE(manager->GetRegistrationStamp(), other->GetRegistrationStamp());
    SmartPointer<ScriptedService> first(new ScriptedService("First", nullptr));
    SmartPointer<ScriptedService> second(new ScriptedService("Second", nullptr));
    SmartPointer<ScriptedService> clash(new ScriptedService("Clash", nullptr));

    uint64_t stamp = manager->GetRegistrationStamp();
    ASSERT_EQ(manager->RegisterSystemServiceDefault(IMissing::kClassID, first), 2);
    EXPECT_NE(manager->GetRegistrationStamp(), stamp) << "registered";
    stamp = manager->GetRegistrationStamp();
    // Refused: the lookup answers as before.
    EXPECT_EQ(manager->RegisterSystemServiceDefault(IMissing::kClassID, clash), 0);
    EXPECT_EQ(manager->GetSystemService(IMissing::kClassID), first.Get());
    stamp = manager->GetRegistrationStamp();
    manager->RunOnce();
    manager->RunOnce();
    EXPECT_EQ(manager->GetRegistrationStamp(), stamp) << "frames that change no lookup";

    // Removed: the stamp moves when the lookup stops answering it.
    manager->UnregisterSystemService(first.Get());
    for (int frame = 0; frame < 10 && manager->GetSystemService(IMissing::kClassID) != nullptr;
         ++frame) {
        EXPECT_EQ(manager->GetRegistrationStamp(), stamp) << "still answered";
        manager->RunOnce();
    }
    ASSERT_EQ(manager->GetSystemService(IMissing::kClassID), nullptr);
    EXPECT_NE(manager->GetRegistrationStamp(), stamp) << "removed";
    stamp = manager->GetRegistrationStamp();

    // Replaced under the same id, during a pass (listed after it) or outside.
    second->action = [&](const std::string& step) {
        if (step == "Tick" && manager->GetSystemService(IMissing::kClassID) == nullptr) {
            EXPECT_EQ(manager->RegisterSystemServiceDefault(IMissing::kClassID, first), 1);
        }
    };
    ASSERT_EQ(manager->RegisterSystemServiceDefault(IExtension::kClassID, second), 2);
    EXPECT_NE(manager->GetRegistrationStamp(), stamp) << "another id registered";
    stamp = manager->GetRegistrationStamp();
    for (int frame = 0; frame < 10 && manager->GetSystemService(IMissing::kClassID) == nullptr;
         ++frame) {
        manager->RunOnce();
    }
    ASSERT_EQ(manager->GetSystemService(IMissing::kClassID), first.Get());
    EXPECT_NE(manager->GetRegistrationStamp(), stamp) << "registered in a pass";
    manager->ShutdownAndWait();
    other->ShutdownAndWait();
}

// A class that declares the scripted service's id by mistake.
class ClashingService : public tov::ISystemService {
    TOV_DECLARE_CLASS(ClashingService, ScriptedService::kClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
};
TOV_IMPLEMENT_CLASS(ClashingService, tov::ISystemService)

class ServiceClassIds : public logtest::FixedClockTest {
protected:
    void SetUp() override {
        logtest::FixedClockTest::SetUp();
        ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
        tov::SetLogger(logger);
    }
    void TearDown() override {
        tov::DestroyLogger();
        logtest::FixedClockTest::TearDown();
    }

    logtest::Sink sink{"ids", false};
    SmartPointer<tov::Logger> logger{new tov::Logger()};
};

TEST_F(ServiceClassIds, TwoClassesDeclaringOneIdAreReportedAtRegistration) {
    SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    SmartPointer<ScriptedService> first(new ScriptedService("First", nullptr));
    SmartPointer<ScriptedService> second(new ScriptedService("Second", nullptr));
    SmartPointer<ClashingService> clashing(new ClashingService());
    // One class under several ids is no clash.
    ASSERT_EQ(manager->RegisterSystemServiceDefault(0x401, first), 2);
    ASSERT_EQ(manager->RegisterSystemServiceDefault(0x402, second), 2);
    EXPECT_EQ(sink.Text(), "");

    // Still registered: the report is for whoever declared the ids.
    ASSERT_EQ(manager->RegisterSystemServiceDefault(0x403, clashing), 2);
    EXPECT_EQ(sink.Text(), std::string(logtest::kFixedStamp) +
                               "\tservices: ClashingService (registered as 0x00000403) and ScriptedService "
              "(registered as 0x00000401) both declare class id 0xE0F10001\n");
}

// Runs a loop in which a service raises SIGINT from its tick, then exits
// with 0 when the loop shut down as it should.
void RunLoopUntilInterrupted() {
    Trace trace;
    SmartPointer<RecordingManager> manager(new RecordingManager());
    manager->InstallSignalHandlers();
    SmartPointer<ScriptedService> raiser(new ScriptedService("Raiser", &trace, 3000));
    SmartPointer<ScriptedService> low(new ScriptedService("Low", &trace, 1000));
    raiser->action = [](const std::string& step) {
        if (step == "Tick") std::raise(SIGINT);
    };
    // Should the signal be lost, end the loop anyway so that the check fails
    // instead of hanging.
    low->action = [&](const std::string&) {
        if (manager->frames > 20) manager->Shutdown(0);
    };
    manager->RegisterSystemServiceDefault(0x301, raiser);
    manager->RegisterSystemServiceDefault(0x302, low);
    manager->Run();
    // The pass in which the signal arrived still ends before the shutdown.
    const Trace expected{"Raiser.PreInit", "Low.PreInit", "Raiser.Init",  "Low.Init",
                         "Raiser.Tick",    "Low.Tick",    "Low.Shutdown", "Raiser.Shutdown"};
    const bool settled = manager->GetState() == tov::kManagerDone &&
                         tov::ServiceManager::IsInterruptRequested() && trace == expected &&
                         manager->frames == 4 && !manager->HasFailure();
    std::_Exit(settled ? 0 : 1);
}

// The interrupt flag is process-wide and never cleared, so the loop runs in a
// child process of its own; without the handler SIGINT would end the child.
TEST(ServiceManagerDeathTest, InterruptSignalShutsARunningLoopDown) {
    EXPECT_EXIT(RunLoopUntilInterrupted(), ::testing::ExitedWithCode(0), "");
}

// Runs a loop whose holder keeps the first SIGTERM from ending it: the loop
// goes on until the holder asks for the quit (frame 6), the signal's number
// is kept; exits with 0 when all of that held.
void RunLoopThatHoldsTheInterrupt() {
    Trace trace;
    SmartPointer<RecordingManager> manager(new RecordingManager());
    manager->InstallSignalHandlers();
    manager->HoldInterrupt(true);
    SmartPointer<ScriptedService> raiser(new ScriptedService("Raiser", &trace, 3000));
    int ticks = 0;
    raiser->action = [&](const std::string& step) {
        if (step != "Tick") return;
        if (++ticks == 1) std::raise(SIGTERM);
        if (ticks == 4 && tov::ServiceManager::IsInterruptRequested()) manager->Shutdown(0);
        if (manager->frames > 20) manager->Shutdown(0);
    };
    manager->RegisterSystemServiceDefault(0x301, raiser);
    manager->Run();
    const bool held = manager->GetState() == tov::kManagerDone && ticks == 4 &&
                      tov::ServiceManager::GetInterruptSignal() == SIGTERM;
    std::_Exit(held ? 0 : 1);
}

// A second signal ends a held loop at once.
void RunLoopInterruptedTwice() {
    Trace trace;
    SmartPointer<RecordingManager> manager(new RecordingManager());
    manager->InstallSignalHandlers();
    manager->HoldInterrupt(true);
    SmartPointer<ScriptedService> raiser(new ScriptedService("Raiser", &trace, 3000));
    int ticks = 0;
    raiser->action = [&](const std::string& step) {
        if (step != "Tick") return;
        ++ticks;
        if (ticks <= 2) std::raise(SIGINT);
        if (manager->frames > 20) manager->Shutdown(0);
    };
    manager->RegisterSystemServiceDefault(0x301, raiser);
    manager->Run();
    const bool ended = manager->GetState() == tov::kManagerDone && ticks == 2 &&
                       tov::ServiceManager::GetInterruptSignal() == SIGINT;
    std::_Exit(ended ? 0 : 1);
}

TEST(ServiceManagerDeathTest, AHeldInterruptWaitsForTheHoldersQuit) {
    EXPECT_EXIT(RunLoopThatHoldsTheInterrupt(), ::testing::ExitedWithCode(0), "");
}

TEST(ServiceManagerDeathTest, ASecondInterruptEndsAHeldLoop) {
    EXPECT_EXIT(RunLoopInterruptedTwice(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
