// The allocation entry points, the standard-library allocator over them and
// the memory manager's life from first use to shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tov/Memory/ExternalMemAllocator.h"
#include "tov/Memory/Memory.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Memory/Poison.h"
#include "tov/Memory/SmallObjectAllocator.h"

namespace {

using tov::MemoryManager;

// The process allocator when it is the pooled one (not in system-heap builds).
tov::SmallObjectAllocator* ProcessPools() {
    // The cast gives null when the process allocator is of another type, so callers test the
    // result and leave out the pool checks.
    return dynamic_cast<tov::SmallObjectAllocator*>(MemoryManager::Get()->GetAllocator());
}

// Blocks taken from the pools of the process allocator, all classes together.
long PooledBlocksTaken() {
    // Blocks waiting in a thread's cache have left their chunks and count as taken here. The tests
    // compare this number before and after on a thread that sets up no cache of its own, where a
    // released block goes straight back.
    tov::SmallObjectAllocator* pools = ProcessPools();
    // Without pools the count stays 0, so the before-and-after comparisons still hold but prove
    // nothing.
    if (pools == nullptr) return 0;
    long taken = 0;
    for (uint32_t c = 0; c < tov::SmallObjectAllocator::kClassCount; ++c) {
        for (uint32_t set = 0; set < tov::SmallObjectAllocator::kSetCount; ++set) {
            tov::FixedSizeAllocator& pool = pools->GetFixedSizeAllocator(c, set);
            // A pool with 2 chunks of 50 blocks and 97 available adds 100 - 97 = 3. Chunks made or
            // freed between two counts change both terms alike, so only blocks held matter.
            taken +=
                pool.GetChunkCount() * pool.GetBlocksPerChunk() - pool.GetAvailableBlockCount();
        }
    }
    return taken;
}

// The alignment must not be zero, as it is the divisor; 1 accepts every address.
bool AlignedTo(const void* block, size_t alignment) {
    return reinterpret_cast<uintptr_t>(block) % alignment == 0;
}

// Non-null, so a release of it is not a release of null. The tests pass it only after a shutdown,
// when a release must return without looking at the address.
void* const kNeverAllocated = reinterpret_cast<void*>(uintptr_t{0x1000});

TEST(CreateAllocator, BuildsThePooledAllocatorUnlessTheSystemHeapIsChosen) {
    tov::IAllocator* allocator = tov::CreateAllocator();
    ASSERT_NE(allocator, nullptr);
#if defined(FV_SYSTEM_HEAP)
    EXPECT_EQ(dynamic_cast<tov::SmallObjectAllocator*>(allocator), nullptr);
    EXPECT_NE(dynamic_cast<tov::ExternalMemAllocator*>(allocator), nullptr);
#else
    EXPECT_NE(dynamic_cast<tov::SmallObjectAllocator*>(allocator), nullptr);
#endif
    // The test owns the allocator it asked for and deletes it through the interface pointer.
    delete allocator;
}

// The pool sets' chunk sources enter every block their Allocate hands out in
// the owners' table and take it out in Deallocate. The chunk tables they also
// give move by reallocation: were the heap's reallocation to call back into
// Allocate, a table would be entered as a chunk and stay entered after realloc
// freed it, and a chunk of another set later made at that address would lose
// the blocks released to it.
TEST(ExternalMemAllocator, ReallocationNeverCallsBackIntoADerivedAllocate) {
    // Counts the calls that arrive through virtual dispatch. The qualified call to the base skips
    // dispatch, so forwarding does not come back here and count twice.
    struct Registering : tov::ExternalMemAllocator {
        void* Allocate(size_t& size, size_t& alignment, uint32_t hint, tov::MemoryEventKind kind,
                       const char* file, int line, const char* function) override {
            ++allocations;
            return ExternalMemAllocator::Allocate(size, alignment, hint, kind, file, line,
                                                  function);
        }
        int allocations = 0;
    };
    Registering heap;
    for (size_t alignment : {size_t{16}, size_t{64}}) {
        // Size and alignment are passed as variables because the allocator's interface takes them
        // by reference and may change them; both are set again before the second call for that
        // reason.
        size_t size = 100;
        size_t align = alignment;
        void* block = heap.Reallocate(nullptr, size, align, 0, tov::KQ_MET_ALIGNEDREALLOC, 0,
                                      nullptr, -1, nullptr);
        ASSERT_NE(block, nullptr);
        std::memset(block, 7, 100);
        // Growing from 100 to 100000 bytes makes a move likely, though the checks hold for a block
        // grown in place too.
        size = 100000;
        align = alignment;
        block = heap.Reallocate(block, size, align, 0, tov::KQ_MET_ALIGNEDREALLOC, 100, nullptr,
                                -1, nullptr);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AlignedTo(block, alignment));
        // Byte 99 is the last of the old 100 bytes, so a copy cut short would show here.
        EXPECT_EQ(static_cast<uint8_t*>(block)[99], 7);
        heap.Deallocate(block, tov::KQ_MET_ALIGNEDFREE, 0);
    }
    EXPECT_EQ(heap.allocations, 0);
}

TEST(EntryPoints, ZeroSizeRequestsGetOneWritableByte) {
    struct Case {
        const char* name;
        void* (*take)();
        void (*give)(void*);
        size_t alignment;
    };
    // Each row pairs an allocation with the release that fits it, since a block taken with a known
    // size is given back with that size. The last number is the alignment expected: 16 from the
    // unsized calls, the requested one from the aligned calls, and just 1 where the caller states
    // a size of zero.
    const Case cases[] = {
        {"New", [] { return tov::New(0); }, [](void* p) { tov::Delete(p, 0); }, 1},
        {"NewArray", [] { return tov::NewArray(0); }, [](void* p) { tov::DeleteArray(p); }, 16},
        {"Malloc", [] { return tov::Malloc(0); }, [](void* p) { tov::Free(p); }, 16},
        {"sized Malloc", [] { return tov::Malloc(0, tov::kMemHintSizeKnown); },
         [](void* p) { tov::Free(p, 0); }, 1},
        {"AlignedMalloc", [] { return tov::AlignedMalloc(0, 64); },
         [](void* p) { tov::AlignedFree(p); }, 64},
        {"Realloc of null", [] { return tov::Realloc(nullptr, 0); }, [](void* p) { tov::Free(p); },
         16},
        {"AlignedRealloc of null", [] { return tov::AlignedRealloc(nullptr, 0, 32); },
         [](void* p) { tov::AlignedFree(p); }, 32},
    };
    const long before = PooledBlocksTaken();
    for (const Case& c : cases) {
        void* block = c.take();
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_TRUE(AlignedTo(block, c.alignment)) << c.name;
        // The volatile write cannot be optimised away, so a sanitizer build would report a byte
        // that was left poisoned.
        static_cast<volatile uint8_t*>(block)[0] = 0x5A;
        c.give(block);
        EXPECT_EQ(PooledBlocksTaken(), before) << c.name << " gave its block back";
    }
    // Zero-sized sized blocks come from the 1-byte pool.
    if (tov::SmallObjectAllocator* pools = ProcessPools()) {
        tov::FixedSizeAllocator& oneByte = pools->GetFixedSizeAllocator(0);
        void* block = tov::New(0);
        // Read after the allocation, because that may have made a new chunk and raised the count;
        // the difference is then the release alone.
        const uint32_t available = oneByte.GetAvailableBlockCount();
        tov::Delete(block, 0);
        EXPECT_EQ(oneByte.GetAvailableBlockCount(), available + 1);
    }
}

TEST(EntryPoints, ReallocationKeepsContentsAndFreesAtSizeZero) {
    // The sizes both grow and shrink, with small and large steps, so contents are carried over in
    // both directions.
    const size_t sizes[] = {10, 100, 1000, 20, 513, 5, 512};
    for (size_t alignment : {size_t{0}, size_t{64}}) {
        const long before = PooledBlocksTaken();
        void* block = nullptr;
        size_t previous = 0;
        for (size_t size : sizes) {
            block = alignment == 0 ? tov::Realloc(block, size)
                                   : tov::AlignedRealloc(block, size, alignment);
            ASSERT_NE(block, nullptr);
            // Alignment 0 stands for the plain Realloc, which is held to 16 bytes.
            EXPECT_TRUE(AlignedTo(block, alignment == 0 ? 16 : alignment));
            auto* bytes = static_cast<uint8_t*>(block);
            // Only the smaller of the two sizes survives a reallocation. After 10 bytes grow to
            // 100, bytes 0 to 9 must still read 10 to 19; after 1000 shrink to 20, bytes 0 to 19
            // must read 232 to 251, as 1000 wraps to 232 in a byte.
            for (size_t i = 0; i < previous && i < size; ++i) {
                ASSERT_EQ(bytes[i], static_cast<uint8_t>(previous + i)) << size;
            }
            for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(size + i);
            previous = size;
        }
        // Size zero releases the block and returns null, so nothing is freed afterwards and the
        // count below must already be back.
        EXPECT_EQ(alignment == 0 ? tov::Realloc(block, 0) : tov::AlignedRealloc(block, 0, 64),
                  nullptr);
        EXPECT_EQ(PooledBlocksTaken(), before);
    }
}

TEST(StdAllocator, ContainersOfEveryAlignmentGetAlignedStorage) {
    struct alignas(64) Wide {
        uint8_t bytes[64];
    };
    const long before = PooledBlocksTaken();
    {
        std::vector<Wide, tov::StdAllocator<Wide>> wide(3);
        std::vector<char, tov::StdAllocator<char>> text;
        std::vector<double, tov::StdAllocator<double>> numbers;
        // Three hundred appends make the vectors outgrow their storage several times, and the
        // alignment is checked after each step. The wide vector gains an element at 0, 50 and so
        // on to 250, ending with nine.
        for (int i = 0; i < 300; ++i) {
            text.push_back(static_cast<char>(i));
            numbers.push_back(i);
            if (i % 50 == 0) wide.emplace_back();
            ASSERT_TRUE(AlignedTo(wide.data(), 64));
            ASSERT_TRUE(AlignedTo(numbers.data(), alignof(double)));
        }
        for (int i = 0; i < 300; ++i) ASSERT_EQ(text[i], static_cast<char>(i));
    }
    // The inner scope has destroyed the vectors by now, so their storage must be back in the
    // pools.
    EXPECT_EQ(PooledBlocksTaken(), before);
}

TEST(EntryPoints, ThreadsWithCachesGiveEveryBlockBackAtThreadShutdown) {
    const long before = PooledBlocksTaken();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop changes it while earlier threads
        // still run.
        threads.emplace_back([t] {
            MemoryManager::PerThreadInit();
            std::vector<void*> kept;
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 0 to 599 and differ between threads at the same step: step 20
                // asks for 740 % 600 = 140 bytes in thread 0 and 151 in thread 1.
                const size_t size = static_cast<size_t>((i * 37 + t * 11) % 600);
                void* sized = tov::New(size);
                void* unsized = tov::Malloc(size);
                void* array = tov::NewArray(size);
                std::memset(sized, 1, size);
                std::memset(unsized, 2, size);
                std::memset(array, 3, size);
                tov::Delete(sized, size);
                tov::DeleteArray(array);
                // A few stay out for a while, so the caches fill and spill.
                kept.push_back(unsized);
                if (kept.size() == 40) {
                    for (void* block : kept) tov::Free(block);
                    kept.clear();
                }
            }
            // With 2000 steps and batches of 40 the list is empty here; the loop matters once
            // either number changes.
            for (void* block : kept) tov::Free(block);
            MemoryManager::PerThreadShutdown();
        });
    }
    // Counting has to wait for the joins, as a running thread still holds blocks and its cache
    // counts as taken until PerThreadShutdown.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(PooledBlocksTaken(), before);
}

// The manager is process-wide, so its life is checked in child processes that
// start from nothing. A static built by an allocation before the test body
// would make Init and Shutdown no-ops and fail the first check (exit code 2).
class MemoryManagerDeathTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test program again for the child instead of only forking, so
    // the child does not inherit a manager that earlier tests have used.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MemoryManagerDeathTest, ReleasesAfterShutdownNeverReachAnAllocator) {
    // A failed expectation inside the child would not reach the parent, so each check leaves with
    // its own exit code. A crash fails the test as well, since only a normal exit with code 0 is
    // accepted.
    EXPECT_EXIT(
        {
            MemoryManager::Init();
            MemoryManager::PerThreadInit();
            void* malloced = tov::Malloc(24);
            void* newed = tov::New(40);
            void* array = tov::NewArray(1000);
            void* aligned = tov::AlignedMalloc(64, 64);
            void* large = tov::Malloc(4096);
            // The thread's caches die with the allocator.
            MemoryManager::Shutdown();
            if (!MemoryManager::IsShutDown()) _exit(2);

            tov::Free(malloced);
            tov::Delete(newed, 40);
            tov::DeleteArray(array);
            tov::AlignedFree(aligned, 64);
            if (tov::Realloc(large, 0) != nullptr) _exit(3);
            if (tov::AlignedRealloc(aligned, 0, 64) != nullptr) _exit(3);
            MemoryManager::PerThreadShutdown();
            // Reaching any allocator with these would crash.
            tov::Free(kNeverAllocated);
            tov::AlignedFree(kNeverAllocated, 100);
            tov::Delete(kNeverAllocated, 4096);
            tov::Delete(kNeverAllocated, tov::kUnknownSize);
            tov::DeleteArray(kNeverAllocated);

            // A second start-up gets a fresh allocator that releases again.
            MemoryManager::Init();
            if (MemoryManager::IsShutDown()) _exit(4);
            MemoryManager::PerThreadInit();
            if (tov::SmallObjectAllocator* pools = ProcessPools()) {
                // The thread had a cache in the dead allocator; a new PerThreadInit must give it
                // one in the new allocator.
                if (pools->GetThreadCache(20) == nullptr) _exit(5);
            }
            void* block = tov::Malloc(8);
            tov::Free(block);
            MemoryManager::PerThreadShutdown();
            MemoryManager::Shutdown();
            // Leaked blocks of the dead allocator must not fail the leak check.
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerDeathTest, AnAllocationAfterShutdownStillIgnoresOldBlocks) {
    // Exit code 4 guards the main point: the late allocation must succeed, yet IsShutDown must
    // stay true, and the old blocks released after it must still be ignored.
    EXPECT_EXIT(
        {
            MemoryManager::Init();
            void* unsized = tov::Malloc(24);
            void* sized = tov::New(24);
            MemoryManager::Shutdown();
            if (!MemoryManager::IsShutDown()) _exit(2);

            // An exit-time destructor that allocates builds the static manager.
            void* fresh = tov::Malloc(32);
            if (fresh == nullptr) _exit(3);
            std::memset(fresh, 1, 32);
            if (!MemoryManager::IsShutDown()) _exit(4);
            tov::Free(unsized);
            tov::Delete(sized, 24);
            tov::Free(kNeverAllocated);
            tov::DeleteArray(kNeverAllocated);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerDeathTest, AStaticBuiltBeforeStartUpStaysTheManager) {
    // Get before Init builds the static manager. Init must then leave it in place, and Shutdown
    // must neither replace it nor mark it shut down, so allocation goes on working after both.
    EXPECT_EXIT(
        {
            MemoryManager* early = MemoryManager::Get();
            MemoryManager::Init();
            if (MemoryManager::Get() != early) _exit(2);
            MemoryManager::Shutdown();
            if (MemoryManager::IsShutDown() || MemoryManager::Get() != early) _exit(3);
            void* block = tov::Malloc(10);
            tov::Free(block);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EntryPointsDeathTest, ABlockReleasedByReallocToZeroIsReported) {
    // Without poisoning, the write to the released block would go unnoticed and the child would
    // not die.
    if (!tov::kMemoryPoisoning) GTEST_SKIP() << "needs AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pointer is volatile so that the write after the release is really made; the report must
    // name the sanitizer, so a death for another reason does not pass.
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile uint8_t*>(tov::Malloc(24));
            tov::Realloc(const_cast<uint8_t*>(block), 0);
            block[0] = 1;
        },
        "AddressSanitizer");
}

}  // namespace
