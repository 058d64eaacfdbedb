// Start-up and shutdown of the sound engine, its pools and global callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/objects/EventMgrThread.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

uint32_t PoolSize(AuMemPoolId pool) {
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(pool, info);
    return info.reservedBytes;
}

uint32_t PoolUsedBytes(AuMemPoolId pool) {
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(pool, info);
    return info.usedBytes;
}

TEST_F(EngineTest, StartsOnDefaultsAndTakesEverythingDownAgain) {
    ASSERT_EQ(AU::SoundEngine::Init(nullptr, nullptr), AU_Success);
    EXPECT_TRUE(AU::SoundEngine::IsInitialized());
    EXPECT_EQ(PoolSize(g_DefaultPoolId), 0x400000u);
    EXPECT_EQ(PoolSize(g_LEngineDefaultPoolId), 0x1000000u);
    EXPECT_EQ(CAuLowerEngine::GetSampleRate(), 48000u);
    // Plug-ins allocate through the two allocators: each serves its pool.
    EXPECT_EQ(CAuPluginAllocator::Default().GetPoolId(), g_DefaultPoolId);
    EXPECT_EQ(CAuPluginAllocator::LowerEngine().GetPoolId(), g_LEngineDefaultPoolId);
    const uint32_t lowerEngineUsed = PoolUsedBytes(g_LEngineDefaultPoolId);
    void* block = CAuPluginAllocator::LowerEngine().Malloc(1000);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(PoolUsedBytes(g_LEngineDefaultPoolId), lowerEngineUsed + 1000);
    CAuPluginAllocator::LowerEngine().Free(block);
    EXPECT_EQ(PoolUsedBytes(g_LEngineDefaultPoolId), lowerEngineUsed);
    EXPECT_NE(g_pIndex, nullptr);
    ASSERT_NE(g_pAudioMgr, nullptr);
    EXPECT_TRUE(g_pAudioMgr->Thread().IsRunning());
    // The defaults try PortAudio first; on a machine without a device the
    // engine runs on the silent sink.
    EXPECT_NE(CAuLowerEngine::GetSink(), nullptr);
    EXPECT_EQ(AU::SoundEngine::GetSpeakerConfiguration(),
              CAuLowerEngine::GetSink()->GetChannelMask());

    AU::SoundEngine::Term();
    EXPECT_FALSE(AU::SoundEngine::IsInitialized());
    EXPECT_EQ(g_DefaultPoolId, AU_INVALID_POOL_ID);
    EXPECT_EQ(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
    EXPECT_EQ(CAuPluginAllocator::Default().GetPoolId(), AU_INVALID_POOL_ID);
    EXPECT_EQ(CAuPluginAllocator::LowerEngine().GetPoolId(), AU_INVALID_POOL_ID);
    EXPECT_EQ(g_pAudioMgr, nullptr);
    EXPECT_EQ(g_pIndex, nullptr);
    EXPECT_EQ(AU::MemoryMgr::GetNumPools(), 1u);  // the stream manager's own
    AU::SoundEngine::Term();                      // a second Term finds nothing to do
}

TEST_F(EngineTest, SettingsAreCorrectedAndWrittenBack) {
    struct Row {
        uint32_t asked;
        uint32_t expected;
    };
    for (Row row : {Row{64, 0x400000}, Row{65, 65}}) {
        SCOPED_TRACE(row.asked);
        settings.defaultPoolSize = row.asked;
        platform.refillBufferCount = 0;
        platform.sampleRateOption = 1;
        // A pool of 65 bytes cannot hold the engine: the start fails and
        // leaves no pool behind, with the settings still written back.
        AURESULT result = Start();
        EXPECT_EQ(platform.refillBufferCount, 4u);
        if (row.asked == 64) {
            ASSERT_EQ(result, AU_Success);
            EXPECT_EQ(PoolSize(g_DefaultPoolId), row.expected);
            EXPECT_EQ(CAuLowerEngine::GetSampleRate(), 24000u);
            EXPECT_EQ(AU::SoundEngine::GetPlatformInitSettings().audioThread.priority, 15);
            AU::SoundEngine::Term();
        } else {
            EXPECT_EQ(result, AU_InsufficientMemory);
            EXPECT_EQ(g_DefaultPoolId, AU_INVALID_POOL_ID);
            EXPECT_EQ(AU::MemoryMgr::GetNumPools(), 1u);
        }
    }
}

TEST_F(EngineTest, ASecondInitLeavesTheRunningEngineAlone) {
    ASSERT_EQ(Start(), AU_Success);
    AuInitSettings other;
    other.commandQueueSize = 4096;
    AuPlatformInitSettings otherPlatform;
    otherPlatform.refillBufferCount = 0;
    EXPECT_EQ(AU::SoundEngine::Init(&other, &otherPlatform), AU_Fail);
    EXPECT_EQ(AU::SoundEngine::GetInitSettings().commandQueueSize, 0x40000u);
    EXPECT_TRUE(AU::SoundEngine::GetPlatformInitSettings().forceDirectSound);
    EXPECT_EQ(otherPlatform.refillBufferCount, 0u);  // not written back either
    EXPECT_TRUE(AU::SoundEngine::IsInitialized());
}

TEST_F(EngineTest, RefusesToStartWithoutItsManagers) {
    AU::IAuStreamMgr::m_pStreamMgr->Destroy();
    EXPECT_EQ(Start(), AU_StreamMgrNotInitialized);
    EXPECT_EQ(AU::MemoryMgr::GetNumPools(), 0u);
    AU::MemoryMgr::Term();
    EXPECT_EQ(Start(), AU_MemMgrNotInitialized);
    ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);  // for TearDown
}

TEST_F(EngineTest, TheUserRefusingTheDeviceFailsTheStartCleanly) {
    platform.forceDirectSound = false;  // PortAudio first; the prompt comes only if it fails
    static int asked = 0;
    asked = 0;
    AuSetDeviceErrorHandler([](int32_t kind) -> int32_t {
        ++asked;
        return kind == AuDeviceNotConfigured ? kDeviceAnswerNo : 0;
    });
    AURESULT result = Start();
    AuSetDeviceErrorHandler(nullptr);
    if (asked == 0) GTEST_SKIP() << "this machine has an output device";
    EXPECT_EQ(result, AU_Fail);
    EXPECT_FALSE(AU::SoundEngine::IsInitialized());
    EXPECT_EQ(g_pAudioMgr, nullptr);
    EXPECT_EQ(AU::MemoryMgr::GetNumPools(), 1u);
}

// A game that terminates the engine and starts it again gets the engine a
// fresh process would: nothing the first session set is carried over.
TEST_F(EngineTest, ASecondInitAfterTermStartsAsTheFirst) {
    platform.sampleRateOption = 1;
    ASSERT_EQ(Start(), AU_Success);
    ASSERT_EQ(CAuLowerEngine::GetSampleRate(), 24000u);
    ASSERT_EQ(AU::SoundEngine::SetVolumeThreshold(-20.0f), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SetMaxNumVoicesLimit(20), AU_Success);
    AU::SoundEngine::Term();
    // Code that works on the engine's times while it is down (the objects'
    // delays and seeks) counts at the rate of an engine not yet started.
    EXPECT_EQ(CAuLowerEngine::GetSampleRate(), 48000u);
    EXPECT_EQ(CAuPitchResampler::OutputRate().sampleRate, 48000u);

    // Without the music engine this time: no music hook is left behind.
    platform.sampleRateOption = 0;
    ASSERT_EQ(AU::SoundEngine::Init(&settings, &platform), AU_Success);
    EXPECT_EQ(AU::SoundEngine::GetBankItemHook(), nullptr);
    EXPECT_EQ(AU::SoundEngine::GetStateChangeHook(), nullptr);
    EXPECT_FLOAT_EQ(AU::SoundEngine::GetVolumeThreshold(), -96.3f);
    EXPECT_FLOAT_EQ(AU::SoundEngine::GetVolumeThresholdLinear(), 1.0f / 65536.0f);
    EXPECT_EQ(AU::SoundEngine::GetMaxNumVoicesLimit(), 256u);
    // A bank's values are taken again until the game sets its own.
    EXPECT_EQ(AU::SoundEngine::GetSetterPriority(0), AU_SETTER_PRIORITY_INIT);
    EXPECT_EQ(AU::SoundEngine::GetSetterPriority(1), AU_SETTER_PRIORITY_INIT);
}

std::vector<int>* g_callbackOrder = nullptr;
void First(bool last) {
    g_callbackOrder->push_back(last ? 10 : 1);
}
void Second(bool last) {
    g_callbackOrder->push_back(last ? 20 : 2);
}

TEST_F(EngineTest, TermCallsGlobalCallbacksLastRegisteredFirst) {
    ASSERT_EQ(Start(), AU_Success);
    std::vector<int> calls;
    {
        tov::ScopedLock guard(AuGlobalLock());
        g_callbackOrder = &calls;
        ASSERT_EQ(AU::SoundEngine::AddBehavioralExtension(First), AU_Success);
        ASSERT_EQ(AU::SoundEngine::AddBehavioralExtension(Second), AU_Success);
        ASSERT_EQ(AU::SoundEngine::AddBehavioralExtension(First), AU_Success);
        EXPECT_EQ(AU::SoundEngine::RemoveBehavioralExtension(First), AU_Success);  // the first one
        EXPECT_EQ(AU::SoundEngine::RemoveBehavioralExtension([](bool) {}), AU_Fail);
    }
    // The audio thread may have run passes meanwhile; only the last calls count.
    AU::SoundEngine::Term();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<int>(calls.end() - 2, calls.end()), (std::vector<int>{10, 20}));
    for (size_t i = 0; i + 2 < calls.size(); i += 2) {
        EXPECT_EQ(calls[i], 1);
        EXPECT_EQ(calls[i + 1], 2);
    }
    g_callbackOrder = nullptr;
}

}  // namespace
