// The foundation's start-up and shutdown sequence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tov/Assert/Assert.h"
#include "tov/FoundationLibrary.h"
#include "tov/Memory/Memory.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Strings/InternedString.h"
#include "tov/System/SystemInfo.h"

namespace {

// Runs in a child process: the sequence changes process-wide state for good.
[[noreturn]] void StartAndStopTwice() {
    tov::InitFoundation();
    tov::InitFoundation();  // a second start-up changes nothing
    bool up = tov::InternedStringTable::Get() != nullptr && tov::SystemInfo::Get() != nullptr &&
              tov::GetAssertHandler() == &tov::ShowAssertDialog &&
              !tov::MemoryManager::IsShutDown();
    void* block = tov::Malloc(40);
    tov::ShutdownFoundation();
    bool down = tov::InternedStringTable::Get() == nullptr && tov::SystemInfo::Get() == nullptr &&
                tov::MemoryManager::IsShutDown();
    // Releases after the shutdown reach no allocator.
    tov::Free(block);
    tov::ShutdownFoundation();  // nothing left to shut down
    std::_Exit(up && down ? 0 : 1);
}

TEST(FoundationLibrary, StartsOnceAndShutsDownInReverse) {
    EXPECT_EXIT(StartAndStopTwice(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
