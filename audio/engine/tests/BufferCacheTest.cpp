// Storage of buffer records through the lower engine's buffer cache, and
// the records' zeroing and marker lists.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

// Gives every test a fresh pool of 128 KiB and an empty cache, so that the bytes in use can be
// compared exactly within a test.
class BufferCacheTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_LEngineDefaultPoolId = AU::MemoryMgr::CreatePool(nullptr, kPoolBytes, 64,
                                                           AU::MemoryMgr::AuMemAttrAllocated, 16);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
    }
    void TearDown() override {
        // The cache is shared by the whole process and holds blocks of this pool. Emptied after
        // the pool's end, or not at all, it would hand the next test pointers into memory that is
        // gone.
        CAuLowerEngine::FreeCachedBuffers();
        AU::MemoryMgr::Term();
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }
    static uint32_t UsedBytes() {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, info);
        return info.usedBytes;
    }
    static constexpr uint32_t kPoolBytes = 0x20000;
};

}  // namespace

TEST_F(BufferCacheTest, BufferOfAClassServesAnyRequestOfThatClass) {
    void* threeKiB = CAuLowerEngine::GetCachedBuffer(3072);
    ASSERT_NE(threeKiB, nullptr);
    CAuLowerEngine::ReleaseCachedBuffer(3072, threeKiB);
    // 2560 and 3072 bytes both round up to 3 KiB, so they share a class and the same block comes
    // back.
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(2560), threeKiB);

    // The other way round: a buffer first asked for 2.5 KiB holds 3 KiB, so
    // a later 3 KiB request of the class may write all of it.
    const uint32_t before = UsedBytes();
    // The only cached block of the class was handed out above, so this request and the next both
    // go to the pool. Equal growth for 2600 and 3072 bytes shows that the class size is allocated,
    // not the size asked for.
    void* smaller = CAuLowerEngine::GetCachedBuffer(2600);
    const uint32_t blockOfSmaller = UsedBytes() - before;
    void* full = CAuLowerEngine::GetCachedBuffer(3072);
    EXPECT_EQ(UsedBytes() - before - blockOfSmaller, blockOfSmaller);
    CAuLowerEngine::ReleaseCachedBuffer(3072, full);
    CAuLowerEngine::ReleaseCachedBuffer(2600, smaller);
    // `smaller` was returned last and so comes out first.
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(3072), smaller);
    CAuLowerEngine::ReleaseCachedBuffer(3072, smaller);
    CAuLowerEngine::ReleaseCachedBuffer(3072, threeKiB);
}

TEST_F(BufferCacheTest, KeepsTwoPerClassAndHandsOutTheLastReturnedFirst) {
    void* buffers[3];
    for (void*& buffer : buffers) buffer = CAuLowerEngine::GetCachedBuffer(2048);
    const uint32_t usedWithThree = UsedBytes();
    // Buffers 0 and 1 fill the two places of the class and buffer 2 goes back to the pool. The
    // next requests therefore get 1 and then 0, the second of them by asking for 1500 bytes, which
    // is the same 2 KiB class.
    for (void* buffer : buffers) CAuLowerEngine::ReleaseCachedBuffer(2048, buffer);
    const uint32_t afterRelease = UsedBytes();
    EXPECT_LT(afterRelease, usedWithThree);  // the third went back to the pool
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(2048), buffers[1]);
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(1500), buffers[0]);
    EXPECT_EQ(UsedBytes(), afterRelease);
    void* fresh = CAuLowerEngine::GetCachedBuffer(2048);  // the class is empty now
    EXPECT_GT(UsedBytes(), afterRelease);
    CAuLowerEngine::ReleaseCachedBuffer(2048, fresh);
}

TEST_F(BufferCacheTest, SmallRequestsCountAsOneKiBAndHugeOnesBypassTheCache) {
    void* oneKiB = CAuLowerEngine::GetCachedBuffer(1024);
    CAuLowerEngine::ReleaseCachedBuffer(1024, oneKiB);
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(100), oneKiB);
    CAuLowerEngine::ReleaseCachedBuffer(100, oneKiB);
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(0), oneKiB);

    const uint32_t before = UsedBytes();
    void* huge = CAuLowerEngine::GetCachedBuffer(24 * 1024 + 4);
    ASSERT_NE(huge, nullptr);
    CAuLowerEngine::ReleaseCachedBuffer(24 * 1024 + 4, huge);
    // Usage falls back to where it was only because the block was not kept; a cached one would
    // still count as used.
    EXPECT_EQ(UsedBytes(), before);
}

TEST_F(BufferCacheTest, SteadyAllocateAndReleaseTakesNoBlock) {
    AuMixBuffer voice;
    // Six mask bits times 256 frames times 4 bytes make 6 KiB.
    ASSERT_EQ(voice.Allocate(256, 0x3F), AU_Success);
    EXPECT_EQ(voice.channelMask, 0x3Fu);
    EXPECT_EQ(voice.maxFrames, 256);
    EXPECT_EQ(voice.validFrames, 0);
    float* first = voice.data;
    voice.Release();
    EXPECT_EQ(voice.data, nullptr);
    EXPECT_EQ(voice.maxFrames, 0);
    // Measured after a release, when the block lies in the cache. The ten rounds must then reuse
    // it without touching the pool.
    const uint32_t steady = UsedBytes();
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_EQ(voice.Allocate(256, 0x3F), AU_Success);
        EXPECT_EQ(voice.data, first);
        voice.Release();
    }
    EXPECT_EQ(UsedBytes(), steady);
}

// A voice sets its working buffer's mask before its volumes; the storage
// must still go back under the size it was taken with.
TEST_F(BufferCacheTest, ReleaseGivesBackTheSizeTakenWhateverTheMaskSays) {
    AuMixBuffer voice;
    ASSERT_EQ(voice.Allocate(256, 0x4), AU_Success);  // 1 KiB
    float* mono = voice.data;
    // Changing the mask neither moves nor enlarges the storage: the record now names six channels
    // over a block of 1 KiB.
    EXPECT_EQ(voice.SetChannelMask(0x3F), AU_Success);
    EXPECT_EQ(voice.data, mono);
    EXPECT_EQ(voice.maxFrames, 256);
    voice.Release();
    // Had Release worked out the size from the new mask, the 1 KiB block would sit in the 6 KiB
    // class and be handed out here, to be overrun by its next user.
    void* sixKiB = CAuLowerEngine::GetCachedBuffer(6 * 1024);
    EXPECT_NE(sixKiB, mono);
    EXPECT_EQ(CAuLowerEngine::GetCachedBuffer(1024), mono);
    CAuLowerEngine::ReleaseCachedBuffer(6 * 1024, sixKiB);
    CAuLowerEngine::ReleaseCachedBuffer(1024, mono);
}

TEST_F(BufferCacheTest, AllocationFailureLeavesTheRecordWithoutStorage) {
    // Exhaust the pool with buffers that the cache does not keep.
    std::vector<void*> taken;
    while (void* block = CAuLowerEngine::GetCachedBuffer(30 * 1024)) taken.push_back(block);
    AuMixBuffer voice;
    // An arbitrary value that shows a failed Allocate leaves maxFrames as it was.
    voice.maxFrames = 77;
    // 8192 frames of six channels need 192 KiB, more than the whole pool.
    EXPECT_EQ(voice.Allocate(8192, 0x3F), AU_InsufficientMemory);
    EXPECT_EQ(voice.data, nullptr);
    EXPECT_EQ(voice.maxFrames, 77);
    for (void* block : taken) CAuLowerEngine::ReleaseCachedBuffer(30 * 1024, block);
}

TEST_F(BufferCacheTest, ZeroingTouchesOnlyTheFramesAsked) {
    std::vector<float> samples(2 * 8, 1.0f);
    AuMixBuffer planar{samples.data(), 0x3, AU_DataReady, 8, 8};
    // Each channel has its own run of 8 samples, so three frames clear samples 0 to 2 and 8 to 10.
    planar.ZeroPlanar(3);
    EXPECT_EQ(samples, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1}));
    std::fill(samples.begin(), samples.end(), 1.0f);
    // With the two channels interleaved, three frames are the first six samples.
    planar.ZeroInterleaved(3);
    EXPECT_EQ(samples, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    planar.ZeroPlanar(0);
    EXPECT_EQ(samples[6], 1.0f);
}

TEST_F(BufferCacheTest, MarkersInRangeAreAppendedAtOffsetZero) {
    const AuBufferMarker input[] = {
        {nullptr, 10, 1, 1000, "a"}, {nullptr, 40, 2, 1030, "b"}, {nullptr, 64, 3, 1054, nullptr}};
    AuMixBuffer output;
    // The range excludes its end: 10 lies before it and 64 just beyond, so only 40 is taken. Its
    // offset becomes 0, not 8, while its position of 1030 is kept.
    ASSERT_EQ(output.AppendMarkers(input, 3, 32, 32), AU_Success);  // [32, 64)
    ASSERT_EQ(output.markerCount, 1u);
    EXPECT_EQ(output.markers[0].marker.identifier, 2u);
    EXPECT_EQ(output.markers[0].offsetInBuffer, 0u);
    EXPECT_EQ(output.markers[0].marker.position, 1030u);

    const AuBufferMarker* kept = output.markers;
    ASSERT_EQ(output.AppendMarkers(input, 3, 100, 50), AU_Success);  // none in range
    // An append that finds nothing leaves the list where it was, so earlier pointers into it still
    // hold.
    EXPECT_EQ(output.markers, kept);

    // The range [0, 65) takes in all three. Marker 2 is already listed and is added again, as
    // duplicates are not merged: the identifiers now run 2, 1, 2, 3.
    ASSERT_EQ(output.AppendMarkers(input, 3, 0, 65), AU_Success);
    ASSERT_EQ(output.markerCount, 4u);
    EXPECT_EQ(output.markers[0].marker.identifier, 2u);  // the old ones first
    EXPECT_EQ(output.markers[3].marker.identifier, 3u);
    EXPECT_STREQ(output.markers[1].marker.label, "a");
    output.FreeMarkers();
    EXPECT_EQ(output.markers, nullptr);
    EXPECT_EQ(output.markerCount, 0u);
}

TEST_F(BufferCacheTest, MarkersAreDroppedWhenTheLongerListCannotBeHad) {
    const AuBufferMarker input[] = {{nullptr, 0, {1, 0, nullptr}}};
    AuMixBuffer output;
    ASSERT_EQ(output.AppendMarkers(input, 1, 0, 1), AU_Success);
    std::vector<void*> taken;
    while (void* block = AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, 16)) taken.push_back(block);
    // The longer list needs a block that the exhausted pool cannot give. The marker already held
    // is lost too, so after a failure the caller finds an empty list, not the old one.
    EXPECT_EQ(output.AppendMarkers(input, 1, 0, 1), AU_InsufficientMemory);
    EXPECT_EQ(output.markers, nullptr);
    EXPECT_EQ(output.markerCount, 0u);
    for (void* block : taken) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, block);
}
