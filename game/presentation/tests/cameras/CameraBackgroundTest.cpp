// The background camera: binding, the registry, the choice of mode and
// behaviour, cooldowns, events and placement, with fake behaviour entities
// whose properties the tests set and whose behaviours record their calls.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBGBehavior.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Math/Random.h"

namespace {

using namespace cameratest;
using Background = TQCameraBackground;

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void RecordCall(tun::Entity* entity, tov::DataStream* arguments) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior = running != nullptr ? running->GetCurrentBehavior() : nullptr;
    std::string line = std::to_string(entity->GetID() & 0xFFFFFFFF) + ":" +
                       (behavior != nullptr ? behavior->GetName().c_str() : "?");
    float value = 0.0f;
    if (arguments != nullptr && arguments->ReadFloat32(value)) line += " " + std::to_string(static_cast<int>(value));
    Calls().push_back(line);
}

std::string Recorded(const char* name, uint32_t id) {
    tun::RegisterNativeBehavior("CameraTest", name, &RecordCall);
    return "<behavior id=\"" + Hex(id) + "\" name=\"" + name +
           "\" type=\"C\" source=\"CameraTest\"><trait value=\"Immediate\"/></behavior>";
}

std::string FakeBehavior(const char* mode, const char* exclusive, const char* cooldown) {
    std::string body = Own(Background::kIsReady, "IsReady", "Boolean", "true") +
                       Own(Background::kIsAvailable, "IsAvailable", "Boolean", "true") +
                       Own(Background::kIsRunning, "IsRunning", "Boolean", "true") +
                       Own(Background::kMode, "Mode", "String", mode) +
                       Own(Background::kExclusive, "Exclusive", "Boolean", exclusive) +
                       Recorded("Prepare", Background::kPrepare) + Recorded("Reset", Background::kReset) +
                       Recorded("Activate", Background::kActivate) +
                       Recorded("Deactivate", Background::kDeactivate) +
                       Recorded("Update", Background::kUpdate) + Recorded("OnGameEvent", Background::kOnGameEvent);
    if (cooldown != nullptr) body += Own(Background::kModeCooldown, "ModeCooldown", "Float32", cooldown);
    return body;
}

class CameraBackgroundTest : public World {
protected:
    void SetUp() override {
        Calls().clear();
        const char* source = "TQCameraBackground";
        world.AddModel(gameworld::Model(
            "BackgroundCamera", 5301,
            Mixin(source, Background::kModelID) + Placement("0 -300 120", "0 0 0") +
                Of(source, Background::kBindOnSetup, "BindOnSetup", "Boolean", "true") +
                Of(source, Background::kUseAsCameraBackground, "UseAsCameraBackground", "Boolean", "true") +
                Of(source, Background::kUseAsMainCamera, "UseAsMainCamera", "Boolean", "false") +
                Of(source, Background::kUseAsPlayerCamera, "UseAsPlayerCamera", "Boolean", "false") +
                Of(source, Background::kValueOffsetEnabled, "ValueOffsetEnabled", "Boolean", "true") +
                Of(source, Background::kValueOffsetScale, "ValueOffsetScale", "Point3", "1 2 0") +
                Of(source, Background::kValueOffsetChannels, "ValueOffsetChannels", "Point3", "3 1 2") +
                BuiltinBehavior(source, "RegisterBehavior", Background::kRegisterBehavior) +
                BuiltinBehavior(source, "UnregisterBehavior", Background::kUnregisterBehavior)));
        world.AddModel(gameworld::Model("AmbientShot", 5302, FakeBehavior("Ambient", "false", nullptr)));
        world.AddModel(gameworld::Model("SoloShot", 5303, FakeBehavior("Solo", "false", "5")));
        world.AddModel(gameworld::Model("ExclusiveShot", 5304, FakeBehavior("Ambient", "true", nullptr)));
        entity = Spawn("BackgroundCamera");
        ASSERT_NE(entity, nullptr);
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Background::kClassID);
        camera = tov::QueryInterfaceAs<Background>(found.Get());
        ASSERT_NE(camera, nullptr);
        camera->SetCameraService(service.Get());
        camera->OnLifecycleEnd(3);  // entity set finished: captures and binds
    }
    tun::EntityPtr Register(const char* model) {
        tun::EntityPtr shot = Spawn(model);
        tov::DataStream arguments;
        arguments.WriteUInt64(shot->GetID());
        arguments.Reset();
        EXPECT_TRUE(camera->InvokeBehavior(Background::kRegisterBehavior, &arguments));
        return shot;
    }
    void Send(tun::BehaviorID id, tov::DataStream* arguments = nullptr) {
        EXPECT_TRUE(camera->InvokeBehavior(id, arguments));
    }
    // An ambient entry and a solo one, started: the solo entry films.
    tun::EntityPtr StartWithSoloFilming() {
        Register("AmbientShot");
        tun::EntityPtr solo = Register("SoloShot");
        Send(Background::kStart);
        Send(Background::kStartAmbient);
        Send(Background::kUpdate);
        EXPECT_STREQ(camera->GetMode().c_str(), "Solo");
        return solo;
    }
    std::string Label(const tun::EntityPtr& shot, const char* behavior) {
        return std::to_string(shot->GetID() & 0xFFFFFFFF) + ":" + behavior;
    }
    int Count(const std::string& call) {
        return static_cast<int>(std::count(Calls().begin(), Calls().end(), call));
    }
    static void SetFlag(const tun::EntityPtr& shot, tun::PropertyID id, bool value) {
        shot->SetPropertyValue(id, &value, tun::BooleanType::kDataType);
    }
    tun::EntityPtr entity;
    Background* camera = nullptr;
};

TEST_F(CameraBackgroundTest, BindingOnSetupMakesItTheCameraBackground) {
    EXPECT_TRUE(camera->IsBound());
    EXPECT_EQ(session.background, entity->GetID());
    EXPECT_EQ(service->GetBackgroundCamera(), entity->GetID());
    session.background = 0xBEEF;  // another camera took the background
    Send(Background::kDeactivate);
    EXPECT_FALSE(camera->IsBound());
    EXPECT_EQ(session.background, 0xBEEFu);
    EXPECT_FALSE(camera->InvokeBehavior(0x12345678, nullptr));
}

TEST_F(CameraBackgroundTest, AnEmptyRegistryCallsNoBehaviour) {
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(camera->IsBehaviorActive());
}

TEST_F(CameraBackgroundTest, OneOfTwoAmbientBehavioursRunsUntilStop) {
    tun::EntityPtr first = Register("AmbientShot");
    tun::EntityPtr second = Register("AmbientShot");
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Calls().clear();
    Send(Background::kUpdate);
    ASSERT_TRUE(camera->IsBehaviorActive());
    const tun::EntityPtr& chosen = camera->GetActiveBehavior() == first->GetID() ? first : second;
    EXPECT_EQ(Count(Label(chosen, "Activate")), 1);
    EXPECT_EQ(Count(Label(chosen, "Update")), 1);
    Calls().clear();
    Send(Background::kStop);
    EXPECT_EQ(Count(Label(chosen, "Deactivate")), 1);
    EXPECT_EQ(Count(Label(first, "Reset")), 1);
    EXPECT_EQ(Count(Label(second, "Reset")), 1);
    EXPECT_FALSE(camera->IsBehaviorActive());
}

TEST_F(CameraBackgroundTest, ABehaviourEntityThatLeavesOrComesBackUnderItsIdIsSeenAtTheNextUpdate) {
    tun::EntityPtr shot = Register("AmbientShot");
    const tun::EntityID id = shot->GetID();
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    ASSERT_EQ(camera->GetActiveBehavior(), id);
    // Gone from the manager (still held here): no more calls reach it.
    ASSERT_TRUE(world.entities->RemoveEntity(shot));
    Calls().clear();
    for (int frame = 0; frame < 2; ++frame) Send(Background::kUpdate);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(camera->IsBehaviorActive());
    EXPECT_EQ(camera->GetRegistry().at(id).entity, nullptr);
    // Another entity under the same id takes the entry over.
    tun::EntityPtr again = world.models->FactoryEntity("AmbientShot", id, true);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(world.entities->AddEntity(again, nullptr));
    Send(Background::kUpdate);
    EXPECT_EQ(camera->GetRegistry().at(id).entity, again.Get());
    EXPECT_EQ(camera->GetActiveBehavior(), id);
    EXPECT_EQ(Calls(), (std::vector<std::string>{Label(again, "Activate"), Label(again, "Update")}));
    world.entities->RemoveEntity(again);
}

TEST_F(CameraBackgroundTest, AnotherModeTakesOverAndItsCooldownBarsItAfterwards) {
    tun::EntityPtr ambient = Register("AmbientShot");
    SetFlag(ambient, Background::kIsAvailable, true);
    tun::EntityPtr solo = Register("SoloShot");
    SetFlag(solo, Background::kIsAvailable, false);
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    EXPECT_EQ(camera->GetActiveBehavior(), ambient->GetID());
    SetFlag(solo, Background::kIsAvailable, true);
    Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Solo");
    EXPECT_EQ(camera->GetActiveBehavior(), solo->GetID());
    // It stops running: its mode is barred for 5 seconds.
    SetFlag(solo, Background::kIsRunning, false);
    Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetCooldownMode().c_str(), "Solo");
    EXPECT_FLOAT_EQ(camera->GetCooldown(), 5.0f);
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
    EXPECT_EQ(camera->GetActiveBehavior(), ambient->GetID());
    SetFlag(solo, Background::kIsRunning, true);
    session.frameTime = 1.0f / 15.0f;
    for (int i = 0; i < 70; ++i) Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");  // still barred after 70/15 s
    for (int i = 0; i < 6; ++i) Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Solo");
}

// The camera keeps each entry's mode as a small id given when its text is
// first seen: a text that changes later must be chosen, barred and compared
// under the text it has now.
TEST_F(CameraBackgroundTest, AModeTextThatChangesLaterIsChosenAndBarredUnderItsNewText) {
    tun::EntityPtr solo = StartWithSoloFilming();
    ASSERT_FALSE(HasFailure());
    SetFlag(solo, Background::kIsRunning, false);
    Send(Background::kUpdate);
    ASSERT_STREQ(camera->GetCooldownMode().c_str(), "Solo");
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
    // Renamed while its old text is barred: the new text is free.
    const tov::utf8string chorus("Chorus");
    solo->SetPropertyValue(Background::kMode, &chorus, tun::StringType::kDataType);
    SetFlag(solo, Background::kIsRunning, true);
    Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Chorus");
    EXPECT_EQ(camera->GetActiveBehavior(), solo->GetID());
    // Back to the barred text (an id given before): the camera leaves it.
    const tov::utf8string soloText("Solo");
    solo->SetPropertyValue(Background::kMode, &soloText, tun::StringType::kDataType);
    Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
    EXPECT_NE(camera->GetActiveBehavior(), solo->GetID());
    // And to "Ambient" itself, once the bar is over: an ambient entry.
    const tov::utf8string ambientText("Ambient");
    solo->SetPropertyValue(Background::kMode, &ambientText, tun::StringType::kDataType);
    session.frameTime = 1.0f / 15.0f;
    for (int i = 0; i < 80; ++i) Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
    EXPECT_TRUE(camera->GetCooldownMode().empty());
}

TEST_F(CameraBackgroundTest, ModeTextsThatDifferInOneByteAreTwoModes) {
    tun::EntityPtr solo = StartWithSoloFilming();
    ASSERT_FALSE(HasFailure());
    // Each text differs from the one before in a single byte (first, last or
    // between), at lengths on either side of four, eight and sixteen bytes.
    const char* texts[] = {"Sol",          "Sal",          "Solo1",        "Solo2",
                           "Chorus_1",     "Chorus_2",     "Dhorus_2",     "Chorus_12",
                           "Chorus_13",    "Bridge_Part_A", "Bridge_Part_B", "Bridge_Pbrt_B",
                           "ABCDEFGHIJKLMNOP", "ABCDEFGHXJKLMNOP", "ABCDEFGHXJKLMNOQ", "ABCDEFGHXJKLMNOQR",
                           "ABCDEFGHXJKLMNOQS", "BBCDEFGHXJKLMNOQS"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const tov::utf8string mode(text);
        solo->SetPropertyValue(Background::kMode, &mode, tun::StringType::kDataType);
        Send(Background::kUpdate);
        EXPECT_STREQ(camera->GetMode().c_str(), text);
        EXPECT_EQ(camera->GetActiveBehavior(), solo->GetID());
    }
}

TEST_F(CameraBackgroundTest, ABehaviourUnregisteredBetweenFramesGetsNoMoreCalls) {
    tun::EntityPtr first = Register("SoloShot");
    tun::EntityPtr second = Register("AmbientShot");
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    ASSERT_EQ(camera->GetActiveBehavior(), first->GetID());
    tov::DataStream arguments;
    arguments.WriteUInt64(first->GetID());
    arguments.Reset();
    Send(Background::kUnregisterBehavior, &arguments);
    Calls().clear();
    for (int frame = 0; frame < 3; ++frame) Send(Background::kUpdate);
    EXPECT_EQ(Count(Label(first, "Update")), 0);
    EXPECT_EQ(Count(Label(first, "Deactivate")), 0);  // going away: no Deactivate
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
    EXPECT_EQ(camera->GetActiveBehavior(), second->GetID());
    EXPECT_EQ(Count(Label(second, "Update")), 3);
    // One registered mid-song is walked from its first frame.
    tun::EntityPtr third = Register("SoloShot");
    Calls().clear();
    Send(Background::kUpdate);
    EXPECT_EQ(camera->GetActiveBehavior(), third->GetID());
    EXPECT_EQ(Count(Label(third, "Activate")), 1);
}

// A behaviour's Prepare that unregisters itself and registers another one
// changes the registry in the middle of the frame's walk.
Background* g_preparing = nullptr;
tun::EntityID g_newcomer = 0;

void LeaveInPrepare(tun::Entity* entity, tov::DataStream*) {
    Calls().push_back("leave");
    tov::DataStream leave;
    leave.WriteUInt64(entity->GetID());
    leave.Reset();
    g_preparing->InvokeBehavior(Background::kUnregisterBehavior, &leave);
    tov::DataStream join;
    join.WriteUInt64(g_newcomer);
    join.Reset();
    g_preparing->InvokeBehavior(Background::kRegisterBehavior, &join);
}

TEST_F(CameraBackgroundTest, ARegistryChangedByAPrepareIsWalkedAsItIsNow) {
    tun::RegisterNativeBehavior("LeaveTest", "Prepare", &LeaveInPrepare);
    world.AddModel(gameworld::Model(
        "LeavingShot", 5308,
        Own(Background::kIsReady, "IsReady", "Boolean", "false") +
            Own(Background::kIsAvailable, "IsAvailable", "Boolean", "true") +
            Own(Background::kMode, "Mode", "String", "Solo") +
            "<behavior id=\"" + Hex(Background::kPrepare) +
            "\" name=\"Prepare\" type=\"C\" source=\"LeaveTest\">"
            "<trait value=\"Immediate\"/></behavior>"));
    g_preparing = camera;
    tun::EntityPtr leaving = Register("LeavingShot");
    tun::EntityPtr newcomer = Spawn("SoloShot");  // a later id: after `leaving` in the walk
    ASSERT_GT(newcomer->GetID(), leaving->GetID());
    g_newcomer = newcomer->GetID();
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    g_preparing = nullptr;
    EXPECT_EQ(Count("leave"), 1);
    EXPECT_EQ(camera->GetRegistry().count(leaving->GetID()), 0u);
    ASSERT_EQ(camera->GetRegistry().count(newcomer->GetID()), 1u);
    // Refreshed in the same frame: found available and chosen.
    EXPECT_TRUE(camera->GetRegistry().at(newcomer->GetID()).available);
    EXPECT_STREQ(camera->GetMode().c_str(), "Solo");
    EXPECT_EQ(camera->GetActiveBehavior(), newcomer->GetID());
}

TEST_F(CameraBackgroundTest, AnExclusiveCandidateIsAlwaysChosen) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        tov::SRand(seed);
        Send(Background::kStop);
        Register("AmbientShot");
        tun::EntityPtr exclusive = Register("ExclusiveShot");
        Register("AmbientShot");
        Send(Background::kStart);
        Send(Background::kStartAmbient);
        Send(Background::kUpdate);
        EXPECT_EQ(camera->GetActiveBehavior(), exclusive->GetID());
        tov::DataStream arguments;
        arguments.WriteUInt64(exclusive->GetID());
        arguments.Reset();
        Send(Background::kUnregisterBehavior, &arguments);
    }
}

TEST_F(CameraBackgroundTest, APresentationKeepsItsModeAndStartsOnce) {
    Register("SoloShot");
    tun::EntityPtr presenter = Spawn("AmbientShot");
    const tov::utf8string presentation("Presentation");
    presenter->SetPropertyValue(Background::kMode, &presentation, tun::StringType::kDataType);
    Send(Background::kStopPresentation);  // not running: nothing
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
    Send(Background::kStart);
    Send(Background::kStartPresentation);
    Send(Background::kStartPresentation);
    Send(Background::kUpdate);
    EXPECT_STREQ(camera->GetMode().c_str(), "Presentation");
    Send(Background::kStopPresentation);
    EXPECT_STREQ(camera->GetMode().c_str(), "Ambient");
}

TEST_F(CameraBackgroundTest, OnlyThePerformanceEventIsForwarded) {
    tun::EntityPtr shot = Register("AmbientShot");
    for (const char* name : {"OnPlaySongPerformanceEvent", "OnSomethingElse", "OnPlaySongPerformanceEventX"}) {
        SCOPED_TRACE(name);
        Calls().clear();
        tov::DataStream arguments;
        arguments.WriteString(name);
        arguments.WriteFloat32(42.0f);
        arguments.Reset();
        Send(Background::kOnGameEvent, &arguments);
        const bool forwarded = std::string(name) == "OnPlaySongPerformanceEvent";

        EXPECT_EQ(Count(Label(shot, "OnGameEvent 42")), forwarded ? 1 : 0);
    }
}

TEST_F(CameraBackgroundTest, OffsetByValuesAddsTheSelectedValuesOnEveryCall) {
    auto offset = [this]() {
        tov::DataStream arguments;
        arguments.WriteString("values");
        arguments.WriteFloat32(10.0f);
        arguments.WriteFloat32(20.0f);
        arguments.WriteFloat32(30.0f);
        arguments.Reset();
        Send(Background::kOffsetByValues, &arguments);
    };
    Write(entity, kTQPositionProperty, {0.0f, 0.0f, 0.0f});
    offset();
    ExpectNear(Read(entity, kTQPositionProperty), {30.0f, 20.0f, 0.0f});
    offset();
    ExpectNear(Read(entity, kTQPositionProperty), {60.0f, 40.0f, 0.0f});
    // Selectors outside 1..3 name no value.
    camera->m_valueOffsetChannels = {0.0f, 7.0f, -2.0f};
    camera->m_valueOffsetScale = {1.0f, 1.0f, 1.0f};
    offset();
    ExpectNear(Read(entity, kTQPositionProperty), {60.0f, 40.0f, 0.0f});
    // A short record changes nothing.
    tov::DataStream cut;
    cut.WriteString("values");
    cut.WriteFloat32(10.0f);
    cut.Reset();
    camera->m_valueOffsetChannels = {1.0f, 1.0f, 1.0f};
    Send(Background::kOffsetByValues, &cut);
    ExpectNear(Read(entity, kTQPositionProperty), {60.0f, 40.0f, 0.0f});
}

TEST_F(CameraBackgroundTest, StartRestoresTheCapturedPlacement) {
    Write(entity, kTQPositionProperty, {1.0f, 2.0f, 3.0f});
    camera->m_rotation = {0.0f, 90.0f, 0.0f};
    camera->m_position = {4.0f, 5.0f, 6.0f};
    Send(Background::kApplyPlacement);
    ExpectNear(Read(entity, kTQPositionProperty), {4.0f, 5.0f, 6.0f});
    ExpectNear(Read(entity, kTQDirectionProperty), {0.0f, 90.0f, 0.0f}, 0.05f);
    Send(Background::kStart);
    ExpectNear(Read(entity, kTQPositionProperty), {0.0f, -300.0f, 120.0f});
}

// ---- The behaviour base

class TestShot : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TestShot, 0xE0F3C001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xE0F3C002;
    static tun::IBuiltinModel* Create() { return new TestShot(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override {
        static tun::PropertyAccessorMap* table = [] {
            auto* map = tov::NewObject<tun::PropertyAccessorMap>();
            AddCommonProperties<TestShot>(*map);
            tun::RegisterBuiltinModelPropertyMap(map);
            return map;
        }();
        return *table;
    }
    void StartWork() override { ++starts; }
    void ActiveUpdate() override { ++updates; }
    int starts = 0;
    int updates = 0;
};

}  // namespace

// A behaviour that is ready only once a Prepare found it `findable`, and
// says its Prepare changes nothing while `idle`.
class WaitingShot : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(WaitingShot, 0xE0F3C003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xE0F3C004;
    static tun::IBuiltinModel* Create() { return new WaitingShot(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override {
        static tun::PropertyAccessorMap* table = [] {
            auto* map = tov::NewObject<tun::PropertyAccessorMap>();
            AddCommonProperties<WaitingShot>(*map);
            tun::RegisterBuiltinModelPropertyMap(map);
            return map;
        }();
        return *table;
    }
    bool IsReady() const override { return prepared; }
    uint32_t ReadState(bool withRunning) const override {
        ++reads;
        return StateOf(*this, withRunning);
    }
    void Prepare() override {
        ++prepares;
        running = m_owner != nullptr ? m_owner->GetRunningCount() : -1;
        if (findable) prepared = true;
    }
    bool PrepareChangesNothing() const override { return idle; }
    bool findable = false;
    bool idle = false;
    bool prepared = false;
    int prepares = 0;
    int running = 0;
    mutable int reads = 0;
};
TOV_IMPLEMENT_CLASS(TestShot, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(WaitingShot, tun::IBuiltinModelImpl)

namespace {

// A test shot at 7 8 9 in the ambient mode, its properties in its component.
std::string TestShotModel(bool enabled) {
    return Mixin("TestShot", TestShot::kModelID) + Placement("7 8 9") +
           Of("TestShot", TQCameraBGBehavior::kEnabled, "Enabled", "Boolean", enabled ? "true" : "false") +
           Of("TestShot", TQCameraBGBehavior::kMode, "Mode", "String", "Ambient") +
           Of("TestShot", TQCameraBGBehavior::kCameraBackground, "CameraBackground", "EntityRef", "0");
}

TEST_F(CameraBackgroundTest, ABehaviourRegistersItselfAndActivatesOnlyWhenEnabled) {
    world.models->RegisterBuiltinModel("TestShot", TestShot::kModelID, &TestShot::Create);
    world.AddModel(gameworld::Model("Shot", 5305, TestShotModel(false)));
    tun::EntityPtr shot = Spawn("Shot");
    tov::SmartPointer<tun::IBuiltinModel> found = shot->FindBuiltinModel(TestShot::kClassID);
    TestShot* behaviour = tov::QueryInterfaceAs<TestShot>(found.Get());
    ASSERT_NE(behaviour, nullptr);
    behaviour->m_cameraBackground = entity->GetID();
    behaviour->HandleEntitySetFinished();
    ExpectNear(behaviour->m_position, {7.0f, 8.0f, 9.0f});
    EXPECT_EQ(behaviour->GetCameraEntity(), entity.Get());
    EXPECT_EQ(camera->GetRegistry().count(shot->GetID()), 1u);
    behaviour->Activate();
    EXPECT_FALSE(behaviour->IsActive());
    behaviour->m_enabled = true;
    behaviour->Activate();
    behaviour->Activate();
    EXPECT_EQ(behaviour->starts, 1);
    behaviour->Update();
    EXPECT_EQ(behaviour->updates, 1);
    // Without a current flow it is not available; with one and no values it is.
    EXPECT_FALSE(behaviour->IsAvailable());
    tun::EntityPtr flow = Spawn("AmbientShot");
    session.flow = flow;
    EXPECT_TRUE(behaviour->IsAvailable());
    behaviour->m_availableFor["0"] = "PlaySong_Flow_Event";
    EXPECT_FALSE(behaviour->IsAvailable());
}

// With values, a behaviour is available only in a flow whose name is one of
// them, wherever it stands among them (the first, one between, the last),
// and in no other flow.
TEST_F(CameraBackgroundTest, AvailableForPassesTheFlowWhoseNameIsAnyOfItsValues) {
    world.models->RegisterBuiltinModel("TestShot", TestShot::kModelID, &TestShot::Create);
    world.AddModel(gameworld::Model("ListedShot", 5308, TestShotModel(true)));
    world.AddModel(gameworld::Model("NamedFlow", 5309,
                                    Own(TQCameraBGBehavior::kFlowName, "FlowName", "String", "PlaySong")));
    tun::EntityPtr shot = Spawn("ListedShot");
    tov::SmartPointer<tun::IBuiltinModel> found = shot->FindBuiltinModel(TestShot::kClassID);
    TestShot* behaviour = tov::QueryInterfaceAs<TestShot>(found.Get());
    ASSERT_NE(behaviour, nullptr);
    tun::EntityPtr flow = Spawn("NamedFlow");
    session.flow = flow;
    const struct {
        std::vector<const char*> values;
        bool available;
    } cases[] = {
        {{"PlaySong"}, true},
        {{"Menu"}, false},
        {{"PlaySong", "Menu", "Finale"}, true},
        {{"Menu", "PlaySong", "Finale"}, true},
        {{"Menu", "Finale", "PlaySong"}, true},
        {{"Menu", "Finale", "Tuner"}, false},
        {{"PlaySon", "PlaySongs"}, false},
    };
    for (const auto& c : cases) {
        behaviour->m_availableFor.clear();
        for (size_t i = 0; i < c.values.size(); ++i)
            behaviour->m_availableFor[tov::utf8string(std::to_string(i).c_str())] = c.values[i];
        EXPECT_EQ(behaviour->PassesAvailableFor(), c.available) << c.values.front() << ", " << c.values.size();
    }
    // A flow without a name reads as the empty name: only an empty value
    // passes it.
    tun::EntityPtr unnamed = Spawn("AmbientShot");
    session.flow = unnamed;
    behaviour->m_availableFor = {{"0", ""}, {"1", "PlaySong"}};
    EXPECT_TRUE(behaviour->PassesAvailableFor());
    behaviour->m_availableFor = {{"0", "PlaySong"}};
    EXPECT_FALSE(behaviour->PassesAvailableFor());
}

// The refresh reads a behaviour's state from its component only where the
// entity's model routes the property there; a model's own value is read
// through the entity.
TEST_F(CameraBackgroundTest, TheRefreshReadsEachBehavioursStateWhereItsModelKeepsIt) {
    world.models->RegisterBuiltinModel("TestShot", TestShot::kModelID, &TestShot::Create);
    const std::string state =
        Of("TestShot", TQCameraBGBehavior::kIsReady, "IsReady", "Boolean", "true") +
        Of("TestShot", TQCameraBGBehavior::kIsAvailable, "IsAvailable", "Boolean", "true") +
        Of("TestShot", TQCameraBGBehavior::kIsRunning, "IsRunning", "Boolean", "true");
    const std::string common =
        Mixin("TestShot", TestShot::kModelID) + Placement("7 8 9") +
        Of("TestShot", TQCameraBGBehavior::kEnabled, "Enabled", "Boolean", "true") +
        Of("TestShot", TQCameraBGBehavior::kCameraBackground, "CameraBackground", "EntityRef",
           "0") +
        state;
    world.AddModel(gameworld::Model(
        "RoutedShot", 5306,
        common + Of("TestShot", TQCameraBGBehavior::kMode, "Mode", "String", "Ambient")));
    world.AddModel(gameworld::Model(
        "OwnModeShot", 5307, common + Own(TQCameraBGBehavior::kMode, "Mode", "String", "Solo")));
    tun::EntityPtr flow = Spawn("AmbientShot");
    session.flow = flow;
    tun::EntityPtr routed = Register("RoutedShot");
    tun::EntityPtr own = Register("OwnModeShot");
    auto component = [](const tun::EntityPtr& shot) {
        tov::SmartPointer<tun::IBuiltinModel> found = shot->FindBuiltinModel(TestShot::kClassID);
        return tov::QueryInterfaceAs<TestShot>(found.Get());
    };
    ASSERT_NE(component(routed), nullptr);
    ASSERT_NE(component(own), nullptr);
    component(own)->m_mode = "Ambient";
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    auto mode = [this](const tun::EntityPtr& shot) {
        return std::string(camera->GetRegistry().at(shot->GetID()).mode.c_str());
    };
    EXPECT_EQ(mode(routed), "Ambient");
    EXPECT_EQ(mode(own), "Solo");
    // Changed where each is kept, each is seen at the next refresh.
    component(routed)->m_mode = "Solo";
    const tov::utf8string ambient("Ambient");
    own->SetPropertyValue(TQCameraBGBehavior::kMode, &ambient, tun::StringType::kDataType);
    Send(Background::kUpdate);
    EXPECT_EQ(mode(routed), "Solo");
    EXPECT_EQ(mode(own), "Ambient");
    // The computed flags come from the component: without a flow neither
    // is available, and the running one stops.
    session.flow = nullptr;
    Send(Background::kUpdate);
    EXPECT_FALSE(camera->GetRegistry().at(routed->GetID()).available);
    EXPECT_FALSE(camera->GetRegistry().at(own->GetID()).available);
    EXPECT_FALSE(camera->IsBehaviorActive());
}

// The camera makes its mode choice again only when something it reads
// moved: an entry's availability or mode, the table, the mode or the
// cooldown's mode. An idle behaviour (its state routed to its component,
// as the venue's are) that one such change between two frames makes the
// one to film is chosen on the frame right after the change, for each of
// them.
TEST_F(CameraBackgroundTest, AnIdleBehaviourIsChosenOnTheFrameAfterWhatMakesItTheOne) {
    world.models->RegisterBuiltinModel("TestShot", TestShot::kModelID, &TestShot::Create);
    const char* shot = "TestShot";
    world.AddModel(gameworld::Model(
        "IdleShot", 5309,
        BGBehaviourModel(shot, TestShot::kModelID, "7 8 9", "Solo", "true")));
    struct Case {
        const char* name;
        // The idle shot as it is before the change (registered or not) and
        // the change itself; a presentation's end changes the mode instead.
        void (*before)(TestShot& idle, bool& registered);
        void (*change)(TestShot& idle);
        bool presentation = false;
        // Done after the first frames, with frames after it, before the change.
        void (*between)(TestShot& idle) = nullptr;
    };
    const Case cases[] = {
        {"its availability", [](TestShot& idle, bool&) { idle.m_availableFor["0"] = "AnotherFlow"; },
         [](TestShot& idle) { idle.m_availableFor.clear(); }},
        {"its mode", [](TestShot& idle, bool&) { idle.m_mode = "Ambient"; },
         [](TestShot& idle) { idle.m_mode = "Solo"; }},
        {"a registration", [](TestShot&, bool& registered) { registered = false; },
         [](TestShot& idle) { idle.HandleEntitySetFinished(); }},
        {"the mode, set by a presentation's end", [](TestShot&, bool&) {}, [](TestShot&) {}, true},
        // Seen in "Ambient" while available, then renamed while it is not.
        {"its availability, renamed while unavailable", [](TestShot& idle, bool&) { idle.m_mode = "Ambient"; },
         [](TestShot& idle) { idle.m_availableFor.clear(); }, false,
         [](TestShot& idle) {
             idle.m_availableFor["0"] = "AnotherFlow";
             idle.m_mode = "Solo";
         }},
    };
    tun::EntityPtr flow = Spawn("AmbientShot");
    session.flow = flow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tun::EntityPtr ambient = Register("AmbientShot");
        tun::EntityPtr idleEntity = Spawn("IdleShot");
        tov::SmartPointer<tun::IBuiltinModel> found = idleEntity->FindBuiltinModel(TestShot::kClassID);
        TestShot* idle = tov::QueryInterfaceAs<TestShot>(found.Get());
        ASSERT_NE(idle, nullptr);
        idle->m_cameraBackground = entity->GetID();
        bool registered = true;
        c.before(*idle, registered);
        if (registered) idle->HandleEntitySetFinished();
        Send(Background::kStart);
        Send(Background::kStartAmbient);
        if (c.presentation) {
            // The idle shot films first; a presentation takes the camera
            // and gives it back in "Ambient".
            Send(Background::kUpdate);
            ASSERT_EQ(camera->GetActiveBehavior(), idleEntity->GetID());
            Send(Background::kStartPresentation);
            Send(Background::kUpdate);
            ASSERT_FALSE(camera->IsBehaviorActive());
            Send(Background::kStopPresentation);
            ASSERT_STREQ(camera->GetMode().c_str(), "Ambient");
        } else {
            for (int frame = 0; frame < 3; ++frame) Send(Background::kUpdate);
            if (c.between != nullptr) {
                c.between(*idle);
                for (int frame = 0; frame < 3; ++frame) Send(Background::kUpdate);
            }
            ASSERT_EQ(camera->GetActiveBehavior(), ambient->GetID());
            ASSERT_STREQ(camera->GetMode().c_str(), "Ambient");
        }
        c.change(*idle);
        Send(Background::kUpdate);
        EXPECT_STREQ(camera->GetMode().c_str(), "Solo");
        EXPECT_EQ(camera->GetActiveBehavior(), idleEntity->GetID());
        EXPECT_TRUE(idle->IsActive());
        Send(Background::kStop);
        for (const tun::EntityPtr& leaving : {ambient, idleEntity}) {
            tov::DataStream arguments;
            arguments.WriteUInt64(leaving->GetID());
            arguments.Reset();
            Send(Background::kUnregisterBehavior, &arguments);
            world.entities->RemoveEntity(leaving);
        }
        ASSERT_TRUE(camera->GetRegistry().empty());
    }
}

// A behaviour that is not ready is given a Prepare every frame; the call is
// left out only while its component says the run would change nothing and
// the call would be that run alone (admitted at once, nothing queued on the
// entity). Otherwise the call is made as before, and a Prepare that makes
// the behaviour ready makes it available in the same frame.
TEST_F(CameraBackgroundTest, APrepareIsLeftOutOnlyWhileItsRunWouldChangeNothing) {
    world.models->RegisterBuiltinModel("WaitingShot", WaitingShot::kModelID, &WaitingShot::Create);
    const char* shot = "WaitingShot";
    world.AddModel(gameworld::Model(
        "WaitingShot", 5310,
        BGBehaviourModel(shot, WaitingShot::kModelID, "7 8 9", "Solo", "true") +
            "<behavior id=\"0xE0F3C005\" name=\"Later\" type=\"Builtin\" source=\"WaitingShot\"/>"));
    tun::EntityPtr flow = Spawn("AmbientShot");
    session.flow = flow;
    tun::EntityPtr ambient = Register("AmbientShot");
    tun::EntityPtr waitingEntity = Spawn("WaitingShot");
    tov::SmartPointer<tun::IBuiltinModel> found = waitingEntity->FindBuiltinModel(WaitingShot::kClassID);
    WaitingShot* waiting = tov::QueryInterfaceAs<WaitingShot>(found.Get());
    ASSERT_NE(waiting, nullptr);
    waiting->m_cameraBackground = entity->GetID();
    waiting->HandleEntitySetFinished();
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    // Not idle: a Prepare each frame, run inside its call.
    for (int frame = 0; frame < 2; ++frame) Send(Background::kUpdate);
    EXPECT_EQ(waiting->prepares, 2);
    EXPECT_EQ(waiting->running, 1) << "run through the behaviour call";
    EXPECT_EQ(waiting->reads, 4) << "asked again after each Prepare";
    // Idle, with the call admitted at once: left out, the state asked once.
    waiting->idle = true;
    waiting->reads = 0;
    for (int frame = 0; frame < 3; ++frame) Send(Background::kUpdate);
    EXPECT_EQ(waiting->prepares, 2);
    EXPECT_EQ(waiting->reads, 3);
    EXPECT_FALSE(camera->GetRegistry().at(waitingEntity->GetID()).available);
    // At the entity's running limit the call is not admitted at once: it
    // is made (the behaviour, not blocking, still runs).
    world.scheduler->SetMaxThread(0);
    Send(Background::kUpdate);
    world.scheduler->SetMaxThread(tun::Scheduler::kDefaultMaxThread);
    EXPECT_EQ(waiting->prepares, 3);
    Send(Background::kUpdate);
    EXPECT_EQ(waiting->prepares, 3) << "admitted at once again";
    // With a behaviour queued on the entity the call's end has more to do
    // than the run: the call is made.
    tun::BehaviorDescriptor* later = waitingEntity->GetModel()->GetBehaviorDescriptor(0xE0F3C005);
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(waitingEntity->QueueBehavior(later, 0, nullptr, 1.0e9, 0, 0));
    Send(Background::kUpdate);
    EXPECT_EQ(waiting->prepares, 4);
    // Not idle and now findable: the Prepare makes it ready, and available,
    // in the same frame, and it takes the camera in its mode.
    waiting->idle = false;
    waiting->findable = true;
    Send(Background::kUpdate);
    EXPECT_EQ(waiting->prepares, 5);
    EXPECT_TRUE(camera->GetRegistry().at(waitingEntity->GetID()).available);
    EXPECT_STREQ(camera->GetMode().c_str(), "Solo");
    EXPECT_EQ(camera->GetActiveBehavior(), waitingEntity->GetID());
    Send(Background::kStop);
}

}  // namespace
