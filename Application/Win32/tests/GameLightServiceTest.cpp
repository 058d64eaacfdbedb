// The game's light service: which lights reach which receivers, by limit,
// score, mode, channel and forced pairing, and the receivers it registers
// from scene graphs, handles and nodes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Application/Win32/lights/GameLightService.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/InternedString.h"

namespace {

using Light = LightService::LightData;
using Receiver = LightService::ReceiverData;

// A light of any effect type, shadowed forms included, unattenuated.
class KindedLight : public KyPointLight {
public:
    // The object stays a KyPointLight whatever type is passed; the effect type alone tells the
    // service which kind it is dealing with.
    explicit KindedLight(uint8_t type) {
        SetEffectType(type);
        SetConstantAttenuation(1.0f);
    }
};

// Its sleep returns at once, so stepping the services up and down in the fixture costs no real
// waiting.
class SteppedManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// Fret-hand markers by entity id.
class TestMarkers : public ITQLightWorld {
public:
    // On false both channels are left untouched, and the entity's own channel property decides
    // instead.
    bool FindMarkerChannels(tun::EntityID entity, int32_t& first, int32_t& second) override {
        auto found = channels.find(entity);
        if (found == channels.end()) return false;
        first = found->second.first;
        second = found->second.second;
        return true;
    }
    std::map<tun::EntityID, std::pair<int32_t, int32_t>> channels;
};

// The service over the test's entities and scene graphs, with its records
// reachable.
class TestLights : public TQLightService {
public:
    // Sets the inherited pointers directly, so the service works on the test's entities and scene
    // graphs without being started by the service manager.
    TestLights(ITQLightWorld* markers, tun::EntityManager* entities, SceneGraphService* scenes)
        : TQLightService(markers) {
        m_entityManager = entities;
        m_spSceneGraphService = scenes;
    }
    // Lights are placed on the x axis, as the receivers are, so whether two spheres meet depends
    // on x and the radii alone. The record is handed over through AdoptLight; the pointer returned
    // is for looking at and is not deleted by the tests.
    Light* AddLight(tun::EntityID entity, uint8_t kind, float x, float radius) {
        auto* record = new Light();
        record->center = KyPoint3{x, 0.0f, 0.0f};
        record->radius = radius;
        record->entityId = entity;
        record->light = new KindedLight(kind);
        AdoptLight(record);
        return record;
    }
    void MoveLight(Light* record, float x) {
        record->center.x = x;
        // Writing the centre alone gives the service no sign of the change; the dirty list is how
        // the next tick learns of it.
        m_dirtyLights.push_back(record);
    }
};

// Without a value the property is declared but given no default. For example, id 7 with "5" makes
// a property named "P7" that is set to 5.
std::string Prop(uint32_t id, const char* type, const std::string& value = "") {
    std::string element = "<property id=\"" + std::to_string(id) + "\" name=\"P" +
                          std::to_string(id) + "\" type=\"" + type + "\">";
    if (!value.empty()) element += "<set value=\"" + value + "\"/>";
    return element + "</property>";
}

// The mixin's id is what marks a model as a channel light, an unlit light or a receiver; its name
// is filler.
std::string Mixin(uint32_t id) {
    return "<mixin id=\"" + std::to_string(id) + "\" name=\"Mixin" + std::to_string(id) + "\"/>";
}

// Builds the engine libraries, the entity services and a light service anew for each test. A test
// adds lights and receivers, runs a sweep with OnTick or UpdateAffectedNodes, or calls a method
// that lights a node directly, and then looks with IsLit at the effects the service left on the
// nodes.
class GameLightServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Strings come first, then the core, then the libraries built on it. TearDown undoes these
        // five in exactly the reverse order.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        ASSERT_TRUE(KyShadowManager::Initialize());
        services = new SteppedManager();
        models = new tun::FlatModelManager();
        entities = new tun::EntityManager();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, new tun::Scheduler());
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        // The entity manager has to be running before the models are loaded and the first entity
        // is spawned.
        services->RunUntilInitialized(tun::EntityManager::kClassID);
        const std::string weight = Prop(LightService::kDefaultWeightProperty, "Float32", "100");
        // The three light models differ in their mixin alone and share the default weight of 100,
        // so a difference in what they light comes from the mixin.
        AddModel("Light", 0x52000001, weight);
        AddModel("ChannelLight", 0x52000002, Mixin(TQLightService::kChannelLightModel) + weight);
        AddModel("UnlitLight", 0x52000003, Mixin(TQLightService::kUnlitLightModel) + weight);
        // The channel has no default here; a test writes it where it matters. The limits of 3
        // point lights and 1 spot light are the numbers that the scene graph test expects to find
        // in its receivers.
        const std::string receiver =
            Prop(TQLightService::kLightChannelProperty, "SInt32") +
            Prop(LightService::kCastsShadowsProperty, "Boolean", "true") +
            Prop(LightService::kReceivesShadowsProperty, "Boolean", "true") +
            Prop(LightService::kMaxPointProperty, "UInt32", "3") +
            Prop(LightService::kMaxSpotProperty, "UInt32", "1");
        AddModel("Receiver", 0x52000004, Mixin(LightService::kReceiverModel) + receiver);
        // Has every property of "Receiver" but not its mixin, to show that the mixin, not the
        // properties, makes an entity a receiver.
        AddModel("Prop", 0x52000005, receiver);
        scenes = new SceneGraphService();
        // Not registered with the service manager, so nothing ticks it behind the test's back;
        // each sweep is one the test asks for.
        lights = new TestLights(&markers, entities, scenes);
    }
    void TearDown() override {
        // The light service goes first, as it refers to the scene graphs and entities. The kept
        // entities are let go before their manager shuts down, and the libraries close last, when
        // nothing uses them any more.
        lights = nullptr;
        scenes = nullptr;
        kept.clear();
        services->ShutdownAndWait();
        services = nullptr;
        KyShadowManager::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    void AddModel(const std::string& name, uint32_t id, const std::string& body) {
        // The id is written in decimal: 0x52000001 becomes 1375731713. A failed assertion here
        // leaves this helper, not SetUp, so the XML is printed to show which model was at fault.
        const std::string xml =
            "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + body + "</model>";
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
        ASSERT_NE(model, nullptr) << xml;
        ASSERT_TRUE(models->AddModel(model)) << xml;
    }
    tun::Entity* Spawn(const char* model) {
        tun::EntityPtr entity = models->FactoryEntity(model, 0, true);
        // ASSERT_NE cannot be used in a function that returns a value, so a failed spawn is
        // reported here and handed to the caller as null.
        EXPECT_NE(entity, nullptr) << model;
        if (entity == nullptr) return nullptr;
        EXPECT_TRUE(entities->AddEntity(entity, nullptr));
        // Keeps a reference, so that the raw pointer returned stays valid until TearDown.
        kept.push_back(entity);
        return entity;
    }
    template <typename Type>
    static void Write(tun::Entity* entity, tun::PropertyID id, typename Type::Value value) {
        // The value travels as an untyped pointer. Type supplies both the C++ type and the data
        // type tag, which keeps the two from disagreeing; 0 means that the value was taken.
        ASSERT_EQ(entity->SetPropertyValue(id, &value, Type::kDataType), 0);
    }
    // A light entity of the model at x; weight 100 % scores best.
    Light* AddLight(uint8_t kind, float x, float radius, float weight = 100.0f,
                    const char* model = "Light") {
        tun::Entity* entity = Spawn(model);
        // Overwrites the model's default of 100, so the argument decides the score.
        Write<tun::Float32Type>(entity, LightService::kDefaultWeightProperty, weight);
        return lights->AddLight(entity->GetID(), kind, x, radius);
    }
    // A receiver entity of one node at x, limited to `limit` lights of each
    // kind.
    Receiver* AddReceiver(float x, float radius, uint32_t limit = 8) {
        KyPointer<KyNode> node = new KyNode();
        node->SetWorldBound(KyBound{{x, 0.0f, 0.0f}, radius});
        // Enters the node directly, without a scene graph or RegisterLightReceiver.
        Receiver* record = lights->AddEntityReceiver(node, Spawn("Receiver")->GetID());
        // Replaces whatever limits the record came with, so the models' 3 and 1 play no part in
        // tests that use this helper.
        record->maxPoint = record->maxSpot = record->maxDirectional = limit;
        return record;
    }
    // An entity whose scene graph is one node at the origin.
    tun::Entity* SpawnWithSceneGraph(const char* model, KyPointer<KyNode>& node) {
        tun::Entity* entity = Spawn(model);
        node = new KyNode();
        node->SetWorldBound(KyBound{{0.0f, 0.0f, 0.0f}, 1.0f});
        // The caller's pointer and the scene graph share this one node, so a test can look at the
        // effects on it after the service has worked through the entity.
        EXPECT_TRUE(scenes->CreateSceneGraphFromObjects(
            entity, SceneGraphService::Roots{KyPointer<KyObject>(node.Get())}, false));
        return entity;
    }
    static bool IsLit(const KyNode* node, const Light* light) {
        // Looks at the node's own effect list, which is what a sweep is meant to change, not at
        // the service's records.
        return node->GetEffectList().Find(light->light.Get()) != nullptr;
    }
    static bool IsLit(const Receiver* receiver, const Light* light) {
        return IsLit(receiver->node, light);
    }

    tov::SmartPointer<SteppedManager> services;
    tov::SmartPointer<tun::FlatModelManager> models;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<SceneGraphService> scenes;
    // Declared before lights, which holds a pointer to it, so it is destroyed after it.
    TestMarkers markers;
    tov::SmartPointer<TestLights> lights;
    std::vector<tun::EntityPtr> kept;
};

TEST_F(GameLightServiceTest, AReceiverTakesItsBestPointLightsUpToItsLimit) {
    Receiver* receiver = AddReceiver(0.0f, 2.0f, 2);
    // Weights 90, 60 and 100 with a limit of 2. The best light is added last, so the service has
    // to rank them, not keep the first two it meets. It is also a shadowed one, which shows that
    // plain and shadowed point lights share one limit.
    Light* good = AddLight(LightService::kPoint, 0.5f, 5.0f, 90.0f);
    Light* worst = AddLight(LightService::kPoint, 1.0f, 5.0f, 60.0f);
    Light* best = AddLight(LightService::kShadowedPoint, 0.0f, 5.0f, 100.0f);
    EXPECT_EQ(lights->OnTick(), tov::kStepPending);
    EXPECT_TRUE(IsLit(receiver, best));
    EXPECT_TRUE(IsLit(receiver, good));
    EXPECT_FALSE(IsLit(receiver, worst));
    // Nothing came since: the next tick leaves everything as it is.
    EXPECT_EQ(lights->GetDirtyLightCount(), 0u);
    EXPECT_EQ(lights->OnTick(), tov::kStepPending);
    // A tick without changes neither drops the two lights nor attaches them a second time.
    EXPECT_EQ(receiver->node->GetEffectList().GetSize(), 2u);
}

TEST_F(GameLightServiceTest, ACandidateWithoutPositiveWeightIsNeverAttached) {
    // Weight 0 % biases the score by -4: intensity, proximity and coverage
    // add up to 3 at most.
    Receiver* receiver = AddReceiver(0.0f, 2.0f, 8);
    // Both lights sit on the receiver and its limit is 8, so neither range nor limit can be what
    // keeps them off: at best the score is 3 - 4 = -1.
    Light* point = AddLight(LightService::kPoint, 0.0f, 5.0f, 0.0f);
    Light* spot = AddLight(LightService::kSpot, 0.0f, 5.0f, 0.0f);
    lights->UpdateAffectedNodes(false);
    EXPECT_FALSE(IsLit(receiver, point));
    EXPECT_FALSE(IsLit(receiver, spot));
}

TEST_F(GameLightServiceTest, ModeAndChannelDecideWhatALightMayReach) {
    // A plain light reaches channels 0 and 100 but not 5; a channel light reaches 1 and 5 but not
    // 0. With a marker the second number counts: a channel light reaches (7, 5) but not (5, 7). An
    // unlit light reaches nothing, even on channel 0, and neither does a type that is no light
    // kind.
    struct Case {
        const char* name;
        const char* lightModel;
        uint8_t kind;
        bool marker;     // a fret-hand marker of (first, second) holds the channel
        int32_t first;   // of the marker
        int32_t second;  // of the marker, or the entity's channel property
        bool lit;
    } cases[] = {
        {"plain light, channel 0", "Light", LightService::kPoint, false, 0, 0, true},
        {"plain light, channel 100", "Light", LightService::kAmbient, false, 0, 100, true},
        {"plain light, channel 5", "Light", LightService::kPoint, false, 0, 5, false},
        {"plain light, marker (10, 0)", "Light", LightService::kSpot, true, 10, 0, true},
        {"channel light, marker (7, 5)", "ChannelLight", LightService::kPoint, true, 7, 5, true},
        {"channel light, marker (5, 7)", "ChannelLight", LightService::kPoint, true, 5, 7, false},
        {"channel light, channel 1", "ChannelLight", LightService::kSpot, false, 0, 1, true},
        {"channel light, channel 0", "ChannelLight", LightService::kPoint, false, 0, 0, false},
        {"unlit ambient light", "UnlitLight", LightService::kAmbient, false, 0, 0, false},
        {"unlit point light", "UnlitLight", LightService::kPoint, false, 0, 0, false},
        {"not a light kind", "Light", 1, false, 0, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh service for each row drops the receivers and lights of the rows before, which
        // would otherwise take part in the sweep.
        lights = new TestLights(&markers, entities, scenes);
        Receiver* receiver = AddReceiver(0.0f, 1.0f);
        // Earlier entities are still kept, so each row's receiver has an id of its own and an old
        // marker entry cannot apply to it.
        if (row.marker)
            markers.channels[receiver->entityId] = {row.first, row.second};
        else
            Write<tun::SInt32Type>(entities->LookupEntity(receiver->entityId),
                                   TQLightService::kLightChannelProperty, row.second);
        // Radius 3 at the receiver's own place: the pair is always in range, so an unlit result
        // comes from the mode, the channel or the kind.
        Light* light = AddLight(row.kind, 0.0f, 3.0f, 100.0f, row.lightModel);
        lights->UpdateAffectedNodes(false);
        EXPECT_EQ(IsLit(receiver, light), row.lit);
    }
}

TEST_F(GameLightServiceTest, AForcedPairingReachesAReceiverOutOfRange) {
    // The forced light lies wholly before both receivers, so the sweep has
    // moved past it by the second receiver and must still offer it.
    Receiver* near = AddReceiver(100.0f, 1.0f);
    Receiver* far = AddReceiver(200.0f, 1.0f);
    // Covers -501 to -499, far from the receivers at 99 to 101 and 199 to 201. Its weight of 0
    // could not win by score either, so the override alone can attach it.
    Light* forced = AddLight(LightService::kPoint, -500.0f, 1.0f, 0.0f);
    forced->overrides[far->entityId] = LightService::kForcedWeight;
    // Covers 98 to 102, so it meets the near receiver and ends well before the far one.
    Light* local = AddLight(LightService::kPoint, 100.0f, 2.0f);
    lights->UpdateAffectedNodes(false);
    EXPECT_TRUE(IsLit(far, forced));
    // The override names one receiver; the other gains nothing from it.
    EXPECT_FALSE(IsLit(near, forced));
    EXPECT_TRUE(IsLit(near, local));
    EXPECT_FALSE(IsLit(far, local));
}

TEST_F(GameLightServiceTest, ALightThatMovedAwayIsDetached) {
    Receiver* receiver = AddReceiver(0.0f, 1.0f);
    Light* light = AddLight(LightService::kDirectional, 0.0f, 3.0f);
    // A second receiver at 39 to 41, which the light reaches neither before nor after its move.
    AddReceiver(40.0f, 1.0f);
    lights->OnTick();
    ASSERT_TRUE(IsLit(receiver, light));
    // The light now covers 17 to 23 and the first receiver -1 to 1. Range counts for a directional
    // light too, so the next tick has to take it off the node.
    lights->MoveLight(light, 20.0f);
    lights->OnTick();
    EXPECT_FALSE(IsLit(receiver, light));
}

TEST_F(GameLightServiceTest, ANewReceiverAloneIsLitIncrementally) {
    AddReceiver(0.0f, 1.0f);
    // Covers 7 to 13, so it misses the first receiver and waits for the one added at 10.
    Light* light = AddLight(LightService::kPoint, 10.0f, 3.0f);
    // Clears the dirty lists, so that the count of 1 afterwards is the late receiver alone. The
    // light itself is not dirty by then, and the second tick has to find it from the receiver's
    // side.
    lights->OnTick();
    Receiver* late = AddReceiver(10.0f, 1.0f);
    EXPECT_EQ(lights->GetDirtyReceiverCount(), 1u);
    lights->OnTick();
    EXPECT_TRUE(IsLit(late, light));
}

TEST_F(GameLightServiceTest, EachKindOfAHandleReceiverCountsOnItsOwn) {
    // The core service counts a handle receiver's directional lights on from
    // its spot lights; the game gives each kind its own count.
    KyPointer<KyNode> node = new KyNode();
    node->SetWorldBound(KyBound{{0.0f, 0.0f, 0.0f}, 1.0f});
    lights->AddHandleReceiver(node, 4);
    // No point lights, 2 spot and 2 directional ones. If the directional count went on from the
    // one spot light, the second directional light would be the third of 2 and would be left out.
    lights->SetReceiverLimits(4, 0, 2, 2);
    Light* spot = AddLight(LightService::kSpot, 0.0f, 5.0f);
    Light* better = AddLight(LightService::kDirectional, 0.0f, 5.0f);
    Light* worse = AddLight(LightService::kDirectional, 2.0f, 5.0f, 90.0f);
    Light* point = AddLight(LightService::kPoint, 0.0f, 5.0f);
    lights->UpdateAffectedNodes(false);
    EXPECT_TRUE(IsLit(node, spot));
    EXPECT_TRUE(IsLit(node, better));
    EXPECT_TRUE(IsLit(node, worse));
    // In range and of full weight, yet kept off by its limit of 0.
    EXPECT_FALSE(IsLit(node, point));
}

TEST_F(GameLightServiceTest, ARegisteredReceiverIsLitAndKeptOutOfShadowsAsItsEntitySays) {
    Light* plain = AddLight(LightService::kAmbient, 0.0f, 1.0f);
    // Far out of reach of a node at the origin, to show that registering attaches lights without
    // looking at the distance.
    Light* far = AddLight(LightService::kPoint, 900.0f, 1.0f);
    Light* unlit = AddLight(LightService::kAmbient, 0.0f, 1.0f, 100.0f, "UnlitLight");
    KyPointer<KyLight> caster = new KindedLight(LightService::kPoint);
    KyShadowGenerator* generator = new KyShadowGenerator(caster);
    // Added before the loop, so that each registration finds a generator whose lists it can enter
    // the node in.
    ASSERT_TRUE(KyShadowManager::Get()->AddShadowGenerator(generator));
    struct Case {
        const char* name;
        const char* model;
        int casts;  // -1: the model's default, true
        int receives;
        bool registered;
    } cases[] = {
        {"casts no shadows", "Receiver", 0, -1, true},
        {"receives no shadows", "Receiver", -1, 0, true},
        {"both allowed", "Receiver", 1, 1, true},
        {"not a receiver", "Prop", 0, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        KyPointer<KyNode> node;
        tun::Entity* entity = SpawnWithSceneGraph(row.model, node);
        // A row's -1 writes nothing and leaves the model's default of true in place.
        if (row.casts >= 0)
            Write<tun::BooleanType>(entity, LightService::kCastsShadowsProperty, row.casts != 0);
        if (row.receives >= 0)
            Write<tun::BooleanType>(entity, LightService::kReceivesShadowsProperty,
                                    row.receives != 0);
        EXPECT_EQ(lights->RegisterLightReceiver(entity->GetID()), row.registered);
        EXPECT_EQ(lights->FindEntityReceiver(entity->GetID()) != nullptr, row.registered);
        // Every light that may light it, near or not, until the next sweep.
        EXPECT_EQ(IsLit(node, plain), row.registered);
        EXPECT_EQ(IsLit(node, far), row.registered);
        EXPECT_FALSE(IsLit(node, unlit));
        // The two lists are independent: an entity that casts no shadows is entered among the
        // casters to leave out, but may still receive them. The "Prop" row forbids both and enters
        // neither list, because it is never registered.
        EXPECT_EQ(generator->GetUnaffectedCasterNodes().Find(node.Get()) != nullptr,
                  row.registered && row.casts == 0);
        EXPECT_EQ(generator->GetUnaffectedReceiverNodes().Find(node.Get()) != nullptr,
                  row.registered && row.receives == 0);
    }
    // An entity without a scene graph, and one that is gone.
    EXPECT_FALSE(lights->RegisterLightReceiver(Spawn("Receiver")->GetID()));
    EXPECT_FALSE(lights->RegisterLightReceiver(tun::EntityID(999999)));
}

TEST_F(GameLightServiceTest, SceneGraphsOfEntitiesAndHandlesBecomeReceivers) {
    Light* light = AddLight(LightService::kPoint, 0.0f, 5.0f);
    KyPointer<KyNode> node;
    tun::Entity* entity = SpawnWithSceneGraph("Receiver", node);
    SceneGraphAddedMessage added;
    added.SetEntity(entity);
    lights->HandleSceneGraphAddedMessage(&added, tov::Category());
    // Announced again, it keeps one receiver.
    lights->HandleSceneGraphAddedMessage(&added, tov::Category());
    ASSERT_EQ(lights->GetAllReceivers().size(), 1u);
    // The limit is read from the entity's property, set to 3 by the model.
    EXPECT_EQ(lights->FindEntityReceiver(entity->GetID())->maxPoint, 3u);
    EXPECT_TRUE(IsLit(node, light));

    KyPointer<KyNode> group = new KyNode();
    const uint32_t handle =
        scenes->CreateSceneGraph({KyPointer<KyObject>(group.Get())}, true, true);
    ASSERT_NE(handle, 0u);
    // A handle that no scene graph has is refused, and no receiver is made for it.
    EXPECT_FALSE(lights->AddEntityLights(handle + 1, entity->GetID()));
    EXPECT_TRUE(lights->AddEntityLights(handle, entity->GetID()));
    const Receiver* groupReceiver = lights->FindHandleReceiver(handle);
    ASSERT_NE(groupReceiver, nullptr);
    // The handle's receiver takes its limits from the entity named with it. The light is on the
    // node at once, without a tick.
    EXPECT_EQ(groupReceiver->maxPoint, 3u);
    EXPECT_EQ(groupReceiver->maxSpot, 1u);
    EXPECT_TRUE(IsLit(group, light));

    // Takes the lights off the node and forgets the receiver, so the second call finds nothing and
    // returns false.
    EXPECT_TRUE(lights->RemoveEntityLights(entity->GetID()));
    EXPECT_FALSE(IsLit(node, light));
    EXPECT_EQ(lights->FindEntityReceiver(entity->GetID()), nullptr);
    EXPECT_FALSE(lights->RemoveEntityLights(entity->GetID()));
}

TEST_F(GameLightServiceTest, LightNodeAttachesEveryLightThatMayReachIt) {
    Light* near = AddLight(LightService::kPoint, 0.0f, 1.0f);
    Light* far = AddLight(LightService::kSpot, 900.0f, 1.0f);
    Light* unlit = AddLight(LightService::kPoint, 0.0f, 1.0f, 100.0f, "UnlitLight");
    Light* channel = AddLight(LightService::kPoint, 0.0f, 1.0f, 100.0f, "ChannelLight");
    KyPointer<KyNode> node = new KyNode();
    // This node belongs to no receiver, so it is treated like one on the plain channel: plain
    // lights at any distance are attached, the channel light and the unlit one are not.
    lights->LightNode(node);
    EXPECT_TRUE(IsLit(node, near));
    EXPECT_TRUE(IsLit(node, far));
    EXPECT_FALSE(IsLit(node, unlit));
    EXPECT_FALSE(IsLit(node, channel));
    // A receiver's node is lit by its receiver's channel.
    Receiver* receiver = AddReceiver(0.0f, 1.0f);
    Write<tun::SInt32Type>(entities->LookupEntity(receiver->entityId),
                           TQLightService::kLightChannelProperty, 5);
    // Just the node is passed; the service finds the receiver it belongs to. On channel 5 the
    // outcome is turned around: the channel light reaches the node and the plain light at the same
    // spot does not.
    lights->LightNode(receiver->node);
    EXPECT_TRUE(IsLit(receiver, channel));
    EXPECT_FALSE(IsLit(receiver, near));
}

}  // namespace
