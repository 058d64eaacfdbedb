// The actions the engine makes for itself: a bus's ducking release, which
// outlives stops and pauses and reaches only buses, and play-and-continue,
// which plays the next child continuously and, when its target is stopped,
// moves on through its follow-on list before giving up.
#include <gtest/gtest.h>

#include <vector>

#include "PendingTestSupport.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/objects/Bus.h"
#include "audio/engine/objects/InternalActions.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

std::vector<AuUniqueID> g_recoveredBuses;
std::vector<AuActionPlayRequest> g_continuedPlays;

void RecordRecovery(CAuAudioNode& bus, uint32_t /*ticket*/) {
    g_recoveredBuses.push_back(bus.ID());
}

AURESULT RecordContinuedPlay(CAuAudioNode&, const AuActionPlayRequest& request) {
    g_continuedPlays.push_back(request);
    return AU_Success;
}

// Containers as a follow-on list holds them, each with the children it
// still gives, first to last.
class ScriptedFollowOn final : public IAuFollowOnList {
public:
    struct Item {
        AuUniqueID container;
        std::vector<AuUniqueID> next;
    };
    void AddRef() override { ++references; }
    void Release() override { --references; }
    uint32_t NumItems() const override { return static_cast<uint32_t>(items.size()); }
    bool SelectContinuous(uint32_t index, AuGameObjectID, AuUniqueID& child,
                          uint16_t& position) override {
        Item& item = items[index];
        if (item.next.empty()) return false;
        child = item.next.front();
        item.next.erase(item.next.begin());
        position = static_cast<uint16_t>(child);
        return true;
    }
    void PopItem() override { items.pop_back(); }

    std::vector<Item> items;
    int references = 0;
};

class InternalActionsTest : public PendingActionsTest {
protected:
    void SetUp() override {
        PendingActionsTest::SetUp();
        g_recoveredBuses.clear();
        g_continuedPlays.clear();
        AuSetDuckRecoveryEnd(RecordRecovery);
        AuSetActionHost(&AuEngineActionHost());
        AuSetNodePlayer(RecordContinuedPlay);
    }
    void TearDown() override {
        AuSetNodePlayer(nullptr);
        AuSetActionHost(nullptr);
        AuSetDuckRecoveryEnd(nullptr);
        PendingActionsTest::TearDown();
    }
    uint32_t Waiting() const { return pending.Pending().Count() + pending.Paused().Count(); }
};

TEST_F(InternalActionsTest, ADuckingReleaseOutlivesStopsAndPausesAndEndsTheRecovery) {
    Actor(10, AuNodeBus);
    // 600 samples: two buffers and 88 samples.
    ASSERT_EQ(AuPostDuckingRelease(10, 600, 1), AU_Success);
    pending.StopPendingActions(0, kAll);
    pending.StopPendingActionsOfNode(10);
    pending.PausePendingActions(0, kAll, true);
    pending.StopPendingActionsExcept(kAll, nullptr, 0);
    ASSERT_EQ(pending.Pending().Count(), 1u);
    EXPECT_EQ(pending.Pending().First()->record->sampleOffset, 88u);
    Advance(1);
    EXPECT_TRUE(g_recoveredBuses.empty());
    Advance(1);
    EXPECT_EQ(g_recoveredBuses, (std::vector<AuUniqueID>{10}));
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(InternalActionsTest, ABussRecoveryEndsWhenItsReleaseRuns) {
    AuInstallBusDuckRecovery(true);
    // Bus 2 ducks bus 1 and holds the duck for 10 ms (480 samples) after its
    // last sound.
    CAuBus* music = Make<CAuBus>(1);
    CAuBus* voice = Make<CAuBus>(2);
    bankgen::BusDescription description;
    description.id = 2;
    description.recoveryMs = 10;
    description.ducks = {bankgen::Duck{.targetBusId = 1, .volume = -10.0f}};
    const std::vector<uint8_t> body = bankgen::BusItem(description, false).body;
    AuItemCursor cursor(body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_EQ(voice->SetInitialValues(cursor, false), AU_Success);
    Activate(voice);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::Ducking);
    AuCountingRecord done;
    voice->DecrementPlayCount(done);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckHolding);
    ASSERT_EQ(pending.Pending().Count(), 1u);
    EXPECT_EQ(pending.Pending().First()->record->sampleOffset, 224u);
    Advance(1);
    EXPECT_EQ(voice->GetDuckState(), CAuBus::DuckIdle);
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_FLOAT_EQ(music->DuckOf(2), 0.0f);
    AuInstallBusDuckRecovery(false);
}

TEST_F(InternalActionsTest, ADuckingReleaseReachesOnlyABusThatIsStillThere) {
    Actor(11);
    CAuActionDuckingRelease* notABus = CAuActionDuckingRelease::Create(11, 0, 1);
    CAuActionDuckingRelease* gone = CAuActionDuckingRelease::Create(12, 0, 1);
    ASSERT_NE(notABus, nullptr);
    ASSERT_NE(gone, nullptr);
    AuActionContext context;
    EXPECT_EQ(notABus->Execute(context), AU_Fail);
    EXPECT_EQ(gone->Execute(context), AU_IDNotFound);
    EXPECT_TRUE(g_recoveredBuses.empty());
    notABus->Release();
    gone->Release();
    // Banks never make the engine's own kinds.
    EXPECT_EQ(CAuAction::Create(AuPendingDuckingReleaseType, 90), nullptr);
    EXPECT_EQ(CAuAction::Create(AuPendingPlayAndContinueType, 91), nullptr);
}

TEST_F(InternalActionsTest, PlayAndContinuePlaysTheChildContinuouslyAndLetsGoOfIt) {
    TestActor* container = Actor(1);
    TestActor* child = Actor(2);
    ASSERT_EQ(container->AddChild(2), AU_Success);
    ScriptedFollowOn list;
    AuPlayHistory history;
    history.depth = 1;
    history.continuous = 1;
    history.positions[0] = 7;
    AuPlayAndContinueParams params;
    params.container = container;
    params.node = child;
    params.gameObject = 5;
    params.history = &history;
    params.followOn = &list;
    params.delaySamples = 300;
    const uint32_t childRefs = child->RefCount();
    CAuActionPlayAndContinue* action = CAuActionPlayAndContinue::Create(params);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(child->RefCount(), childRefs + 1);
    EXPECT_EQ(list.references, 1);
    pending.ScheduleAction(AuPendingAction::Create(action, 5, 0, nullptr, nullptr));
    action->Release();
    Advance(1);
    ASSERT_EQ(g_continuedPlays.size(), 1u);
    const AuActionPlayRequest& request = g_continuedPlays[0];
    EXPECT_TRUE(request.continuous);
    EXPECT_EQ(request.gameObject, 5u);
    EXPECT_EQ(request.followOn, &list);
    ASSERT_NE(request.history, nullptr);
    EXPECT_EQ(request.history->positions[0], 7);
    EXPECT_EQ(request.sampleOffset, 44u);
    // The action is gone with its record, and everything it held with it.
    EXPECT_EQ(child->RefCount(), childRefs);
    EXPECT_EQ(list.references, 0);
}

TEST_F(InternalActionsTest, AStoppedTargetMovesThePlayOnThroughItsFollowOnList) {
    // Outer container 4 plays 5 after container 1, whose children are 2 and 3.
    TestActor* inner = Actor(1);
    TestActor* playing = Actor(2);
    Actor(3);
    TestActor* outer = Actor(4);
    Actor(5);
    ASSERT_EQ(inner->AddChild(2), AU_Success);
    ASSERT_EQ(inner->AddChild(3), AU_Success);
    ASSERT_EQ(outer->AddChild(1), AU_Success);
    ASSERT_EQ(outer->AddChild(5), AU_Success);
    ScriptedFollowOn list;
    list.items = {{4, {5}}, {1, {3}}};
    AuPlayHistory history;
    history.depth = 2;
    history.continuous = 0x3;
    AuPlayAndContinueParams params;
    params.node = playing;
    params.gameObject = 5;
    params.history = &history;
    params.followOn = &list;
    params.delaySamples = 1024;
    CAuActionPlayAndContinue* action = CAuActionPlayAndContinue::Create(params);
    ASSERT_NE(action, nullptr);
    pending.ScheduleAction(AuPendingAction::Create(action, 5, 0, nullptr, nullptr));
    action->Release();

    // Another object's stop, or one of a node elsewhere, leaves it be.
    pending.StopPendingPlayActions(1, 6);
    pending.StopPendingPlayActions(5, 5);
    EXPECT_EQ(action->TargetID(), 2u);
    // Stopping container 1: its next child 3 is stopped too, so the play
    // moves up to the outer container's next child and stays.
    pending.StopPendingPlayActions(1, 5);
    ASSERT_EQ(pending.Pending().Count(), 1u);
    EXPECT_EQ(action->TargetID(), 5u);
    EXPECT_EQ(action->History().depth, 1u);
    EXPECT_EQ(action->History().positions[0], 5);
    EXPECT_EQ(list.items.size(), 1u);
    // Stopping the outer one: nothing is left to play, so it goes.
    pending.StopPendingPlayActions(4, 5);
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(list.references, 0);
    EXPECT_TRUE(g_continuedPlays.empty());
}

}  // namespace
