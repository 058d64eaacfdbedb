// The fixed-size allocator: chunks, the empty-chunk rule, caches and failures
// of its backing allocator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "BackingAllocator.h"
#include "tov/Memory/FixedSizeAllocator.h"
#include "tov/Memory/Poison.h"

namespace {

using tov::FixedSizeAllocator;
using Cache = FixedSizeAllocator::Cache;

struct Pool {
    Pool(uint32_t blockSize, uint32_t chunkSize) { pool.Init(&backing, blockSize, chunkSize); }
    // Blocks come back poisoned in sanitizer builds; the test is their user.
    uint8_t* Take(Cache* cache = nullptr) {
        auto* block = static_cast<uint8_t*>(pool.Allocate(cache));
        if (block != nullptr) tov::UnpoisonMemory(block, pool.GetBlockSize());
        return block;
    }
    uint32_t Taken() { return pool.GetChunkCount() * pool.GetBlocksPerChunk() - Available(); }
    uint32_t Available() { return pool.GetAvailableBlockCount(); }

    fvtest::BackingAllocator backing;
    FixedSizeAllocator pool;
};

Cache EmptyCache() {
    Cache cache;
    cache.count = 0;
    return cache;
}

TEST(FixedSizeAllocator, ChunksHoldChunkSizeOverBlockSizeBlocksAtMost255) {
    struct Case {
        uint32_t blockSize, chunkSize, blocksPerChunk;
    };
    const Case cases[] = {{1, 25600, 255},  {100, 25600, 255}, {112, 25600, 228},
                          {512, 25600, 50}, {48, 100, 2},      {64, 64, 1}};
    for (const Case& c : cases) {
        Pool pool(c.blockSize, c.chunkSize);
        EXPECT_EQ(pool.pool.GetBlocksPerChunk(), c.blocksPerChunk) << c.blockSize;
        // Every block of a chunk is handed out once before a second chunk exists.
        std::set<uint8_t*> blocks;
        for (uint32_t i = 0; i < c.blocksPerChunk; ++i) blocks.insert(pool.Take());
        EXPECT_EQ(blocks.size(), c.blocksPerChunk);
        EXPECT_EQ(pool.pool.GetChunkCount(), 1u);
        EXPECT_EQ(*blocks.rbegin() - *blocks.begin(), (c.blocksPerChunk - 1) * c.blockSize);
        for (uint8_t* block : blocks) pool.pool.Deallocate(block, nullptr);
    }
}

TEST(FixedSizeAllocator, AllocationPrefersTheChunkAtTheLowestAddress) {
    Pool pool(64, 256);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(pool.Take());
    ASSERT_EQ(pool.pool.GetChunkCount(), 2u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(blocks[i], blocks[0] + 64 * i);

    // A release below the chunk being filled moves allocation down to it.
    pool.pool.Deallocate(blocks[2], nullptr);
    const bool firstIsLower = blocks[0] < blocks[4];
    EXPECT_EQ(pool.Take(), firstIsLower ? blocks[2] : blocks[4] + 64);

    // With every chunk full but for one block each, the blocks come back in
    // the order of their chunks' addresses.
    Pool three(64, 256);
    std::vector<uint8_t*> filled;
    for (int i = 0; i < 12; ++i) filled.push_back(three.Take());
    ASSERT_EQ(three.pool.GetChunkCount(), 3u);
    std::vector<uint8_t*> freed = {filled[1], filled[5], filled[9]};
    for (uint8_t* block : freed) three.pool.Deallocate(block, nullptr);
    std::sort(freed.begin(), freed.end());
    for (uint8_t* expected : freed) EXPECT_EQ(three.Take(), expected);
}

TEST(FixedSizeAllocator, WithinAChunkTheLastReleasedBlockGoesOutFirst) {
    Pool pool(32, 32 * 16);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 10; ++i) blocks.push_back(pool.Take());
    for (int i : {3, 7, 1, 8}) pool.pool.Deallocate(blocks[i], nullptr);
    for (int i : {8, 1, 7, 3}) EXPECT_EQ(pool.Take(), blocks[i]) << i;
    // Then the blocks the chunk never handed out, in address order.
    EXPECT_EQ(pool.Take(), blocks[9] + 32);
    for (uint8_t* block : blocks) pool.pool.Deallocate(block, nullptr);
}

TEST(FixedSizeAllocator, ReleasingEveryBlockKeepsExactlyOneEmptyChunk) {
    constexpr uint32_t kPerChunk = 5;
    constexpr uint32_t kChunks = 4;
    enum Order { kForward, kReverse, kShuffled1, kShuffled2, kAcrossChunks };
    for (Order order : {kForward, kReverse, kShuffled1, kShuffled2, kAcrossChunks}) {
        Pool pool(32, 32 * kPerChunk);
        std::vector<uint8_t*> blocks;
        for (uint32_t i = 0; i < kPerChunk * kChunks; ++i) blocks.push_back(pool.Take());
        ASSERT_EQ(pool.pool.GetChunkCount(), kChunks);

        std::vector<size_t> indexes(blocks.size());
        for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
        if (order == kReverse) std::reverse(indexes.begin(), indexes.end());
        if (order == kShuffled1 || order == kShuffled2) {
            std::shuffle(indexes.begin(), indexes.end(), std::mt19937(order));
        }
        if (order == kAcrossChunks) {
            for (size_t i = 0; i < indexes.size(); ++i) {
                indexes[i] = (i % kChunks) * kPerChunk + i / kChunks;
            }
        }

        // Chunks never move their blocks, so block i lives in chunk i / kPerChunk.
        std::vector<uint32_t> liveInChunk(kChunks, kPerChunk);
        for (size_t index : indexes) {
            pool.pool.Deallocate(blocks[index], nullptr);
            --liveInChunk[index / kPerChunk];
            uint32_t usedChunks = 0;
            for (uint32_t live : liveInChunk) usedChunks += live > 0 ? 1 : 0;
            ASSERT_LE(pool.pool.GetChunkCount(), usedChunks + 1) << "order " << order;
        }
        EXPECT_EQ(pool.pool.GetChunkCount(), 1u) << "order " << order;
        EXPECT_EQ(pool.Available(), kPerChunk);
        EXPECT_EQ(pool.backing.liveBlocks, 2) << "one chunk and the table";

        // The kept chunk serves again before a new one is made.
        std::set<uint8_t*> again;
        for (uint32_t i = 0; i < kPerChunk * 2; ++i) again.insert(pool.Take());
        EXPECT_EQ(again.size(), kPerChunk * 2);
        EXPECT_EQ(pool.pool.GetChunkCount(), 2u);
        for (uint8_t* block : again) pool.pool.Deallocate(block, nullptr);
    }
}

// Random takes and releases, with and without a cache: no block is handed out
// twice, contents survive, and everything comes back at the end.
TEST(FixedSizeAllocator, RandomChurnKeepsBlocksDistinctAndContentsIntact) {
    for (bool withCache : {false, true}) {
        Pool pool(24, 24 * 7);
        Cache cache = EmptyCache();
        Cache* useCache = withCache ? &cache : nullptr;
        std::mt19937 random(withCache ? 11 : 7);
        std::map<uint8_t*, uint8_t> live;
        uint8_t next = 1;
        for (int step = 0; step < 5000; ++step) {
            const bool take = live.empty() || random() % 100 < (step < 2500 ? 60 : 40);
            if (take) {
                uint8_t* block = pool.Take(useCache);
                ASSERT_NE(block, nullptr);
                ASSERT_TRUE(live.emplace(block, next).second) << "block handed out twice";
                std::memset(block, next++, 24);
            } else {
                auto it = live.begin();
                std::advance(it, random() % live.size());
                for (int i = 0; i < 24; ++i) ASSERT_EQ(it->first[i], it->second);
                pool.pool.Deallocate(it->first, useCache);
                live.erase(it);
            }
            if (step == 1000) {
                ASSERT_TRUE(pool.pool.Reserve(512));
            }
            ASSERT_TRUE(pool.pool.VerifyFreeChunkCount()) << step;
        }
        for (auto& [block, value] : live) pool.pool.Deallocate(block, useCache);
        pool.pool.FlushAll(useCache);
        EXPECT_EQ(pool.pool.GetChunkCount(), 1u);
        EXPECT_EQ(pool.Taken(), 0u);
    }
}

// Every block of a chunk goes back to its own place, whatever its size, and
// an address one byte into a block is refused: the index of a block is found
// without a division for the sizes the program uses.
TEST(FixedSizeAllocator, EveryBlockSizeFindsItsBlocksAndRefusesOffGridAddresses) {
    std::vector<uint32_t> sizes;
    for (uint32_t size = 1; size <= 600; ++size) sizes.push_back(size);
    for (uint32_t size : {4095u, 4096u, 4097u, 65535u, 65536u, 100003u}) sizes.push_back(size);
    for (uint32_t size : sizes) {
        // The most blocks a chunk can hold (the widest offsets), but for two
        // sizes a few.
        const uint32_t perChunk = size == 4096 || size == 65536 ? 3 : 255;
        Pool pool(size, size * perChunk);
        std::vector<uint8_t*> blocks;
        for (uint32_t i = 0; i < perChunk; ++i) blocks.push_back(pool.Take());
        for (uint8_t* block : blocks) {
            if (size > 1) pool.pool.Deallocate(block + 1, nullptr);
        }
        ASSERT_EQ(pool.Taken(), perChunk) << size;
        std::reverse(blocks.begin(), blocks.end());
        for (uint8_t* block : blocks) pool.pool.Deallocate(block, nullptr);
        ASSERT_EQ(pool.Taken(), 0u) << size;
        // Released last, the first block is handed out first again.
        EXPECT_EQ(pool.Take(), blocks.back()) << size;
    }
}

// Allocation prefers the chunk at the lowest address: both pools take
// their chunks from arenas laid out alike, lowest free slot first.
struct SlotBacking : fvtest::BackingAllocator {
    static constexpr size_t kSlotSize = 40 * 7;
    static constexpr size_t kSlots = 64;
    alignas(16) uint8_t arena[kSlots * kSlotSize];
    bool used[kSlots] = {};
    void* Allocate(size_t& size, size_t& alignment, uint32_t hint, tov::MemoryEventKind kind,
                   const char* file, int line, const char* function) override {
        // Chunks only: a table may be as large as a slot.
        if (size != kSlotSize || std::strcmp(function, "tov::FixedSizeAllocator::Chunk::Init") != 0) {
            return BackingAllocator::Allocate(size, alignment, hint, kind, file, line, function);
        }
        for (size_t i = 0; i < kSlots; ++i) {
            if (used[i]) continue;
            used[i] = true;
            return arena + i * kSlotSize;
        }
        return nullptr;
    }
    void Deallocate(void* pointer, tov::MemoryEventKind kind, size_t size) override {
        auto* block = static_cast<uint8_t*>(pointer);
        if (block >= arena && block < arena + sizeof(arena)) {
            used[(block - arena) / kSlotSize] = false;
        } else {
            BackingAllocator::Deallocate(pointer, kind, size);
        }
    }
};
struct ArenaPool {
    ArenaPool() { pool.Init(&backing, 40, SlotBacking::kSlotSize); }
    uint8_t* Take() {
        auto* block = static_cast<uint8_t*>(pool.Allocate(nullptr));
        if (block != nullptr) tov::UnpoisonMemory(block, 40);
        return block;
    }
    uint32_t Taken() {
        return pool.GetChunkCount() * pool.GetBlocksPerChunk() - pool.GetAvailableBlockCount();
    }
    SlotBacking backing;
    FixedSizeAllocator pool;
};

// A cache gives its blocks back as the same releases one at a time would:
// the same refusals, the same chunks kept and freed, and afterwards the same
// blocks handed out in the same order.
TEST(FixedSizeAllocator, CachedReleasesMatchReleasesOneAtATime) {
    constexpr int kBlocks = 300;
    // In order and backwards (long runs of one chunk's blocks) and shuffled.
    for (uint32_t seed : {0u, 1u, 2u, 3u}) {
        ArenaPool single;
        ArenaPool cached;
        std::vector<uint8_t*> singleBlocks;
        std::vector<uint8_t*> cachedBlocks;
        for (int i = 0; i < kBlocks; ++i) {
            singleBlocks.push_back(single.Take());
            cachedBlocks.push_back(cached.Take());
        }
        // Addresses off the block grid among the releases.
        std::mt19937 random(seed);
        std::vector<int> order;
        for (int i = 0; i < kBlocks; ++i) order.push_back(i);
        if (seed == 1) std::reverse(order.begin(), order.end());
        if (seed >= 2) std::shuffle(order.begin(), order.end(), random);
        for (int i = 0; i < 40; ++i) {
            order.insert(order.begin() + random() % order.size(), -1 - (random() % kBlocks));
        }
        auto address = [](const std::vector<uint8_t*>& blocks, int index) {
            return index >= 0 ? blocks[index] : blocks[-1 - index] + 3;
        };
        // What the cache holds, to release the same blocks in the same order
        // one at a time: a full cache gives its 32 newest back, newest first.
        Cache cache = EmptyCache();
        std::vector<int> held;
        auto releaseHeld = [&](size_t count) {
            for (size_t i = 0; i < count; ++i) {
                single.pool.Deallocate(address(singleBlocks, held.back()), nullptr);
                held.pop_back();
            }
        };
        std::map<uint8_t*, int> singleIndex;
        std::map<uint8_t*, int> cachedIndex;
        for (int i = 0; i < kBlocks; ++i) {
            singleIndex[singleBlocks[i]] = i;
            cachedIndex[cachedBlocks[i]] = i;
        }
        // Halfway and at the end, both hand out the same blocks next (at the
        // end those of the kept chunk; new chunks' are not compared).
        const size_t halfway = order.size() / 2;
        for (size_t step = 0; step < order.size(); ++step) {
            if (held.size() == FixedSizeAllocator::kCacheCapacity) {
                releaseHeld(FixedSizeAllocator::kCacheCapacity);
            }
            held.push_back(order[step]);
            cached.pool.Deallocate(address(cachedBlocks, order[step]), &cache);
            ASSERT_EQ(cached.Taken(), single.Taken()) << seed;
            ASSERT_EQ(cached.pool.GetChunkCount(), single.pool.GetChunkCount()) << seed;
            ASSERT_TRUE(cached.pool.VerifyFreeChunkCount()) << seed << " step " << step;
            ASSERT_TRUE(single.pool.VerifyFreeChunkCount()) << seed << " step " << step;
            if (step + 1 != halfway && step + 1 != order.size()) continue;
            releaseHeld(held.size());
            cached.pool.FlushAll(&cache);
            ASSERT_EQ(cached.Taken(), single.Taken()) << seed;
            const uint32_t compared = step + 1 == halfway ? 40 : single.pool.GetBlocksPerChunk();
            std::vector<uint8_t*> again[2];
            for (uint32_t i = 0; i < compared; ++i) {
                again[0].push_back(single.Take());
                again[1].push_back(cached.Take());
                EXPECT_EQ(cachedIndex[again[1].back()], singleIndex[again[0].back()])
                    << seed << " step " << step << " block " << i;
            }
            for (uint32_t i = 0; i < compared; ++i) {
                single.pool.Deallocate(again[0][i], nullptr);
                cached.pool.Deallocate(again[1][i], nullptr);
            }
        }
        EXPECT_EQ(cached.Taken(), 0u) << seed;
    }
}

// A pool that fills chunk after chunk grows its chunk table by a share of
// its size, not by one slot a chunk (which copied the whole table each
// time); when the larger table cannot be had, one slot more still serves.
TEST(FixedSizeAllocator, ChunkTableGrowsByAShareOfItsSize) {
    constexpr uint32_t kChunks = 1000;
    Pool pool(16, 64);
    std::vector<uint8_t*> blocks;
    for (uint32_t i = 0; i < kChunks * pool.pool.GetBlocksPerChunk(); ++i) {
        uint8_t* block = pool.Take();
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.pool.GetChunkCount(), kChunks);
    // By half each time: some 17 tables for 1,000 chunks.
    EXPECT_LE(pool.backing.reallocations, 24);
    EXPECT_EQ(std::set<uint8_t*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (uint8_t* block : blocks) pool.pool.Deallocate(block, nullptr);
    EXPECT_EQ(pool.Taken(), 0u);

    // Tables of more than five chunks' entries are refused: the growth from
    // four slots to seven is, the one to five is not, and only the sixth
    // chunk finds no room.
    constexpr size_t kEntryBytes =
        256 + sizeof(uint8_t*) + sizeof(uintptr_t) + sizeof(uint32_t) * 2;
    Pool tight(16, 64);
    tight.backing.failReallocateAbove = 5 * kEntryBytes;
    for (uint32_t i = 0; i < 5 * tight.pool.GetBlocksPerChunk(); ++i)
        ASSERT_NE(tight.Take(), nullptr);
    EXPECT_EQ(tight.pool.GetChunkCount(), 5u);
    EXPECT_EQ(tight.Take(), nullptr);
    EXPECT_EQ(tight.pool.GetChunkCount(), 5u);
    EXPECT_TRUE(tight.pool.VerifyFreeChunkCount());
}

TEST(FixedSizeAllocator, BackingFailuresReturnNullAndChangeNothing) {
    Pool pool(16, 64);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(pool.Take());
    ASSERT_EQ(pool.pool.GetChunkCount(), 1u);

    // The table cannot grow.
    pool.backing.failReallocate = true;
    EXPECT_EQ(pool.pool.Allocate(nullptr), nullptr);
    EXPECT_FALSE(pool.pool.Reserve(8));
    pool.backing.failReallocate = false;
    EXPECT_EQ(pool.pool.GetChunkCount(), 1u);

    // The chunk itself cannot be had, with and without a cache.
    pool.backing.failAllocate = true;
    Cache cache = EmptyCache();
    EXPECT_EQ(pool.pool.Allocate(nullptr), nullptr);
    EXPECT_EQ(pool.pool.Allocate(&cache), nullptr);
    EXPECT_EQ(cache.count, 0u);
    EXPECT_EQ(pool.pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.Available(), 0u);
    pool.backing.failAllocate = false;

    uint8_t* more = pool.Take();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(pool.pool.GetChunkCount(), 2u);
    pool.pool.Deallocate(more, nullptr);
    for (uint8_t* block : blocks) pool.pool.Deallocate(block, nullptr);
    EXPECT_EQ(pool.Taken(), 0u);
}

TEST(FixedSizeAllocator, ForeignAndRepeatedReleasesAreRefused) {
    Pool pool(16, 64);
    uint8_t* block = pool.Take();
    uint8_t outside[16] = {};
    pool.pool.Deallocate(outside, nullptr);
    pool.pool.Deallocate(block + 1, nullptr);
    EXPECT_EQ(pool.Taken(), 1u);
    pool.pool.Deallocate(block, nullptr);
    pool.pool.Deallocate(block, nullptr);
    EXPECT_EQ(pool.Taken(), 0u);
    EXPECT_EQ(pool.Available(), 4u);
}

TEST(FixedSizeAllocator, AnEmptyCacheIsRefilledEightAtATime) {
    Pool pool(16, 16 * 64);
    Cache cache = EmptyCache();
    uint8_t* first = pool.Take(&cache);
    EXPECT_EQ(cache.count, FixedSizeAllocator::kCacheRefill - 1);
    EXPECT_EQ(pool.Taken(), FixedSizeAllocator::kCacheRefill);
    // Taking from a non-empty cache leaves the chunks alone.
    pool.Take(&cache);
    EXPECT_EQ(pool.Taken(), FixedSizeAllocator::kCacheRefill);
    EXPECT_NE(first, nullptr);
}

// A thread with a cache lays out what it makes one after another as a
// thread without one does: a list walked forwards then walks memory forwards.
TEST(FixedSizeAllocator, ACacheHandsBlocksOutInTheOrderSingleAllocationsWould) {
    auto offsets = [](bool cached) {
        Pool pool(16, 16 * 64);
        Cache cache = EmptyCache();
        std::vector<uint8_t*> blocks;
        for (int i = 0; i < 10; ++i) blocks.push_back(pool.Take());
        const uint8_t* start = blocks[0];
        // Released to the chunk: its free stack, then its fresh blocks.
        for (int i : {3, 7, 1, 8}) pool.pool.Deallocate(blocks[i], nullptr);
        std::vector<ptrdiff_t> taken;
        for (int i = 0; i < 20; ++i) {
            uint8_t* block = pool.Take(cached ? &cache : nullptr);
            taken.push_back(block - start);
            blocks.push_back(block);
        }
        pool.pool.FlushAll(&cache);
        for (uint8_t* block : blocks) pool.pool.Deallocate(block, nullptr);
        return taken;
    };
    const std::vector<ptrdiff_t> single = offsets(false);
    EXPECT_EQ(single[0], 8 * 16);
    EXPECT_EQ(single[4], 10 * 16);
    EXPECT_EQ(offsets(true), single);
}

TEST(FixedSizeAllocator, AFullCacheGivesThirtyTwoBackBeforeCachingTheNext) {
    Pool pool(16, 16 * 64);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(pool.Take());
    Cache cache = EmptyCache();
    for (int i = 0; i < 32; ++i) pool.pool.Deallocate(blocks[i], &cache);
    EXPECT_EQ(cache.count, 32u);
    EXPECT_EQ(pool.Taken(), 40u);

    pool.pool.Deallocate(blocks[32], &cache);
    EXPECT_EQ(cache.count, 1u);
    EXPECT_EQ(cache.blocks[0], blocks[32]);
    EXPECT_EQ(pool.Taken(), 8u);
}

// A cache that holds blocks of two pools: each pool takes back its own blocks
// near its last release and hands the rest on untouched.
TEST(FixedSizeAllocator, ReleasingNearPassesOnBlocksItDoesNotFindNearby) {
    // Two blocks per chunk: block 2k and 2k + 1 lie k chunks from the first,
    // where the search starts after chunks were made.
    Pool near(64, 128);
    Pool other(64, 128);
    std::vector<uint8_t*> mine;
    for (uint32_t i = 0; i < 2 * (2 * FixedSizeAllocator::kNearReach + 4); ++i) {
        mine.push_back(near.Take());
    }
    uint8_t* foreign = other.Take();

    Cache cache = EmptyCache();
    for (uint8_t* block : {foreign, mine[2], mine.back(), mine[4]}) {
        cache.blocks[cache.count++] = block;
    }
    void* strays[FixedSizeAllocator::kCacheCapacity];
    ASSERT_EQ(near.pool.ReleaseCachedNear(&cache, 3, strays), 1u);
    EXPECT_EQ(strays[0], mine.back());  // beyond the reach
    EXPECT_EQ(cache.count, 1u);
    EXPECT_EQ(near.Taken(), mine.size() - 2);
    ASSERT_EQ(near.pool.ReleaseCachedNear(&cache, 32, strays), 1u);
    EXPECT_EQ(strays[0], foreign);
    EXPECT_EQ(other.Taken(), 1u);

    // The strays' owners take them back, refusing nothing.
    other.pool.ReleaseBlocks(strays, 1);
    void* far[] = {mine.back()};
    near.pool.ReleaseBlocks(far, 1);
    EXPECT_EQ(near.Taken(), mine.size() - 3);
    EXPECT_EQ(other.Taken(), 0u);
}

TEST(FixedSizeAllocator, FlushKeepsCachesOfFewerThanFourAndFlushAllKeepsNothing) {
    struct Case {
        uint32_t cached;
        bool all;
        uint32_t left;
    };
    const Case cases[] = {{0, false, 0}, {3, false, 3}, {4, false, 0}, {32, false, 0},
                          {1, true, 0},  {3, true, 0},  {32, true, 0}};
    for (const Case& c : cases) {
        Pool pool(16, 16 * 64);
        std::vector<uint8_t*> blocks;
        for (uint32_t i = 0; i < c.cached; ++i) blocks.push_back(pool.Take());
        Cache cache = EmptyCache();
        for (uint8_t* block : blocks) pool.pool.Deallocate(block, &cache);
        if (c.all) {
            pool.pool.FlushAll(&cache);
        } else {
            pool.pool.Flush(&cache);
        }
        EXPECT_EQ(cache.count, c.left) << c.cached << (c.all ? " all" : "");
        EXPECT_EQ(pool.Taken(), c.left) << c.cached << (c.all ? " all" : "");
    }
}

// Chunks from slots of one arena, handed out in a chosen order of addresses,
// and a freed slot handed out again before any fresh one: new chunks land
// below, between and exactly where earlier ones were.
class ArenaBacking : public fvtest::BackingAllocator {
public:
    enum Order { kRising, kFalling, kShuffled };
    ArenaBacking(size_t slotSize, size_t slots, Order order)
        : m_slotSize((slotSize + 15) / 16 * 16), m_arena(m_slotSize * slots + 16) {
        auto* base = reinterpret_cast<uint8_t*>(
            (reinterpret_cast<uintptr_t>(m_arena.data()) + 15) / 16 * 16);
        for (size_t i = 0; i < slots; ++i) m_fresh.push_back(base + i * m_slotSize);
        // Taken from the back.
        if (order == kRising) std::reverse(m_fresh.begin(), m_fresh.end());
        if (order == kShuffled) std::shuffle(m_fresh.begin(), m_fresh.end(), std::mt19937(5));
    }
    void* Allocate(size_t& size, size_t& alignment, uint32_t hint, tov::MemoryEventKind kind,
                   const char* file, int line, const char* function) override {
        if (std::strcmp(function, "tov::FixedSizeAllocator::Chunk::Init") != 0 ||
            size > m_slotSize) {
            return BackingAllocator::Allocate(size, alignment, hint, kind, file, line, function);
        }
        std::vector<uint8_t*>& from = m_freed.empty() ? m_fresh : m_freed;
        if (from.empty()) return nullptr;
        uint8_t* slot = from.back();
        from.pop_back();
        if (&from == &m_freed) ++reused;
        m_out.insert(slot);
        ++liveBlocks;
        return slot;
    }
    void Deallocate(void* pointer, tov::MemoryEventKind kind, size_t size) override {
        auto* slot = static_cast<uint8_t*>(pointer);
        if (m_out.erase(slot) == 0) {
            BackingAllocator::Deallocate(pointer, kind, size);
            return;
        }
        --liveBlocks;
        m_freed.push_back(slot);
    }

    int reused = 0;

private:
    size_t m_slotSize;
    std::vector<uint8_t> m_arena;
    std::vector<uint8_t*> m_fresh;
    std::vector<uint8_t*> m_freed;
    std::set<uint8_t*> m_out;
};

// Releases far from the last one find their chunk among hundreds, whatever
// order the chunks' addresses came in, while chunks go and come back at the
// addresses of gone ones: a release that reached a wrong chunk would be lost
// (the count of taken blocks would not fall) or would corrupt a free stack
// (a block handed out twice, or a tag overwritten).
TEST(FixedSizeAllocator, ReleasesFindTheirChunkByAddressAmongManyChunks) {
    constexpr uint32_t kBlock = 16;
    constexpr uint32_t kPerChunk = 4;
    constexpr uint32_t kChunks = 300;
    enum Release { kOneByOne, kThroughACache, kAsBatches };
    for (ArenaBacking::Order order :
         {ArenaBacking::kRising, ArenaBacking::kFalling, ArenaBacking::kShuffled}) {
        for (Release release : {kOneByOne, kThroughACache, kAsBatches}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " release " << release);
            ArenaBacking backing(kBlock * kPerChunk, kChunks * 2, order);
            {
                FixedSizeAllocator pool;
                pool.Init(&backing, kBlock, kBlock * kPerChunk);
                Cache cache = EmptyCache();
                std::map<uint8_t*, uint8_t> live;
                std::vector<void*> batch;
                std::mt19937 random(order * 3 + release);
                uint8_t next = 1;
                auto take = [&] {
                    auto* block = static_cast<uint8_t*>(pool.Allocate(nullptr));
                    ASSERT_NE(block, nullptr);
                    tov::UnpoisonMemory(block, kBlock);
                    ASSERT_TRUE(live.emplace(block, next).second) << "block handed out twice";
                    std::memset(block, next++, kBlock);
                };
                auto give = [&] {
                    auto it = live.begin();
                    std::advance(it, random() % live.size());
                    for (uint32_t i = 0; i < kBlock; ++i) ASSERT_EQ(it->first[i], it->second);
                    if (release == kOneByOne) pool.Deallocate(it->first, nullptr);
                    if (release == kThroughACache) pool.Deallocate(it->first, &cache);
                    if (release == kAsBatches) {
                        batch.push_back(it->first);
                        if (batch.size() == 24) {
                            pool.ReleaseBlocks(batch.data(), static_cast<uint32_t>(batch.size()));
                            batch.clear();
                        }
                    }
                    live.erase(it);
                };
                auto settle = [&] {
                    pool.FlushAll(&cache);
                    pool.ReleaseBlocks(batch.data(), static_cast<uint32_t>(batch.size()));
                    batch.clear();
                    const uint32_t taken =
                        pool.GetChunkCount() * kPerChunk - pool.GetAvailableBlockCount();
                    ASSERT_EQ(taken, live.size());
                    ASSERT_TRUE(pool.VerifyFreeChunkCount());
                };
                for (uint32_t i = 0; i < kChunks * kPerChunk; ++i) take();
                ASSERT_EQ(pool.GetChunkCount(), kChunks);
                // Interleaved: mostly releases, then mostly takes, so that
                // chunks empty out, go, and are made again in freed slots.
                for (int phase = 0; phase < 4; ++phase) {
                    const uint32_t givePercent = phase % 2 == 0 ? 80 : 25;
                    for (int step = 0; step < 1200; ++step) {
                        if (!live.empty() && random() % 100 < givePercent) {
                            give();
                        } else {
                            take();
                        }
                        if (testing::Test::HasFatalFailure()) return;
                        if (step % 100 == 99) settle();
                        if (testing::Test::HasFatalFailure()) return;
                    }
                }
                EXPECT_GT(backing.reused, 0) << "no chunk came back at a gone one's address";
                while (!live.empty()) give();
                settle();
                EXPECT_EQ(pool.GetChunkCount(), 1u);
                EXPECT_EQ(pool.GetAvailableBlockCount(), kPerChunk);
            }
            EXPECT_EQ(backing.liveBlocks, 0);
        }
    }
}

// A tree freed long after it was built gives its blocks back in an order
// that jumps between chunks. Every chunk must get back exactly its own
// blocks: its free count is checked against the blocks still held in its
// range, chunk by chunk, since a release into the wrong chunk keeps every
// total right.
TEST(FixedSizeAllocator, ReleasesSpreadOverManyChunksKeepEachChunksCount) {
    constexpr uint32_t kBlock = 32;
    constexpr uint32_t kPerChunk = 8;
    constexpr uint32_t kChunks = 160;
    constexpr uint32_t kBlocks = kChunks * kPerChunk;
    enum Release { kOneByOne, kThroughACache, kAsBatches };
    for (Release release : {kOneByOne, kThroughACache, kAsBatches}) {
        SCOPED_TRACE(testing::Message() << "release " << release);
        Pool pool(kBlock, kBlock * kPerChunk);
        Cache cache = EmptyCache();
        std::vector<uint8_t*> blocks;
        for (uint32_t i = 0; i < kBlocks; ++i) {
            blocks.push_back(pool.Take());
            ASSERT_NE(blocks.back(), nullptr);
        }
        ASSERT_EQ(pool.pool.GetChunkCount(), kChunks);
        std::set<uint8_t*> live(blocks.begin(), blocks.end());
        std::vector<void*> batch;
        auto check = [&] {
            pool.pool.FlushAll(&cache);
            pool.pool.ReleaseBlocks(batch.data(), static_cast<uint32_t>(batch.size()));
            batch.clear();
            std::vector<FixedSizeAllocator::ChunkAccount> accounts(kChunks + 1);
            const uint32_t count =
                pool.pool.GetChunkAccounts(accounts.data(), static_cast<uint32_t>(accounts.size()));
            ASSERT_LE(count, kChunks);
            size_t counted = 0;
            for (uint32_t c = 0; c < count; ++c) {
                const uint8_t* start = accounts[c].start;
                const auto first = live.lower_bound(const_cast<uint8_t*>(start));
                const auto last =
                    live.lower_bound(const_cast<uint8_t*>(start) + kBlock * kPerChunk);
                const auto held = static_cast<uint32_t>(std::distance(first, last));
                counted += held;
                ASSERT_EQ(accounts[c].blocksAvailable, kPerChunk - held) << "chunk " << c;
            }
            ASSERT_EQ(counted, live.size()) << "held blocks outside every chunk";
        };
        // Block b of chunk c goes out as the (b * kChunks + c)th release,
        // with the chunks visited in a scrambled order: neighbouring
        // releases almost never share a chunk.
        for (uint32_t b = 0; b < kPerChunk; ++b) {
            for (uint32_t step = 0; step < kChunks; ++step) {
                const uint32_t c = (step * 97 + b * 31) % kChunks;
                uint8_t* block = blocks[c * kPerChunk + (b * 5 + c) % kPerChunk];
                if (release == kOneByOne) pool.pool.Deallocate(block, nullptr);
                if (release == kThroughACache) pool.pool.Deallocate(block, &cache);
                if (release == kAsBatches) batch.push_back(block);
                live.erase(block);
                if (step % 40 == 39) check();
                if (testing::Test::HasFatalFailure()) return;
            }
        }
        check();
        EXPECT_TRUE(live.empty());
        EXPECT_EQ(pool.pool.GetChunkCount(), 1u);
        EXPECT_EQ(pool.Available(), kPerChunk);
    }
}

}  // namespace
