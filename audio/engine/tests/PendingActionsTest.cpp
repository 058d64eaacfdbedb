// Pending and paused actions: when they run, how pauses and resumes count,
// what each selection takes, and which records outlive stops.
#include <gtest/gtest.h>

#include "PendingTestSupport.h"

namespace {



// A delay in samples splits into whole buffers of 256 and a rest: 600 = 2 * 256 + 88 runs two
// buffers later at offset 88. A negative delay counts as 0.
TEST_F(PendingActionsTest, ActionsRunAtTheTickAndSampleOffsetOfTheirDelay) {
    struct Case {
        int32_t delay;
        uint32_t buffersLater;
        uint32_t offset;
    };
    const Case cases[] = {{0, 0, 0},   {255, 0, 255}, {256, 1, 0},
                          {300, 1, 44}, {600, 2, 88},  {-40, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        PendingRunLog().clear();
        // Starting from 10 shows that the delay is added to the current tick: 300 is due at tick
        // 11.
        pending.SetBufferTick(10);
        Schedule(Action("a", c.delay));
        for (uint32_t waited = 0; waited < c.buffersLater; ++waited) {
            // Checked before each step, so an action that runs a buffer early is caught. With 0
            // buffers the loop is skipped, and the action must already have run inside Schedule.
            EXPECT_TRUE(PendingRunLog().empty());
            Advance(1);
        }
        EXPECT_EQ(PendingRunLog(), (Log{"a tick " + std::to_string(10 + c.buffersLater) +
                                        " offset " + std::to_string(c.offset) +
                                        " object 5 playing 0"}));
        EXPECT_EQ(pending.Pending().Count(), 0u);
    }
}

// The order goes by tick and then by arrival, not by sample offset: 512, 600 and 512 all fall in
// tick 2, and "second" at offset 88 runs before "third" at offset 0. 800 falls in tick 3 with 32
// left over.
TEST_F(PendingActionsTest, ActionsOfOneTickRunInTheOrderTheyCame) {
    Schedule(Action("late", 800));
    Schedule(Action("first", 512));
    Schedule(Action("second", 600));
    Schedule(Action("third", 512));
    Advance(3);
    EXPECT_EQ(PendingRunLog(), (Log{"first tick 2 offset 0 object 5 playing 0",
                                    "second tick 2 offset 88 object 5 playing 0",
                                    "third tick 2 offset 0 object 5 playing 0",
                                    "late tick 3 offset 32 object 5 playing 0"}));
}

// A pause stores what is left of the delay, not the due tick. Paused at tick 1 with 3 buffers left
// and resumed at tick 6, the action is due at 6 + 3 = 9.
TEST_F(PendingActionsTest, APausedActionKeepsTheDelayThatRemained) {
    Schedule(Action("a", 256 * 4));  // due at tick 4
    Advance(1);
    pending.PausePendingActions(0, kAll, false);
    EXPECT_EQ(pending.Paused().Count(), 1u);
    Advance(5);
    EXPECT_TRUE(PendingRunLog().empty());
    pending.ResumePausedActions(0, kAll, false);  // at tick 6, 3 buffers were left
    Advance(2);
    EXPECT_TRUE(PendingRunLog().empty());
    Advance(1);
    EXPECT_EQ(PendingRunLog(), (Log{"a tick 9 offset 0 object 5 playing 0"}));
}

// The first pause moves the record to the paused list; the next two find it there and add to its
// count, so three plain resumes are needed. A forced resume frees it at once, whatever the count.
TEST_F(PendingActionsTest, ExtraPausesNeedAsManyResumesUnlessForced) {
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        PendingRunLog().clear();
        Schedule(Action("a", 512));
        pending.PausePendingActions(0, kAll, false);
        pending.PausePendingActions(0, 5, false);
        pending.PausePendingActions(0, kAll, false);
        const uint32_t resumes = force ? 1 : 3;
        // Covers the resumes before the last one, which must leave the record paused. With force
        // there are none.
        for (uint32_t i = 1; i < resumes; ++i) {
            pending.ResumePausedActions(0, kAll, force);
            EXPECT_EQ(pending.Paused().Count(), 1u);
        }
        pending.ResumePausedActions(0, kAll, force);
        EXPECT_EQ(pending.Paused().Count(), 0u);
        Advance(2);
        EXPECT_EQ(PendingRunLog().size(), 1u);
    }
}

// A selection by node also takes actions whose target lies below that node or plays into it as a
// bus: 110 is matched by its parent 100 and by 900, the parent's output bus. The object narrows
// this further, so stopping 900 for object 6 leaves "child5".
TEST_F(PendingActionsTest, SelectionsFollowTargetsAncestorsOutputBusesAndObjects) {
    TestActor* bus = Actor(900, AuNodeBus);
    TestActor* parent = Actor(100);
    TestActor* child = Actor(110);
    child->SetParent(parent);
    parent->SetOutputBus(bus);
    Schedule(Action("child5", 512, 110), 5);
    Schedule(Action("child6", 512, 110), 6);
    Schedule(Action("other5", 512, 200), 5);

    pending.StopPendingActions(900, 6);  // through the parent's output bus
    EXPECT_EQ(pending.Pending().Count(), 2u);
    pending.PausePendingActions(100, kAll, false);
    EXPECT_EQ(pending.Paused().Count(), 1u);  // child5
    const AuUniqueID except[] = {100};
    // An exception covers descendants too: "child5" targets 110 below the excepted 100 and stays,
    // while "other5" with target 200 is dropped.
    pending.StopPendingActionsExcept(5, except, 1);  // other5 goes
    EXPECT_EQ(pending.Pending().Count(), 0u);
    EXPECT_EQ(pending.Paused().Count(), 1u);
    pending.ResumePausedActionsExcept(kAll, except, 1, true);  // excepted: stays
    EXPECT_EQ(pending.Paused().Count(), 1u);
    pending.ResumePausedActions(110, 5, false);
    // No buffer passed while "child5" was paused, so it is still due at tick 2.
    Advance(2);
    EXPECT_EQ(PendingRunLog(), (Log{"child5 tick 2 offset 0 object 5 playing 0"}));
    child->SetParent(nullptr);
    parent->SetOutputBus(nullptr);
}

TEST_F(PendingActionsTest, PausesPassOverResumeActionsUnlessTakingEveryKind) {
    Schedule(Action("resume", 512, 0, kResumeWord));
    Schedule(Action("stop", 512, 0, kStopWord));
    pending.PausePendingActions(0, kAll, false);
    EXPECT_EQ(pending.Paused().Count(), 1u);
    // The last argument true takes resume actions as well. The stop action is already paused and
    // is not added twice, so the count of records goes from 1 to 2.
    pending.PausePendingActionsExcept(kAll, nullptr, 0, true);
    EXPECT_EQ(pending.Paused().Count(), 2u);
}

// Ducking records ignore stops and pauses by node, object or exception, and a pause by playing ID.
// They go when stopped singly or when their playing ID is stopped.
TEST_F(PendingActionsTest, DuckingReleasesOutliveStopsAndPauses) {
    AuPlayingID id = Register(41);
    AuPendingAction* ducking = Schedule(Action("duck", 512, 0, kDuckingWord), 5, id);
    Schedule(Action("duck2", 512, 0, kDuckingWord), 5, 0);
    pending.StopPendingActions(0, kAll);
    pending.StopPendingActionsOfNode(0);
    pending.StopPendingActionsExcept(kAll, nullptr, 0);
    pending.PausePendingActions(0, kAll, true);
    pending.PausePendingActionsExcept(kAll, nullptr, 0, true);
    pending.PausePendingActionsOfPlayingId(id);
    EXPECT_EQ(pending.Pending().Count(), 2u);
    EXPECT_EQ(pending.Paused().Count(), 0u);

    pending.StopOnePending(ducking);
    EXPECT_EQ(pending.Pending().Count(), 1u);
    // Scheduled before the posting gives up its use: with the first ducking record gone, that use
    // is the last thing keeping the ID, and the ID would otherwise end too early.
    AuPendingAction* again = Schedule(Action("duck3", 512, 0, kDuckingWord), 5, id);
    (void)again;
    g_pPlayingMgr->DecrementPendingCount(id);  // the posting's own use
    EXPECT_EQ(endCount, 0);
    // Drops "duck3", the last holder of the ID, which ends it. "duck2" has playing ID 0 and stays.
    pending.StopPendingActionsOfPlayingId(id);
    EXPECT_EQ(pending.Pending().Count(), 1u);
    EXPECT_EQ(endCount, 1);
}

// One record waits and one is paused, and both hold the playing ID. Stopping the ID clears both
// lists and reports its end once, not once per record.
TEST_F(PendingActionsTest, StoppingAPlayingIdDropsItsRecordsInBothListsAndEndsIt) {
    AuPlayingID id = Register(42);
    Schedule(Action("play", 512, 300), 5, id);
    Schedule(Action("later", 1024, 301), 5, id);
    pending.PausePendingActions(301, kAll, false);
    // Has the same target and object as "play" but playing ID 0, so it shows that the selection
    // goes by the ID alone.
    Schedule(Action("keep", 512, 300), 5, 0);
    g_pPlayingMgr->DecrementPendingCount(id);
    EXPECT_EQ(pending.Paused().Count(), 1u);
    EXPECT_EQ(endCount, 0);

    pending.StopPendingActionsOfPlayingId(id);
    EXPECT_EQ(pending.Pending().Count(), 1u);
    EXPECT_EQ(pending.Paused().Count(), 0u);
    EXPECT_EQ(endCount, 1);
    EXPECT_FALSE(g_pPlayingMgr->IsPlayingIDActive(id));
    // Four buffers reach tick 4, when "later" would have been due without its pause, so its
    // absence from the log shows it was dropped.
    Advance(4);
    EXPECT_EQ(PendingRunLog(), (Log{"keep tick 2 offset 0 object 5 playing 0"}));
}

// Pauses by action ID are counted like the others: two pauses need two resumes. "b" has the same
// delay but is not touched by them.
TEST_F(PendingActionsTest, ActionSelectionsPauseResumeAndStopOneActionsRecords) {
    LoggedAction* a = Action("a", 512);
    LoggedAction* b = Action("b", 512);
    Schedule(a);
    Schedule(b);
    pending.PausePendingActionsOfAction(a->ID());
    pending.PausePendingActionsOfAction(a->ID());
    pending.ResumePendingActionsOfAction(a->ID());
    EXPECT_EQ(pending.Paused().Count(), 1u);
    pending.ResumePendingActionsOfAction(a->ID());
    EXPECT_EQ(pending.Paused().Count(), 0u);
    pending.StopPendingActionsOfAction(b->ID());
    Advance(2);
    EXPECT_EQ(PendingRunLog(), (Log{"a tick 2 offset 0 object 5 playing 0"}));
}

TEST_F(PendingActionsTest, RecordsBeyondTheReserveComeFromThePoolAndGoBack) {
    const uint32_t before = UsedBytes();
    LoggedAction* action = Action("x", 512);
    // Measured after the action exists and before any record does, so a return to this value means
    // that the pool records were given back.
    const uint32_t withAction = UsedBytes();
    // The same action may wait many times; every call makes its own record. The first kReserved
    // use the reserve and the remaining 8 come from the pool.
    for (uint32_t i = 0; i < CAuPendingActionList::kReserved + 8; ++i) Schedule(action);
    EXPECT_EQ(pending.Pending().PoolNodes(), 8u);
    Advance(2);
    EXPECT_EQ(PendingRunLog().size(), CAuPendingActionList::kReserved + 8);
    EXPECT_EQ(pending.Pending().PoolNodes(), 0u);
    EXPECT_EQ(UsedBytes(), withAction);
    EXPECT_GT(withAction, before);
    // Every record has let go of its reference, or the count would be higher.
    EXPECT_EQ(action->RefCount(), 1u);
}

TEST_F(PendingActionsTest, TermDropsWhatWaitsAndEndsItsPlayingIds) {
    AuPlayingID id = Register(43);
    Schedule(Action("a", 512), 5, id);
    Schedule(Action("b", 2048), 5, id);
    // Both records are in the paused list when Term runs, so Term has to empty that list as well
    // as the pending one.
    pending.PausePendingActions(0, kAll, false);
    g_pPlayingMgr->DecrementPendingCount(id);
    // Records are dropped without running, but their uses of the playing ID are still given up.
    // The ID ends once, after the second record.
    pending.Term();
    EXPECT_EQ(endCount, 1);
    EXPECT_TRUE(PendingRunLog().empty());
    // Term must leave the manager in a state from which Init succeeds again.
    ASSERT_EQ(pending.Init(), AU_Success);
}

}  // namespace
