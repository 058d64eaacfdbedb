// Notifications down the tree, instance limits up it, and the listing of an
// event's target nodes.
#include <gtest/gtest.h>

#include "NodeFakes.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/objects/Action.h"
#include "tools/bankgen/BankBytes.h"

namespace {

// Small trees of test actors are built with AddChild, a call is made at one end, and the counters
// kept by the actors show how far it travelled. Notifications start at the parent and go down to
// its children, while instance counts start at a sound and climb to the ancestor that holds the
// limit. The counting calls read the game object from an AuCountingRecord and leave their outcome
// there, so each one gets a fresh record. The last two tests walk down from the targets of an
// event and write what they meet into a flat array.
class NodeTreeWalk : public NodeServicesTest {};

TEST_F(NodeTreeWalk, NotificationsReachOnlyChildrenWithSomethingActive) {
    TestActor* parent = Actor(1);
    TestActor* busy = Actor(2);
    TestActor* idle = Actor(3);
    TestActor* positioned = Actor(4);
    TestActor* ownFx = Actor(5);
    for (AuUniqueID id : {2, 3, 4, 5}) ASSERT_EQ(parent->AddChild(id), AU_Success);
    // Three of the four children become active; idle stays inactive, which is the sole reason its
    // row below is all zeros.
    Activate(busy);
    Activate(positioned);
    Activate(ownFx);
    // A node with positioning of its own no longer follows its parent's, so the positioning
    // notification must stop here while the other four still arrive.
    ASSERT_NE(positioned->EnsurePositioning(), nullptr);
    // The override keeps the parent's bypass changes out, but not UpdateFxNotification, as the
    // fxUpdates check below shows.
    ownFx->SetOverrideFlag(CAuPropertyNode::kOverrideFx, true);

    parent->RecalcNotification();
    parent->PositioningNotification(0.5f, AuParamPanX, kAll, nullptr);
    parent->BypassFxNotification(1, 1, kAll, nullptr);
    parent->GlobalModifierNotification(0.5f, AuModifierKey{parent, 1});
    parent->UpdateFxNotification(1);

    struct Expect {
        TestActor* node;
        int recalcs;
        size_t positioning;
        size_t bypass;
        size_t modifiers;
    };
    for (const Expect& e :
         {Expect{parent, 1, 1, 1, 1}, Expect{busy, 1, 1, 1, 1}, Expect{idle, 0, 0, 0, 0},
          Expect{positioned, 1, 0, 1, 1}, Expect{ownFx, 1, 1, 0, 1}}) {
        SCOPED_TRACE(e.node->ID());
        EXPECT_EQ(e.node->recalcs, e.recalcs);
        EXPECT_EQ(e.node->positioning.size(), e.positioning);
        EXPECT_EQ(e.node->bypass.size(), e.bypass);
        EXPECT_EQ(e.node->modifiers.size(), e.modifiers);
        // Effect updates have no column of their own: they must reach the same nodes as the
        // recalculation, ownFx included.
        EXPECT_EQ(e.node->fxUpdates.size(), static_cast<size_t>(e.recalcs));
    }
}

TEST_F(NodeTreeWalk, PlayToEndStopsAtTheFirstRefusal) {
    TestActor* parent = Actor(1);
    TestActor* first = Actor(2);
    TestActor* second = Actor(3);
    ASSERT_EQ(parent->AddChild(2), AU_Success);
    ASSERT_EQ(parent->AddChild(3), AU_Success);
    // The failure has to come back from the parent unchanged, and the second child must not be
    // asked after it.
    first->playToEndResult = AU_Fail;
    EXPECT_EQ(parent->PlayToEnd(kAll, 1, 0), AU_Fail);
    EXPECT_EQ(first->playedToEnd, 1);
    EXPECT_EQ(second->playedToEnd, 0);
}

// A node whose instance lists remove one instance when asked, or refuse.
class LimitedActor : public TestActor {
public:
    using TestActor::TestActor;
    // AU_Success stands for one instance removed, AU_PartialSuccess for a refusal.
    AURESULT answer = AU_Success;
    int asked = 0;

protected:
    // The arguments are ignored, so a test decides the outcome without any real voice to stop. It
    // is reached only when a count goes over the limit, which makes asked a measure of that.
    AURESULT MakeRoom(AuCountingRecord&, const AuInstanceLimit&, bool) override {
        ++asked;
        return answer;
    }
};

TEST_F(NodeTreeWalk, ALimitMakesRoomOrRefuses) {
    LimitedActor* root = Make<LimitedActor>(1, AuNodeActorMixer);
    TestActor* sound = Actor(2, AuNodeSound);
    ASSERT_EQ(root->AddChild(2), AU_Success);
    // The limit sits on the parent while the counting calls go to the sound, so each result below
    // has travelled up the tree.
    root->SetMaxNumInstances(2, kAll, nullptr, false);

    AuCountingRecord record;
    for (int i = 0; i < 2; ++i) {
        record = {};
        EXPECT_EQ(sound->IncrementPlayCount(record), AU_Success);
    }
    EXPECT_EQ(root->asked, 0);
    record = {};
    // The third instance exceeds the limit of 2: the root is asked once, agrees, and the record
    // reports one stopped instance.
    EXPECT_EQ(sound->IncrementPlayCount(record), AU_Success);
    EXPECT_EQ(root->asked, 1);
    EXPECT_EQ(record.stoppedToMakeRoom, 1);

    root->answer = AU_PartialSuccess;
    record = {};
    // The refusal of the root is what the sound returns, and nothing is recorded as stopped.
    EXPECT_EQ(sound->IncrementPlayCount(record), AU_PartialSuccess);
    EXPECT_EQ(record.stoppedToMakeRoom, 0);

    // Per object: each object has its own two.
    for (int i = 0; i < 4; ++i) {
        // Four decrements pair with the four increments above: two within the limit, one that had
        // room made and one that was refused.
        record = {};
        sound->DecrementPlayCount(record);
    }
    // The activity block goes away once the counts are back to zero.
    EXPECT_EQ(root->Activity(), nullptr);
    // Without this flag the limit applies to each game object separately. The answer is still a
    // refusal, so any needless request for room would show up as AU_PartialSuccess.
    root->SetLimitFlags(root->LimitFlags() & ~AuLimitGlobal);
    root->asked = 0;
    // Four instances in all would break a global limit of 2, but each object has just two.
    for (AuGameObjectID object : {5u, 5u, 6u, 6u}) {
        record = {};
        record.gameObject = object;
        EXPECT_EQ(sound->IncrementPlayCount(record), AU_Success);
    }
    EXPECT_EQ(root->asked, 0);
    EXPECT_EQ(root->Activity()->perObject.Length(), 2u);
    record = {};
    record.gameObject = 6;
    // This is the third instance of object 6, so its own count passes 2 although object 5 has not
    // changed.
    EXPECT_EQ(sound->IncrementPlayCount(record), AU_PartialSuccess);
    EXPECT_EQ(root->asked, 1);
}

TEST_F(NodeTreeWalk, VirtualInstancesDoNotCountAgainstTheLimit) {
    LimitedActor* root = Make<LimitedActor>(1, AuNodeActorMixer);
    TestActor* sound = Actor(2, AuNodeSound);
    ASSERT_EQ(root->AddChild(2), AU_Success);
    root->SetLimitFlags(root->LimitFlags() & ~AuLimitGlobal);
    root->SetMaxNumInstances(2, kAll, nullptr, false);
    AuCountingRecord record;
    for (int i = 0; i < 2; ++i) {
        record = {};
        record.gameObject = 5;
        ASSERT_EQ(sound->IncrementPlayCount(record), AU_Success);
    }
    record = {};
    record.gameObject = 5;
    // The virtual count comes on top of the play count: the instance stays among the two playing
    // ones and is marked as virtual as well.
    ASSERT_EQ(sound->IncrementVirtualCount(record), AU_Success);
    record = {};
    record.gameObject = 5;
    // Three playing less one virtual makes two, which is still within the limit.
    EXPECT_EQ(sound->IncrementPlayCount(record), AU_Success);
    EXPECT_EQ(root->asked, 0) << "one of three is virtual";

    // Everything uncounted leaves nothing behind.
    record = {};
    record.gameObject = 5;
    // The virtual count needs its own decrement; the three play decrements alone would not balance
    // it.
    sound->DecrementVirtualCount(record);
    for (int i = 0; i < 3; ++i) {
        record = {};
        record.gameObject = 5;
        sound->DecrementPlayCount(record);
    }
    EXPECT_EQ(root->Activity(), nullptr);
    EXPECT_EQ(sound->Activity(), nullptr);
}

TEST_F(NodeTreeWalk, ListingTheTargetsOfAnEvent) {
    // 1 <- (2 <- 4), 3; and a second target 10 without children.
    TestActor* top = Actor(1);
    TestActor* mid = Actor(2);
    Actor(3);
    Actor(4);
    Actor(10);
    ASSERT_EQ(top->AddChild(2), AU_Success);
    ASSERT_EQ(top->AddChild(3), AU_Success);
    ASSERT_EQ(mid->AddChild(4), AU_Success);
    // No object 99 exists: it is skipped without an error and without taking a slot.
    const AuUniqueID targets[] = {1, 99, 10};

    uint32_t count = 0;
    // With no room and no array the call just counts, and AU_PartialSuccess says that the list did
    // not fit. The 5 are 1, 2, 3, 4 and 10.
    EXPECT_EQ(AuListTargetObjects(targets, 3, 0, nullptr, count), AU_PartialSuccess);
    EXPECT_EQ(count, 5u);

    AuObjectInfo infos[5];
    EXPECT_EQ(AuListTargetObjects(targets, 3, 5, infos, count), AU_Success);
    ASSERT_EQ(count, 5u);
    // The walk goes depth first: 4 follows its parent 2 before the sibling 3 has its turn.
    const AuObjectInfo expected[] = {{1, 0, 0}, {2, 1, 1}, {4, 2, 2}, {3, 1, 1}, {10, 0, 1}};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(infos[i].objectID, expected[i].objectID);
        EXPECT_EQ(infos[i].parentID, expected[i].parentID);
        EXPECT_EQ(infos[i].depth, expected[i].depth);
    }

    AuObjectInfo few[3] = {};
    AuListTargetObjects(targets, 3, 3, few, count);
    // With some room, but too little, count is the number of entries written, 3 and not 5. The
    // list is cut in walking order, so it ends with 4.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(few[2].objectID, 4u);
}

TEST_F(NodeTreeWalk, ListingTheObjectsOfAnEvent) {
    TestActor* top = Actor(1);
    Actor(2);
    Actor(3);
    ASSERT_EQ(top->AddChild(2), AU_Success);
    struct ActionCase {
        AuUniqueID id;
        uint32_t typeWord;
        AuUniqueID target;
    };
    // A plain play of 1, a stop of 3 (not listed), a play of 3.
    for (const ActionCase& c :
         {ActionCase{100, 0x4011, 1}, ActionCase{101, 0x1011, 3}, ActionCase{102, 0x4011, 3}}) {
        CAuAction* action = CAuAction::Create(c.typeWord, c.id);
        ASSERT_NE(action, nullptr);
        action->SetTarget(c.target);
        held.push_back(action);
    }
    auto* event = AuNew<CAuEvent>(g_DefaultPoolId, 500u);
    event->AddRef();
    held.push_back(event);
    bankgen::BankBytes body;
    // The body holds the event's id, the number of actions, then the id of each action.
    body.U32(500);
    body.U32(3);
    for (uint32_t id : {100u, 101u, 102u}) body.U32(id);
    ASSERT_EQ(event->ReadEvent(body.Data().data(), static_cast<uint32_t>(body.Size())), AU_Success);

    uint32_t count = 0;
    EXPECT_EQ(AuListEventObjects(*event, 0, nullptr, count), AU_PartialSuccess);
    // The first play gives 1 and its child 2, the second gives 3. Listing the stop as well would
    // make it 4.
    EXPECT_EQ(count, 3u);
    AuObjectInfo infos[3] = {};
    EXPECT_EQ(AuListEventObjects(*event, 3, infos, count), AU_Success);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(infos[0].objectID, 1u);
    EXPECT_EQ(infos[1].objectID, 2u);
    EXPECT_EQ(infos[2].objectID, 3u);
    // Object 3 is a target itself and has no parent here, yet as a later target it is expected at
    // depth 1.
    EXPECT_EQ(infos[2].depth, 1);
}

}  // namespace
