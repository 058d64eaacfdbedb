// Nodes: child slots, update passes, properties and effects, records.
#include <initializer_list>
#include <thread>

#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

// Checks how a scene node holds its children, how an update pass carries transforms, bounds and
// controllers through a tree, and how properties and effects are gathered from parents. The
// fixture installs a default update process before a test and takes it out afterwards, and one
// test also passes that process to a selective pass. The stream tests either save a tree to bytes
// and load it back, or write a file record by record to reach versions and links that a normal
// save would not give.
class NodeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_process = new KyUpdateProcess();
        KyAVObject::SetDefaultUpdateProcess(m_process);
    }
    void TearDown() override {
        // The default is static and would carry over into the next test, so it is cleared first,
        // while the process and the engine still exist.
        KyAVObject::SetDefaultUpdateProcess(nullptr);
        m_process = nullptr;
        EngineTest::TearDown();
    }
    KyPointer<KyUpdateProcess> m_process;
};

// A leaf with a bound, as geometry will have.
class BoundedLeaf : public KyAVObject {
public:
    // Moves the local sphere by the world transform, so it relies on the transform being computed
    // before the bound in a pass. This gives parents something to merge.
    void UpdateWorldBound() override { m_kWorldBound.Update(local, m_kWorld); }
    KyBound local{{0, 0, 0}, 1.0f};
};

TEST_F(NodeTest, DetachingTheMiddleChildLeavesASlotThatIsReused) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyNode> a = new KyNode(), b = new KyNode(), c = new KyNode(), d = new KyNode();
    node->AttachChild(a);
    node->AttachChild(b);
    node->AttachChild(c);
    EXPECT_EQ(node->DetachChild(b).Get(), b.Get());
    EXPECT_EQ(b->GetParent(), nullptr);
    // The detached middle child leaves an empty slot, so c keeps index 2.
    EXPECT_EQ(node->GetArrayCount(), 3u);
    // True asks for the first empty slot, which is 1; without it the child would go to the end.
    node->AttachChild(d, true);
    EXPECT_EQ(node->GetAt(1), d.Get());
    node->DetachChild(c);
    // The last slot is different: emptying it shortens the array from 3 to 2.
    EXPECT_EQ(node->GetArrayCount(), 2u);
    // An index past the array answers null and changes nothing.
    EXPECT_EQ(node->DetachChildAt(7).Get(), nullptr);

    // Moving a child to another parent detaches it from the first.
    KyPointer<KyNode> other = new KyNode();
    other->AttachChild(a);
    // The move empties slot 0 of the first node, and d stays at index 1.
    EXPECT_EQ(node->GetAt(0), nullptr);
    EXPECT_EQ(a->GetParent(), other.Get());
}

// A child attached again to the node that holds it leaves its old slot: it
// is held once, and a detach leaves no slot behind that still holds it.
TEST_F(NodeTest, AChildAttachedAgainToItsParentIsHeldOnce) {
    struct Row {
        const char* name;
        void (*attachAgain)(KyNode* node, KyAVObject* child);
        uint32_t slot;  // where the child is held afterwards
    };
    // With a in slot 0 and b in slot 1, a plain attach appends a at 2. Asked for the first empty
    // slot, a gets 0 again, so its old slot must be emptied before the search. Setting index 4
    // makes the array grow.
    const Row rows[] = {
        {"attach", [](KyNode* node, KyAVObject* child) { node->AttachChild(child); }, 2},
        {"attach into the first empty slot",
         [](KyNode* node, KyAVObject* child) { node->AttachChild(child, true); }, 0},
        {"set at another index", [](KyNode* node, KyAVObject* child) { node->SetAt(4, child); }, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyNode> node = new KyNode();
        KyPointer<BoundedLeaf> a = new BoundedLeaf(), b = new BoundedLeaf();
        node->AttachChild(a);
        node->AttachChild(b);
        // The count covers this test's pointer and the node's one slot. A second slot holding the
        // child, or a lost reference, would change it.
        const uint32_t heldBefore = a->GetRefCount();
        row.attachAgain(node, a);
        EXPECT_EQ(node->GetChildCount(), 2u);
        EXPECT_EQ(a->GetRefCount(), heldBefore);
        EXPECT_EQ(node->GetAt(row.slot), a.Get());
        EXPECT_EQ(a->GetParent(), node.Get());
        // Looking at the expected slot alone would miss a stale one, so all slots are counted.
        uint32_t slotsHoldingA = 0;
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (node->GetAt(i) == a.Get()) ++slotsHoldingA;
        EXPECT_EQ(slotsHoldingA, 1u);

        // Placed under the node, then detached: no slot keeps it.
        node->SetTranslate({5.0f, 0.0f, 0.0f});
        // A pass shows that the child is still linked into the tree after the move: it takes x = 5
        // from its parent.
        node->Update(0.0f);
        EXPECT_EQ(a->GetWorldTransform().translate.x, 5.0f);
        EXPECT_EQ(node->DetachChild(a).Get(), a.Get());
        EXPECT_EQ(a->GetParent(), nullptr);
        EXPECT_EQ(node->GetChildCount(), 1u);
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            EXPECT_NE(node->GetAt(i), a.Get()) << i;
    }
}

TEST_F(NodeTest, OrderOfChildrenPropertiesAndEffectsSurvivesSaveAndLoad) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<TestEffect> light = new TestEffect(), other = new TestEffect();
    root->AttachChild(new KyNode());
    // Slots 1 and 2 stay empty. The two effects attached below are appended at 4 and 5, which
    // gives the array count of 6 checked after loading.
    root->SetAt(3, new KyNode());
    root->AttachProperty(new TestProperty(KyProperty::kAlpha));
    root->AttachProperty(new TestProperty(KyProperty::kFog));
    root->AttachChild(light);
    root->AttachEffect(light);
    root->AttachEffect(other);
    root->AttachChild(other);
    // The light now points back at the node that holds it, so the load has to resolve a link that
    // runs up the tree.
    light->AttachUnaffectedNode(root);
    ASSERT_TRUE(LoadBytes(SaveToBytes({root})));
    auto* loaded = static_cast<KyNode*>(Top(0));
    EXPECT_TRUE(root->IsEqual(loaded));
    EXPECT_EQ(loaded->GetArrayCount(), 6u);
    EXPECT_EQ(loaded->GetAt(1), nullptr);
    // Fog was attached after alpha and stands at the head: the list grows at the front, and
    // loading must not reverse it.
    EXPECT_EQ(loaded->GetPropertyList().GetHead()->item->Type(), KyProperty::kFog);
    // The effect list and the child slot must lead to one loaded object, not to two copies.
    EXPECT_EQ(loaded->GetEffectList().GetHead()->item, loaded->GetAt(5));
    EXPECT_EQ(static_cast<KyDynamicEffect*>(loaded->GetAt(4))->GetUnaffectedNodeList().GetSize(), 1u);
}

// Whether an object is a node is its class's to say, not the file's: a leaf
// whose stored flags claim it is one was walked as a node's children.
TEST_F(NodeTest, TheNodeFlagFollowsTheClassWhateverTheFileStores) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<TestEffect> leaf = new TestEffect();
    // Both flags are set against their class before saving. A load that simply copied the stored
    // bits would fail both checks below.
    leaf->SetFlag(KyAVObject::kIsNode, true);
    root->AttachChild(leaf);
    root->SetFlag(KyAVObject::kIsNode, false);
    ASSERT_TRUE(LoadBytes(SaveToBytes({root})));
    auto* loaded = static_cast<KyNode*>(Top(0));
    EXPECT_TRUE(loaded->GetFlag(KyAVObject::kIsNode));
    ASSERT_NE(loaded->GetAt(0), nullptr);
    EXPECT_FALSE(loaded->GetAt(0)->GetFlag(KyAVObject::kIsNode));
}

TEST_F(NodeTest, AFullPassComposesTransformsAndMergesBoundsUnlessSkipped) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> middle = new KyNode();
    KyPointer<BoundedLeaf> left = new BoundedLeaf(), right = new BoundedLeaf();
    root->SetTranslate({0, 0, 5});
    root->SetScale(2);
    middle->SetTranslate({1, 0, 0});
    right->SetTranslate({4, 0, 0});
    root->AttachChild(middle);
    middle->AttachChild(left);
    middle->AttachChild(right);
    root->Update(0.0f);
    // The parent's scale applies to the child's offset: (0, 0, 5) + 2 * (1, 0, 0) = (2, 0, 5).
    EXPECT_EQ(left->GetWorldTransform().translate, (KyPoint3{2, 0, 5}));
    // The right leaf lies at x = 2 * (1 + 4) = 10, and both radii are doubled to 2. The spheres
    // span x from 0 to 12, so the merged one has its centre at 6 and a radius of 6.
    EXPECT_EQ(root->GetWorldBound().center, (KyPoint3{6, 0, 5}));
    EXPECT_EQ(root->GetWorldBound().radius, 6.0f);

    // The flag stops the pass at this node, so the leaf below keeps its old world position despite
    // the new translation.
    middle->SetFlag(KyAVObject::kSkipUpdate, true);
    middle->SetTranslate({9, 9, 9});
    root->Update(1.0f);
    EXPECT_EQ(left->GetWorldTransform().translate, (KyPoint3{2, 0, 5}));

    KyPointer<KyNode> empty = new KyNode();
    empty->AttachChild(new KyNode());
    empty->Update(0.0f);
    // Children without a bound of their own add nothing, and the merged radius stays 0.
    EXPECT_EQ(empty->GetWorldBound().radius, 0.0f);
}

TEST_F(NodeTest, ControllersRunByTheProcessFlagAndAfterLateAdditions) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<TestController> early = new TestController();
    // Three passes without a target come first, so the controller meets a node that has already
    // been updated with nothing to animate.
    node->Update(0.0f);
    node->Update(1.0f);
    node->Update(2.0f);
    early->SetTarget(node);
    node->Update(3.0f);
    EXPECT_EQ(early->updates, 1);
    // False keeps the controllers from running in this pass, so the count stays at 1.
    node->Update(4.0f, false);
    EXPECT_EQ(early->updates, 1);

    // The selective pass of a node runs its controllers whatever the flag.
    bool selective = false, rigid = true;
    // The variables start out opposite to what could be expected of an animated node, so a true in
    // the first can only come from the call: the controller makes the node selective.
    node->SetUpdateSelectionFlags(selective, false, rigid);
    EXPECT_TRUE(selective);
    // Turned off in the process itself, so that the second update can only come from the selective
    // pass ignoring it.
    m_process->m_bUpdateControllers = false;
    node->UpdateSelected(*m_process);
    EXPECT_EQ(early->updates, 2);

    // A property added late also runs.
    KyPointer<TestProperty> property = new TestProperty();
    KyPointer<TestController> animated = new TestController();
    node->AttachProperty(property);
    animated->SetTarget(property);
    node->Update(5.0f);
    EXPECT_EQ(animated->updates, 1);

    // So does a controller given late to a property attached early, after
    // the object counted its properties and found none animated.
    KyPointer<KyNode> leaf = new KyNode();
    KyPointer<TestProperty> still = new TestProperty();
    leaf->AttachProperty(still);
    leaf->Update(0.0f);
    leaf->Update(1.0f);
    leaf->Update(2.0f);
    KyPointer<TestController> late = new TestController();
    late->SetTarget(still);
    leaf->Update(3.0f);
    leaf->Update(4.0f);
    // Both passes after the late target count, the one at 3 and the one at 4. A node that trusted
    // its earlier finding would leave this at 0.
    EXPECT_EQ(late->updates, 2);
}

TEST_F(NodeTest, SameTypePropertiesAnswerTheLastAttachedWhileTheStateKeepsTheFirst) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> child = new KyNode();
    KyPointer<TestProperty> first = new TestProperty(KyProperty::kFog);
    KyPointer<TestProperty> second = new TestProperty(KyProperty::kFog);
    root->AttachProperty(first);
    root->AttachProperty(second);
    root->AttachChild(child);
    // The search starts at the head of the list, where the last attached property stands.
    EXPECT_EQ(root->GetProperty(KyProperty::kFog), second.Get());
    KyPointer<KyPropertyState> state = child->UpdatePropertiesUpward();
    // The gathered state answers differently from GetProperty: of two properties of one type it
    // keeps the one attached first. Code that compares the two must allow for this.
    EXPECT_EQ(state->GetAt(KyProperty::kFog), first.Get());
    // Removal takes the same property that GetProperty would have answered, leaving the first in
    // place.
    EXPECT_EQ(root->RemoveProperty(KyProperty::kFog).Get(), second.Get());
    EXPECT_EQ(root->GetProperty(KyProperty::kAlpha), nullptr);
}

TEST_F(NodeTest, EffectStatesAreSharedAndDropExcludedNodes) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> a = new KyNode(), b = new KyNode(), excluded = new KyNode();
    KyPointer<TestEffect> light = new TestEffect();
    root->AttachEffect(light);
    root->AttachChild(a);
    root->AttachChild(b);
    root->AttachChild(excluded);
    light->AttachUnaffectedNode(excluded);
    KyPointer<KyDynamicEffectState> stateA = a->UpdateEffectsUpward();
    KyPointer<KyDynamicEffectState> stateB = b->UpdateEffectsUpward();
    ASSERT_TRUE(stateA);
    // Compares pointers, not contents: two siblings under the same effects get one state object
    // between them.
    EXPECT_EQ(stateA.Get(), stateB.Get());
    EXPECT_TRUE(stateA->Holds(light));
    // The excluded node still gets a state, one that holds no effects and hashes to 0, so callers
    // need not expect null here.
    KyPointer<KyDynamicEffectState> stateX = excluded->UpdateEffectsUpward();
    EXPECT_FALSE(stateX->Holds(light));
    EXPECT_EQ(stateX->GetHash(), 0u);
    EXPECT_TRUE(root->DetachEffect(light));
    // Detaching undoes both directions, and the effect no longer lists the node it affected.
    EXPECT_EQ(light->GetAffectedNodeList().GetSize(), 0u);
}

TEST_F(NodeTest, EffectStatesSharedByFourThreadsAreFreedOnceAndNeverTakenWhileDying) {
    KyPointer<TestEffect> first = new TestEffect(), second = new TestEffect();
    auto run = [&] {
        // Four threads make 8,000 states in all with the same two effects, and each round drops
        // its state at the end. A thread therefore keeps looking for an equal state while another
        // may be releasing it.
        for (int i = 0; i < 2000; ++i) {
            KyPointer<KyDynamicEffectState> state = new KyDynamicEffectState();
            state->AddEffect(first);
            state->AddEffect(second);
            KyDynamicEffectStateManager::Get()->Share(state);
            EXPECT_TRUE(state->Holds(second));
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(run);
    for (std::thread& thread : threads) thread.join();
    // Counted only after the joins, when no thread holds a state any more. Anything above 0 would
    // be an entry that outlived its last holder.
    EXPECT_EQ(KyDynamicEffectStateManager::Get()->GetStateCount(), 0u);
}

TEST_F(NodeTest, OldFilesLoseTheDepthSortBitAndCyclesAreRefused) {
    // Two neighbouring versions mark the border: 0x14000003 loses bit 0x40 on loading, while
    // 0x14000004 keeps it.
    for (const auto& [version, expected] : {std::pair{0x14000003u, 0}, std::pair{0x14000004u, 0x40}}) {
        SCOPED_TRACE(version);
        kyf::FileBytes file;
        file.version = version;
        file.classes = {"KyNode"};
        kyf::FieldWriter node = file.Writer();
        // Below this version the record carries the name as text. The writer has to follow the
        // file's version, or the loader would read the later fields out of step.
        if (version < 0x14010001) node.Text("N").U32(0).U32(0xFFFFFFFF);
        else kyf::PutObjectNET(node, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        // 0x50 is 0x40, the bit under test, together with 0x10.
        kyf::PutAVObject(node, 0x50, 0, {});
        kyf::PutNode(node, {}, {});
        file.objects = {{0, node.Get()}};
        file.topObjects = {0};
        ASSERT_TRUE(LoadBytes(file.Build()));
        EXPECT_EQ(static_cast<KyNode*>(Top(0))->GetFlags() & 0x40, expected);
    }
    kyf::FileBytes cycle;
    cycle.classes = {"KyNode"};
    // Object 0 names 1 as its child and object 1 names 0. Each record is well formed alone; only
    // together do they close a loop that a walk over children would never leave.
    for (uint32_t child : {1u, 0u}) {
        kyf::FieldWriter node = cycle.Writer();
        kyf::PutObjectNET(node, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        kyf::PutAVObject(node, 0x10, 0, {});
        kyf::PutNode(node, {child}, {});
        cycle.objects.push_back({0, node.Get()});
    }
    cycle.topObjects = {0};
    EXPECT_FALSE(LoadBytes(cycle.Build()));
    EXPECT_EQ(m_stream->GetLastError(), 6u);
}

}  // namespace
}  // namespace kytest
