// The game's light service: which lights reach which receivers, by limit,
// score, mode, channel and forced pairing, and the receivers it registers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "Application/Win32/lights/GameLightService.h"
#include "engine/main/system/KyMain.h"
#include "tov/Strings/InternedString.h"

namespace {

class TestLight : public KyDynamicEffect {
public:
    explicit TestLight(uint8_t kind) { SetEffectType(kind); }
};

// Entities by id with their models and properties.
class TestWorld : public ITQLightWorld {
public:
    bool EntityExists(tun::EntityID entity) override { return entities.count(entity) != 0; }
    bool ModelIncludes(tun::EntityID entity, uint32_t modelId) override {
        return models.count({entity, modelId}) != 0;
    }
    bool ReadInt(tun::EntityID entity, uint32_t id, int32_t& value) override {
        auto found = ints.find({entity, id});
        if (found == ints.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadBool(tun::EntityID entity, uint32_t id, bool& value) override {
        auto found = bools.find({entity, id});
        if (found == bools.end()) return false;
        value = found->second;
        return true;
    }
    bool FindMarkerChannels(tun::EntityID entity, int32_t& first, int32_t& second) override {
        auto found = markers.find(entity);
        if (found == markers.end()) return false;
        first = found->second.first;
        second = found->second.second;
        return true;
    }
    KyNode* GetSceneGraph(tun::EntityID entity) override {
        auto found = graphs.find(entity);
        return found != graphs.end() ? found->second.Get() : nullptr;
    }
    void ExcludeShadowCaster(KyNode* node) override { excludedCasters.insert(node); }
    void ExcludeShadowReceiver(KyNode* node) override { excludedReceivers.insert(node); }

    std::set<tun::EntityID> entities;
    std::set<std::pair<tun::EntityID, uint32_t>> models;
    std::map<std::pair<tun::EntityID, uint32_t>, int32_t> ints;
    std::map<std::pair<tun::EntityID, uint32_t>, bool> bools;
    std::map<tun::EntityID, std::pair<int32_t, int32_t>> markers;
    std::map<tun::EntityID, KyPointer<KyNode>> graphs;
    std::set<KyNode*> excludedCasters;
    std::set<KyNode*> excludedReceivers;
};

class GameLightServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        service = std::make_unique<TQLightService>(&world);
    }
    void TearDown() override {
        service.reset();
        world.graphs.clear();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // A light entity at x with its effect; weight 100 % scores best.
    TQLightRecord* AddLight(tun::EntityID id, uint8_t kind, float x, float radius,
                            float weight = 100.0f) {
        world.entities.insert(id);
        TQLightRecord record;
        record.center[0] = x;
        record.radius = radius;
        record.entityId = id;
        record.defaultWeight = weight;
        record.light = new TestLight(kind);
        return service->AddLight(record);
    }
    TQReceiverRecord* AddReceiver(tun::EntityID id, float x, float radius, uint32_t maxPoint = 8) {
        world.entities.insert(id);
        TQReceiverRecord record;
        record.center[0] = x;
        record.radius = radius;
        record.entityId = id;
        record.node = new KyNode();
        record.maxPoint = record.maxSpot = record.maxDirectional = maxPoint;
        return service->AddReceiver(record);
    }
    static bool IsLit(const TQReceiverRecord* receiver, const TQLightRecord* light) {
        return receiver->node->GetEffectList().Find(light->light.Get()) != nullptr;
    }

    TestWorld world;
    std::unique_ptr<TQLightService> service;
};

TEST_F(GameLightServiceTest, AReceiverTakesItsBestPointLightsUpToItsLimit) {
    TQReceiverRecord* receiver = AddReceiver(1, 0.0f, 2.0f, 2);
    TQLightRecord* good = AddLight(10, kLightPoint, 0.5f, 5.0f, 90.0f);
    TQLightRecord* worst = AddLight(11, kLightPoint, 1.0f, 5.0f, 60.0f);
    TQLightRecord* best = AddLight(12, kLightShadowedPoint, 0.0f, 5.0f, 100.0f);
    EXPECT_EQ(service->OnTick(), 1);
    EXPECT_TRUE(IsLit(receiver, best));
    EXPECT_TRUE(IsLit(receiver, good));
    EXPECT_FALSE(IsLit(receiver, worst));
    // Nothing came since: the next tick leaves everything as it is.
    EXPECT_EQ(service->GetAddedLightCount(), 0u);
    EXPECT_EQ(service->OnTick(), 1);
    EXPECT_EQ(receiver->node->GetEffectList().GetSize(), 2u);
}

TEST_F(GameLightServiceTest, ACandidateWithoutPositiveWeightIsNeverAttached) {
    // Weight 0 % biases the score by -4: intensity, proximity and coverage
    // add up to 3 at most.
    TQReceiverRecord* receiver = AddReceiver(1, 0.0f, 2.0f, 8);
    TQLightRecord* point = AddLight(10, kLightPoint, 0.0f, 5.0f, 0.0f);
    TQLightRecord* spot = AddLight(11, kLightSpot, 0.0f, 5.0f, 0.0f);
    service->Update(false);
    EXPECT_FALSE(IsLit(receiver, point));
    EXPECT_FALSE(IsLit(receiver, spot));
}

TEST_F(GameLightServiceTest, ModeAndChannelDecideWhatALightMayReach) {
    struct Case {
        const char* name;
        uint32_t lightModel;  // 0: none of the mode models
        uint8_t kind;
        bool marker;  // the channel comes from a fret-hand marker
        int32_t channel;
        bool lit;
    } cases[] = {
        {"plain light, channel 0", 0, kLightPoint, false, 0, true},
        {"plain light, channel 100", 0, kLightAmbient, false, 100, true},
        {"plain light, channel 5", 0, kLightPoint, false, 5, false},
        {"channel light, channel 5 from a marker", TQLightService::kChannelLightModel, kLightPoint,
         true, 5, true},
        {"channel light, channel 1", TQLightService::kChannelLightModel, kLightSpot, false, 1,
         true},
        {"channel light, channel 0", TQLightService::kChannelLightModel, kLightPoint, false, 0,
         false},
        {"unlit ambient light", TQLightService::kUnlitLightModel, kLightAmbient, false, 0, false},
        {"unlit point light", TQLightService::kUnlitLightModel, kLightPoint, false, 0, false},
        {"not a light kind", 0, 1, false, 0, false},
    };
    tun::EntityID next = 100;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const tun::EntityID receiverId = next++;
        const tun::EntityID lightId = next++;
        TQReceiverRecord* receiver = AddReceiver(receiverId, 0.0f, 1.0f);
        if (row.marker)
            world.markers[receiverId] = {7, row.channel};
        else
            world.ints[{receiverId, TQLightService::kLightChannelProperty}] = row.channel;
        if (row.lightModel != 0) world.models.insert({lightId, row.lightModel});
        TQLightRecord* light = AddLight(lightId, row.kind, 0.0f, 3.0f);
        service->Update(false);
        EXPECT_EQ(IsLit(receiver, light), row.lit);
        service->RemoveLight(light);
        service->RemoveReceiver(receiver);
    }
}

TEST_F(GameLightServiceTest, AForcedPairingReachesAReceiverOutOfRange) {
    // The forced light lies wholly before both receivers, so the sweep has
    // moved past it by the second receiver and must still offer it.
    TQReceiverRecord* near = AddReceiver(1, 100.0f, 1.0f);
    TQReceiverRecord* far = AddReceiver(2, 200.0f, 1.0f);
    TQLightRecord* forced = AddLight(10, kLightPoint, -500.0f, 1.0f, 0.0f);
    forced->overrides[2] = kForcedLightWeight;
    TQLightRecord* local = AddLight(11, kLightPoint, 100.0f, 2.0f);
    service->Update(false);
    EXPECT_TRUE(IsLit(far, forced));
    EXPECT_FALSE(IsLit(near, forced));
    EXPECT_TRUE(IsLit(near, local));
    EXPECT_FALSE(IsLit(far, local));
}

TEST_F(GameLightServiceTest, ALightThatMovedAwayIsDetached) {
    TQReceiverRecord* receiver = AddReceiver(1, 0.0f, 1.0f);
    TQLightRecord* light = AddLight(10, kLightDirectional, 0.0f, 3.0f);
    AddReceiver(2, 40.0f, 1.0f);
    service->OnTick();
    ASSERT_TRUE(IsLit(receiver, light));
    const float away[3] = {20.0f, 0.0f, 0.0f};
    service->MoveLight(light, away, 3.0f);
    service->OnTick();
    EXPECT_FALSE(IsLit(receiver, light));
}

TEST_F(GameLightServiceTest, ANewReceiverAloneIsLitIncrementally) {
    AddReceiver(1, 0.0f, 1.0f);
    TQLightRecord* light = AddLight(10, kLightPoint, 10.0f, 3.0f);
    service->OnTick();
    TQReceiverRecord* late = AddReceiver(2, 10.0f, 1.0f);
    EXPECT_EQ(service->GetAddedReceiverCount(), 1u);
    service->OnTick();
    EXPECT_TRUE(IsLit(late, light));
}

TEST_F(GameLightServiceTest, ARegisteredReceiverIsLitAndKeptOutOfShadowsAsItsEntitySays) {
    AddLight(10, kLightAmbient, 0.0f, 1.0f);
    TQLightRecord* unlit = AddLight(11, kLightAmbient, 0.0f, 1.0f);
    world.models.insert({11, TQLightService::kUnlitLightModel});
    struct Case {
        const char* name;
        bool receiverModel;
        int casts;  // -1: no property
        int receives;
        bool registered;
    } cases[] = {
        {"casts no shadows", true, 0, -1, true},
        {"receives no shadows", true, -1, 0, true},
        {"both allowed", true, 1, 1, true},
        {"no receiver model", false, 0, 0, false},
    };
    tun::EntityID next = 100;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const tun::EntityID id = next++;
        world.entities.insert(id);
        if (row.receiverModel) world.models.insert({id, TQLightService::kReceiverModel});
        if (row.casts >= 0) world.bools[{id, TQLightService::kCastsShadowsProperty}] = row.casts;
        if (row.receives >= 0)
            world.bools[{id, TQLightService::kReceivesShadowsProperty}] = row.receives;
        KyNode* node = new KyNode();
        world.graphs[id] = node;
        EXPECT_EQ(service->RegisterLightReceiver(id, TQReceiverRecord()), row.registered);
        // Ambient lights reach a registered receiver wherever it is.
        EXPECT_EQ(node->GetEffectList().GetSize(), row.registered ? 1u : 0u);
        EXPECT_EQ(node->GetEffectList().Find(unlit->light.Get()), nullptr);
        EXPECT_EQ(world.excludedCasters.count(node), row.registered && row.casts == 0 ? 1u : 0u);
        EXPECT_EQ(world.excludedReceivers.count(node),
                  row.registered && row.receives == 0 ? 1u : 0u);
    }
    EXPECT_FALSE(service->RegisterLightReceiver(999, TQReceiverRecord()));
}

TEST_F(GameLightServiceTest, LightNodeAttachesEveryLightThatMayReachIt) {
    TQLightRecord* near = AddLight(10, kLightPoint, 0.0f, 1.0f);
    TQLightRecord* far = AddLight(11, kLightSpot, 900.0f, 1.0f);
    TQLightRecord* unlit = AddLight(12, kLightPoint, 0.0f, 1.0f);
    world.models.insert({12, TQLightService::kUnlitLightModel});
    KyPointer<KyNode> node = new KyNode();
    service->LightNode(node);
    const auto& effects = node->GetEffectList();
    EXPECT_NE(effects.Find(near->light.Get()), nullptr);
    EXPECT_NE(effects.Find(far->light.Get()), nullptr);
    EXPECT_EQ(effects.Find(unlit->light.Get()), nullptr);
}

TEST(LightRecords, TheSortAxisIsTheOneOfLargestSpread) {
    // Centres (±a, ±b, ±c) spread by a², b², c².
    struct Case {
        float spread[3];
        int32_t axis;
    } cases[] = {{{5, 5, 1}, 0}, {{1, 5, 5}, 1}, {{1, 1, 2}, 2}, {{3, 1, 3}, 0}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.axis);
        TQLightRecords records;
        TQLightRecord light;
        TQReceiverRecord receiver;
        for (int axis = 0; axis < 3; ++axis) {
            light.center[axis] = row.spread[axis];
            receiver.center[axis] = -row.spread[axis];
        }
        TQLightRecord* added = records.AddLight(light);
        records.AddReceiver(receiver);
        EXPECT_TRUE(records.ComputeSortAxis());
        EXPECT_EQ(records.GetSortAxis(), row.axis);
        EXPECT_EQ(added->projection, row.spread[row.axis]);
        EXPECT_FALSE(records.ComputeSortAxis());
    }
    TQLightRecords single;
    single.AddLight(TQLightRecord());
    EXPECT_FALSE(single.ComputeSortAxis());
    EXPECT_EQ(single.GetSortAxis(), -1);
}

TEST(LightRecords, TheScoreAddsIntensityProximityCoverageAndWeight) {
    TQLightRecord light;
    light.radius = 10.0f;
    light.defaultWeight = 50.0f;  // no bias
    TQReceiverRecord receiver;
    receiver.radius = 1.0f;
    // A light without an effect counts as unattenuated; dimmer 1.
    EXPECT_FLOAT_EQ(TQLightRecords::ScoreLight(light, receiver), 3.0f);
    light.overrides[0] = 0.0f;
    EXPECT_FLOAT_EQ(TQLightRecords::ScoreLight(light, receiver), -1.0f);
    // Touching spheres do not overlap.
    receiver.center[0] = 11.0f;
    EXPECT_FALSE(TQLightRecords::MayAffect(light, receiver));
    receiver.center[0] = 10.9f;
    EXPECT_TRUE(TQLightRecords::MayAffect(light, receiver));
}

}  // namespace
