// Behaviour rights, the per-entity limit, immediate calls and the lifecycle
// steps of owned entities and replicas.
#include <gtest/gtest.h>

#include "WorldHarness.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"

namespace {

using namespace tun;
using worldtest::Behavior;
using worldtest::ChangeListener;
using worldtest::Label;
using worldtest::Ran;
using worldtest::World;

const std::string kLifecycle =
    Behavior("OnCreate", 1, "NoBlock") + Behavior("OnAssetsLoaded", 2, "NoBlock") +
    Behavior("OnEntitySetFinished", 3, "NoBlock") + Behavior("OnDestroy", 4, "NoBlock");

TEST(Lifecycle, OwnedEntitiesRunEveryStepAndReplicasOnlyTwo) {
    World world;
    world.AddModel(worldtest::ModelXml("Actor", 70, kLifecycle));
    EntityPtr owned = world.Spawn("Actor");
    EntityPtr replica = world.Spawn("Actor", false);
    world.Frames(4);
    // A replica's steps come from whoever replicates it; here, by hand.
    EXPECT_TRUE(world.Entities().IsCreating(replica));
    replica->OnAssetsLoaded();
    world.Frame();
    EXPECT_FALSE(world.Entities().IsCreating(replica));
    replica->OnEntitySetFinished();
    world.Frame();
    owned->Destroy();
    replica->Destroy();
    world.Frames(2);
    EXPECT_EQ(Ran(), (std::vector<std::string>{
                         Label(owned, "OnCreate"), Label(owned, "OnAssetsLoaded"),
                         Label(owned, "OnEntitySetFinished"), Label(replica, "OnAssetsLoaded"),
                         Label(owned, "OnDestroy"), Label(replica, "OnDestroy")}));
    EXPECT_EQ(world.Entities().GetEntityCount(), 0u);
}

TEST(Lifecycle, DestroyTwiceRunsOnDestroyOnce) {
    World world;
    world.AddModel(worldtest::ModelXml("Actor", 70, kLifecycle));
    EntityPtr actor = world.Spawn("Actor");
    world.Frames(3);
    Ran().clear();
    actor->Destroy();
    actor->Destroy();
    world.Frames(3);
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(actor, "OnDestroy")}));
}

TEST(Lifecycle, AModelWithoutStepsIsReadyBeforeAddEntityReturns) {
    World world;
    world.AddModel(worldtest::ModelXml("Rock", 71, Behavior("Roll", 5, "NoBlock")));
    tov::SmartPointer<ChangeListener> listener(new ChangeListener(world.Messages()));
    world.Frame();
    EntityPtr rock = world.Spawn("Rock");
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"added:" +
                                        std::to_string(static_cast<uint32_t>(rock->GetID()))}));
    EXPECT_FALSE(world.Entities().IsCreating(rock));
    // Destroy without an OnDestroy behaviour removes it at once.
    rock->Destroy();
    EXPECT_EQ(world.Entities().LookupEntity(rock->GetID()), nullptr);
    EXPECT_EQ(rock->GetEntityManager(), nullptr);
    EXPECT_EQ(rock->GetScheduler(), nullptr);
}

PendingBehavior* s_sleeper = nullptr;

void Sleep(Entity*, tov::DataStream*) {
    s_sleeper = SchedulerContext::GetRunning();
    EXPECT_TRUE(s_sleeper->BeginSleep());
    s_sleeper->IncRefCount();
}

void TryToSleep(Entity*, tov::DataStream*) {
    EXPECT_FALSE(SchedulerContext::GetRunning()->BeginSleep()) << "a NoBlock behaviour cannot wait";
}

TEST(Lifecycle, ThePerEntityLimitDefersBlockingBehavioursOnly) {
    World world;
    worldtest::RegisterHook("Nap", &Sleep);
    worldtest::RegisterHook("Quick", &TryToSleep);
    world.AddModel(worldtest::ModelXml(
        "Worker", 72,
        Behavior("Nap", 10) + Behavior("Work", 11) + Behavior("Quick", 12, "NoBlock")));
    EntityPtr worker = world.Spawn("Worker");
    world.Scheduler().SetMaxThread(1);
    Ran().clear();
    ASSERT_TRUE(worker->QueueBehaviorByName("Nap", "", nullptr, 0.0, 0, 0));
    world.Frame();
    ASSERT_NE(s_sleeper, nullptr);
    EXPECT_EQ(worker->GetRunningCount(), 1);
    ASSERT_TRUE(worker->QueueBehaviorByName("Work", "", nullptr, 0.0, 0, 0));
    ASSERT_TRUE(worker->QueueBehaviorByName("Quick", "", nullptr, 0.0, 0, 0));
    EXPECT_EQ(worker->GetDeferredCount(), 1u);
    world.Frames(2);
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(worker, "Nap"), Label(worker, "Quick")}));

    // The sleeper wakes and ends: the deferred behaviour moves to the queue.
    EXPECT_TRUE(s_sleeper->EndSleep());
    s_sleeper->Finish(true);
    s_sleeper->DecRefCount();
    s_sleeper = nullptr;
    EXPECT_EQ(worker->GetRunningCount(), 0);
    EXPECT_EQ(worker->GetDeferredCount(), 0u);
    world.Frame();
    EXPECT_EQ(Ran().back(), Label(worker, "Work"));
}

TEST(Lifecycle, HasPendingEventEndsWhenTheBehaviourStartsEvenIfItWaits) {
    World world;
    worldtest::RegisterHook("Nap", &Sleep);
    world.AddModel(worldtest::ModelXml("Worker", 72, Behavior("Nap", 10)));
    EntityPtr worker = world.Spawn("Worker");
    const EventID id = 0x1234;
    ASSERT_TRUE(worker->QueueBehaviorByName("Nap", "", nullptr, 0.0, id, 0));
    EXPECT_TRUE(worker->HasPendingEvent(id));
    world.Frame();
    ASSERT_NE(s_sleeper, nullptr);
    EXPECT_TRUE(s_sleeper->IsWaiting());
    EXPECT_FALSE(worker->HasPendingEvent(id));
    s_sleeper->EndSleep();
    s_sleeper->Finish(true);
    s_sleeper->DecRefCount();
    s_sleeper = nullptr;
}

TEST(Lifecycle, ImmediateCallsNeedTheTraitButNotTheRights) {
    World world;
    world.AddModel(worldtest::ModelXml(
        "Panel", 73,
        Behavior("Click", 20, "Immediate Private") + Behavior("Hover", 21, "NoBlock")));
    EntityPtr replica = world.Spawn("Panel", false);
    Ran().clear();
    EXPECT_FALSE(replica->QueueBehaviorByName("Click", "", nullptr, 0.0, 0, 0));
    EXPECT_TRUE(replica->CallImmediateBehaviorByName("Click", "", nullptr, 0, 0));
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(replica, "Click")}));
    EXPECT_FALSE(replica->CallImmediateBehaviorByName("Hover", "", nullptr, 0, 0));
    EXPECT_FALSE(replica->CallImmediateBehaviorByName("Missing", "", nullptr, 0, 0));
    EXPECT_EQ(Ran().size(), 1u);
    Entity detached(replica->GetModel(), 0, true);
    EXPECT_FALSE(detached.CallImmediateBehaviorByName("Click", "", nullptr, 0, 0));
}

TEST(Lifecycle, ViewOnlyRunsOnReplicasAndPrivateOnOwnedEntities) {
    World world;
    world.AddModel(worldtest::ModelXml(
        "Door", 74,
        Behavior("Show", 30, "ViewOnly NoBlock") + Behavior("Lock", 31, "Private NoBlock")));
    EntityPtr owned = world.Spawn("Door");
    EntityPtr replica = world.Spawn("Door", false);
    EXPECT_FALSE(owned->QueueBehaviorByName("Show", "", nullptr, 0.0, 0, 0));
    EXPECT_TRUE(replica->QueueBehaviorByName("Show", "", nullptr, 0.0, 0, 0));
    EXPECT_TRUE(owned->QueueBehaviorByName("Lock", "", nullptr, 0.0, 0, 0));
    EXPECT_FALSE(replica->QueueBehaviorByName("Lock", "", nullptr, 0.0, 0, 0));
    // Without a scheduler nothing is queued.
    Entity loose(owned->GetModel(), 0, true);
    EXPECT_FALSE(loose.QueueBehaviorByName("Lock", "", nullptr, 0.0, 0, 0));
}

TEST(Lifecycle, AVirtualBehaviourRunsItsModelsInOrder) {
    World world;
    worldtest::RegisterRecorder("Hit", "Base");
    worldtest::RegisterRecorder("Hit", "Extra");
    world.AddModel(
        "<model id=\"80\" name=\"Base\"><behavior id=\"90\" name=\"Hit\" type=\"C\" "
        "source=\"Base\">"
        "<trait value=\"NoBlock\"/></behavior></model>");
    world.AddModel(
        "<model id=\"81\" name=\"Extra\"><behavior id=\"90\" name=\"Hit\" type=\"C\" "
        "source=\"Extra\">"
        "<trait value=\"NoBlock\"/></behavior></model>");
    world.AddModel(
        "<model id=\"82\" name=\"Fighter\"><mixin id=\"80\" name=\"Base\"/><mixin id=\"81\" "
        "name=\"Extra\"/>"
        "<behavior id=\"90\" name=\"Hit\" type=\"Virtual\"><invocation-order>"
        "<model name=\"Extra\"/><model name=\"Missing\"/><model name=\"Base\"/>"
        "</invocation-order></behavior></model>");
    EntityPtr fighter = world.Spawn("Fighter");
    Ran().clear();
    ASSERT_TRUE(fighter->QueueBehaviorByName("Hit", "Base", nullptr, 0.0, 0, 0));
    EXPECT_FALSE(fighter->QueueBehaviorByName("Hit", "Unrelated", nullptr, 0.0, 0, 0));
    world.Frame();
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(fighter, "Hit") + "@Extra",
                                               Label(fighter, "Hit") + "@Base"}));
}

}  // namespace
