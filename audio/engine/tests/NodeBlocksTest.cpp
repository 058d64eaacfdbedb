// The node blocks of bank items, written by the bank generator and read back,
// whole and cut short; and the positioning lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "NodeFakes.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ItemCursor.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

// A bus that keeps what the bus layouts carry.
class TestBus : public TestActor {
public:
    TestBus(AuUniqueID id, bool environment)
        : TestActor(id, AuNodeBus), m_environment(environment) {}
    void SetChannelMask(uint16_t mask) override { channelMask = mask; }
    bool IsEnvironmentBus() const override { return m_environment; }
    void SetEnvironmentBus(bool environment) override { m_environment = environment; }
    // The bus layouts are those of the property layer.
    AURESULT SetInitialParams(AuItemCursor& cursor) override {
        // The qualified call goes past TestActor's own version. BlockSizes shows the difference:
        // the bus parameters take 26 bytes where the actor's take 48, so a plain virtual route
        // would read the wrong layout.
        return CAuPropertyNode::SetInitialParams(cursor);
    }
    AURESULT SetInitialFxParams(AuItemCursor& cursor, bool alreadyExists) override {
        // Called by its qualified name for the same reason: an empty bus effect block is 1 byte,
        // an empty actor one is 2.
        return CAuPropertyNode::SetInitialFxParams(cursor, alreadyExists);
    }
    uint16_t channelMask = 0;

private:
    bool m_environment;
};

// A motion bus: its children send it their feedback.
class TestMotionBus : public TestActor {
public:
    explicit TestMotionBus(AuUniqueID id) : TestActor(id, AuNodeMotionBus) {}

protected:
    // AddChild reaches this hook, and it is what fills the child's FeedbackBus(). The child must
    // be a property node, because the result of AsPropertyNode is used unchecked. It accepts
    // whatever it is given, so an add is not refused here.
    AURESULT AcceptChild(CAuAudioNode* child) override {
        child->AsPropertyNode()->SetFeedbackBus(this);
        return AU_Success;
    }
};

// Fixture for blocks that are written with bankgen, read back through ReadExactly and then checked
// on the node. FullBase and MakeNeighbours belong together: the ids one writes are the nodes the
// other makes.
class NodeBlocks : public NodeServicesTest {
protected:
    // Reads with a cursor over a copy of exactly the bytes given, so a read
    // past them is caught.
    template <typename Read>
    static AURESULT ReadExactly(const std::vector<uint8_t>& bytes, uint32_t& consumed, Read read) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        // The cursor gets the vector's size and not the allocation's, so an empty vector gives a
        // cursor with nothing to read.
        AuItemCursor cursor(copy.get(), static_cast<uint32_t>(bytes.size()));
        const AURESULT result = read(cursor);
        // Stored whatever the read returned, so a test can also check how far a refused read got.
        consumed = cursor.Offset();
        return result;
    }

    // An item with something in each of its blocks, and mostly values that differ from one
    // another, so a field read from the wrong place shows up. Change a number here and
    // TheTailOfAnActorItemFillsTheNode must change with it.
    static bankgen::ActorNodeBase FullBase() {
        bankgen::ActorNodeBase base;
        base.fx.overrideParent = true;
        base.fx.bypass = 0x11;
        // Slot 0 takes effect 10. Slot 3 takes effect 11, marked as rendered, and no effect 11 is
        // made anywhere: the read has to succeed without it.
        base.fx.entries = {{0, 10, false, false}, {3, 11, false, true}};
        base.outputBusId = 50;
        base.parentId = 60;
        base.priority = 80;
        base.overridePriority = true;
        base.applyDistanceOffset = true;
        base.distanceOffset = -20;
        // Base value, then the lowest and highest random offset.
        base.params.volume = {-3.25f, -1.0f, 1.0f};
        base.params.pitch = {120.7f, 0.0f, 0.0f};
        base.params.lowPass = {12.0f, 0.0f, 0.0f};
        base.positioning.overrideParent = true;
        base.positioning.centerPercent = 40;
        base.positioning.threeD = true;
        base.positioning.kind = 2;
        base.positioning.attenuationId = 70;
        base.positioning.spatialized = true;
        base.positioning.loop = true;
        base.positioning.transitionTimeMs = 250;
        base.positioning.vertices = {{0, 0, 0, 100}, {1, 0, 0, 100}, {1, 1, 0, 0}};
        // The first number is the index of the item's first vertex. The second item starts at
        // vertex 1, so the two paths share vertices of the list above instead of having their own.
        base.positioning.items = {{0, 2, 5, 6}, {1, 2, 0, 0}};
        base.advanced.virtualBehaviour = 2;
        base.advanced.killNewest = true;
        base.advanced.maxInstances = 3;
        base.advanced.allObjects = false;
        base.advanced.behaviourOnReturn = 1;
        base.advanced.limitHeldHere = true;
        // Group 40 with sync kind 3; its state 400 takes its values from the state object 300 that
        // MakeNeighbours makes.
        base.stateGroups = {{40, 3, {{400, 300}}}};
        // Parameter 90 drives pitch from 0 at 0 up to 1200 at 100, so setting it to 50 must give
        // 600.
        base.rtpcs = {{90, AuParamPitch, 7, 0, {{0, 0, 4}, {100, 1200, 4}}}};
        base.feedback.busId = 51;
        base.feedback.volume = {-6.0f, 0.0f, 0.0f};
        return base;
    }
    // Run this before the read, so that the output bus, feedback bus, parent, effect and state ids
    // of FullBase have objects to refer to.
    void MakeNeighbours() {
        Actor(50, AuNodeBus);
        Make<TestMotionBus>(51);
        Actor(60);
        Make<CAuFxBase>(10);
        Make<CAuState>(300)->SetValues(-2.0f, 0.0f, 0.0f, 0.0f);
    }
};

// Pins the byte size of each block as a literal. The written size and the consumed size are
// checked apart, so a writer and a reader that agree on a wrong size still fail.
TEST_F(NodeBlocks, BlockSizes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<AURESULT(AuItemCursor&)> read;
        uint32_t size;
    };
    // One actor and one bus serve the whole table, so a later case reads onto what an earlier one
    // left.
    TestActor* actor = Actor(1);
    TestBus* bus = Make<TestBus>(2, false);
    // Without the override the block is a single byte; the 2-D fields follow only when it is set,
    // which makes 15.
    bankgen::BankBytes noOverride;
    bankgen::AppendPositioning(noOverride, {});
    bankgen::Positioning flat;
    flat.overrideParent = true;
    flat.pannerEnabled = true;
    bankgen::BankBytes twoD;
    bankgen::AppendPositioning(twoD, flat);
    bankgen::BankBytes actorFx;
    bankgen::AppendActorFx(actorFx, {});
    bankgen::BankBytes busFx;
    bankgen::AppendBusFx(busFx, {}, false);
    bankgen::BankBytes advanced;
    bankgen::AppendAdvancedSettings(advanced, {});
    bankgen::BankBytes params;
    bankgen::AppendActorParams(params, {});
    bankgen::BankBytes busParams;
    bankgen::AppendBusParams(busParams, {});

    const Case cases[] = {
        {"positioning, no override", noOverride.Data(),
         [&](AuItemCursor& c) { return actor->SetPositioningParams(c); }, 1},
        {"2-D positioning", twoD.Data(),
         [&](AuItemCursor& c) { return actor->SetPositioningParams(c); }, 15},
        {"actor effects, none", actorFx.Data(),
         [&](AuItemCursor& c) { return actor->SetInitialFxParams(c, false); }, 2},
        {"bus effects, none", busFx.Data(),
         [&](AuItemCursor& c) { return bus->SetInitialFxParams(c, false); }, 1},
        {"advanced settings", advanced.Data(),
         [&](AuItemCursor& c) { return actor->SetAdvancedSettingsParams(c); }, 9},
        {"actor parameters", params.Data(),
         [&](AuItemCursor& c) { return actor->SetInitialParams(c); }, 48},
        {"bus parameters", busParams.Data(),
         [&](AuItemCursor& c) { return bus->SetInitialParams(c); }, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes.size(), c.size);
        uint32_t consumed = 0;
        EXPECT_EQ(ReadExactly(c.bytes, consumed, c.read), AU_Success);
        EXPECT_EQ(consumed, c.size);
    }
    // Left on the shared actor by the 2-D case, the one that wrote pannerEnabled. The order of the
    // table matters here: a later positioning case could overwrite it.
    EXPECT_TRUE(actor->PannerEnabled());
    EXPECT_NE(actor->LimitFlags() & AuLimitApplyStates, 0);
}

TEST_F(NodeBlocks, TheTailOfAnActorItemFillsTheNode) {
    MakeNeighbours();
    TestActor* node = Actor(1, AuNodeSound);
    bankgen::BankBytes bytes;
    bankgen::AppendActorNodeBase(bytes, FullBase(), true);
    uint32_t consumed = 0;
    ASSERT_EQ(ReadExactly(
                  bytes.Data(), consumed,
                  [&](AuItemCursor& c) { return node->SetNodeBaseParams(c, false, false, true); }),
              AU_Success);
    // The blocks follow one another without padding to resynchronise on, so one block read too
    // short or too long would shift the rest and show in this total.
    EXPECT_EQ(consumed, bytes.Size());

    EXPECT_EQ(node->OutputBus()->ID(), 50u);
    EXPECT_EQ(node->Parent()->ID(), 60u);
    EXPECT_TRUE(node->OverridesParentFx());
    ASSERT_NE(node->FxBlock(), nullptr);
    EXPECT_EQ(node->FxBlock()->slots[0].id, 10u);
    // Only the id is left out: the slot still records that its effect was rendered.
    EXPECT_EQ(node->FxBlock()->slots[3].id, 0u) << "a rendered effect stays out";
    EXPECT_EQ(node->FxBlock()->slots[3].rendered, 1);
    EXPECT_EQ(node->FxBlock()->bypass, 0x11);
    const AuPriorityAnswer priority = node->GetPriority(kAll);
    EXPECT_FLOAT_EQ(priority.priority, 80.0f);
    EXPECT_FLOAT_EQ(priority.distanceOffset, -20.0f);
    // Volume is kept in tenths: -3.25 is -32.5 tenths and is held as -33. Pitch and low-pass are
    // kept in whole units, so 120.7 becomes 120.
    EXPECT_EQ(node->BaseVolume(), -33);
    ASSERT_NE(node->Ranges(), nullptr);
    EXPECT_FLOAT_EQ(node->Ranges()->volume.maximum, 1.0f);
    EXPECT_EQ(node->BasePitch(), 120);
    EXPECT_EQ(node->BaseLPF(), 12);

    const CAuPositioningRecord* record = node->Positioning();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 2u);
    EXPECT_EQ(record->attenuationId, 70u);
    // FullBase does not set updateEachFrame itself, yet the path position read back carries
    // UpdateEachFrame beside the two flags that were asked for.
    EXPECT_EQ(record->flags, CAuPositioningRecord::Spatialized |
                                 CAuPositioningRecord::UpdateEachFrame |
                                 CAuPositioningRecord::PathLoop);
    EXPECT_EQ(record->transitionTimeMs, 250u);
    ASSERT_EQ(record->vertices.Length(), 3u);
    ASSERT_EQ(record->playlist.Length(), 2u);
    EXPECT_EQ(record->playlist[0].rangeX, 5.0f);
    // A playlist item points into the record's own vertex array and holds no copy. Moving or
    // refilling that array means setting these pointers again.
    EXPECT_EQ(record->playlist[1].vertices, &record->vertices[1]);
    EXPECT_EQ(node->CenterPercent(), 40);

    EXPECT_EQ(node->VirtualBehaviour(), 2);
    EXPECT_EQ(node->BehaviourOnReturn(), 1);
    EXPECT_EQ(node->MaxNumInstances(), 3);
    // AuLimitGlobal is in the mask but not in the expected value, so this also proves that
    // allObjects = false left it clear.
    EXPECT_EQ(node->LimitFlags() & (AuLimitKillNewest | AuLimitGlobal | AuLimitHeldHere),
              AuLimitKillNewest | AuLimitHeldHere);

    const AuStateGroupEntry* entry = node->GetStateEntry(40);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->SyncKind(), 3);
    EXPECT_NE(entry->FindState(400), nullptr);
    EXPECT_TRUE(node->HasRtpc(AuParamPitch));
    SetParameter(90, 50.0f);
    EXPECT_FLOAT_EQ(node->RtpcValue(AuParamPitch, kAll), 600.0f) << "through the item's curve";
    ASSERT_NE(node->FeedbackBus(), nullptr);
    EXPECT_EQ(node->FeedbackBus()->ID(), 51u);
    EXPECT_FLOAT_EQ(node->GetFeedbackVolume(kAll), -6.0f);
}

TEST_F(NodeBlocks, AnItemCutAnywhereIsRefusedWithoutReadingPastIt) {
    MakeNeighbours();
    bankgen::BankBytes bytes;
    bankgen::AppendActorNodeBase(bytes, FullBase(), true);
    const std::vector<uint8_t>& whole = bytes.Data();
    // Tries each prefix from 0 bytes to one byte less than the whole. The full length is left out
    // because it is the one that succeeds.
    for (uint32_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        // A fresh node for each length, so nothing that a refused read left behind can help the
        // next one. Ids from 1000 up keep clear of the neighbours' ids.
        TestActor* node = Actor(1000 + size, AuNodeSound);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        uint32_t consumed = 0;
        EXPECT_EQ(ReadExactly(cut, consumed,
                              [&](AuItemCursor& c) {
                                  return node->SetNodeBaseParams(c, false, false, true);
                              }),
                  AU_BankReadShort);
        EXPECT_LE(consumed, size);
        Drop(node);
    }
}

// Each case ends soon after a count that promises far more entries than the bytes left could hold.
// The reader has to answer AU_BankReadShort and keep nothing of the block.
TEST_F(NodeBlocks, CountsTheItemCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<AURESULT(TestActor*, AuItemCursor&)> read;
    };
    bankgen::BankBytes groups;
    // The block is these four bytes alone: 268435456 groups announced and none present.
    groups.U32(0x10000000);  // groups
    bankgen::BankBytes states;
    // One well-formed group header (id 40, sync byte 0), so the reader gets past the outer count
    // and the inner one is what stops it.
    states.U32(1);
    states.U32(40);
    states.U8(0);
    states.U16(0xFFFF);  // states of the group
    bankgen::BankBytes points;
    // One entry, in the order parameter, driven property, curve id, one more byte, number of
    // points. All of it is valid up to the last field.
    points.U16(1);
    points.U32(1);
    points.U32(AuParamVolume);
    points.U32(1);
    points.U8(0);
    points.U16(0xFFFF);  // points of the curve
    bankgen::BankBytes vertices;
    bankgen::Positioning path;
    path.overrideParent = true;
    path.threeD = true;
    path.kind = 2;
    bankgen::AppendPositioning(vertices, path);
    std::vector<uint8_t> hugeVertices = vertices.Take();
    // The vertex count sits 8 bytes before the end (it and an empty playlist).
    hugeVertices[hugeVertices.size() - 8] = 0xFF;
    // Together with the 0xFF this makes the count 0x0F0000FF, lowest byte first: 251658495
    // vertices with only the four bytes of the playlist count behind them.
    hugeVertices[hugeVertices.size() - 5] = 0x0F;
    bankgen::BankBytes effects;
    // The override byte is 0, and the count of 200 must be refused all the same.
    effects.U8(0);
    effects.U8(200);  // entries
    effects.U8(0);

    const Case cases[] = {
        {"state groups", groups.Data(),
         [](TestActor* n, AuItemCursor& c) { return n->ReadStateBlock(c); }},
        {"states", states.Data(),
         [](TestActor* n, AuItemCursor& c) { return n->ReadStateBlock(c); }},
        {"curve points", points.Data(),
         [](TestActor* n, AuItemCursor& c) { return n->ReadRtpcBlock(c); }},
        {"path vertices", hugeVertices,
         [](TestActor* n, AuItemCursor& c) { return n->SetPositioningParams(c); }},
        {"effects", effects.Data(),
         [](TestActor* n, AuItemCursor& c) { return n->SetInitialFxParams(c, false); }},
    };
    // All cases read onto this one node, so the three checks after the loop cover what each
    // refused block might have left on it.
    TestActor* node = Actor(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t consumed = 0;
        EXPECT_EQ(ReadExactly(c.bytes, consumed,
                              [&](AuItemCursor& cursor) { return c.read(node, cursor); }),
                  AU_BankReadShort);
    }
    EXPECT_EQ(node->NumStateGroups(), 0u);
    EXPECT_FALSE(node->HasRtpc(AuParamVolume));
    EXPECT_EQ(node->Positioning(), nullptr);
}

// Stands in for the attenuation service and knows only id 70. For another id it returns false and
// leaves the summary as it was.
class FixedAttenuations final : public IAuAttenuations {
public:
    bool GetSummary(AuUniqueID id, AuAttenuationSummary& summary) override {
        if (id != 70) return false;
        summary.hasDistanceCurve = true;
        summary.maxDistance = 50.0f;
        summary.volumeAtMaxDistance = -40.0f;
        summary.coneEnabled = true;
        summary.coneInsideAngle = 1.0f;
        summary.coneOutsideAngle = 2.0f;
        summary.coneOutsideVolume = -6.0f;
        summary.coneLowPass = 30.0f;
        return true;
    }
};

TEST_F(NodeBlocks, PansDrivenByParametersScaleWithTheAttenuationDistance) {
    FixedAttenuations attenuations;
    // The global keeps the bare address of a local object, so the test puts it back to null at its
    // end, before the object goes.
    g_pNodeAttenuations = &attenuations;
    TestActor* node = Actor(1);
    node->SetRtpc(1, AuParamPanX, 1, 0, kIdentity, 2);
    node->SetRtpc(2, AuParamPanY, 1, 0, kIdentity, 2);
    SetParameter(1, 40.0f);
    SetParameter(2, 60.0f);

    AuPanAnswer pan = node->GetPan(kAll);
    EXPECT_TRUE(pan.fromRtpc);
    EXPECT_FLOAT_EQ(pan.x, 40.0f) << "without positioning nothing scales";
    CAuPositioningRecord* record = node->EnsurePositioning();
    ASSERT_NE(record, nullptr);
    // The parameters were attached before there was a record, so a record made later has to pick
    // up PanRtpc from the curves already on the node.
    EXPECT_NE(record->flags & CAuPositioningRecord::PanRtpc, 0);
    record->attenuationId = 70;
    pan = node->GetPan(kAll);
    // With an attenuation the pan is taken as a percentage of its maxDistance of 50: 40 gives 20,
    // and 60 gives 30.
    EXPECT_FLOAT_EQ(pan.x, 20.0f);
    EXPECT_FLOAT_EQ(pan.y, 30.0f);
    g_pNodeAttenuations = nullptr;
}

TEST_F(NodeBlocks, PositioningInfoComesFromTheOwner) {
    FixedAttenuations attenuations;
    g_pNodeAttenuations = &attenuations;
    TestActor* parent = Actor(1);
    TestActor* child = Actor(2, AuNodeSound);
    // The child has no positioning of its own, so the queries on it are answered from the parent.
    ASSERT_EQ(parent->AddChild(2), AU_Success);

    bankgen::Positioning flat;
    flat.overrideParent = true;
    flat.centerPercent = 25;
    bankgen::BankBytes twoD;
    bankgen::AppendPositioning(twoD, flat);
    uint32_t consumed = 0;
    ASSERT_EQ(ReadExactly(twoD.Data(), consumed,
                          [&](AuItemCursor& c) { return parent->SetPositioningParams(c); }),
              AU_Success);
    AuPositioningInfo info;
    EXPECT_EQ(child->GetPositioningInfo(info), AU_Success);
    // 2-D answers as type 1, and the stored percentage comes out as a fraction, 25 as 0.25. There
    // is no attenuation although the service is set, because this block names none.
    EXPECT_EQ(info.positioningType, 1u);
    EXPECT_FLOAT_EQ(info.centerPercent, 0.25f);
    EXPECT_FALSE(info.hasAttenuation);

    bankgen::Positioning spatial;
    spatial.overrideParent = true;
    spatial.centerPercent = 50;
    spatial.threeD = true;
    spatial.kind = 3;
    spatial.attenuationId = 70;
    spatial.updateEachFrame = true;
    bankgen::BankBytes threeD;
    bankgen::AppendPositioning(threeD, spatial);
    // Read onto the same parent, so the 3-D block has to replace what the 2-D one left.
    ASSERT_EQ(ReadExactly(threeD.Data(), consumed,
                          [&](AuItemCursor& c) { return parent->SetPositioningParams(c); }),
              AU_Success);
    EXPECT_EQ(child->GetPositioningInfo(info), AU_Success);
    // For 3-D the type is the kind the block gave, here 3.
    EXPECT_EQ(info.positioningType, 3u);
    EXPECT_TRUE(info.updateEachFrame);
    EXPECT_TRUE(info.hasAttenuation);
    EXPECT_TRUE(info.coneEnabled);
    EXPECT_FLOAT_EQ(info.coneOutsideVolume, -6.0f);
    EXPECT_FLOAT_EQ(info.maxDistance, 50.0f);
    EXPECT_FLOAT_EQ(info.volumeAtMaxDistance, -40.0f);
    EXPECT_FLOAT_EQ(info.centerPercent, 0.5f);

    // A child that overrides with 2-D stops the walk at itself.
    child->SetOverrideFlag(CAuPropertyNode::kOverridePositioning, true);
    EXPECT_EQ(child->GetPositioningInfo(info), AU_Success);
    // The child has read no positioning block: the override flag alone makes it the owner, and the
    // 3-D values of the previous answer must not remain.
    EXPECT_EQ(info.positioningType, 1u);
    g_pNodeAttenuations = nullptr;
}

}  // namespace

namespace {

TEST_F(NodeBlocks, AMotionBusThatGoesFirstIsForgotten) {
    TestMotionBus* bus = Make<TestMotionBus>(51);
    TestActor* node = Actor(1);
    ASSERT_EQ(bus->AddChild(1), AU_Success);
    EXPECT_EQ(node->FeedbackBus(), bus);
    // The bus goes while its child still lives. The child must drop its pointer then, or
    // FeedbackBus() would return a destroyed object.
    Drop(bus);
    EXPECT_EQ(node->FeedbackBus(), nullptr);
}

// A property node without positioning of its own kind, as a bus is.
class PlainPropertyNode : public CAuPropertyNode {
public:
    using CAuPropertyNode::CAuPropertyNode;
    AuNodeType NodeType() const override { return AuNodeBus; }
};

TEST_F(NodeBlocks, ThePositioningQueryByNodeId) {
    // Gives node 1 a record with its default kind, 0, which is why the successful case expects
    // type 0 and not the 1 of a 2-D block.
    Actor(1)->EnsurePositioning();
    Make<PlainPropertyNode>(2);
    struct Case {
        AuUniqueID node;
        AURESULT result;
        uint32_t type;
    };
    for (const Case& c :
         {Case{1, AU_Success, 0}, Case{2, AU_NotCompatible, 0}, Case{99, AU_IDNotFound, 0}}) {
        SCOPED_TRACE(c.node);
        AuPositioningInfo info;
        // A value that no case expects, so the 0 checked below shows that the query wrote to the
        // struct, also when it fails.
        info.positioningType = 77;
        EXPECT_EQ(AuGetPositioningInfo(c.node, info), c.result);
        EXPECT_EQ(info.positioningType, c.type) << "zeroed, then the owner's kind";
    }
}

TEST_F(NodeBlocks, ANodeWithoutFeedbackBusJoinsTheDefaultMotionBus) {
    TestActor* node = Actor(1);
    // Needs the default motion bus to be unset on entry, which is why the test clears it again at
    // its end.
    EXPECT_EQ(node->UseDefaultFeedbackBus(), AU_Fail) << "no default motion bus yet";
    TestMotionBus* motion = Make<TestMotionBus>(51);
    AuSetDefaultMotionBus(motion);
    EXPECT_EQ(node->UseDefaultFeedbackBus(), AU_Success);
    EXPECT_EQ(node->FeedbackBus(), motion);
    EXPECT_EQ(motion->ChildCount(), 1u);
    EXPECT_EQ(motion->RefCount(), 1u) << "the lookup's reference is given back";
    // A second call succeeds without joining again: the child count stays at 1.
    EXPECT_EQ(node->UseDefaultFeedbackBus(), AU_Success);
    EXPECT_EQ(motion->ChildCount(), 1u);
    AuSetDefaultMotionBus(nullptr);
}

}  // namespace

// Bank numbers that say anything are kept to their meaning as they are read:
// levels and pitch finite, low-pass 0..100 (its offsets -100..100), pans
// -100..100, the centre at most 100 percent; a state's values too.
TEST_F(NodeBlocks, NumbersOutsideTheirMeaningAreBroughtBackAsTheyAreRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities test for finite results. 1.0e30 is finite already, so for it only the
    // range checks on low-pass, pan and centre can fail.
    for (float bad : {nan, inf, -inf, 1.0e30f}) {
        SCOPED_TRACE(bad);
        // Each pass uses id 1 again, so the actor is dropped before the next pass makes its own.
        TestActor* actor = Actor(1);
        bankgen::BankBytes params;
        bankgen::AppendActorParams(params, {{bad, bad, bad}, {bad, bad, bad}, {bad, bad, bad},
                                            {bad, bad, bad}});
        uint32_t consumed = 0;
        ASSERT_EQ(ReadExactly(params.Data(), consumed,
                              [&](AuItemCursor& c) { return actor->SetInitialParams(c); }),
                  AU_Success);
        // A NaN range is no range at all.
        if (const CAuRandomRanges* ranges = actor->Ranges()) {
            for (float value : {ranges->volume.minimum, ranges->volume.maximum,
                                ranges->lfe.minimum, ranges->pitch.minimum, ranges->pitch.maximum})
                EXPECT_TRUE(std::isfinite(value)) << value;
            // Comparisons with NaN are false, so a NaN end fails this check too, without a
            // separate isfinite.
            EXPECT_TRUE(ranges->lowPass.minimum >= -100.0f && ranges->lowPass.maximum <= 100.0f);
        }
        AuAudioParams drawn;
        AuAudioParams offsets;
        // Looks at the computed values as well as the stored ones: finite numbers can still add up
        // to something that is not.
        ASSERT_EQ(actor->GetAudioParameters(drawn, AuMaskAll, nullptr, AU_INVALID_GAME_OBJECT,
                                            true, &offsets, false),
                  AU_Success);
        for (float value : {drawn.volume, drawn.pitch, drawn.lowPass, offsets.volume,
                            offsets.pitch, offsets.lowPass})
            EXPECT_TRUE(std::isfinite(value)) << value;

        bankgen::Positioning flat;
        flat.overrideParent = true;
        // Above the largest signed 32-bit number: taken as signed it would be -294967296 and slip
        // under an upper limit of 100. The limit has to be applied while the value is unsigned.
        flat.centerPercent = 4000000000u;
        flat.panX = bad;
        flat.panY = bad;
        bankgen::BankBytes positioning;
        bankgen::AppendPositioning(positioning, flat);
        ASSERT_EQ(ReadExactly(positioning.Data(), consumed,
                              [&](AuItemCursor& c) { return actor->SetPositioningParams(c); }),
                  AU_Success);
        EXPECT_TRUE(actor->PanX() >= -100.0f && actor->PanX() <= 100.0f) << actor->PanX();
        EXPECT_TRUE(actor->PanY() >= -100.0f && actor->PanY() <= 100.0f) << actor->PanY();
        EXPECT_EQ(actor->CenterPercent(), 100u);
        Drop(actor);

        CAuState* state = CAuState::Create(400);
        ASSERT_NE(state, nullptr);
        const float values[4] = {bad, bad, bad, bad};
        // The state reads its four values from raw bytes, 16 here, and the size passed tells it
        // where they end.
        ASSERT_EQ(state->SetInitialValues(reinterpret_cast<const uint8_t*>(values), sizeof(values)),
                  AU_Success);
        for (float value : {state->Volume(), state->LFE(), state->Pitch(), state->LPF()})
            EXPECT_TRUE(std::isfinite(value)) << value;
        // Gives back the reference from Create; this state was not made through the fixture, so
        // the test releases it itself on each pass.
        state->Release();
    }
}

