// The audio log's lines, and the engine's thread creation.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AudioLog.h"

namespace {

std::vector<std::string>* g_heard = nullptr;

TEST(AudioLog, WritesStampedLinesOnlyWhileOpen) {
    fv_test::TempFolder folder;
    std::vector<std::string> heard;
    g_heard = &heard;
    AudioLogSetObserver([](const char* marker, const char* text) {
        g_heard->push_back(std::string(marker) + "|" + text);
    });
    EXPECT_EQ(AudioLogPrintf("before %d\n", 1), 9);  // heard, not written
    ASSERT_TRUE(AudioLogOpen(folder.Windows("audiodump.txt").c_str()));
    EXPECT_EQ(AudioLogPrintf("CAuSinkPortAudio::Init\n"), 23);
    AudioLogErrorPrintf("pSinkVista->Init() != AU_Success");
    std::string longText(3000, 'x');
    EXPECT_EQ(AudioLogPrintf("%s", longText.c_str()), 2048);
    AudioLogClose();
    AudioLogPrintf("after\n");
    AudioLogSetObserver(nullptr);
    g_heard = nullptr;

    EXPECT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[1], " |CAuSinkPortAudio::Init");
    EXPECT_EQ(heard[2], "!|pSinkVista->Init() != AU_Success");
    // Each line: eight digits of milliseconds, the marker, the text.
    std::istringstream file(folder.Read("audiodump.txt"));
    const std::string expected[] = {"  : CAuSinkPortAudio::Init",
                                    " !: pSinkVista->Init() != AU_Success",
                                    "  : " + longText.substr(0, 2048)};
    std::string line;
    for (const std::string& rest : expected) {
        ASSERT_TRUE(std::getline(file, line));
        ASSERT_GE(line.size(), 9u);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[i]))) << line;
        EXPECT_EQ(line.substr(8, 1), ":");
        EXPECT_EQ(line.substr(9), rest);
    }
    EXPECT_FALSE(std::getline(file, line));
}

uint32_t Increment(void* parameter) {
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 0;
}

TEST(AuThreads, RunTheRoutineOnceAndJoin) {
    std::atomic<int> runs{0};
    AuThread* thread = nullptr;
    // Priorities beyond what the process may take are best effort.
    AuCreateThread(Increment, &runs, AuThreadProperties{15, 0, 8192}, &thread, "AU::Test");
    ASSERT_NE(thread, nullptr);
    AuWaitAndCloseThread(thread);
    EXPECT_EQ(runs.load(), 1);
    AuCreateThread(nullptr, &runs, AuThreadProperties{}, &thread, "AU::Test");
    EXPECT_EQ(thread, nullptr);
}

TEST(AuThreads, AutoResetEventsWakeOnceAndManualOnesStay) {
    AuEvent automatic(false);
    automatic.Set();
    EXPECT_TRUE(automatic.WaitFor(0));
    EXPECT_FALSE(automatic.WaitFor(0));
    AuEvent manual(true);
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(0));
}

// A waiting caller keeps its event on its stack and ends it as soon as the
// wait returns; the setter must be done with it by then (ThreadSanitizer
// sees a setter that still touches it).
TEST(AuThreads, AnEventMayEndAsSoonAsItsWaiterWakes) {
    for (int round = 0; round < 200; ++round) {
        auto event = std::make_unique<AuEvent>(false);
        std::thread setter([waited = event.get()] { waited->Set(); });
        event->Wait();
        event.reset();
        setter.join();
    }
}

}  // namespace
