// Events, replies and cancels between entities on the real message service,
// the event message's stream form, and the two id generators.
#include <gtest/gtest.h>

#include <vector>

#include "WorldHarness.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"

namespace {

using namespace tun;
using worldtest::Behavior;
using worldtest::Label;
using worldtest::Ran;
using worldtest::World;

// The hooks are plain functions and can't capture anything, so they hand what they read to the
// tests through these variables. They outlive a single test, so SetUp has to clear them.
uint32_t s_pingArgument = 0;
uint32_t s_pongArgument = 0;

// Runs as the Ping behaviour. Without arguments s_pingArgument keeps its value, and the answer is
// still sent.
void AnswerPing(Entity* entity, tov::DataStream* arguments) {
    if (arguments != nullptr) arguments->ReadUInt32(s_pingArgument);
    tov::DataStreamPtr answer(new tov::DataStream(16));
    // Adding 11 makes the answer differ from the question: 77 goes in and 88 comes back, so a
    // callback that reads 88 was given the reply and not the original arguments.
    answer->WriteUInt32(s_pingArgument + 11);
    // The running context ties the reply to the event being handled, so this call belongs inside
    // the behaviour. It is expected to succeed even for an event sent without a callback.
    EXPECT_TRUE(entity->SendReply(SchedulerContext::GetRunning(), answer));
}

void ReadPong(Entity*, tov::DataStream* arguments) {
    if (arguments != nullptr) arguments->ReadUInt32(s_pongArgument);
}

class Events : public testing::Test {
protected:
    void SetUp() override {
        worldtest::RegisterHook("Ping", &AnswerPing);
        // Registered anew for each test, because one of the tests below puts another function
        // under "Pong".
        worldtest::RegisterHook("Pong", &ReadPong);
        world.AddModel(
            worldtest::ModelXml("Talker", 50, Behavior("Ping", 60) + Behavior("Pong", 61)));
        // Ping has id 60 in both models, so a behaviour id alone does not tell whose Ping is
        // meant. The model ids 50 and 51 do.
        world.AddModel(worldtest::ModelXml("Other", 51, Behavior("Ping", 60)));
        a = world.Spawn("Talker");
        b = world.Spawn("Talker");
        // Cleared after the spawns, so the list begins with what the test itself sets off.
        Ran().clear();
        s_pingArgument = 0;
        s_pongArgument = 0;
    }

    World world;
    EntityPtr a;
    EntityPtr b;
};

TEST_F(Events, ADelayedEventRunsOnTheTargetAndItsReplyRunsTheCallback) {
    tov::DataStreamPtr arguments(new tov::DataStream(16));
    arguments->WriteUInt32(77);
    const EventID sent = a->SendEvent(b->GetID(), "", "Ping", arguments, "Pong", 2.5);
    ASSERT_NE(sent, 0u);
    // The "Pong" callback makes the sender's side wait for a reply under the event's id. Without a
    // callback nothing is outstanding.
    EXPECT_TRUE(world.Scheduler().HasOutstandingEvent(sent));
    world.Frame();  // delivered: due 2.5 s after the clock's now
    EXPECT_TRUE(b->HasPendingEvent(sent));
    const double received = world.Scheduler().GetTime();
    // Steps of 0.2 s: the game clock reaches 2.5 s later at the 13th.
    int frames = 0;
    // The limit of 40 frames, 8 seconds of game time, ends the loop if the behaviour does not run
    // at all. Twelve steps reach only 2.4 s, so the thirteenth, at 2.6 s, is the first on which it
    // is due.
    while (Ran().empty() && frames < 40) {
        world.Frame(0.2);
        ++frames;
    }
    ASSERT_EQ(Ran(), (std::vector<std::string>{Label(b, "Ping")}));
    // Adding up steps of 0.2 is not exact in floating point, hence the small allowance below.
    // Above, the event may be late by less than one step.
    EXPECT_GE(world.Scheduler().GetTime() - received, 2.5 - 1e-9);
    EXPECT_LT(world.Scheduler().GetTime() - received, 2.5 + 0.2);
    EXPECT_FALSE(b->HasPendingEvent(sent));
    EXPECT_EQ(s_pingArgument, 77u);
    world.Frame();  // the reply is delivered and the callback runs
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(b, "Ping"), Label(a, "Pong")}));
    EXPECT_EQ(s_pongArgument, 88u);
    EXPECT_FALSE(world.Scheduler().HasOutstandingEvent(sent));
}

TEST_F(Events, AModelPrefixNamesTheModelAndAnUnknownOneSendsNothing) {
    // Builds the message without sending it, so the outcome of the name lookup can be read
    // directly.
    EventMessagePtr message(
        a->CreateEventMessage(a->GetID(), "", "Other:Ping", nullptr, "", 0.0, false));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetPrefixModelID(), 51u);
    EXPECT_EQ(message->GetBehaviorID(), 60u);
    EXPECT_FALSE(message->IsReplyWanted());
    // An id of 0 means that nothing was sent. The three calls fail on an unknown model prefix, an
    // unknown behaviour and an unknown mixin.
    EXPECT_EQ(a->SendEvent(b->GetID(), "", "Nowhere:Ping", nullptr, "", 0.0), 0u);
    EXPECT_EQ(a->SendEvent(b->GetID(), "", "Unknown", nullptr, "", 0.0), 0u);
    EXPECT_EQ(a->SendEvent(b->GetID(), "Nowhere", "Ping", nullptr, "", 0.0), 0u);
    // A mixin the target does not contain: delivered, never queued.
    ASSERT_NE(a->SendEvent(b->GetID(), "Other", "Ping", nullptr, "", 0.0), 0u);
    world.Frames(3, 0.1);
    EXPECT_TRUE(Ran().empty());
}

TEST_F(Events, WithoutACallbackNoReplyIsWantedAndReplyAndCancelAreIgnoredLate) {
    const EventID sent = a->SendEvent(b->GetID(), "", "Ping", nullptr, "", 5.0);
    ASSERT_NE(sent, 0u);
    // With an empty callback name no reply is awaited, so the event is not outstanding at the
    // sender although it is soon pending at the target.
    EXPECT_FALSE(world.Scheduler().HasOutstandingEvent(sent));
    world.Frame();
    EXPECT_TRUE(b->HasPendingEvent(sent));
    EXPECT_TRUE(b->CancelEvent(sent));
    EXPECT_FALSE(b->HasPendingEvent(sent));
    // The first cancel took the event out of the queue, so a second one finds nothing and says so.
    EXPECT_FALSE(b->CancelEvent(sent));
    // 40 steps of 0.2 s pass 8 seconds, well beyond the delay of 5, so a behaviour that was still
    // queued would have run by now.
    world.Frames(40, 0.2);
    EXPECT_TRUE(Ran().empty());

    // A reply that arrives after its waiting task was cancelled is ignored.
    const EventID asked = a->SendEvent(b->GetID(), "", "Ping", nullptr, "Pong", 0.0);
    // This gives up the wait for the reply, not the event itself. Ping therefore still runs on b
    // and answers, and only Pong stays out of the list.
    EXPECT_TRUE(world.Scheduler().Cancel(asked));
    world.Frames(3, 0.1);
    EXPECT_EQ(Ran(), (std::vector<std::string>{Label(b, "Ping")}));
}

TEST_F(Events, ACancelMessageCancelsTheQueuedBehaviour) {
    const EventID sent = a->SendEvent(b->GetID(), "", "Ping", nullptr, "", 5.0);
    world.Frame();
    ASSERT_TRUE(b->HasPendingEvent(sent));
    EventMessagePtr cancel(new EventMessage(kEventMessageCancel));
    // A cancel names its event by id alone, so the id must be the one that SendEvent returned. The
    // target is found through the category to which the message is posted.
    cancel->SetEventID(sent);
    const tov::Category address = EntityCategory(b->GetID());
    world.Messages().PostNextTick(cancel, address, false);
    world.Frame();
    EXPECT_FALSE(b->HasPendingEvent(sent));
}

// Entities come and go while events to them are on their way: an event
// whose target went before it arrived runs nowhere, and the entities made
// after it (their categories next to the gone ones', in what those left
// behind) each run what was sent to them and nothing else.
TEST_F(Events, AnEventForAnEntityGoneBeforeItArrivesRunsNowhereAndNewcomersRunTheirOwn) {
    std::vector<EntityPtr> crowd;
    for (int i = 0; i < 40; ++i) crowd.push_back(world.Spawn("Other"));
    // Lets whatever the spawns started finish before the list is cleared.
    world.Frames(2, 0.1);
    Ran().clear();
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(a->SendEvent(crowd[i]->GetID(), "", "Ping", nullptr, "", 0.0), 0u);
    }
    // The entities go before any frame has run, so the twenty events are still on their way when
    // their targets disappear. The other twenty of the crowd stay.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(world.Entities().RemoveEntity(crowd[i]));
    std::vector<EntityPtr> newcomers;
    for (int i = 0; i < 20; ++i) newcomers.push_back(world.Spawn("Other"));
    world.Frames(2, 0.1);
    EXPECT_EQ(Ran(), std::vector<std::string>{});
    // Sends to ten newcomers, 19 down to 1 in steps of two, so the order of sending differs from
    // the order of creation. The list at the end must follow the sending.
    for (int i = 19; i >= 0; i -= 2) {
        EXPECT_NE(a->SendEvent(newcomers[i]->GetID(), "", "Ping", nullptr, "", 0.0), 0u);
    }
    // One of the old crowd that was not removed must still be reached after the removals around
    // it.
    EXPECT_NE(a->SendEvent(crowd[25]->GetID(), "", "Ping", nullptr, "", 0.0), 0u);
    world.Frames(3, 0.1);
    std::vector<std::string> expected;
    for (int i = 19; i >= 0; i -= 2) expected.push_back(Label(newcomers[i], "Ping"));
    expected.push_back(Label(crowd[25], "Ping"));
    EXPECT_EQ(Ran(), expected);
}

TEST(EventMessage, StreamsEveryKindInBothByteOrders) {
    tov::MessageFactory factory;
    // One class serves three kinds, and the kind is its class id, so it is registered once for
    // each.
    for (uint32_t kind : {kEventMessageEvent, kEventMessageReply, kEventMessageCancel}) {
        tov::RegisterMessageFactory<EventMessage>(&factory, kind);
    }
    for (bool otherOrder : {false, true}) {
        for (uint32_t kind : {kEventMessageEvent, kEventMessageReply, kEventMessageCancel}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << kind << (otherOrder ? " other" : " host"));
            EventMessagePtr source(new EventMessage(kind));
            source->SetEntityID(0xF000000000000007ull);
            source->SetBehaviorID(60);
            source->SetMixinModelID(51);
            source->SetPrefixModelID(52);
            source->SetDelay(2.5);
            source->SetReplyWanted(true);
            tov::DataStreamPtr arguments(new tov::DataStream(8));
            arguments->WriteUInt32(0xABCD);
            source->SetArguments(arguments);

            tov::DataStream stream(64);
            // The order has to be set before anything is written. Reading goes through the same
            // stream and so uses the same order.
            if (otherOrder) stream.GetStreamInfo()->SetByteOrder(tov::kByteOrderOther);
            source->ToStream(stream);
            stream.Reset();
            tov::IBasePtr made = factory.Create(kind);
            auto* copy =
                static_cast<EventMessage*>(tov::QueryInterfaceAs<EventMessage>(made.Get()));
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->GetClassID(), kind);
            ASSERT_TRUE(copy->FromStream(stream));
            // Reading must take exactly as many bytes as writing produced, or a following message
            // in the same stream would start at the wrong place.
            EXPECT_EQ(stream.GetPosition(), stream.GetSize());
            EXPECT_EQ(copy->GetEventID(), source->GetEventID());
            // A cancel carries the event id but no arguments. A reply also has the entity id and
            // the arguments, and only an event is checked for the behaviour, the models, the delay
            // and the reply flag.
            if (kind == kEventMessageCancel) {
                EXPECT_EQ(copy->GetArguments(), nullptr);
                continue;
            }
            EXPECT_EQ(copy->GetEntityID(), source->GetEntityID());
            ASSERT_NE(copy->GetArguments(), nullptr);
            uint32_t value = 0;
            EXPECT_TRUE(copy->GetArguments()->ReadUInt32(value));
            // The nested bytes travel as they are, whatever the outer order.
            EXPECT_EQ(value, 0xABCDu);
            if (kind == kEventMessageEvent) {
                EXPECT_EQ(copy->GetBehaviorID(), 60u);
                EXPECT_EQ(copy->GetMixinModelID(), 51u);
                EXPECT_EQ(copy->GetPrefixModelID(), 52u);
                EXPECT_EQ(copy->GetDelay(), 2.5);
                EXPECT_TRUE(copy->IsReplyWanted());
            }
        }
    }
    // A stream that ends early is refused.
    EventMessagePtr source(new EventMessage(kEventMessageEvent));
    tov::DataStream stream(64);
    source->ToStream(stream);
    tov::DataStream shorter(64);
    // Three bytes short cuts into the end of the message, so the early fields still read well and
    // the failure comes late.
    shorter.WriteRawBuffer(stream.GetBuffer(), stream.GetSize() - 3);
    shorter.Reset();
    EventMessagePtr copy(new EventMessage(kEventMessageEvent));
    EXPECT_FALSE(copy->FromStream(shorter));
}

TEST(IdGenerators, EntityIdsFollowTheTemplate) {
    // The last argument is the last number already used: with 2, the first id counts 3.
    ASSERT_TRUE(InitEntityIDs(0, 0, 2));
    const EntityID first = GenerateEntityID();
    EXPECT_EQ(first >> 32, 0xF0000000u);
    EXPECT_EQ(static_cast<uint32_t>(first), 3u);
    ASSERT_TRUE(InitEntityIDs(5, 0x1ABC, 0xFFFFFFFF));
    const EntityID wide = GenerateEntityID();
    // The upper word holds ten bits from bit 17, twelve bits from bit 5 and the top five bits of
    // the counter. 0x1ABC loses its thirteenth bit and becomes 0xABC, and the counter steps from
    // 0xFFFFFFFF to 0x100000000, which leaves 1 in the upper word and 0 in the lower.
    EXPECT_EQ(wide >> 32, 0xF0000000u | (5u << 17) | (0xABCu << 5) | 1u);
    EXPECT_EQ(static_cast<uint32_t>(wide), 0u);
    EXPECT_TRUE(SetEntityIDNetID(0x7));
    EXPECT_EQ((GenerateEntityID() >> 32) & (0xFFFu << 5), 0x7u << 5);
    // 1024 needs eleven bits and is refused. The field then reads 0 and does not keep the earlier
    // 5.
    EXPECT_FALSE(InitEntityIDs(1024, 0, 2));
    EXPECT_EQ((GenerateEntityID() >> 32) & (0x3FFu << 17), 0u);
    EXPECT_FALSE(InitEntityIDs(0, 0, 0x2000000000ull));
    // The counter has 37 bits, so 0x2000000000 is out of range. From 0x1FFFFFFFFE one id is left,
    // and after it the generator returns the invalid id instead of wrapping round.
    ASSERT_TRUE(InitEntityIDs(0, 0, 0x1FFFFFFFFEull));
    EXPECT_NE(GenerateEntityID(), kInvalidEntityID);
    EXPECT_EQ(GenerateEntityID(), kInvalidEntityID);
    // The generator's state is shared by the whole program and is exhausted here, so it is started
    // again for the tests that follow.
    InitEntityIDs(0, 0, 2);
}

TEST(IdGenerators, EventIdsWrapAroundLiveIdsWithoutReusingThem) {
    ASSERT_TRUE(SetEventIDBase(3, 0x55));
    const EventID first = GenerateEventID();
    // From the top, an event id has three fixed bits, ten bits of the first base, 32 bits of the
    // second and a 19-bit sequence.
    EXPECT_EQ(first >> 61, 0x5u);
    EXPECT_EQ((first >> 51) & 0x3FF, 3u);
    EXPECT_EQ((first >> 19) & 0xFFFFFFFF, 0x55u);
    // Builds the id two steps ahead by replacing only the sequence, wrapped within its 19 bits.
    // With it and the first id live, the generator must give first + 1 and then jump to first + 3.
    const EventID skipped = (first & ~0x7FFFFull) | ((first + 2) & 0x7FFFF);
    RetainEventID(first);
    RetainEventID(skipped);
    EXPECT_EQ(GenerateEventID() & 0x7FFFF, (first + 1) & 0x7FFFF);
    EXPECT_EQ(GenerateEventID() & 0x7FFFF, (first + 3) & 0x7FFFF);
    // A whole turn of the 19-bit sequence never hands out the live id again.
    bool reused = false;
    // 0x80000 calls are one for each value of 19 bits, so the sequence is sure to pass the place
    // of the first id.
    for (uint32_t i = 0; i < 0x80000; ++i) reused = reused || GenerateEventID() == first;
    EXPECT_FALSE(reused);
    ReleaseEventID(first);
    ReleaseEventID(skipped);
    EXPECT_FALSE(IsEventIDInUse(first));
    EXPECT_FALSE(SetEventIDBase(1024, 0));
}

// Thousands of live ids, counted twice in part and released in a scattered
// order: every id stays live exactly until its last release, whichever ids
// shared its probe run.
TEST(IdGenerators, LiveIdsAreCountedUntilTheirLastReleaseAmongThousands) {
    std::vector<EventID> ids;
    // Every third id has the layout of a generated one, and the others are small multiples of 7,
    // so very different numbers share the table.
    for (uint64_t i = 1; i <= 3000; ++i)
        ids.push_back(i % 3 == 0 ? (0xA000000000000000ull | (i << 19) | (i & 0x7FFFF)) : i * 7);
    for (const EventID id : ids) RetainEventID(id);
    // Ids at even places are now counted twice and those at odd places once, which is what i % 2
    // stands for in the checks.
    for (size_t i = 0; i < ids.size(); i += 2) RetainEventID(ids[i]);
    for (size_t step = 0; step < ids.size(); ++step) {
        // 1237 and 3000 have no common factor, so the steps visit each index exactly once: 0,
        // 1237, 2474, 711 and so on.
        const size_t i = (step * 1237) % ids.size();
        ReleaseEventID(ids[i]);
        ASSERT_EQ(IsEventIDInUse(ids[i]), i % 2 == 0) << "after the first release of " << i;
    }
    // A second look after all the releases: an id that passed its check at the time must not have
    // been lost or revived by a later release of another.
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsEventIDInUse(ids[i]), i % 2 == 0);
    }
    for (size_t i = 0; i < ids.size(); i += 2) ReleaseEventID(ids[i]);
    size_t live = 0;
    for (const EventID id : ids) live += IsEventIDInUse(id) ? 1 : 0;
    EXPECT_EQ(live, 0u);
    // Releasing what is no longer live, and id 0, change nothing: a free
    // slot's count is left alone, so an id retained into it counts once.
    ReleaseEventID(ids[0]);
    ReleaseEventID(0);
    // Id 0 is not counted even when it is retained, so it can stand for no event.
    RetainEventID(0);
    EXPECT_FALSE(IsEventIDInUse(0));
    RetainEventID(ids[1]);
    ReleaseEventID(ids[1]);
    EXPECT_FALSE(IsEventIDInUse(ids[1]));
}

}  // namespace

namespace {

tun::EntityID s_createdId = 0;
uint32_t s_createdResult = 0;

// The id and then the result must be read in this order, since the stream carries no names.
// Without arguments both variables keep their old values.
void ReadCreated(tun::Entity*, tov::DataStream* arguments) {
    if (arguments == nullptr) return;
    arguments->ReadUInt64(s_createdId);
    arguments->ReadUInt32(s_createdResult);
}

TEST_F(Events, ACreationCallbackRunsWhenTheCreatedEntityIsAnnounced) {
    worldtest::RegisterHook("Pong", &ReadCreated);
    // Made ready in a later tick: OnCreate runs first.
    world.AddModel(worldtest::ModelXml("Hatchling", 52, Behavior("OnCreate", 62, "NoBlock")));
    const EntityID made =
        world.Entities().CreateEntity("Hatchling", EntityCategory(a->GetID()), nullptr, 0, true);
    ASSERT_NE(made, kInvalidEntityID);
    // The new id is known as soon as creation is requested, so the callback can be set under it
    // before any frame brings the answer.
    a->SetCreationCallback(made, "Pong");
    world.Frames(3);
    // The first entry is the new entity's OnCreate and the second is the callback on a.
    ASSERT_EQ(Ran().size(), 2u);
    EXPECT_EQ(Ran()[1], Label(a, "Pong"));
    EXPECT_EQ(s_createdId, made);
    EXPECT_EQ(s_createdResult, static_cast<uint32_t>(tov::kAssetLoadLoaded));
    // The callback is forgotten after it ran.
    tov::SmartPointer<EntityFactoryResponse> again(
        new EntityFactoryResponse("urn", EntityCategory(a->GetID()), 9, "", made));
    world.Messages().PostNextTick(again, EntityCategory(a->GetID()), false);
    world.Frames(2);
    EXPECT_EQ(Ran().size(), 2u);
}

// Wakes the task that waits for an entity's creation.
class CreationWaiter : public ScheduledTask {
public:
    void Execute(Scheduler*) override { ++executed; }
    void Abort(Scheduler*) override {}
    bool HandleReply(Scheduler*, EventMessage*) override { return false; }
    // Hearing the answer and being run are recorded apart, so the test can see that the task was
    // given the response and was also executed.
    void HandleEntityCreated(EntityFactoryResponse* response) override {
        heard = response->GetEntityID();
    }
    int executed = 0;
    EntityID heard = 0;
};

TEST_F(Events, ATaskWaitingForACreationRunsWhenTheAnswerArrives) {
    tov::SmartPointer<CreationWaiter> waiter(new CreationWaiter());
    // The task gets an id of its own before it is registered. The registration itself goes by the
    // id of the awaited entity, which is made up here and needs no real entity.
    waiter->SetID(GenerateEventID());
    ASSERT_TRUE(world.Scheduler().RegisterPendingCreation(0xF000000000000042ull, waiter));
    tov::SmartPointer<EntityFactoryResponse> answer(
        new EntityFactoryResponse("urn", tov::InvalidCategory, 9, "", 0xF000000000000042ull));
    world.Messages().PostNextTick(answer, tov::InvalidCategory, false);
    world.Frame();
    EXPECT_EQ(waiter->heard, 0xF000000000000042ull);
    EXPECT_EQ(waiter->executed, 1);
    // Answered once: a second answer finds no waiting task.
    world.Messages().PostNextTick(answer, tov::InvalidCategory, false);
    world.Frame();
    EXPECT_EQ(waiter->executed, 1);
}

}  // namespace
