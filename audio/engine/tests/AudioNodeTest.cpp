// Links, ancestry, counting and listing in the node tree.
#include <gtest/gtest.h>

#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/objects/AudioNode.h"

namespace {

// Set to the fixture's lists while a test runs. Nodes write here from their destructor, so their
// IDs can still be read once they are gone.
std::vector<AuUniqueID>* g_nodesGone = nullptr;
std::vector<AuUniqueID>* g_actedOn = nullptr;

// A node that can be a bus or an actor-mixer and writes down the calls that the tree makes on it:
// pausing of transitions, actions and notifications. From these lists a test sees which nodes a
// walk reached and in what order.
class TestNode : public CAuParentNode {
public:
    TestNode(AuUniqueID id, bool bus) : CAuParentNode(id), m_bus(bus) {}
    ~TestNode() override {
        if (g_nodesGone != nullptr) g_nodesGone->push_back(ID());
    }
    AuNodeType NodeType() const override { return m_bus ? AuNodeBus : AuNodeActorMixer; }
    AURESULT PrepareData() override { return m_prepareResult; }

    bool mixes = false;
    std::vector<int> transitionCalls;  // 1 pause, 0 resume
    std::vector<AuActionKind> actions;
    std::vector<float> notified;
    AURESULT m_prepareResult = AU_Success;

    void PauseTransitions(bool pause) override { transitionCalls.push_back(pause ? 1 : 0); }

protected:
    void NotifyInstances(const AuNotificationRecord& record) override {
        notified.push_back(record.value);
    }
    void ActOnInstances(const AuActionRecord& record) override {
        actions.push_back(record.kind);
        if (g_actedOn != nullptr) g_actedOn->push_back(ID());
    }
    bool IsBusNode() const override { return m_bus; }
    bool MixesItself() const override { return mixes; }
    // A bus takes children through their output-bus link.
    AURESULT AcceptChild(CAuAudioNode* child) override {
        // A bus sets only the child's output bus and leaves its parent alone, so one child can
        // stand under a parent and a bus at once. Nothing is refused on the bus side here;
        // AddChild has to catch a child that is already listed.
        if (!m_bus) return CAuParentNode::AcceptChild(child);
        child->SetOutputBus(this);
        return AU_Success;
    }

private:
    bool m_bus;
};

// Holds the one reference each node lives on. Links in the tree and the index add none, so a node
// ends when the fixture lets it go.
class AudioNode : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_nodesGone = &gone;
        g_actedOn = &actedOn;
    }
    void TearDown() override {
        for (TestNode* node : nodes) {
            if (node != nullptr) node->Release();
        }
        // Nodes go before the index, since the last release takes a node out of it. The global
        // lists are cleared only after that, because the destructors still write to them.
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        g_nodesGone = nullptr;
        g_actedOn = nullptr;
        DefaultPoolTest::TearDown();
    }
    // One reference, kept by the fixture as a bank would keep it.
    TestNode* Make(AuUniqueID id, bool bus = false) {
        TestNode* node = AuNew<TestNode>(g_DefaultPoolId, id, bus);
        node->AddRef();
        g_pIndex->Insert(node);
        nodes.push_back(node);
        return node;
    }
    void Drop(TestNode* node) {
        for (TestNode*& held : nodes) {
            // The slot is emptied but kept, so TearDown does not release the node again and
            // positions such as nodes[5] stay right.
            if (held == node) held = nullptr;
        }
        node->Release();
    }
    std::vector<TestNode*> nodes;
    std::vector<AuUniqueID> gone;
    std::vector<AuUniqueID> actedOn;
};

TEST_F(AudioNode, LastReleaseUnlinksFromParentBusAndIndexOnce) {
    TestNode* parent = Make(10);
    TestNode* bus = Make(20, true);
    TestNode* child = Make(30);
    ASSERT_EQ(parent->AddChild(30), AU_Success);
    ASSERT_EQ(bus->AddChild(30), AU_Success);
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(child->OutputBus(), bus);
    // Neither the parent, the bus nor the index holds a reference; otherwise Drop would not end
    // the child.
    EXPECT_EQ(child->RefCount(), 1u);

    Drop(child);
    EXPECT_EQ(gone, std::vector<AuUniqueID>{30});
    EXPECT_EQ(parent->ChildCount(), 0u);
    EXPECT_EQ(bus->ChildCount(), 0u);
    EXPECT_EQ(g_pIndex->Count(AuIdxAudioNode), 2u);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, 30), nullptr);
}

TEST_F(AudioNode, AddChildRefusals) {
    TestNode* parent = Make(1);
    TestNode* other = Make(2);
    Make(3);
    ASSERT_EQ(other->AddChild(3), AU_Success);
    struct Case {
        AuUniqueID child;
        AURESULT expected;
    };
    for (const Case& c :
         {Case{0, AU_InvalidID}, Case{99, AU_IDNotFound}, Case{1, AU_CannotAddItselfAsAChild},
          Case{3, AU_ChildAlreadyHasAParent}}) {
        EXPECT_EQ(parent->AddChild(c.child), c.expected) << c.child;
    }
    EXPECT_EQ(parent->ChildCount(), 0u);
    // A bus that takes any child still lists each once: a second entry would
    // outlive the child, which unlinks itself once.
    TestNode* bus = Make(4, true);
    ASSERT_EQ(bus->AddChild(3), AU_Success);
    EXPECT_EQ(bus->AddChild(3), AU_AlreadyConnected);
    EXPECT_EQ(bus->ChildCount(), 1u);
    // An add must give back whatever reference it takes, whether it succeeds or is refused, so
    // only the fixture's is left.
    for (TestNode* node : nodes) EXPECT_EQ(node->RefCount(), 1u) << node->ID();
}

TEST_F(AudioNode, AncestryTests) {
    // grand (holds its limit) <- mid <- leaf; leaf -> busA -> busB (holds limit) -> busC
    TestNode* grand = Make(1);
    TestNode* mid = Make(2);
    TestNode* leaf = Make(3);
    TestNode* busA = Make(10, true);
    TestNode* busB = Make(11, true);
    Make(12, true);
    ASSERT_EQ(grand->AddChild(2), AU_Success);
    ASSERT_EQ(mid->AddChild(3), AU_Success);
    ASSERT_EQ(busA->AddChild(3), AU_Success);
    ASSERT_EQ(busB->AddChild(10), AU_Success);
    // nodes[5] is bus 12, the sixth node made, which has no variable of its own.
    ASSERT_EQ(nodes[5]->AddChild(11), AU_Success);
    // IsUnder climbs from the leaf no further than the node with this flag, which still counts. So
    // mid (2) and bus 11 are found, but grand (1) and bus 12 beyond them are not, while
    // IsNodeOrAncestor goes on to the top and finds them.
    busB->SetLimitFlags(AuLimitHeldHere);
    mid->SetLimitFlags(AuLimitHeldHere);

    struct Case {
        AuUniqueID id;
        bool under;
        bool nodeOrAncestor;
    };
    // ID 0 is true for IsUnder yet false for IsNodeOrAncestor; 77, which no node has, is false for
    // both.
    for (const Case& c : {Case{0, true, false}, Case{3, true, true}, Case{2, true, true},
                          Case{1, false, true}, Case{10, true, true}, Case{11, true, true},
                          Case{12, false, true}, Case{77, false, false}}) {
        EXPECT_EQ(leaf->IsUnder(c.id), c.under) << c.id;
        EXPECT_EQ(leaf->IsNodeOrAncestor(c.id), c.nodeOrAncestor) << c.id;
    }
    (void)busA;
}

TEST_F(AudioNode, ExceptionListNamingTheGrandparentCoversTheNode) {
    TestNode* grand = Make(1);
    TestNode* mid = Make(2);
    TestNode* leaf = Make(3);
    ASSERT_EQ(grand->AddChild(2), AU_Success);
    ASSERT_EQ(mid->AddChild(3), AU_Success);
    const AuUniqueID listed[] = {7, 1};
    EXPECT_TRUE(leaf->AncestorIsExcepted(listed, 2));
    // The node's own ID does not count: only nodes above it are looked at.
    const AuUniqueID self[] = {3};
    EXPECT_FALSE(leaf->AncestorIsExcepted(self, 1));
}

TEST_F(AudioNode, ActionsReachChildrenLastFirstAndSkipListedOnes) {
    TestNode* bus = Make(1, true);
    Make(2);
    TestNode* second = Make(3);
    Make(4);
    ASSERT_EQ(bus->AddChild(2), AU_Success);
    ASSERT_EQ(bus->AddChild(3), AU_Success);
    ASSERT_EQ(second->AddChild(4), AU_Success);

    EXPECT_EQ(bus->StopNode(AU_INVALID_GAME_OBJECT, 0, 0, 0), AU_Success);
    // The bus acts first, then its children from the last added: 3, then 4 below it, and 2 at the
    // end.
    EXPECT_EQ(actedOn, (std::vector<AuUniqueID>{1, 3, 4, 2}));

    actedOn.clear();
    const AuUniqueID listed[] = {3};
    AuActionRecord record;
    record.exceptions = listed;
    record.exceptionCount = 1;
    EXPECT_EQ(bus->ExecuteActionExcept(record), AU_Success);
    EXPECT_TRUE(record.handled);
    // Listing 3 leaves out its whole branch, so 4 is not reached although it is not listed.
    EXPECT_EQ(actedOn, (std::vector<AuUniqueID>{1, 2}));

    // A node whose ancestor is listed is not touched at all.
    actedOn.clear();
    const AuUniqueID ancestor[] = {3};
    AuActionRecord checked;
    checked.exceptions = ancestor;
    checked.exceptionCount = 1;
    // nodes[3] is node 4, whose parent is the listed 3. The checked call looks upwards before it
    // acts, so `handled` stays false and no node acts.
    EXPECT_EQ(nodes[3]->ExecuteActionExceptChecked(checked), AU_Success);
    EXPECT_FALSE(checked.handled);
    EXPECT_TRUE(actedOn.empty());
}

TEST_F(AudioNode, BusPausesItsStateTransitionsOnlyWhenTheActionAsks) {
    TestNode* bus = Make(1, true);
    EXPECT_EQ(bus->PauseNode(AU_INVALID_GAME_OBJECT, 0, 0, 0), AU_Success);
    EXPECT_TRUE(bus->transitionCalls.empty());
    for (AuActionKind kind : {AuActionPause, AuActionResume, AuActionStop}) {
        AuActionRecord record;
        record.kind = kind;
        record.alsoStateTransitions = true;
        bus->ExecuteAction(record);
    }
    // Pause gives 1, and both resume and stop give 0, so stopping a bus lets its transitions run
    // again.
    EXPECT_EQ(bus->transitionCalls, (std::vector<int>{1, 0, 0}));
    // The first pause is PauseNode's; the other three come from the loop, so the flag adds to the
    // action and does not replace it.
    EXPECT_EQ(bus->actions, (std::vector<AuActionKind>{AuActionPause, AuActionPause, AuActionResume,
                                                       AuActionStop}));
}

TEST_F(AudioNode, BusNotificationsReachOnlyActiveChildrenThatFollowTheBus) {
    TestNode* bus = Make(1, true);
    TestNode* follows = Make(2);
    TestNode* overrides = Make(3);
    TestNode* idle = Make(4);
    for (AuUniqueID id : {2u, 3u, 4u}) ASSERT_EQ(bus->AddChild(id), AU_Success);
    overrides->SetLimitFlags(overrides->LimitFlags() | AuLimitOverridePriority);
    // The count is what makes a node active. Node 4 gets none, so the priority below passes it by.
    ASSERT_EQ(follows->IncrementActivityCount(0), AU_Success);
    ASSERT_EQ(overrides->IncrementActivityCount(0), AU_Success);

    bus->NotifyPriority(70.0f, AU_INVALID_GAME_OBJECT, nullptr);
    EXPECT_EQ(follows->notified, std::vector<float>{70.0f});
    EXPECT_TRUE(overrides->notified.empty());
    EXPECT_TRUE(idle->notified.empty());

    // A change of the bus's own parameter reaches every child.
    bus->NotifyParamDelta(0, -3.0f, AU_INVALID_GAME_OBJECT, nullptr);
    EXPECT_EQ(overrides->notified, std::vector<float>{-3.0f});
    EXPECT_EQ(idle->notified, std::vector<float>{-3.0f});
    follows->DecrementActivityCount(0);
    overrides->DecrementActivityCount(0);
}

TEST_F(AudioNode, MixingAndLimitingWalks) {
    TestNode* parent = Make(1);
    TestNode* child = Make(2);
    TestNode* bus = Make(10, true);
    TestNode* master = Make(11, true);
    ASSERT_EQ(parent->AddChild(2), AU_Success);
    EXPECT_EQ(child->GetMixingBus(), nullptr);
    // The child has no bus of its own yet, so the walk reaches the master through its parent, node
    // 1.
    ASSERT_EQ(master->AddChild(1), AU_Success);
    ASSERT_EQ(master->AddChild(10), AU_Success);
    EXPECT_EQ(child->GetMixingBus(), nullptr);  // a master without effects passes it on
    master->mixes = true;
    EXPECT_EQ(child->GetMixingBus(), master);
    ASSERT_EQ(bus->AddChild(2), AU_Success);
    bus->mixes = true;
    // The child's own bus comes before the one its parent leads to, although the master mixes too.
    EXPECT_EQ(child->GetMixingBus(), bus);

    EXPECT_EQ(child->GetLimitingNode(), nullptr);
    master->SetLimitFlags(AuLimitHeldHere);
    EXPECT_EQ(child->GetLimitingNode(), master);
}

TEST_F(AudioNode, PlayCountsTravelUpToTheLimitAndTheBus) {
    // root (no parent, limit bit clear, per object) <- leaf -> bus
    TestNode* root = Make(1);
    TestNode* leaf = Make(2);
    TestNode* bus = Make(10, true);
    ASSERT_EQ(root->AddChild(2), AU_Success);
    ASSERT_EQ(bus->AddChild(2), AU_Success);
    // With the flags cleared the limit counts per object, and it falls to the root, which has no
    // parent to pass it to.
    root->SetLimitFlags(0);
    leaf->SetLimitFlags(0);

    AuCountingRecord record;
    record.gameObject = 42;
    record.propagation = AuCountOutputBus;
    ASSERT_EQ(leaf->IncrementPlayCount(record), AU_Success);
    EXPECT_TRUE(record.handled);
    ASSERT_NE(root->Activity(), nullptr);
    EXPECT_EQ(root->Activity()->playCount, 1u);
    ASSERT_EQ(root->Activity()->perObject.Length(), 1u);
    EXPECT_EQ(root->Activity()->perObject[0].gameObject, 42u);
    EXPECT_EQ(leaf->Activity()->playCount, 1u);
    // The leaf counts the play but not the object, since the limit is not held there.
    EXPECT_EQ(leaf->Activity()->perObject.Length(), 0u);
    // The bus chain has no parent, so the bus holds its own limit (global).
    ASSERT_NE(bus->Activity(), nullptr);
    EXPECT_EQ(bus->Activity()->limitedCount, 1u);

    // A fresh record, because `handled` is now set in the first. Object and propagation are the
    // same, so the walk takes back what the increment added on all three nodes.
    AuCountingRecord ending;
    ending.gameObject = 42;
    ending.propagation = AuCountOutputBus;
    leaf->DecrementPlayCount(ending);
    EXPECT_EQ(root->Activity(), nullptr);
    EXPECT_EQ(leaf->Activity(), nullptr);
    EXPECT_EQ(bus->Activity(), nullptr);
}

TEST_F(AudioNode, ActivityCountsReachTheBusOnlyWhenAsked) {
    TestNode* root = Make(1);
    TestNode* leaf = Make(2);
    TestNode* bus = Make(10, true);
    ASSERT_EQ(root->AddChild(2), AU_Success);
    ASSERT_EQ(bus->AddChild(2), AU_Success);
    ASSERT_EQ(leaf->IncrementActivityCount(0), AU_Success);
    EXPECT_EQ(bus->Activity(), nullptr);
    EXPECT_EQ(root->Activity()->activityCount, 1u);
    // The first count, without the flag, went up the parent chain alone; this one also reaches the
    // bus, and brings the root to 2.
    ASSERT_EQ(leaf->IncrementActivityCount(AuCountOutputBus), AU_Success);
    EXPECT_EQ(bus->Activity()->activityCount, 1u);
    EXPECT_EQ(root->Activity()->activityCount, 2u);
    leaf->DecrementActivityCount(AuCountOutputBus);
    leaf->DecrementActivityCount(0);
    EXPECT_EQ(bus->Activity(), nullptr);
    EXPECT_EQ(root->Activity(), nullptr);
}

TEST_F(AudioNode, CountResultsCombine) {
    // A result that is neither success nor AU_Fail. It replaces success, but AU_Fail wins over it
    // from either side, and a later success does not wipe out an earlier failure.
    constexpr auto kVirtual = static_cast<AURESULT>(80);
    struct Case {
        AURESULT current, step, expected;
    };
    for (const Case& c : {Case{AU_Success, AU_Success, AU_Success},
                          Case{AU_Success, kVirtual, kVirtual}, Case{AU_Fail, kVirtual, AU_Fail},
                          Case{kVirtual, AU_Fail, AU_Fail}, Case{AU_Fail, AU_Success, AU_Fail}}) {
        EXPECT_EQ(AuCombineCountResult(c.current, c.step), c.expected);
    }
}

TEST_F(AudioNode, ListingCountsOrStopsAtCapacity) {
    TestNode* root = Make(1);
    TestNode* a = Make(2);
    Make(3);
    Make(4);
    ASSERT_EQ(root->AddChild(2), AU_Success);
    ASSERT_EQ(root->AddChild(3), AU_Success);
    ASSERT_EQ(a->AddChild(4), AU_Success);

    uint32_t count = 0;
    // With no room and no array the call only counts: three nodes lie below the root, and
    // AU_PartialSuccess says that they were not written.
    EXPECT_EQ(root->GetChildren(0, nullptr, count, 1), AU_PartialSuccess);
    EXPECT_EQ(count, 3u);

    AuObjectInfo infos[3] = {};
    count = 0;
    EXPECT_EQ(root->GetChildren(3, infos, count, 1), AU_Success);
    ASSERT_EQ(count, 3u);
    // Children are listed in the order added, each followed at once by its own: 2, then 4 below
    // it, then 3. The last argument is the depth of the first level, so 4 has depth 2.
    EXPECT_EQ(infos[0].objectID, 2u);
    EXPECT_EQ(infos[1].objectID, 4u);
    EXPECT_EQ(infos[1].parentID, 2u);
    EXPECT_EQ(infos[1].depth, 2);
    EXPECT_EQ(infos[2].objectID, 3u);

    AuObjectInfo two[2] = {};
    count = 0;
    root->GetChildren(2, two, count, 1);
    EXPECT_EQ(count, 2u);
}

TEST_F(AudioNode, PreparationKeepsAReferenceUntilUnprepared) {
    TestNode* node = Make(5);
    EXPECT_EQ(AuPrepareNode(6), AU_Fail);
    EXPECT_EQ(AuUnPrepareNode(6), AU_Fail);
    ASSERT_EQ(AuPrepareNode(5), AU_Success);
    // One reference is the fixture's, the other keeps the prepared node alive until
    // AuUnPrepareNode gives it back.
    EXPECT_EQ(node->RefCount(), 2u);
    EXPECT_EQ(AuUnPrepareNode(5), AU_Success);
    EXPECT_EQ(node->RefCount(), 1u);
    node->m_prepareResult = AU_InsufficientMemory;
    EXPECT_EQ(AuPrepareNode(5), AU_InsufficientMemory);
    // A failed preparation keeps no reference, so there is nothing to unprepare after it.
    EXPECT_EQ(node->RefCount(), 1u);
}

TEST_F(AudioNode, MasterBusIsHandedOutWithAReference) {
    EXPECT_EQ(AuGetMasterBusAndAddRef(), nullptr);
    TestNode* master = Make(1, true);
    AuSetMasterBus(master);
    EXPECT_EQ(AuGetMasterBusAndAddRef(), master);
    // AuSetMasterBus takes no reference: the two are the fixture's and the one just handed out,
    // which the caller has to release.
    EXPECT_EQ(master->RefCount(), 2u);
    master->Release();
    // Cleared while the node still lives, as the master pointer holds no reference and would
    // outlast it.
    AuSetMasterBus(nullptr);
    EXPECT_EQ(AuGetMasterBusAndAddRef(), nullptr);
}

}  // namespace
