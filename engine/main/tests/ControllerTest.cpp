// The controllers' time rule, their chains and their records.
#include <cfloat>

#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/SavedFiles.h"

namespace kytest {
namespace {

using ControllerTest = EngineTest;

TEST_F(ControllerTest, MapToKeyTimeFollowsFrequencyPhaseAndCycle) {
    struct Row {
        const char* name;
        KyTimeController::CycleType cycle;
        float low, high, frequency, phase, time;
        bool backwards;
        float expected;
    };
    // Time is first scaled as frequency * time + phase, then brought into the key range. The loop
    // row gives 2 * 0.3 + 0.5 = 1.1, which wraps to 0.1. Reverse runs back from 1, so 1.25 gives
    // 0.75, and 2.25 is in a forward half again. Backwards mirrors within the range: 4 - 1 = 3.
    // The last row has its low key above its high one, and the high one comes back.
    const Row rows[] = {
        {"loop", KyTimeController::kLoop, 0, 1, 2, 0.5f, 0.3f, false, 0.1f},
        {"reverse forward half", KyTimeController::kReverse, 0, 1, 1, 0, 1.25f, false, 0.75f},
        {"reverse second cycle", KyTimeController::kReverse, 0, 1, 1, 0, 2.25f, false, 0.25f},
        {"clamp above", KyTimeController::kClamp, 1, 2, 1, 0, 5, false, 2},
        {"clamp below", KyTimeController::kClamp, 1, 2, 1, 0, 0, false, 1},
        {"backwards", KyTimeController::kClamp, 0, 4, 1, 0, 1, true, 3},
        {"loop over a point", KyTimeController::kLoop, 3, 3, 1, 0, 7.5f, false, 3},
        {"no key range", KyTimeController::kLoop, FLT_MAX, -FLT_MAX, 1, 0, 2, false, -FLT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller for every row keeps settings and remembered times of one row out of the
        // next.
        KyPointer<TestController> controller = new TestController();
        controller->SetCycleType(row.cycle);
        controller->SetKeyRange(row.low, row.high);
        controller->SetFrequency(row.frequency);
        controller->SetPhase(row.phase);
        controller->SetPlayBackwards(row.backwards);
        // A tolerance is needed because products such as 2 * 0.3 are not exact in float.
        EXPECT_NEAR(controller->MapToKeyTime(row.time), row.expected, 1e-6f);
    }
}

TEST_F(ControllerTest, ApplicationInitCountsFromStart) {
    KyPointer<TestController> controller = new TestController();
    controller->SetAnimType(KyTimeController::kAppInit);
    controller->SetCycleType(KyTimeController::kLoop);
    controller->SetKeyRange(0, 1);
    controller->SetFrequency(2);
    controller->SetPhase(0.5f);
    controller->Start(0.3f);
    // Time counts from the start at 0.3, so the phase alone is left: 2 * 0 + 0.5. At 0.4 it is 2 *
    // 0.1 + 0.5 = 0.7, whereas counting from zero would give 1.3, wrapped to 0.3.
    EXPECT_NEAR(controller->MapToKeyTime(0.3f), 0.5f, 1e-6f);
    EXPECT_NEAR(controller->MapToKeyTime(0.4f), 0.7f, 1e-6f);
    float scaled = 0;
    // The same time has just been mapped, and an update is refused until ForceNextUpdate asks for
    // one.
    EXPECT_FALSE(controller->ShouldUpdate(0.4f, scaled));
    controller->ForceNextUpdate();
    EXPECT_TRUE(controller->ShouldUpdate(0.4f, scaled));
    controller->Stop();
    // The time is a new one here, so it is the stop that refuses the update.
    EXPECT_FALSE(controller->ShouldUpdate(0.5f, scaled));
}

TEST_F(ControllerTest, ChainsMoveBetweenTargetsAndSaveOnlyStreamableControllers) {
    KyPointer<KyNode> a = new KyNode();
    KyPointer<KyNode> b = new KyNode();
    KyPointer<TestController> first = new TestController();
    KyPointer<TestController> hidden = new TestController();
    KyPointer<TestController> third = new TestController();
    hidden->streamable = false;
    // SetTarget puts a controller at the head of its target's chain, so setting them in reverse
    // gives first, hidden, third.
    third->SetTarget(a);
    hidden->SetTarget(a);
    first->SetTarget(a);
    EXPECT_EQ(KyTimeController::GetChainLength(a->GetControllers()), 3u);
    EXPECT_EQ(a->GetController(&TestController::ms_RTTI), first.Get());

    ASSERT_TRUE(LoadBytes(SaveToBytes({a})));
    auto* loaded = static_cast<KyNode*>(Top(0));
    // The hidden controller is left out of the file and its neighbours are joined, so the chain is
    // shorter by one and not cut off after the first.
    EXPECT_EQ(KyTimeController::GetChainLength(loaded->GetControllers()), 2u);
    EXPECT_EQ(loaded->GetControllers()->GetTarget(), loaded);

    first->SetTarget(b);
    EXPECT_EQ(b->GetControllers(), first.Get());
    // Moving the first controller has to take it out of the old chain, which now begins with its
    // former second.
    EXPECT_EQ(a->GetControllers(), hidden.Get());
    // One reference belongs to the local pointer and one to the new node's chain. A third would
    // mean that the old chain had kept its own.
    EXPECT_EQ(first->GetRefCount(), 2u);
}

// A file whose controllers come back to one of themselves as the next in
// the chain is refused: every walk along that chain would never end. The
// ring may close on the chain's first controller or on a later one.
TEST_F(ControllerTest, AControllerChainThatComesBackToItselfIsRefused) {
    for (const uint32_t backTo : {0u, 1u}) {
        SCOPED_TRACE(backTo == 0 ? "back to the first" : "back to the second");
        KyPointer<KyNode> node = new KyNode();
        KyPointer<TestController> chain[3] = {new TestController(), new TestController(),
                                              new TestController()};
        // The last controller is attached first, because each new one goes to the head; this makes
        // chain[0] the node's first controller. The two checks below confirm the order before the
        // ring is closed.
        for (int i = 2; i >= 0; --i) chain[i]->SetTarget(node);
        ASSERT_EQ(node->GetControllers(), chain[0].Get());
        ASSERT_EQ(chain[2]->GetNext(), nullptr);
        // Closing on chain[0] makes a ring of three; closing on chain[1] leaves the first
        // controller outside a ring of two, which a check against the chain's head alone would
        // miss.
        chain[2]->SetNext(chain[backTo]);
        const std::vector<uint8_t> ring = SaveToBytes({node});
        // Let go of the ring here, or its counts would hold one another.
        chain[2]->SetNext(nullptr);
        // An empty save would also fail to load, but for another reason than the ring.
        ASSERT_FALSE(ring.empty());
        EXPECT_FALSE(LoadBytes(ring));
        // The error code tells a refused ring from a load that failed in some other way.
        EXPECT_EQ(m_stream->GetLastError(), KyStream::kErrorDamaged);

        // The same chain ending where it should loads.
        ASSERT_TRUE(LoadBytes(SaveToBytes({node})));
        EXPECT_EQ(KyTimeController::GetChainLength(static_cast<KyNode*>(Top(0))->GetControllers()),
                  3u);
    }
}

// A controller whose target hangs in none of the file's trees (a node only
// the stream's table holds) loses its target at load, as a load of the
// saved file gives it: without the table the node is freed at the load's
// end, and a save of the top-level objects stores no target for it. A
// target the trees hold, a node or a node's property, stays.
TEST_F(ControllerTest, AControllerWhoseTargetNoTreeHoldsLetsGoOfIt) {
    enum class Place { kTopLevel, kAnotherObjectsChain, kChildNode, kChildsProperty };
    struct Row {
        const char* name;
        Place place;
        bool targetStays;
    };
    const Row rows[] = {
        {"a top-level controller, its target outside", Place::kTopLevel, false},
        {"a controller in another object's chain, its target outside", Place::kAnotherObjectsChain,
         false},
        {"a controller of a child node", Place::kChildNode, true},
        {"a controller of a child node's property", Place::kChildsProperty, true},
    };
    for (const Row& row : rows) {
        // The result must not depend on whether the stream's table still holds the outside node
        // after the load, so every row runs both ways.
        for (const bool keepTable : {true, false}) {
            SCOPED_TRACE(std::string(row.name) +
                         (keepTable ? ", the table kept" : ", the table let go"));
            KyPointer<KyNode> root = new KyNode();
            KyPointer<KyNode> child = new KyNode();
            KyPointer<TestProperty> property = new TestProperty();
            // This node is never attached to the root, so no walk down from a top-level object's
            // children reaches it.
            KyPointer<KyNode> outside = new KyNode();
            KyPointer<TestController> controller = new TestController();
            root->AttachChild(child);
            child->AttachProperty(property);
            std::vector<uint8_t> bytes;
            switch (row.place) {
                case Place::kTopLevel:
                    controller->SetTarget(outside);
                    // Two objects are handed over, yet the load below must show just one at the
                    // top level; the outside node is then known to the file only through its
                    // object table.
                    bytes = SaveTopObjects({controller, outside}, true);
                    break;
                case Place::kAnotherObjectsChain:
                    controller->SetTarget(outside);
                    // The controller hangs in the root's chain while its target stays the outside
                    // node. SetTarget(root) would make the two agree and defeat the case.
                    root->SetControllers(controller);
                    bytes = SaveTopObjects({root, outside}, true);
                    break;
                case Place::kChildNode:
                    // The child is attached to the root, so saving the root alone brings in the
                    // target as well.
                    controller->SetTarget(child);
                    bytes = SaveTopObjects({root}, true);
                    break;
                case Place::kChildsProperty:
                    // A target may also be a property: this one is reached from the root through
                    // the child that carries it.
                    controller->SetTarget(property);
                    bytes = SaveTopObjects({root}, true);
                    break;
            }
            ASSERT_FALSE(bytes.empty());

            KyStream stream;
            // The choice is made before the load, because it decides what is still held when the
            // load ends.
            stream.SetKeepObjectTable(keepTable);
            ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
                << stream.GetLastErrorMessage();
            // A second top-level object here would mean that the outside node had a holder in the
            // file, and the first two rows would no longer test what they claim.
            ASSERT_EQ(stream.GetObjectCount(), 1u);
            const KyTimeController* loaded = nullptr;
            if (row.place == Place::kTopLevel) {
                loaded = KyDynamicCast<KyTimeController>(stream.GetObjectAt(0));
            } else {
                auto* loadedRoot = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
                ASSERT_NE(loadedRoot, nullptr);
                auto* loadedChild = KyDynamicCast<KyNode>(loadedRoot->GetAt(0));
                ASSERT_NE(loadedChild, nullptr);
                if (row.place == Place::kAnotherObjectsChain) {
                    loaded = loadedRoot->GetControllers();
                    // The controller loses only its target; it keeps its place in the root's
                    // chain.
                    EXPECT_EQ(KyTimeController::GetChainLength(loaded), 1u);
                } else if (row.place == Place::kChildNode) {
                    loaded = loadedChild->GetControllers();
                    ASSERT_NE(loaded, nullptr);
                    // The target must be the loaded child itself, not merely some node.
                    EXPECT_EQ(loaded->GetTarget(), loadedChild);
                } else {
                    KyProperty* loadedProperty = loadedChild->GetProperty(TestProperty::kAlpha);
                    ASSERT_NE(loadedProperty, nullptr);
                    loaded = loadedProperty->GetControllers();
                    ASSERT_NE(loaded, nullptr);
                    EXPECT_EQ(loaded->GetTarget(), loadedProperty);
                }
            }
            ASSERT_NE(loaded, nullptr);
            // One check serves all the rows: a target is present exactly where the row says that
            // it stays.
            EXPECT_EQ(loaded->GetTarget() != nullptr, row.targetStays);

            std::string reason;
            const KyPointer<KyObject> again = SavedAndReadBack(stream.GetObjectAt(0), &reason);
            ASSERT_TRUE(again) << reason;
            // Comparing with a saved and reread copy shows a target that the first load kept but a
            // new save would drop: the original would have one and the copy none.
            EXPECT_TRUE(stream.GetObjectAt(0)->IsEqual(again));
        }
    }
}

}  // namespace
}  // namespace kytest
