// The command queue between game threads and the audio thread: batches,
// order, blocking on a full queue and skipped types.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

// A test message: the head and a sequence number, padded to `size`.
struct TestMsg {
    AuCommandMsg head;
    uint32_t value;
};

std::mutex g_seenLock;
std::vector<uint32_t> g_seen;

void Record(const AuCommandMsg* message) {
    TestMsg copy;
    std::memcpy(&copy, message, sizeof(copy));
    std::lock_guard<std::mutex> guard(g_seenLock);
    g_seen.push_back(copy.value);
}

std::vector<uint32_t> Seen() {
    std::lock_guard<std::mutex> guard(g_seenLock);
    return g_seen;
}

// A number no message uses, so that no manager's own handler, installed as
// the engine starts, replaces the test's.
constexpr uint16_t kRecordedType = 39;

class CommandQueue : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_seen.clear();
        CAuAudioMgr::SetCommandHandler(kRecordedType, Record, nullptr);
    }
    void TearDown() override {
        EngineTest::TearDown();
        CAuAudioMgr::SetCommandHandler(kRecordedType, nullptr, nullptr);
    }

    static void Post(uint32_t value, uint16_t type = kRecordedType, uint32_t size = 20) {
        uint8_t bytes[64] = {};
        auto* message = reinterpret_cast<TestMsg*>(bytes);
        message->head.type = type;
        message->value = value;
        ASSERT_EQ(g_pAudioMgr->Enqueue(&message->head, size), AU_Success);
    }

    // Waits, with a generous cap, until the audio thread has run `count` batches.
    static bool WaitForBatches(uint32_t count) {
        for (int i = 0; i < 5000; ++i) {
            if (g_pAudioMgr->GetBatchesProcessed() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(CommandQueue, MessagesRunOnlyAfterRenderAudio) {
    ASSERT_EQ(Start(), AU_Success);
    Post(1);
    Post(2);
    // Let the audio thread run many passes: nothing of the open batch runs.
    uint32_t tick = g_pAudioMgr->GetBufferTick();
    for (int i = 0; i < 2000 && g_pAudioMgr->GetBufferTick() < tick + 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Seen().empty());
    ASSERT_EQ(AU::SoundEngine::RenderAudio(), AU_Success);
    ASSERT_TRUE(WaitForBatches(1));
    EXPECT_EQ(Seen(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(CommandQueue, BatchesCompletedBeforeAWakeRunInOnePass) {
    ASSERT_EQ(Start(), AU_Success);
    {
        tov::ScopedLock stall(AuGlobalLock());
        Post(1);
        AU::SoundEngine::RenderAudio();
        Post(2);
        AU::SoundEngine::RenderAudio();
        Post(3);  // left open
        EXPECT_EQ(g_pAudioMgr->GetBatchesQueued(), 2u);
    }
    ASSERT_TRUE(WaitForBatches(2));
    EXPECT_EQ(Seen(), (std::vector<uint32_t>{1, 2}));
    // An empty queue gets no marker.
    AU::SoundEngine::RenderAudio();
    ASSERT_TRUE(WaitForBatches(3));
    AU::SoundEngine::RenderAudio();
    EXPECT_EQ(g_pAudioMgr->GetBatchesQueued(), 3u);
}

TEST_F(CommandQueue, AFullQueueBlocksItsWriterUntilTheAudioThreadMakesRoom) {
    settings.commandQueueSize = 2 * CAuCommandQueue::kChunkSize;  // two chunks at most
    ASSERT_EQ(Start(), AU_Success);
    constexpr uint32_t kMessages = 400;  // 20 bytes each: far beyond 4 KiB
    std::atomic<uint32_t> written{0};
    std::thread writer;
    {
        tov::ScopedLock stall(AuGlobalLock());
        writer = std::thread([&] {
            for (uint32_t i = 0; i < kMessages; ++i) {
                Post(i);
                written.store(i + 1);
            }
            AU::SoundEngine::RenderAudio();
        });
        // The writer stops at the limit while the audio thread is held.
        uint32_t before = 0;
        for (int i = 0; i < 50; ++i) {
            before = written.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (written.load() == before && before > 0) break;
        }
        EXPECT_LT(written.load(), kMessages);
        EXPECT_LE(g_pAudioMgr->Queue().NumChunks(), 2u);
    }
    // Its last act wakes the audio thread, which may already have run the
    // batch: the engine must outlive that wake.
    writer.join();
    ASSERT_TRUE(WaitForBatches(1));
    for (int i = 0; i < 5000 && Seen().size() < kMessages; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<uint32_t> seen = Seen();
    ASSERT_EQ(seen.size(), kMessages);
    for (uint32_t i = 0; i < kMessages; ++i) ASSERT_EQ(seen[i], i);
}

TEST_F(CommandQueue, TypesWithoutAHandlerAreSkippedBySize) {
    ASSERT_EQ(Start(), AU_Success);
    {
        tov::ScopedLock stall(AuGlobalLock());
        Post(1);
        for (uint16_t type : {4, 9, 15, 23, 43, 500}) Post(99, type, 12 + type % 5 * 4);
        Post(2);
        AU::SoundEngine::RenderAudio();
    }
    ASSERT_TRUE(WaitForBatches(1));
    EXPECT_EQ(Seen(), (std::vector<uint32_t>{1, 2}));
}

TEST(CommandQueueRing, MessagesFillChunksExactlyAndKeepTheirOrder) {
    ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
    g_DefaultPoolId =
        AU::MemoryMgr::CreatePool(nullptr, 0x10000, 64, AU::MemoryMgr::AuMemAttrAllocated);
    CAuCommandQueue queue;
    ASSERT_EQ(queue.Init(3), AU_Success);
    EXPECT_TRUE(queue.IsEmpty());
    // 2048 = 51 x 40 + 8: the 52nd message exactly fills the first chunk.
    uint8_t message[40] = {};
    for (uint32_t i = 0; i < 51; ++i) ASSERT_EQ(queue.Write(message, 40), AU_Success);
    ASSERT_EQ(queue.Write(message, 8), AU_Success);
    EXPECT_EQ(queue.NumChunks(), 1u);
    ASSERT_EQ(queue.Write(message, 40), AU_Success);  // starts the next chunk
    EXPECT_EQ(queue.NumChunks(), 2u);
    // Fill to the limit of three chunks; the next write reports no room.
    uint32_t stored = 0;
    while (queue.Write(message, 40) == AU_Success) ++stored;
    EXPECT_EQ(queue.NumChunks(), 3u);
    EXPECT_EQ(stored, 51u + 50u);
    EXPECT_FALSE(queue.IsEmpty());
    uint32_t length = 0;
    queue.BeginReadBlock(length);
    EXPECT_EQ(length, 2048u);
    queue.EndRead(length);
    EXPECT_EQ(queue.Write(message, 40), AU_InsufficientMemory);  // the reader still stands there
    queue.BeginReadBlock(length);  // moves on to the next chunk (50 + 1 messages)
    EXPECT_EQ(length, 51u * 40);
    queue.EndRead(length);
    EXPECT_EQ(queue.Write(message, 40), AU_Success);  // into the chunk the reader left
    queue.Term();
    AU::MemoryMgr::Term();
    g_DefaultPoolId = AU_INVALID_POOL_ID;
}

}  // namespace
