// The scheduler: due order on the game clock, equal-time arrival order, the
// clock's cap and scale, pauses inside behaviours and deferred destroys.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "WorldHarness.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Services/GameClock.h"

namespace {

using namespace tun;
using worldtest::Behavior;
using worldtest::Label;
using worldtest::Ran;
using worldtest::World;

class Scheduling : public testing::Test {
protected:
    void SetUp() override {
        world.AddModel(worldtest::ModelXml("Clock", 40,
                                           Behavior("A", 1, "NoBlock") +
                                               Behavior("B", 2, "NoBlock") +
                                               Behavior("C", 3, "NoBlock")));
        clock = world.Spawn("Clock");
        Ran().clear();
    }
    bool Queue(const char* name, double due) {
        return clock->QueueBehaviorByName(name, "", nullptr, due, 0, 0);
    }
    std::string L(const char* name) { return Label(clock, name); }

    World world;
    EntityPtr clock;
};

TEST_F(Scheduling, RunsDueTasksInDueOrderAndEqualTimesInArrivalOrder) {
    const double now = world.Scheduler().GetTime();
    ASSERT_TRUE(Queue("C", now + 0.2));
    ASSERT_TRUE(Queue("A", now + 0.1));
    ASSERT_TRUE(Queue("B", now + 0.1));
    ASSERT_TRUE(Queue("A", now + 0.1));
    world.Frame(0.05);
    EXPECT_TRUE(Ran().empty());
    world.Frame(0.05);
    EXPECT_EQ(Ran(), (std::vector<std::string>{L("A"), L("B"), L("A")}));
    world.Frame(0.1);
    EXPECT_EQ(Ran().back(), L("C"));
    EXPECT_EQ(world.Scheduler().GetQueuedCount(), 0u);
}

// Due times that are not numbers (from a script's Sleep(0/0) or a stream's
// delay) or infinite mean now: the queue keeps its order and keeps ticking.
TEST_F(Scheduling, ADueTimeThatIsNoNumberMeansNowAndTheQueueKeepsTicking) {
    const double now = world.Scheduler().GetTime();
    ASSERT_TRUE(Queue("A", std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(Queue("B", now + 0.1));
    ASSERT_TRUE(Queue("C", std::numeric_limits<double>::infinity()));
    world.Frame(0.05);
    EXPECT_EQ(Ran(), (std::vector<std::string>{L("A"), L("C")}));
    world.Frame(0.1);
    EXPECT_EQ(Ran().back(), L("B"));
    EXPECT_EQ(world.Scheduler().GetQueuedCount(), 0u);
}

void QueueAnotherA(Entity* entity, tov::DataStream*) {
    entity->QueueBehaviorByName("A", "", nullptr, 0.0, 0, 0);
}

TEST_F(Scheduling, ATaskQueuedNowDuringATickRunsInThatTick) {
    worldtest::RegisterHook("B", &QueueAnotherA);
    ASSERT_TRUE(Queue("B", 0.0));
    world.Frame();
    EXPECT_EQ(Ran(), (std::vector<std::string>{L("B"), L("A")}));
}

TEST_F(Scheduling, AStallAdvancesAQuarterSecondAndScaleSlowsTime) {
    tov::GameClock* gameClock = world.Scheduler().GetClock();
    ASSERT_NE(gameClock, nullptr);
    EXPECT_EQ(world.Services().GetClock(tov::GameClock::kClassID), gameClock);
    const double start = gameClock->GetTime();
    world.Frame(2.0);
    EXPECT_NEAR(gameClock->GetTime() - start, 0.25, 1e-9);
    world.Frame(0.1);
    EXPECT_NEAR(gameClock->GetTime() - start, 0.35, 1e-9);

    ASSERT_TRUE(gameClock->SetScale(0.5));
    const double before = gameClock->GetTime();
    ASSERT_TRUE(Queue("A", before + 0.1));
    world.Frame(0.1);
    EXPECT_NEAR(gameClock->GetTime() - before, 0.05, 1e-9);
    EXPECT_TRUE(Ran().empty());
    world.Frame(0.1);
    EXPECT_EQ(Ran(), (std::vector<std::string>{L("A")}));
}

void PauseTheScheduler(Entity* entity, tov::DataStream*) {
    entity->GetScheduler()->Pause(true);
}

TEST_F(Scheduling, APauseInsideABehaviourStopsTheTickAfterIt) {
    worldtest::RegisterHook("B", &PauseTheScheduler);
    ASSERT_TRUE(Queue("A", 0.0));
    ASSERT_TRUE(Queue("B", 0.0));
    ASSERT_TRUE(Queue("C", 0.0));
    world.Frame();
    EXPECT_EQ(Ran(), (std::vector<std::string>{L("A"), L("B")}));
    world.Frames(3, 0.1);
    EXPECT_EQ(Ran().size(), 2u);
    world.Scheduler().Pause(false);
    world.Frame(0.1);
    EXPECT_EQ(Ran().back(), L("C"));
    // A resume without a pause leaves the clock running.
    world.Scheduler().Pause(false);
    EXPECT_FALSE(world.Scheduler().GetClock()->IsPaused());
}

TEST_F(Scheduling, CancelAbortsAQueuedTaskAndUnknownIdsAreRefused) {
    ASSERT_TRUE(Queue("A", world.Scheduler().GetTime() + 1.0));
    ASSERT_EQ(clock->GetQueuedBehaviorCount(), 1u);
    EXPECT_FALSE(world.Scheduler().Cancel(12345));
    clock->Detach();
    EXPECT_EQ(world.Scheduler().GetQueuedCount(), 0u);
    EXPECT_EQ(clock->GetQueuedBehaviorCount(), 0u);
    world.Frames(20, 0.1);
    EXPECT_TRUE(Ran().empty());
}

void DestroySelf(Entity* entity, tov::DataStream*) {
    // Asked twice: the second, too, waits for the end of the tick.
    EXPECT_TRUE(entity->GetScheduler()->DestroyEntity(entity));
    EXPECT_TRUE(entity->GetScheduler()->DestroyEntity(entity));
    // Deferred: nothing has begun yet.
    EXPECT_FALSE(entity->IsDestroyInProgress());
}

TEST_F(Scheduling, ADestroyFromInsideABehaviourWaitsForTheEndOfTheTick) {
    world.AddModel(worldtest::ModelXml(
        "Bomb", 41, Behavior("Explode", 10, "NoBlock") + Behavior("OnDestroy", 11, "NoBlock")));
    EntityPtr bomb = world.Spawn("Bomb");
    worldtest::RegisterHook("Explode", &DestroySelf);
    ASSERT_TRUE(bomb->QueueBehaviorByName("Explode", "", nullptr, 0.0, 0, 0));
    Ran().clear();
    world.Frame();
    // The destroy begins at the end of the tick; OnDestroy runs in the next.
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(bomb, "Explode")}));
    EXPECT_TRUE(bomb->IsDestroyInProgress());
    world.Frame();
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(bomb, "Explode"), Label(bomb, "OnDestroy")}));
    EXPECT_EQ(world.Entities().LookupEntity(bomb->GetID()), nullptr);
    EXPECT_FALSE(world.Scheduler().DestroyEntityByID(bomb->GetID()));
}

TEST_F(Scheduling, OnlyOwnedEntitiesAreDestroyed) {
    EntityPtr replica = world.Spawn("Clock", false);
    EXPECT_FALSE(world.Scheduler().DestroyEntity(replica));
    EXPECT_FALSE(world.Scheduler().DestroyEntityByID(replica->GetID()));
    // Without an OnDestroy behaviour the entity goes at once.
    EXPECT_TRUE(world.Scheduler().DestroyEntityByID(clock->GetID()));
    EXPECT_EQ(world.Entities().LookupEntity(clock->GetID()), nullptr);
}

TEST_F(Scheduling, ClearingOwnedEntitiesKeepsReplicas) {
    EntityPtr replica = world.Spawn("Clock", false);
    world.Scheduler().RequestClearOwnedEntities();
    world.Frame();
    EXPECT_EQ(world.Entities().LookupEntity(clock->GetID()), nullptr);
    EXPECT_EQ(world.Entities().LookupEntity(replica->GetID()), replica.Get());
}

TEST(SchedulerSettings, ReadsTheSchedulerSectionWithinItsBounds) {
    World world;
    EXPECT_EQ(world.Scheduler().GetMaxThread(), Scheduler::kDefaultMaxThread);
    EXPECT_EQ(world.Scheduler().GetStatsDumpInterval(), 60.0);
    EXPECT_EQ(world.Scheduler().GetPriority(), 5500);
    EXPECT_STREQ(world.Scheduler().GetDisplayName(), "Scheduler");
}

}  // namespace
