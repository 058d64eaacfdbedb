// Value, effect-bypass and state-usage actions read from their bank items and
// run against the engine's own hosts: the offsets they leave in the nodes'
// records, the fades that move them, the nodes that resets reach, and the
// engine installing the hosts at start.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineFixture.h"
#include "NodeFakes.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/NodeValueHost.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

// Each test describes an action, and Run turns it into bank bytes, loads it, executes it for one
// game object and releases it. The action goes through the installed hosts to the target node,
// whose global record or per-object record then holds the change. Tests read those records
// directly, or ask the node for the volume that results, and call Step to let fades advance.
// NodeValueActions installs the hosts itself around each test, whereas the last test depends on
// the engine's start having done so.
constexpr AuGameObjectID kValueObject = 5;
constexpr AuGameObjectID kOtherObject = 6;

// The action an item makes, as the bank loader makes it.
CAuAction* LoadValueAction(const bankgen::ActionDescription& description) {
    bankgen::Item item = bankgen::ActionItem(description);
    // The item keeps its id apart from its body, but SetInitialValues expects the id in the first
    // four bytes, so it is put back in front.
    std::vector<uint8_t> body(4);
    std::memcpy(body.data(), &item.id, 4);
    body.insert(body.end(), item.body.begin(), item.body.end());
    CAuAction* action = CAuAction::Create(description.typeWord, description.id);
    if (action == nullptr) return nullptr;
    if (action->SetInitialValues(body.data(), static_cast<uint32_t>(body.size())) != AU_Success) {
        // A failed read still leaves a reference to give back; on success that reference passes to
        // the caller, who must release the action.
        action->Release();
        return nullptr;
    }
    return action;
}

bankgen::ActionDescription ValueAction(uint32_t typeWord, AuUniqueID target, float value = 0.0f,
                                       uint32_t fadeMs = 0) {
    bankgen::ActionDescription description;
    description.id = 0;  // not indexed: the test owns it
    // In these tests the low bit of the word picks the scope: 0xA011 changes the record of the
    // object given to Run, 0xA010 the global record.
    description.typeWord = typeWord;
    description.target = target;
    description.value = value;
    // With the default of 0 the change is complete when Execute returns, and no Step is needed.
    description.fadeMs = fadeMs;
    return description;
}

class NodeValueActions : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        // The hosts go in after the base fixture is up and come out before it is taken down, so no
        // action can reach them outside that span.
        AuSetActionHost(&AuEngineActionHost());
        AuSetNodeValueHost(&AuNodeValueHost());
    }
    void TearDown() override {
        AuSetNodeValueHost(nullptr);
        AuSetActionHost(nullptr);
        NodeServicesTest::TearDown();
    }
    // Runs the item's action once for `object`; the action's answer.
    AURESULT Run(const bankgen::ActionDescription& description,
                 AuGameObjectID object = kValueObject) {
        CAuAction* action = LoadValueAction(description);
        EXPECT_NE(action, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so a null action is
        // reported by the expectation and left here.
        if (action == nullptr) return AU_Fail;
        AuActionContext context;
        context.gameObject = object;
        const AURESULT result = action->Execute(context);
        // The action is released while a fade it started may still be running; the fade has to
        // continue without it.
        action->Release();
        return result;
    }
    static float Offset(CAuPropertyNode* node, AuGameObjectID object,
                        CAuModifierRecord::Value which = CAuModifierRecord::Volume) {
        const CAuModifierRecord* record = node->FindModifierRecord(object);
        // A missing record reads as 0, just like a record without an offset. Tests that care about
        // the difference call FindModifierRecord themselves.
        return record != nullptr ? record->Offset(which) : 0.0f;
    }
    static float Volume(CAuPropertyNode* node, AuGameObjectID object) {
        AuAudioParams params;
        node->GetAudioParameters(params, AuMaskAll, nullptr, object, false, nullptr, false);
        // This is the volume after everything that applies to the node has been added up, not a
        // single record's share.
        return params.volume;
    }
};

TEST_F(NodeValueActions, AnObjectsVolumeFadesInAndItsResetFadesItOut) {
    TestActor* node = Actor(1);
    // 20 ms are four 5 ms frames.
    ASSERT_EQ(Run(ValueAction(0xA011, 1, -6.0f, 20)), AU_Success);
    const CAuModifierRecord* record = node->FindModifierRecord(kValueObject);
    ASSERT_NE(record, nullptr);
    // The record exists as soon as the action has run, before the first frame of the fade.
    EXPECT_TRUE(record->IsTransitioning(CAuModifierRecord::Volume));
    Step(2);
    // Two of the four frames have passed, so the value must lie strictly between the two ends; the
    // exact point depends on the fade's curve.
    EXPECT_LT(Offset(node, kValueObject), 0.0f);
    EXPECT_GT(Offset(node, kValueObject), -6.0f);
    Step(2);
    // Decibel fades run on gains: the end lands within a hundredth of a dB.
    EXPECT_NEAR(Offset(node, kValueObject), -6.0f, 0.01f);
    EXPECT_FALSE(record->IsTransitioning(CAuModifierRecord::Volume));
    EXPECT_NEAR(Volume(node, kValueObject), -6.0f, 0.01f);
    EXPECT_FLOAT_EQ(Volume(node, kOtherObject), 0.0f) << "another object keeps its volume";
    // A change for one object must not create the global record.
    EXPECT_EQ(node->GlobalRecord(), nullptr);

    // An offset adds to what is there; the reset takes it all away, over its own fade.
    ASSERT_EQ(Run(ValueAction(0xA011, 1, -2.0f)), AU_Success);
    // The two offsets add up, -6 and -2 making -8, and without a fade this shows at once.
    EXPECT_NEAR(Offset(node, kValueObject), -8.0f, 0.01f);
    // 10 ms are two frames, so the two steps below finish the reset.
    ASSERT_EQ(Run(ValueAction(0xB011, 1, 0.0f, 10)), AU_Success);
    EXPECT_TRUE(record->IsTransitioning(CAuModifierRecord::Volume));
    Step(2);
    EXPECT_NEAR(Offset(node, kValueObject), 0.0f, 0.01f);
    // The record outlives its reset: the pointer taken at the start is still read here, now with
    // an offset of 0.
    EXPECT_FALSE(record->IsTransitioning(CAuModifierRecord::Volume));
}

TEST_F(NodeValueActions, SetAndResetKindsReachTheirOwnValue) {
    struct Row {
        const char* name;
        uint32_t set;
        uint32_t reset;
        CAuModifierRecord::Value which;
    };
    const Row rows[] = {
        {"pitch", 0x8010, 0x9010, CAuModifierRecord::Pitch},
        {"volume", 0xA010, 0xB010, CAuModifierRecord::Volume},
        {"LFE", 0xC010, 0xD010, CAuModifierRecord::LFE},
        {"low-pass", 0xE010, 0xF010, CAuModifierRecord::LowPass},
    };
    TestActor* node = Actor(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Globally, and for one object: the global reset takes both away.
        ASSERT_EQ(Run(ValueAction(row.set, 1, 12.0f)), AU_Success);
        // Setting the low bit turns the global action into the one for a single object.
        ASSERT_EQ(Run(ValueAction(row.set | 1, 1, 3.0f)), AU_Success);
        ASSERT_NE(node->GlobalRecord(), nullptr);
        // The two scopes are stored apart: 12 globally and 3 for the object, not 15 in either.
        EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(row.which), 12.0f);
        EXPECT_FLOAT_EQ(Offset(node, kValueObject, row.which), 3.0f);
        // The values before Mute are the offsets. Since the same node serves all four rows, a
        // reset that left something behind would also fail here in a later row.
        for (uint32_t other = 0; other < CAuModifierRecord::Mute; ++other) {
            if (other == row.which) continue;
            EXPECT_EQ(node->GlobalRecord()->Offset(static_cast<CAuModifierRecord::Value>(other)),
                      0.0f);
        }
        ASSERT_EQ(Run(ValueAction(row.reset, 1)), AU_Success);
        EXPECT_EQ(node->GlobalRecord()->Offset(row.which), 0.0f);
        EXPECT_EQ(Offset(node, kValueObject, row.which), 0.0f);
    }
    // An absolute value replaces the offset, measured from the base.
    ASSERT_EQ(Run(ValueAction(0xA010, 1, -1.0f)), AU_Success);
    bankgen::ActionDescription absolute = ValueAction(0xA010, 1, -4.0f);
    absolute.valueMeaning = 1;
    ASSERT_EQ(Run(absolute), AU_Success);
    // A relative -4 would have given -5 on top of the -1 already there; the absolute one gives -4.
    EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(CAuModifierRecord::Volume), -4.0f);
}

TEST_F(NodeValueActions, ResetsOfEveryNodeReachTheModifiedOnesButTheExcepted) {
    TestActor* global = Actor(1);
    TestActor* ofFive = Actor(2);
    TestActor* ofSix = Actor(3);
    TestActor* untouched = Actor(4);
    // Three nodes get one kind of change each: global, for object 5 and for object 6. The fourth
    // has no record at all.
    ASSERT_EQ(Run(ValueAction(0xA010, 1, -4.0f)), AU_Success);
    ASSERT_EQ(Run(ValueAction(0xA011, 2, -4.0f), kValueObject), AU_Success);
    ASSERT_EQ(Run(ValueAction(0xA011, 3, -4.0f), kOtherObject), AU_Success);

    // Every node but 3, for every object.
    bankgen::ActionDescription allBut = ValueAction(0xB040, 0);
    // Node 3 is left out by its id, so its offset for object 6 must survive.
    allBut.exceptions = {3};
    ASSERT_EQ(Run(allBut), AU_Success);
    EXPECT_EQ(global->GlobalRecord()->Offset(CAuModifierRecord::Volume), 0.0f);
    EXPECT_EQ(Offset(ofFive, kValueObject), 0.0f);
    EXPECT_FLOAT_EQ(Offset(ofSix, kOtherObject), -4.0f);
    // The reset visits nodes that have been modified and must not create records on the others.
    EXPECT_EQ(untouched->FindModifierRecord(kValueObject), nullptr);
    EXPECT_EQ(untouched->GlobalRecord(), nullptr);

    // Every node of object 5 only leaves 6's value alone; then object 6's.
    ASSERT_EQ(Run(ValueAction(0xB021, 0), kValueObject), AU_Success);
    EXPECT_FLOAT_EQ(Offset(ofSix, kOtherObject), -4.0f);
    ASSERT_EQ(Run(ValueAction(0xB021, 0), kOtherObject), AU_Success);
    EXPECT_EQ(Offset(ofSix, kOtherObject), 0.0f);
    // A node that is not loaded is reported.
    EXPECT_EQ(Run(ValueAction(0xA010, 99, -1.0f)), AU_IDNotFound);
}

TEST_F(NodeValueActions, MutesFadeTheRatioAndUnmutingEveryObjectLiftsThemAll) {
    TestActor* node = Actor(1);
    ASSERT_EQ(Run(ValueAction(0x6011, 1, 0.0f, 20)), AU_Success);
    ASSERT_EQ(Run(ValueAction(0x6010, 1)), AU_Success);
    // A mute ratio of 0 is silent and 1 is unmuted. The global mute has no fade and is at 0 at
    // once, while the object's own mute is still on its way.
    EXPECT_EQ(node->GlobalRecord()->MuteRatio(), 0.0f);
    Step(2);
    // Two of the four frames have passed, so the ratio lies between 1 and 0.
    const float halfway = node->FindModifierRecord(kValueObject)->MuteRatio();
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);
    Step(2);
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->MuteRatio(), 0.0f);

    // Unmuting one other object changes nothing here.
    ASSERT_EQ(Run(ValueAction(0x7011, 1), kOtherObject), AU_Success);
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->MuteRatio(), 0.0f);
    // This one names neither a node nor an object and lifts both mutes, the global one and that of
    // object 5, immediately.
    ASSERT_EQ(Run(ValueAction(0x7020, 0)), AU_Success);
    EXPECT_EQ(node->GlobalRecord()->MuteRatio(), 1.0f);
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->MuteRatio(), 1.0f);
}

TEST_F(NodeValueActions, BypassActionsSetAndResetTheRecordsBits) {
    TestActor* node = Actor(1);
    TestActor* excepted = Actor(2);
    bankgen::ActionDescription bypass = ValueAction(0x70011, 1);
    bypass.bypass = 1;
    // The mask has one bit for each effect slot, so 0x3 covers the first two and leaves the others
    // as they are.
    bypass.effectMask = 0x3;
    ASSERT_EQ(Run(bypass), AU_Success);
    ASSERT_NE(node->FindModifierRecord(kValueObject), nullptr);
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->bypass, 0x3);
    ASSERT_FALSE(node->bypass.empty());
    EXPECT_EQ(node->bypass.back(), std::make_pair(3u, 3u)) << "the instances hear of it";

    // The global bits of every slot follow into each object's record.
    bankgen::ActionDescription all = ValueAction(0x70010, 1);
    all.effectMask = 0x10;
    ASSERT_EQ(Run(all), AU_Success);
    EXPECT_EQ(node->GlobalRecord()->bypass, 0x10);
    // The slot of the global change is added to the object's own: 0x3 with 0x10 gives 0x13.
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->bypass, 0x13);
    bankgen::ActionDescription onOther = ValueAction(0x70010, 2);
    onOther.effectMask = 0x1;
    ASSERT_EQ(Run(onOther), AU_Success);

    // The reset goes back to the node's own effect block, which has none.
    bankgen::ActionDescription resetOne = ValueAction(0x80011, 1);
    resetOne.effectMask = 0x1;
    ASSERT_EQ(Run(resetOne), AU_Success);
    // Only the slot in the mask goes back: 0x13 without 0x1 leaves 0x12.
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->bypass, 0x12);
    bankgen::ActionDescription resetAll = ValueAction(0x80040, 0);
    resetAll.exceptions = {2};
    ASSERT_EQ(Run(resetAll), AU_Success);
    EXPECT_EQ(node->GlobalRecord()->bypass, 0);
    EXPECT_EQ(node->FindModifierRecord(kValueObject)->bypass, 0);
    // The excepted node keeps the bit it was given above, while both records of node 1 are
    // cleared.
    EXPECT_EQ(excepted->GlobalRecord()->bypass, 0x1);
}

TEST_F(NodeValueActions, StateUsageTurnsTheStatesShareOffAndOn) {
    Make<CAuState>(300)->SetValues(-6.0f, 0.0f, 0.0f, 0.0f);
    // State 400 becomes the current one, and AddState below ties it to the values of object 300,
    // so the node takes on -6 dB.
    SetState(400);
    TestActor* node = Actor(1);
    AuStateGroupEntry* entry = nullptr;
    ASSERT_EQ(node->AddStateGroup(kGroup, &entry), AU_Success);
    ASSERT_EQ(node->AddState(*entry, 300, 400), AU_Success);
    EXPECT_FLOAT_EQ(Volume(node, kAll), -6.0f);

    ASSERT_EQ(Run(ValueAction(0x11010, 1)), AU_Success);
    // The action clears a flag and leaves the state entry in place. That is why turning it back on
    // restores -6 dB without adding the state again.
    EXPECT_EQ(node->LimitFlags() & AuLimitApplyStates, 0);
    EXPECT_FLOAT_EQ(Volume(node, kAll), 0.0f);
    ASSERT_EQ(Run(ValueAction(0x10010, 1)), AU_Success);
    EXPECT_NE(node->LimitFlags() & AuLimitApplyStates, 0);
    EXPECT_FLOAT_EQ(Volume(node, kAll), -6.0f);
    EXPECT_EQ(Run(ValueAction(0x10010, 99)), AU_IDNotFound);
}

// The engine's own start installs both hosts: a value action on a node of
// the running engine changes it.
class NodeValueEngine : public EngineTest {};

TEST_F(NodeValueEngine, TheRunningEngineAppliesValueActions) {
    ASSERT_EQ(Start(), AU_Success);
    // The engine is running, so the index and the node are touched under its global lock, held
    // until the test ends.
    tov::ScopedLock guard(AuGlobalLock());
    auto* node = AuNew<TestActor>(g_DefaultPoolId, 31, AuNodeActorMixer);
    ASSERT_NE(node, nullptr);
    node->AddRef();
    // The action finds its target by id through the index, so the node must be in it before
    // Execute.
    g_pIndex->Insert(node);
    CAuAction* action = LoadValueAction(ValueAction(0xA010, 31, -9.0f));
    ASSERT_NE(action, nullptr);
    AuActionContext context;
    // No host is set in this test: the action can succeed only if Start installed them.
    EXPECT_EQ(action->Execute(context), AU_Success);
    action->Release();
    ASSERT_NE(node->GlobalRecord(), nullptr);
    EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(CAuModifierRecord::Volume), -9.0f);
    node->Release();
}

}  // namespace
