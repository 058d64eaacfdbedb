// Pools of the sound engine's memory manager: serving, alignment, merging of
// freed blocks, fixed-block pools and the used-bytes count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

using namespace AU::MemoryMgr;

// Each test gets a fresh manager. Init refuses to run twice, so a missing Term would make the next
// test's setup fail.
class MemoryPools : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Init(), AU_Success); }
    void TearDown() override { Term(); }
};

// Does not use the fixture, because the first checks need a manager that has not been initialised.
TEST(MemoryManager, RefusesPoolsUntilInitialised) {
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(CreatePool(nullptr, 4096, 64, AuMemAttrAllocated), AU_INVALID_POOL_ID);
    ASSERT_EQ(Init(), AU_Success);
    EXPECT_TRUE(IsInitialized());
    EXPECT_EQ(Init(), AU_Fail);
    Term();
    EXPECT_FALSE(IsInitialized());
}

TEST_F(MemoryPools, CountsSizePlusEightPerBlockAndGivesItBack) {
    AuMemPoolId pool = CreatePool(nullptr, 0x10000, 64, AuMemAttrAllocated);
    ASSERT_NE(pool, AU_INVALID_POOL_ID);
    EXPECT_EQ(CheckPoolId(pool), AU_Success);
    PoolMemInfo info;
    GetPoolMemoryUsed(pool, info);
    EXPECT_EQ(info.reservedBytes, 0x10000u);
    EXPECT_EQ(info.usedBytes, 0u);

    void* a = Malloc(pool, 100);
    void* b = Malloc(pool, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    GetPoolMemoryUsed(pool, info);
    // Each block counts its requested size plus 8, without rounding: 100 + 8 and 1 + 8 make 117.
    EXPECT_EQ(info.usedBytes, 108u + 9u);
    EXPECT_EQ(Free(pool, a), AU_Success);
    GetPoolMemoryUsed(pool, info);
    EXPECT_EQ(info.usedBytes, 9u);
    // Freeing null succeeds and changes nothing: the 9 bytes of `b` remain until it is freed.
    EXPECT_EQ(Free(pool, nullptr), AU_Success);
    EXPECT_EQ(Free(pool, b), AU_Success);
    GetPoolMemoryUsed(pool, info);
    EXPECT_EQ(info.usedBytes, 0u);

    // A request for zero bytes yields null and not an empty block.
    EXPECT_EQ(Malloc(pool, 0), nullptr);
    EXPECT_EQ(DestroyPool(pool), AU_Success);
    EXPECT_EQ(CheckPoolId(pool), AU_InvalidID);
    EXPECT_EQ(Malloc(pool, 16), nullptr);
}

TEST_F(MemoryPools, AlignsBlocksAsAsked) {
    AuMemPoolId pool = CreatePool(nullptr, 0x10000, 64, AuMemAttrAllocated, 16);
    ASSERT_NE(pool, AU_INVALID_POOL_ID);
    // The pool was made with an alignment of 16, so the larger values show that a single request
    // can ask for more than its pool does.
    for (uint32_t alignment : {16u, 32u, 128u, 1024u}) {
        SCOPED_TRACE(alignment);
        void* block = Malign(pool, 24, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        Falign(pool, block);
    }
    EXPECT_EQ(Malign(pool, 24, 48), nullptr);  // not a power of two
}

TEST_F(MemoryPools, FreedNeighboursMergeSoTheWholePoolServesAgain) {
    constexpr uint32_t kSize = 0x8000;
    AuMemPoolId pool = CreatePool(nullptr, kSize, 64, AuMemAttrAllocated);
    ASSERT_NE(pool, AU_INVALID_POOL_ID);
    std::vector<void*> blocks;
    while (void* block = Malloc(pool, 200)) blocks.push_back(block);
    ASSERT_GT(blocks.size(), 50u);
    // With the pool full of small blocks, half its size cannot be served. This is the contrast to
    // the large request after everything has been freed.
    EXPECT_EQ(Malloc(pool, kSize / 2), nullptr);
    // Free in a scrambled order so that every kind of merge happens.
    std::mt19937 order(7);
    std::shuffle(blocks.begin(), blocks.end(), order);
    for (void* block : blocks) Free(pool, block);
    // 0x8000 - 256 is 32512 bytes. The freed pieces came from 200-byte requests, so this succeeds
    // only if they have merged into one range.
    void* big = Malloc(pool, kSize - 256);
    EXPECT_NE(big, nullptr);
    Free(pool, big);
    EXPECT_EQ(Malloc(pool, kSize + 1), nullptr);
}

TEST_F(MemoryPools, BlocksDoNotOverlapUnderChurn) {
    AuMemPoolId pool = CreatePool(nullptr, 0x40000, 64, AuMemAttrAllocated);
    ASSERT_NE(pool, AU_INVALID_POOL_ID);
    // What is needed to check a block later: every one of its `size` bytes should still hold
    // `fill`.
    struct Live {
        uint8_t* data;
        uint32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    std::mt19937 random(42);
    for (int step = 0; step < 4000; ++step) {
        // About two steps in three allocate, so the pool tends to fill up. An empty list always
        // allocates, as there is nothing to free.
        if (live.empty() || random() % 3 != 0) {
            uint32_t size = 1 + random() % 700;
            // The shift gives alignments of 16, 32, 64 or 128.
            auto* data = static_cast<uint8_t*>(Malign(pool, size, 16u << (random() % 4)));
            // A full pool is an expected outcome here; the step is skipped and later frees make
            // room.
            if (data == nullptr) continue;
            // The low byte of the step, so step 300 fills with 44. Neighbouring blocks usually
            // differ, and a write across a border shows up as a wrong byte.
            auto fill = static_cast<uint8_t>(step);
            std::fill(data, data + size, fill);
            live.push_back({data, size, fill});
        } else {
            size_t index = random() % live.size();
            const Live& victim = live[index];
            for (uint32_t i = 0; i < victim.size; ++i) ASSERT_EQ(victim.data[i], victim.fill);
            // `victim` refers into `live`, so it has to be used before the erase below.
            Free(pool, victim.data);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    uint32_t expected = 0;
    for (const Live& block : live) {
        for (uint32_t i = 0; i < block.size; ++i) ASSERT_EQ(block.data[i], block.fill);
        expected += block.size + 8;
    }
    PoolMemInfo info;
    GetPoolMemoryUsed(pool, info);
    // Padding added for alignment is not counted: the sum is size plus 8 for each block, whatever
    // alignment it had.
    EXPECT_EQ(info.usedBytes, expected);
}

TEST_F(MemoryPools, FixedBlockPoolHandsOutEqualBlocks) {
    // The bank manager's form: one block of exactly n bytes, aligned to 16.
    AuMemPoolId single =
        CreatePool(nullptr, 1000, 1000, AuMemAttrAllocated | AuMemAttrFixedBlocks, 16);
    ASSERT_NE(single, AU_INVALID_POOL_ID);
    EXPECT_EQ(GetPoolAttributes(single) & AuMemAttrFixedBlocks, AuMemAttrFixedBlocks);
    void* block = Malloc(single, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    // The one block is taken, so even a single byte is refused.
    EXPECT_EQ(Malloc(single, 1), nullptr);
    Free(single, block);
    // The block is free again, but a request above the block size fails all the same.
    EXPECT_EQ(Malloc(single, 1001), nullptr);

    AuMemPoolId blocks = CreatePool(nullptr, 64 * 4, 64, AuMemAttrAllocated | AuMemAttrFixedBlocks);
    ASSERT_NE(blocks, AU_INVALID_POOL_ID);
    std::vector<void*> taken;
    while (void* next = GetBlock(blocks)) taken.push_back(next);
    EXPECT_EQ(taken.size(), 4u);
    PoolMemInfo info;
    GetPoolMemoryUsed(blocks, info);
    // The 8 extra bytes count in this kind of pool too: 4 x 72 = 288, more than the 256 bytes
    // asked for at creation.
    EXPECT_EQ(info.usedBytes, 4u * (64 + 8));
    for (void* each : taken) EXPECT_EQ(ReleaseBlock(blocks, each), AU_Success);
    GetPoolMemoryUsed(blocks, info);
    EXPECT_EQ(info.usedBytes, 0u);
}

TEST_F(MemoryPools, CallerMemoryPoolsNeedAnAddress) {
    // Static so that the memory is still there when TearDown ends the manager, after the test body
    // has returned.
    alignas(16) static uint8_t region[4096];
    // With caller memory a null address is refused, while the allocating pools in the other tests
    // are created with one.
    EXPECT_EQ(CreatePool(nullptr, sizeof(region), 64, AuMemAttrCallerMemory), AU_INVALID_POOL_ID);
    AuMemPoolId pool = CreatePool(region, sizeof(region), 64, AuMemAttrCallerMemory);
    ASSERT_NE(pool, AU_INVALID_POOL_ID);
    auto* block = static_cast<uint8_t*>(Malloc(pool, 100));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(block, region);
    EXPECT_LT(block + 100, region + sizeof(region));
}

TEST_F(MemoryPools, TableHasAFixedNumberOfSlots) {
    std::vector<AuMemPoolId> pools;
    for (uint32_t i = 0; i < GetMaxPools(); ++i) {
        pools.push_back(CreatePool(nullptr, 256, 64, AuMemAttrAllocated));
        ASSERT_NE(pools.back(), AU_INVALID_POOL_ID);
    }
    EXPECT_EQ(CreatePool(nullptr, 256, 64, AuMemAttrAllocated), AU_INVALID_POOL_ID);
    EXPECT_EQ(DestroyPool(pools[3]), AU_Success);
    // The new pool gets the id of the one just destroyed. An id kept past DestroyPool can
    // therefore come to name a different pool.
    EXPECT_EQ(CreatePool(nullptr, 256, 64, AuMemAttrAllocated), pools[3]);
    EXPECT_EQ(GetNumPools(), GetMaxPools());
}

}  // namespace
