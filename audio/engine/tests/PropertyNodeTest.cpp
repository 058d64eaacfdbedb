// Run-time offsets, state groups, game parameters, effect slots and limits
// of property nodes.
#include <gtest/gtest.h>

#include "NodeFakes.h"
#include "audio/engine/core/FxObjects.h"

namespace {

// Each test calls operations on fake nodes and checks two sides: the records the node keeps, and
// the lists in which the fake logs what its instances would be told. Requests with a time start a
// transition that moves only when Step advances it; 500 ms takes 100 steps, so a step is 5 ms. The
// logs grow over a test, so they are cleared where only later calls matter. Game parameters, state
// groups and registered objects come from shared managers, and several tests check that dropping a
// node or object also removes its entries there.
class PropertyNode : public NodeServicesTest {};

TEST_F(PropertyNode, ValueMeaningsMoveTheOffset) {
    struct Case {
        const char* name;
        AuValueMeaning meaning;
        float first;
        float second;
        float offset;
        std::vector<float> deltas;
    };
    // The node's base volume is -2 dB; every request is reported, also one
    // that changes nothing.
    for (const Case& c : {
             // An independent request names the final value, so the offset is what the base lacks:
             // -6 - (-2) = -4, and repeating it adds 0. Offset requests add up, 3 + 3 = 6. A
             // default request ignores its value and brings the offset back to 0.
             Case{"independent", AuValueMeaning_Independent, -6.0f, -6.0f, -4.0f, {-4.0f, 0.0f}},
             Case{"offset twice", AuValueMeaning_Offset, 3.0f, 3.0f, 6.0f, {3.0f, 3.0f}},
             Case{"default", AuValueMeaning_Default, 5.0f, 5.0f, 0.0f, {0.0f, 0.0f}},
         }) {
        SCOPED_TRACE(c.name);
        TestActor* node = Actor(1);
        node->SetVolumeAndRange(-2.0f, 0.0f, 0.0f);
        // Drops whatever setting the base logged, so that only the two requests are compared.
        node->params.clear();
        node->SetVolume(kAll, c.meaning, c.first, AuCurveInterpolation_Linear, 0);
        node->SetVolume(kAll, c.meaning, c.second, AuCurveInterpolation_Linear, 0);
        ASSERT_NE(node->GlobalRecord(), nullptr);
        EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(CAuModifierRecord::Volume), c.offset);
        std::vector<float> deltas;
        for (const TestActor::Param& p : node->params) {
            EXPECT_EQ(p.kind, AuParamVolume);
            deltas.push_back(p.value);
        }
        EXPECT_EQ(deltas, c.deltas);
        // Each case builds node 1 anew, so the old one has to go first.
        Drop(node);
    }
}

TEST_F(PropertyNode, TimedChangesRunThroughTransitionsAndRedirectThem) {
    TestActor* node = Actor(1);
    // 500 ms at 5 ms a step gives 100 steps from 0 to 100.
    node->SetPitch(kAll, AuValueMeaning_Offset, 100.0f, AuCurveInterpolation_Linear, 500);
    CAuModifierRecord* record = node->GlobalRecord();
    ASSERT_NE(record, nullptr);
    const CAuTransition* running = record->TransitionOf(CAuModifierRecord::Pitch);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->Kind(), AuTransitionKind_Pitch);
    EXPECT_FLOAT_EQ(running->TargetValue(), 100.0f);
    EXPECT_FALSE(running->IsDecibels());
    EXPECT_TRUE(node->params.empty()) << "nothing moves before the transition steps";

    Step(50);  // half of the 100 frames
    EXPECT_NEAR(record->Offset(CAuModifierRecord::Pitch), 50.0f, 1.0f);
    // The deltas must add up to the record's offset; a lost or doubled step would leave the
    // instances at another pitch than the node.
    float delivered = 0.0f;
    for (const TestActor::Param& p : node->params) delivered += p.value;
    EXPECT_FLOAT_EQ(delivered, record->Offset(CAuModifierRecord::Pitch))
        << "the instances hear every step as a delta";

    // While it runs, an absolute request is redirected relative to the base.
    node->SetPitchAndRange(20.0f, 0.0f, 0.0f);
    // The base is now 20, so a final pitch of 50 means an offset of 30. The running transition is
    // given the new target and no second one is made, which is why the pointer taken earlier is
    // still used.
    node->SetPitch(kAll, AuValueMeaning_Independent, 50.0f, AuCurveInterpolation_Linear, 100);
    EXPECT_EQ(g_pTransitionMgr->NumTransitions(), 1u);
    EXPECT_FLOAT_EQ(running->TargetValue(), 30.0f);

    // 100 ms needs only 20 steps, so 100 steps are well past the end and the value must rest
    // exactly on its target.
    Step(100);
    EXPECT_FLOAT_EQ(record->Offset(CAuModifierRecord::Pitch), 30.0f);
    EXPECT_FALSE(record->IsTransitioning(CAuModifierRecord::Pitch));

    // Volume moves as a level.
    node->SetVolume(5, AuValueMeaning_Offset, -12.0f, AuCurveInterpolation_Linear, 200);
    // The request for object 5 made a record of its own, apart from the global one.
    ASSERT_NE(node->FindModifierRecord(5), nullptr);
    const CAuTransition* volume =
        node->FindModifierRecord(5)->TransitionOf(CAuModifierRecord::Volume);
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->IsDecibels());
}

TEST_F(PropertyNode, WithoutTransitionsATimedChangeAppliesAtOnce) {
    AuDelete(g_DefaultPoolId, g_pTransitionMgr);
    // Cleared along with the delete, so that the node finds no manager instead of a dangling
    // pointer.
    g_pTransitionMgr = nullptr;
    TestActor* node = Actor(1);
    // The 1000 ms are ignored: the full offset is there without a step, and the instances are told
    // just once.
    node->SetLPF(kAll, AuValueMeaning_Offset, 30.0f, AuCurveInterpolation_Linear, 1000);
    EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(CAuModifierRecord::LowPass), 30.0f);
    ASSERT_EQ(node->params.size(), 1u);
    EXPECT_EQ(node->params[0].kind, AuParamLPF);
}

TEST_F(PropertyNode, MuteAtOnceAndUnmuteThroughALevelTransition) {
    TestActor* node = Actor(1);
    node->Mute(kAll, AuCurveInterpolation_Linear, 0);
    ASSERT_EQ(node->modifiers.size(), 1u);
    // Ratios are linear: 0 is silent and 1 is full level.
    EXPECT_FLOAT_EQ(node->modifiers[0].ratio, 0.0f);
    EXPECT_EQ(node->modifiers[0].flags, 1) << "filed as the node's global record";
    EXPECT_EQ(g_pTransitionMgr->NumTransitions(), 0u);

    node->Unmute(kAll, AuCurveInterpolation_Linear, 500);
    const CAuTransition* unmute = node->GlobalRecord()->TransitionOf(CAuModifierRecord::Mute);
    ASSERT_NE(unmute, nullptr);
    EXPECT_EQ(unmute->Kind(), AuTransitionKind_Mute);
    EXPECT_TRUE(unmute->IsDecibels());
    // The full 500 ms. The record and the last report to the instances must both end at 1.
    Step(100);
    EXPECT_FLOAT_EQ(node->GlobalRecord()->MuteRatio(), 1.0f);
    EXPECT_FLOAT_EQ(node->modifiers.back().ratio, 1.0f);

    // A muted object is filed under its own key.
    node->modifiers.clear();
    node->Mute(5, AuCurveInterpolation_Linear, 0);
    ASSERT_EQ(node->modifiers.size(), 1u);
    EXPECT_EQ(node->modifiers[0].gameObject, 5u);
    EXPECT_EQ(node->modifiers[0].flags, 0);
}

// GetModifierRecord makes a missing record, but only for a registered object. FindModifierRecord
// just looks, so asking for 6 leaves nothing behind.
TEST_F(PropertyNode, ObjectRecordsNeedARegisteredObjectAndGoWithIt) {
    TestActor* node = Actor(1);
    EXPECT_EQ(node->GetModifierRecord(99), nullptr) << "99 is not registered";
    CAuModifierRecord* record = node->GetModifierRecord(5);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(node->GetModifierRecord(5), record);
    EXPECT_EQ(node->FindModifierRecord(6), nullptr);

    CAuRegisteredObj* object = g_pRegistryMgr->GetObjAndAddref(5);
    ASSERT_NE(object, nullptr);
    // Still one after two GetModifierRecord calls: finding the existing record does not list the
    // node again with the object.
    EXPECT_EQ(object->NumModifiedNodes(), 1u);
    // Gives back the reference taken by GetObjAndAddref, so that it does not hold the object past
    // its unregistering.
    CAuRegistryMgr::ReleaseObject(object);
    // The registry tells the node when the object goes, as the engine wires it.
    static const AuRegistryObjectGoneHooks hooks{AuNodeForgetsGameObject, nullptr};
    // The hooks are set for the whole registry, so they are taken off again right after the
    // unregistering and do not reach later tests.
    CAuRegistryMgr::SetObjectGoneHooks(&hooks);
    g_pRegistryMgr->UnregisterObject(5);
    CAuRegistryMgr::SetObjectGoneHooks(nullptr);
    EXPECT_EQ(node->FindModifierRecord(5), nullptr);
}

// The 500 ms apply to the global record alone. Its 100 is at 50 after half of the steps and at 0
// after all, while object 5 drops from 200 to 0 without a step.
TEST_F(PropertyNode, ResetPitchMovesTheGlobalOffsetButObjectsAtOnce) {
    TestActor* node = Actor(1);
    node->SetPitch(kAll, AuValueMeaning_Offset, 100.0f, AuCurveInterpolation_Linear, 0);
    node->SetPitch(5, AuValueMeaning_Offset, 200.0f, AuCurveInterpolation_Linear, 0);
    node->ResetPitch(AuCurveInterpolation_Linear, 500);
    EXPECT_FLOAT_EQ(node->FindModifierRecord(5)->Offset(CAuModifierRecord::Pitch), 0.0f);
    EXPECT_TRUE(node->GlobalRecord()->IsTransitioning(CAuModifierRecord::Pitch));
    Step(50);
    EXPECT_NEAR(node->GlobalRecord()->Offset(CAuModifierRecord::Pitch), 50.0f, 1.0f);
    Step(50);
    EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(CAuModifierRecord::Pitch), 0.0f);
}

TEST_F(PropertyNode, GameParameterChangesReachTheRightProperty) {
    TestActor* parent = Actor(1);
    TestActor* node = Actor(2);
    ASSERT_EQ(parent->AddChild(2), AU_Success);
    // A node that is not active tells its instances nothing, so the checks on the log need this.
    Activate(node);

    // The new value comes before the old one, and the instances hear the difference: 300 - 100 =
    // 200.
    EXPECT_EQ(node->SetParamFromRtpc(AuParamPitch, 5, 300.0f, 100.0f, nullptr), AU_Success);
    ASSERT_EQ(node->params.size(), 1u);
    EXPECT_EQ(node->params[0].kind, AuParamPitch);
    EXPECT_FLOAT_EQ(node->params[0].value, 200.0f);
    EXPECT_EQ(node->params[0].gameObject, 5u);

    struct Bypass {
        uint32_t id;
        float value;
        uint32_t bits;
        uint32_t mask;
    };
    // Each call gives the bits and a mask of the bits it may change. Parameter 26 touches only bit
    // 4, which is 1 << 2: a value of 0.5 already sets it and 0 clears it. Bypassing all effects
    // has a bit of its own, 16.
    for (const Bypass& b : {Bypass{26, 0.5f, 4, 4}, Bypass{26, 0.0f, 0, 4},
                            Bypass{AuParamBypassAllFx, 1.0f, 16, 16}}) {
        SCOPED_TRACE(b.id);
        node->bypass.clear();
        EXPECT_EQ(node->SetParamFromRtpc(b.id, kAll, b.value, 0.0f, nullptr), AU_Success);
        ASSERT_EQ(node->bypass.size(), 1u);
        EXPECT_EQ(node->bypass[0], std::make_pair(b.bits, b.mask));
    }

    EXPECT_EQ(node->SetParamFromRtpc(AuParamPanX, kAll, 40.0f, 0.0f, nullptr), AU_Success);
    ASSERT_EQ(node->positioning.size(), 1u);
    EXPECT_EQ(node->positioning[0].kind, AuParamPanX);

    // The maximum is followed only by a node that holds its own limit.
    EXPECT_EQ(node->SetParamFromRtpc(AuParamMaxInstances, kAll, 3.0f, 0.0f, nullptr), AU_Success);
    EXPECT_EQ(node->Activity()->limit.limit, 0);
    node->SetLimitHeldHere(true);
    EXPECT_EQ(node->SetParamFromRtpc(AuParamMaxInstances, kAll, 3.0f, 0.0f, nullptr), AU_Success);
    EXPECT_EQ(node->Activity()->limit.limit, 3);
    EXPECT_EQ(node->MaxNumInstances(), 0) << "the node's own maximum stays";

    // These ids are refused with AU_Fail, unlike the maximum above, which is accepted even where
    // it has no effect.
    EXPECT_EQ(node->SetParamFromRtpc(5, kAll, 1.0f, 0.0f, nullptr), AU_Fail);
    EXPECT_EQ(node->SetParamFromRtpc(15, kAll, 1.0f, 0.0f, nullptr), AU_Fail);
}

TEST_F(PropertyNode, SubscriptionsKeepTheirBitWhileACurveRemains) {
    TestActor* node = Actor(1);
    // Two curves drive the same property under ids 3 and 4, each from its own parameter. With
    // identity curves the sum is 2 + 3 = 5.
    EXPECT_EQ(node->SetRtpc(77, AuParamVolume, 3, 0, kIdentity, 2), AU_Success);
    EXPECT_EQ(node->SetRtpc(78, AuParamVolume, 4, 0, kIdentity, 2), AU_Success);
    EXPECT_TRUE(node->HasRtpc(AuParamVolume));
    SetParameter(77, 2.0f);
    SetParameter(78, 3.0f);
    EXPECT_FLOAT_EQ(node->RtpcValue(AuParamVolume, kAll), 5.0f) << "the curves add up";

    // Curves are removed by property and curve id, and the property counts as driven until the
    // last one goes.
    node->UnsetRtpc(AuParamVolume, 3);
    EXPECT_TRUE(node->HasRtpc(AuParamVolume));
    node->UnsetRtpc(AuParamVolume, 4);
    EXPECT_FALSE(node->HasRtpc(AuParamVolume));

    node->SetRtpc(79, AuParamPitch, 1, 0, kIdentity, 2);
    EXPECT_EQ(g_pRTPCMgr->NumSubscriptions(), 1u);
    // Dropping the node must end its subscription; otherwise the parameter manager would go on
    // calling a node that is gone.
    Drop(node);
    EXPECT_EQ(g_pRTPCMgr->NumSubscriptions(), 0u);
}

TEST_F(PropertyNode, AGameParameterMovesThePlayingNodesInstances) {
    TestActor* node = Actor(1);
    ASSERT_EQ(node->SetRtpc(77, AuParamPitch, 1, 0, kIdentity, 2), AU_Success);
    SetParameter(77, 10.0f);
    EXPECT_TRUE(node->params.empty()) << "nothing plays: nothing is told";

    Activate(node);
    SetParameter(77, 30.0f);
    // The move from 10 to 30 is heard as 20. The first change, made while nothing played, was not
    // logged but still counts as the starting point.
    ASSERT_EQ(node->params.size(), 1u);
    EXPECT_EQ(node->params[0].kind, AuParamPitch);
    EXPECT_FLOAT_EQ(node->params[0].value, 20.0f);
    // Object 5 had no value of its own and so stood at the global 30; setting it to 50 is again a
    // delta of 20. Object 6 goes on reading 30.
    SetParameter(77, 50.0f, 5);
    ASSERT_EQ(node->params.size(), 2u);
    EXPECT_EQ(node->params[1].gameObject, 5u);
    EXPECT_FLOAT_EQ(node->params[1].value, 20.0f);
    EXPECT_FLOAT_EQ(node->RtpcValue(AuParamPitch, 5), 50.0f);
    EXPECT_FLOAT_EQ(node->RtpcValue(AuParamPitch, 6), 30.0f);
}

TEST_F(PropertyNode, StateGroupsContributeTheCurrentStatesValues) {
    CAuState* loud = Make<CAuState>(300);
    loud->SetValues(-6.0f, -1.0f, 50.0f, 10.0f);
    SetState(400);

    TestActor* node = Actor(1);
    AuStateGroupEntry* entry = nullptr;
    ASSERT_EQ(node->AddStateGroup(40, &entry), AU_Success);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(g_pStateMgr->NumMembers(40), 1u);
    EXPECT_EQ(entry->CurrentState(), 400u);

    // The entry ties a state to the object holding its values. State 0 is refused, and so is an
    // object id that is not loaded.
    EXPECT_EQ(node->AddState(*entry, 300, 0), AU_InvalidID);
    EXPECT_EQ(node->AddState(*entry, 999, 400), AU_StateObjectNotLoaded);
    AuAudioParams params;
    node->GetAudioParameters(params, AuMaskAll, nullptr, kAll, false, nullptr, false);
    EXPECT_FLOAT_EQ(params.volume, 0.0f) << "no state object for the current state";

    // State 400 is the current one, so its values count from now on. The entry takes its own
    // reference to the object, which raises the count to 2.
    EXPECT_EQ(node->AddState(*entry, 300, 400), AU_Success);
    EXPECT_EQ(loud->RefCount(), 2u);
    // Starts from zeros, so that a value left from the last call cannot pass for an answer.
    params = {};
    node->GetAudioParameters(params, AuMaskVolume | AuMaskPitch, nullptr, kAll, false, nullptr,
                             false);
    EXPECT_FLOAT_EQ(params.volume, -6.0f);
    EXPECT_FLOAT_EQ(params.pitch, 50.0f);
    EXPECT_FLOAT_EQ(params.lfe, 0.0f) << "not asked for";

    // Without the state-values flag the group adds nothing.
    node->SetApplyStates(false);
    params = {};
    node->GetAudioParameters(params, AuMaskAll, nullptr, kAll, false, nullptr, false);
    EXPECT_FLOAT_EQ(params.volume, 0.0f);

    EXPECT_EQ(node->AddStateGroup(0xBAD), AU_Fail);

    // The node leaves the state group and gives back its reference, so only the test's own
    // remains.
    Drop(node);
    EXPECT_EQ(g_pStateMgr->NumMembers(40), 0u);
    EXPECT_EQ(loud->RefCount(), 1u);
}

TEST_F(PropertyNode, AStateTransitionHoldsTheNodeActiveUntilItEnds) {
    TestActor* node = Actor(1);
    AuStateGroupEntry* entry = nullptr;
    ASSERT_EQ(node->AddStateGroup(40, &entry), AU_Success);

    // 1000 ms is 200 steps. While the transition runs it holds the node active, so the node has an
    // activity record although nothing plays.
    EXPECT_EQ(entry->MoveValue(AuStateGroupEntry::Volume, 0.0f, -12.0f, 1000), AuStateMove_Started);
    const CAuTransition* running = entry->TransitionOf(AuStateGroupEntry::Volume);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(running->IsDecibels());
    ASSERT_NE(node->Activity(), nullptr);
    EXPECT_EQ(node->Activity()->activityCount, 1u);

    // A second move of the same value turns the running transition to -3 and takes no second hold
    // on the node.
    EXPECT_EQ(entry->MoveValue(AuStateGroupEntry::Volume, -12.0f, -3.0f, 1000),
              AuStateMove_Retargeted);
    // Pausing is only a request at first. Resuming before any step takes it back, so the
    // transition is running again.
    node->PauseTransitions(true);
    EXPECT_EQ(running->State(), AuTransitionState_PauseRequested);
    node->PauseTransitions(false);
    EXPECT_EQ(running->State(), AuTransitionState_Running);

    const int recalcs = node->recalcs;
    Step(200);
    EXPECT_NEAR(entry->Get(AuStateGroupEntry::Volume), -3.0f, 0.01f);
    EXPECT_FALSE(entry->IsTransitioning(AuStateGroupEntry::Volume));
    // The only hold ended with the transition, so the activity record is gone as well.
    EXPECT_EQ(node->Activity(), nullptr);
    EXPECT_GT(node->recalcs, recalcs);

    // Start and target are equal, so there is nothing to move and no transition is made.
    EXPECT_EQ(entry->MoveValue(AuStateGroupEntry::Pitch, 5.0f, 5.0f, 1000), AuStateMove_SetAtOnce);
}

TEST_F(PropertyNode, AStateChangeMovesTheMembersValuesOverTheGroupsTime) {
    Make<CAuState>(300)->SetValues(-6.0f, 0.0f, 0.0f, 0.0f);
    Make<CAuState>(301)->SetValues(0.0f, 0.0f, 100.0f, 0.0f);
    SetState(400);
    // 500 ms is 100 steps, the number taken below.
    ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kGroup, 500), AU_Success);
    TestActor* node = Actor(1);
    AuStateGroupEntry* entry = nullptr;
    ASSERT_EQ(node->AddStateGroup(kGroup, &entry), AU_Success);
    ASSERT_EQ(node->AddState(*entry, 300, 400), AU_Success);
    ASSERT_EQ(node->AddState(*entry, 301, 401), AU_Success);
    // State 400 is current when its values are added, so the entry holds them at once.
    EXPECT_FLOAT_EQ(entry->Get(AuStateGroupEntry::Volume), -6.0f);

    // Volume goes from -6 to 0 and pitch from 0 to 100, each through its own transition; both have
    // to end before the node's activity is released.
    g_pStateMgr->ApplyStateChange(kGroup, 401, false, false);
    EXPECT_EQ(entry->CurrentState(), 401u);
    EXPECT_TRUE(entry->IsTransitioning(AuStateGroupEntry::Volume));
    EXPECT_TRUE(entry->IsTransitioning(AuStateGroupEntry::Pitch));
    Step(100);
    AuAudioParams params;
    node->GetAudioParameters(params, AuMaskAll, nullptr, kAll, false, nullptr, false);
    EXPECT_NEAR(params.volume, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(params.pitch, 100.0f);
    EXPECT_EQ(node->Activity(), nullptr) << "the transitions' holds are released";
}

// The node's own entry is looked for first, then those of the buses above it. Here the group is
// first found two levels up, and an entry on the node then takes precedence.
TEST_F(PropertyNode, StateSyncIsFoundOnTheNodeOrUpItsBuses) {
    TestActor* node = Actor(1);
    TestActor* bus = Actor(10, AuNodeBus);
    TestActor* top = Actor(11, AuNodeBus);
    ASSERT_EQ(bus->AddChild(1), AU_Success);
    ASSERT_EQ(top->AddChild(10), AU_Success);
    EXPECT_EQ(node->FindStateSync(kGroup), nullptr);
    AuStateGroupEntry* onTop = nullptr;
    ASSERT_EQ(top->AddStateGroup(kGroup, &onTop), AU_Success);
    EXPECT_EQ(node->FindStateSync(kGroup), onTop);
    AuStateGroupEntry* own = nullptr;
    ASSERT_EQ(node->AddStateGroup(kGroup, &own), AU_Success);
    EXPECT_EQ(node->FindStateSync(kGroup), own);
}

TEST_F(PropertyNode, EffectSlots) {
    TestActor* node = Actor(1);
    // Slots run from 0 to 3, so 4 is out of range.
    EXPECT_EQ(node->SetFx(4, 10, false), AU_InvalidParameter);
    EXPECT_EQ(node->RemoveFx(0), AU_Fail) << "no block yet";

    CAuFxBase* fx = Make<CAuFxBase>(10);
    EXPECT_EQ(node->SetFx(2, 10, false), AU_Success);
    EXPECT_EQ(node->fxUpdates, std::vector<uint32_t>{2});
    AuFxAnswer answer;
    node->GetFx(2, answer, kAll);
    EXPECT_EQ(answer.fx, fx);
    EXPECT_FALSE(answer.bypassed);

    node->SetBypassBits(1 << 2, 1 << 2);
    node->GetFx(2, answer, kAll);
    EXPECT_TRUE(answer.bypassed);
    answer.fx->Release();
    EXPECT_EQ(fx->RefCount(), 1u);

    // A child without effects of its own asks its parent.
    TestActor* child = Actor(2);
    ASSERT_EQ(node->AddChild(2), AU_Success);
    AuFxAnswer inherited;
    child->GetFx(2, inherited, kAll);
    EXPECT_EQ(inherited.fx, fx);
    inherited.fx->Release();
    // With the override set the child answers for itself: its slot is empty, so the result is null
    // although the parent has an effect there.
    child->SetOverrideFlag(CAuPropertyNode::kOverrideFx, true);
    child->GetFx(2, inherited, kAll);
    EXPECT_EQ(inherited.fx, nullptr);

    // A clone made for the slot dies with it.
    CAuFxBase* clone = Make<CAuFxBase>(0x80000010u);
    clone->AddRef();  // the slot's own
    // Gives up the test's own reference, so the slot's is the last one. Putting effect 10 into
    // slot 3 then releases the clone, and the index no longer finds it.
    Drop(clone);
    EXPECT_EQ(node->SetFx(3, 0x80000010u, false), AU_Success);
    EXPECT_EQ(node->SetFx(3, 10, false), AU_Success);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEffect, 0x80000010u), nullptr);

    // Marking a slot as rendered also empties it: its id goes back to 0.
    EXPECT_EQ(node->SetFxRendered(2, true), AU_Success);
    EXPECT_EQ(node->FxBlock()->slots[2].id, 0u);
}

TEST_F(PropertyNode, FeedbackWithoutRecordOrParameterIsZero) {
    TestActor* node = Actor(1);
    EXPECT_FLOAT_EQ(node->GetFeedbackVolume(kAll), 0.0f);
    node->SetFeedbackVolumeAndRange(-3.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(node->GetFeedbackVolume(kAll), -3.0f);
    // The value is set before the node subscribes, and the node still picks it up: -3 + 2 = -1.
    SetParameter(1, 2.0f);
    node->SetRtpc(1, AuParamFeedbackVolume, 1, 0, kIdentity, 2);
    EXPECT_FLOAT_EQ(node->GetFeedbackVolume(kAll), -1.0f);
}

// The buses form a chain from near through far to withFx. The feedback volume is gathered along
// the sound, its parent and the motion bus, while the bus volume is gathered separately along the
// chain.
TEST_F(PropertyNode, FeedbackParametersGatherUpTheTree) {
    TestActor* parent = Actor(1);
    TestActor* sound = Actor(2, AuNodeSound);
    TestActor* motion = Actor(50, AuNodeMotionBus);
    TestActor* near = Actor(10, AuNodeBus);
    TestActor* far = Actor(11, AuNodeBus);
    TestActor* withFx = Actor(12, AuNodeBus);
    Make<CAuFxBase>(70);
    ASSERT_EQ(parent->AddChild(2), AU_Success);
    ASSERT_EQ(near->AddChild(1), AU_Success);  // the sound is mixed through its parent's bus
    ASSERT_EQ(far->AddChild(10), AU_Success);
    ASSERT_EQ(withFx->AddChild(11), AU_Success);
    near->SetVolumeAndRange(-2.0f, 0.0f, 0.0f);
    far->SetVolumeAndRange(-3.0f, 0.0f, 0.0f);
    withFx->SetVolumeAndRange(-20.0f, 0.0f, 0.0f);
    ASSERT_EQ(withFx->SetFx(0, 70, false), AU_Success);
    motion->SetFeedbackVolumeAndRange(-1.0f, 0.0f, 0.0f);
    sound->SetFeedbackVolumeAndRange(-6.0f, 0.0f, 0.0f);
    sound->SetFeedbackLPFAndRange(10.0f, 0.0f, 0.0f);
    sound->SetFeedbackBus(motion);
    parent->SetFeedbackVolumeAndRange(-4.0f, 0.0f, 0.0f);
    sound->SetFeedbackVolume(kAll, AuValueMeaning_Offset, 2.0f, AuCurveInterpolation_Linear, 0);
    sound->SetFeedbackVolume(5, AuValueMeaning_Offset, 1.0f, AuCurveInterpolation_Linear, 0);

    AuFeedbackParams params;
    sound->GetFeedbackParameters(params, 5, true);
    // The terms are the sound's own -6, the motion bus's -1, the parent's -4, the global offset of
    // 2 and object 5's offset of 1: -8 in all.
    EXPECT_FLOAT_EQ(params.volume, -6.0f - 1.0f - 4.0f + 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(params.lowPass, 10.0f);
    // near gives -2 and far -3. The bus withFx has an effect in slot 0, so the sum stops before
    // its -20.
    EXPECT_FLOAT_EQ(params.busVolume, -5.0f) << "up to the bus that mixes with effects";
    EXPECT_EQ(params.feedbackBus, motion);
}

TEST_F(PropertyNode, PriorityComesFromTheNodeThatOverridesIt) {
    TestActor* parent = Actor(1);
    TestActor* child = Actor(2);
    ASSERT_EQ(parent->AddChild(2), AU_Success);
    parent->SetPriority(80.0f, -10.0f);
    parent->SetApplyDistanceOffset(true);
    child->SetPriority(30.0f, 0.0f);

    // Without an override the child's own 30 is passed over, and the priority and the distance
    // offset both come from the parent.
    AuPriorityAnswer answer = child->GetPriority(kAll);
    EXPECT_FLOAT_EQ(answer.priority, 80.0f);
    EXPECT_TRUE(answer.hasDistanceOffset);
    EXPECT_FLOAT_EQ(answer.distanceOffset, -10.0f);

    // The distance offset follows the node that gives the priority. The child never asked for one,
    // so the parent's -10 no longer applies.
    child->SetOverridePriority(true);
    answer = child->GetPriority(kAll);
    EXPECT_FLOAT_EQ(answer.priority, 30.0f);
    EXPECT_FALSE(answer.hasDistanceOffset);
}

}  // namespace
