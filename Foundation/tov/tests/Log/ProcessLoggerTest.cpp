// The process logger: its default, replacing it, releasing it, and the
// logging entry points that reach it.
#include <gtest/gtest.h>

#include <string>

#include "LogTestSupport.h"
#include "tov/Log/Log.h"
#include "tov/Log/Logger.h"
#include "tov/Services/ServiceManager.h"

namespace {

using logtest::kFixedStamp;
using tov::SmartPointer;

// Drives the one logger the process shares, through GetLogger, SetLogger and DestroyLogger, and
// checks what the logging calls deliver to its destinations. The fixture destroys that logger
// before and after a test, so a test starts with none and the first GetLogger builds the default.
// Tests that install their own logger keep a SmartPointer to it, which is why reference counts of
// 2 and 1 mark the process holding it and having let go. The clock is fixed, so whole entries can
// be compared as text.
class ProcessLogger : public logtest::FixedClockTest {
protected:
    void SetUp() override {
        logtest::FixedClockTest::SetUp();
        tov::DestroyLogger();
    }
    void TearDown() override {
        // Goes before the base TearDown, mirroring SetUp: the logger is released while the base
        // fixture is still in place.
        tov::DestroyLogger();
        logtest::FixedClockTest::TearDown();
    }
};

TEST_F(ProcessLogger, TheDefaultWritesPlainEntriesOfTheDefaultLevelsToStandardOutput) {
    tov::Logger* logger = tov::GetLogger();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(tov::GetLogger(), logger);
    EXPECT_EQ(logger->GetClassID(), tov::Logger::kClassID);
    auto* console = tov::QueryInterfaceAs<tov::PrintDestination>(logger->GetPrimaryDestination());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->GetName(), "default");
    EXPECT_FALSE(console->GetSettings().decorate);
    EXPECT_FALSE(console->GetSettings().fileInfoWithMsg);
    EXPECT_TRUE(console->GetSettings().fileInfoWithAssert);
    EXPECT_EQ(logger->GetActiveDestinations(), 1u);
    // Module 5 has no filter of its own here, so the default mask answers for it.
    EXPECT_EQ(logger->GetDestinationFilter(5, "default"), tov::kLogDefaultMask);

    testing::internal::CaptureStdout();
    TOV_LOG(tov::kLogErr1, "value %d", 42);
    TOV_LOG(tov::kLogLvl3, "dropped");
    // Flushed before the capture is read, so the comparison does not depend on buffering.
    logger->Flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kFixedStamp) + "\tvalue 42\n");
}

TEST_F(ProcessLogger, AnEntryIsTakenOnlyWhereADestinationWouldReceiveIt) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    tov::SetLogger(logger);
    EXPECT_FALSE(tov::LogTaken(5, tov::kLogErr0)) << "no destination";
    logtest::Sink sink("s");
    ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
    EXPECT_TRUE(tov::LogTaken(5, tov::kLogLvl0));
    EXPECT_FALSE(tov::LogTaken(5, tov::kLogLvl3)) << "not among the default levels";
    // The module filter replaces the default mask for module 5 on "s": 0x01 lets kLogErr0 through
    // but not kLogLvl0, which passed a moment ago.
    ASSERT_TRUE(logger->SetFilter(5, 0x01, "s"));
    EXPECT_TRUE(tov::LogTaken(5, tov::kLogErr0));
    EXPECT_FALSE(tov::LogTaken(5, tov::kLogLvl0)) << "the module's own filter";
    TOV_LOG_MODULE(5, tov::kLogLvl0, "skipped %d", 1);
    TOV_LOG_MODULE(5, tov::kLogErr0, "kept %d", 2);
    EXPECT_EQ(sink.Text().find("skipped"), std::string::npos);
    EXPECT_NE(sink.Text().find("kept 2"), std::string::npos);
}

TEST_F(ProcessLogger, EntryPointsCarryModuleLevelFileAndLine) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    logtest::Sink sink("s", true, true);
    ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
    tov::SetLogger(logger);
    const uint16_t module = logger->RegisterModule("Entry");
    // Holds the number of the line right after it, so the macro call must stay directly below;
    // anything put between them makes the expected text wrong.
    const int line = __LINE__ + 1;
    TOV_LOG_MODULE(module, tov::kLogLvl0, "%s and %u", "text", 7u);
    // Module 3 has no registered name, so the entry shows its number, and the null text comes out
    // as an empty field.
    tov::LogText(3, tov::kLogErr2, "t.cpp", 11, nullptr);
    EXPECT_EQ(sink.Text(), std::string(kFixedStamp) + "|Lvl0|Entry|" + __FILE__ + "|" +
                               std::to_string(line) + "|text and 7|\n" + kFixedStamp +
                               "|Err2|3|t.cpp|11||\n");

    // Formatted text is cut to the entry size, never overrun.
    const std::string longText(3000, 'x');
    TOV_LOG(tov::kLogErr0, "%s", longText.c_str());
    const std::string text = sink.Text();
    // Finds where the run of x begins, just past the last separator. From there to the end come
    // 1023 characters of text plus the closing bar and newline, 1025 in all.
    const size_t start = text.rfind("|x") + 1;
    EXPECT_EQ(text.size() - start, 1023u + 2u);
}

TEST_F(ProcessLogger, SetLoggerCarriesNamesWordsAndTableButNoDestinations) {
    tov::Logger* first = tov::GetLogger();
    const uint16_t audio = first->RegisterModule("Audio");
    first->AddFilterWord(0x11, "Custom");
    // Keeps the first logger alive once it is replaced. A count of 1 afterwards shows that the
    // process gave up its own reference.
    SmartPointer<tov::Logger> keptFirst(first);

    SmartPointer<tov::Logger> second(new tov::Logger());
    tov::SetLogger(second);
    EXPECT_EQ(tov::GetLogger(), second.Get());
    EXPECT_EQ(keptFirst->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_EQ(second->GetModuleID("Audio"), audio);
    EXPECT_EQ(second->ParseFilterValue("Custom"), 0x11);
    EXPECT_EQ(second->GetActiveDestinations(), 0u);
    EXPECT_EQ(second->GetPrimaryDestination(), nullptr);
    // Ids keep coming from the one process-wide counter.
    EXPECT_EQ(second->RegisterModule("Video"), audio + 1);

    // Without destinations an entry reaches nothing.
    testing::internal::CaptureStdout();
    TOV_LOG(tov::kLogErr0, "nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Installing the same logger again changes nothing.
    tov::SetLogger(second);
    EXPECT_EQ(second->GetRefCount(), 2);
}

TEST_F(ProcessLogger, DestroyLoggerReleasesItAndTheNextUseBuildsADefault) {
    SmartPointer<tov::Logger> installed(new tov::Logger());
    tov::SetLogger(installed);  // nothing to copy from: no process logger existed
    EXPECT_EQ(installed->GetRefCount(), 2);
    tov::DestroyLogger();
    EXPECT_EQ(installed->GetRefCount(), 1);
    tov::Logger* rebuilt = tov::GetLogger();
    ASSERT_NE(rebuilt, nullptr);
    // The old logger is still held by the local pointer, so its address cannot be reused and a
    // different pointer really means a new object.
    EXPECT_NE(rebuilt, installed.Get());
    EXPECT_TRUE(rebuilt->HasDestination("default"));
}

// Destination that counts flush requests. It overrides Flush without calling the base, so the
// count is its only effect.
class FlushCounter : public tov::PrintDestination {
public:
    FlushCounter() : PrintDestination("counter", tov::PrintSettings()) {}
    void Flush() override { ++flushes; }
    int flushes = 0;
};

TEST_F(ProcessLogger, ShutdownRequestsFlushTheProcessLogger) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    SmartPointer<FlushCounter> counter(new FlushCounter());
    ASSERT_TRUE(logger->AddDestination(counter, true, false));
    tov::SetLogger(logger);
    // The manager is never handed the logger; the flushes can reach the counter only through the
    // process logger installed above.
    SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    manager->Shutdown(0);
    EXPECT_EQ(counter->flushes, 1);
    // Once on the request, once when every service is down.
    manager->ShutdownAndWait();
    // The count runs on from the first request: 1 + 2 = 3.
    EXPECT_EQ(counter->flushes, 3);
}

}  // namespace
