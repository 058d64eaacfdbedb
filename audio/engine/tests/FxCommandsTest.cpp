// The game's environment and effect calls on a running engine: each reaches
// its object on the audio thread, and an effect's live instances with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// Parameter objects that keep the last value they were handed.
class RecordingFxParams : public AU::IAuPluginParam {
public:
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t size) override {
        lastParam = paramId;
        std::memcpy(&lastValue, value, size < 4 ? size : 4);
        return AU_Success;
    }
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc* allocator) override {
        auto* copy = AU::AuPluginNew<RecordingFxParams>(allocator);
        if (copy != nullptr) *copy = *this;
        return copy;
    }
    AURESULT Init(AU::IAuPluginMemAlloc*, const void*, uint32_t) override { return AU_Success; }
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT SetParamsBlock(const void*, uint32_t) override { return AU_Success; }
    uint16_t lastParam = 0;
    float lastValue = 0.0f;
};

AU::IAuPlugin* CreateNoFxPlugin(AU::IAuPluginMemAlloc*) {
    return nullptr;
}
AU::IAuPluginParam* CreateRecordingFxParams(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<RecordingFxParams>(allocator);
}

// One live instance of every effect.
class OneLiveInstance : public IAuFxInstances {
public:
    void ForEachInstance(AuUniqueID, Visit visit, void* data) override {
        visit(params, AU_INVALID_GAME_OBJECT, data);
    }
    void SetEnvironmentBypass(AuUniqueID environmentId, bool bypass) override {
        bypassed.push_back(environmentId);
        lastBypass = bypass;
    }
    RecordingFxParams params;
    std::vector<AuUniqueID> bypassed;
    bool lastBypass = false;
};

class FxCommands : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
        ASSERT_EQ(CAuPluginRegistry::Get().RegisterPlugin(3, 0, 130, CreateNoFxPlugin,
                                                          CreateRecordingFxParams),
                  AU_Success);
        AuSetFxInstances(&live);
    }
    void TearDown() override {
        {
            tov::ScopedLock global(AuGlobalLock());
            for (CAuIndexedObject* object : made) object->Release();
        }
        AuSetFxInstances(nullptr);
        EngineTest::TearDown();
    }
    template <typename T>
    T* Make(AuUniqueID id) {
        tov::ScopedLock global(AuGlobalLock());
        T* object = AuNew<T>(g_DefaultPoolId, id);
        object->AddRef();
        g_pIndex->Insert(object);
        made.push_back(object);
        return object;
    }
    OneLiveInstance live;
    std::vector<CAuIndexedObject*> made;
};

TEST_F(FxCommands, EnvironmentAndEffectCallsReachTheirObjects) {
    CAuEnvironment* hall = Make<CAuEnvironment>(70);
    CAuFxBase* echo = Make<CAuFxBase>(71);
    // Plug-in 130 of company 0, type 3; no block, media or curves.
    const uint8_t item[] = {71, 0, 0, 0, 0x03, 0x00, 0x82, 0x00, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(echo->ReadEffect(item, sizeof(item)), AU_Success);
    ASSERT_NE(echo->Params(), nullptr);

    using namespace AU::SoundEngine;
    ASSERT_EQ(SetEnvironmentVolume(70, 0.5f), AU_Success);
    ASSERT_EQ(BypassEnvironment(70, true), AU_Success);
    const float mix = 0.75f;
    ASSERT_EQ(SetEffectParam(71, 4, &mix), AU_Success);
    // Objects that are not loaded are passed over.
    ASSERT_EQ(SetEnvironmentVolume(99, 0.5f), AU_Success);
    ASSERT_EQ(SetEffectParam(98, 4, &mix), AU_Success);
    Flush();

    tov::ScopedLock global(AuGlobalLock());
    EXPECT_EQ(hall->volumes.rearRight, 0.5f);
    EXPECT_TRUE(hall->bypass);
    EXPECT_EQ(live.bypassed, std::vector<AuUniqueID>{70});
    const auto* params = static_cast<const RecordingFxParams*>(echo->Params());
    EXPECT_EQ(params->lastParam, 4);
    EXPECT_EQ(params->lastValue, 0.75f);
    EXPECT_EQ(live.params.lastValue, 0.75f);
}

AuMsgSetEffect g_attached{};

void RecordAttach(const AuCommandMsg* message) {
    g_attached = AuCopyCommand<AuMsgSetEffect>(message);
}

TEST_F(FxCommands, ACloneOfAnEffectIsMadeAtOnceAndSentToItsNode) {
    CAuAudioMgr::SetCommandHandler(AuCmd_AttachClonedEffect, RecordAttach, nullptr);
    CAuFxBase* echo = Make<CAuFxBase>(71);
    const uint8_t item[] = {71, 0, 0, 0, 0x03, 0x00, 0x82, 0x00, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(echo->ReadEffect(item, sizeof(item)), AU_Success);
    const AuCurvePoint line[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                  {1.0f, 1.0f, AuCurveInterpolation_Linear}};
    ASSERT_EQ(echo->AddRTPC(2, 900, 1, 0, line, 2), AU_Success);
    Make<CAuFxBase>(72);  // an effect without a plug-in: nothing to clone

    using AU::SoundEngine::CloneEffect;
    const AuUniqueID first = CloneEffect(5, 1, 71);
    EXPECT_EQ(CloneEffect(5, 1, 99), 0u);  // not loaded
    EXPECT_EQ(CloneEffect(5, 1, 72), 0u);
    const AuUniqueID second = CloneEffect(6, 2, 71);
    EXPECT_NE(first & 0x80000000u, 0u);
    EXPECT_EQ(second, first + 3) << "every call takes an id";

    {
        tov::ScopedLock global(AuGlobalLock());
        auto* clone = static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, first));
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->PluginKey(), echo->PluginKey());
        EXPECT_NE(clone->Params(), nullptr);
        EXPECT_NE(clone->Params(), echo->Params());
        ASSERT_EQ(clone->Curves().Length(), 1u);
        EXPECT_EQ(clone->Curves()[0].rtpcId, 900u);
        clone->Release();
    }
    Flush();
    EXPECT_EQ(g_attached.node, 6u);
    EXPECT_EQ(g_attached.slot, 2u);
    EXPECT_EQ(g_attached.effect, second);
    CAuAudioMgr::SetCommandHandler(AuCmd_AttachClonedEffect, nullptr, nullptr);
}

}  // namespace
