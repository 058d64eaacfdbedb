// Chunk owners: exact answers on pages that chunks of several owners share,
// beyond the page map, and after ranges come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "BackingAllocator.h"
#include "tov/Memory/ChunkOwners.h"
#include "tov/Memory/ExternalMemAllocator.h"

namespace {

using tov::ChunkOwners;

// Only the ranges are recorded: nothing is read or written at these addresses.
const void* At(uintptr_t address) {
    return reinterpret_cast<const void*>(address);
}

struct Range {
    uintptr_t start;
    size_t size;
    uint32_t owner;
};

// By a walk over every range: the owner of the range holding address; outside
// every range, no owner or that of a range on the same page.
bool Right(const std::vector<Range>& ranges, uintptr_t address, int answer) {
    bool pageShared = false;
    for (const Range& range : ranges) {
        if (address - range.start < range.size) return answer == static_cast<int>(range.owner);
        const uintptr_t page = address >> 12;
        if (answer == static_cast<int>(range.owner) && range.start >> 12 <= page &&
            (range.start + range.size - 1) >> 12 >= page) {
            pageShared = true;
        }
    }
    return answer == ChunkOwners::kNoOwner || pageShared;
}

TEST(ChunkOwners, SharedPagesAndFarAddressesAnswerExactly) {
    tov::ExternalMemAllocator backing;
    ChunkOwners owners(&backing);
    const std::vector<Range> ranges = {
        {0x7f0000010000, 1020, 1},   // shares its page with the next
        {0x7f0000010400, 4080, 2},   // two pages, both shared
        {0x7f0000011400, 25600, 1},  // shares the page above with the previous
        {0x7f0000020000, 255, 3},   {0x7f0000020100, 255, 4},
        {0x7f0000020200, 255, 3},   {uintptr_t{1} << 50, 512, 5},  // beyond the page map
    };
    for (const Range& range : ranges) {
        ASSERT_TRUE(owners.Add(At(range.start), range.size, range.owner));
    }
    auto check = [&](const std::vector<Range>& live) {
        for (const Range& range : ranges) {
            for (uintptr_t address : {range.start - 1, range.start, range.start + range.size / 2,
                                      range.start + range.size - 1, range.start + range.size}) {
                EXPECT_TRUE(Right(live, address, owners.Find(At(address)))) << std::hex << address;
            }
        }
    };
    check(ranges);

    // Gone ranges answer nothing, and their pages answer for their neighbours.
    owners.Remove(At(ranges[1].start));
    owners.Remove(At(ranges[4].start));
    owners.Remove(At(ranges[6].start));
    owners.Remove(At(ranges[0].start + 16));  // not a start: ignored
    std::vector<Range> live = {ranges[0], ranges[2], ranges[3], ranges[5]};
    check(live);

    EXPECT_FALSE(owners.Add(At(0x7f0000040000), 64, ChunkOwners::kMaxOwner + 1));
    EXPECT_EQ(owners.Find(At(0x7f0000040000)), ChunkOwners::kNoOwner);
}

// Ranges of chunk sizes added and removed in random order, against a walk.
TEST(ChunkOwners, ManyRangesInRandomOrderStayExact) {
    tov::ExternalMemAllocator backing;
    ChunkOwners owners(&backing);
    std::mt19937 random(7);
    std::vector<Range> ranges;
    uintptr_t next = 0x7e0000000000;
    for (int i = 0; i < 3000; ++i) {
        // Gaps of 0 to 3 pages between chunks of 255 to 25600 bytes, 16-aligned.
        next += (random() % 4) * 4096 + 16 * (random() % 2);
        const size_t size = 255 + random() % (25600 - 255);
        ranges.push_back({next, size, static_cast<uint32_t>(random() % 9)});
        next = (next + size + 15) & ~uintptr_t{15};
    }
    std::vector<Range> shuffled = ranges;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const Range& range : shuffled) {
        ASSERT_TRUE(owners.Add(At(range.start), range.size, range.owner));
    }
    auto check = [&](const std::vector<Range>& live) {
        const uintptr_t first = ranges.front().start - 4096;
        const uintptr_t span = ranges.back().start + ranges.back().size + 4096 - first;
        int wrong = 0;
        for (int i = 0; i < 5000; ++i) {
            const uintptr_t address = first + static_cast<uintptr_t>(random()) % span;
            if (!Right(live, address, owners.Find(At(address)))) ++wrong;
        }
        for (const Range& range : ranges) {
            const uintptr_t last = range.start + range.size - 1;
            if (!Right(live, last, owners.Find(At(last)))) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    };
    check(ranges);

    shuffled.resize(shuffled.size() / 2);
    for (const Range& range : shuffled) owners.Remove(At(range.start));
    std::vector<Range> live;
    for (const Range& range : ranges) {
        const bool removed = std::any_of(shuffled.begin(), shuffled.end(), [&](const Range& gone) {
            return gone.start == range.start;
        });
        if (!removed) live.push_back(range);
    }
    check(live);
}

// A page whose map entry could not be made when its range came goes on asking
// the table, also once a later range brings the map below it into being.
TEST(ChunkOwners, RangesAddedWhileTheMapCouldNotGrowAreStillFound) {
    fvtest::BackingAllocator backing;
    ChunkOwners owners(&backing);
    ASSERT_TRUE(owners.Add(At(0x7f0000010000), 4096, 1));
    // The next 16 MiB of pages has no map yet, and none can be made.
    backing.failAllocate = true;
    ASSERT_TRUE(owners.Add(At(0x7f0001000000), 4096, 2));
    EXPECT_EQ(owners.Find(At(0x7f0001000010)), 2);
    backing.failAllocate = false;
    ASSERT_TRUE(owners.Add(At(0x7f0001100000), 4096, 3));
    EXPECT_EQ(owners.Find(At(0x7f0001000010)), 2);
    EXPECT_EQ(owners.Find(At(0x7f0001100010)), 3);
    // Pages of that part of the map without a range still answer nothing.
    EXPECT_EQ(owners.Find(At(0x7f0001200000)), ChunkOwners::kNoOwner);
    owners.Remove(At(0x7f0001000000));
    EXPECT_EQ(owners.Find(At(0x7f0001000010)), ChunkOwners::kNoOwner);
}

// A range the table has no room for is refused and leaves the rest as it was.
TEST(ChunkOwners, ARangeRefusedForWantOfRoomChangesNothing) {
    fvtest::BackingAllocator backing;
    ChunkOwners owners(&backing);
    uintptr_t next = 0x7f0000010000;
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i, next += 0x1000) {
        // The table's first allocation comes through Allocate; later ones grow it.
        if (i == 1) backing.failReallocate = true;
        refused = !owners.Add(At(next), 512, 1 + i % 2);
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(owners.Find(At(next - 0x1000)), ChunkOwners::kNoOwner);
    for (uintptr_t at = 0x7f0000010000; at < next - 0x1000; at += 0x1000) {
        EXPECT_EQ(owners.Find(At(at + 100)),
                  1 + static_cast<int>((at - 0x7f0000010000) / 0x1000) % 2);
    }
    backing.failReallocate = false;
    EXPECT_TRUE(owners.Add(At(next - 0x1000), 512, 2));
    EXPECT_EQ(owners.Find(At(next - 0x1000)), 2);
}

// Readers ask about ranges that stay while a writer adds and removes ranges of
// other owners on the same pages and grows the table: every answer is exact.
TEST(ChunkOwners, AnswersStayExactWhileRangesOnTheSamePagesComeAndGo) {
    constexpr uintptr_t kBase = 0x7f0000100000;
    constexpr uint32_t kPages = 96;
    tov::ExternalMemAllocator backing;
    ChunkOwners owners(&backing);
    // A range that stays in the first half of each page, one that comes and
    // goes in the second half.
    auto stayOwner = [](uint32_t page) { return page % 3 + 1; };
    for (uint32_t page = 0; page < kPages; ++page) {
        ASSERT_TRUE(owners.Add(At(kBase + page * 4096), 2048, stayOwner(page)));
    }
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    auto read = [&](uint32_t seed) {
        std::mt19937 random(seed);
        while (!done.load(std::memory_order_relaxed)) {
            const uint32_t page = random() % kPages;
            const uintptr_t address = kBase + page * 4096 + random() % 2048;
            if (owners.Find(At(address)) != static_cast<int>(stayOwner(page))) ++wrong;
        }
    };
    std::thread first(read, 1);
    std::thread second(read, 2);
    std::mt19937 random(3);
    std::vector<bool> present(kPages, false);
    for (int step = 0; step < 20000; ++step) {
        const uint32_t page = random() % kPages;
        const void* start = At(kBase + page * 4096 + 2048);
        if (present[page]) {
            owners.Remove(start);
        } else {
            if (!owners.Add(start, 2048, random() % 5)) ++wrong;
        }
        present[page] = !present[page];
    }
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
