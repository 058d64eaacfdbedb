// The game's logger: its destination type, entries with their extra argument,
// assert reports on every destination, and its installation by the application.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Application/Win32/startup/FVLogger.h"
#include "Application/Win32/startup/MainService.h"
#include "tov/Log/Log.h"
#include "tov/Log/LogTime.h"

namespace {

using tov::SmartPointer;

// A fixed time makes the stamp in each entry predictable, so whole entries can be compared as
// text.
void FixedClock(tov::LogTime* now) {
    *now = tov::LogTime{2024, 3, 7, 9, 5, 2, 45};
}
// The clock's fields padded with zeros, the milliseconds to three digits: 45 becomes 045.
const std::string kStamp = "2024/03/07 09:05:02.045";

// Records each entry as text, with the extra argument it was handed.
class RecordingDestination : public tov::PrintDestination {
public:
    explicit RecordingDestination(const char* name)
        : PrintDestination(name, tov::PrintSettings()) {}
    // Entries that arrive in one call are stored with all their parts, joined by bars. Only this
    // path records an extra argument, so the two lists match in length only while no message comes
    // through BeginMessage.
    void LogMessageEx(bool isAssert, const char* timeStamp, const char* module, const char* level,
                      const char* file, int32_t line, const char* text,
                      const void* extra) override {
        entries.push_back(std::string(timeStamp) + "|" + level + "|" + module + "|" + file + "|" +
                          std::to_string(line) + "|" + text + (isAssert ? "|assert" : ""));
        extras.push_back(extra);
    }
    // Opens a new entry that the following Write calls extend. Stamp, file and line are left out,
    // so an expected assert report needs only the level, the module and the text.
    void BeginMessage(bool, const char*, const char* module, const char* level, const char*,
                      int32_t) override {
        entries.push_back(std::string(level) + " " + module + ":");
    }
    // Appends to the newest entry, so a BeginMessage must have come before it.
    void Write(const char* text) override { entries.back() += text; }
    void EndMessage() override {}
    std::vector<std::string> entries;
    std::vector<const void*> extras;
};

// The logger of each test is new and is not the installed one until a test passes it to SetLogger.
class GameLogger : public ::testing::Test {
protected:
    void SetUp() override { m_previousClock = tov::SetLogClock(&FixedClock); }
    void TearDown() override {
        tov::SetLogClock(m_previousClock);
        // Some tests install a logger for the whole process. It is dropped here so that the next
        // test does not log into it.
        tov::DestroyLogger();
    }
    SmartPointer<FVLogger> logger{new FVLogger()};

private:
    tov::LogClock m_previousClock = nullptr;
};

TEST_F(GameLogger, RegistersDejaOutBesideTheFoundationsTypes) {
    for (const char* type : {"DejaOut", "File", "Printf", "DebugOut"}) {
        EXPECT_NE(logger->FindDestinationType(type), nullptr) << type;
    }
    // The lookup yields a factory, which is called at once with the destination's name.
    SmartPointer<tov::ILogDestination> deja(
        logger->FindDestinationType("DejaOut")("deja", nullptr));
    EXPECT_EQ(deja->GetName(), "deja");
    EXPECT_EQ(deja->GetClassDesc(), &FVDejaOutDestination::s_classInfo);
    EXPECT_TRUE(logger->AddDestination(deja, true, false));
    EXPECT_EQ(logger->GetClassDesc(), &FVLogger::s_classInfo);
    // The logger has a class description of its own but answers with the base logger's class ID.
    EXPECT_EQ(logger->GetClassID(), tov::Logger::kClassID);
}

TEST_F(GameLogger, LogExHandsTheExtraArgumentToTheSelectedDestinations) {
    SmartPointer<RecordingDestination> first(new RecordingDestination("first"));
    SmartPointer<RecordingDestination> second(new RecordingDestination("second"));
    ASSERT_TRUE(logger->AddDestination(first, true, false));
    ASSERT_TRUE(logger->AddDestination(second, false, false));
    // The second destination is not a default one, so it depends on this filter for module 9. Of
    // the three entries below, the mask lets only the Lvl3 one through to it.
    ASSERT_TRUE(logger->SetFilter(9, 0x80, "second"));
    int extra = 0;
    // Reaches the first destination only: it takes Err1 by default, while the second's filter does
    // not include that level.
    logger->LogEx(9, tov::kLogErr1, "e.cpp", 5, "both?", &extra);
    logger->LogEx(9, tov::kLogLvl3, "e.cpp", 6, "second only", &extra);
    // Neither destination takes level 8, so both lists stay at one entry.
    logger->LogEx(9, 8, "e.cpp", 7, "nobody", &extra);
    EXPECT_EQ(first->entries, (std::vector<std::string>{kStamp + "|Err1|9|e.cpp|5|both?"}));
    EXPECT_EQ(second->entries, (std::vector<std::string>{kStamp + "|Lvl3|9|e.cpp|6|second only"}));
    // The addresses are compared, so the pointer itself must arrive unchanged.
    EXPECT_EQ(first->extras, (std::vector<const void*>{&extra}));
    EXPECT_EQ(second->extras, (std::vector<const void*>{&extra}));
}

TEST_F(GameLogger, AssertReportsReachEveryDestinationWhateverTheFilters) {
    SmartPointer<RecordingDestination> first(new RecordingDestination("first"));
    SmartPointer<RecordingDestination> second(new RecordingDestination("second"));
    SmartPointer<RecordingDestination> third(new RecordingDestination("third"));
    for (auto* destination : {first.Get(), second.Get(), third.Get()}) {
        // None is added as a default destination and no filter is set, so what arrives below owes
        // nothing to the usual selection.
        ASSERT_TRUE(logger->AddDestination(destination, false, false));
    }
    // Takes out the middle one, so the report has to get past the gap to reach the third.
    logger->RemoveDestinationByName("second");
    const char* predicate = "p";
    logger->AssertMessage("a.cpp", 1, nullptr, predicate, "why", "trace");
    const std::vector<std::string> expected = {
        "Err0 Assert:Predicate: p\nMessage: why\nStack Trace:\ntrace"};
    EXPECT_EQ(first->entries, expected);
    EXPECT_EQ(third->entries, expected);
    EXPECT_TRUE(second->entries.empty());
}

TEST_F(GameLogger, WithoutDestinationsAReportGoesToStandardErrorOnce) {
    testing::internal::CaptureStderr();
    // The null message leaves out its line entirely. Comparing the whole captured text also proves
    // that the report is written only once.
    logger->AssertMessage("a.cpp", 1, "Fn", "p", nullptr, "trace");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nLogger Assert: p\nStack Trace:\ntrace\n");
}

TEST_F(GameLogger, StartUpEntriesWaitForTheDestinationsTheConfigurationNames) {
    // Holding begins before the first entry, and both Log and LogEx must respect it.
    logger->HoldStartUpEntries();
    logger->Log(0, tov::kLogLvl0, "a.cpp", 1, "mounted Base");
    logger->LogEx(0, tov::kLogErr1, "b.cpp", 2, "no capture device", nullptr);
    SmartPointer<RecordingDestination> console(new RecordingDestination("console"));
    ASSERT_TRUE(logger->AddDestination(console, true, false));
    EXPECT_TRUE(console->entries.empty()) << "held, not yet handed on";
    // Configuring ends the holding and hands the entries on in the order they were logged, to
    // destinations added by then. They must therefore be added first.
    logger->Configure(nullptr, nullptr);
    ASSERT_EQ(console->entries.size(), 2u);
    EXPECT_NE(console->entries[0].find("mounted Base"), std::string::npos);
    EXPECT_NE(console->entries[1].find("no capture device"), std::string::npos);
    EXPECT_FALSE(logger->IsHoldingStartUpEntries());
    logger->Configure(nullptr, nullptr);
    EXPECT_EQ(console->entries.size(), 2u) << "handed on once";
}

TEST_F(GameLogger, FormattedStartUpEntriesAreHeldThoughNoDestinationTakesThemYet) {
    // LogTaken and TOV_LOG name no logger and work on the installed one, so the test's logger is
    // installed first.
    tov::SetLogger(logger);
    EXPECT_FALSE(tov::LogTaken(0, tov::kLogLvl0)) << "not holding, no destination";
    logger->HoldStartUpEntries();
    EXPECT_TRUE(tov::LogTaken(0, tov::kLogLvl0));
    TOV_LOG(tov::kLogLvl0, "mounted %s", "Base");
    SmartPointer<RecordingDestination> console(new RecordingDestination("console"));
    ASSERT_TRUE(logger->AddDestination(console, true, false));
    logger->Configure(nullptr, nullptr);
    ASSERT_EQ(console->entries.size(), 1u);
    EXPECT_NE(console->entries[0].find("mounted Base"), std::string::npos);
    // Holding is over, so the answer now depends on the destination: the console takes Lvl0 by
    // default but not Lvl3.
    EXPECT_TRUE(tov::LogTaken(0, tov::kLogLvl0));
    EXPECT_FALSE(tov::LogTaken(0, tov::kLogLvl3));
}

TEST_F(GameLogger, TheApplicationInstallsItKeepingEarlierModuleNames) {
    // Registered before the application exists. Code that has stored this ID goes on using it, so
    // the new logger must give the name the same number.
    const uint16_t early = tov::GetLogger()->RegisterModule("EarlyModule");
    SmartPointer<MainService> application(new MainService());
    tov::Logger* installed = tov::GetLogger();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->GetClassDesc(), &FVLogger::s_classInfo);
    EXPECT_EQ(installed->GetModuleID("EarlyModule"), early);
    EXPECT_EQ(installed->GetActiveDestinations(), 0u);

    testing::internal::CaptureStdout();
    TOV_LOG(tov::kLogErr0, "reaches no destination");
    // Pushes out what standard output may still buffer, so that a stray entry would be caught.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    application->Shutdown();

    // The logger the program installed first stays, holding its entries.
    SmartPointer<FVLogger> held(new FVLogger());
    held->HoldStartUpEntries();
    tov::SetLogger(held);
    // Building the application must leave an already installed logger of this type alone.
    // Replacing it would lose the entries it holds.
    SmartPointer<MainService> second(new MainService());
    EXPECT_EQ(tov::GetLogger(), held.Get());
    second->Shutdown();
}

}  // namespace
