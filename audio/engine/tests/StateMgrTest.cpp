// States, triggers and game-sync preparation: what a state change moves and
// over which time, who hears it, the music hook's deferral, prepared values
// and their listeners; and the road from a bank's game-sync definitions and
// the game's calls to the managers.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "BankTestSupport.h"
#include "EngineFixture.h"
#include "PoolFixture.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/StateMgr.h"

namespace {

// One group and two of its states serve all the tests. The same number is also used as a switch
// group's id further down, to show that the two kinds of group are kept apart.
constexpr AuUniqueID kMood = 70;
constexpr AuUniqueID kCalm = 71;
constexpr AuUniqueID kWild = 72;

struct Move {
    AuStateProperty property;
    float from;
    float to;
    int32_t timeMs;
};

// A sound object with state objects for some states; a value with a running
// transition is retargeted, as a property node does.
struct RecordingMember : IAuStateMember {
    // A state without an entry yields four zeros, just as having no state does. Entries in
    // `states` must hold four values, since all four are read.
    void GetStateValues(AuUniqueID group, AuUniqueID state, float values[4]) override {
        EXPECT_EQ(group, kMood);
        auto found = states.find(state);
        for (int i = 0; i < 4; ++i) values[i] = found != states.end() ? found->second[i] : 0.0f;
    }
    void SetMemberState(AuUniqueID, AuUniqueID state) override { current = state; }
    // Gives the manager one of three answers: already running, newly started, or set at once. The
    // running check comes first, so a move without time on a running property still counts as
    // retargeted.
    AuStateMove MoveStateValue(AuUniqueID, AuStateProperty property, float from, float to,
                               int32_t timeMs) override {
        moves.push_back({property, from, to, timeMs});
        if (running[property]) return AuStateMove_Retargeted;
        if (from != to && timeMs > 0) {
            // Never cleared again: once started, a property stays in transition for the rest of
            // the test.
            running[property] = true;
            return AuStateMove_Started;
        }
        return AuStateMove_SetAtOnce;
    }
    void RecalcStateValues() override { ++recalculations; }

    std::map<AuUniqueID, std::vector<float>> states;
    AuUniqueID current = 0;
    bool running[4] = {};
    std::vector<Move> moves;
    int recalculations = 0;
};

// Hears state changes through the switch interface. States are global, so the game object must be
// the invalid one, and the id recorded is that of the new state, not of the group.
struct RecordingStateListener : IAuSwitchSubscriber {
    void OnSwitchChange(AuUniqueID switchId, AuGameObjectID gameObject) override {
        EXPECT_EQ(gameObject, AU_INVALID_GAME_OBJECT);
        heard.push_back(switchId);
    }
    std::vector<AuUniqueID> heard;
};

struct RecordingTriggerListener : IAuTriggerListener {
    void OnTrigger(AuGameObjectID gameObject, AuUniqueID triggerId) override {
        heard.push_back({gameObject, triggerId});
    }
    std::vector<std::pair<AuGameObjectID, AuUniqueID>> heard;
};

struct RecordingPreparer : IAuPrepareListener {
    // The call is recorded before it is answered, so a refused value appears in `heard` too. Only
    // preparing can fail; undoing always succeeds.
    AURESULT PrepareGameSyncValue(AuUniqueID value, bool prepare) override {
        heard.push_back({value, prepare});
        return prepare && value == refused ? AU_InsufficientMemory : AU_Success;
    }
    AuUniqueID refused = 0;
    std::vector<std::pair<AuUniqueID, bool>> heard;
};

// The hook is a plain function with no object behind it, so its record has to be global and is
// reset by SetUp for each test.
std::vector<AuUniqueID> g_hooked;
// What the hook answers: true takes the change over and defers it, false lets it go through.
bool g_hookTakes = true;
bool Hook(AuUniqueID group, AuUniqueID state) {
    g_hooked.push_back(group);
    g_hooked.push_back(state);
    return g_hookTakes;
}

class States : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        // The order matters: a member can only join a group that exists, and groups need an
        // initialised manager.
        ASSERT_EQ(states.Init(), AU_Success);
        ASSERT_EQ(states.AddStateGroup(kMood), AU_Success);
        // LFE is -3 in both states while the other three differ, so the move from calm to wild has
        // one value that stays where it is.
        member.states[kCalm] = {-6.0f, -3.0f, 100.0f, 20.0f};
        member.states[kWild] = {0.0f, -3.0f, -200.0f, 0.0f};
        ASSERT_EQ(states.AddMember(kMood, &member), AU_Success);
        g_hooked.clear();
        g_hookTakes = true;
    }
    void TearDown() override {
        // The hook belongs to the sound engine, not to this fixture's manager, and would otherwise
        // stay in place for later tests.
        AU::SoundEngine::SetStateChangeHook(nullptr);
        states.Term();
        DefaultPoolTest::TearDown();
    }

    CAuStateMgr states;
    RecordingMember member;
};

TEST_F(States, AChangeMovesEachValueFromTheOldStateToTheNew) {
    ASSERT_EQ(states.SetDefaultTransitionTime(kMood, 300), AU_Success);
    // The first flag makes a change immediate, the second makes it silent, as the music engine's
    // own changes are.
    states.ApplyStateChange(kMood, kCalm, false, false);
    EXPECT_EQ(states.GetState(kMood), kCalm);
    EXPECT_EQ(member.current, kCalm);
    ASSERT_EQ(member.moves.size(), 4u);
    // From no state (all 0) to the calm state object, in volume, LFE, pitch,
    // low-pass order.
    const float calm[] = {-6.0f, -3.0f, 100.0f, 20.0f};
    for (uint32_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(member.moves[p].property, static_cast<AuStateProperty>(p));
        EXPECT_EQ(member.moves[p].from, 0.0f);
        EXPECT_EQ(member.moves[p].to, calm[p]);
        EXPECT_EQ(member.moves[p].timeMs, 300);
    }
    // All four calm values differ from 0, so all four transitions start, and the member is still
    // recalculated just once for the whole change.
    EXPECT_EQ(member.recalculations, 1);

    // Everything already moving is only retargeted: the transitions deliver.
    states.ApplyStateChange(kMood, kWild, false, false);
    EXPECT_EQ(member.recalculations, 1);
    // Immediate: no time at all.
    states.ApplyStateChange(kMood, kCalm, true, false);
    // The default of 300 ms is ignored for an immediate change, even with the properties still
    // running.
    EXPECT_EQ(member.moves.back().timeMs, 0);
}

TEST_F(States, SettingTheCurrentStateAgainMovesNothingAndTellsNoListener) {
    RecordingStateListener listener;
    RecordingStateListener otherGroup;
    ASSERT_EQ(states.RegisterStateListener(&listener, kMood), AU_Success);
    // Listening does not need the group to exist: kMood + 1 was never added, yet registering
    // succeeds.
    ASSERT_EQ(states.RegisterStateListener(&otherGroup, kMood + 1), AU_Success);
    EXPECT_EQ(states.RegisterStateListener(nullptr, kMood), AU_InvalidParameter);
    states.ApplyStateChange(kMood, kCalm, true, false);
    EXPECT_EQ(listener.heard, std::vector<AuUniqueID>{kCalm});
    member.moves.clear();
    states.ApplyStateChange(kMood, kCalm, true, false);
    EXPECT_EQ(listener.heard.size(), 1u);
    // Moves may still be made for a state set again, but each must end where it began. The loop
    // also passes when there are none.
    for (const Move& move : member.moves) EXPECT_EQ(move.from, move.to);
    EXPECT_TRUE(otherGroup.heard.empty());
    states.UnregisterStateListener(&listener);
    states.ApplyStateChange(kMood, kWild, true, false);
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(States, CustomTransitionsAreOneWay) {
    ASSERT_EQ(states.SetDefaultTransitionTime(kMood, 200), AU_Success);
    ASSERT_EQ(states.AddCustomTransition(kMood, kCalm, kWild, 1000), AU_Success);
    // Brings the group to calm first, since a custom time belongs to a pair of states and needs
    // the right starting point.
    states.ApplyStateChange(kMood, kCalm, true, false);
    states.ApplyStateChange(kMood, kWild, false, false);
    EXPECT_EQ(member.moves.back().timeMs, 1000);
    states.ApplyStateChange(kMood, kCalm, false, false);
    // The way back from wild to calm has no entry of its own and falls back on the default of 200
    // ms.
    EXPECT_EQ(member.moves.back().timeMs, 200);
    // Asked for, the way back is set too; setting again replaces the time.
    ASSERT_EQ(states.AddCustomTransition(kMood, kCalm, kWild, 500, true), AU_Success);
    states.ApplyStateChange(kMood, kWild, false, false);
    EXPECT_EQ(member.moves.back().timeMs, 500);
    states.ApplyStateChange(kMood, kCalm, false, false);
    EXPECT_EQ(member.moves.back().timeMs, 500);
}

TEST_F(States, TheMusicHookDefersAChangeUntilTheMusicAppliesIt) {
    RecordingStateListener listener;
    ASSERT_EQ(states.RegisterStateListener(&listener, kMood), AU_Success);
    AU::SoundEngine::SetStateChangeHook(Hook);
    states.ApplyStateChange(kMood, kCalm, false, false);
    EXPECT_EQ(g_hooked, (std::vector<AuUniqueID>{kMood, kCalm}));
    EXPECT_TRUE(member.moves.empty());
    // The change is only deferred, so the group still has no state and nothing has moved. The
    // listener, however, is told at once and not when the music applies the change.
    EXPECT_EQ(states.GetState(kMood), 0u);
    EXPECT_EQ(listener.heard.size(), 1u);

    // The music engine's own, later, change: silent, so no hook and no listener.
    states.ApplyStateChange(kMood, kCalm, false, true);
    // Each call of the hook adds two entries, group and state, so a size of 2 still means one
    // call.
    EXPECT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(member.moves.size(), 4u);
    EXPECT_EQ(states.GetState(kMood), kCalm);
    EXPECT_EQ(listener.heard.size(), 1u);

    // An immediate change never asks the hook; a hook that declines lets it through.
    states.ApplyStateChange(kMood, kWild, true, false);
    EXPECT_EQ(g_hooked.size(), 2u);
    g_hookTakes = false;
    states.ApplyStateChange(kMood, kCalm, false, false);
    // The second call of the hook. It declined, so the change was applied at once and the state
    // below is calm.
    EXPECT_EQ(g_hooked.size(), 4u);
    EXPECT_EQ(states.GetState(kMood), kCalm);
}

TEST_F(States, AMemberWithoutStateObjectsKeepsZeroOffsets) {
    RecordingMember bare;
    ASSERT_EQ(states.AddMember(kMood, &bare), AU_Success);
    EXPECT_EQ(states.NumMembers(kMood), 2u);
    states.ApplyStateChange(kMood, kCalm, false, false);
    // The four moves are still asked for, from 0 to 0; the member answers that they are set at
    // once, and none starts running.
    ASSERT_EQ(bare.moves.size(), 4u);
    for (const Move& move : bare.moves) {
        EXPECT_EQ(move.from, 0.0f);
        EXPECT_EQ(move.to, 0.0f);
    }
    // `bare` lives only in this test, so it has to leave the group before it is destroyed; the
    // manager keeps just its address.
    states.RemoveMember(kMood, &bare);
    states.ApplyStateChange(kMood, kWild, false, false);
    EXPECT_EQ(bare.moves.size(), 4u);
}

TEST_F(States, UnknownGroupsAreRefusedAndGroupsWithMembersCanBeKept) {
    constexpr AuUniqueID kUnknown = 999;
    RecordingMember other;
    EXPECT_EQ(states.SetDefaultTransitionTime(kUnknown, 5), AU_UnknownStateGroup);
    EXPECT_EQ(states.AddCustomTransition(kUnknown, 1, 2, 5), AU_UnknownStateGroup);
    EXPECT_EQ(states.AddMember(kUnknown, &other), AU_UnknownStateGroup);
    EXPECT_EQ(states.GetState(kUnknown), 0u);
    // Changing the state of an unknown group is ignored and must not create it: the state read
    // back is still 0.
    states.ApplyStateChange(kUnknown, kCalm, false, false);
    EXPECT_EQ(states.GetState(kUnknown), 0u);

    ASSERT_EQ(states.AddStateGroup(kUnknown), AU_Success);
    // Adding a group twice succeeds without a second entry, so the count is 2: kMood from SetUp
    // and kUnknown.
    ASSERT_EQ(states.AddStateGroup(kUnknown), AU_Success);
    EXPECT_EQ(states.NumStateGroups(), 2u);
    // With true, groups that have members stay. kMood has the fixture's member, while kUnknown has
    // none because its AddMember was refused.
    states.RemoveStateGroups(true);
    EXPECT_EQ(states.NumStateGroups(), 1u);
    EXPECT_EQ(states.NumMembers(kMood), 1u);
    // With false, the members no longer protect their group and kMood goes too.
    states.RemoveStateGroups(false);
    EXPECT_EQ(states.NumStateGroups(), 0u);
}

TEST_F(States, ATriggerReachesItsListenersAndIdZeroReachesAll) {
    RecordingTriggerListener stinger;
    RecordingTriggerListener other;
    ASSERT_EQ(states.RegisterTriggerListener(&stinger, 5), AU_Success);
    ASSERT_EQ(states.RegisterTriggerListener(&other, 6), AU_Success);
    states.Trigger(AU_INVALID_GAME_OBJECT, 5);
    // Trigger id 0 goes to the listeners of 5 and of 6 alike, and they receive it as 0, not as the
    // id they registered for.
    states.Trigger(42, 0);
    EXPECT_EQ(stinger.heard, (std::vector<std::pair<AuGameObjectID, AuUniqueID>>{
                                 {AU_INVALID_GAME_OBJECT, 5}, {42, 0}}));
    // The trigger with id 5 passed this listener by; the one it has heard is id 0.
    EXPECT_EQ(other.heard.size(), 1u);
    states.UnregisterTriggerListener(&stinger);
    states.Trigger(AU_INVALID_GAME_OBJECT, 0);
    // Still the 2 from before: after unregistering, not even id 0 reaches the listener.
    EXPECT_EQ(stinger.heard.size(), 2u);
    EXPECT_EQ(other.heard.size(), 2u);
}

TEST_F(States, AListenerOfTriggerIdZeroHearsEveryTrigger) {
    RecordingTriggerListener music;
    ASSERT_EQ(states.RegisterTriggerListener(&music, 0), AU_Success);
    states.Trigger(42, 5);
    states.Trigger(AU_INVALID_GAME_OBJECT, 6);
    // The listener is given the real trigger id, so one registration for 0 is enough to tell the
    // triggers apart.
    EXPECT_EQ(music.heard, (std::vector<std::pair<AuGameObjectID, AuUniqueID>>{
                               {42, 5}, {AU_INVALID_GAME_OBJECT, 6}}));
}

TEST_F(States, PreparedValuesAreNotCountedAndAFailingListenerUndoesTheValue) {
    RecordingPreparer first;
    RecordingPreparer second;
    ASSERT_EQ(states.RegisterPrepareListener(AuGroupType_Switch, kMood, &first), AU_Success);
    ASSERT_EQ(states.RegisterPrepareListener(AuGroupType_Switch, kMood, &second), AU_Success);
    EXPECT_EQ(states.PrepareGameSync(AuGroupType_Switch, kMood, kCalm, true), AU_Success);
    // Preparing again succeeds but tells nobody, and one unprepare below undoes both calls.
    EXPECT_EQ(states.PrepareGameSync(AuGroupType_Switch, kMood, kCalm, true), AU_Success);
    EXPECT_TRUE(states.IsGameSyncPrepared(AuGroupType_Switch, kMood, kCalm));
    // Switch and state groups of one id are apart.
    EXPECT_FALSE(states.IsGameSyncPrepared(AuGroupType_State, kMood, kCalm));
    EXPECT_EQ(states.PrepareGameSync(AuGroupType_Switch, kMood, kCalm, false), AU_Success);
    EXPECT_FALSE(states.IsGameSyncPrepared(AuGroupType_Switch, kMood, kCalm));
    EXPECT_EQ(first.heard, (std::vector<std::pair<AuUniqueID, bool>>{{kCalm, true},
                                                                     {kCalm, false}}));
    // Undoing a value that is not prepared is a success as well, and the listeners hear nothing of
    // it.
    EXPECT_EQ(states.PrepareGameSync(AuGroupType_Switch, kMood, kCalm, false), AU_Success);
    EXPECT_EQ(first.heard.size(), 2u);

    // The second listener will refuse once the first has already prepared the value, so the first
    // must be told to undo it.
    second.refused = kWild;
    first.heard.clear();
    EXPECT_EQ(states.PrepareGameSync(AuGroupType_Switch, kMood, kWild, true),
              AU_InsufficientMemory);
    EXPECT_EQ(first.heard, (std::vector<std::pair<AuUniqueID, bool>>{{kWild, true},
                                                                     {kWild, false}}));
    EXPECT_FALSE(states.IsGameSyncPrepared(AuGroupType_Switch, kMood, kWild));

    states.UnregisterPrepareListener(AuGroupType_Switch, kMood, &second);
    EXPECT_EQ(states.PrepareGameSync(AuGroupType_Switch, kMood, kWild, true), AU_Success);
    // Calm prepared, calm undone and wild refused make 3. The refusing listener gets no undo for
    // its own failure, and being unregistered it does not hear the last call.
    EXPECT_EQ(second.heard.size(), 3u);
}

// ------------------------------------------------------------ the whole road

class GameSyncRoad : public EngineTest {
protected:
    static bool WaitForBatches(uint32_t count) {
        // The audio thread works through the batches on its own, so this polls, for 5000 sleeps of
        // 1 ms, and then gives up instead of hanging the test.
        for (int i = 0; i < 5000; ++i) {
            if (g_pAudioMgr->GetBatchesProcessed() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(GameSyncRoad, ABanksDefinitionsAndTheGamesCallsReachTheManagers) {
    ASSERT_EQ(Start(), AU_Success);
    constexpr AuUniqueID kSpeed = 300;
    constexpr AuUniqueID kGear = 400;
    bankgen::BankDescription bank;
    bank.bankId = 77;
    bankgen::GameSyncs syncs;
    // Changes in this group take 250 ms, except calm to wild, which takes 1000.
    syncs.stateGroups.push_back({kMood, 250, {{kCalm, kWild, 1000}}});
    // The switch follows the speed: 11 from 0 up, 12 from 50 up.
    syncs.switchGroups.push_back({kGear, kSpeed, {{0.0f, 11}, {50.0f, 12}}});
    syncs.defaults.push_back({kSpeed, 20.0f});
    bank.gameSyncs = syncs;
    fv_bank_test::AlignedImage image(bankgen::WriteBank(bank));
    AuBankID bankId = 0;
    ASSERT_EQ(AU::SoundEngine::LoadBank(image.Data(), image.Size(), bankId), AU_Success);

    RecordingMember member;
    member.states[kWild] = {-12.0f, 0.0f, 0.0f, 0.0f};
    {
        // The audio thread uses the managers too, so they are read only under the global lock. The
        // block ends before the wait further down, so this thread does not hold the lock while it
        // waits.
        tov::ScopedLock global(AuGlobalLock());
        ASSERT_EQ(g_pStateMgr->AddMember(kMood, &member), AU_Success);
        bool found = false;
        EXPECT_FLOAT_EQ(g_pRTPCMgr->GetDefaultValue(kSpeed, found), 20.0f);
        EXPECT_TRUE(found);
        // No speed has been set yet, so the default of 20 counts; it lies below 50 and selects 11.
        EXPECT_EQ(g_pRTPCMgr->GetSwitch(kGear, AU_INVALID_GAME_OBJECT), 11u);
    }

    // Read before the calls are made, so the wait for one batch more cannot be satisfied by work
    // done earlier.
    const uint32_t batches = g_pAudioMgr->GetBatchesProcessed();
    ASSERT_EQ(AU::SoundEngine::SetState(kMood, kCalm), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SetState(kMood, kWild), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue(kSpeed, 75.0f), AU_Success);
    // RenderAudio sends off the calls made so far; the wait after it makes sure that they have
    // been carried out before anything is checked.
    ASSERT_EQ(AU::SoundEngine::RenderAudio(), AU_Success);
    ASSERT_TRUE(WaitForBatches(batches + 1));
    {
        tov::ScopedLock global(AuGlobalLock());
        EXPECT_EQ(g_pStateMgr->GetState(kMood), kWild);
        // The bank's own time from calm to wild, its default the other way.
        ASSERT_EQ(member.moves.size(), 8u);
        // Two changes of four moves each: entries 0 to 3 go from no state to calm in the default
        // time, entries 4 to 7 from calm to wild in the bank's own time.
        EXPECT_EQ(member.moves[0].timeMs, 250);
        EXPECT_EQ(member.moves[4].timeMs, 1000);
        EXPECT_EQ(member.moves[4].to, -12.0f);
        // The speed of 75 is past the step at 50, so the switch has followed it from 11 to 12.
        EXPECT_EQ(g_pRTPCMgr->GetSwitch(kGear, AU_INVALID_GAME_OBJECT), 12u);
        // The member is local to the test and must be taken out, under the lock, before it is
        // destroyed.
        g_pStateMgr->RemoveMember(kMood, &member);
    }
    EXPECT_EQ(AU::SoundEngine::UnloadBank(bankId, nullptr), AU_Success);
    // State groups and values outlive the bank.
    tov::ScopedLock global(AuGlobalLock());
    EXPECT_EQ(g_pStateMgr->NumStateGroups(), 1u);
    EXPECT_FLOAT_EQ(g_pRTPCMgr->GetCurrentValue(kSpeed, AU_INVALID_GAME_OBJECT), 75.0f);
}

TEST_F(GameSyncRoad, TheAudioPassStepsAGameParameterTransitionToItsEnd) {
    ASSERT_EQ(Start(), AU_Success);
    constexpr AuUniqueID kLevel = 500;
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue(kLevel, 10.0f, AU_INVALID_GAME_OBJECT, 30),
              AU_Success);
    ASSERT_EQ(AU::SoundEngine::RenderAudio(), AU_Success);
    // The silent sink renders in real time: 30 ms are 6 buffers.
    bool reached = false;
    // The lock is taken anew for each look and released before the sleep, so the audio thread can
    // go on stepping the transition in between.
    for (int i = 0; i < 5000 && !reached; ++i) {
        {
            tov::ScopedLock global(AuGlobalLock());
            // No running transitions is also true before the call has been taken up, so the value
            // must have arrived as well.
            reached = g_pRTPCMgr->NumTransitions() == 0 &&
                      g_pRTPCMgr->GetCurrentValue(kLevel, AU_INVALID_GAME_OBJECT) == 10.0f;
        }
        if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reached);
}

}  // namespace
