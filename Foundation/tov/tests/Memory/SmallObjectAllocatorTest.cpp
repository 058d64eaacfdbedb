// The small-object allocator: size classes, size records and alignment,
// reallocation, per-thread caches, threads, and what the sanitizer still sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Memory/Poison.h"
#include "tov/Memory/SmallObjectAllocator.h"

namespace {

using tov::SmallObjectAllocator;
// Takes, moves and releases blocks through thin wrappers and checks their bytes, their addresses
// and the pools they came from. Blocks are filled with a pattern made from a seed, so overlap,
// lost bytes or reuse show when the pattern is checked again. A block is either sized, in which
// case its owner must give the size back on release, or recorded, in which case the release passes
// the unknown size. The taken count of a pool includes blocks that wait in a thread's cache, so
// threads have to shut their caches down before a test can expect everything back.
constexpr size_t kUnknown = tov::kUnknownSize;
constexpr uint32_t kSized = tov::kMemHintSizeKnown;

void* Take(SmallObjectAllocator& allocator, size_t size, size_t alignment, uint32_t hint = 0) {
    return allocator.Allocate(size, alignment, hint, tov::KQ_MET_MALLOC, nullptr, -1, nullptr);
}

// The old size must be the true one for a sized block, as it carries no record; a recorded block
// is moved with the unknown size.
void* Move(SmallObjectAllocator& allocator, void* pointer, size_t size, size_t alignment,
           uint32_t hint, size_t oldSize) {
    return allocator.Reallocate(pointer, size, alignment, hint, tov::KQ_MET_REALLOC, oldSize,
                                nullptr, -1, nullptr);
}

// Only the low 8 bits count: seed 5 gives 156 for byte 0 and 163 for byte 1. Neighbouring bytes
// differ by 7, so data copied to a wrong offset is noticed, and the pattern repeats after 256
// bytes. Seeds that differ by a multiple of 256 look alike.
uint8_t Pattern(uint32_t seed, size_t i) {
    return static_cast<uint8_t>(seed * 31 + i * 7 + 1);
}

void Fill(void* block, size_t size, uint32_t seed) {
    for (size_t i = 0; i < size; ++i) static_cast<uint8_t*>(block)[i] = Pattern(seed, i);
}

// A size of 0 holds trivially, so empty blocks pass without being read.
bool Holds(const void* block, size_t size, uint32_t seed) {
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<const uint8_t*>(block)[i] != Pattern(seed, i)) return false;
    }
    return true;
}

// A block a test took and filled from seed, and whether its size was given.
struct TakenBlock {
    void* pointer;
    size_t size;
    // Decides which size the release passes: the real one when set, otherwise the unknown size.
    bool sized;
    uint32_t seed;
};

// Releases a block as it was taken; false when its bytes changed meanwhile.
bool ReleaseTaken(SmallObjectAllocator& allocator, const TakenBlock& block) {
    // Read before the release, since afterwards the bytes no longer belong to the caller.
    const bool whole = Holds(block.pointer, block.size, block.seed);
    allocator.Deallocate(block.pointer, tov::KQ_MET_FREE, block.sized ? block.size : kUnknown);
    return whole;
}

bool IsAlignedTo(const void* block, size_t alignment) {
    return reinterpret_cast<uintptr_t>(block) % alignment == 0;
}

// Whatever the chunks do not list as available counts as taken: one chunk of 255 blocks with 252
// available gives 3. The figures are read one after another, so the result means something only
// while no other thread uses the pool.
uint32_t TakenBlocks(tov::FixedSizeAllocator& pool) {
    return pool.GetChunkCount() * pool.GetBlocksPerChunk() - pool.GetAvailableBlockCount();
}

// Blocks of a class taken from every set of pools together.
uint32_t TakenBlocks(SmallObjectAllocator& allocator, uint32_t sizeClass) {
    uint32_t taken = 0;
    for (uint32_t set = 0; set < SmallObjectAllocator::kSetCount; ++set) {
        taken += TakenBlocks(allocator.GetFixedSizeAllocator(sizeClass, set));
    }
    return taken;
}

// One entry for each class, so comparing two of these lists shows which class changed and that no
// other did.
std::vector<uint32_t> TakenBlocks(SmallObjectAllocator& allocator) {
    std::vector<uint32_t> taken;
    for (uint32_t c = 0; c < SmallObjectAllocator::kClassCount; ++c) {
        taken.push_back(TakenBlocks(allocator, c));
    }
    return taken;
}

// Runs run(0) to run(count - 1) on threads of their own at once.
template <typename Run>
void RunOnThreads(int count, const Run& run) {
    // Each thread runs a copy of the callable; lambdas that capture by reference still share the
    // caller's state, which stays alive because this returns only after every thread has been
    // joined.
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back(run, t);
    for (std::thread& thread : threads) thread.join();
}

// A pool may hold on to one chunk, which must then be wholly free. This must run after the caches
// have been given back, because cached blocks still count as taken.
void ExpectEverythingBack(SmallObjectAllocator& allocator) {
    for (uint32_t c = 0; c < SmallObjectAllocator::kClassCount; ++c) {
        EXPECT_EQ(TakenBlocks(allocator, c), 0u) << "class " << c;
        for (uint32_t set = 0; set < SmallObjectAllocator::kSetCount; ++set) {
            EXPECT_LE(allocator.GetFixedSizeAllocator(c, set).GetChunkCount(), 1u)
                << "class " << c << ", set " << set;
        }
    }
}

TEST(SmallObjectAllocator, SizeClassesPickTheSmallestBlockThatFits) {
    struct Case {
        size_t size;
        uint32_t sizeClass, blockSize;
    };
    // Up to 16 bytes every size has its own class; above that blocks grow in steps of 16. For 100
    // bytes, 84 bytes beyond 16 round up to 6 steps, which gives class 15 + 6 = 21 and a block of
    // 16 + 96 = 112. Size 0 shares the class of size 1.
    const Case cases[] = {{0, 0, 1},      {1, 0, 1},      {2, 1, 2},      {15, 14, 15},
                          {16, 15, 16},   {17, 16, 32},   {32, 16, 32},   {33, 17, 48},
                          {100, 21, 112}, {496, 45, 496}, {497, 46, 512}, {512, 46, 512}};
    for (const Case& c : cases) {
        EXPECT_EQ(SmallObjectAllocator::SizeClass(c.size), c.sizeClass) << c.size;
        EXPECT_EQ(SmallObjectAllocator::ClassBlockSize(c.sizeClass), c.blockSize) << c.size;
    }
    // Every small size is checked both ways: its block is large enough, and the block of the class
    // below is too small.
    for (size_t size = 1; size <= SmallObjectAllocator::kMaxSmallSize; ++size) {
        const uint32_t sizeClass = SmallObjectAllocator::SizeClass(size);
        ASSERT_LT(sizeClass, SmallObjectAllocator::kClassCount);
        ASSERT_GE(SmallObjectAllocator::ClassBlockSize(sizeClass), size);
        if (sizeClass > 0) {
            ASSERT_LT(SmallObjectAllocator::ClassBlockSize(sizeClass - 1), size);
        }
    }
    SmallObjectAllocator allocator;
    for (uint32_t c = 0; c < SmallObjectAllocator::kClassCount; ++c) {
        tov::FixedSizeAllocator& pool = allocator.GetFixedSizeAllocator(c);
        EXPECT_EQ(pool.GetBlockSize(), SmallObjectAllocator::ClassBlockSize(c));
        // A chunk holds as many whole blocks as fit, but never more than 255, which is the limit
        // that very small blocks run into.
        const uint32_t perChunk = SmallObjectAllocator::kChunkSize / pool.GetBlockSize();
        EXPECT_EQ(pool.GetBlocksPerChunk(), perChunk > 255 ? 255 : perChunk);
    }
}

// Without the size-known hint a block carries a record, so the pool is the one
// of the enlarged size: 16 bytes more, or the alignment when that is larger.
TEST(SmallObjectAllocator, RecordedBlocksComeFromThePoolOfTheEnlargedSize) {
    struct Case {
        size_t size, alignment;
        int sizeClass;  // -1: the heap
    };
    // The sum picks the pool: 24 + 16 = 40 goes to the 48-byte class 17, and 24 + 64 = 88 to the
    // 96-byte class 20. 496 + 16 is exactly 512 and still pooled, while 497 + 16 and 400 + 128 go
    // to the heap. Size 0 lands in class 16 like size 1, not in the 16-byte class.
    const Case cases[] = {{1, 16, 16},  {0, 16, 16},   {24, 4, 17},   {24, 16, 17},
                          {24, 64, 20}, {496, 16, 46}, {497, 16, -1}, {400, 128, -1}};
    SmallObjectAllocator allocator;
    for (const Case& c : cases) {
        const std::vector<uint32_t> before = TakenBlocks(allocator);
        void* block = Take(allocator, c.size, c.alignment);
        ASSERT_NE(block, nullptr);
        std::vector<uint32_t> expected = before;
        // A heap block must leave every pool's count as it was, so nothing is added for it.
        if (c.sizeClass >= 0) ++expected[c.sizeClass];
        EXPECT_EQ(TakenBlocks(allocator), expected) << c.size << " aligned " << c.alignment;
        allocator.Deallocate(block, tov::KQ_MET_FREE, kUnknown);
        EXPECT_EQ(TakenBlocks(allocator), before) << c.size << " aligned " << c.alignment;
    }
}

TEST(SmallObjectAllocator, AlignmentsAreHonouredOnEveryPath) {
    SmallObjectAllocator allocator;
    struct Live {
        void* block;
        size_t size;
        uint32_t seed;
    };
    std::vector<Live> live;
    uint32_t seed = 0;
    // All blocks stay live until the last one is made, each with its own seed, so two that
    // overlapped would damage each other's pattern.
    for (size_t alignment : {1, 2, 4, 8, 16, 32, 64, 128, 256}) {
        for (size_t size : {1, 7, 8, 13, 16, 24, 100, 480, 500, 512, 600, 5000}) {
            void* block = Take(allocator, size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(IsAlignedTo(block, alignment)) << size << " aligned " << alignment;
            Fill(block, size, ++seed);
            live.push_back({block, size, seed});
        }
    }
    for (const Live& entry : live) {
        EXPECT_TRUE(Holds(entry.block, entry.size, entry.seed)) << entry.size;
        allocator.Deallocate(entry.block, tov::KQ_MET_FREE, kUnknown);
    }

    // Sized blocks are aligned as their size needs, up to 16.
    for (size_t size = 1; size <= 600; ++size) {
        void* block = Take(allocator, size, 16, kSized);
        ASSERT_NE(block, nullptr);
        // The lowest set bit of the size, which is the largest power of two that divides it: 24
        // gives 8 and 48 gives 16. Without a record the block begins at the start of its pool
        // slot, so a sized 24-byte block is expected on 8 bytes only, even though 16 was asked
        // for.
        const size_t natural = size & (~size + 1);
        EXPECT_TRUE(IsAlignedTo(block, natural < 16 ? natural : 16)) << size;
        Fill(block, size, 3);
        allocator.Deallocate(block, tov::KQ_MET_DELETE, size);
    }
    void* large = Take(allocator, 600, 64, kSized);
    // Beyond the pooled sizes a sized block may be over-aligned: 600 bytes on 64 must succeed.
    EXPECT_TRUE(IsAlignedTo(large, 64));
    allocator.Deallocate(large, tov::KQ_MET_DELETE, 600);
    // Without a record a release could not find an over-aligned pooled block.
    EXPECT_EQ(Take(allocator, 100, 32, kSized), nullptr);
    ExpectEverythingBack(allocator);
}

TEST(SmallObjectAllocator, ReallocateKeepsTheBlockWhileItFitsAndCopiesWhenItMoves) {
    // Whether the block stays where it is; a heap block growing on the heap
    // may do either, as the heap decides.
    enum Stays { kMoves, kStays, kEither };
    struct Case {
        size_t oldSize;
        bool sized;
        size_t newSize, alignment;
        Stays stays;
    };
    // A recorded block is held to the size it was taken with, so 24 to 25 moves although its slot
    // has room. A sized one stays within its class: 100 to 110 still fits the 112-byte block, but
    // 100 to 20 moves, because its release is told only the new size and finds the pool by it. A
    // recorded heap block may shrink to 100 in place, since its record goes with it.
    const Case cases[] = {
        {24, false, 10, 16, kStays},    {24, false, 24, 16, kStays},
        {24, false, 25, 16, kMoves},    {100, false, 600, 16, kMoves},
        {600, false, 100, 16, kStays},  {10, false, 40, 64, kMoves},
        {100, true, 110, 16, kStays},   {100, true, 20, 16, kMoves},
        {500, true, 600, 16, kMoves},   {600, true, 700, 16, kEither},
        {700, true, 600, 16, kStays},   {600, false, 5000, 16, kEither},
        {5000, false, 600, 16, kStays}, {600, false, 5000, 64, kMoves},
    };
    SmallObjectAllocator allocator;
    for (const Case& c : cases) {
        const uint32_t hint = c.sized ? kSized : 0;
        void* block = Take(allocator, c.oldSize, 16, hint);
        Fill(block, c.oldSize, 5);
        // The old size goes along only for sized blocks; for the others the allocator has to read
        // it from the record.
        void* moved =
            Move(allocator, block, c.newSize, c.alignment, hint, c.sized ? c.oldSize : kUnknown);
        ASSERT_NE(moved, nullptr);
        if (c.stays != kEither) {
            EXPECT_EQ(moved == block, c.stays == kStays) << c.oldSize << " to " << c.newSize;
        }
        EXPECT_TRUE(IsAlignedTo(moved, c.alignment));
        // Only the bytes that both sizes share must survive: 24 to 10 checks 10 of them, 100 to
        // 600 checks 100.
        EXPECT_TRUE(Holds(moved, c.oldSize < c.newSize ? c.oldSize : c.newSize, 5));
        // Writing the whole new size shows that all of it is usable, also the part gained by
        // growing in place.
        Fill(moved, c.newSize, 6);
        allocator.Deallocate(moved, tov::KQ_MET_FREE, c.sized ? c.newSize : kUnknown);
    }
    // A block that is large enough stays only when it has the new alignment
    // too; neighbouring 32-byte blocks cannot all be on 64 bytes.
    void* neighbours[4];
    // All four are taken before any is moved, so they are distinct live blocks at different
    // addresses.
    for (void*& block : neighbours) block = Take(allocator, 10, 16);
    for (void*& block : neighbours) {
        // The size stays at 10, so alignment alone can force a move.
        block = Move(allocator, block, 10, 64, 0, kUnknown);
        EXPECT_TRUE(IsAlignedTo(block, 64));
        allocator.Deallocate(block, tov::KQ_MET_FREE, kUnknown);
    }
    ExpectEverythingBack(allocator);
}

// Heap blocks grow and shrink through the heap's own reallocation, up to sizes
// the heap maps on their own: every byte stays, the record moves along (a
// release without the size finds it), and each step's whole block is the
// caller's (the sanitizer build would report a byte still marked).
TEST(SmallObjectAllocator, HeapBlocksChangeSizeThroughTheHeapsReallocation) {
    // The steps go up to 64 MiB, down to 700, up again and finally to 40, a size the pools serve.
    // There the two kinds part: the recorded block may keep its heap memory, while the sized one
    // is released with 40 and so must come from the pool for that size.
    const size_t steps[] = {600, 5000, size_t{1} << 20, size_t{64} << 20, 700, 100000, 40};
    SmallObjectAllocator allocator;
    for (const bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "sized" : "recorded");
        const uint32_t hint = sized ? kSized : 0;
        size_t held = steps[0];
        void* block = Take(allocator, held, 16, hint);
        ASSERT_NE(block, nullptr);
        Fill(block, held, 7);
        for (size_t i = 1; i < std::size(steps); ++i) {
            SCOPED_TRACE(steps[i]);
            void* moved = Move(allocator, block, steps[i], 16, hint, sized ? held : kUnknown);
            ASSERT_NE(moved, nullptr);
            EXPECT_TRUE(IsAlignedTo(moved, 16));
            // For growth this checks all the old bytes, for shrinking just the new size.
            EXPECT_TRUE(Holds(moved, std::min(held, steps[i]), 7));
            // Updated only after the check above, which needs the old size. The next move and the
            // final release pass this value for a sized block, so it must match the block exactly.
            held = steps[i];
            Fill(moved, held, 7);
            block = moved;
        }
        allocator.Deallocate(block, tov::KQ_MET_FREE, sized ? held : kUnknown);
    }
    ExpectEverythingBack(allocator);
}

TEST(SmallObjectAllocator, ThreadCachesServeBlocksOfFourBytesOrMoreAfterPerThreadInit) {
    SmallObjectAllocator allocator;
    // Caches hang on the thread, so a fresh one is used: it starts without any and leaves the
    // test's main thread unregistered.
    std::thread([&] {
        EXPECT_EQ(allocator.GetThreadCache(10), nullptr);
        allocator.PerThreadInit();
        for (uint32_t c = 0; c < SmallObjectAllocator::kClassCount; ++c) {
            // The 1, 2 and 3-byte classes have no cache, even after the thread has registered.
            EXPECT_EQ(allocator.GetThreadCache(c) != nullptr,
                      SmallObjectAllocator::ClassBlockSize(c) >= 4)
                << c;
        }
        // The thread's slot stays with the allocator that took it first.
        SmallObjectAllocator other;
        other.PerThreadInit();
        // The second allocator's call to register changes nothing while the slot is held, so it
        // reports no cache.
        EXPECT_EQ(other.GetThreadCache(10), nullptr);
        allocator.PerThreadShutdown();
        EXPECT_EQ(allocator.GetThreadCache(10), nullptr);
    }).join();

    // An allocator that dies with a thread's caches clears that thread's slot.
    auto* first = new SmallObjectAllocator();
    first->PerThreadInit();
    delete first;
    SmallObjectAllocator second;
    EXPECT_EQ(second.GetThreadCache(10), nullptr);
    // Registering works only when the slot is free, so the cache found next proves that deleting
    // the first allocator cleared it.
    second.PerThreadInit();
    EXPECT_NE(second.GetThreadCache(10), nullptr);
    second.PerThreadShutdown();
}

// The entry points' cached path hands out the very block Allocate would (the
// cache's top, with the same record) and falls back, changing nothing,
// wherever Allocate would leave the cache.
TEST(SmallObjectAllocator, TheCachedPathAgreesWithAllocateAndFallsBackOutsideTheCache) {
    struct Case {
        size_t size, alignment;
        uint32_t hint;
        bool cached;
    };
    // A recorded block needs 16 bytes more, so 496 still fits the largest class and 497 does not.
    // Size 0, alignments above 16 and alignments that are not a power of two, such as 12 or 0, are
    // all left to Allocate.
    const Case cases[] = {
        {24, 16, kSized, true},   {24, 16, 0, true},      {1, 1, 0, true},
        {512, 8, kSized, true},   {496, 16, 0, true},     {497, 16, 0, false},
        {513, 16, kSized, false}, {0, 16, kSized, false}, {24, 32, kSized, false},
        {24, 32, 0, false},       {24, 12, 0, false},     {24, 0, 0, false},
        {3, 16, kSized, false},  // classes below 4 bytes have no cache
    };
    SmallObjectAllocator allocator;
    std::thread([&] {
        allocator.PerThreadInit();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size << " bytes, alignment " << c.alignment
                                            << (c.hint != 0 ? ", sized" : ", recorded"));
            // The bytes the pool slot must hold, which for a recorded block include the record in
            // front.
            const size_t taken = c.hint != 0 ? c.size : c.size + SmallObjectAllocator::kRecordSize;
            const uint32_t sizeClass = SmallObjectAllocator::SizeClass(taken);
            // A cache of a few blocks, so that neither path goes to the chunks.
            void* warm[3];
            // Taken as sized blocks of the full slot size, so that they come from the same class
            // the case will use, with or without a record.
            for (void*& block : warm) block = Take(allocator, taken, 16, kSized);
            for (void* block : warm) allocator.Deallocate(block, tov::KQ_MET_DELETE, taken);
            // Stays null for heap sizes and for the classes below 4 bytes, in which case there is
            // no count to compare.
            tov::FixedSizeAllocator::Cache* cache = taken <= SmallObjectAllocator::kMaxSmallSize
                                                        ? allocator.GetThreadCache(sizeClass)
                                                        : nullptr;
            const uint32_t before = cache != nullptr ? cache->count : 0;
            // The cache is a stack, so its last entry is the next block to be handed out.
            void* top = before > 0 ? cache->blocks[before - 1] : nullptr;

            void* block = allocator.AllocateCached(c.size, c.alignment, c.hint);
            EXPECT_EQ(block != nullptr, c.cached);
            if (cache != nullptr) {
                // A hit takes exactly one block, while a refusal must leave the count alone so
                // that Allocate can still serve the request.
                EXPECT_EQ(cache->count, c.cached ? before - 1 : before);
            }
            if (block == nullptr) continue;
            // A recorded block is handed out just past its record, so its address is the cached
            // slot's plus the record size; a sized one is the slot itself.
            const size_t offset = c.hint != 0 ? 0 : SmallObjectAllocator::kRecordSize;
            EXPECT_EQ(block, static_cast<uint8_t*>(top) + offset);
            Fill(block, c.size, 5);

            // Given back by either path, it is the cache's top again.
            const size_t size = c.hint != 0 ? c.size : kUnknown;
            // The first turn releases through the cached path and then takes the block again with
            // Allocate, so the second turn can release the same block through Deallocate.
            for (bool cachedPath : {true, false}) {
                if (cachedPath) {
                    EXPECT_TRUE(allocator.DeallocateCached(block, size));
                } else {
                    allocator.Deallocate(block, tov::KQ_MET_FREE, size);
                }
                EXPECT_EQ(cache->count, before);
                // The cache holds the start of the slot, not the address the caller had, so the
                // record's offset must have been taken off again.
                EXPECT_EQ(cache->blocks[before - 1], top);
                if (cachedPath) block = Take(allocator, c.size, c.alignment, c.hint);
            }
        }
        // A full cache sends the release to the chunks through Deallocate.
        const uint32_t sizeClass = SmallObjectAllocator::SizeClass(40);
        std::vector<void*> blocks;
        // One block more than a cache can hold, as the comparison includes the capacity itself.
        for (uint32_t i = 0; i <= tov::FixedSizeAllocator::kCacheCapacity; ++i) {
            blocks.push_back(Take(allocator, 40, 16, kSized));
        }
        // The cache has to start empty, because leftovers from the takes above would fill it
        // before the loop has released its full number.
        allocator.GetFixedSizeAllocator(sizeClass).FlushAll(allocator.GetThreadCache(sizeClass));
        for (uint32_t i = 0; i < tov::FixedSizeAllocator::kCacheCapacity; ++i) {
            EXPECT_TRUE(allocator.DeallocateCached(blocks[i], 40));
        }
        // A refused release leaves the block with the caller, which is why the ordinary release
        // has to follow.
        EXPECT_FALSE(allocator.DeallocateCached(blocks.back(), 40));
        EXPECT_EQ(allocator.GetThreadCache(sizeClass)->count,
                  tov::FixedSizeAllocator::kCacheCapacity);
        allocator.Deallocate(blocks.back(), tov::KQ_MET_DELETE, 40);
        // Gives back the full cache; otherwise its blocks would still count as taken in the final
        // check.
        allocator.PerThreadShutdown();
    }).join();
    ExpectEverythingBack(allocator);
}

TEST(SmallObjectAllocator, ThreadShutdownGivesBackTheBlocksThatFlushKeeps) {
    SmallObjectAllocator allocator;
    constexpr size_t kSize = 24;
    const uint32_t sizeClass = SmallObjectAllocator::SizeClass(kSize);
    std::thread([&] {
        allocator.PerThreadInit();
        tov::FixedSizeAllocator::Cache* cache = allocator.GetThreadCache(sizeClass);
        void* blocks[3];
        for (void*& block : blocks) block = Take(allocator, kSize, 16, kSized);
        // Three takes leave 5 in the cache, so the refills fetched 8 blocks in all, more than were
        // asked for.
        EXPECT_EQ(cache->count, 5u);
        // Nothing has been released into the cache yet, and this flush returns all 5 unused blocks
        // to the chunks.
        allocator.GetFixedSizeAllocator(sizeClass).Flush(cache);
        EXPECT_EQ(cache->count, 0u);
        for (void* block : blocks) allocator.Deallocate(block, tov::KQ_MET_DELETE, kSize);
        allocator.GetFixedSizeAllocator(sizeClass).Flush(cache);
        // The same call now keeps the three blocks that were just released, and they still count
        // as taken from the pool. Only the thread's shutdown brings that count to zero.
        EXPECT_EQ(cache->count, 3u);
        EXPECT_EQ(TakenBlocks(allocator, sizeClass), 3u);
        allocator.PerThreadShutdown();
        EXPECT_EQ(TakenBlocks(allocator, sizeClass), 0u);
    }).join();
    ExpectEverythingBack(allocator);
}

// Eight threads take, check, move and release blocks of random sizes and
// alignments, and halfway hand half of their blocks to a neighbour.
TEST(SmallObjectAllocator, EightThreadsChurningRandomBlocksLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kSteps = 4000;
    SmallObjectAllocator allocator;
    // Each thread writes its own entry before the barrier and reads its neighbour's after it, so
    // the entries need no lock.
    std::vector<std::vector<TakenBlock>> handed(kThreads);
    std::barrier halfway(kThreads);
    // Threads only count what went wrong; the count is checked once after all have been joined.
    std::atomic<int> damaged{0};

    auto run = [&](int thread) {
        allocator.PerThreadInit();
        // Every thread has a fixed seed of its own, so its choices are the same on each run and
        // only the interleaving varies.
        std::mt19937 random(1000 + thread);
        std::vector<TakenBlock> live;
        auto release = [&](const TakenBlock& block) {
            if (!ReleaseTaken(allocator, block)) ++damaged;
        };
        for (int step = 0; step < kSteps; ++step) {
            // Rolls below 55 take a block, 55 to 64 move one, and the rest release one. A sized
            // block picked for a move is released instead.
            const uint32_t roll = random() % 100;
            if (live.empty() || roll < 55) {
                // Sizes run from 0 to 699, so empty, pooled and heap blocks all occur.
                const size_t size = random() % 700;
                const size_t alignment = size_t{4} << (random() % 5);
                // Sized blocks are kept to alignments of up to 16, since a sized pooled request
                // above that gets null.
                const bool sized = alignment <= 16 && random() % 2 == 0;
                TakenBlock block{Take(allocator, size, alignment, sized ? kSized : 0), size, sized,
                                 static_cast<uint32_t>(random())};
                // Sized blocks are aligned as their size needs.
                const size_t natural = size == 0 ? 1 : size & (~size + 1);
                const size_t expected = sized && natural < alignment ? natural : alignment;
                if (block.pointer == nullptr || !IsAlignedTo(block.pointer, expected)) ++damaged;
                Fill(block.pointer, size, block.seed);
                live.push_back(block);
            } else {
                const size_t index = random() % live.size();
                TakenBlock& block = live[index];
                if (roll < 65 && !block.sized) {
                    const size_t size = random() % 700;
                    if (!Holds(block.pointer, block.size, block.seed)) ++damaged;
                    block.pointer = Move(allocator, block.pointer, size, 16, 0, kUnknown);
                    // After the move the bytes common to both sizes must still carry the pattern.
                    if (!Holds(block.pointer, block.size < size ? block.size : size, block.seed)) {
                        ++damaged;
                    }
                    block.size = size;
                    // The larger part of a grown block has no pattern yet, so it is filled again
                    // with the same seed; the check at its release covers the full new size.
                    Fill(block.pointer, size, block.seed);
                } else {
                    release(block);
                    // The last entry fills the gap, which is cheap because the order of live
                    // blocks does not matter.
                    live[index] = live.back();
                    live.pop_back();
                }
            }
            if (step == kSteps / 2) {
                handed[thread].assign(live.begin() + live.size() / 2, live.end());
                // The handed half is dropped here, so each block has just one owner: of 7 live
                // blocks 3 stay and 4 are handed on. A block in both lists would be released
                // twice.
                live.resize(live.size() / 2);
                // No thread may read a neighbour's list before it is complete. Every thread has to
                // arrive here once, or the others would wait for ever.
                halfway.arrive_and_wait();
                const std::vector<TakenBlock>& mine = handed[(thread + 1) % kThreads];
                live.insert(live.end(), mine.begin(), mine.end());
            }
        }
        for (const TakenBlock& block : live) release(block);
        allocator.PerThreadShutdown();
    };
    RunOnThreads(kThreads, run);

    EXPECT_EQ(damaged.load(), 0);
    ExpectEverythingBack(allocator);
}

// Threads of several sets, one without caches, hand batches of small blocks
// round a ring without pause: each releases the blocks of another set while
// that set's threads make and give back chunks, on pages the sets share.
TEST(SmallObjectAllocator, SmallBlocksHandedRoundThreadsOfOtherSetsComeBackWhole) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 16;
    constexpr int kBatch = 3000;
    // The lock guards the list of batches, and the condition tells the one thread that owns the
    // mailbox that a batch has come.
    struct Mailbox {
        std::mutex lock;
        std::condition_variable posted;
        std::vector<std::vector<TakenBlock>> batches;
    };
    SmallObjectAllocator allocator;
    Mailbox mailboxes[kThreads];
    std::atomic<int> damaged{0};
    auto run = [&](int thread) {
        // The last thread runs without caches, on set 0.
        if (thread != kThreads - 1) allocator.PerThreadInit();
        std::mt19937 random(50 + thread);
        auto releaseAll = [&](const std::vector<TakenBlock>& batch) {
            for (const TakenBlock& block : batch) {
                if (!ReleaseTaken(allocator, block)) ++damaged;
            }
        };
        // Counts batches, not blocks. The thread before this one in the ring sends one in each
        // round, so once the number of rounds is reached no more will come.
        int received = 0;
        // Without waiting it takes whatever is there, perhaps nothing, so the ring cannot stall in
        // the middle of a round.
        auto receive = [&](bool wait) {
            Mailbox& mine = mailboxes[thread];
            std::vector<std::vector<TakenBlock>> batches;
            {
                std::unique_lock<std::mutex> hold(mine.lock);
                // The condition is tested on the list itself, so a batch posted before the wait
                // began is not missed and a spurious wake-up does no harm.
                if (wait) mine.posted.wait(hold, [&] { return !mine.batches.empty(); });
                // The whole list is swapped out under the lock and released after it, so the
                // sender is not held up while thousands of blocks are checked.
                batches.swap(mine.batches);
            }
            for (const std::vector<TakenBlock>& batch : batches) releaseAll(batch);
            received += static_cast<int>(batches.size());
        };
        for (int round = 0; round < kRounds; ++round) {
            // Sizes below 4 bytes skip the caches; records take 16 bytes more.
            std::vector<TakenBlock> batch;
            for (int i = 0; i < kBatch; ++i) {
                // Sizes are 1 to 6. Sized blocks of 1 to 3 bytes bypass the caches, and recorded
                // ones take 17 to 22 bytes and so come from the 32-byte class.
                const size_t size = 1 + random() % 6;
                const bool sized = random() % 4 != 0;
                TakenBlock block{Take(allocator, size, 16, sized ? kSized : 0), size, sized,
                                 static_cast<uint32_t>(random())};
                if (block.pointer == nullptr) {
                    ++damaged;
                    continue;
                }
                Fill(block.pointer, size, block.seed);
                batch.push_back(block);
            }
            // Half stays a round longer, so chunks of both sets stay partly taken.
            std::vector<TakenBlock> kept(batch.begin() + kBatch / 2, batch.end());
            // The first 1500 blocks go to the next thread and the other 1500 stay here, so no
            // block is in both lists.
            batch.resize(kBatch / 2);
            Mailbox& next = mailboxes[(thread + 1) % kThreads];
            {
                std::lock_guard<std::mutex> hold(next.lock);
                next.batches.push_back(std::move(batch));
            }
            // Sent after the lock is let go; one wake-up is enough, as only the mailbox's owner
            // waits on it.
            next.posted.notify_one();
            receive(false);
            releaseAll(kept);
        }
        while (received < kRounds) receive(true);
        allocator.PerThreadShutdown();
    };
    RunOnThreads(kThreads, run);

    EXPECT_EQ(damaged.load(), 0);
    ExpectEverythingBack(allocator);
}

// Threads running at once take from sets of their own; threads without
// caches take from set 0.
TEST(SmallObjectAllocator, ThreadsRunningAtOnceTakeFromSetsOfTheirOwn) {
    // One thread for every set but set 0, which is left to threads without caches.
    constexpr uint32_t kThreads = SmallObjectAllocator::kSetCount - 1;
    SmallObjectAllocator allocator;
    EXPECT_EQ(allocator.GetThreadSet(), 0u);
    std::vector<uint32_t> sets(kThreads);
    // Nobody shuts down until all have registered. Otherwise a set freed early could go to a later
    // thread, and the same number would turn up twice.
    std::barrier started(kThreads);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            allocator.PerThreadInit();
            // Each thread writes only its own element, and the list is read after the joins.
            sets[t] = allocator.GetThreadSet();
            started.arrive_and_wait();
            allocator.PerThreadShutdown();
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Which thread gets which set depends on timing, so the numbers are sorted and must then be 1,
    // 2, 3 and so on without a gap.
    std::sort(sets.begin(), sets.end());
    for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(sets[t], t + 1);
    // With every set free again, a new thread takes the first.
    std::thread([&] {
        allocator.PerThreadInit();
        EXPECT_EQ(allocator.GetThreadSet(), 1u);
        allocator.PerThreadShutdown();
    }).join();
}

// Blocks go back to the set that made them, whoever releases them and in
// whatever order, also after their maker has ended; enough of them that
// caches flush and that a set's own blocks lie far from its last release.
TEST(SmallObjectAllocator, BlocksReleasedAnywhereGoBackToTheSetThatMadeThem) {
    // The four ways differ in the releasing thread's set and in whether the maker still holds its
    // own: the maker itself, a thread on another set, a thread on set 0 without caches, and a
    // later thread that was given the maker's set.
    enum class Releaser { Maker, OtherSetWhileMakerRuns, NoCachesAfterMakerEnded, HeirOfMakersSet };
    struct Kind {
        size_t size;
        bool sized;
        int count;
    };
    // 512-byte blocks fill 20 chunks; 2-byte blocks have no cache; 600 bytes
    // come from the heap.
    const Kind kinds[] = {{24, true, 600},   {24, false, 600}, {512, true, 1000},
                          {300, false, 300}, {2, true, 300},   {600, false, 50}};
    // Adds up to 2800. The 50 blocks of 600 bytes are left out, as no pool counts them.
    constexpr uint32_t kPooled = 600 + 600 + 1000 + 300 + 300;
    for (Releaser releaser : {Releaser::Maker, Releaser::OtherSetWhileMakerRuns,
                              Releaser::NoCachesAfterMakerEnded, Releaser::HeirOfMakersSet}) {
        SCOPED_TRACE(static_cast<int>(releaser));
        SmallObjectAllocator allocator;
        std::vector<TakenBlock> blocks;
        std::mt19937 random(11);
        auto make = [&] {
            uint32_t seed = 0;
            for (const Kind& kind : kinds) {
                for (int i = 0; i < kind.count; ++i) {
                    void* pointer = Take(allocator, kind.size, 16, kind.sized ? kSized : 0);
                    // An assertion in a lambda leaves only the lambda, so the steps after it still
                    // run.
                    ASSERT_NE(pointer, nullptr);
                    Fill(pointer, kind.size, ++seed);
                    blocks.push_back({pointer, kind.size, kind.sized, seed});
                }
            }
            // Shuffled across sizes and chunks, so that releases do not follow the order in which
            // the blocks were made.
            std::shuffle(blocks.begin(), blocks.end(), random);
        };
        auto release = [&] {
            for (const TakenBlock& block : blocks) {
                EXPECT_TRUE(ReleaseTaken(allocator, block)) << block.size;
            }
        };
        // Adds up all classes of one set, which shows whose pools the blocks still belong to.
        auto takenFrom = [&](uint32_t set) {
            uint32_t taken = 0;
            for (uint32_t c = 0; c < SmallObjectAllocator::kClassCount; ++c) {
                taken += TakenBlocks(allocator.GetFixedSizeAllocator(c, set));
            }
            return taken;
        };
        // Releases on a thread of its own, with caches or without.
        auto releaseOnThread = [&](bool caches, auto checkSet) {
            std::thread([&] {
                if (caches) allocator.PerThreadInit();
                // Checked before anything is released, so that the case is known to test the set
                // it is meant to.
                checkSet(allocator.GetThreadSet());
                release();
                allocator.PerThreadShutdown();
            }).join();
        };
        uint32_t makerSet = 0;
        std::thread maker([&] {
            allocator.PerThreadInit();
            makerSet = allocator.GetThreadSet();
            make();
            if (releaser == Releaser::Maker) release();
            if (releaser == Releaser::OtherSetWhileMakerRuns) {
                // The maker still holds its set, so a newly registered thread must have been given
                // another.
                releaseOnThread(true, [&](uint32_t set) { EXPECT_NE(set, makerSet); });
            }
            allocator.PerThreadShutdown();
        });
        maker.join();
        if (releaser == Releaser::NoCachesAfterMakerEnded ||
            releaser == Releaser::HeirOfMakersSet) {
            // Shutting down gave back the maker's unused cached blocks, so exactly the 2800 live
            // ones are left, and they stay with its set after it has ended.
            EXPECT_EQ(takenFrom(makerSet), kPooled);
            const bool heir = releaser == Releaser::HeirOfMakersSet;
            // With the maker gone its set is the first free one, so the registered thread inherits
            // it; the other stays on set 0.
            releaseOnThread(heir, [&](uint32_t set) { EXPECT_EQ(set, heir ? makerSet : 0u); });
        }
        ExpectEverythingBack(allocator);
    }
}

// Every compiler's sanitizer build must poison: otherwise the misuse tests
// below skip themselves and nothing says so.
TEST(SmallObjectAllocator, SanitizerBuildsPoisonPooledMemory) {
#if defined(FV_SANITIZE)
    EXPECT_TRUE(tov::kMemoryPoisoning);
#else
    GTEST_SKIP() << "not a sanitizer build";
#endif
}

// Pooled memory is invisible to the sanitizer's heap checks unless the pool
// poisons it; each misuse here must still be reported.
TEST(SmallObjectAllocatorDeathTest, MisuseOfPooledBlocksIsReported) {
    if (!tov::kMemoryPoisoning) GTEST_SKIP() << "needs AddressSanitizer";
    // In this style the child starts the test program anew instead of carrying on from a fork,
    // which suits a program that has run threads before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*misuse)(SmallObjectAllocator&);
    };
    // The writes go through volatile pointers, because the compiler could otherwise drop a store
    // that nothing reads. Lambdas without captures turn into the plain function pointers the table
    // holds.
    const Case cases[] = {
        {"write past a 24-byte block",
         [](SmallObjectAllocator& a) { static_cast<volatile uint8_t*>(Take(a, 24, 16))[24] = 1; }},
        {"write past a sized 24-byte block",
         [](SmallObjectAllocator& a) {
             // Byte 24 lies inside the 32-byte slot, so only the marking of the unused tail can
             // reveal this write.
             static_cast<volatile uint8_t*>(Take(a, 24, 16, kSized))[24] = 1;
         }},
        {"write into the size record",
         [](SmallObjectAllocator& a) { static_cast<volatile uint8_t*>(Take(a, 24, 16))[-1] = 1; }},
        {"write into a released block",
         [](SmallObjectAllocator& a) {
             auto* block = static_cast<volatile uint8_t*>(Take(a, 24, 16, kSized));
             a.Deallocate(const_cast<uint8_t*>(block), tov::KQ_MET_DELETE, 24);
             block[0] = 1;
         }},
        {"write into a cached block",
         [](SmallObjectAllocator& a) {
             // Registering gives the thread a cache, so the release leaves the block there instead
             // of in its chunk; it must be marked there too.
             a.PerThreadInit();
             auto* block = static_cast<volatile uint8_t*>(Take(a, 40, 16, kSized));
             a.Deallocate(const_cast<uint8_t*>(block), tov::KQ_MET_DELETE, 40);
             block[8] = 1;
         }},
        {"release a block twice",
         [](SmallObjectAllocator& a) {
             // Released without a size, so the second release depends on the record of a block
             // that has already been given back.
             void* block = Take(a, 24, 16);
             a.Deallocate(block, tov::KQ_MET_FREE, kUnknown);
             a.Deallocate(block, tov::KQ_MET_FREE, kUnknown);
         }},
        {"write past a block shrunk in place",
         [](SmallObjectAllocator& a) {
             // Shrinking from 24 to 10 keeps the block in place, so byte 10 was the caller's a
             // moment ago and has to be marked by the shrink itself.
             void* block = Move(a, Take(a, 24, 16), 10, 16, 0, kUnknown);
             static_cast<volatile uint8_t*>(block)[10] = 1;
         }},
    };
    for (const Case& c : cases) {
        // Every case runs in its own child with a new allocator. Dying is not enough: the child's
        // error output must name the sanitizer, so a plain crash does not pass.
        EXPECT_DEATH(
            {
                SmallObjectAllocator allocator;
                c.misuse(allocator);
            },
            "AddressSanitizer")
            << c.name;
    }
}

}  // namespace
