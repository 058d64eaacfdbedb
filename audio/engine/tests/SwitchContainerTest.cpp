// Switch containers: the list of the object's switch or the default list,
// play-first-only, and a continuous container following a switch while its
// play lasts (continue across the switch, or stop and start again with the
// fade-in); the bank item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "NodeFakes.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/objects/SwitchContainer.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

// Checks which children a switch container starts, stops or lets go by turning each of those
// events into a line of text in this shared log. Plays arrive through RecordSwitchPlay, installed
// as the node player, and stops and plays-to-end through SwitchChild. A test sets switches, plays
// the container and compares the log, so the order of events is checked as well as their content.
// TakeLog empties the log, which separates one step from the next. The preparation test at the end
// runs on a started engine instead and counts calls on its children.
std::vector<std::string> g_switchLog;

AURESULT RecordSwitchPlay(CAuAudioNode& node, const AuActionPlayRequest& request) {
    // Only sounds end in the log. Any other node runs its own Play, so the container's real choice
    // of children is what gets tested.
    if (node.NodeType() != AuNodeSound) return node.Play(request);
    g_switchLog.push_back(
        "play " + std::to_string(node.ID()) + " on " + std::to_string(request.gameObject) +
        (request.fadeInMs != 0 ? " fade " + std::to_string(request.fadeInMs) : std::string()));
    return AU_Success;
}

// A sound that logs the stops and plays-to-end that reach it.
class SwitchChild : public TestActor {
public:
    explicit SwitchChild(AuUniqueID id) : TestActor(id, AuNodeSound) {}
    AURESULT ExecuteAction(AuActionRecord& record) override {
        // Other actions are accepted without a trace. Unlike a play, a stop logs its fade even
        // when it is 0, as in "stop 33 on 5 fade 0".
        if (record.kind == AuActionStop) {
            g_switchLog.push_back("stop " + std::to_string(ID()) + " on " +
                                  std::to_string(record.gameObject) + " fade " +
                                  std::to_string(record.transitionTime));
        }
        return AU_Success;
    }
    // Logged under its own word so that a child left to finish can be told from one that was
    // stopped.
    AURESULT PlayToEnd(AuGameObjectID gameObject, AuUniqueID, AuPlayingID) override {
        g_switchLog.push_back("end " + std::to_string(ID()) + " on " + std::to_string(gameObject));
        return AU_Success;
    }
};

constexpr AuUniqueID kSwitchGroup = 70;
constexpr AuUniqueID kGrass = 71;
constexpr AuUniqueID kStone = 72;
constexpr AuUniqueID kWater = 73;  // no list of its own

class SwitchContainer : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        // The player is a global hook, so TearDown has to reset it or it would stay in place for
        // later tests. The log is global too and is emptied here.
        AuSetNodePlayer(&RecordSwitchPlay);
        g_switchLog.clear();
    }
    void TearDown() override {
        AuSetNodePlayer(nullptr);
        NodeServicesTest::TearDown();
    }
    // Grass plays 31 and 32, stone (the default) 32 and 33.
    CAuSwitchContainer* Footsteps(bool continuous) {
        // Child 32 belongs to both lists on purpose: it is the one that can either carry on or
        // restart when the switch moves between grass and stone.
        auto* container = Make<CAuSwitchContainer>(AuUniqueID{10});
        for (AuUniqueID id : {31u, 32u, 33u}) {
            Make<SwitchChild>(id);
            EXPECT_EQ(container->AddChild(id), AU_Success);
        }
        EXPECT_EQ(container->SetSwitchGroup(AuGroupType_Switch, kSwitchGroup), AU_Success);
        container->SetDefaultValue(kStone);
        container->SetContinuous(continuous);
        for (AuUniqueID id : {31u, 32u}) EXPECT_EQ(container->AddToValue(kGrass, id), AU_Success);
        for (AuUniqueID id : {32u, 33u}) EXPECT_EQ(container->AddToValue(kStone, id), AU_Success);
        return container;
    }
    static void SetSwitch(AuUniqueID value, AuGameObjectID object) {
        // A failed ASSERT in a helper leaves only the helper; the calling test records the failure
        // but keeps running.
        ASSERT_EQ(g_pRTPCMgr->SetSwitchInternal(kSwitchGroup, value, object), AU_Success);
    }
    static AuActionPlayRequest Request(AuGameObjectID object) {
        AuActionPlayRequest request;
        request.gameObject = object;
        // A fixed playing id is enough, as the log does not show it.
        request.playingID = 9;
        return request;
    }
    static std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        // Swapping with a new vector returns the events since the last call and leaves the shared
        // log empty.
        log.swap(g_switchLog);
        return log;
    }
};

using Log = std::vector<std::string>;

TEST_F(SwitchContainer, EachObjectPlaysTheListOfItsOwnSwitchOrTheDefault) {
    CAuSwitchContainer* container = Footsteps(false);
    // Object 5 gets grass and plays 31 and 32. Object 6 has no switch at first and then one
    // without a list, and both cases fall back to stone, the default, with 32 and 33.
    SetSwitch(kGrass, 5);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    EXPECT_EQ(container->Play(Request(6)), AU_Success) << "no switch: the default list";
    SetSwitch(kWater, 6);
    EXPECT_EQ(container->Play(Request(6)), AU_Success) << "a value without a list";
    EXPECT_EQ(TakeLog(), (Log{"play 31 on 5", "play 32 on 5", "play 32 on 6", "play 33 on 6",
                              "play 32 on 6", "play 33 on 6"}));
    EXPECT_EQ(container->NumActivePlays(), 0u) << "step mode remembers nothing";

    auto* empty = Make<CAuSwitchContainer>(AuUniqueID{11});
    // This container has neither lists nor a default to fall back on, so Play has nothing to start
    // and fails.
    EXPECT_EQ(empty->Play(Request(5)), AU_Fail) << "no list at all";
}

TEST_F(SwitchContainer, PlayFirstOnlyChildrenWaitForAnotherValue) {
    CAuSwitchContainer* container = Footsteps(false);
    // The fields are the child's id, its flags, its fade-out and its fade-in in milliseconds. Here
    // only the first flag matters.
    ASSERT_EQ(container->SetChildSettings({31, CAuSwitchContainer::kPlayFirstOnly, 0, 0}),
              AU_Success);
    SetSwitch(kGrass, 5);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    SetSwitch(kStone, 5);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    // Leaving grass and coming back is what lets 31 play again; repeating a play under the same
    // value does not.
    SetSwitch(kGrass, 5);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    // Object 6 has no switch, so this plays the default list, 32 and 33.
    EXPECT_EQ(container->Play(Request(6)), AU_Success) << "another object counts its own plays";
    EXPECT_EQ(TakeLog(), (Log{"play 31 on 5", "play 32 on 5",  // first play of grass
                              "play 32 on 5",                  // again: 31 waits
                              "play 32 on 5", "play 33 on 5",  // stone
                              "play 31 on 5", "play 32 on 5",  // grass anew
                              "play 32 on 6", "play 33 on 6"}));
}

TEST_F(SwitchContainer, ARequestForOneChildStartsOnlyTheFirstThatPlays) {
    CAuSwitchContainer* container = Footsteps(false);
    constexpr AuUniqueID kMud = 74;
    // 99 is not loaded: it starts nothing, so 33 is the one.
    for (AuUniqueID id : {99u, 33u, 31u}) ASSERT_EQ(container->AddToValue(kMud, id), AU_Success);
    ASSERT_EQ(container->SetChildSettings({31, CAuSwitchContainer::kPlayFirstOnly, 0, 0}),
              AU_Success);
    AuActionPlayRequest one = Request(5);
    // With this flag the container goes down the list and ends at the first child that actually
    // starts. Under grass that is 31, then 32 once 31 has had its play. Under mud, 99 fails to
    // start, 33 is taken and 31 is never reached.
    one.playOneChild = true;
    SetSwitch(kGrass, 5);
    EXPECT_EQ(container->Play(one), AU_Success);
    EXPECT_EQ(container->Play(one), AU_Success) << "31 waits for another value: 32 is the one";
    SetSwitch(kMud, 5);
    EXPECT_EQ(container->Play(one), AU_Success);
    EXPECT_EQ(container->Play(Request(6)), AU_Success) << "without the flag the whole list";
    EXPECT_EQ(TakeLog(), (Log{"play 31 on 5", "play 32 on 5", "play 33 on 5", "play 32 on 6",
                              "play 33 on 6"}));
}

TEST_F(SwitchContainer, AContinuousPlayOfTheDefaultListStopsItAtTheFirstSwitch) {
    CAuSwitchContainer* container = Footsteps(true);
    // Flag value 1 makes a child stop when the switch leaves its list, here with a fade-out of 20.
    for (AuUniqueID child : {31u, 32u, 33u})
        ASSERT_EQ(container->SetChildSettings({child, 1, 20, 0}), AU_Success);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);  // no switch yet: stone's list
    // The starts were checked elsewhere; clearing the log leaves only what the switch causes.
    TakeLog();
    SetSwitch(kGrass, 5);
    // The play was remembered under the default value, so the first real switch counts as a
    // change. 32 is in both lists but lacks the continue flag, so it stops and starts again. All
    // stops come before the starts.
    EXPECT_EQ(TakeLog(), (Log{"stop 32 on 5 fade 20", "stop 33 on 5 fade 20", "play 31 on 5",
                              "play 32 on 5"}));
    // Setting the value that is already current is no change, so nothing restarts.
    SetSwitch(kGrass, 5);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SwitchContainer, AContinuousPlayFollowsTheSwitchOfItsObject) {
    CAuSwitchContainer* container = Footsteps(true);
    // 32 is in both lists and goes on; 31 stops with its fade-out, 33
    // starts with its fade-in.
    ASSERT_EQ(container->SetChildSettings({31, 1, /*fadeOutMs*/ 200, /*fadeInMs*/ 0}), AU_Success);
    // The flags add up: this child stops like the others unless the new list holds it too, in
    // which case it plays on untouched.
    ASSERT_EQ(
        container->SetChildSettings({32, 1 | CAuSwitchContainer::kContinueAcrossSwitch, 0, 0}),
        AU_Success);
    ASSERT_EQ(container->SetChildSettings({33, 1, 0, 150}), AU_Success);
    SetSwitch(kGrass, 5);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    // A continuous container remembers its play, which is how it knows what to stop and start on a
    // switch.
    EXPECT_EQ(container->NumActivePlays(), 1u);
    TakeLog();

    SetSwitch(kStone, 6);  // another object's switch moves nothing here
    EXPECT_TRUE(TakeLog().empty());
    SetSwitch(kStone, 5);
    // 32 is missing from the log because it simply goes on.
    EXPECT_EQ(TakeLog(), (Log{"stop 31 on 5 fade 200", "play 33 on 5 fade 150"}));

    // Without continuing across the switch, 32 stops and starts again.
    ASSERT_EQ(container->SetChildSettings({32, 1, 50, 75}), AU_Success);
    SetSwitch(kGrass, 5);
    // 33 stops with fade 0 because its 150 is a fade-in and its fade-out is 0. 32 now uses both of
    // its times: 50 on the way out and 75 on the way in.
    EXPECT_EQ(TakeLog(), (Log{"stop 32 on 5 fade 50", "stop 33 on 5 fade 0", "play 31 on 5",
                              "play 32 on 5 fade 75"}));

    // A child set to play to its end is let go instead of stopped.
    ASSERT_EQ(container->SetChildSettings({31, 0, 0, 0}), AU_Success);
    SetSwitch(kStone, 5);
    const Log log = TakeLog();
    // Guards the index on the next check, which would be out of range for an empty log.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "end 31 on 5");

    // A stop of the object ends the remembered play: switches move nothing.
    AuActionRecord stop;
    stop.kind = AuActionStop;
    stop.gameObject = 5;
    // The stop goes to the container itself, which both handles it and forgets the play of object
    // 5.
    EXPECT_EQ(container->ExecuteAction(stop), AU_Success);
    EXPECT_EQ(container->NumActivePlays(), 0u);
    TakeLog();
    SetSwitch(kGrass, 5);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SwitchContainer, AStepContainerIgnoresSwitchesDuringItsPlay) {
    CAuSwitchContainer* container = Footsteps(false);
    SetSwitch(kGrass, 5);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    TakeLog();
    // The play was forgotten as soon as its children started, so there is nothing left for this
    // switch to act on.
    SetSwitch(kStone, 5);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SwitchContainer, AStateGroupContainerPlaysTheCurrentStatesList) {
    auto* container = Make<CAuSwitchContainer>(AuUniqueID{10});
    for (AuUniqueID id : {31u, 32u}) {
        Make<SwitchChild>(id);
        ASSERT_EQ(container->AddChild(id), AU_Success);
    }
    // A state is shared by all objects, unlike a switch, so the lists are chosen by the group's
    // current state whichever object plays.
    ASSERT_EQ(container->SetSwitchGroup(AuGroupType_State, kGroup), AU_Success);
    ASSERT_EQ(container->AddToValue(kGrass, 31), AU_Success);
    ASSERT_EQ(container->AddToValue(kStone, 32), AU_Success);
    container->SetContinuous(true);
    SetState(kStone);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    EXPECT_EQ(container->Play(Request(6)), AU_Success);
    TakeLog();
    // A state changes for every object: each remembered play follows it.
    g_pStateMgr->ApplyStateChange(kGroup, kGrass, true, false);
    // One state change moves both remembered plays, in the order they were started. The children
    // have no settings here, so the old one is let go to its end and not stopped.
    EXPECT_EQ(TakeLog(), (Log{"end 32 on 5", "play 31 on 5", "end 32 on 6", "play 31 on 6"}));
    // Only the two known group types are accepted; 7 is neither.
    EXPECT_EQ(container->SetSwitchGroup(7, kGroup), AU_InvalidParameter);
}

TEST_F(SwitchContainer, TheBankItemReadsBackAndRefusesBadLists) {
    for (AuUniqueID id : {31u, 32u}) Make<SwitchChild>(id);
    bankgen::BankBytes block;
    bankgen::AppendActorNodeBase(block, bankgen::ActorNodeBase{}, false);
    bankgen::SwitchDescription description;
    description.id = 10;
    description.nodeBlock = block.Take();
    description.groupId = kSwitchGroup;
    description.defaultValue = kStone;
    description.children = {31, 32};
    description.values = {{kGrass, {31}}, {kStone, {32}}};
    description.settings = {{31, true, false, 1, 100, 200}};
    auto read = [&](const bankgen::SwitchDescription& item, size_t cut, AuUniqueID id) {
        bankgen::Item written = bankgen::SwitchContainerItem(item);
        // The description's body comes without the leading id, so the four bytes of 10, lowest
        // byte first, are put in front of it.
        std::vector<uint8_t> body{10, 0, 0, 0};
        body.insert(body.end(), written.body.begin(), written.body.end());
        auto* container = Make<CAuSwitchContainer>(id);
        // A cut of 0 stands for the whole item. Any other value makes the cursor end early while
        // the bytes themselves stay complete.
        AuItemCursor cursor(body.data(), static_cast<uint32_t>(cut != 0 ? cut : body.size()));
        const AURESULT result = container->SetInitialValues(cursor);
        return std::make_pair(result, container);
    };
    auto [result, container] = read(description, 0, 10);
    ASSERT_EQ(result, AU_Success);
    EXPECT_EQ(container->ChildCount(), 2u);
    EXPECT_EQ(container->Play(Request(5)), AU_Success);
    // Object 5 has no switch, so playing 32 shows that the default value and the lists were read
    // back.
    EXPECT_EQ(TakeLog(), (Log{"play 32 on 5"}));
    // The following reads attach the same children, 31 and 32, to other containers, so this one
    // lets go of them first.
    container->RemoveAllChildren();

    struct Row {
        const char* name;
        bankgen::SwitchDescription item;
        AURESULT expected;
    };
    // Each bad item is a copy of the good one with a single field changed, so the expected error
    // can only come from that field.
    bankgen::SwitchDescription twice = description;
    twice.values = {{kGrass, {31, 31}}};
    bankgen::SwitchDescription zero = description;
    zero.values = {{kGrass, {0}}};
    bankgen::SwitchDescription badType = description;
    badType.groupType = 7;
    const Row rows[] = {{"a child twice in a list", twice, AU_DuplicateSwitchValue},
                        {"child 0", zero, AU_InvalidParameter},
                        {"an unknown group type", badType, AU_InvalidParameter}};
    // Raised before each use, so every container below gets an id of its own, from 21 on.
    AuUniqueID id = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [rowResult, rowContainer] = read(row.item, 0, ++id);
        EXPECT_EQ(rowResult, row.expected);
        rowContainer->RemoveAllChildren();
    }
    const size_t size = bankgen::SwitchContainerItem(description).body.size() + 4;
    // Starts at 4, just behind the id, because 0 would mean no cut. Steps of 6 end the item at
    // many different fields without trying every length.
    for (size_t cut = 4; cut < size; cut += 6) {
        SCOPED_TRACE("size " + std::to_string(cut));
        auto [cutResult, cutContainer] = read(description, cut, ++id);
        EXPECT_EQ(cutResult, AU_BankReadShort);
        // Children may already have been attached before the data ran out, so a failed read needs
        // the same clean-up as a good one.
        cutContainer->RemoveAllChildren();
    }
}

// With game-sync preparation the children of prepared values are prepared,
// and follow the values that become prepared or not while the container is.
class SwitchChildPreparation : public EngineTest {};

// Keeps the balance of prepare and unprepare calls: 0 means not prepared, 2 would reveal a child
// prepared twice and a negative value a release without a preparation.
class PreparedChild : public TestActor {
public:
    explicit PreparedChild(AuUniqueID id) : TestActor(id, AuNodeSound) {}
    AURESULT PrepareData() override {
        ++prepared;
        return AU_Success;
    }
    void UnPrepareData() override { --prepared; }
    int prepared = 0;
};

TEST_F(SwitchChildPreparation, ChildrenOfPreparedValuesArePrepared) {
    // Has to be set before Start, which takes the settings.
    settings.gameSyncPreparation = true;
    ASSERT_EQ(Start(), AU_Success);
    // The engine is running, so the global lock is held for all direct work on its nodes, up to
    // the final releases.
    tov::ScopedLock guard(AuGlobalLock());
    std::vector<PreparedChild*> children;
    auto* container = AuNew<CAuSwitchContainer>(g_DefaultPoolId, AuUniqueID{10});
    container->AddRef();
    g_pIndex->Insert(container);
    for (AuUniqueID id : {31u, 32u, 33u}) {
        auto* child = AuNew<PreparedChild>(g_DefaultPoolId, id);
        // The test keeps a reference of its own to each child, so the counters can still be read
        // after the container has let the children go.
        child->AddRef();
        g_pIndex->Insert(child);
        children.push_back(child);
        ASSERT_EQ(container->AddChild(id), AU_Success);
    }
    ASSERT_EQ(container->SetSwitchGroup(AuGroupType_Switch, kSwitchGroup), AU_Success);
    ASSERT_EQ(container->AddToValue(kGrass, 31), AU_Success);
    ASSERT_EQ(container->AddToValue(kGrass, 32), AU_Success);
    ASSERT_EQ(container->AddToValue(kStone, 33), AU_Success);
    auto counts = [&] {
        return std::vector<int>{children[0]->prepared, children[1]->prepared,
                                children[2]->prepared};
    };

    // Grass is prepared before the container is, so preparing the container reaches 31 and 32 but
    // not stone's 33.
    ASSERT_EQ(g_pStateMgr->PrepareGameSync(AuGroupType_Switch, kSwitchGroup, kGrass, true),
              AU_Success);
    EXPECT_EQ(container->PrepareData(), AU_Success);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(container->PrepareData(), AU_Success);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 0})) << "a second preparation only counts";
    // The container is already prepared, so a value that becomes prepared now brings in its child
    // at once: 33 goes from 0 to 1.
    ASSERT_EQ(g_pStateMgr->PrepareGameSync(AuGroupType_Switch, kSwitchGroup, kStone, true),
              AU_Success);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
    ASSERT_EQ(g_pStateMgr->PrepareGameSync(AuGroupType_Switch, kSwitchGroup, kGrass, false),
              AU_Success);
    // Each child drops by one only, although the container was prepared twice: the second
    // preparation was counted on the container and never passed on.
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 1}));
    container->UnPrepareData();
    // The first of two releases only lowers the container's count. The children follow at the
    // second, when 33, the one still prepared, returns to 0.
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 1}));
    container->UnPrepareData();
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0}));

    // The container is released first, while the test's own references still keep its children
    // alive.
    container->Release();
    for (PreparedChild* child : children) child->Release();
}

}  // namespace
