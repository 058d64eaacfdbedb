// The reward presentation flow over a fake world with a stepped clock: the
// queue and "PendingRewards", the model stage, the camera playlist, fades,
// notifications, the linger, dismissal, destruction from every state, and
// the model that never comes.
#include <algorithm>

#include "FlowRig.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"

namespace {

using flowtest::FlowRig;
namespace flowids = tqflowids;

// Drives the reward flow step by step with a fake clock and checks its state numbers, notices,
// fades and camera shots. A reward comes from the queue or from the pending list, gets its model
// and playlist, waits for the fade at state 8 and is presented at state 10 until it is dismissed.
// After the fade at state 13 the flow lingers in state 15, then takes the next reward or hides the
// menu. The fades do not end by themselves: a test has to call FadeOutDone and FadeInDone.
class RewardFlow : public FlowRig {
protected:
    void SetUp() override {
        FlowRig::SetUp();
        // Shots cam_1 to cam_5 get the ids 11 to 15 and final_1 to final_3 the ids 21 to 23, so a
        // playlist can be read as numbers.
        for (int i = 1; i <= 5; ++i) fake.AddSequence(200, "cam_" + std::to_string(i), 10 + i);
        for (int i = 1; i <= 3; ++i) fake.AddSequence(200, "final_" + std::to_string(i), 20 + i);
        // Holds the name pattern of the A shots, that of the B shots, and how many A shots to
        // draw.
        fake.flatModels["RewardGuitar"] = {"cam_%d", "final_%d", 2};
        fake.pending = new JSONArray();
        flow = SpawnRewardFlow();
        ASSERT_NE(flow, nullptr);
        // The flow needs both calls to get going: the end of its set-up, and the ready flag that
        // state 3 waits for.
        flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
        flow->PresentationReady();
    }
    static TQPendingReward Reward(const char* key, const char* model = "RewardGuitar",
                                  const char* kfm = "urn:Rewards:guitar.kfm") {
        TQPendingReward reward;
        reward.UnlockKey = key;
        reward.ModelName = model;
        reward.KfmAssetId = kfm;
        return reward;
    }
    // The player index is a double, as in JSON, so tests can pass values outside the range of the
    // field it ends up in.
    void Pending(const char* key, const char* model, const char* kfm, double player = 0.0) {
        JSONObjectPtr entry = new JSONObject();
        entry->AddStringMember(JSONKey::Intern("UnlockKey"), key);
        entry->AddStringMember(JSONKey::Intern("ModelName"), model);
        entry->AddStringMember(JSONKey::Intern("KfmAssetId"), kfm);
        entry->AddNumberMember(JSONKey::Intern("PlayerIndex"), player);
        fake.pending->Append(JSONValuePtr(entry.Get()));
    }
    // Updates (0.1 s apart) until the state is reached; false after 200.
    bool Until(int32_t state) {
        // 200 updates make 20 s of fake time, which is longer than the 10 s waits of the flow.
        for (int i = 0; i < 200 && flow->GetState() != state; ++i) Step();
        return flow->GetState() == state;
    }
    void Step(double dt = 0.1) {
        // The order matters: time moves and the running shot is marked as done before Update, so
        // that one update can see both and go on to the next shot.
        fake.time += dt;
        // The fades and the camera's shots finish by themselves.
        if (flow->GetCurrentSequence() != kTQNoSequence)
            fake.done.insert(flow->GetCurrentSequence());
        flow->Update();
    }
    // Runs a queued reward up to its presentation (state 10).
    void Present() {
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // it still run.
        ASSERT_TRUE(Until(8));
        flow->FadeOutDone();
        ASSERT_TRUE(Until(10));
    }
    // Counts how often one notice was sent to entity 100, whatever came between.
    int Count(uint32_t behavior) const {
        const auto calls = fake.CallsOn(100);
        return int(std::count(calls.begin(), calls.end(), behavior));
    }

    // Tests that destroy the flow and spawn another assign the new one here, because Step and
    // Until work on this pointer.
    TQReward_Flow* flow = nullptr;
};

TEST_F(RewardFlow, AnEmptyQueueAndEmptyPendingRewardsWaitInStateFour) {
    ASSERT_TRUE(Until(4));
    // Two seconds of updates show that the flow waits here and does not run into a time limit.
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(flow->GetState(), 4);
    EXPECT_EQ(fake.menus["Rewards"], rewardHolder->GetID());
    EXPECT_EQ(fake.listed.count(100), 1u);
}

TEST_F(RewardFlow, ARewardIsPresentedWithTwoDrawnShotsAndOneFinalThenRepeats) {
    // Draws are positions among the shots that are left. 3 picks 14 from 11 to 15, then 1 picks 12
    // from 11, 12, 13 and 15. The last draw, 2, picks 23 from 21 to 23.
    fake.draws = {3, 1, 2};
    flow->QueueReward(Reward("Guitar_A"));
    Present();
    // Two distinct A shots in the order drawn, then one B shot.
    EXPECT_EQ(flow->GetPlaylist(), (std::vector<int32_t>{14, 12, 23}));
    EXPECT_EQ(fake.spawnedKfm[flow->GetModelEntity()], "urn:Rewards:guitar.kfm");
    EXPECT_EQ(fake.shown[flow->GetModelEntity()], true);
    EXPECT_TRUE(flow->IsPresenting());
    EXPECT_EQ(fake.flash, std::vector<std::string>{"400:FadeBlackOut"});
    EXPECT_EQ(fake.CallsOn(100),
              (std::vector<uint32_t>{flowids::kOnFlowBegin, flowids::kOnRewardBegin,
                                     flowids::kBeginPresentation}));
    // State 10 plays the three again from the first.
    for (int i = 0; i < 4; ++i) Step();
    // Five starts cover one full round of three shots and the first two of the next round, which
    // keeps the drawn order.
    const std::vector<int32_t> played(fake.started.begin(), fake.started.begin() + 5);
    EXPECT_EQ(played, (std::vector<int32_t>{14, 12, 23, 14, 12}));
    flow->DismissReward(tov::utf8string("Guitar_A"), true);
    ASSERT_TRUE(Until(13));
    Step();
    EXPECT_EQ(fake.flash.back(), "400:FadeBlackIn");
    flow->FadeInDone();
    ASSERT_TRUE(Until(15));
    // Three notices from the beginning and three from the end.
    EXPECT_EQ(fake.CallsOn(100).size(), 6u);
    EXPECT_EQ(Count(flowids::kEndPresentation), 1);
    EXPECT_EQ(Count(flowids::kOnRewardEnd), 1);
    EXPECT_EQ(fake.CallsOn(100).back(), flowids::kOnFlowEnd);
    // Nothing pending: the screen fades back out.
    EXPECT_EQ(fake.flash.back(), "400:FadeBlackOut");
    const uint64_t model = flow->GetModelEntity();
    // The model is hidden at once but despawned some updates later, so its id is saved before the
    // steps that follow.
    EXPECT_EQ(fake.shown[model], false);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(fake.despawned, std::vector<uint64_t>{model});
    // The linger: 10 s with nothing new, then the menu is hidden.
    for (int i = 0; i < 95; ++i) Step();
    // 3 + 95 updates are 9.8 s, just short of the 10 s of the linger.
    EXPECT_EQ(flow->GetState(), 15);
    ASSERT_TRUE(Until(17));
    EXPECT_EQ(fake.hidden, std::vector<std::string>{"Rewards"});
    EXPECT_EQ(fake.listed.count(100), 0u);
}

TEST_F(RewardFlow, ADismissalWithoutNoticeSkipsTheEndNotifications) {
    flow->QueueReward(Reward("Guitar_A"));
    Present();
    // The false turns off the three end notices; the fade and the states are passed through as
    // usual.
    flow->DismissReward(tov::utf8string("Guitar_A"), false);
    ASSERT_TRUE(Until(13));
    Step();
    flow->FadeInDone();
    ASSERT_TRUE(Until(15));
    EXPECT_EQ(Count(flowids::kEndPresentation), 0);
    EXPECT_EQ(Count(flowids::kOnRewardEnd), 0);
    EXPECT_EQ(Count(flowids::kOnFlowEnd), 0);
}

TEST_F(RewardFlow, DismissingAQueuedKeyRemovesItAndLeavesThePresentation) {
    flow->QueueReward(Reward("Guitar_A"));
    // Guitar_B is queued twice to show that a dismissal removes every entry with its key. Guitar_A
    // has left the queue by the time it is presented.
    flow->QueueReward(Reward("Guitar_B"));
    flow->QueueReward(Reward("Guitar_B"));
    flow->QueueReward(Reward("Guitar_C"));
    Present();
    flow->DismissReward(tov::utf8string("Guitar_B"), true);
    // An empty key matches nothing in the queue and does not end the current reward either.
    flow->DismissReward(tov::utf8string(""), true);
    ASSERT_EQ(flow->GetQueue().size(), 1u);
    EXPECT_EQ(std::string(flow->GetQueue()[0].UnlockKey.c_str()), "Guitar_C");
    Step();
    EXPECT_EQ(flow->GetState(), 10);
}

TEST_F(RewardFlow, PendingEntriesAreConsumedAndThoseWithoutAnAssetDropped) {
    // A lacks the asset and C lacks the model name, so both are taken from the list without being
    // queued.
    Pending("Guitar_A", "RewardGuitar", "");
    Pending("Guitar_B", "RewardGuitar", "urn:b", -5.0);
    Pending("Guitar_C", "", "urn:c");
    Pending("Guitar_D", "RewardGuitar", "urn:d", 1e12);
    ASSERT_TRUE(Until(5));
    EXPECT_EQ(fake.pending->GetCount(), 0u);
    ASSERT_EQ(flow->GetQueue().size(), 2u);
    EXPECT_EQ(std::string(flow->GetQueue()[0].UnlockKey.c_str()), "Guitar_B");
    // Player indexes are limited to 32 unsigned bits: -5 becomes 0 and 1e12 becomes the largest
    // value.
    EXPECT_EQ(flow->GetQueue()[0].PlayerIndex, 0u);
    EXPECT_EQ(flow->GetQueue()[1].PlayerIndex, UINT32_MAX);
}

TEST_F(RewardFlow, AnElementThatIsNoObjectEndsTheFillingForThatFrame) {
    fake.pending->Append(JSONValuePtr(new JSONArray()));
    Pending("Guitar_B", "RewardGuitar", "urn:b");
    ASSERT_TRUE(Until(4));
    Step();
    // The bad element is gone, but the good one behind it has to wait for the next update.
    EXPECT_EQ(fake.pending->GetCount(), 1u);
    EXPECT_TRUE(flow->GetQueue().empty());
    Step();
    EXPECT_EQ(flow->GetQueue().size(), 1u);
}

TEST_F(RewardFlow, AnUnreadableCountDrawsThreeShots) {
    // A count of -1 falls back to three A shots. With no draws set, the first remaining shot is
    // taken: 11, 12, 13, then 21 as the final one.
    fake.flatModels["RewardGuitar"].count = -1;
    flow->QueueReward(Reward("Guitar_A"));
    ASSERT_TRUE(Until(7));
    EXPECT_EQ(flow->GetPlaylist(), (std::vector<int32_t>{11, 12, 13, 21}));
}

TEST_F(RewardFlow, AModelWithBothPatternsEmptyKeepsTheFlowInStateSix) {
    fake.flatModels["RewardGuitar"] = {"", "", 2};
    flow->QueueReward(Reward("Guitar_A"));
    ASSERT_TRUE(Until(6));
    // Three seconds, well inside the 10 s after which a model that does not load is given up.
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(flow->GetState(), 6);
}

TEST_F(RewardFlow, APatternWithAForeignConversionGivesNoShots) {
    // The pattern must contain %d for the shot number. With %s no name is built from it, and the
    // empty second pattern yields nothing either.
    fake.flatModels["RewardGuitar"] = {"cam_%s", "", 2};
    flow->QueueReward(Reward("Guitar_A"));
    ASSERT_TRUE(Until(6));
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(flow->GetState(), 6);
    EXPECT_TRUE(fake.started.empty());
}

TEST_F(RewardFlow, DuringTheLingerAQueuedRewardComesNextAndAPendingOneIsFetched) {
    flow->QueueReward(Reward("Guitar_A"));
    Present();
    flow->DismissReward(tov::utf8string("Guitar_A"), true);
    ASSERT_TRUE(Until(13));
    Step();
    flow->FadeInDone();
    ASSERT_TRUE(Until(15));
    // Two seconds into the linger, so the flow is still in state 15 when the new reward comes.
    for (int i = 0; i < 20; ++i) Step();
    flow->QueueReward(Reward("Guitar_B"));
    Step();
    // A queued reward can go straight to state 5, and the update after that makes it the current
    // one.
    EXPECT_EQ(flow->GetState(), 5);
    Step();
    EXPECT_EQ(std::string(flow->GetCurrentReward().UnlockKey.c_str()), "Guitar_B");
    Present();
    flow->DismissReward(tov::utf8string("Guitar_B"), true);
    ASSERT_TRUE(Until(13));
    Step();
    flow->FadeInDone();
    ASSERT_TRUE(Until(15));
    for (int i = 0; i < 20; ++i) Step();
    Pending("Guitar_C", "RewardGuitar", "urn:c");
    Step();
    // A pending reward is not in the queue yet, so the flow goes back to state 4, where the list
    // is read.
    EXPECT_EQ(flow->GetState(), 4);
}

TEST_F(RewardFlow, DestroyingTheEntityInAnyStateReachesTheEndInOneCall) {
    for (int32_t target = 1; target <= 16; ++target) {
        if (target == 11) continue;
        SCOPED_TRACE(target);
        flow->OnLifecycleEnd(tun::kLifecycleDestroy);
        // Destroying the previous round's flow may have added a name here, and the check below
        // expects exactly one.
        fake.hidden.clear();
        rewardHolder = nullptr;
        flow = SpawnRewardFlow();
        ASSERT_NE(flow, nullptr);
        flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
        // States 2 and 3 wait for the registry and the ready flag.
        fake.registry = target != 2;
        if (target != 3) flow->PresentationReady();
        // Without a reward the flow would stay in state 4, so the later targets need one in the
        // queue.
        if (target >= 5) flow->QueueReward(Reward("Guitar_A"));
        // States from 9 on lie behind the fade of state 8, which has to be reported as done by
        // hand.
        if (target >= 9) {
            for (int i = 0; i < 200 && flow->GetState() != 8 && flow->GetState() != target; ++i)
                Step();
            if (flow->GetState() != target) flow->FadeOutDone();
        }
        // State 10 repeats its shots until the reward is dismissed, so targets beyond it need this
        // call.
        if (target >= 12) flow->DismissReward(tov::utf8string("Guitar_A"), true);
        for (int i = 0; i < 300 && flow->GetState() != target; ++i) {
            Step();
            // In the same way state 13 is left only after its fade is reported, unless 13 itself
            // is the target.
            if (flow->GetState() == 13 && target != 13) flow->FadeInDone();
        }
        ASSERT_EQ(flow->GetState(), target);
        // One call must run through whatever clean-up the state still needs, with no further
        // update to help.
        flow->OnLifecycleEnd(tun::kLifecycleDestroy);
        EXPECT_EQ(flow->GetState(), TQReward_Flow::kDoneState);
        EXPECT_EQ(fake.listed.count(rewardHolder->GetID()), 0u);
        EXPECT_EQ(fake.hidden, std::vector<std::string>{"Rewards"});
        fake.registry = true;
    }
}

TEST_F(RewardFlow, AnEmptyMenuNameRegistersAndHidesNothing) {
    // The fixture's flow has already used the name "Rewards", so it is ended and its traces are
    // cleared before the new one starts.
    flow->OnLifecycleEnd(tun::kLifecycleDestroy);
    fake.menus.clear();
    fake.hidden.clear();
    flow = SpawnRewardFlow();
    ASSERT_NE(flow, nullptr);
    // The name is set before the set-up ends, so it is in place by the time the flow registers its
    // menu.
    flow->m_menuName = "";
    flow->OnLifecycleEnd(tun::kLifecycleSetFinished);
    flow->PresentationReady();
    ASSERT_TRUE(Until(4));
    EXPECT_TRUE(fake.menus.empty());
    flow->OnLifecycleEnd(tun::kLifecycleDestroy);
    EXPECT_EQ(fake.hidden, std::vector<std::string>{""});
    EXPECT_TRUE(fake.menus.empty());
}

TEST_F(RewardFlow, TheMenuEntryGoesWhenTheFlowIsDestroyedAfterHideMenuUsedIt) {
    ASSERT_TRUE(Until(4));
    ASSERT_EQ(fake.menus.count("Rewards"), 1u);
    flow->OnLifecycleEnd(tun::kLifecycleDestroy);
    // Both results belong together: hiding goes by the name, and the entry under that name is
    // removed as well.
    EXPECT_EQ(fake.hidden, std::vector<std::string>{"Rewards"});
    EXPECT_EQ(fake.menus.count("Rewards"), 0u);
}

TEST_F(RewardFlow, AnotherFlowsEntryUnderTheNameIsLeftAlone) {
    ASSERT_TRUE(Until(4));
    // The entry now holds another entity's id. A flow removes the entry only while it is its own.
    fake.menus["Rewards"] = 4242;
    flow->OnLifecycleEnd(tun::kLifecycleDestroy);
    EXPECT_EQ(fake.menus["Rewards"], 4242u);
}

TEST_F(RewardFlow, AModelThatNeverLoadsIsDroppedAfterTenSecondsAndTheNextRewardShown) {
    flow->QueueReward(Reward("Missing", "NoSuchModel"));
    flow->QueueReward(Reward("Guitar_B"));
    ASSERT_TRUE(Until(6));
    // Nine seconds, one short of the limit, so the flow must still be waiting for the model.
    for (int i = 0; i < 90; ++i) Step();
    EXPECT_EQ(flow->GetState(), 6);
    ASSERT_TRUE(Until(15));
    const auto dropped = std::count_if(fake.log.begin(), fake.log.end(), [](const std::string& l) {
        return l.find("dropped") != std::string::npos;
    });
    EXPECT_EQ(dropped, 1);
    // Its begin notices got their end notices, with nothing presented.
    EXPECT_EQ(Count(flowids::kBeginPresentation), 0);
    EXPECT_EQ(Count(flowids::kOnRewardEnd), 1);
    // The screen was not faded for the dropped reward, so there is no fade to undo.
    EXPECT_TRUE(fake.flash.empty());
    Present();
    EXPECT_EQ(std::string(flow->GetCurrentReward().UnlockKey.c_str()), "Guitar_B");
}

TEST_F(RewardFlow, AModelWhoseEntityCannotBeMadeIsDroppedAtOnce) {
    fake.failSpawn = true;
    flow->QueueReward(Reward("Guitar_A"));
    ASSERT_TRUE(Until(6));
    // At most half a second, which tells this case from the 10 s wait for a model that does not
    // load.
    for (int i = 0; i < 5 && flow->GetState() == 6; ++i) Step();
    EXPECT_EQ(flow->GetState(), 14);
    EXPECT_EQ(flow->GetModelEntity(), 0u);
    // A stop goes through.
    flow->OnLifecycleEnd(tun::kLifecycleDestroy);
    EXPECT_EQ(flow->GetState(), TQReward_Flow::kDoneState);
}

TEST_F(RewardFlow, QueueRewardFromAStreamNeedsEveryField) {
    tov::DataStream whole;
    whole.WriteUInt32(1);
    whole.WriteString("Guitar_A");
    whole.WriteString("RewardGuitar");
    whole.WriteString("urn:a");
    whole.Seek(0);
    // The stream is read in the order it was written: player index, unlock key, model name, asset
    // id. It must be rewound first.
    flow->QueueReward(&whole);
    tov::DataStream cut;
    cut.WriteUInt32(1);
    cut.WriteString("Guitar_B");
    cut.WriteUInt32(500);  // a length beyond the stream
    cut.Seek(0);
    flow->QueueReward(&cut);
    // The cut stream yields no partial reward, although its player index and key could be read.
    ASSERT_EQ(flow->GetQueue().size(), 1u);
    EXPECT_EQ(flow->GetQueue()[0].PlayerIndex, 1u);
    // A disabled flow ignores new rewards but keeps what is already queued.
    flow->m_enabled = false;
    flow->QueueReward(Reward("Guitar_C"));
    EXPECT_EQ(flow->GetQueue().size(), 1u);
}

}  // namespace
