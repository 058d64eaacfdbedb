// Registration and creation of plug-ins and codecs through the registry, with
// plug-ins living in an engine pool.
#include <gtest/gtest.h>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// SetUp does not reset this counter, so a test that creates effects must also end them, or later
// tests in the same run start from a wrong count.
int g_liveEffects = 0;

// An effect whose constructor and destructor keep the live count, so a test can see whether the
// registry created or destroyed one.
class CountingEffect : public AU::IAuInPlaceEffectPlugin {
public:
    CountingEffect() { ++g_liveEffects; }
    ~CountingEffect() override { --g_liveEffects; }
    // The object deletes itself, so the caller's pointer is dead afterwards. The allocator must be
    // the one it was created with.
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override {
        info = {AU::AuPluginTypeEffect, true, false};
        return AU_Success;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, AU::IAuEffectPluginContext*, AU::IAuPluginParam*,
                  AuAudioFormat&) override {
        return AU_Success;
    }
    void Execute(AuMixBuffer* buffer) override {
        for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
            // Only the valid frames of each channel are scaled; samples beyond validFrames stay as
            // they are.
            for (uint16_t i = 0; i < buffer->validFrames; ++i) buffer->Plane(c)[i] *= 0.5f;
        }
    }
};

class GainParams : public AU::IAuPluginParam {
public:
    AURESULT SetParam(uint16_t id, const void* value, uint32_t) override {
        // The null check comes before the value is read as a float. Id 0 is the only parameter,
        // and the size argument is not looked at.
        if (value == nullptr || id != 0) return AU_InvalidParameter;
        gain = *static_cast<const float*>(value);
        return AU_Success;
    }
    // The copy takes over the current gain and belongs to the given allocator. If the allocation
    // fails the result is null.
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc* allocator) override {
        auto* copy = AU::AuPluginNew<GainParams>(allocator);
        if (copy != nullptr) copy->gain = gain;
        return copy;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, const void*, uint32_t) override { return AU_Success; }
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT SetParamsBlock(const void*, uint32_t) override { return AU_Success; }
    float gain = 1.0f;
};

AU::IAuPlugin* CreateEffect(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<CountingEffect>(allocator);
}
// Has a valid factory signature but yields no object, so it can be registered and then fail at
// creation.
AU::IAuPlugin* CreateNothing(AU::IAuPluginMemAlloc*) {
    return nullptr;
}
AU::IAuPluginParam* CreateParams(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<GainParams>(allocator);
}

int g_fileSources = 0;
int g_bankSources = 0;
// The factories only count their calls. Returning null is enough, since the test checks which one
// was chosen and not what it made.
IAuSoftwareCodec* FileSource(CAuPlaybackInstance*) {
    ++g_fileSources;
    return nullptr;
}
IAuSoftwareCodec* BankSource(CAuPlaybackInstance*) {
    ++g_bankSources;
    return nullptr;
}

class PluginRegistry : public testing::Test {
protected:
    void SetUp() override {
        g_fileSources = 0;
        g_bankSources = 0;
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        // Registration needs the default pool, so it has to exist before a test registers
        // anything.
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x10000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        ASSERT_NE(g_DefaultPoolId, AU_INVALID_POOL_ID);
        CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
    }
    void TearDown() override {
        // The registry is emptied while the pool still exists, and the memory manager ends after
        // it. This also lets the next test register the same keys again, as the tests do with 110.
        CAuPluginRegistry::Get().Term();
        CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
        AU::MemoryMgr::Term();
        g_DefaultPoolId = AU_INVALID_POOL_ID;
    }
    CAuPluginRegistry& registry = CAuPluginRegistry::Get();
};

TEST_F(PluginRegistry, RegisteringAKeyTwiceFailsAndKeepsTheFirstFactories) {
    EXPECT_EQ(AU::SoundEngine::RegisterPlugin(3, 256, 110, CreateEffect, CreateParams), AU_Success);
    // The second call passes different factories, so the entry checked below shows that the first
    // pair was kept.
    EXPECT_EQ(AU::SoundEngine::RegisterPlugin(3, 256, 110, CreateNothing, nullptr), AU_Fail);
    // The key takes its parts in the opposite order to RegisterPlugin: id first, type last.
    const auto* entry = registry.FindPlugin(AU::AuMakePluginKey(110, 256, 3));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->createPlugin, &CreateEffect);
    EXPECT_EQ(entry->createParams, &CreateParams);
    // Id 111 is not registered yet, so the missing plug-in factory is the only reason to refuse. A
    // missing parameter factory is accepted.
    EXPECT_EQ(AU::SoundEngine::RegisterPlugin(3, 256, 111, nullptr, CreateParams),
              AU_InvalidParameter);
}

TEST_F(PluginRegistry, OnlyTheLowFourBitsOfTheTypeReachTheKey) {
    // 0x13 has the low four bits 3, so the entry is found under type 3. Registering type 3 with
    // the same id then counts as a duplicate.
    ASSERT_EQ(AU::SoundEngine::RegisterPlugin(0x13, 0, 7, CreateEffect, nullptr), AU_Success);
    EXPECT_NE(registry.FindPlugin((7u << 16) + 3), nullptr);
    EXPECT_EQ(AU::SoundEngine::RegisterPlugin(3, 0, 7, CreateEffect, nullptr), AU_Fail);
}

TEST_F(PluginRegistry, CreatesPluginsAndParametersInTheDefaultPool) {
    ASSERT_EQ(AU::SoundEngine::RegisterPlugin(3, 256, 110, CreateEffect, CreateParams), AU_Success);
    ASSERT_EQ(AU::SoundEngine::RegisterPlugin(3, 256, 112, CreateEffect, nullptr), AU_Success);
    ASSERT_EQ(AU::SoundEngine::RegisterPlugin(3, 256, 113, CreateNothing, nullptr), AU_Success);
    auto& allocator = CAuPluginAllocator::Default();
    AU::MemoryMgr::PoolMemInfo before;
    // Measured after the registrations, so the memory of the entries themselves does not enter the
    // difference below.
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, before);

    AU::IAuPlugin* plugin = nullptr;
    AU::IAuPluginParam* params = nullptr;
    ASSERT_EQ(registry.CreatePlugin(&allocator, AU::AuMakePluginKey(110, 256, 3), plugin),
              AU_Success);
    ASSERT_EQ(registry.CreatePluginParams(&allocator, AU::AuMakePluginKey(110, 256, 3), params),
              AU_Success);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(g_liveEffects, 1);
    AU::MemoryMgr::PoolMemInfo during;
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, during);
    // The comparison is exact, so anything more that creation left in the pool would fail the
    // test.
    EXPECT_EQ(during.usedBytes - before.usedBytes,
              sizeof(CountingEffect) + sizeof(GainParams) + 16);

    AU::AuPluginInfo info;
    plugin->GetPluginInfo(info);
    EXPECT_EQ(info.type, AU::AuPluginTypeEffect);
    EXPECT_TRUE(info.isInPlace);
    // The cast is valid because the factory creates a CountingEffect, which is an in-place effect.
    // That class does not override TimeSkip, so the answer comes from the base class.
    EXPECT_EQ(static_cast<AU::IAuInPlaceEffectPlugin*>(plugin)->TimeSkip(256), AU_DataReady);

    EXPECT_EQ(plugin->Term(&allocator), AU_Success);
    EXPECT_EQ(params->Term(&allocator), AU_Success);
    EXPECT_EQ(g_liveEffects, 0);
    AU::MemoryMgr::PoolMemInfo after;
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, after);
    EXPECT_EQ(after.usedBytes, before.usedBytes);

    // No parameter factory: success without an object.
    params = reinterpret_cast<AU::IAuPluginParam*>(&allocator);
    EXPECT_EQ(registry.CreatePluginParams(&allocator, AU::AuMakePluginKey(112, 256, 3), params),
              AU_Success);
    EXPECT_EQ(params, nullptr);
    // Unknown key, or a factory that gives nothing.
    EXPECT_EQ(registry.CreatePluginParams(&allocator, 0x12345673, params), AU_Fail);
    EXPECT_EQ(registry.CreatePlugin(&allocator, 0x12345673, plugin), AU_Fail);
    // The key is known this time, but its factory returns null, which is reported as a failure
    // too.
    EXPECT_EQ(registry.CreatePlugin(&allocator, AU::AuMakePluginKey(113, 256, 3), plugin), AU_Fail);
    // The pointer last held the address of the effect ended above, so null shows that a failed
    // creation overwrites it.
    EXPECT_EQ(plugin, nullptr);
}

TEST_F(PluginRegistry, CodecSourcesComeFromTheFactoryOfTheirMedia) {
    // Both factories are required. The refused call leaves no entry behind, because the same codec
    // registers successfully right after it.
    EXPECT_EQ(AU::SoundEngine::RegisterCodec(0, 4, FileSource, nullptr), AU_InvalidParameter);
    ASSERT_EQ(AU::SoundEngine::RegisterCodec(0, 4, FileSource, BankSource), AU_Success);
    EXPECT_EQ(AU::SoundEngine::RegisterCodec(0, 4, FileSource, BankSource), AU_Fail);
    AuPluginID key = (4u << 16) + 1;
    // True selects the file factory and false the bank factory: one call against two, so swapped
    // factories would show in the counts.
    registry.CreateCodecSource(nullptr, true, key);
    registry.CreateCodecSource(nullptr, false, key);
    registry.CreateCodecSource(nullptr, false, key);
    // Adding 0x10000 raises the id from 4 to 5, which has no codec. Neither factory may run, so
    // the file count stays at 1.
    registry.CreateCodecSource(nullptr, true, key + 0x10000);
    EXPECT_EQ(g_fileSources, 1);
    EXPECT_EQ(g_bankSources, 2);
}

TEST_F(PluginRegistry, RegistrationFailsWithoutTheDefaultPool) {
    // The key is new and the factory valid, which leaves the missing pool as the only cause of the
    // failure.
    g_DefaultPoolId = AU_INVALID_POOL_ID;
    EXPECT_EQ(AU::SoundEngine::RegisterPlugin(3, 1, 1, CreateEffect, nullptr), AU_Fail);
}


int g_liveDevices = 0;
// Starts at a value that no test passes as a player, so reading 2 later proves that Init ran with
// the requested player.
uint8_t g_devicePlayer = 0xFF;

// The constructor argument decides whether Init succeeds, so one class covers both the accepted
// and the refused device.
class TestMotionDevice : public AU::IAuMotionDevicePlugin {
public:
    explicit TestMotionDevice(bool accepts) : m_accepts(accepts) { ++g_liveDevices; }
    ~TestMotionDevice() override { --g_liveDevices; }
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override {
        info = {AU::AuPluginTypeMotionDevice, false, false};
        return AU_Success;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, void*, uint8_t player, void*) override {
        // The player is stored before the answer is given, so a refusing device records it as
        // well.
        g_devicePlayer = player;
        return m_accepts ? AU_Success : AU_Fail;
    }
    void MixAudioBuffer(const AuMixBuffer&) override {}
    void MixMotionBuffer(const AuMixBuffer&) override {}
    void EndFrame() override {}
    void Flush() override {}
    void Stop() override {}
    void SetPlayerVolume(float) override {}
    bool IsStarved() override { return false; }
    bool IsActive() override { return true; }
    AuChannelMask GetFormat() override { return 1; }

private:
    bool m_accepts;
};

AU::IAuMotionDevicePlugin* CreateReadyDevice(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<TestMotionDevice>(allocator, true);
}
AU::IAuMotionDevicePlugin* CreateRefusingDevice(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<TestMotionDevice>(allocator, false);
}

TEST_F(PluginRegistry, MotionDevicesAreCreatedReadyOrNotAtAll) {
    AU::MotionEngine::RegisterMotionDevice(0, 401, CreateReadyDevice);
    // RegisterMotionDevice gives no result to check here. That the first factory was kept shows in
    // the successful creation of 401 below: the refusing one would make it fail.
    AU::MotionEngine::RegisterMotionDevice(0, 401, CreateRefusingDevice);  // ignored
    AU::MotionEngine::RegisterMotionDevice(0, 402, CreateRefusingDevice);
    ASSERT_NE(registry.FindMotionDevice(AU::AuMakePluginKey(401, 0, 4)), nullptr);

    AU::IAuMotionDevicePlugin* device = nullptr;
    ASSERT_EQ(registry.CreateMotionDevice(0, 401, nullptr, 2, device, nullptr), AU_Success);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(g_devicePlayer, 2);
    EXPECT_EQ(g_liveDevices, 1);
    // Ends the device with the default allocator and brings the live count back to 0, which the
    // check after the refused device depends on.
    device->Term(&CAuPluginAllocator::Default());

    EXPECT_EQ(registry.CreateMotionDevice(0, 402, nullptr, 0, device, nullptr), AU_Fail);
    // Until this call the variable still held the address of the terminated device, so the failed
    // creation must have set it to null.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(g_liveDevices, 0) << "a device whose Init fails is terminated";
    // Nothing was registered for 403, so this fails at the lookup and not in Init.
    EXPECT_EQ(registry.CreateMotionDevice(0, 403, nullptr, 0, device, nullptr), AU_Fail);
}

}  // namespace
