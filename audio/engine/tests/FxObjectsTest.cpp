// Effect and environment items, their plug-in parameters and curves, and the
// environments manager's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/engine/tests/PoolFixture.h"

namespace {

// Writes an effect item: id, plug-in key, parameter block, media and curves.
class FxItemWriter {
public:
    FxItemWriter(uint32_t id, uint32_t pluginKey, std::vector<uint8_t> block) {
        Put(id);
        Put(pluginKey);
        Put(static_cast<uint32_t>(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    FxItemWriter& Media(std::vector<std::pair<uint8_t, uint32_t>> refs) {
        Put(static_cast<uint8_t>(refs.size()));
        for (auto& [index, id] : refs) {
            Put(index);
            Put(id);
        }
        return *this;
    }
    FxItemWriter& Curves(std::vector<std::pair<uint32_t, uint32_t>> paramAndCurve) {
        Put(static_cast<uint16_t>(paramAndCurve.size()));
        for (auto& [param, curve] : paramAndCurve) {
            Put(uint32_t{500});  // RTPC id
            Put(param);
            Put(curve);
            Put(uint8_t{0});
            Put(uint16_t{2});
            AuCurvePoint points[2] = {
                {0.0f, 0.0f, AuCurveInterpolation_Linear},
                {100.0f, static_cast<float>(curve), AuCurveInterpolation_Linear}};
            const auto* raw = reinterpret_cast<const uint8_t*>(points);
            bytes.insert(bytes.end(), raw, raw + sizeof(points));
        }
        return *this;
    }
    template <typename T>
    void Put(T value) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> g_seenBlock;
bool g_refuseBlock = false;

class BlockParams : public AU::IAuPluginParam {
public:
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t size) override {
        lastSize = size;
        lastParam = paramId;
        if (value != nullptr && size == sizeof(float)) std::memcpy(&lastValue, value, size);
        return value != nullptr ? AU_Success : AU_InvalidParameter;
    }
    IAuPluginParam* Clone(AU::IAuPluginMemAlloc*) override { return nullptr; }
    AURESULT Init(AU::IAuPluginMemAlloc*, const void* block, uint32_t size) override {
        const auto* raw = static_cast<const uint8_t*>(block);
        g_seenBlock.assign(raw, raw + size);
        return g_refuseBlock ? AU_InvalidFile : AU_Success;
    }
    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override {
        AU::AuPluginDelete(allocator, this);
        return AU_Success;
    }
    AURESULT SetParamsBlock(const void*, uint32_t) override { return AU_Success; }
    uint32_t lastSize = 0;
    uint16_t lastParam = 0;
    float lastValue = -1.0f;
};

AU::IAuPlugin* CreateNoPlugin(AU::IAuPluginMemAlloc*) {
    return nullptr;
}
AU::IAuPluginParam* CreateBlockParams(AU::IAuPluginMemAlloc* allocator) {
    return AU::AuPluginNew<BlockParams>(allocator);
}

const AuPluginID kParamsKey = AU::AuMakePluginKey(120, 0, 3);
const AuPluginID kBareKey = AU::AuMakePluginKey(121, 0, 3);

class FxObjectsTest : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        ASSERT_NE(g_pIndex, nullptr);
        ASSERT_EQ(
            CAuPluginRegistry::Get().RegisterPlugin(3, 0, 120, CreateNoPlugin, CreateBlockParams),
            AU_Success);
        ASSERT_EQ(CAuPluginRegistry::Get().RegisterPlugin(3, 0, 121, CreateNoPlugin, nullptr),
                  AU_Success);
        g_refuseBlock = false;
    }
    void TearDown() override {
        for (CAuIndexedObject* object : made) object->Release();
        CAuEnvironmentsMgr::Get().Term();
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        CAuPluginRegistry::Get().Term();
        CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
        DefaultPoolTest::TearDown();
    }
    template <typename T>
    T* Make(AuUniqueID id) {
        T* object = AuNew<T>(g_DefaultPoolId, id);
        object->AddRef();
        g_pIndex->Insert(object);
        made.push_back(object);
        return object;
    }
    std::vector<CAuIndexedObject*> made;
};

TEST_F(FxObjectsTest, EffectsWithoutParameterObjectsStillLoad) {
    struct Row {
        const char* name;
        uint32_t key;
    };
    const Row rows[] = {{"no plug-in", AU_NO_PLUGIN},
                        {"unregistered plug-in", AU::AuMakePluginKey(999, 0, 3)},
                        {"plug-in without parameters", kBareKey}};
    AuUniqueID id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CAuFxBase* fx = Make<CAuFxBase>(++id);
        FxItemWriter item(id, row.key, {});
        item.Media({}).Curves({});
        EXPECT_EQ(fx->ReadEffect(item.bytes.data(), static_cast<uint32_t>(item.bytes.size())),
                  AU_Success);
        EXPECT_EQ(fx->Params(), nullptr);
        EXPECT_EQ(fx->PluginKey(), row.key);
    }
}

TEST_F(FxObjectsTest, ParameterBlockMediaAndCurvesAreKept) {
    CAuFxBase* fx = Make<CAuFxBase>(20);
    FxItemWriter item(20, kParamsKey, {1, 2, 3});
    item.Media({{0, 0xAAAA}, {1, 0xBBBB}}).Curves({{4, 1}, {4, 2}, {4, 1}});
    ASSERT_EQ(fx->ReadEffect(item.bytes.data(), static_cast<uint32_t>(item.bytes.size())),
              AU_Success);
    ASSERT_NE(fx->Params(), nullptr);
    EXPECT_EQ(g_seenBlock, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(fx->Media().Length(), 2u);
    EXPECT_EQ(fx->Media()[1].mediaId, 0xBBBBu);
    ASSERT_EQ(fx->Curves().Length(), 2u) << "the same parameter and curve id replaces";
    EXPECT_FLOAT_EQ((AuCurve{fx->Curves()[0].points, fx->Curves()[0].count}).Evaluate(50.0f), 0.5f);

    float value = 0.5f;
    EXPECT_EQ(fx->SetParam(0, &value, sizeof(value)), AU_Success);
    EXPECT_EQ(static_cast<BlockParams*>(fx->Params())->lastSize, sizeof(value));

    CAuFxBase* clone = Make<CAuFxBase>(0x80000020);
    ASSERT_EQ(fx->CloneInto(*clone), AU_Success);
    EXPECT_EQ(clone->Curves().Length(), 2u);
    EXPECT_NE(clone->Curves()[0].points, fx->Curves()[0].points);
    EXPECT_EQ(clone->Media().Length(), 2u);
    fx->RemoveRTPC(4, 1);
    EXPECT_EQ(fx->Curves().Length(), 1u);
    EXPECT_EQ(clone->Curves().Length(), 2u);
}

TEST_F(FxObjectsTest, RefusedBlockKeepsThePreviousParameters) {
    CAuFxBase* fx = Make<CAuFxBase>(30);
    FxItemWriter item(30, kParamsKey, {7});
    item.Media({}).Curves({});
    ASSERT_EQ(fx->ReadEffect(item.bytes.data(), static_cast<uint32_t>(item.bytes.size())),
              AU_Success);
    AU::IAuPluginParam* before = fx->Params();
    g_refuseBlock = true;
    EXPECT_EQ(fx->ReadEffect(item.bytes.data(), static_cast<uint32_t>(item.bytes.size())),
              AU_InvalidFile);
    EXPECT_EQ(fx->Params(), before);
}

TEST_F(FxObjectsTest, ItemsCutShortAreRefusedWithoutReadingPast) {
    FxItemWriter item(40, kParamsKey, {9, 9});
    item.Media({{0, 1}}).Curves({{1, 1}});
    const auto full = static_cast<uint32_t>(item.bytes.size());
    // Inside the header, the block, the media list, a curve's head and its points.
    for (uint32_t cut : {6u, 13u, 16u, 20u, 25u, full - 1}) {
        SCOPED_TRACE(cut);
        CAuFxBase* fx = Make<CAuFxBase>(1000 + cut);
        std::vector<uint8_t> bytes(item.bytes.begin(), item.bytes.begin() + cut);
        EXPECT_EQ(fx->ReadEffect(bytes.data(), cut), AU_BankReadShort);
        EXPECT_EQ(fx->Params(), nullptr);
        EXPECT_EQ(fx->Curves().Length(), 0u);
    }
}

TEST_F(FxObjectsTest, EnvironmentsAnswerByIdAndBypassWhenAbsent) {
    CAuEnvironmentsMgr& environments = CAuEnvironmentsMgr::Get();
    EXPECT_TRUE(environments.IsBypassed(50));
    EXPECT_EQ(environments.SetBypass(50, false), AU_Fail);
    AuSpeakerVolumes volumes{0.5f, 0.5f, 0.0f, 0.25f, 0.25f, 1.0f};
    EXPECT_EQ(environments.SetEnvironmentVolumes(50, volumes), AU_Fail);
    EXPECT_EQ(environments.GetEnvironmentVolumes(50).frontLeft, 0.0f);

    CAuEnvironment* environment = Make<CAuEnvironment>(50);
    EXPECT_FALSE(environments.IsBypassed(50));
    EXPECT_EQ(environments.GetEnvironmentVolumes(50).center, 1.0f);
    ASSERT_EQ(environments.SetEnvironmentVolumes(50, volumes), AU_Success);
    EXPECT_EQ(environments.GetEnvironmentVolumes(50).rearLeft, 0.25f);
    ASSERT_EQ(environments.SetBypass(50, true), AU_Success);
    EXPECT_TRUE(environment->bypass);
    EXPECT_TRUE(environments.IsBypassed(50));
    ASSERT_EQ(environments.SetBypass(50, false), AU_Success);
    environments.SetGlobalBypass(true);
    EXPECT_TRUE(environments.IsBypassed(50));
    environments.SetGlobalBypass(false);
    EXPECT_FALSE(environments.IsBypassed(50));
}

TEST_F(FxObjectsTest, DisabledObstructionCurvesGiveZero) {
    CAuEnvironmentsMgr& environments = CAuEnvironmentsMgr::Get();
    AuCurvePoint points[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                              {100.0f, -20.0f, AuCurveInterpolation_Linear}};
    EXPECT_EQ(environments.SetCurve(CAuEnvironmentsMgr::Obstruction, CAuEnvironmentsMgr::Volume,
                                    nullptr, 0, 0, true),
              AU_InvalidParameter);
    ASSERT_EQ(environments.SetCurve(CAuEnvironmentsMgr::Obstruction, CAuEnvironmentsMgr::Volume,
                                    points, 2, AuCurveScaling_None, false),
              AU_Success);
    ASSERT_EQ(environments.SetCurve(CAuEnvironmentsMgr::Occlusion, CAuEnvironmentsMgr::LowPass,
                                    points, 2, AuCurveScaling_None, true),
              AU_Success);
    EXPECT_EQ(environments.EvaluateCurve(CAuEnvironmentsMgr::Obstruction,
                                         CAuEnvironmentsMgr::Volume, 50.0f),
              0.0f);
    EXPECT_FLOAT_EQ(environments.EvaluateCurve(CAuEnvironmentsMgr::Occlusion,
                                               CAuEnvironmentsMgr::LowPass, 50.0f),
                    -10.0f);
    EXPECT_EQ(environments.EvaluateCurve(CAuEnvironmentsMgr::Occlusion, CAuEnvironmentsMgr::Volume,
                                         50.0f),
              0.0f);
}

// The lower engine's side: two live instances of effect 60, each with a
// parameter object of its own, the second playing for a game object.
class LiveFxInstances : public IAuFxInstances {
public:
    void ForEachInstance(AuUniqueID fxId, Visit visit, void* data) override {
        if (fxId != 60) return;
        visit(first, AU_INVALID_GAME_OBJECT, data);
        visit(second, object, data);
    }
    void SetEnvironmentBypass(AuUniqueID environmentId, bool bypass) override {
        bypassed.push_back({environmentId, bypass});
    }
    BlockParams first;
    BlockParams second;
    AuGameObjectID object = AU_INVALID_GAME_OBJECT;
    std::vector<std::pair<AuUniqueID, bool>> bypassed;
};

TEST_F(FxObjectsTest, ChangesReachTheLiveInstancesAndTheirSubscriptions) {
    ASSERT_EQ(AuCurves::BuildTables(), AU_Success);
    CAuRTPCMgr rtpc;
    ASSERT_EQ(rtpc.Init(), AU_Success);
    g_pRTPCMgr = &rtpc;
    LiveFxInstances live;
    live.object = 2;  // a player
    AuSetFxInstances(&live);
    auto setGlobal = [&](AuUniqueID id, float value) {
        ASSERT_EQ(rtpc.SetRTPCInternal(id, value, AU_INVALID_GAME_OBJECT, TransParams{}), AU_Success);
    };

    CAuFxBase* fx = Make<CAuFxBase>(60);
    FxItemWriter item(60, kParamsKey, {});
    item.Media({}).Curves({{4, 1}});  // game parameter 500 drives parameter 4
    ASSERT_EQ(fx->ReadEffect(item.bytes.data(), static_cast<uint32_t>(item.bytes.size())),
              AU_Success);
    // Reading a bank item subscribes nobody: no instance played it yet.
    setGlobal(500, 50.0f);
    EXPECT_EQ(live.first.lastSize, 0u);

    float value = 0.25f;
    EXPECT_EQ(fx->SetParam(7, &value, sizeof(value)), AU_Success);
    EXPECT_EQ(live.first.lastParam, 7);
    EXPECT_EQ(live.second.lastValue, 0.25f);

    // A curve added with notification drives both instances; removed, neither.
    const AuCurvePoint identity[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                      {100.0f, 100.0f, AuCurveInterpolation_Linear}};
    ASSERT_EQ(fx->AddRTPC(5, 900, 3, 0, identity, 2, true), AU_Success);
    setGlobal(900, 40.0f);
    EXPECT_EQ(live.first.lastParam, 5);
    EXPECT_FLOAT_EQ(live.first.lastValue, 40.0f);
    EXPECT_FLOAT_EQ(live.second.lastValue, 40.0f);
    fx->RemoveRTPC(5, 3, true);
    setGlobal(900, 60.0f);
    EXPECT_FLOAT_EQ(live.first.lastValue, 40.0f);
    EXPECT_FLOAT_EQ(live.second.lastValue, 40.0f);

    // A new instance follows every curve of its effect.
    BlockParams fresh;
    fx->SubscribeRTPCs(fresh, AU_INVALID_GAME_OBJECT);
    setGlobal(500, 30.0f);
    EXPECT_EQ(fresh.lastParam, 4);
    EXPECT_FLOAT_EQ(fresh.lastValue, 0.3f);

    // A clone takes the source's curves in place of its own.
    CAuFxBase* other = Make<CAuFxBase>(61);
    ASSERT_EQ(other->AddRTPC(1, 901, 1, 0, identity, 2), AU_Success);
    ASSERT_EQ(fx->CloneInto(*other, true), AU_Success);
    ASSERT_EQ(other->Curves().Length(), 1u);
    EXPECT_EQ(other->Curves()[0].rtpcId, 500u);

    CAuEnvironment* environment = Make<CAuEnvironment>(62);
    ASSERT_EQ(CAuEnvironmentsMgr::Get().SetBypass(62, true), AU_Success);
    EXPECT_TRUE(environment->bypass);
    EXPECT_EQ(live.bypassed, (std::vector<std::pair<AuUniqueID, bool>>{{62, true}}));

    AuSetFxInstances(nullptr);
    rtpc.UnsubscribeRTPC(&fresh);
    rtpc.Term();
    g_pRTPCMgr = nullptr;
    AuCurves::FreeTables();
}

}  // namespace
