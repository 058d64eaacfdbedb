// Entity pools, the session registries and the entity helpers, over a small
// world of the entity framework stepped by hand and a recording stand-in for
// the scene, light, animation and highway services.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

namespace pooltest {

// These ids go into the model text through Prop and come back in ReadBool and WriteBool, so a test
// and its model meet on the id. The name string is free to differ: kSuspendInPool is
// "SuspendInPool" in one model below and "Sleeps" in another.
constexpr tun::PropertyID kPoolable = 0xEE542887;
constexpr tun::PropertyID kPooledInstance = 0xB7C84AFF;
constexpr tun::PropertyID kKeepTrue = 0x17AEBA8E;
constexpr tun::PropertyID kVisible = 0xA0B6B179;
constexpr tun::PropertyID kSuspendInPool = 0x12383CEA;
constexpr tun::PropertyID kHasSpawnedFlag = 0xB9DB1CD7;
constexpr tun::PropertyID kSpawned = 0x2A681049;
constexpr tun::PropertyID kHealth = 0x00C0FFEE;
constexpr tun::PropertyID kLink = 0xDFE884EA;

// Nothing is escaped, so name, type and value must not hold quotes or markup characters. The id is
// written in decimal: kHealth, 0x00C0FFEE, becomes id="12648430".
std::string Prop(const char* name, uint32_t id, const char* type, const char* value) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><set value=\"" + value + "\"/></property>";
}

// The body is pasted in as it stands, so callers build it by joining Prop results, or behavior
// elements, with +.
std::string Model(const char* name, uint32_t id, const std::string& body) {
    return "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + body + "</model>";
}

// A gem model: poolable, visible by default, with the pooled-instance and
// spawned flags and a counter that the reset must restore.
std::string GemBody(const char* poolable = "true") {
    // There is no suspend or keep property here; tests that need one append it. The defaults
    // matter to the tests: Health 3 is what a reset must bring back, and Visible true is why
    // hiding in the pool shows up as a local override.
    return Prop("Poolable", kPoolable, "Boolean", poolable) +
           Prop("PooledInstance", kPooledInstance, "Boolean", "false") +
           Prop("Visible", kVisible, "Boolean", "true") +
           Prop("HasSpawnedFlag", kHasSpawnedFlag, "Boolean", "false") +
           Prop("Spawned", kSpawned, "Boolean", "false") + Prop("Health", kHealth, "SInt32", "3");
}

// Clock value handed to the framework through PoolNow. It is at file scope because the time source
// is a plain function pointer and cannot carry state; the fixture sets it to 0 and Frame moves it
// on.
double s_poolNow = 0.0;
double PoolNow() {
    return s_poolNow;
}

class QuietServices : public tov::ServiceManager {
protected:
    // Doing nothing here keeps the service loop from really waiting, so time in a test moves by
    // Frame alone.
    void SystemSleep(uint32_t) override {}
};

// The count starts at 0, so the first holder must be a counted pointer. The last release deletes
// the object, which means it has to be made with new and not touched after its last holder lets
// go.
class FakeComponent final : public ITQComponentState {
public:
    void IncRefCount() override { ++refs; }
    void DecRefCount() override {
        if (--refs == 0) delete this;
    }
    tun::Entity* GetOwner() const override { return owner; }
    bool IsShown() const override { return shown; }
    // Applying the last word again is what carries a change of shown to the owner's visibility
    // property; setting the field alone would leave the property stale.
    void SetShown(bool value) override {
        shown = value;
        ApplyShowFlags(word);
    }
    // The owner is visible when the word shares a bit with showMask and shown is true. With
    // showMask 0x4, word 0x6 gives 0x4 and shows it, while word 0x2 gives 0 and hides it. Without
    // an owner the word is still stored, but no property is written.
    void ApplyShowFlags(int32_t value) override {
        word = value;
        ++applied;
        if (owner == nullptr) return;
        bool visible = (word & showMask) != 0 && shown;
        owner->SetPropertyValue(kVisible, &visible, tun::BooleanType::kDataType);
    }
    uint32_t GetRenderGroup() const override { return renderGroup; }
    void SetRenderGroup(uint32_t group) override { renderGroup = group; }
    uint32_t GetSortGroup() const override { return sortGroup; }
    bool IsAnimated() const override { return animated; }
    bool IsFreezeExempt() const override { return exempt; }

    int refs = 0;
    tun::Entity* owner = nullptr;
    bool shown = true;
    // With all bits set in both the word and the mask, shown alone decides visibility until a test
    // narrows one of them.
    int32_t word = -1;
    int32_t showMask = -1;
    int applied = 0;
    uint32_t renderGroup = 0;
    uint32_t sortGroup = 0;
    bool animated = false;
    bool exempt = false;
};

// Counted like FakeComponent, from 0 and deleted on the last release. The id lets a test name a
// gem that may already be gone.
class FakeGem final : public ITQPresentationObject {
public:
    explicit FakeGem(int id) : id(id) {}
    void IncRefCount() override { ++refs; }
    void DecRefCount() override {
        if (--refs == 0) delete this;
    }
    void UpdatePresentation() override { ++updates; }
    int refs = 0;
    int id;
    int updates = 0;
};

// Records what the session asks of its neighbours.
class RecordingServices : public ITQEntityServices {
public:
    // A null answer is the normal case for entities a test has not registered, and it sends
    // callers down the path that works without a component.
    ITQComponentState* FindComponent(tun::Entity* entity) override {
        auto found = components.find(entity->GetID());
        return found != components.end() ? found->second : nullptr;
    }
    // The call is logged before hasScenes is returned, so a refused suspend still leaves its
    // entry. Tests use that to see which calls follow a true answer and which do not follow a
    // false one.
    bool SuspendSceneGraph(tun::EntityID entity, bool suspended) override {
        calls.push_back(std::string(suspended ? "suspend " : "resume ") + Low(entity));
        return hasScenes;
    }
    void MoveToRenderGroup(tun::EntityID entity, uint32_t group) override {
        calls.push_back("group " + Low(entity) + "=" + std::to_string(group));
    }
    void DropGameRootScene() override { calls.push_back("drop root"); }
    void SetLightReceiver(tun::EntityID entity, bool on) override {
        calls.push_back(std::string(on ? "light on " : "light off ") + Low(entity));
    }
    // Here on means suspended, so true logs "anim off", the reverse of the light calls above.
    void SetAnimationSuspended(tun::EntityID entity, bool on) override {
        calls.push_back(std::string(on ? "anim off " : "anim on ") + Low(entity));
    }
    void ResetAnimation(tun::Entity*) override {}
    // Counted apart from calls, so the tests that compare the whole log need not list these
    // fetches.
    void FetchActorManager(tun::Entity*) override { ++actorFetches; }
    void ResetActorManagers() override { calls.push_back("reset actors"); }
    void SetActorPaused(tun::EntityID entity, bool paused) override {
        calls.push_back(std::string(paused ? "pause " : "play ") + Low(entity));
    }
    void ReleaseInstanceGroups() override { calls.push_back("release groups"); }
    void ClearPendingInstancing() override { calls.push_back("clear instancing"); }
    // The id is read first, because RemoveRecentGem may drop the last reference and delete the
    // gem. The registry is called back while its own push is still running, so the push has to
    // cope with its queue shrinking underneath it. The cast holds because these tests push nothing
    // but FakeGem objects.
    void DestroyGem(ITQPresentationObject* gem) override {
        destroyed.push_back(static_cast<FakeGem*>(gem)->id);
        if (registries != nullptr) registries->RemoveRecentGem(gem);
    }

    // Log entries carry the low 32 bits of the id. Two entities that differ only above those bits
    // would read the same.
    static std::string Low(tun::EntityID id) { return std::to_string(uint32_t(id)); }

    // Raw pointers that own nothing. A test holds its component in a SmartPointer beside this map
    // and clears the map before that pointer goes, or the fixture's shutdown would run with a
    // dangling entry.
    std::map<tun::EntityID, ITQComponentState*> components;
    std::vector<std::string> calls;
    std::vector<int> destroyed;
    // Set by the recent gem test, whose registries live for one table row, and put back to null
    // before they go out of scope.
    TQSessionRegistries* registries = nullptr;
    bool hasScenes = true;
    int actorFetches = 0;
};

class PoolWorld : public ::testing::Test {
protected:
    // The pools are built from the same manager objects that are then registered as services, so a
    // spawn through the pools and a step of the framework act on one set of entities and models.
    PoolWorld()
        : services(new QuietServices()),
          entities(new tun::EntityManager()),
          scheduler(new tun::Scheduler()),
          models(new tun::FlatModelManager()),
          pools(models, entities, scheduler, &fakes) {
        // The variable outlives each fixture, so it is reset before the clock is installed;
        // otherwise a test would start at the time the previous one reached.
        s_poolNow = 0.0;
        tov::RealTimeClock::SetTimeSource(&PoolNow);
        services->SetFlags(tun::kRoleClient, true);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        // Test bodies add models and spawn at once, so the services have to be up before the
        // constructor returns.
        services->RunUntilAllInitialized();
    }
    // The shutdown runs in the destructor body, while pools and fakes still exist, and the test
    // clock stays installed until it is over.
    ~PoolWorld() override {
        services->ShutdownAndWait();
        tov::RealTimeClock::SetTimeSource(nullptr);
    }

    // An ASSERT leaves only the function it stands in. A bad model marks the test as failed, but
    // the test body carries on after this call, which is one reason many tests check the first
    // spawned entity for null.
    void AddModel(const std::string& xml) {
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
        ASSERT_NE(model, nullptr) << xml;
        ASSERT_TRUE(models->AddModel(model)) << xml;
    }
    // One step of the framework, with the clock moved on first. Tests step once between a despawn
    // or release and a check of Alive, so that they look at the entities after a full pass.
    void Frame() {
        s_poolNow += 0.016;
        services->RunOnce();
    }
    // Asks the manager rather than the pointer: a test's EntityPtr still gives its id after the
    // entity has been destroyed, so a pointer that is not null proves nothing.
    bool Alive(tun::EntityID id) const { return entities->LookupEntity(id) != nullptr; }
    // The property call answers 0 on success. The check on it matters for tests that expect false:
    // without it, a property the model lacks would return the initial false and pass unnoticed.
    static bool ReadBool(tun::Entity* entity, tun::PropertyID id) {
        bool value = false;
        EXPECT_EQ(entity->GetPropertyValue(id, &value, tun::BooleanType::kDataType), 0);
        return value;
    }
    static void WriteBool(tun::Entity* entity, tun::PropertyID id, bool value) {
        EXPECT_EQ(entity->SetPropertyValue(id, &value, tun::BooleanType::kDataType), 0);
    }

    // Members are built in this order, and pools takes the managers and the address of fakes, so
    // it must stay last. It is then also the first to be destroyed, while what it uses still
    // exists.
    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
    RecordingServices fakes;
    TQEntityPools pools;
};

// Each model's pool works first in, first out. After first and then second go in, the spawns must
// give first and then second; a stack would hand them back reversed.
TEST_F(PoolWorld, EntitiesComeBackInTheOrderTheyWereDespawned) {
    AddModel(Model("Gem", 100, GemBody()));
    tun::EntityPtr first = pools.SpawnEntity(100);
    tun::EntityPtr second = pools.SpawnEntity(100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(ReadBool(first, kPooledInstance));
    EXPECT_TRUE(ReadBool(first, kSpawned));

    EXPECT_TRUE(pools.DespawnEntity(first, false));
    EXPECT_TRUE(pools.DespawnEntity(second, false));
    EXPECT_EQ(pools.GetPooledCount(), 2);
    // The test's pointers still reach the entities while they are pooled, so the state inside the
    // pool can be read directly: both flags off and hidden.
    EXPECT_FALSE(ReadBool(first, kPooledInstance));
    EXPECT_FALSE(ReadBool(first, kSpawned));
    EXPECT_FALSE(ReadBool(first, kVisible));

    EXPECT_EQ(pools.SpawnEntity(100), first);
    EXPECT_EQ(pools.SpawnEntity(100), second);
    EXPECT_EQ(pools.GetPooledCount(), 0);
    EXPECT_TRUE(ReadBool(second, kPooledInstance));
    EXPECT_TRUE(ReadBool(second, kSpawned));
    EXPECT_TRUE(ReadBool(second, kVisible));
    // Only the two first spawns were made through the framework.
    EXPECT_EQ(fakes.actorFetches, 2);
}

// Repeated despawns answer true but add nothing, with or without the second argument. Were the
// entity queued twice, two later spawns would hand out the same entity to two users.
TEST_F(PoolWorld, DespawningAPooledEntityAgainLeavesItPooledOnce) {
    AddModel(Model("Gem", 100, GemBody()));
    tun::EntityPtr gem = pools.SpawnEntity(100);
    ASSERT_NE(gem, nullptr);
    EXPECT_TRUE(pools.DespawnEntity(gem, false));
    EXPECT_TRUE(pools.DespawnEntity(gem, false));
    EXPECT_TRUE(pools.DespawnEntity(gem, true));
    Frame();

    EXPECT_TRUE(Alive(gem->GetID()));
    EXPECT_EQ(pools.GetPoolSize(100), 1u);
    EXPECT_EQ(pools.GetPooledCount(), 1);
    EXPECT_EQ(pools.SpawnEntity(100), gem);
    EXPECT_EQ(pools.GetPoolSize(100), 0u);

    // Spawned out of the pool, it is no longer pooled: despawned, it goes back.
    EXPECT_TRUE(pools.DespawnEntity(gem, false));
    // This second trip shows that the spawn cleared the pooled mark. If the mark stayed, the
    // despawn would be taken for a repeat and the pool size would remain 0.
    EXPECT_EQ(pools.GetPoolSize(100), 1u);
    EXPECT_EQ(pools.GetPooledCount(), 1);
    EXPECT_EQ(pools.SpawnEntity(100), gem);
}

// Eviction picks a model, so the three entities have one model each. With a limit of 2, a and b
// fill the pool; when c arrives, model 1 is the one despawned longest ago, so a is destroyed and c
// takes the room, leaving the count at 2.
TEST_F(PoolWorld, AtTheLimitTheLeastRecentlyDespawnedModelLosesItsEntity) {
    AddModel(Model("A", 1, GemBody()));
    AddModel(Model("B", 2, GemBody()));
    AddModel(Model("C", 3, GemBody()));
    tun::EntityPtr a = pools.SpawnEntity(1);
    tun::EntityPtr b = pools.SpawnEntity(2);
    tun::EntityPtr c = pools.SpawnEntity(3);
    pools.SetPoolLimit(2);

    EXPECT_TRUE(pools.DespawnEntity(a, false));
    EXPECT_TRUE(pools.DespawnEntity(b, false));
    EXPECT_TRUE(pools.DespawnEntity(c, false));
    Frame();

    EXPECT_EQ(pools.GetPooledCount(), 2);
    EXPECT_EQ(pools.GetPoolSize(1), 0u);
    EXPECT_EQ(pools.GetPoolSize(2), 1u);
    EXPECT_EQ(pools.GetPoolSize(3), 1u);
    EXPECT_FALSE(Alive(a->GetID()));
    EXPECT_TRUE(Alive(b->GetID()));
    EXPECT_TRUE(Alive(c->GetID()));
    // The recency list holds model ids with the latest despawn in front, so eviction candidates
    // are at the other end.
    EXPECT_EQ(pools.GetRecencyList().front(), 3u);
}

// The result of DespawnEntity tells the two outcomes apart: true when the entity ends up in the
// pool, false when it was destroyed or was null. The destruction itself is checked after a Frame.
TEST_F(PoolWorld, EntitiesThatCannotBePooledAreDestroyed) {
    AddModel(Model("Prop", 7, GemBody("false")));
    AddModel(Model("Gem", 8, GemBody()));
    tun::EntityPtr prop = pools.SpawnEntity(7);
    ASSERT_NE(prop, nullptr);
    EXPECT_FALSE(ReadBool(prop, kPooledInstance));
    EXPECT_FALSE(pools.DespawnEntity(prop, false));

    // A limit of 0 leaves nothing to evict: even a gem is destroyed.
    pools.SetPoolLimit(0);
    tun::EntityPtr gem = pools.SpawnEntity(8);
    EXPECT_FALSE(pools.DespawnEntity(gem, false));
    EXPECT_FALSE(pools.DespawnEntity(nullptr, true));
    Frame();
    EXPECT_FALSE(Alive(prop->GetID()));
    EXPECT_FALSE(Alive(gem->GetID()));
    EXPECT_EQ(pools.GetPoolSize(), 0u);
}

// The keep property can stay true through the reset but is not held at false. Written true over a
// default of false, it stays true; written false over a default of true, the default returns;
// false over false stays false.
TEST_F(PoolWorld, ThePoolResetRestoresDefaultsButKeepsTheKeepFlagWhenTrue) {
    struct Case {
        const char* modelDefault;
        bool written;
        bool afterPool;
    };
    const Case cases[] = {{"false", true, true}, {"true", false, true}, {"false", false, false}};
    // Each row needs a model of its own, because the default is part of the model and earlier
    // rows' models remain in the manager. The rows use Keeper200, Keeper201 and Keeper202.
    uint32_t modelId = 200;
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string("default ") + row.modelDefault + ", written " +
                     (row.written ? "true" : "false"));
        const std::string name = "Keeper" + std::to_string(modelId);
        AddModel(Model(name.c_str(), modelId,
                       GemBody() + Prop("Keep", kKeepTrue, "Boolean", row.modelDefault)));
        tun::EntityPtr entity = pools.SpawnEntity(modelId);
        WriteBool(entity, kKeepTrue, row.written);
        int32_t health = 9;
        entity->SetPropertyValue(kHealth, &health, tun::SInt32Type::kDataType);

        ASSERT_TRUE(pools.DespawnEntity(entity, false));
        EXPECT_EQ(ReadBool(entity, kKeepTrue), row.afterPool);
        // The variable still holds the 9 written before, so a read that stored nothing would fail
        // the check for 3 as well.
        entity->GetPropertyValue(kHealth, &health, tun::SInt32Type::kDataType);
        EXPECT_EQ(health, 3);
        ++modelId;
    }
}

// The same gem through many rounds: each spawn hands it out as the model made
// it, whatever the last round wrote, and its overrides are only what differs
// from the model (the pool's own flags included).
TEST_F(PoolWorld, ARecycledGemStartsFromTheModelEveryRound) {
    AddModel(Model("Gem", 100, GemBody() + Prop("Weight", 0x00C0FFEF, "Float32", "1.5")));
    // Ids are gathered in the order ForEachLocalOverride visits them, and the comparisons below
    // depend on that order: kSpawned is expected ahead of kPooledInstance.
    auto overrides = [](tun::Entity* entity) {
        std::vector<tun::PropertyID> ids;
        entity->ForEachLocalOverride(
            [&](tun::PropertyID id, tun::IProperty*) { ids.push_back(id); });
        return ids;
    };
    tun::EntityPtr gem = pools.SpawnEntity(100);
    ASSERT_NE(gem, nullptr);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(ReadBool(gem, kPooledInstance));
        EXPECT_TRUE(ReadBool(gem, kSpawned));
        EXPECT_TRUE(ReadBool(gem, kVisible));
        int32_t health = 0;
        gem->GetPropertyValue(kHealth, &health, tun::SInt32Type::kDataType);
        EXPECT_EQ(health, 3);
        float weight = 0.0f;
        gem->GetPropertyValue(0x00C0FFEF, &weight, tun::Float32Type::kDataType);
        EXPECT_EQ(weight, 1.5f);
        // kVisible must be missing here even though the pool set it to false. Back at the model's
        // true, it may not linger as an override.
        EXPECT_EQ(overrides(gem), (std::vector<tun::PropertyID>{kSpawned, kPooledInstance}));

        // Over the four rounds Health becomes 10 to 13 and Weight 0, 0.25, 0.5 and 0.75. None of
        // these equals the model's 3 or 1.5, so a reset that was skipped cannot go unseen.
        health = 10 + round;
        gem->SetPropertyValue(kHealth, &health, tun::SInt32Type::kDataType);
        weight = 0.25f * float(round);
        gem->SetPropertyValue(0x00C0FFEF, &weight, tun::Float32Type::kDataType);
        WriteBool(gem, kVisible, false);
        ASSERT_TRUE(pools.DespawnEntity(gem, false));
        EXPECT_FALSE(ReadBool(gem, kPooledInstance));
        EXPECT_FALSE(ReadBool(gem, kSpawned));
        gem->GetPropertyValue(kHealth, &health, tun::SInt32Type::kDataType);
        EXPECT_EQ(health, 3);
        // Hidden in the pool (no component here: through the property).
        EXPECT_FALSE(ReadBool(gem, kVisible));
        // Both pool flags are false again, which is the model's own value, so they leave no
        // override. Only Visible, false against the model's true, differs.
        EXPECT_EQ(overrides(gem), (std::vector<tun::PropertyID>{kVisible}));
        Frame();
        // The next round reads and writes through gem, so it must really be the entity handed out;
        // hence an ASSERT.
        ASSERT_EQ(pools.SpawnEntity(100), gem);
    }
}

// What the pool asks of a model (poolable, spawned flag, suspend, keep) is
// that model's, as its tables stand now: two models with other answers take
// turns, then a reload changes one model's answers while its entity waits in
// the pool.
TEST_F(PoolWorld, EachSpawnAndDespawnFollowsItsOwnModelAsItStandsNow) {
    constexpr uint32_t kPlain = 500;
    constexpr uint32_t kSleepy = 501;
    // Poolable, with the spawned flag but no HasSpawnedFlag property, and no
    // suspend property.
    const std::string plainBody = Prop("Poolable", kPoolable, "Boolean", "true") +
                                  Prop("PooledInstance", kPooledInstance, "Boolean", "false") +
                                  Prop("Visible", kVisible, "Boolean", "true") +
                                  Prop("Spawned", kSpawned, "Boolean", "false") +
                                  Prop("Health", kHealth, "SInt32", "3");
    AddModel(Model("Plain", kPlain, plainBody));
    // SuspendInPool has the value "false", yet this model's entities are suspended below. Having
    // the property is what counts, not its value, and HasSpawnedFlag and the keep property behave
    // the same way.
    AddModel(Model("Sleepy", kSleepy,
                   GemBody() + Prop("SuspendInPool", kSuspendInPool, "Boolean", "false")));
    // Returns the scene entries since the last call and then empties the whole log, so light and
    // animation entries are dropped with them. Every expectation below therefore covers just the
    // steps since the previous one.
    auto suspends = [&] {
        std::vector<std::string> seen;
        for (const std::string& call : fakes.calls) {
            if (call.rfind("suspend ", 0) == 0 || call.rfind("resume ", 0) == 0) seen.push_back(call);
        }
        fakes.calls.clear();
        return seen;
    };
    using Calls = std::vector<std::string>;
    tun::EntityPtr plain = pools.SpawnEntity(kPlain);
    tun::EntityPtr sleepy = pools.SpawnEntity(kSleepy);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sleepy, nullptr);
    const std::string plainId = RecordingServices::Low(plain->GetID());
    const std::string sleepyId = RecordingServices::Low(sleepy->GetID());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Plain has a Spawned property, but without HasSpawnedFlag the pool leaves it alone, so it
        // stays at the model's false even while the entity is in use.
        EXPECT_FALSE(ReadBool(plain, kSpawned));
        EXPECT_TRUE(ReadBool(sleepy, kSpawned));
        // Despawned in turns: each model's own answers, not the last one's.
        ASSERT_TRUE(pools.DespawnEntity(plain, false));
        ASSERT_TRUE(pools.DespawnEntity(sleepy, false));
        EXPECT_EQ(suspends(), (Calls{"suspend " + sleepyId}));
        ASSERT_EQ(pools.SpawnEntity(kSleepy), sleepy);
        ASSERT_EQ(pools.SpawnEntity(kPlain), plain);
        EXPECT_EQ(suspends(), (Calls{"resume " + sleepyId}));
        EXPECT_TRUE(ReadBool(plain, kPooledInstance));
        EXPECT_TRUE(ReadBool(sleepy, kPooledInstance));
    }

    // Reloaded while its entity is pooled: the model now carries the spawned
    // flag, sleeps in the pool and keeps the keep-true property.
    ASSERT_TRUE(pools.DespawnEntity(plain, false));
    // Plain has no suspend property at this point, so going into the pool leaves no scene entry.
    EXPECT_EQ(suspends(), Calls{});
    // The last check makes sure that the waiting entity follows the reload to the new model; the
    // rest of the test relies on it. A failed ASSERT leaves the lambda, not the test.
    auto reload = [&](const std::string& body) {
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr fresh = reader.LoadText(Model("Plain", kPlain, body).c_str(), "test");
        ASSERT_NE(fresh, nullptr);
        models->ReloadModel(models->FindModelByID(kPlain), fresh);
        ASSERT_EQ(plain->GetModel(), models->FindModelByID(kPlain).Get());
    };
    reload(plainBody + Prop("HasSpawnedFlag", kHasSpawnedFlag, "Boolean", "false") +
           Prop("SuspendInPool", kSuspendInPool, "Boolean", "false") +
           Prop("Keep", kKeepTrue, "Boolean", "false"));
    ASSERT_EQ(pools.SpawnEntity(kPlain), plain);
    // A resume appears although this entity was never suspended. The spawn goes by what the model
    // says now and keeps no record of what the despawn did.
    EXPECT_EQ(suspends(), (Calls{"resume " + plainId}));
    EXPECT_TRUE(ReadBool(plain, kSpawned));
    WriteBool(plain, kKeepTrue, true);
    ASSERT_TRUE(pools.DespawnEntity(plain, false));
    EXPECT_EQ(suspends(), (Calls{"suspend " + plainId}));
    EXPECT_FALSE(ReadBool(plain, kSpawned));
    EXPECT_TRUE(ReadBool(plain, kKeepTrue));

    // Reloaded as not poolable: handed out once more, it is destroyed when
    // it goes.
    reload(Prop("Poolable", kPoolable, "Boolean", "false") +
           Prop("PooledInstance", kPooledInstance, "Boolean", "false") +
           Prop("Visible", kVisible, "Boolean", "true") +
           Prop("Spawned", kSpawned, "Boolean", "false") + Prop("Health", kHealth, "SInt32", "3"));
    // The reload does not empty the pool: plain is still queued, and the spawn below has to pass
    // it over and make a new entity.
    EXPECT_EQ(pools.GetPoolSize(kPlain), 1u);
    tun::EntityPtr fresh = pools.SpawnEntity(kPlain);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, plain) << "a model that is not poolable is not served from its pool";
    EXPECT_FALSE(ReadBool(fresh, kPooledInstance));
    EXPECT_FALSE(pools.DespawnEntity(fresh, false));
    Frame();
    EXPECT_FALSE(Alive(fresh->GetID()));
    // The sleepy model's answers did not move meanwhile.
    ASSERT_TRUE(pools.DespawnEntity(sleepy, false));
    // An exact match with a single entry also shows that the reloaded model's spawn and despawn
    // asked for no suspend or resume.
    EXPECT_EQ(suspends(), (Calls{"suspend " + sleepyId}));
}

// A reload that gives the model another id while its entity waits in the
// pool: a forced despawn queues the entity under the new id, and from then on
// it counts as pooled under that id (a despawn again changes nothing), also
// when the pool's entry for it comes from an entity that left the queue.
TEST_F(PoolWorld, AnEntityQueuedAgainUnderARenumberedModelIsPooledOnceUnderTheNewId) {
    // Both entities share one model. Once a is spawned again, b is alone in the queue of 600,
    // which leaves a in use and b waiting when the model changes its id.
    AddModel(Model("Gem", 600, GemBody()));
    tun::EntityPtr a = pools.SpawnEntity(600);
    tun::EntityPtr b = pools.SpawnEntity(600);
    ASSERT_TRUE(pools.DespawnEntity(a, false));
    ASSERT_TRUE(pools.DespawnEntity(b, false));
    ASSERT_EQ(pools.SpawnEntity(600), a);  // a's entry is free for the next one

    tun::FlatModelReader reader(models);
    tun::FlatModelPtr renumbered = reader.LoadText(Model("Gem", 601, GemBody()).c_str(), "test");
    ASSERT_NE(renumbered, nullptr);
    models->ReloadModel(b->GetModel(), renumbered);
    // The entity now reports 601 while its place in the queue is still under 600. That mismatch is
    // what the forced despawn below meets.
    ASSERT_EQ(b->GetModel()->GetID(), 601u);

    EXPECT_TRUE(pools.DespawnEntity(b, true));
    EXPECT_EQ(pools.GetPoolSize(601), 1u);
    EXPECT_TRUE(pools.DespawnEntity(b, true));
    EXPECT_TRUE(pools.DespawnEntity(b, false));
    EXPECT_EQ(pools.GetPoolSize(601), 1u) << "already pooled under the new id";
    EXPECT_EQ(pools.GetPoolSize(600), 1u) << "the old id's queue still holds it";
    EXPECT_TRUE(pools.DespawnEntity(a, false));
    // a was spawned under 600, but a pool is chosen by the model's present id, so a joins b and
    // 601 goes from 1 to 2.
    EXPECT_EQ(pools.GetPoolSize(601), 2u);
}

// Lookup by id and lookup by name each have a fallback model of their own, told apart here by the
// id of the model that comes back. Until those models exist, both spawns answer null, so callers
// must expect that.
TEST_F(PoolWorld, MissingModelsFallBackAndAMissingFallbackSpawnsNothing) {
    EXPECT_EQ(pools.SpawnEntity(12345), nullptr);
    EXPECT_EQ(pools.SpawnEntityByModelName("NoSuchModel"), nullptr);

    AddModel(Model("FallbackById", 0xC88D91DA, GemBody()));
    AddModel(Model("FallbackByName", 0xB9EBC5D6, GemBody()));
    tun::EntityPtr byId = pools.SpawnEntity(12345);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->GetModel()->GetID(), 0xC88D91DAu);
    tun::EntityPtr byName = pools.SpawnEntityByModelName("NoSuchModel");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->GetModel()->GetID(), 0xB9EBC5D6u);
}

// Requests for one model add up, whether made by id or by name: Spark gets 3 + 1 = 4. GemRegister
// asks for 10 and is cut to 6, which makes 10 pooled entities in total.
TEST_F(PoolWorld, PrewarmingFillsThePoolsAndCapsRegisterModels) {
    AddModel(Model("GemRegister", 300, GemBody()));
    AddModel(Model("Spark", 301, GemBody()));
    pools.StartSpawnRecording();
    pools.AddSpawnRequest(300, 0, 10);
    pools.AddSpawnRequestByName("Spark", 3);
    pools.AddSpawnRequest(301, 0, 1);
    pools.PrewarmPools();

    EXPECT_EQ(pools.GetPoolSize(300), 6u);
    EXPECT_EQ(pools.GetPoolSize(301), 4u);
    EXPECT_EQ(pools.GetPooledCount(), 10);

    // A limit stops the whole pre-warm once the pool is full.
    pools.ReleasePools();
    // Releasing the pools keeps the recorded requests, so the same pre-warm can run again.
    // GemRegister was recorded first and takes all 5 places; Spark gets none, and nothing is
    // evicted to make room for it.
    pools.SetPoolLimit(5);
    pools.PrewarmPools();
    EXPECT_EQ(pools.GetPooledCount(), 5);
    EXPECT_EQ(pools.GetPoolSize(300), 5u);
    EXPECT_EQ(pools.GetPoolSize(301), 0u);

    // Once recording stops, the requests no longer count: the pre-warm after the release creates
    // nothing.
    pools.StopSpawnRecording();
    pools.ReleasePools();
    pools.PrewarmPools();
    EXPECT_EQ(pools.GetPoolSize(), 0u);
}

TEST_F(PoolWorld, ReleasingThePoolsDestroysEverythingAndResetsTheCount) {
    AddModel(Model("Gem", 400, GemBody()));
    std::vector<tun::EntityPtr> gems;
    // All three are spawned before the first despawn. Despawning inside this loop would return the
    // same entity each time and leave one in the pool instead of three.
    for (int i = 0; i < 3; ++i) gems.push_back(pools.SpawnEntity(400));
    for (auto& gem : gems) pools.DespawnEntity(gem, false);
    ASSERT_EQ(pools.GetPooledCount(), 3);

    pools.ReleasePools();
    Frame();
    EXPECT_EQ(pools.GetPoolSize(), 0u);
    EXPECT_EQ(pools.GetPooledCount(), 0);
    EXPECT_TRUE(pools.GetRecencyList().empty());
    for (auto& gem : gems) EXPECT_FALSE(Alive(gem->GetID()));
    // The whole log is compared, so the order of these four calls is fixed too. The despawns add
    // nothing to it, since this model does not suspend in the pool.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"release groups", "reset actors",
                                                     "clear instancing", "drop root"}));

    // A stale count would make this pool look full and destroy the gem.
    pools.SetPoolLimit(3);
    EXPECT_TRUE(pools.DespawnEntity(pools.SpawnEntity(400), false));
}

TEST_F(PoolWorld, PooledEntitiesOfSuspendingModelsLeaveTheSceneAndComeBack) {
    AddModel(Model("Crowd", 500, GemBody() + Prop("Sleeps", kSuspendInPool, "Boolean", "false")));
    tun::EntityPtr entity = pools.SpawnEntity(500);
    const std::string id = RecordingServices::Low(entity->GetID());
    pools.DespawnEntity(entity, false);
    pools.SpawnEntity(500);
    // The first spawn leaves no entry, as the entity did not come out of the pool. Going in, the
    // scene is suspended before light and animation; coming out, it is resumed before they return.
    EXPECT_EQ(fakes.calls,
              (std::vector<std::string>{"suspend " + id, "light off " + id, "anim off " + id,
                                        "resume " + id, "light on " + id, "anim on " + id}));

    // Without a scene graph the lights and animation are left alone.
    fakes.calls.clear();
    fakes.hasScenes = false;
    pools.DespawnEntity(entity, false);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"suspend " + id}));
}

TEST_F(PoolWorld, SplitHalvesMoveComponentsToTheirRenderGroups) {
    AddModel(Model("Gem", 600, GemBody()));
    tun::EntityPtr entity = pools.SpawnEntity(600);
    auto* component = new FakeComponent();
    // This holder keeps the component alive, because the map in fakes does not count references.
    tov::SmartPointer<ITQComponentState> held(component);
    component->owner = entity;
    fakes.components[entity->GetID()] = component;

    struct Case {
        uint32_t before;
        int32_t half;
        uint32_t after;
    };
    // A half moves a component that is in group 0, 10 or 11: half 1 leads to 10 and half 2 to 11.
    // Half 0 changes nothing, so 11 stays 11, and a component in another group, such as 7, keeps
    // it.
    const Case cases[] = {{0, 1, 10}, {10, 2, 11}, {11, 1, 10}, {11, 0, 11}, {7, 2, 7}};
    for (const Case& row : cases) {
        SCOPED_TRACE("group " + std::to_string(row.before) + " half " + std::to_string(row.half));
        component->renderGroup = row.before;
        TQApplySplitRenderGroup(fakes, entity, row.half);
        EXPECT_EQ(component->renderGroup, row.after);
    }

    // Only a component without groups takes a render group; the answer is
    // the group in force.
    component->renderGroup = 0;
    component->sortGroup = 4;
    // With sort group 4 the request for 12 is refused and 4 comes back. With both groups at 0 the
    // component takes 12, and the later request for 13 is refused because 12 is then in force.
    EXPECT_EQ(TQSetEntityRenderGroup(fakes, entity, 12), 4u);
    component->sortGroup = 0;
    EXPECT_EQ(TQSetEntityRenderGroup(fakes, entity, 12), 12u);
    EXPECT_EQ(TQSetEntityRenderGroup(fakes, entity, 13), 12u);
    fakes.components.clear();
}

// The plain entity has no component, so its visibility property is written directly. The other one
// has a component, and there the property changes through it; writing the property alone would
// leave the component's shown flag out of step.
TEST_F(PoolWorld, ShowingGoesThroughTheComponentOrTheVisibilityProperty) {
    AddModel(Model("Gem", 700, GemBody()));
    tun::EntityPtr plain = pools.SpawnEntity(700);
    TQShowEntityById(fakes, *entities, plain->GetID(), false);
    EXPECT_FALSE(ReadBool(plain, kVisible));

    tun::EntityPtr shown = pools.SpawnEntity(700);
    auto* component = new FakeComponent();
    tov::SmartPointer<ITQComponentState> held(component);
    component->owner = shown;
    // The word 0x6 contains bit 0x4, so the entity starts visible. After that, the false passed to
    // TQSetEntityShown is the one thing that can hide it.
    component->showMask = 0x4;
    fakes.components[shown->GetID()] = component;
    component->ApplyShowFlags(0x6);
    EXPECT_TRUE(ReadBool(shown, kVisible));
    TQSetEntityShown(fakes, shown, false);
    EXPECT_FALSE(component->shown);
    EXPECT_FALSE(ReadBool(shown, kVisible));
    fakes.components.clear();
}

// Every way of having no target ends in null and not in a failure: a reference of 0, a key that
// was never set ("Options") and a property the model does not have (0x12345678).
TEST_F(PoolWorld, EntityReferencesResolveThroughTheManager) {
    AddModel(Model("Linked", 800,
                   Prop("Link", kLink, "EntityRef", "0") + "<property id=\"" +
                       std::to_string(0x1E3B2F43u) +
                       "\" name=\"Menus\" type=\"AssocEntityRef\"/>"));
    tun::EntityPtr from = pools.SpawnEntity(800);
    tun::EntityPtr to = pools.SpawnEntity(800);
    EXPECT_EQ(TQGetLinkedEntity(*entities, from->GetID()), nullptr);

    tun::EntityID target = to->GetID();
    ASSERT_EQ(from->SetPropertyValue(kLink, &target, tun::EntityRefType::kDataType), 0);
    ASSERT_EQ(
        from->SetPropertyValueByKey(0x1E3B2F43, "Rewards", &target, tun::EntityRefType::kDataType),
        0);
    EXPECT_EQ(TQGetLinkedEntity(*entities, from->GetID()), to);
    EXPECT_EQ(TQGetEntityRefPropertyAt(from, 0x1E3B2F43, "Rewards"), to);
    EXPECT_EQ(TQGetEntityRefPropertyAt(from, 0x1E3B2F43, "Options"), nullptr);
    EXPECT_EQ(TQGetEntityRefProperty(from, 0x12345678), nullptr);
}

//===-- Registries ----------------------------------------------------------===//

int s_updates = 0;
void CountUpdate(tun::Entity*, tov::DataStream*) {
    ++s_updates;
}

TEST_F(PoolWorld, RegisteredEntitiesRunTheirUpdateEachTick) {
    // The pair "PoolTest" and "Update" must match the source and name of the behavior in the model
    // below, since that is how the model finds this function.
    tun::RegisterNativeBehavior("PoolTest", "Update", &CountUpdate);
    AddModel(Model("Ticker", 900,
                   "<behavior id=\"" + std::to_string(0x45A3D847u) +
                       "\" name=\"Update\" type=\"C\" source=\"PoolTest\">"
                       "<trait value=\"Immediate\"/></behavior>"));
    TQSessionRegistries registries(&fakes);
    tun::EntityPtr ticker = pools.SpawnEntity(900);
    registries.AddEntityToList(ticker);
    // The list keeps duplicates: added twice, the entity is updated twice in a tick. A removal
    // takes out one entry, so the second tick counts 1.
    registries.AddEntityToList(ticker);
    auto* gem = new FakeGem(1);
    registries.AddPresentationObject(gem);

    s_updates = 0;
    registries.Tick();
    // Checked straight after Tick with no Frame between, so the updates must run inside the tick
    // and not wait for the framework's next step.
    EXPECT_EQ(s_updates, 2);
    EXPECT_EQ(gem->updates, 1);

    registries.RemoveEntityFromList(ticker);
    // The registry may have held the last reference, so gem must not be used from here on.
    registries.RemovePresentationObject(gem);
    s_updates = 0;
    registries.Tick();
    EXPECT_EQ(s_updates, 1);
    EXPECT_EQ(registries.GetPresentationObjectCount(), 0u);
}

TEST_F(PoolWorld, TheRecentGemQueueGivesUpAGemOfTheHalfThatHasEnough) {
    struct Case {
        const char* name;
        std::vector<int32_t> halves;  // of the six queued gems, oldest first
        int32_t newHalf;
        int destroyed;  // index of the gem handed to the highway
    };
    // The queue holds six, and the seventh push gives one up. If the new gem's half already has
    // three queued, its own oldest goes; otherwise the oldest of another half does. In row two,
    // half 2 sits at 1, 3 and 5, so index 1 goes. In the last row half 2 has just two gems, so the
    // first of half 1, index 2, goes.
    const Case cases[] = {
        {"another half when this one has fewer than 3", {1, 1, 1, 1, 1, 1}, 2, 0},
        {"this half when it has 3", {1, 2, 1, 2, 1, 2}, 2, 1},
        {"the oldest of one half", {0, 0, 0, 0, 0, 0}, 0, 0},
        {"the first of another half", {2, 2, 1, 1, 1, 1}, 2, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TQSessionRegistries registries(&fakes);
        fakes.registries = &registries;
        fakes.destroyed.clear();
        for (size_t i = 0; i < row.halves.size(); ++i) {
            // A gem is filed under the half in force when it is pushed, so the half has to be set
            // before each push.
            registries.SetSplitHalf(row.halves[i]);
            registries.PushRecentGem(new FakeGem(int(i)));
        }
        EXPECT_TRUE(fakes.destroyed.empty());
        registries.SetSplitHalf(row.newHalf);
        // The id 99 lies outside the indexes 0 to 5, so the new gem cannot be mistaken for a
        // queued one.
        registries.PushRecentGem(new FakeGem(99));
        EXPECT_EQ(fakes.destroyed, std::vector<int>{row.destroyed});
        ASSERT_EQ(registries.GetRecentGems().size(), 6u);
        EXPECT_EQ(static_cast<FakeGem*>(registries.GetRecentGems().back().gem.Get())->id, 99);
        EXPECT_EQ(registries.GetRecentGems().back().splitHalf, row.newHalf);
        // The registries end with this row, so the pointer must be cleared before they do.
        fakes.registries = nullptr;
    }
}

TEST_F(PoolWorld, ComponentsTakeTheShowFlagsWordAndTheFreeze) {
    AddModel(Model("Gem", 1000, GemBody()));
    TQSessionRegistries registries(&fakes);
    tun::EntityPtr hidden = pools.SpawnEntity(1000);
    WriteBool(hidden, kVisible, false);
    tun::EntityPtr dancer = pools.SpawnEntity(1000);

    auto* quiet = new FakeComponent();
    quiet->owner = hidden;
    quiet->showMask = 0x1;
    auto* animated = new FakeComponent();
    animated->owner = dancer;
    animated->showMask = 0x2;
    animated->animated = true;
    // The word is set before the markers are added, and each component receives it on joining. 0x2
    // meets animated's mask and not quiet's.
    registries.SetMarkerStyle(0x2);
    registries.AddMarker(quiet);
    registries.AddMarker(animated);

    EXPECT_FALSE(quiet->shown);  // read from the entity's visibility
    EXPECT_TRUE(animated->shown);
    EXPECT_EQ(registries.FindMarker(hidden->GetID()), quiet);
    EXPECT_TRUE(ReadBool(dancer, kVisible));
    registries.SetMarkerStyle(0x1);
    // With the word now 0x1, the mask 0x2 no longer matches and the dancer is hidden. Its shown
    // flag is not what changed.
    EXPECT_FALSE(ReadBool(dancer, kVisible));
    EXPECT_EQ(quiet->word, 0x1);

    fakes.calls.clear();
    const std::string id = RecordingServices::Low(dancer->GetID());
    registries.ApplyAnimationFreeze(true);
    animated->exempt = true;
    registries.ApplyAnimationFreeze(true);
    // The component that is not animated gets no call at all. The second freeze yields "play"
    // because exempt has been set by then: an exempt component is let run even while the rest are
    // frozen.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"pause " + id, "play " + id}));

    // A component added while frozen is paused at once; after an unfreeze
    // one added later plays.
    tun::EntityPtr late = pools.SpawnEntity(1000);
    const std::string lateId = RecordingServices::Low(late->GetID());
    fakes.calls.clear();
    for (bool frozen : {true, false}) {
        // Setting the flag does not touch components already present, as the log below holds
        // entries for late alone. It takes effect when the next one is added.
        registries.SetAnimationsFrozenFlag(frozen);
        auto* component = new FakeComponent();
        component->owner = late;
        component->animated = true;
        // One entity is used for both passes, so the component from the first pass has to leave
        // before the second is added. In the first pass there is nothing to remove, and the call
        // does no harm.
        registries.RemoveMarker(late->GetID());
        registries.AddMarker(component);
    }
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"pause " + lateId, "play " + lateId}));

    registries.RemoveMarker(hidden->GetID());
    EXPECT_EQ(registries.FindMarker(hidden->GetID()), nullptr);
}

}  // namespace pooltest
