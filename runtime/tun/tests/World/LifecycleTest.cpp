// Behaviour rights, the per-entity limit, immediate calls and the lifecycle
// steps of owned entities and replicas.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "WorldHarness.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Streams/DataStream.h"

namespace {

using namespace tun;
using worldtest::Behavior;
using worldtest::ChangeListener;
using worldtest::Label;
using worldtest::Ran;
using worldtest::World;

// The four step behaviours an entity may have. They are NoBlock, so none can wait and hold up the
// steps after it, and the per-entity limit does not defer them.
const std::string kLifecycle =
    Behavior("OnCreate", 1, "NoBlock") + Behavior("OnAssetsLoaded", 2, "NoBlock") +
    Behavior("OnEntitySetFinished", 3, "NoBlock") + Behavior("OnDestroy", 4, "NoBlock");

TEST(Lifecycle, OwnedEntitiesRunEveryStepAndReplicasOnlyTwo) {
    World world;
    world.AddModel(worldtest::ModelXml("Actor", 70, kLifecycle));
    EntityPtr owned = world.Spawn("Actor");
    EntityPtr replica = world.Spawn("Actor", false);
    // Long enough for the owned entity to run its first three steps unaided. The replica has run
    // nothing by then and still counts as creating.
    world.Frames(4);
    // A replica's steps come from whoever replicates it; here, by hand.
    EXPECT_TRUE(world.Entities().IsCreating(replica));
    // For a replica this call ends the creating state, once a frame has passed, and runs its
    // OnAssetsLoaded behaviour.
    replica->OnAssetsLoaded();
    world.Frame();
    EXPECT_FALSE(world.Entities().IsCreating(replica));
    // Runs no behaviour on a replica, although the model has one of that name: the list below
    // holds no such label for it.
    replica->OnEntitySetFinished();
    world.Frame();
    owned->Destroy();
    replica->Destroy();
    // Since the model has an OnDestroy behaviour, the entities leave the manager after it has run,
    // not inside Destroy. The count below is 0 only after these frames.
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
    // Drops the creation steps from the record, so that the list below shows nothing but the
    // destruction.
    Ran().clear();
    actor->Destroy();
    // Comes while the first OnDestroy is still queued. It must not queue a second one.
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
    // No frame runs between the spawn and this check, so the announcement must have gone out
    // before Spawn returned. With none of the step behaviours in the model there is nothing to
    // wait for.
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"added:" +
                                        std::to_string(static_cast<uint32_t>(rock->GetID()))}));
    EXPECT_FALSE(world.Entities().IsCreating(rock));
    // Destroy without an OnDestroy behaviour removes it at once.
    rock->Destroy();
    // The entity pointer held here keeps the object alive after its removal, which is what allows
    // asking it for its manager and scheduler. Both are null by then.
    EXPECT_EQ(world.Entities().LookupEntity(rock->GetID()), nullptr);
    EXPECT_EQ(rock->GetEntityManager(), nullptr);
    EXPECT_EQ(rock->GetScheduler(), nullptr);
}

// The pending behaviour that Sleep put to sleep, with one reference owned by this pointer. A test
// that uses it must end the sleep, finish the behaviour, release the reference and set the pointer
// back to null, or the next test would find the old one.
PendingBehavior* s_sleeper = nullptr;

void Sleep(Entity*, tov::DataStream*) {
    // The running behaviour can be asked for here because the hook is called from inside it.
    s_sleeper = SchedulerContext::GetRunning();
    EXPECT_TRUE(s_sleeper->BeginSleep());
    // Taken so that the pointer outlives the hook; the test releases it with DecRefCount.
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
    // One blocking behaviour at a time for an entity. With Nap asleep, the single place is taken.
    world.Scheduler().SetMaxThread(1);
    Ran().clear();
    ASSERT_TRUE(worker->QueueBehaviorByName("Nap", "", nullptr, 0.0, 0, 0));
    world.Frame();
    ASSERT_NE(s_sleeper, nullptr);
    // A sleeping behaviour still counts as running, and that is what makes Work wait.
    EXPECT_EQ(worker->GetRunningCount(), 1);
    ASSERT_TRUE(worker->QueueBehaviorByName("Work", "", nullptr, 0.0, 0, 0));
    ASSERT_TRUE(worker->QueueBehaviorByName("Quick", "", nullptr, 0.0, 0, 0));
    // Work is the one deferred. Quick is NoBlock, goes straight to the queue and overtakes it.
    EXPECT_EQ(worker->GetDeferredCount(), 1u);
    world.Frames(2);
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(worker, "Nap"), Label(worker, "Quick")}));

    // The sleeper wakes and ends: the deferred behaviour moves to the queue.
    EXPECT_TRUE(s_sleeper->EndSleep());
    // Finishing gives the place back, which moves Work from the entity's deferred list to the
    // scheduler's queue. It does not run there and then: the frame below does that. The reference
    // is released after this call, since the object is still needed for it.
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
    // A chosen id, so that the test can ask about this very event.
    ASSERT_TRUE(worker->QueueBehaviorByName("Nap", "", nullptr, 0.0, id, 0));
    EXPECT_TRUE(worker->HasPendingEvent(id));
    world.Frame();
    ASSERT_NE(s_sleeper, nullptr);
    EXPECT_TRUE(s_sleeper->IsWaiting());
    // Pending means queued and not yet started. Code waiting for the event to finish cannot rely
    // on this answer, as the sleeper is still unfinished here.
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
    // Queueing checks the rights, and Private keeps Click off a replica. The immediate call of the
    // same behaviour on the next line goes through.
    EXPECT_FALSE(replica->QueueBehaviorByName("Click", "", nullptr, 0.0, 0, 0));
    EXPECT_TRUE(replica->CallImmediateBehaviorByName("Click", "", nullptr, 0, 0));
    // Checked without a frame in between: an immediate call runs the behaviour before it returns.
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(replica, "Click")}));
    EXPECT_FALSE(replica->CallImmediateBehaviorByName("Hover", "", nullptr, 0, 0));
    EXPECT_FALSE(replica->CallImmediateBehaviorByName("Missing", "", nullptr, 0, 0));
    EXPECT_EQ(Ran().size(), 1u);
    // An entity that no manager has taken in. Click has the trait, so the refusal comes from the
    // missing surroundings and not from the behaviour.
    Entity detached(replica->GetModel(), 0, true);
    EXPECT_FALSE(detached.CallImmediateBehaviorByName("Click", "", nullptr, 0, 0));
}

// What an immediate behaviour saw of the pending behaviour that ran it.
struct SeenCall {
    // The pointers in this struct are kept for comparing identities and must not be followed
    // later: a record may serve another call once its own has ended. The id, reply target and
    // flags are copied as values for that reason.
    const PendingBehavior* record;
    EventID id;
    const Entity* entity;
    const tov::DataStream* arguments;
    EntityID replyTo;
    uint8_t flags;
    size_t behaviours;  // 1: only itself at the front
};
// The list lives as long as the program, so a test clears it before it starts counting.
std::vector<SeenCall>& Seen() {
    static std::vector<SeenCall> seen;
    return seen;
}
void See(Entity*, tov::DataStream*) {
    const PendingBehavior* running = SchedulerContext::GetRunning();
    Seen().push_back({running, running->GetID(), running->GetEntity(), running->GetArguments(),
                      running->GetReplyTo(), running->GetFlags(),
                      running->GetCurrentBehavior() != nullptr ? 1u : 0u});
}
// Calls "Tap" on the entity given by the arguments' id from inside "Click".
void SeeAndCallInside(Entity* entity, tov::DataStream* arguments) {
    See(entity, arguments);
    uint64_t inner = 0;
    // Without a readable id the hook stops after one snapshot instead of three, which the check
    // for seven entries would reveal. Both rounds pass the same stream, so the second must find
    // the id in it again.
    if (arguments == nullptr || !arguments->ReadUInt64(inner)) return;
    Entity* target = entity->GetEntityManager()->LookupEntity(inner);
    EXPECT_TRUE(target->CallImmediateBehaviorByName("Tap", "", nullptr, 0, 0));
    See(entity, arguments);  // the outer call's record is running again
}

TEST(Lifecycle, EveryImmediateCallIsAFreshInvocationWhetherItsRecordIsNewOrKept) {
    World world;
    worldtest::RegisterHook("Click", &SeeAndCallInside);
    worldtest::RegisterHook("Tap", &See);
    world.AddModel(worldtest::ModelXml(
        "Panel", 73, Behavior("Click", 20, "Immediate NoBlock") + Behavior("Tap", 21, "Immediate NoBlock")));
    EntityPtr panel = world.Spawn("Panel");
    EntityPtr other = world.Spawn("Panel");
    tov::SmartPointer<tov::DataStream> arguments(new tov::DataStream(16));
    arguments->WriteUInt64(other->GetID());
    Seen().clear();
    // Twice: the first round's records are new, the second's kept ones.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(panel->CallImmediateBehaviorByName("Click", "", arguments, 0, 0x77));
    }
    ASSERT_TRUE(other->CallImmediateBehaviorByName("Tap", "", nullptr, 0x1234, 0));
    // Two rounds of three snapshots, outer, inner and outer again, plus the single Tap: 2 * 3 + 1
    // = 7.
    ASSERT_EQ(Seen().size(), 7u);
    std::set<EventID> ids;
    for (size_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Round 0 takes entries 0 to 2 and round 1 entries 3 to 5; entry 6 is the last Tap.
        const SeenCall& outer = Seen()[round * 3];
        const SeenCall& inner = Seen()[round * 3 + 1];
        const SeenCall& back = Seen()[round * 3 + 2];
        EXPECT_EQ(outer.entity, panel.Get());
        EXPECT_EQ(outer.arguments, arguments.Get());
        EXPECT_EQ(outer.replyTo, 0x77u);
        EXPECT_EQ(inner.entity, other.Get());
        EXPECT_EQ(inner.arguments, nullptr);
        // The outer call has arguments and the reply target 0x77. The inner one must show neither,
        // even in a record that has served another call before.
        EXPECT_EQ(inner.replyTo, 0u);
        EXPECT_NE(inner.record, outer.record) << "a call made inside another has a record of its own";
        EXPECT_EQ(back.record, outer.record);
        EXPECT_EQ(back.id, outer.id);
        for (const SeenCall* call : {&outer, &inner}) {
            EXPECT_EQ(call->flags, kPendingImmediate | kPendingCounted);
            EXPECT_EQ(call->behaviours, 1u);
            EXPECT_NE(call->id, 0u);
            ids.insert(call->id);
        }
    }
    // Two rounds with an outer and an inner call make four. The third snapshot of a round is left
    // out because it repeats the outer id.
    EXPECT_EQ(ids.size(), 4u) << "each call draws an event id of its own";
    EXPECT_EQ(Seen()[6].id, 0x1234u) << "a given id is kept";
    EXPECT_EQ(Seen()[6].replyTo, 0u);
    for (const EventID id : ids) EXPECT_FALSE(IsEventIDInUse(id)) << "released when the call ended";
    EXPECT_FALSE(IsEventIDInUse(0x1234));
    // The second round ran in the first round's records: nothing was made.
    EXPECT_TRUE(Seen()[3].record == Seen()[0].record || Seen()[3].record == Seen()[1].record);
    // Calls nest two deep at most here, so two records are enough for all five calls.
    EXPECT_EQ(world.Scheduler().GetKeptImmediateRecordCount(), 2u);
    EXPECT_EQ(panel->GetRunningCount(), 0);
    EXPECT_EQ(other->GetRunningCount(), 0);
}

TEST(Lifecycle, AnImmediateCallThatWaitsKeepsItsRecordToItself) {
    World world;
    worldtest::RegisterHook("Nap", &Sleep);
    worldtest::RegisterHook("Tap", &See);
    FlatModel* model = world.AddModel(worldtest::ModelXml(
        "Worker", 72, Behavior("Nap", 10, "Immediate") + Behavior("Tap", 21, "Immediate NoBlock")));
    // Files give immediate behaviours NoBlock; one made in code may wait.
    model->GetBehaviorDescriptor(10)->SetTrait(BehaviorTrait_NoBlock, false);
    EntityPtr worker = world.Spawn("Worker");
    Seen().clear();
    // Returns true although the behaviour is asleep and unfinished: the result tells that the call
    // was made, not that it ended.
    ASSERT_TRUE(worker->CallImmediateBehaviorByName("Nap", "", nullptr, 0, 0x55));
    ASSERT_NE(s_sleeper, nullptr);
    const EventID napId = s_sleeper->GetID();
    EXPECT_EQ(world.Scheduler().GetKeptImmediateRecordCount(), 0u) << "the sleeper's record is not kept";
    // Calls while it sleeps run in records of their own and leave it alone.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker->CallImmediateBehaviorByName("Tap", "", nullptr, 0, 0));
    ASSERT_EQ(Seen().size(), 3u);
    // If the sleeper's record were handed out again, a Tap would overwrite its entity, id and
    // reply target. The checks below compare exactly those.
    for (const SeenCall& call : Seen()) EXPECT_NE(call.record, s_sleeper);
    EXPECT_TRUE(s_sleeper->IsWaiting());
    EXPECT_EQ(s_sleeper->GetEntity(), worker.Get());
    EXPECT_EQ(s_sleeper->GetID(), napId);
    EXPECT_EQ(s_sleeper->GetReplyTo(), 0x55u);
    EXPECT_TRUE(IsEventIDInUse(napId));
    // The three Taps have given their places back; the one left is the sleeper.
    EXPECT_EQ(worker->GetRunningCount(), 1);
    s_sleeper->EndSleep();
    s_sleeper->Finish(true);
    s_sleeper->DecRefCount();
    s_sleeper = nullptr;
    EXPECT_EQ(worker->GetRunningCount(), 0);
    EXPECT_FALSE(IsEventIDInUse(napId));
}

// "Lead" makes two immediate calls on its own entity while it runs: a
// blocking one, which the per-entity limit defers, and a NoBlock one.
void LeadAndCallInside(Entity* entity, tov::DataStream* arguments) {
    See(entity, arguments);
    // True also when the call is merely deferred. Trail has not run at this point, and its
    // snapshot appears much later, from the queue.
    EXPECT_TRUE(entity->CallImmediateBehaviorByName("Trail", "", nullptr, 0, 0));
    EXPECT_EQ(entity->GetDeferredCount(), 1u) << "the blocking call waits for the running one";
    // NoBlock exempts Flick from the limit, so it runs inside Lead and leaves the second snapshot.
    EXPECT_TRUE(entity->CallImmediateBehaviorByName("Flick", "", nullptr, 0, 0));
}
// Does nothing, so that a thousand calls add no entries to Seen.
void Hush(Entity*, tov::DataStream*) {}

TEST(Lifecycle, IdsOfImmediateCallsStayApartFromWaitingAndDeferredOnesAcrossAWrap) {
    // With a template the sequence wraps after 2^19 ids.
    ASSERT_TRUE(SetEventIDBase(7, 0x21));
    World world;
    worldtest::RegisterHook("Doze", &Sleep);
    worldtest::RegisterHook("Lead", &LeadAndCallInside);
    worldtest::RegisterHook("Trail", &See);
    worldtest::RegisterHook("Flick", &See);
    worldtest::RegisterHook("Hush", &Hush);
    // The sleeper gets an entity of its own. On the Leader it would hold the single place allowed
    // there, and Lead would be deferred instead of run.
    FlatModel* sleeperModel = world.AddModel(worldtest::ModelXml("Dozer", 74, Behavior("Doze", 10, "Immediate")));
    sleeperModel->GetBehaviorDescriptor(10)->SetTrait(BehaviorTrait_NoBlock, false);
    FlatModel* model = world.AddModel(worldtest::ModelXml(
        "Leader", 75,
        Behavior("Lead", 11, "Immediate") + Behavior("Trail", 12, "Immediate") +
            Behavior("Flick", 13, "Immediate NoBlock") + Behavior("Hush", 14, "Immediate NoBlock")));
    // Files give immediate behaviours NoBlock; these two may wait or be deferred.
    model->GetBehaviorDescriptor(11)->SetTrait(BehaviorTrait_NoBlock, false);
    model->GetBehaviorDescriptor(12)->SetTrait(BehaviorTrait_NoBlock, false);
    EntityPtr dozer = world.Spawn("Dozer");
    EntityPtr leader = world.Spawn("Leader");
    world.Scheduler().SetMaxThread(1);
    Seen().clear();
    // A call that waits: nothing asked for its id while it ran, and it is
    // live once the call is over.
    ASSERT_TRUE(dozer->CallImmediateBehaviorByName("Doze", "", nullptr, 0, 0));
    ASSERT_NE(s_sleeper, nullptr);
    // Asked for only after the call has returned. The id must already be reserved by then, or
    // another call could be given the same one.
    const EventID dozeId = s_sleeper->GetID();
    EXPECT_NE(dozeId, 0u);
    EXPECT_TRUE(IsEventIDInUse(dozeId));
    // A call deferred during another keeps its record and a live id.
    ASSERT_TRUE(leader->CallImmediateBehaviorByName("Lead", "", nullptr, 0, 0));
    // Trail is missing on purpose: it was deferred and then queued, and no frame has run yet.
    ASSERT_EQ(Seen().size(), 2u);  // Lead, Flick
    EXPECT_EQ(leader->GetDeferredCount(), 0u) << "the end of Lead moved Trail to the queue";
    EXPECT_EQ(world.Scheduler().GetQueuedCount(), 1u);
    const EventID leadId = Seen()[0].id, flickId = Seen()[1].id;
    EXPECT_NE(leadId, flickId);
    EXPECT_FALSE(IsEventIDInUse(leadId));
    EXPECT_FALSE(IsEventIDInUse(flickId));
    // Immediate calls by the thousand, and the whole sequence drawn once
    // round: no id handed out is one of a waiting or queued call.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(leader->CallImmediateBehaviorByName("Hush", "", nullptr, 0, 0));
    // One mark for each value of the low 19 bits, the part of an id that runs through the
    // sequence.
    std::vector<bool> drawn(0x80000, false);
    for (uint32_t i = 0; i < 0x80000; ++i) {
        const EventID id = GenerateEventID();
        ASSERT_NE(id, dozeId);
        // 0x7FFFF keeps those 19 bits as the index, which stays below 0x80000.
        drawn[id & 0x7FFFF] = true;
    }
    world.Frame();
    ASSERT_EQ(Seen().size(), 3u) << "Trail ran from the queue";
    const SeenCall& trail = Seen()[2];
    EXPECT_EQ(trail.entity, leader.Get());
    // Trail's id is learnt only now that it has run, so the loop could not compare against it
    // directly. Its unset mark shows that a whole round of drawing passed it over.
    EXPECT_FALSE(drawn[trail.id & 0x7FFFF]) << "the deferred call's id stayed live from its deferral";
    EXPECT_FALSE(drawn[dozeId & 0x7FFFF]);
    EXPECT_NE(trail.id, leadId);
    EXPECT_NE(trail.id, flickId);
    EXPECT_FALSE(IsEventIDInUse(trail.id)) << "released when it ended";
    // Past the wrap an immediate call that asks gets an id of its own.
    ASSERT_TRUE(leader->CallImmediateBehaviorByName("Flick", "", nullptr, 0, 0));
    // Lead, Flick and Trail left the first three entries, so this Flick is entry 3.
    ASSERT_EQ(Seen().size(), 4u);
    EXPECT_NE(Seen()[3].id, dozeId);
    EXPECT_NE(Seen()[3].id, 0u);
    EXPECT_EQ(s_sleeper->GetID(), dozeId);
    s_sleeper->EndSleep();
    s_sleeper->Finish(true);
    s_sleeper->DecRefCount();
    s_sleeper = nullptr;
    EXPECT_FALSE(IsEventIDInUse(dozeId));
    EXPECT_EQ(dozer->GetRunningCount(), 0);
    EXPECT_EQ(leader->GetRunningCount(), 0);
}

TEST(Lifecycle, ViewOnlyRunsOnReplicasAndPrivateOnOwnedEntities) {
    World world;
    world.AddModel(worldtest::ModelXml(
        "Door", 74,
        Behavior("Show", 30, "ViewOnly NoBlock") + Behavior("Lock", 31, "Private NoBlock")));
    EntityPtr owned = world.Spawn("Door");
    EntityPtr replica = world.Spawn("Door", false);
    // ViewOnly refuses the owned entity and Private the replica. The refusal shows in the return
    // value at once, with no frame needed.
    EXPECT_FALSE(owned->QueueBehaviorByName("Show", "", nullptr, 0.0, 0, 0));
    EXPECT_TRUE(replica->QueueBehaviorByName("Show", "", nullptr, 0.0, 0, 0));
    EXPECT_TRUE(owned->QueueBehaviorByName("Lock", "", nullptr, 0.0, 0, 0));
    EXPECT_FALSE(replica->QueueBehaviorByName("Lock", "", nullptr, 0.0, 0, 0));
    // Without a scheduler nothing is queued.
    Entity loose(owned->GetModel(), 0, true);
    // Made as an owned entity, so Private is no obstacle and the missing scheduler alone is the
    // reason.
    EXPECT_FALSE(loose.QueueBehaviorByName("Lock", "", nullptr, 0.0, 0, 0));
}

TEST(Lifecycle, AVirtualBehaviourRunsItsModelsInOrder) {
    World world;
    // The two recorders share a behaviour name and differ in source, which shows as @Base or
    // @Extra in the record and reveals the order.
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
    // Hit keeps id 90 in all three models, because one behaviour name stands for one id. The order
    // lists Extra before Base, the reverse of the mixins, so the result shows which of the two
    // lists decides. Missing has no mixin behind it.
    world.AddModel(
        "<model id=\"82\" name=\"Fighter\"><mixin id=\"80\" name=\"Base\"/><mixin id=\"81\" "
        "name=\"Extra\"/>"
        "<behavior id=\"90\" name=\"Hit\" type=\"Virtual\"><invocation-order>"
        "<model name=\"Extra\"/><model name=\"Missing\"/><model name=\"Base\"/>"
        "</invocation-order></behavior></model>");
    EntityPtr fighter = world.Spawn("Fighter");
    Ran().clear();
    // Naming Base does not narrow the call: the whole invocation order runs, Extra first. The
    // source must still belong to the behaviour, and Unrelated is refused.
    ASSERT_TRUE(fighter->QueueBehaviorByName("Hit", "Base", nullptr, 0.0, 0, 0));
    EXPECT_FALSE(fighter->QueueBehaviorByName("Hit", "Unrelated", nullptr, 0.0, 0, 0));
    world.Frame();
    // The entry Missing is passed over and does not stop Base, which comes after it.
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(fighter, "Hit") + "@Extra",
                                               Label(fighter, "Hit") + "@Base"}));
}

}  // namespace
