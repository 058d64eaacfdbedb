// Which lights the light service attaches to which receivers: the sort
// axis, the candidate test, the score with its edge values, the limits per
// kind, forced and excluded pairings, light groups, and sweeps that must
// give what testing every light against every receiver gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/main/system/KyMain.h"
#include "runtime/tiv/lights/LightService.h"
#include "runtime/tiv/tests/entityworld/EntityWorld.h"
#include "tov/Strings/InternedString.h"

namespace {

using entityworld::Property;
using Light = LightService::LightData;
using Receiver = LightService::ReceiverData;

// A light of any effect type, shadowed forms included.
class KindedPointLight : public KyPointLight {
public:
    // The type is set in the constructor, so one class can stand for the point, spot and both
    // shadowed kinds while keeping the attenuation setters that the score cases need.
    explicit KindedPointLight(uint8_t type) { SetEffectType(type); }
};
class KindedLight : public KyLight {
public:
    explicit KindedLight(uint8_t type) { SetEffectType(type); }
};

// Constant attenuation 1 and linear 0 keep distance out of the intensity, so a test can predict a
// score from dimmer, position and weight alone. Kinds outside the four listed get the plain light
// class, which is given no attenuation. The caller gets a bare pointer to a new light and must put
// it in a record, whose smart pointer then holds it.
KyLight* MakeLight(uint8_t type) {
    if (type == LightService::kPoint || type == LightService::kSpot ||
        type == LightService::kShadowedPoint || type == LightService::kShadowedSpot) {
        auto* light = new KindedPointLight(type);
        light->SetConstantAttenuation(1.0f);
        light->SetLinearAttenuation(0.0f);
        return light;
    }
    return new KindedLight(type);
}

// The service with its records reachable, bound to the world's entities.
class TestLightService : public LightService {
public:
    // The entity manager is set by hand, and it belongs to the fixture's world, so a service must
    // be gone before that world is.
    explicit TestLightService(tun::EntityManager* entities) : LightService(true) {
        m_entityManager = entities;
    }
    // Builds the record complete, with centre, radius, entity and light, before AdoptLight takes
    // it. The returned pointer is for reading and changing the record; the tests do not delete it.
    // The entity id may be 0 where no sweep is run, as in the sort axis test.
    Light* AddLight(tun::EntityID entity, KyLight* light, const KyPoint3& center, float radius) {
        auto* record = new Light();
        record->center = center;
        record->radius = radius;
        record->entityId = entity;
        record->light = light;
        AdoptLight(record);
        return record;
    }
    // Changing the centre alone would leave the next OnTick unaware of the move, so the record is
    // also put on the dirty list. The radius stays as it was.
    void MoveLight(Light* record, const KyPoint3& center) {
        record->center = center;
        m_dirtyLights.push_back(record);
    }
    // Called between a full sweep and the first tick, so that the tick works from just the records
    // moved after this point.
    void ClearDirty() {
        m_dirtyLights.clear();
        m_dirtyReceivers.clear();
    }
};

// Each test gets its own world and service. AddReceiver and AddLight first spawn an entity, then
// register a record under its id; the test adjusts limits or overrides on the returned record,
// calls UpdateAffectedNodes or OnTick, and reads the result from the nodes' effect lists through
// IsLit.
class LightAssignment : public ::testing::Test {
protected:
    // The string table and the engine come up before the world and its models, and the service
    // comes last because it is given the world's entity manager. TearDown undoes this in reverse.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        world = std::make_unique<entityworld::EntityWorld>();
        world->AddModel("Receiver", 0x51000001,
                        Property(LightService::kInLightGroupProperty, "Boolean"));
        world->AddModel("GroupReceiver", 0x51000002,
                        Property(LightService::kInLightGroupProperty, "Boolean", "true"));
        // A default weight of 50 is the neutral one: the bias is weight / 100 * 8 - 4, which gives
        // 0 at 50, +4 at 100 and -4 at 0.
        world->AddModel("LightEntity", 0x51000003,
                        Property(LightService::kDefaultWeightProperty, "Float32", "50"));
        // Lights of this model reach group receivers and leave the others out, but only while
        // light groups are switched on in the service.
        world->AddModel("GroupLight", 0x51000004,
                        Property(LightService::kDefaultWeightProperty, "Float32", "50") +
                            Property(LightService::kLightsGroupProperty, "Boolean", "true") +
                            Property(LightService::kLightsOthersProperty, "Boolean", "false"));
        service = tov::SmartPointer<TestLightService>(new TestLightService(&world->Entities()));
    }
    // The service goes first since it points into the world's entity manager, then the entities
    // the test held, then the world. The engine and the string table are shut down only when
    // nothing made with them is left in the fixture.
    void TearDown() override {
        service = nullptr;
        kept.clear();
        world.reset();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // The service is told only the id, so the pointer is put in `kept` to hold the entity until
    // TearDown, even when a test removes it from the manager.
    tun::EntityID SpawnId(const char* model) {
        tun::EntityPtr entity = world->Spawn(model);
        kept.push_back(entity);
        return entity->GetID();
    }
    // Gives the node its bound before the service sees it. A bound changed later has to be
    // announced with UpdateReceiverBoundsForEntity, as the last test does.
    Receiver* AddReceiver(const KyPoint3& center, float radius, uint32_t limit,
                          const char* model = "Receiver") {
        KyPointer<KyNode> node = new KyNode();
        node->SetWorldBound(KyBound{center, radius});
        Receiver* record = service->AddEntityReceiver(node, SpawnId(model));
        // One limit serves all three counted kinds; it applies to each kind separately, so 4
        // allows four point, four spot and four directional lights. Tests that need unequal limits
        // overwrite the fields afterwards.
        record->maxPoint = record->maxSpot = record->maxDirectional = limit;
        return record;
    }
    Light* AddLight(uint8_t type, const KyPoint3& center, float radius,
                    const char* model = "LightEntity") {
        return service->AddLight(SpawnId(model), MakeLight(type), center, radius);
    }
    // Looks for the light object, not the record, so two records that share one light give the
    // same answer.
    static bool IsLit(const Receiver* receiver, const Light* light) {
        return receiver->node->GetEffectList().Find(light->light.Get()) != nullptr;
    }

    std::unique_ptr<entityworld::EntityWorld> world;
    tov::SmartPointer<TestLightService> service;
    std::vector<tun::EntityPtr> kept;
};

TEST_F(LightAssignment, TheSortAxisIsTheAxisOfLargestVariance) {
    // Three centres per case whose variances per axis are in the ratio
    // named; one record alone changes nothing.
    const struct Case {
        const char* name;
        // The two lights of a row sit at plus and minus this vector, so their mean is 0 and the
        // variance per axis is the square: (5, 5, 1) gives 25, 25 and 1. The first two rows are
        // ties, which go to the earlier axis.
        KyPoint3 spread;  // half the spread along each axis
        KyPoint3 axis;
    } cases[] = {
        {"(5, 5, 1) takes X", {5.0f, 5.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
        {"(1, 5, 5) takes Y", {1.0f, 5.0f, 5.0f}, {0.0f, 1.0f, 0.0f}},
        {"(1, 1, 2) takes Z", {1.0f, 1.0f, 2.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new service for each row starts without records and with a zero axis, so nothing
        // carries over from the row before.
        TestLightService fresh(&world->Entities());
        EXPECT_FALSE(fresh.ComputeSortAxis());
        fresh.AddLight(0, MakeLight(LightService::kPoint), row.spread, 1.0f);
        EXPECT_FALSE(fresh.ComputeSortAxis());  // one record: no axis yet
        EXPECT_EQ(fresh.GetSortAxis(), (KyPoint3{0.0f, 0.0f, 0.0f}));
        fresh.AddLight(0, MakeLight(LightService::kPoint), row.spread * -1.0f, 1.0f);
        // The call returns true only when the axis changes: the second record makes a variance
        // possible, and the repeat below finds the same axis and returns false.
        EXPECT_TRUE(fresh.ComputeSortAxis());
        EXPECT_EQ(fresh.GetSortAxis(), row.axis);
        EXPECT_FALSE(fresh.ComputeSortAxis());
        // The projection is the centre's dot product with the axis, 5, 5 and 2 for the three rows.
        // The positive sign also shows that record 0 is still the first one added: computing the
        // axis renews projections but does not reorder the list.
        const float expected = KyDot(row.spread, row.axis);
        EXPECT_FLOAT_EQ(fresh.GetAllLights()[0]->projection, expected);
    }
}

TEST_F(LightAssignment, SortingIsStableOnTheStartOfEachInterval) {
    std::vector<Receiver*> records;
    std::vector<std::unique_ptr<Receiver>> owned;
    // Pairs of projection and radius; the sort key is their difference. The negative radius gives
    // 0 - (-4) = 4, a tie with the first pair's 5 - 1, although its projection is the smallest.
    // Sorting by projection alone would put it first.
    const float keys[][2] = {{5.0f, 1.0f}, {2.0f, 2.0f}, {1.0f, 1.0f}, {0.0f, -4.0f}, {9.0f, 9.0f}};
    for (const auto& key : keys) {
        owned.push_back(std::make_unique<Receiver>());
        owned.back()->projection = key[0];
        owned.back()->radius = key[1];
        records.push_back(owned.back().get());
    }
    LightService::SortRecords(records);
    // Starts 4, 0, 0, 4, 0: the equal ones keep their order.
    const std::vector<Receiver*> expected = {owned[1].get(), owned[2].get(), owned[4].get(),
                                             owned[0].get(), owned[3].get()};
    EXPECT_EQ(records, expected);
}

TEST_F(LightAssignment, TheScoreAtItsEdges) {
    Receiver* receiver = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 4);
    Light* light = AddLight(LightService::kDirectional, {0.0f, 0.0f, 0.0f}, 10.0f);
    // d = 0: coverage 1 (overlap 11 capped at 2), proximity 1, intensity 1,
    // weight 50 % gives no bias.
    EXPECT_FLOAT_EQ(service->ScoreLight(*light, *receiver), 3.0f);
    // An override replaces the light entity's default weight for this one receiver. Forced adds
    // the full bias, 3 + 4 = 7, and excluded below takes it away, 3 - 4 = -1, which is too low to
    // be attached.
    light->overrides[receiver->entityId] = LightService::kForcedWeight;
    EXPECT_FLOAT_EQ(service->ScoreLight(*light, *receiver), 7.0f);
    light->overrides[receiver->entityId] = LightService::kExcludedWeight;
    EXPECT_FLOAT_EQ(service->ScoreLight(*light, *receiver), -1.0f);
    light->overrides.clear();

    // Point lights fall off over the distance outside the receiver; a sum
    // of attenuation terms that is not positive, or not finite, leaves the
    // dimmer as it is instead of making the light infinite.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct Case {
        const char* name;
        uint8_t type;
        float constant, linear, quadratic, dimmer;
        // The intensity part expected of the score. For the plain falloff the distance outside the
        // receiver is 4 - 1 = 3, so the terms add up to 1 + 1 * 3 = 4 and the dimmer 1 becomes
        // 1/4; measuring from the centre would give 1/5.
        float intensity;
    } cases[] = {
        {"plain falloff", LightService::kPoint, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f / 4.0f},
        {"zero sum", LightService::kPoint, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f},
        {"negative sum", LightService::kSpot, -5.0f, 0.0f, 0.0f, 0.5f, 0.5f},
        {"NaN term", LightService::kPoint, nan, 0.0f, 0.0f, 0.5f, 0.5f},
        {"infinite term", LightService::kPoint, inf, 0.0f, 0.0f, 0.5f, 0.5f},
        {"shadowed light keeps its value", LightService::kShadowedPoint, 1.0f, 1.0f, 0.0f,
         0.75f, 0.75f},
        {"negative dimmer counts by size", LightService::kPoint, 1.0f, 0.0f, 0.0f, -0.5f, 0.5f},
        {"NaN dimmer counts as dark", LightService::kPoint, 1.0f, 0.0f, 0.0f, nan, 0.0f},
    };
    // Distance 4 from a receiver of radius 1: 3 outside it, within the
    // light's radius 10. Proximity 1 - 3/10, coverage (10 + 1 - 4) capped at 2.
    const float proximity = 1.0f - 3.0f / (10.0f + LightService::kEpsilon);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto* point = new KindedPointLight(row.type);
        point->SetConstantAttenuation(row.constant);
        point->SetLinearAttenuation(row.linear);
        point->SetQuadraticAttenuation(row.quadratic);
        point->SetDimmer(row.dimmer);
        // Each new light is registered under the first light's entity, so it takes the neutral
        // default weight of 50 and the score holds no bias.
        Light* lit = service->AddLight(light->entityId, point, {4.0f, 0.0f, 0.0f}, 10.0f);
        const float score = service->ScoreLight(*lit, *receiver);
        EXPECT_FALSE(std::isnan(score));
        // The 1 added is full coverage. The plain falloff row comes to about 0.25 + 0.7 + 1 =
        // 1.95.
        EXPECT_NEAR(score, row.intensity + proximity + 1.0f, 1e-5f);
    }
}

TEST_F(LightAssignment, ANaNScoreCountsAsZero) {
    Receiver* receiver = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 4);
    // At distance 1 with radii 5 and 1 the spheres overlap, so the pair is a candidate and only
    // its score can keep the light off.
    Light* light = AddLight(LightService::kPoint, {1.0f, 0.0f, 0.0f}, 5.0f);
    light->overrides[receiver->entityId] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(service->ScoreLight(*light, *receiver), 0.0f);
    // A score of 0 is not enough to be attached.
    service->UpdateAffectedNodes(false);
    EXPECT_FALSE(IsLit(receiver, light));
}

TEST_F(LightAssignment, TouchingSpheresDoNotOverlap) {
    // The radii add up to 5. A light exactly 5 away is refused because the test wants a distance
    // strictly below the sum; 4.9 passes.
    Receiver* receiver = AddReceiver({0.0f, 0.0f, 0.0f}, 2.0f, 4);
    Light* touching = AddLight(LightService::kPoint, {5.0f, 0.0f, 0.0f}, 3.0f);
    Light* overlapping = AddLight(LightService::kPoint, {0.0f, 4.9f, 0.0f}, 3.0f);
    EXPECT_FALSE(service->MayAffect(*touching, *receiver));
    EXPECT_TRUE(service->MayAffect(*overlapping, *receiver));
    service->UpdateAffectedNodes(false);
    EXPECT_FALSE(IsLit(receiver, touching));
    EXPECT_TRUE(IsLit(receiver, overlapping));
}

TEST_F(LightAssignment, AReceiverTakesItsBestLightsWithPositiveScoresUpToItsLimit) {
    // Scores 1.5, 0.9, 0.2 and -0.3 through the weights of the lights at
    // the receiver's centre (intensity, proximity and coverage give 3).
    Receiver* receiver = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 2);
    const float scores[] = {0.2f, 1.5f, -0.3f, 0.9f};
    std::vector<Light*> lights;
    for (float score : scores) {
        Light* light = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 5.0f);
        // The score formula solved for the weight. For 1.5 this is (1.5 - 3 + 4) / 8 * 100 =
        // 31.25, whose bias is 31.25 / 100 * 8 - 4 = -1.5, and 3 - 1.5 is the wanted 1.5. Weights
        // from 0 to 100 can produce scores from -1 to 7 here.
        light->overrides[receiver->entityId] = (score - 3.0f + 4.0f) / 8.0f * 100.0f;
        EXPECT_NEAR(service->ScoreLight(*light, *receiver), score, 1e-5f);
        lights.push_back(light);
    }
    Light* ambient = AddLight(LightService::kAmbient, {0.5f, 0.0f, 0.0f}, 1.0f);
    Light* farAmbient = AddLight(LightService::kAmbient, {50.0f, 0.0f, 0.0f}, 1.0f);
    service->UpdateAffectedNodes(false);
    // The two highest scores, 1.5 and 0.9, fill the limit of 2. The light at 0.2 is positive but
    // comes third, and the one at -0.3 is not positive.
    EXPECT_TRUE(IsLit(receiver, lights[1]));
    EXPECT_TRUE(IsLit(receiver, lights[3]));
    EXPECT_FALSE(IsLit(receiver, lights[0]));
    EXPECT_FALSE(IsLit(receiver, lights[2]));
    // Ambient lights are not counted against the limits.
    EXPECT_TRUE(IsLit(receiver, ambient));
    EXPECT_FALSE(IsLit(receiver, farAmbient));
    // Two point lights and the near ambient one.
    EXPECT_EQ(receiver->node->GetEffectList().GetSize(), 3u);
}

TEST_F(LightAssignment, AnAffectedListReachesBeyondTheSphereAndAnExcludedListIsDetached) {
    // The forced light lies wholly before both receivers, so the sweep has
    // moved past it by the second one and must still offer it.
    Receiver* nearby = AddReceiver({100.0f, 0.0f, 0.0f}, 1.0f, 4);
    Receiver* far = AddReceiver({200.0f, 0.0f, 0.0f}, 1.0f, 4);
    Light* forced = AddLight(LightService::kPoint, {-500.0f, 0.0f, 0.0f}, 1.0f);
    forced->overrides[far->entityId] = LightService::kForcedWeight;
    // This light overlaps the receiver completely and would score 3; the excluded weight brings it
    // to -1.
    Light* excluded = AddLight(LightService::kDirectional, {100.0f, 0.0f, 0.0f}, 5.0f);
    excluded->overrides[nearby->entityId] = LightService::kExcludedWeight;
    // The opposite case to the light at -500: this one starts at 899, well past the end of the
    // nearby receiver at 101, so the sweep has not come to it yet when that receiver is handled.
    Light* forcedAhead = AddLight(LightService::kSpot, {900.0f, 0.0f, 0.0f}, 1.0f);
    forcedAhead->overrides[nearby->entityId] = LightService::kForcedWeight;
    service->UpdateAffectedNodes(false);
    EXPECT_TRUE(IsLit(far, forced));
    EXPECT_FALSE(IsLit(nearby, forced));
    EXPECT_TRUE(IsLit(nearby, forcedAhead));
    EXPECT_FALSE(IsLit(nearby, excluded));
    // Far outside, the forced light scores its unattenuated intensity 1 and
    // the bias +4 (no proximity, no coverage).
    EXPECT_NEAR(service->ScoreLight(*forced, *far), 5.0f, 1e-5f);
}

// Lights before and after a receiver's window are detached whether its node
// holds few effects or many, effects attached elsewhere stay, and each
// record is applied in its turn: a record after the window that carries
// the same light as an ambient one within it detaches what that one
// attached.
TEST_F(LightAssignment, LightsOutsideAReceiverAreDetachedHoweverManyEffectsItsNodeHolds) {
    for (const uint32_t others : {0u, 3u, 20u}) {
        SCOPED_TRACE(others);
        // Records of the previous count must not take part in this sweep, so the service is
        // replaced each time.
        service = tov::SmartPointer<TestLightService>(new TestLightService(&world->Entities()));
        Receiver* receiver = AddReceiver({100.0f, 0.0f, 0.0f}, 1.0f, 4);
        std::vector<KyPointer<KyDynamicEffect>> foreign;
        for (uint32_t i = 0; i < others; ++i) {
            // These effects have no record in the service, so a sweep has no ground to touch them;
            // the vector keeps references for the check at the end.
            foreign.push_back(new KyPointLight());
            receiver->node->AttachEffect(foreign.back());
        }
        // Along X the receiver covers 99 to 101. This light ends at 1, the next starts at 299, and
        // the third covers 95 to 105.
        Light* before = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 1.0f);
        Light* after = AddLight(LightService::kPoint, {300.0f, 0.0f, 0.0f}, 1.0f);
        Light* near = AddLight(LightService::kPoint, {100.0f, 0.0f, 0.0f}, 5.0f);
        // The two outer lights are attached by hand; without this their absence after the sweep
        // would prove nothing.
        receiver->node->AttachEffect(before->light);
        receiver->node->AttachEffect(after->light);
        Light* ambient = AddLight(LightService::kAmbient, {100.0f, 0.0f, 0.0f}, 5.0f);
        // A second record for the ambient record's light, placed at 400. The record at 100
        // attaches the light and this one, applied later, detaches it again, so the check on
        // `later` below also means that the ambient light is gone.
        Light* later = service->AddLight(SpawnId("LightEntity"), ambient->light, {400.0f, 0.0f, 0.0f}, 1.0f);
        service->UpdateAffectedNodes(false);
        EXPECT_FALSE(IsLit(receiver, before));
        EXPECT_FALSE(IsLit(receiver, after));
        EXPECT_TRUE(IsLit(receiver, near));
        EXPECT_FALSE(IsLit(receiver, later));
        for (const KyPointer<KyDynamicEffect>& effect : foreign)
            EXPECT_NE(receiver->node->GetEffectList().Find(effect.Get()), nullptr);
        // The foreign effects plus the one near point light.
        EXPECT_EQ(receiver->node->GetEffectList().GetSize(), others + 1);
    }
}

TEST_F(LightAssignment, AHandleReceiverCountsItsDirectionalLightsOnFromItsSpotLights) {
    // Limits point 0, spot 2, directional 2; one spot and two directional
    // candidates with positive scores.
    KyPointer<KyNode> node = new KyNode();
    node->SetWorldBound(KyBound{{0.0f, 0.0f, 0.0f}, 1.0f});
    Receiver* handle = service->AddHandleReceiver(node, 7);
    // The limits are set through the handle given to AddHandleReceiver, in the order point, spot,
    // directional.
    service->SetReceiverLimits(7, 0, 2, 2);
    Receiver* entity = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 0);
    entity->maxSpot = entity->maxDirectional = 2;
    Light* spot = AddLight(LightService::kSpot, {0.0f, 0.0f, 0.0f}, 5.0f);
    Light* better = AddLight(LightService::kDirectional, {0.0f, 0.0f, 0.0f}, 5.0f);
    // At distance 2 this light is 1 outside the receiver, so its proximity is about 1 - 1/5 and
    // its score about 2.8 against 3 for the other directional light. The gap fixes which of the
    // two wins a single free place.
    Light* worse = AddLight(LightService::kDirectional, {2.0f, 0.0f, 0.0f}, 5.0f);
    Light* point = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 5.0f);
    service->UpdateAffectedNodes(false);
    // The handle receiver's spot light already uses one of the directional limit's two places, so
    // only the better directional light gets in. The entity receiver counts each kind from 0 and
    // takes both.
    EXPECT_TRUE(IsLit(handle, spot));
    EXPECT_TRUE(IsLit(handle, better));
    EXPECT_FALSE(IsLit(handle, worse));
    EXPECT_FALSE(IsLit(handle, point));
    EXPECT_TRUE(IsLit(entity, better));
    EXPECT_TRUE(IsLit(entity, worse));
    // A handle receiver without limits gets only ambient light.
    service->SetReceiverLimits(7, 0, 0, 0);
    Light* ambient = AddLight(LightService::kAmbient, {0.0f, 0.0f, 0.0f}, 5.0f);
    service->UpdateAffectedNodes(false);
    // The sweep also removes the spot and directional lights attached before the limits went to 0,
    // leaving the ambient light alone.
    EXPECT_EQ(handle->node->GetEffectList().GetSize(), 1u);
    EXPECT_TRUE(IsLit(handle, ambient));
}

TEST_F(LightAssignment, LightGroupsKeepGroupReceiversToGroupLights) {
    Receiver* group = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 4, "GroupReceiver");
    Receiver* other = AddReceiver({1.0f, 0.0f, 0.0f}, 1.0f, 4);
    Light* plain = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 5.0f);
    Light* groupLight = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 5.0f, "GroupLight");
    // A light of the ordinary model; its forced weight for the group receiver is what lets it
    // through once groups are on.
    Light* forced = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 5.0f);
    forced->overrides[group->entityId] = LightService::kForcedWeight;
    service->UpdateAffectedNodes(false);
    for (const Light* light : {plain, groupLight, forced}) EXPECT_TRUE(IsLit(group, light));
    EXPECT_FALSE(service->GetLightGroupsEnabled());

    // Switching on sweeps at once.
    service->SetLightGroupsEnabled(true);
    EXPECT_TRUE(service->GetLightGroupsEnabled());
    EXPECT_FALSE(IsLit(group, plain));
    EXPECT_TRUE(IsLit(group, groupLight));
    EXPECT_TRUE(IsLit(group, forced));
    EXPECT_TRUE(IsLit(other, plain));
    EXPECT_FALSE(IsLit(other, groupLight));

    // The same value again sweeps nothing: a change made by hand stays.
    group->node->AttachEffect(plain->light);
    service->SetLightGroupsEnabled(true);
    EXPECT_TRUE(IsLit(group, plain));
    service->SetLightGroupsEnabled(false);
    EXPECT_TRUE(IsLit(group, plain));
    // This light was off the receiver while groups were on, so finding it here shows that
    // switching off sweeps at once too.
    EXPECT_TRUE(IsLit(other, groupLight));
}

TEST_F(LightAssignment, ReceiversOfForgottenEntitiesAndWithoutNodesAreSkipped) {
    Receiver* kept = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 4);
    Receiver* forgotten = AddReceiver({0.0f, 0.0f, 0.0f}, 1.0f, 4);
    Light* light = AddLight(LightService::kPoint, {0.0f, 0.0f, 0.0f}, 5.0f);
    // Both receivers have the same bound and limits, and `kept` still holds the removed entity, so
    // the only difference is that the manager no longer finds its id. The service's record stays
    // and can still be read below.
    ASSERT_TRUE(world->Entities().RemoveEntity(world->Entities().LookupEntity(forgotten->entityId)));
    service->UpdateAffectedNodes(false);
    EXPECT_TRUE(IsLit(kept, light));
    EXPECT_FALSE(IsLit(forgotten, light));
}

// ---- Sweeps against every light tested with every receiver.

struct Scene {
    // The records in both vectors belong to this service, so a scene must not be used after the
    // service is replaced.
    const LightService& service;
    std::vector<Light*> lights;
    std::vector<Receiver*> receivers;
};

// What a sweep must give: each receiver's candidates, best first, attached
// while under the limit of their kind with a positive score; ambient lights
// wherever they may reach.
std::set<std::pair<const Receiver*, const KyLight*>> BruteForce(const LightService& service,
                                                               const Scene& scene) {
    // Applies the rules pair by pair, with no sort axis, window or memory of earlier sweeps, so it
    // can serve as the reference for both kinds of sweep. It asks the service for MayAffect and
    // ScoreLight, so it checks the choice of pairs and not the score itself.
    std::set<std::pair<const Receiver*, const KyLight*>> lit;
    for (const Receiver* receiver : scene.receivers) {
        // Indexed by the plain kind, so each value that PlainKind returns must be below 5. The
        // ambient entry stays empty.
        std::vector<std::pair<float, const Light*>> byKind[5];
        for (const Light* light : scene.lights) {
            // A forced light is a candidate at any distance. Ambient lights get no score further
            // down, so for them this test alone decides.
            if (!light->IsForcedFor(receiver->entityId) && !service.MayAffect(*light, *receiver))
                continue;
            // Shadowed forms fall under their plain kind and compete with it for the same limit.
            const uint8_t kind = LightService::PlainKind(light->light);
            if (kind == LightService::kAmbient)
                lit.insert({receiver, light->light.Get()});
            else
                byKind[kind].push_back({service.ScoreLight(*light, *receiver), light});
        }
        // Each kind is counted by itself, which is the rule for entity receivers. Handle receivers
        // count directional lights on from the spot lights, so they cannot be put in a scene as
        // this stands.
        const std::pair<uint8_t, uint32_t> limits[] = {{LightService::kPoint, receiver->maxPoint},
                                                       {LightService::kSpot, receiver->maxSpot},
                                                       {LightService::kDirectional,
                                                        receiver->maxDirectional}};
        for (const auto& [kind, limit] : limits) {
            auto& candidates = byKind[kind];
            // std::sort does not keep equal scores in order, so ties at the limit could pick a
            // different light than the service does; the scenes are drawn to avoid them. A NaN
            // would break the comparison, but ScoreLight returns 0 for it.
            std::sort(candidates.begin(), candidates.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            for (uint32_t i = 0; i < candidates.size() && i < limit; ++i)
                if (candidates[i].first > 0.0f) lit.insert({receiver, candidates[i].second->light.Get()});
        }
    }
    return lit;
}

std::set<std::pair<const Receiver*, const KyLight*>> Attached(const Scene& scene) {
    std::set<std::pair<const Receiver*, const KyLight*>> lit;
    // The cast holds because the scene's nodes come new from AddReceiver and get their effects
    // from the service alone, and these are all lights.
    for (const Receiver* receiver : scene.receivers)
        for (const auto* entry = receiver->node->GetEffectList().GetHead(); entry != nullptr;
             entry = entry->next)
            lit.insert({receiver, static_cast<const KyLight*>(entry->item)});
    return lit;
}

// The pairs one side has and the other lacks, by index, empty when equal.
std::string Differences(const Scene& scene) {
    const auto attached = Attached(scene);
    const auto expected = BruteForce(scene.service, scene);
    std::string text;
    // Indexes are more useful in a failure than pointers. When a search finds nothing the index
    // equals the vector's size, so "light 24" in a scene of 24 lights is an effect that belongs to
    // none of them.
    auto name = [&](const std::pair<const Receiver*, const KyLight*>& pair) {
        size_t r = 0, l = 0;
        while (r < scene.receivers.size() && scene.receivers[r] != pair.first) ++r;
        while (l < scene.lights.size() && scene.lights[l]->light.Get() != pair.second) ++l;
        return "receiver " + std::to_string(r) + " light " + std::to_string(l);
    };
    for (const auto& pair : attached)
        if (expected.count(pair) == 0) text += "attached but not expected: " + name(pair) + "\n";
    for (const auto& pair : expected)
        if (attached.count(pair) == 0) text += "expected but not attached: " + name(pair) + "\n";
    return text;
}

TEST_F(LightAssignment, FullAndIncrementalSweepsGiveWhatEveryPairTestedGives) {
    const uint8_t kinds[] = {LightService::kAmbient,       LightService::kPoint,
                             LightService::kDirectional,   LightService::kSpot,
                             LightService::kShadowedPoint, LightService::kShadowedSpot};
    // Fixed seeds repeat the same scenes in one build. The real distributions and the order in
    // which function arguments are evaluated are left to the implementation, so another toolchain
    // may draw different scenes.
    for (uint32_t seed : {1u, 7u, 42u, 2026u}) {
        SCOPED_TRACE(seed);
        service = tov::SmartPointer<TestLightService>(new TestLightService(&world->Entities()));
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> place(-60.0f, 60.0f);
        std::uniform_real_distribution<float> size(0.5f, 12.0f);
        std::uniform_real_distribution<float> weight(0.0f, 100.0f);
        Scene scene{*service, {}, {}};
        // Y is squeezed to the range -18 to 18 while X and Z reach 60, so the sort axis is most
        // likely X or Z. Limits run from 0 to 3; a receiver with 0 can get only ambient lights.
        for (int i = 0; i < 60; ++i)
            scene.receivers.push_back(AddReceiver({place(random), place(random) * 0.3f, place(random)},
                                                  size(random), random() % 4));
        for (int i = 0; i < 24; ++i) {
            Light* light = AddLight(kinds[random() % std::size(kinds)],
                                    {place(random), place(random) * 0.3f, place(random)},
                                    size(random) * 2.0f);
            // A dimmer of its own and a weight for every receiver (equal
            // scores would leave the order open), a few of them forced and
            // excluded pairings.
            light->light->SetDimmer(std::uniform_real_distribution<float>(0.1f, 0.9f)(random));
            for (const Receiver* receiver : scene.receivers) {
                // Of twenty equally likely values one forces and one excludes the pairing, about 5
                // % each; the others draw a weight whose bias lies between -4 and +4. An excluded
                // pairing cannot score above 0 here: at most 0.9 + 1 + 1 - 4.
                const int pick = random() % 20;
                light->overrides[receiver->entityId] =
                    pick == 0 ? LightService::kForcedWeight
                              : pick == 1 ? LightService::kExcludedWeight : weight(random);
            }
            scene.lights.push_back(light);
        }
        service->UpdateAffectedNodes(false);
        EXPECT_EQ(Differences(scene), "");
        service->ClearDirty();

        // Moved receivers alone, then a moved light with them.
        for (int round = 0; round < 6; ++round) {
            for (int k = 0; k < 3; ++k) {
                // The same receiver may be drawn twice in a round, so the tick also has to cope
                // with a record that moved more than once.
                Receiver* receiver = scene.receivers[random() % scene.receivers.size()];
                // The node gets its new bound first, because the call after it is given the node
                // and no bound.
                receiver->node->SetWorldBound(
                    KyBound{{place(random), place(random) * 0.3f, place(random)}, size(random)});
                service->UpdateReceiverBoundsForEntity(receiver->node, receiver->entityId);
            }
            // Rounds 0, 2 and 4 move receivers alone; 1, 3 and 5 move a light as well, which can
            // change receivers that stayed where they were.
            if (round % 2 == 1)
                service->MoveLight(scene.lights[random() % scene.lights.size()],
                                   {place(random), place(random) * 0.3f, place(random)});
            service->OnTick();
            // The tick must use up the list, or later rounds would handle old moves again and hide
            // a receiver that was missed.
            EXPECT_EQ(service->GetDirtyReceiverCount(), 0u);
            // All pairs are compared, not just the moved ones, and the attachments carry over from
            // round to round, so a light wrongly left on a node in one round shows up at once.
            EXPECT_EQ(Differences(scene), "") << "round " << round;
        }
    }
}

}  // namespace
