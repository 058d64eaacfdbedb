// The light service as the game's light service runs it: start-up with the
// split-shadow click generator and the shadow step, lights made from light
// entities and their records, updates, shadow generators and the entities
// kept out of them, removal, and receivers of scene graphs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "runtime/tiv/lights/LightService.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tiv/tests/entityworld/EntityWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Strings/InternedString.h"

using entityworld::GivenRenderService;
using entityworld::Mixin;
using entityworld::Property;
using Light = LightService::LightData;

// The game's light service over the core one: the message handlers are
// bound for its class id, so entity messages reach it through the message
// service. Its scene graphs come from a scene-graph service of the test's.
class GameLights : public LightService {
    // StartServices registers the service under this id and waits on the same id, so the three
    // uses have to stay in step.
    TOV_DECLARE_CLASS(GameLights, 0x01000615)
public:
    GameLights() : LightService(true) {}
    // Sets the inherited pointer directly. The object registered under SceneGraphService's id in
    // these tests is a StartedService, which holds no scene graphs, so receivers depend on this
    // call having been made first.
    void UseSceneGraphs(SceneGraphService* service) { m_spSceneGraphService = service; }
};
TOV_IMPLEMENT_CLASS(GameLights, LightService)

namespace {

// Stands for the scene-graph service in the start-up order.
class StartedService : public tov::ISystemService {
    TOV_DECLARE_CLASS(StartedService, 0xE0F3A057)
    TOV_DECLARE_REFCOUNT_PLAIN
};
TOV_IMPLEMENT_CLASS(StartedService, tov::ISystemService)

constexpr uint32_t kPointModel = 0x53000001;

// Each test gets a new fixture with its own engine libraries, entity world and services. Tests
// drive it by writing entity properties and running frames, then look at the service's records and
// at the engine lights, nodes and shadow generators behind them.
class LightServiceTest : public ::testing::Test {
protected:
    // Brings up the engine libraries before the world and the services that are built on them;
    // TearDown goes through the libraries in the reverse order, so a library added here needs its
    // place there too.
    void SetUp() override {
        // A failed assertion here leaves SetUp and the test body is skipped, but gtest still calls
        // TearDown, which therefore has to cope with a world and services that were never made.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        ASSERT_TRUE(KyShadowManager::Initialize());
        world = std::make_unique<entityworld::EntityWorld>();
        // Properties shared by the light models. Several defaults are picked so that a test can
        // tell their source: 3 slices against the generator's own 4, and a depth bias of 0.5 that
        // counts once the default-bias flag is off.
        const std::string light =
            Mixin(LightService::kLightModel) + Mixin(LightService::kShadowLightModel) +
            Property(LightService::kPositionProperty, "Point3") +
            Property(LightService::kDimmerProperty, "Float32", "1") +
            Property(LightService::kDefaultWeightProperty, "Float32", "50") +
            Property(LightService::kMarkDirtyProperty, "Boolean", "true") +
            Property(LightService::kAffectedProperty, "AssocEntityRef") +
            Property(LightService::kExcludedProperty, "AssocEntityRef") +
            Property(LightService::kShadowCasterProperty, "Boolean", "false") +
            Property(LightService::kSplitShadowsProperty, "Boolean", "false") +
            Property(LightService::kPSSMSliceCountProperty, "UInt32", "3") +
            Property(LightService::kDefaultBiasProperty, "Boolean", "true") +
            Property(LightService::kDepthBiasProperty, "Float32", "0.5") +
            Property(LightService::kShadowTechniqueProperty, "String");
        // This is the one light model with a radius property. The spot, sun and ambient lights
        // have none, so their records are expected to hold LightService::kDefaultRadius instead of
        // 12.
        world->AddModel("PointLight", kPointModel,
                        Mixin(LightService::kPointLightModel) + light +
                            Property(LightService::kRadiusProperty, "Float32", "12"));
        world->AddModel("SpotLight", 0x53000002, Mixin(LightService::kSpotLightModel) + light);
        world->AddModel("SunLight", 0x53000003,
                        Mixin(LightService::kDirectionalLightModel) + light);
        world->AddModel("AmbientLight", 0x53000004,
                        Mixin(LightService::kAmbientLightModel) + light);
        // Has the light and shadow mixins but none that names a kind, so the service is expected
        // to make neither a light nor a record for it.
        world->AddModel("KindlessLight", 0x53000005, light);
        // Limits are given for point and directional lights but not for spot lights; a receiver's
        // record then holds 0 for the spot limit, which ReceiversComeAndGoWithTheirSceneGraphs
        // checks.
        world->AddModel("Receiver", 0x53000006,
                        Mixin(LightService::kReceiverModel) +
                            Property(LightService::kMaxPointProperty, "UInt32", "3") +
                            Property(LightService::kMaxDirectionalProperty, "UInt32", "2") +
                            Property(LightService::kCastsShadowsProperty, "Boolean", "true") +
                            Property(LightService::kReceivesShadowsProperty, "Boolean", "true"));

        // A derived fixture can hold the services back, so that entities exist before them; the
        // test then has to call StartServices itself before it touches lights, render or
        // sceneGraphs.
        if (!startLate) StartServices();
    }
    // Fills in the renderer, render, lights and sceneGraphs members and returns with the light
    // service initialized. It needs the world to exist and is meant to run once per test.
    void StartServices() {
        renderer = new kytest::RecordingRenderer();
        render = new GivenRenderService();
        // The recording renderer has to be in place before the services run, so that the render
        // service starts with a renderer already given to it.
        render->SetRenderer(renderer);
        lights = new GameLights();
        tov::ServiceManager& services = world->Services();
        services.RegisterSystemService(SceneGraphService::kClassID, new StartedService(), 1500);
        services.RegisterSystemService(RenderService::kClassID, render, 1000);
        services.RegisterSystemService(GameLights::kClassID, lights, lights->GetPriority());
        // Runs the manager until the light service reports itself initialized, so a test can send
        // it messages and properties at once without counting start-up frames.
        services.RunUntilInitialized(GameLights::kClassID);
        sceneGraphs = new SceneGraphService();
        // Comes after the start-up, so this is the scene-graph service that SpawnReceiver fills
        // and the light service reads from here on.
        lights->UseSceneGraphs(sceneGraphs);
    }
    // Entities go before their world, and the world before the engine. The pointers are cleared by
    // hand because the fixture's members are destroyed only after TearDown returns, when the
    // libraries their objects belong to would already be shut down.
    void TearDown() override {
        kept.clear();
        world.reset();
        lights = nullptr;
        sceneGraphs = nullptr;
        render = nullptr;
        renderer = nullptr;
        KyShadowManager::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // Spawned and announced: the entity manager sends on its tick, the
    // message service delivers on the next.
    tun::EntityPtr Spawn(const char* model) {
        tun::EntityPtr entity = world->Spawn(model);
        // Holds a reference until TearDown, so an entity lives through the whole test even when
        // the test drops its own pointer.
        kept.push_back(entity);
        Frames(2);
        return entity;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) world->Frame();
    }
    // Writes one property and runs the two frames that carry the change to the light service. Type
    // has to be named by the caller, since it cannot be deduced from Type::Value; it also supplies
    // the data type that goes with the value.
    template <typename Type>
    void Write(const tun::EntityPtr& entity, tun::PropertyID id, typename Type::Value value) {
        // The property store must accept the value, even one the light service will refuse later.
        // A failure returns from Write and not from the calling test, which goes on.
        ASSERT_EQ(entity->SetPropertyValue(id, &value, Type::kDataType), 0);
        Frames(2);
    }
    // A receiver entity with a scene graph of one node, announced to the
    // light service.
    tun::EntityPtr SpawnReceiver(KyPointer<KyNode>& node) {
        // The entity is announced first, with its two frames, and gets its scene graph afterwards.
        // The handler is then called directly, so the receiver is known when this returns and no
        // further frame is needed. The node comes back through the reference.
        tun::EntityPtr entity = Spawn("Receiver");
        node = new KyNode();
        // A sphere of radius 1 at the origin. With a point light of radius 12 the two touch up to
        // a distance of 12 + 1 = 13.
        node->SetWorldBound(KyBound{{0.0f, 0.0f, 0.0f}, 1.0f});
        EXPECT_TRUE(sceneGraphs->CreateSceneGraphFromObjects(
            entity, SceneGraphService::Roots{KyPointer<KyObject>(node.Get())}, false));
        SceneGraphAddedMessage added;
        added.SetEntity(entity);
        lights->HandleSceneGraphAddedMessage(&added, tov::Category());
        return entity;
    }
    // Counts the manager's generators, which the tests use to see that a light's shadow caster
    // property makes one and that switching it off, or removing the light, takes it away.
    static uint32_t GeneratorCount() { return KyShadowManager::Get()->GetGeneratorCount(); }

    // Read at the end of LightServiceTest::SetUp, so it has to be set before that runs.
    bool startLate = false;  // the services start when the test says
    std::unique_ptr<entityworld::EntityWorld> world;
    KyPointer<kytest::RecordingRenderer> renderer;
    tov::SmartPointer<GivenRenderService> render;
    tov::SmartPointer<GameLights> lights;
    tov::SmartPointer<SceneGraphService> sceneGraphs;
    // References to the spawned entities, released in TearDown before the world is.
    std::vector<tun::EntityPtr> kept;
};

// Covers what the light service leaves behind at start-up: itself as the render service's one
// delegate, an active click generator with its default split settings, and a shadow step on clicks
// that join a context.
TEST_F(LightServiceTest, StartUpMakesTheSplitShadowGeneratorActiveAndClicksGetTheShadowStepLast) {
    EXPECT_EQ(render->GetDelegateCount(), 1u);
    KyShadowClickGenerator* active = KyShadowManager::Get()->GetActiveShadowClickGenerator();
    ASSERT_NE(active, nullptr);
    // Checked before the static_cast below, which would otherwise turn any other generator into a
    // wrong pointer without a sign.
    ASSERT_TRUE(active->GetRTTI()->IsKindOf(&KyPSSMShadowClickGenerator::ms_RTTI));
    const KyPSSMSplitSettings& defaults = static_cast<KyPSSMShadowClickGenerator*>(active)->GetDefaultSettings();
    // This is the generator's default for lights that bring no count; a light's own slice count, 3
    // in these models, goes into the settings kept for its generator.
    EXPECT_EQ(defaults.GetSliceCount(), 4u);
    // STABILIZE, ATLAS_VIEWPORTS and SLICES_CHANGED on; the rest off.
    EXPECT_EQ(defaults.GetFlags(), 0x16u);
    EXPECT_FLOAT_EQ(defaults.GetTransitionSize(), 300.0f);
    EXPECT_FLOAT_EQ(defaults.GetNoiseScale(), 0.0015f);
    EXPECT_FLOAT_EQ(defaults.GetCameraDistanceFactor(), 4.0f);

    KyPointer<RenderContext> context = new RenderContext(render);
    KyPointer<SceneGraphClick> click = new SceneGraphClick(win32::WindowHandle{5}, render);
    // Counted before the click joins a context, because joining is the moment the step is added.
    // The count must then rise by exactly one, and the new step must be the last.
    const uint32_t before = click->GetRenderStepSequence()->GetRenderSteps().GetCount();
    context->AddSceneGraphClick(click);
    KyTCountedList<KyRenderStep>& steps = click->GetRenderStepSequence()->GetRenderSteps();
    ASSERT_EQ(steps.GetCount(), before + 1);
    KyRenderStep* last = steps.GetLast();
    EXPECT_EQ(last->GetName(), KyFixedString(LightService::kShadowStepName));
    // The step's clicks are the frame's shadow clicks: none are made yet,
    // and whatever the step held before goes.
    ASSERT_TRUE(last->GetRTTI()->IsKindOf(&KyDefaultClickRenderStep::ms_RTTI));
    auto* shadowStep = static_cast<KyDefaultClickRenderStep*>(last);
    // Gives the step one click to lose. The callback is called directly and has to return true
    // while leaving the list empty, since no shadow clicks exist in this frame.
    shadowStep->AppendRenderClick(new KyViewRenderClick());
    EXPECT_TRUE(LightService::ShadowStepCallback(shadowStep, nullptr));
    EXPECT_EQ(shadowStep->GetRenderClicks().GetCount(), 0u);
}

// Runs through the models by kind. The kind is read from the engine light and the radius from the
// record, so both halves of what the service makes are checked.
TEST_F(LightServiceTest, LightEntitiesGetALightOfTheirKindAndARecord) {
    const struct Case {
        const char* model;
        uint8_t kind;  // 255: no light
        float radius;
    } cases[] = {{"PointLight", LightService::kPoint, 12.0f},
                 {"SpotLight", LightService::kSpot, LightService::kDefaultRadius},
                 {"SunLight", LightService::kDirectional, LightService::kDefaultRadius},
                 {"AmbientLight", LightService::kAmbient, LightService::kDefaultRadius},
                 {"KindlessLight", 255, 0.0f}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.model);
        tun::EntityPtr entity = Spawn(row.model);
        Light* record = lights->FindLight(entity->GetID());
        if (row.kind == 255) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->light->GetEffectType(), row.kind);
        EXPECT_FLOAT_EQ(record->radius, row.radius);
    }
    // The entities of earlier rows are still held, so the records add up: five entities spawned,
    // four with a kind, four records.
    EXPECT_EQ(lights->GetAllLights().size(), 4u);
}

// Checks properties at two moments: those written before the light is announced, which must be in
// the record when it is made, and those written later, which arrive as updates.
TEST_F(LightServiceTest, PropertiesReachTheLightAndItsRecordAndBadOnesAreRefused) {
    tun::EntityPtr both = Spawn("Receiver");
    tun::EntityPtr affected = Spawn("Receiver");
    // Spawned through the world and not through the helper, which would run two frames. The
    // properties below are thus in place before the service first hears of the light.
    tun::EntityPtr light = world->Spawn("PointLight");
    kept.push_back(light);
    const tun::EntityID bothId = both->GetID(), affectedId = affected->GetID();
    // One receiver is put on both the affected and the excluded list, the other on the affected
    // list alone. This is the case where the two lists disagree.
    light->SetPropertyValueByKey(LightService::kAffectedProperty, "a", &bothId,
                                 tun::kEntityRefDataType);
    light->SetPropertyValueByKey(LightService::kAffectedProperty, "b", &affectedId,
                                 tun::kEntityRefDataType);
    light->SetPropertyValueByKey(LightService::kExcludedProperty, "a", &bothId,
                                 tun::kEntityRefDataType);
    const tov::Point3 position{4.0f, 5.0f, 6.0f};
    light->SetPropertyValue(LightService::kPositionProperty, &position, tun::Point3Type::kDataType);
    const float radius = 12.0f;
    light->SetPropertyValue(LightService::kRadiusProperty, &radius, tun::Float32Type::kDataType);
    Frames(2);
    Light* record = lights->FindLight(light->GetID());
    ASSERT_NE(record, nullptr);
    // Exclusion wins: the receiver on both lists has the excluded weight, and the one on the
    // affected list alone has the forced weight.
    EXPECT_EQ(*record->FindOverride(bothId), LightService::kExcludedWeight);
    EXPECT_EQ(*record->FindOverride(affectedId), LightService::kForcedWeight);
    EXPECT_EQ(record->center, position);
    // The position is kept twice, as the record's centre and as the engine light's translation,
    // and the two must agree.
    EXPECT_EQ(record->light->GetTranslate(), position);
    EXPECT_FLOAT_EQ(record->radius, 12.0f);

    // A negative radius and a NaN dimmer keep what the light had.
    Write<tun::Float32Type>(light, LightService::kRadiusProperty, -3.0f);
    // Write asserts that the entity takes both values, so it is the light service that turns them
    // down: the entity's property and the light may differ from here on.
    Write<tun::Float32Type>(light, LightService::kDimmerProperty, std::nanf(""));
    EXPECT_FLOAT_EQ(record->radius, 12.0f);
    EXPECT_FLOAT_EQ(record->light->GetDimmer(), 1.0f);
    // A good value after a refused one still gets through, so a refusal does not stop later
    // updates.
    Write<tun::Float32Type>(light, LightService::kDimmerProperty, 0.25f);
    EXPECT_FLOAT_EQ(record->light->GetDimmer(), 0.25f);
}

TEST_F(LightServiceTest, AnUpdateMarksTheLightDirtyUnlessItsPropertySaysNot) {
    // The service's own tick runs each frame: a dirty light is assigned
    // again at once, a light that is not stays as it was.
    tun::EntityPtr light = Spawn("PointLight");
    KyPointer<KyNode> node;
    SpawnReceiver(node);
    Frames(1);
    // Lights are compared by address in the node's effect list, so the engine light is fetched
    // once and followed through the moves. The const_cast is there because the list's Find takes a
    // pointer to a non-const light.
    const KyLight* engineLight = lights->FindLight(light->GetID())->light;
    auto lit = [&] { return node->GetEffectList().Find(const_cast<KyLight*>(engineLight)) != nullptr; };
    ASSERT_TRUE(lit());
    // At a distance of 1000 the light is far past the 12 + 1 = 13 at which its radius still
    // reaches the node's bound, so the new assignment has to drop it.
    Write<tun::Point3Type>(light, LightService::kPositionProperty, tov::Point3{1000.0f, 0.0f, 0.0f});
    EXPECT_FALSE(lit());

    // Switched off before the move back. The record's centre then follows to the origin, but the
    // light is not assigned again and the node stays unlit although it is within reach.
    Write<tun::BooleanType>(light, LightService::kMarkDirtyProperty, false);
    Write<tun::Point3Type>(light, LightService::kPositionProperty, tov::Point3{0.0f, 0.0f, 0.0f});
    EXPECT_EQ(lights->FindLight(light->GetID())->center, (KyPoint3{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(lit());
    // Switching the property on is itself an update that marks the light dirty. No new position is
    // written: the assignment uses the centre already stored and finds the node again.
    Write<tun::BooleanType>(light, LightService::kMarkDirtyProperty, true);
    EXPECT_TRUE(lit());
}

TEST_F(LightServiceTest, ReceiversComeAndGoWithTheirSceneGraphs) {
    tun::EntityPtr light = Spawn("PointLight");
    KyPointer<KyNode> node;
    tun::EntityPtr receiver = SpawnReceiver(node);
    LightService::ReceiverData* record = lights->FindEntityReceiver(receiver->GetID());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->maxPoint, 3u);
    EXPECT_EQ(record->maxSpot, 0u);
    const KyLight* engineLight = lights->FindLight(light->GetID())->light;
    // No frame has run since the scene graph was announced, so the light was attached while the
    // handler handled the message.
    EXPECT_NE(node->GetEffectList().Find(const_cast<KyLight*>(engineLight)), nullptr);

    SceneGraphRemovedMessage removed;
    removed.SetEntity(receiver);
    // The handler is called directly, so its effects can be checked at once. The receiver entity
    // and the node both live on; what goes is the record and the lights on the node.
    lights->HandleSceneGraphRemovedMessage(&removed, tov::Category());
    EXPECT_EQ(lights->FindEntityReceiver(receiver->GetID()), nullptr);
    EXPECT_EQ(node->GetEffectList().GetSize(), 0u);
    EXPECT_EQ(lights->GetAllReceivers().size(), 0u);
}

// A block loaded before the light service was ready announced its lights
// to nobody: the service makes them when it starts, once each.
class LightServiceStartedLateTest : public LightServiceTest {
protected:
    // The flag has to be set first, because the base SetUp reads it to decide whether to start the
    // services.
    void SetUp() override {
        startLate = true;
        LightServiceTest::SetUp();
    }
};

TEST_F(LightServiceStartedLateTest, LightsOfEntitiesMadeBeforeTheServiceStartedAreMadeWhenItStarts) {
    // While these entities are made and their frames run, the lights member is still null; it may
    // be used only after StartServices.
    tun::EntityPtr point = Spawn("PointLight");
    tun::EntityPtr ambient = Spawn("AmbientLight");
    tun::EntityPtr receiver = Spawn("Receiver");
    StartServices();
    ASSERT_NE(lights->FindLight(point->GetID()), nullptr);
    ASSERT_NE(lights->FindLight(ambient->GetID()), nullptr);
    // Start-up goes over entities that are already there, and must pass over a receiver, which has
    // no light mixin. Two of the three entities give a record.
    EXPECT_EQ(lights->FindLight(receiver->GetID()), nullptr);
    EXPECT_EQ(lights->GetAllLights().size(), 2u);
    // A light made at start-up can be claimed like one that was announced.
    EXPECT_NE(lights->MakeLightExclusive(point->GetID()), nullptr);
    // One that comes after is announced as before, and none is made twice.
    tun::EntityPtr later = Spawn("PointLight");
    EXPECT_NE(lights->FindLight(later->GetID()), nullptr);
    // One more than before: the two from the start-up are not made again by the frames that bring
    // in the third.
    EXPECT_EQ(lights->GetAllLights().size(), 3u);
}

// An exclusive light is its owner's to attach: a receiver that comes
// later, or one given every light, does not get it; others still do.
TEST_F(LightServiceTest, AnExclusiveLightIsNotAttachedToReceiversThatCome) {
    tun::EntityPtr owned = Spawn("PointLight");
    tun::EntityPtr shared = Spawn("PointLight");
    // Claimed before any receiver exists, as the rule under test concerns receivers that come
    // later. The call returns the same engine light the record holds.
    KyLight* exclusive = lights->MakeLightExclusive(owned->GetID());
    ASSERT_NE(exclusive, nullptr);
    EXPECT_EQ(exclusive, lights->FindLight(owned->GetID())->light);
    // An id without a light record gives null, so an owner can test the result.
    EXPECT_EQ(lights->MakeLightExclusive(0x1234), nullptr);
    KyPointer<KyNode> node;
    SpawnReceiver(node);
    EXPECT_EQ(node->GetEffectList().Find(exclusive), nullptr);
    EXPECT_NE(node->GetEffectList().Find(lights->FindLight(shared->GetID())->light.Get()), nullptr);
    KyPointer<KyNode> other = new KyNode();
    // A bare node, with no entity or receiver record, given every light there is. Of the two point
    // lights it gets just the shared one, so its list has size 1.
    lights->AttachAllLights(other);
    EXPECT_EQ(other->GetEffectList().Find(exclusive), nullptr);
    EXPECT_EQ(other->GetEffectList().GetSize(), 1u);
}

// Two casting lights give two generators. Each flag of the receiver is then flipped in turn, and
// the node has to be entered on, or taken off, the matching list of both.
TEST_F(LightServiceTest, CastsAndReceivesShadowsMoveTheSceneGraphOntoAndOffEveryGenerator) {
    tun::EntityPtr first = Spawn("PointLight");
    tun::EntityPtr second = Spawn("SpotLight");
    Write<tun::BooleanType>(first, LightService::kShadowCasterProperty, true);
    Write<tun::BooleanType>(second, LightService::kShadowCasterProperty, true);
    ASSERT_EQ(GeneratorCount(), 2u);
    // An active generator raises its light to the shadowed form.
    EXPECT_EQ(lights->FindLight(first->GetID())->light->GetEffectType(),
              LightService::kShadowedPoint);
    KyPointer<KyNode> node;
    tun::EntityPtr receiver = SpawnReceiver(node);
    // Counts the generators whose unaffected caster or receiver list holds the node. A slot may be
    // empty, hence the null check, and each comparison adds 0 or 1, so 2 means both generators
    // leave the node out.
    auto onLists = [&](bool casters) {
        uint32_t count = 0;
        for (uint32_t slot = 0; slot < KyShadowManager::Get()->GetGeneratorCount(); ++slot)
            if (KyShadowGenerator* generator = KyShadowManager::Get()->GetGeneratorAt(slot))
                count += (casters ? generator->GetUnaffectedCasterNodes()
                                  : generator->GetUnaffectedReceiverNodes())
                             .Find(node.Get()) != nullptr;
        return count;
    };
    EXPECT_EQ(onLists(true), 0u);
    // The counts for casters and receivers run 0/0 at the start, 2/0 with casting off, 2/2 with
    // receiving off too, and 0/2 once casting is on again. Neither flag may disturb the other's
    // list.
    Write<tun::BooleanType>(receiver, LightService::kCastsShadowsProperty, false);
    EXPECT_EQ(onLists(true), 2u);
    EXPECT_EQ(onLists(false), 0u);
    Write<tun::BooleanType>(receiver, LightService::kReceivesShadowsProperty, false);
    EXPECT_EQ(onLists(false), 2u);
    Write<tun::BooleanType>(receiver, LightService::kCastsShadowsProperty, true);
    EXPECT_EQ(onLists(true), 0u);
    EXPECT_EQ(onLists(false), 2u);

    // Switching a light's shadows off deletes its generator.
    Write<tun::BooleanType>(second, LightService::kShadowCasterProperty, false);
    // The count drops from 2 to 1 and the light returns from its shadowed form to the plain spot
    // kind.
    EXPECT_EQ(GeneratorCount(), 1u);
    EXPECT_EQ(lights->FindLight(second->GetID())->light->GetEffectType(), LightService::kSpot);
}

// Both suns ask for split shadows in turn. The first keeps them, and the second finds its own
// property set back to false.
TEST_F(LightServiceTest, OnlyOneLightHoldsTheSplitShadowMaps) {
    tun::EntityPtr first = Spawn("SunLight");
    tun::EntityPtr second = Spawn("SunLight");
    for (const tun::EntityPtr& light : {first, second}) {
        const bool on = true;
        light->SetPropertyValue(LightService::kShadowCasterProperty, &on,
                                tun::BooleanType::kDataType);
        light->SetPropertyValue(LightService::kSplitShadowsProperty, &on,
                                tun::BooleanType::kDataType);
        // The frames run inside the loop, so the first light's request is settled before the
        // second light makes its own; that fixes which of them is the holder.
        Frames(2);
    }
    KyShadowGenerator* held = lights->FindLight(first->GetID())->light->GetShadowGenerator();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(KyPSSMShadowClickGenerator::GetPSSMGenerator(), held);
    // Starts as true so that only a value really read from the entity can make it false. The
    // service writes its refusal back to the property, where the entity's other users can see it.
    bool split = true;
    ASSERT_EQ(second->GetPropertyValue(LightService::kSplitShadowsProperty, &split,
                                       tun::BooleanType::kDataType),
              0);
    EXPECT_FALSE(split);
    // The holder's configuration took its slice count.
    auto* clicks = static_cast<KyPSSMShadowClickGenerator*>(
        KyShadowManager::Get()->GetActiveShadowClickGenerator());
    // The 3 comes from the light model's slice count property and differs from the generator's
    // default of 4, which shows that these settings belong to the holder.
    EXPECT_EQ(clicks->GetSettings(held, false)->GetSliceCount(), 3u);
    EXPECT_TRUE(clicks->GetSettings(held, false)->GetSlicesChanged());
}

TEST_F(LightServiceTest, ARemovedLightLeavesEveryNodeAndItsShadowGeneratorGoes) {
    tun::EntityPtr light = Spawn("SunLight");
    const bool on = true;
    light->SetPropertyValue(LightService::kShadowCasterProperty, &on, tun::BooleanType::kDataType);
    light->SetPropertyValue(LightService::kSplitShadowsProperty, &on, tun::BooleanType::kDataType);
    Frames(2);
    ASSERT_EQ(GeneratorCount(), 1u);
    // A counted reference keeps the engine light alive after its record is gone, so its node list,
    // generator and kind can still be looked at below.
    KyPointer<KyLight> engineLight = lights->FindLight(light->GetID())->light;
    ASSERT_NE(KyPSSMShadowClickGenerator::GetPSSMGenerator(), nullptr);
    KyPointer<KyNode> first, second;
    SpawnReceiver(first);
    SpawnReceiver(second);
    ASSERT_EQ(engineLight->GetAffectedNodeList().GetSize(), 2u);

    // The entity is taken out of the manager while the test still holds it, so the light goes
    // because of the removal and not because the entity is destroyed. Two frames bring the news to
    // the service.
    ASSERT_TRUE(world->Entities().RemoveEntity(light));
    Frames(2);
    EXPECT_EQ(lights->FindLight(light->GetID()), nullptr);
    EXPECT_EQ(lights->GetAllLights().size(), 0u);
    // The link between light and node is stored on both sides, so the light's node list and both
    // nodes' effect lists have to be empty.
    EXPECT_EQ(engineLight->GetAffectedNodeList().GetSize(), 0u);
    EXPECT_EQ(first->GetEffectList().GetSize(), 0u);
    EXPECT_EQ(second->GetEffectList().GetSize(), 0u);
    // Its generator would go on drawing maps for a light no one shows.
    EXPECT_EQ(GeneratorCount(), 0u);
    EXPECT_EQ(engineLight->GetShadowGenerator(), nullptr);
    EXPECT_EQ(engineLight->GetEffectType(), LightService::kDirectional);
    // The holder of the split shadow maps is cleared along with its generator, so it does not go
    // on pointing at one that was deleted.
    EXPECT_EQ(KyPSSMShadowClickGenerator::GetPSSMGenerator(), nullptr);
}

TEST_F(LightServiceTest, AShadowTechniqueIsChosenByNameAndBringsItsDepthBias) {
    // A technique whose default biases tell it (and its columns) apart from
    // the manager's standard one, the default.
    KyShadowTechnique* standard = KyShadowManager::Get()->GetKnownTechniqueAt(0);
    ASSERT_NE(standard, nullptr);
    KyPointer<KyShadowTechnique> filtered = new KyShadowTechnique();
    filtered->SetName(KyFixedString("Filtered"));
    // Six different biases from 0.1 to 0.6, so the value found on the generator tells which index
    // it was taken from: index 0 gives 0.1 and index 3 gives 0.4.
    for (uint32_t i = 0; i < 6; ++i) filtered->SetDefaultDepthBias(i, 0.1f * static_cast<float>(i + 1));
    ASSERT_TRUE(KyShadowManager::Get()->RegisterTechnique(filtered, 3, 3));

    tun::EntityPtr light = Spawn("SunLight");
    const tov::utf8string name("Filtered");
    ASSERT_EQ(light->SetPropertyValue(LightService::kShadowTechniqueProperty, &name, tun::StringType::kDataType), 0);
    // The technique name was written just before and is delivered in the same frames, so the
    // generator made for the light has to come up with the named technique.
    Write<tun::BooleanType>(light, LightService::kShadowCasterProperty, true);
    KyShadowGenerator* generator = lights->FindLight(light->GetID())->light->GetShadowGenerator();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->GetShadowTechnique(), filtered.Get());
    // A directional light: the first of the column the culling flag picks.
    const uint32_t column = generator->GetShadowWriteCulling() ? 0u : 3u;
    EXPECT_FLOAT_EQ(generator->GetDepthBias(), filtered->GetDefaultDepthBias(column));

    // A name no technique has falls back to the default one.
    const tov::utf8string unknown("NoSuchTechnique");
    ASSERT_EQ(light->SetPropertyValue(LightService::kShadowTechniqueProperty, &unknown, tun::StringType::kDataType), 0);
    Frames(2);
    // The generator pointer was fetched before the change and is used again here: the service is
    // expected to change the technique on the existing generator and not to make a new one.
    EXPECT_EQ(generator->GetShadowTechnique(), standard);
    EXPECT_FLOAT_EQ(generator->GetDepthBias(), standard->GetDefaultDepthBias(column));

    // With its own bias the light keeps it whatever the technique.
    ASSERT_EQ(light->SetPropertyValue(LightService::kShadowTechniqueProperty, &name, tun::StringType::kDataType), 0);
    // Both changes arrive in these frames: the technique goes back to the registered one, but the
    // bias is now the light model's 0.5 instead of the technique's 0.1 or 0.4.
    Write<tun::BooleanType>(light, LightService::kDefaultBiasProperty, false);
    EXPECT_EQ(generator->GetShadowTechnique(), filtered.Get());
    EXPECT_FLOAT_EQ(generator->GetDepthBias(), 0.5f);
}

// Calls the shutdown step directly while the world and the node are still alive, so that its
// effect on them can be seen before TearDown.
TEST_F(LightServiceTest, ShutdownDetachesEveryLightAndForgetsTheRecords) {
    tun::EntityPtr light = Spawn("PointLight");
    KyPointer<KyNode> node;
    SpawnReceiver(node);
    ASSERT_EQ(node->GetEffectList().GetSize(), 1u);
    EXPECT_EQ(lights->OnShutdown(), tov::kStepComplete);
    EXPECT_EQ(node->GetEffectList().GetSize(), 0u);
    EXPECT_EQ(lights->GetAllLights().size(), 0u);
    EXPECT_EQ(lights->GetAllReceivers().size(), 0u);
    // Start-up added one delegate to the render service; shutdown has to take it back, or the
    // render service would keep calling a service that has ended.
    EXPECT_EQ(render->GetDelegateCount(), 0u);
}

}  // namespace
