// Base values, randomizer ranges and the sums a playing sound gathers up the
// tree: states, game parameters, records, buses and layers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "NodeFakes.h"
#include "audio/engine/core/FxObjects.h"

namespace {

// Checks how property nodes store what setters give them and what a playing sound then reads back
// as a total. A typical case builds nodes through the base fixture, which holds a reference until
// teardown, sets values on them, and reads the sum through Gather or GetAudioParameters. Volumes
// add up in decibels, so expected totals are plain sums of the numbers set above them. TestActor's
// logs show what instances were told, such as the change in a value. The last test repeats the
// basics on a node that keeps one record for all objects.
class NodeParameters : public NodeServicesTest {
protected:
    static AuAudioParams Gather(CAuPropertyNode* node, AuGameObjectID object = kAll,
                                bool followBus = false, uint32_t mask = AuMaskAll) {
        AuAudioParams params;
        // The node adds into a fresh block, so the result is the whole sum for this node and what
        // lies above it. No mute list is collected and no random draw is made; tests that need
        // either call GetAudioParameters themselves.
        node->GetAudioParameters(params, mask, nullptr, object, false, nullptr, followBus);
        return params;
    }
};

TEST_F(NodeParameters, BaseValuesAreStoredAsTheirUnitsAllow) {
    struct Case {
        float volume;
        int16_t tenths;
    };
    // Volume is kept in tenths of a decibel, with halves rounded away from zero: -3.25 is -32.5
    // tenths and becomes -33, 2.25 becomes 23, and -0.05 becomes -1 while 0.04 drops to 0.
    for (const Case& c : {Case{-3.25f, -33}, Case{-3.24f, -32}, Case{2.25f, 23}, Case{0.04f, 0},
                          Case{-0.05f, -1}}) {
        SCOPED_TRACE(c.volume);
        TestActor* node = Actor(1);
        node->SetVolumeAndRange(-1.0f, 0.0f, 0.0f);
        // Forgets the notification for the starting -1.0 dB, so the log holds just the change
        // under test. For -3.25 that is -3.3 + 1.0 = -2.3.
        node->params.clear();
        node->SetVolumeAndRange(c.volume, 0.0f, 0.0f);
        EXPECT_EQ(node->BaseVolume(), c.tenths);
        ASSERT_EQ(node->params.size(), 1u);
        EXPECT_NEAR(node->params[0].value, c.tenths * 0.1f + 1.0f, 1e-5f)
            << "the instances hear the stored value's change";
        // The next case makes another node with ID 1, so the fixture gives up its reference to
        // this one first.
        Drop(node);
    }
    TestActor* node = Actor(1);
    // Pitch and low-pass are cut toward zero, -12.9 to -12 and 55.7 to 55, whereas LFE is rounded
    // in tenths as volume is.
    node->SetPitchAndRange(-12.9f, 0.0f, 0.0f);
    node->SetLPFAndRange(55.7f, 0.0f, 0.0f);
    node->SetLFEAndRange(-3.25f, 0.0f, 0.0f);
    EXPECT_EQ(node->BasePitch(), -12);
    EXPECT_EQ(node->BaseLPF(), 55);
    EXPECT_EQ(node->BaseLFE(), -33);
    EXPECT_EQ(node->Ranges(), nullptr) << "no range without a bound";

    // Values no field can hold saturate; NaN is 0.
    struct Out {
        float value;
        int16_t tenths;
        int16_t pitch;
        uint8_t lowPass;
    };
    for (const Out& o : {Out{1e9f, 32767, 32767, 255}, Out{-1e9f, -32768, -32768, 0},
                         Out{std::nanf(""), 0, 0, 0}}) {
        SCOPED_TRACE(o.value);
        node->SetVolumeAndRange(o.value, 0.0f, 0.0f);
        node->SetPitchAndRange(o.value, 0.0f, 0.0f);
        node->SetLPFAndRange(o.value, 0.0f, 0.0f);
        EXPECT_EQ(node->BaseVolume(), o.tenths);
        EXPECT_EQ(node->BasePitch(), o.pitch);
        EXPECT_EQ(node->BaseLPF(), o.lowPass);
    }
}

TEST_F(NodeParameters, StatesGameParametersAndRecordsAddUp) {
    CAuState* state = Make<CAuState>(300);
    state->SetValues(-3.0f, 0.0f, 100.0f, 0.0f);
    SetState(400);
    TestActor* node = Actor(1);
    node->SetVolumeAndRange(-6.0f, 0.0f, 0.0f);
    AuStateGroupEntry* entry = nullptr;
    ASSERT_EQ(node->AddStateGroup(40, &entry), AU_Success);
    // Ties state 400 of group 40 to the values in object 300. That state is already current, so
    // its -3 dB counts without another state change.
    ASSERT_EQ(node->AddState(*entry, 300, 400), AU_Success);
    ASSERT_EQ(node->SetRtpc(9, AuParamVolume, 1, 0, kIdentity, 2), AU_Success);
    SetParameter(9, 2.0f);
    SetParameter(9, 4.0f, 5);

    // An object's own parameter value replaces the one for every object instead of adding to it:
    // -7 dB overall, but -5 dB for object 5.
    EXPECT_FLOAT_EQ(Gather(node).volume, -6.0f - 3.0f + 2.0f);
    EXPECT_FLOAT_EQ(Gather(node, 5).volume, -6.0f - 3.0f + 4.0f);
    EXPECT_FLOAT_EQ(Gather(node).pitch, 100.0f);

    // +6 dB on the global record against the base -6 dB and the state's -3
    // and the parameter's +2 of every object.
    node->SetVolume(kAll, AuValueMeaning_Offset, 6.0f, AuCurveInterpolation_Linear, 0);
    EXPECT_FLOAT_EQ(Gather(node).volume, -1.0f);
    node->SetVolume(5, AuValueMeaning_Offset, 1.0f, AuCurveInterpolation_Linear, 0);
    // -6 base, -3 state, +4 from the object's parameter, +6 global record and +1 own record make
    // 2.
    EXPECT_FLOAT_EQ(Gather(node, 5).volume, 2.0f) << "the object's record adds for it alone";
    EXPECT_FLOAT_EQ(Gather(node, 6).volume, -1.0f);

    // The mask leaves out state and base values, never the records.
    const AuAudioParams pitchOnly = Gather(node, kAll, false, AuMaskPitch);
    // The parameter's +2 dB is masked out too, which leaves just the global record's 6.
    EXPECT_FLOAT_EQ(pitchOnly.volume, 6.0f);
}

TEST_F(NodeParameters, AnIndependentValueMakesTheTotalWhatWasAsked) {
    TestActor* node = Actor(1);
    node->SetVolumeAndRange(-6.0f, 0.0f, 0.0f);
    node->SetVolume(kAll, AuValueMeaning_Independent, 0.0f, AuCurveInterpolation_Linear, 0);
    // The record holds an offset, not the requested value: 0 - (-6) = 6, which brings the sum to
    // 0.
    EXPECT_FLOAT_EQ(node->GlobalRecord()->Offset(CAuModifierRecord::Volume), 6.0f);
    EXPECT_FLOAT_EQ(Gather(node).volume, 0.0f);
}

TEST_F(NodeParameters, FollowBusAddsTheOutputBusChainOnce) {
    // sound (1 dB) <- parent (2 dB, routed to bus B2 8 dB); sound routed to B1 (4 dB)
    TestActor* sound = Actor(1, AuNodeSound);
    TestActor* parent = Actor(2);
    TestActor* busOne = Actor(10, AuNodeBus);
    TestActor* busTwo = Actor(11, AuNodeBus);
    ASSERT_EQ(parent->AddChild(1), AU_Success);
    // TestActor's bus case sets the child's output bus and leaves its parent alone, so the sound
    // ends up with both.
    ASSERT_EQ(busOne->AddChild(1), AU_Success);
    ASSERT_EQ(busTwo->AddChild(2), AU_Success);
    sound->SetVolumeAndRange(1.0f, 0.0f, 0.0f);
    parent->SetVolumeAndRange(2.0f, 0.0f, 0.0f);
    busOne->SetVolumeAndRange(4.0f, 0.0f, 0.0f);
    busTwo->SetVolumeAndRange(8.0f, 0.0f, 0.0f);

    // The sound's own bus uses up the flag: 1 + 2 + 4 = 7, and the parent's 8 dB bus stays out.
    // Without that bus the sum is 1 + 2 + 8 = 11.
    EXPECT_FLOAT_EQ(Gather(sound, kAll, true).volume, 7.0f);
    EXPECT_FLOAT_EQ(Gather(sound, kAll, false).volume, 3.0f);
    // Without a bus of its own the sound hands the flag to its parent.
    ASSERT_EQ(busOne->RemoveChild(1), AU_Success);
    EXPECT_FLOAT_EQ(Gather(sound, kAll, true).volume, 11.0f);
}

TEST_F(NodeParameters, RandomRangesAreDrawnIntoTheirOwnBlock) {
    TestActor* node = Actor(1);
    // Equal bounds make the draw predictable: -2 in the random block, while the base -1 stays
    // apart in params.
    node->SetVolumeAndRange(-1.0f, -2.0f, -2.0f);
    node->SetLoopRange(1, 3);
    ASSERT_NE(node->Ranges(), nullptr);
    std::set<int> loops;
    // Both loop bounds are inclusive. With an even draw, 200 rounds make missing one of the three
    // values practically impossible.
    for (int i = 0; i < 200; ++i) {
        AuAudioParams params;
        AuAudioParams random;
        node->GetAudioParameters(params, AuMaskAll, nullptr, kAll, true, &random, false);
        ASSERT_FLOAT_EQ(random.volume, -2.0f);
        ASSERT_FLOAT_EQ(params.volume, -1.0f);
        loops.insert(node->DrawLoopOffset());
    }
    EXPECT_EQ(loops, (std::set<int>{1, 2, 3}));

    // Once kept, a range follows later setters even at (0, 0).
    node->SetVolumeAndRange(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(node->Ranges()->volume.minimum, 0.0f);
}

TEST_F(NodeParameters, OnlyAMuteRatioOtherThanOneIsFiled) {
    TestActor* node = Actor(1);
    AuArray<AuModifierItem> modifiers;
    modifiers.SetPool(g_DefaultPoolId);
    AuAudioParams params;
    node->SetVolume(kAll, AuValueMeaning_Offset, 1.0f, AuCurveInterpolation_Linear, 0);
    node->GetAudioParameters(params, AuMaskAll, &modifiers, kAll, false, nullptr, false);
    // The node has a global record by now, but its mute ratio is still 1, so nothing is filed.
    EXPECT_EQ(modifiers.Length(), 0u);

    node->Mute(kAll, AuCurveInterpolation_Linear, 0);
    node->Mute(5, AuCurveInterpolation_Linear, 0);
    node->GetAudioParameters(params, AuMaskAll, &modifiers, 5, false, nullptr, false);
    // The global mute and object 5's own mute both apply to object 5 and are filed separately
    // under the same node; flags tells them apart.
    ASSERT_EQ(modifiers.Length(), 2u);
    EXPECT_EQ(modifiers[0].key, static_cast<const void*>(node));
    EXPECT_EQ(modifiers[0].flags, 1);
    EXPECT_EQ(modifiers[1].flags, 0);
    EXPECT_FLOAT_EQ(modifiers[1].ratio, 0.0f);
}

class FixedLayer final : public IAuAttachedLayer {
public:
    void AddLayerParameters(const CAuActorNode&, AuAudioParams& params, uint32_t,
                            AuArray<AuModifierItem>*, AuGameObjectID) override {
        // Adds to the running total; assigning would wipe out what the node had already gathered.
        params.volume += 5.0f;
    }
};

TEST_F(NodeParameters, AttachedLayersAddTheirShare) {
    TestActor* node = Actor(1);
    FixedLayer layer;
    EXPECT_EQ(node->DetachLayer(&layer), AU_Fail) << "no layer was ever attached";
    Activate(node);
    // Counted after Activate, so the check sees just the one recalculation that attaching a layer
    // to a busy node asks for.
    const int recalcs = node->recalcs;
    EXPECT_EQ(node->AttachLayer(&layer), AU_Success);
    EXPECT_EQ(node->recalcs, recalcs + 1);
    EXPECT_FLOAT_EQ(Gather(node).volume, 5.0f);
    // The layer lives on the stack while the fixture keeps the node until teardown, so it has to
    // be detached before the test ends.
    EXPECT_EQ(node->DetachLayer(&layer), AU_Success);
    EXPECT_FLOAT_EQ(Gather(node).volume, 0.0f);
}

TEST_F(NodeParameters, BypassIsReadFromTheNearestSetting) {
    TestActor* node = Actor(1);
    Make<CAuFxBase>(10);
    ASSERT_EQ(node->SetFx(1, 10, false), AU_Success);
    EXPECT_FALSE(node->IsFxBypassed(1, 5));
    // Bit n stands for slot n, so 0x02 is slot 1. The mask names the bits being set.
    node->SetBypassBits(0x02, 0x02);
    EXPECT_TRUE(node->IsFxBypassed(1, 5)) << "from the block";
    // A clear bit under a set mask is a setting in its own right: object 5 is explicitly not
    // bypassed, while object 6 still falls back to the block.
    node->SetObjectBypassBits(0, 0x02, 5);
    EXPECT_FALSE(node->IsFxBypassed(1, 5)) << "the object's record first";
    EXPECT_TRUE(node->IsFxBypassed(1, 6));

    node->SetRtpc(3, AuParamBypassFx0 + 1, 1, 0, kIdentity, 2);
    SetParameter(3, 0.0f, 6);
    EXPECT_FALSE(node->IsFxBypassed(1, 6)) << "a driving parameter overrides";

    EXPECT_FALSE(node->GetBypassAllFx(kAll));
    // Bit 4 lies apart from the slot bit used above and bypasses all effects at once.
    node->SetBypassBits(0x10, 0x10);
    EXPECT_TRUE(node->GetBypassAllFx(kAll));
}

TEST_F(NodeParameters, PerObjectLimitsFollowAParameterExceptListedObjects) {
    TestActor* node = Actor(1);
    // With the global flag cleared, instances are limited per object, and each count below creates
    // an entry with the limit of 4.
    node->SetLimitFlags(node->LimitFlags() & ~AuLimitGlobal);
    node->SetMaxNumInstances(4, kAll, nullptr, false);
    for (AuGameObjectID object : {5u, 6u}) {
        AuCountingRecord record;
        record.gameObject = object;
        ASSERT_EQ(node->IncrementPlayCount(record), AU_Success);
    }
    AuArray<AuGameObjectID> keep;
    keep.SetPool(g_DefaultPoolId);
    *keep.AddLast() = 6;
    // The last argument marks the value as coming from a parameter. Object 5 drops to 2, while the
    // listed object 6 keeps 4.
    node->SetMaxNumInstances(2, kAll, &keep, true);
    const AuActivityRecord* activity = node->Activity();
    ASSERT_EQ(activity->perObject.Length(), 2u);
    EXPECT_EQ(activity->perObject[0].limit.limit, 2);
    EXPECT_EQ(activity->perObject[1].limit.limit, 4);
    EXPECT_EQ(node->MaxNumInstances(), 4) << "a parameter leaves the node's own maximum";

    // Naming one object changes that object's entry alone.
    node->SetMaxNumInstances(3, 6, nullptr, true);
    EXPECT_EQ(activity->perObject[1].limit.limit, 3);
}

// A node with global values only, as a bus keeps them.
class GlobalOnlyNode : public CAuWithChildren<CAuPropertyNode> {
public:
    using CAuWithChildren<CAuPropertyNode>::CAuWithChildren;
    AuNodeType NodeType() const override { return AuNodeBus; }
    std::vector<float> deltas;

protected:
    void NotifyInstances(const AuNotificationRecord& record) override {
        deltas.push_back(record.value);
    }
};

TEST_F(NodeParameters, ANodeWithGlobalValuesOnly) {
    GlobalOnlyNode* bus = Make<GlobalOnlyNode>(1);
    bus->SetBusVolume(-3.25f);
    EXPECT_EQ(bus->BaseVolume(), -33);
    bus->SetBusVolume(-1.0f);
    ASSERT_EQ(bus->deltas.size(), 2u);
    // A bus reports the requested value minus the stored one, so the first change is the unrounded
    // -3.25 although -3.3 is stored. The second is -1.0 - (-3.3) = 2.3.
    EXPECT_FLOAT_EQ(bus->deltas[0], -3.25f);
    EXPECT_NEAR(bus->deltas[1], 2.3f, 1e-5f) << "from the stored -3.3";
    bus->SetBusPitch(12.7f);
    bus->SetBusLPF(40.9f);
    EXPECT_EQ(bus->BasePitch(), 12);
    EXPECT_EQ(bus->BaseLPF(), 40);

    bus->Mute(5, AuCurveInterpolation_Linear, 0);
    EXPECT_EQ(bus->GlobalRecord(), nullptr) << "muting one object is not a bus's business";
    Make<CAuFxBase>(10);
    ASSERT_EQ(bus->SetFx(1, 10, false), AU_Success);
    // Set before any record exists: slot 1 (0x02) plus the bit for all effects (0x10). The volume
    // call below creates the record, which starts from these bits.
    bus->SetBypassBits(0x12, 0x12);
    bus->SetVolume(5, AuValueMeaning_Offset, 2.0f, AuCurveInterpolation_Linear, 0);
    ASSERT_NE(bus->GlobalRecord(), nullptr);
    // Unlike the mute, a volume for object 5 is accepted, but it lands in the global record and so
    // counts for every object.
    EXPECT_FLOAT_EQ(bus->GlobalRecord()->Offset(CAuModifierRecord::Volume), 2.0f);
    EXPECT_EQ(bus->GlobalRecord()->bypass, 0x12) << "taken from the slots when made";
    EXPECT_EQ(bus->FindModifierRecord(5), bus->GlobalRecord());
}

}  // namespace
