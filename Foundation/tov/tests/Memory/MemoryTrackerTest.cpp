// The memory tracker, the allocator that feeds it and the two reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Foundation/tov/tests/Memory/BackingAllocator.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "tov/Files/PathHooks.h"
#include "tov/Memory/MemoryReportWriter.h"
#include "tov/Memory/MemoryTracker.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Runs allocations through a tracking allocator and checks what the tracker counts, then what a
// report writer makes of the same records in two XML files. The fixture holds one tracker and one
// allocator that feeds it, and installs a path hook that names a temporary folder, so the reports
// land where the tests can read them back. Ids start at 1 and rise with each recorded allocation,
// and the expected ids and totals follow from the exact order of calls in each test. The last test
// runs in a child process, since it starts and shuts down the whole foundation.
std::string g_logFolder;

// The copy includes the terminating zero, so a folder of 10 characters needs a buffer of at least
// 11. A smaller one is left untouched and the hook answers false.
bool LogFolderHook(char* buffer, uint32_t size) {
    if (g_logFolder.size() + 1 > size) return false;
    std::memcpy(buffer, g_logFolder.c_str(), g_logFolder.size() + 1);
    return true;
}

// The search moves on by one character after each hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& pattern) {
    size_t count = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
        ++count;
    }
    return count;
}

// The tracker is declared before the allocator that points to it, so it is built first and
// destroyed last.
class MemoryReports : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The hook hands this string out as it is, so the separator at the end has to be part of
        // it.
        g_logFolder = Windows() + "\\";
        tov::InstallPathHooks(&LogFolderHook, nullptr, nullptr, nullptr, nullptr, nullptr);
        tracker.SetActive(true);
    }
    void TearDown() override {
        // The writer is a local of the test body, while the tracker lives as long as the fixture,
        // so the link is cut here. The hook goes before the base class tears the folder down.
        tracker.SetReportWriter(nullptr);
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        TempFolderTest::TearDown();
    }
    // Size and alignment go in as local variables, so a change made to them during the call does
    // not reach the caller.
    void* Take(size_t size, tov::MemoryEventKind kind, const char* file, int line,
               const char* function) {
        size_t taken = size;
        size_t alignment = 16;
        return allocator.Allocate(taken, alignment, 0, kind, file, line, function);
    }

    tov::MemoryTracker tracker;
    tov::TrackingAllocator allocator{new fvtest::BackingAllocator(), &tracker};
};

// External memory has totals of its own, and the reallocation counts as a new allocation. Active
// size runs 40, 140, then 40 after the release, then 80; the external 64 bytes never enter it.
TEST_F(MemoryReports, CountsWhatIsTakenAndGivenBack) {
    void* first = Take(40, tov::KQ_MET_MALLOC, nullptr, -1, nullptr);
    void* second = Take(100, tov::KQ_MET_NEW, nullptr, -1, nullptr);
    void* external = Take(64, tov::KQ_MET_EXTERNALALLOC, nullptr, -1, nullptr);
    allocator.Deallocate(second, tov::KQ_MET_DELETE, 100);
    size_t size = 80;
    size_t alignment = 16;
    first = allocator.Reallocate(first, size, alignment, 0, tov::KQ_MET_REALLOC, 40, nullptr, -1,
                                 nullptr);
    ASSERT_NE(first, nullptr);

    struct Expected {
        tov::MemoryTotal total;
        int32_t value;
    };
    // The tracker's overhead is one unit for each live record, external blocks included.
    const int32_t unit = static_cast<int32_t>(sizeof(tov::AllocationUnit));
    // Accumulated size is 40 + 100 + 80 = 220, and the total count of 3 includes the reallocation.
    // Overhead peaks at three live records, ends at two, and adds up to four, as the reallocated
    // block gets a record of its own.
    const Expected expected[] = {
        {tov::kTotalActiveSize, 80},
        {tov::kPeakActiveSize, 140},
        {tov::kAccumulatedSize, 220},
        {tov::kAllocatedButUnusedSize, 0},
        {tov::kActiveAllocCount, 1},
        {tov::kPeakActiveAllocCount, 2},
        {tov::kTotalAllocCount, 3},
        {tov::kTotalActiveExternalSize, 64},
        {tov::kPeakActiveExternalSize, 64},
        {tov::kAccumulatedExternalSize, 64},
        {tov::kActiveExternalAllocCount, 1},
        {tov::kPeakExternalActiveAllocCount, 1},
        {tov::kTotalExternalAllocCount, 1},
        {tov::kTotalTrackerOverhead, 2 * unit},
        {tov::kPeakTrackerOverhead, 3 * unit},
        {tov::kAccumulatedTrackerOverhead, 4 * unit},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(tov::MemoryTotalName(e.total));
        EXPECT_EQ(tracker.GetTotal(e.total), e.value);
    }
    EXPECT_EQ(tracker.GetLiveCount(), 2u);
    // Ids 1 to 4 went to the three allocations and the reallocation.
    EXPECT_EQ(tracker.GetNextID(), 5u);
    // A block the tracker never saw is no release.
    int unknown = 0;
    EXPECT_FALSE(tracker.RecordRelease(&unknown, tov::KQ_MET_FREE));

    // Inactive, nothing is recorded.
    tracker.SetActive(false);
    void* untracked = Take(16, tov::KQ_MET_MALLOC, nullptr, -1, nullptr);
    EXPECT_EQ(tracker.GetLiveCount(), 2u);
    // Given back while the tracker is still off, so neither end of this block's life is recorded.
    allocator.Deallocate(untracked, tov::KQ_MET_FREE, 16);
    // Back on before the last two releases, which must be recorded for the live count and the
    // overhead to reach zero.
    tracker.SetActive(true);
    allocator.Deallocate(first, tov::KQ_MET_FREE, 80);
    allocator.Deallocate(external, tov::KQ_MET_EXTERNALFREE, 64);
    EXPECT_EQ(tracker.GetLiveCount(), 0u);
    EXPECT_EQ(tracker.GetTotal(tov::kTotalTrackerOverhead), 0);
}

// A reallocation that fails leaves the block where it was: its record, with
// its sizes and id, stays as it was, whether the caller knew the old size or
// not.
TEST_F(MemoryReports, AFailedReallocationLeavesTheRecordAsItWas) {
    // The raw pointer is kept to switch the failure on and off, and may be used only while the
    // allocator built on it lives. The tracker is the fixture's own.
    auto* backing = new fvtest::BackingAllocator();
    tov::TrackingAllocator failing{backing, &tracker};
    for (size_t oldSize : {size_t{40}, tov::kUnknownSize}) {
        SCOPED_TRACE(oldSize);
        size_t size = 40;
        size_t alignment = 16;
        void* block =
            failing.Allocate(size, alignment, 0, tov::KQ_MET_MALLOC, nullptr, -1, nullptr);
        ASSERT_NE(block, nullptr);
        // A copy of every total, so that a change in any of them shows, not just in the active
        // ones.
        int32_t before[tov::kMemoryTotalCount];
        for (int32_t t = 0; t < tov::kMemoryTotalCount; ++t) before[t] = tracker.GetTotal(t);
        const uint32_t nextId = tracker.GetNextID();

        backing->failReallocate = true;
        // Both variables are set afresh, because the first call was handed the same ones.
        size = 4000;
        alignment = 16;
        EXPECT_EQ(failing.Reallocate(block, size, alignment, 0, tov::KQ_MET_REALLOC, oldSize,
                                     nullptr, -1, nullptr),
                  nullptr);
        backing->failReallocate = false;
        for (int32_t t = 0; t < tov::kMemoryTotalCount; ++t) {
            EXPECT_EQ(tracker.GetTotal(t), before[t]) << tov::MemoryTotalName(t);
        }
        // An id used up by the failed attempt would show here even if all totals had been put
        // back.
        EXPECT_EQ(tracker.GetNextID(), nextId);
        EXPECT_EQ(tracker.GetLiveCount(), 1u);

        // The block still has its first size, so 40 is given and not 4000. The round must end at
        // zero, as the next one shares the tracker.
        failing.Deallocate(block, tov::KQ_MET_FREE, 40);
        EXPECT_EQ(tracker.GetLiveCount(), 0u);
        EXPECT_EQ(tracker.GetTotal(tov::kTotalActiveSize), 0);
        EXPECT_EQ(tracker.GetTotal(tov::kActiveAllocCount), 0);
    }
}

// Three blocks with three fates: id 1 is ignored, id 2 is released during the report and id 3 is
// still live at its end.
TEST_F(MemoryReports, WritesReleasedBlocksLeaksAndTheSummary) {
    // Unit 1 is taken before the report starts and left out of the leaks.
    void* ignored = Take(24, tov::KQ_MET_MALLOC, "src/Early.cpp", 5, "Early");
    tov::SmartPointer<tov::MemoryReportWriter> writer = new tov::MemoryReportWriter(&tracker);
    tracker.SetReportWriter(writer);
    // Written before the report begins, so the writer meets one stylesheet that exists and one
    // that does not.
    WriteNative("memoryleak.xsl", "kept");
    ASSERT_TRUE(writer->BeginReport());
    EXPECT_TRUE(writer->IsActive());
    // Unit 1 lies in the range and unit 3 outside it.
    tracker.SetIgnoredRange(1, 2);

    // This path has backslashes and the next one slashes; the short file name in the report is
    // what follows the last separator of either kind.
    void* released = Take(48, tov::KQ_MET_NEW, "C:\\game\\src\\Released.cpp", 31, "Make");
    void* leaked =
        Take(32, tov::KQ_MET_MALLOC, "game/src/Leak.cpp", 77, "Pool<Item>::Take&Keep's`copy");
    allocator.Deallocate(released, tov::KQ_MET_DELETE, 48);
    // The leaked block must still be live here, since the leak list is drawn from the live
    // records.
    writer->EndReport();
    EXPECT_FALSE(writer->IsActive());

    const std::string overview = ReadNative("Memory-Overview.xml");
    const std::string leaks = ReadNative("Memory-Leaks.xml");
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins this way.
    EXPECT_EQ(overview.rfind("<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" "
                             "href=\"memoryreport.xsl\"?>\n<memory_log date=\"",
                             0),
              0u);
    EXPECT_EQ(leaks.rfind("<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" "
                          "href=\"memoryleak.xsl\"?>\n<memory_log date=\"",
                          0),
              0u);
    EXPECT_NE(overview.find(" UTC ("), std::string::npos);

    // The overview holds the one release, then the summary.
    EXPECT_EQ(Count(overview, "<alloc_unit "), 1u);
    EXPECT_NE(overview.find("\t<alloc_unit id='2' "), std::string::npos);
    EXPECT_NE(overview.find("size='48' size_requested='48' size_unused='0' alignment='16' "
                            "alloc_type='KQ_MET_NEW' dealloc_type='KQ_MET_DELETE' mem_hint='0' "
                            "file='Released.cpp' line='31' func='Make' "
                            "long_file='C:\\game\\src\\Released.cpp' ></alloc_unit>\n"),
              std::string::npos);
    EXPECT_NE(overview.find("</memory_dump>\n\t<memory_summary timestamp='"), std::string::npos);
    // 24 + 48 + 32 gives 104 for both peak and accumulated size; with the 48 back, 56 remain. The
    // ignored 24 bytes still count here, as the range touches only the leak list.
    EXPECT_NE(overview.find("TotalActiveSize='56' PeakActiveSize='104' AccumulatedSize='104' "),
              std::string::npos);
    EXPECT_NE(overview.find("AccumulatedTrackerOverhead='"), std::string::npos);
    // The closing text is 33 characters long, newlines included, so nothing may follow it.
    EXPECT_EQ(overview.substr(overview.size() - 33), "></memory_summary>\n</memory_log>\n");

    // The leak file holds the live block outside the ignored range, its
    // function made safe for the attribute.
    EXPECT_EQ(Count(leaks, "<alloc_unit "), 1u);
    EXPECT_NE(leaks.find("<active_memory_dump timestamp='"), std::string::npos);
    EXPECT_NE(leaks.find("\t<alloc_unit id='3' "), std::string::npos);
    // No release was recorded for this block, so its release fields hold these placeholders.
    EXPECT_NE(leaks.find("dealloc_thread_id='0' "), std::string::npos);
    EXPECT_NE(leaks.find("dealloc_type='KQ_MET_UNKNOWN' "), std::string::npos);
    // Attribute values stand in apostrophes, so an apostrophe in the text would end the value
    // early; it becomes a space, as the backtick does.
    EXPECT_NE(
        leaks.find("file='Leak.cpp' line='77' func='Pool&lt;Item&gt;::Take&amp;Keep s copy' "),
        std::string::npos);
    EXPECT_EQ(leaks.find("id='1'"), std::string::npos);
    EXPECT_NE(leaks.find("</active_memory_dump>\n</memory_log>\n"), std::string::npos);

    // A missing stylesheet is written; an existing one stays.
    EXPECT_EQ(ReadNative("memoryleak.xsl"), "kept");
    EXPECT_NE(ReadNative("memoryreport.xsl").find("Memory Report"), std::string::npos);

    allocator.Deallocate(leaked, tov::KQ_MET_FREE, 32);
    allocator.Deallocate(ignored, tov::KQ_MET_FREE, 24);
}

TEST(MemoryReportText, EscapesAndCutsFunctionNames) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"it's `quoted`", "it s  quoted "},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        // The trace prints the expected text because the input may be null.
        SCOPED_TRACE(c.escaped);
        char out[64];
        tov::EscapeMemoryReportText(c.text, out, sizeof(out));
        EXPECT_STREQ(out, c.escaped);
    }
    const std::string longName(2000, 'x');
    // The buffer is far larger than the result, so the cut at 1279 characters comes from the
    // function's own limit and not from the buffer's size.
    static char out[8000];
    tov::EscapeMemoryReportText(longName.c_str(), out, sizeof(out));
    EXPECT_EQ(std::strlen(out), 1279u);
}

// Runs in a child process: the foundation's start-up and shutdown switch an
// installed tracker on and off.
[[noreturn]] void TrackerFollowsTheFoundation() {
    // A failed expectation in a child process would not reach the parent, so the outcome is
    // gathered in one flag and handed over as the exit code.
    static tov::MemoryTracker tracker;
    bool ok = tov::MemoryTracker::Get() == nullptr && !tracker.IsActive();
    // Installed before start-up, because start-up switches on the tracker it finds installed.
    tov::MemoryTracker::Install(&tracker);
    tov::StaticDataManager::InitLibraries(nullptr);
    ok = ok && tracker.IsActive();
    tov::StaticDataManager::ShutdownLibraries();
    ok = ok && !tracker.IsActive();
    tov::MemoryTracker::Install(nullptr);
    // This exit runs no static destructors and no exit handlers, so the flag alone decides the
    // code.
    std::_Exit(ok ? 0 : 1);
}

TEST(MemoryTracker, IsSwitchedOnAndOffByTheFoundation) {
    EXPECT_EXIT(TrackerFollowsTheFoundation(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
