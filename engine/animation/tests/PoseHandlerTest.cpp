// The multi-target pose handler: finding and keeping targets, writing
// bools, node scales and controller values, and the root motion that moves
// once per time and continues without a jump when its driver changes.
#include <vector>

#include "engine/animation/controllers/KyPropertyControllers.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/sequences/KyControllerSequence.h"
#include "engine/animation/sequences/KyMultiTargetPoseHandler.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"

namespace animtest {
namespace {

// Applies hand-filled pose buffers to small scene graphs through KyMultiTargetPoseHandler and
// reads the result back from the nodes. A test names evaluators, adds them to a binding, builds a
// palette from the scene and passes these on in a Setup; constructing the handler already looks up
// the targets. Apply then writes one pose for a given time. The handler keeps the last time, the
// accumulated root transform and the driving sequence between calls, so the steps of a test depend
// on their order.
KyPointer<KyEvaluator> Named(KyEvaluator* evaluator, const char* object, const char* property, const char* ctlr) {
    evaluator->SetIDTag(KyFixedString(object), KyFixedString(property), KyFixedString(ctlr), KyFixedString(),
                        KyFixedString());
    return KyPointer<KyEvaluator>(evaluator);
}

KyPointer<KyNode> Node(const char* name, KyNode* parent = nullptr) {
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString(name));
    if (parent != nullptr) parent->AttachChild(node);
    return node;
}

// Also serves to grow a binding that already has channels. The result is returned so that the test
// itself can stop on a failure.
bool Add(KyPoseBinding& binding, const std::vector<KyPointer<KyEvaluator>>& evaluators) {
    std::vector<KyEvaluator*> raw;
    for (const auto& evaluator : evaluators) raw.push_back(evaluator);
    return binding.AddBindings(raw.data(), static_cast<uint32_t>(raw.size()), nullptr);
}

// T must be the stored type, since the cast is unchecked. Bool channels are stored as floats, so a
// PB_BOOL value is passed as a float.
template <typename T>
void Set(KyPoseBuffer& buffer, uint16_t type, uint16_t index, const T& value) {
    const KyPoseBufferHandle handle(type, index);
    buffer.SetValid(handle, true);
    *static_cast<T*>(buffer.GetValue(handle)) = value;
}

// Gives a sequence the binding it needs to start and empty answers for the rest. It does not own
// the binding. m_kNone is a member because GetAccumRootName returns a reference, which must not
// refer to a temporary.
class SequenceHost : public KyControllerSequence::Host {
public:
    explicit SequenceHost(KyPoseBinding* binding) : m_pkBinding(binding) {}
    KyPoseBinding* GetPoseBinding() const override { return m_pkBinding; }
    KyAVObjectPalette* GetPalette() const override { return nullptr; }
    const KyFixedString& GetAccumRootName() const override { return m_kNone; }
    uint32_t GetLargestScratchPadSize() const override { return 0; }
    uint32_t GetLargestUniqueBasisCount() const override { return 0; }
    bool HasPoseBeenApplied(float) const override { return false; }
    KyPoseBinding* m_pkBinding;
    KyFixedString m_kNone;
};

class PoseHandlerTest : public AnimationTest {};

TEST_F(PoseHandlerTest, TargetsAreFoundKeptAndWritten) {
    KyPointer<KyNode> scene = Node("Scene");
    KyPointer<KyNode> arm = Node("Arm", scene);
    KyPointer<KyVisController> visibility = new KyVisController();
    visibility->SetTarget(arm);
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
    ASSERT_TRUE(Add(*binding, {Named(new KyConstBoolEvaluator(true), "Arm", "", "KyVisController"),
                               Named(new KyConstFloatEvaluator(1.0f), "Arm", "", "KyTransformController"),
                               // The object carries no such property: unbound.
                               Named(new KyConstBoolEvaluator(true), "Arm", "KyMaterialProperty", "KyVisController")}));
    KyPointer<KyAVObjectPalette> palette = new KyDefaultAVObjectPalette(scene);
    KyMultiTargetPoseHandler::Setup setup;
    setup.m_pkBinding = binding;
    setup.m_pkPalette = palette;
    setup.m_pkTarget = scene;
    KyPointer<KyMultiTargetPoseHandler> handler = new KyMultiTargetPoseHandler(setup);
    ASSERT_EQ(handler->GetTargetCount(), 3u);
    // Targets are indexed like the binding's channels, by the start of the type's block plus the
    // index; block 1 holds the bools and block 2 the floats.
    const uint32_t bools = binding->GetStart(1);
    EXPECT_EQ(handler->GetTarget(bools).m_pkTarget, visibility.Get());
    // A channel without a target keeps its slot, marked by LOD -2 and a null pointer, so the other
    // slots still line up with the binding.
    EXPECT_EQ(handler->GetTarget(bools + 1).m_sLOD, -2);
    EXPECT_EQ(handler->GetTarget(bools + 1).m_pkTarget, nullptr);
    // The float of a transform controller is the node's scale, and the node itself is the target
    // instead of a controller.
    EXPECT_EQ(handler->GetTarget(binding->GetStart(2)).m_usIndex, KyMultiTargetPoseHandler::kNodeTarget);
    EXPECT_TRUE(visibility->IsManagerControlled());
    EXPECT_TRUE(arm->GetFlag(KyAVObject::kAlwaysAnimated));

    KyPointer<KyPoseBuffer> pose = new KyPoseBuffer(binding);
    struct Case {
        float visible;
        float scale;
        bool culled;
        float nodeScale;
    };
    // A bool channel is true from 0.5 upwards: 0.5 shows the node, 0.49 culls it, and so does NaN.
    // The scale of -2 is written as 0, while 3 and 1 pass unchanged.
    const Case cases[] = {{0.5f, -2.0f, false, 0.0f}, {0.49f, 3.0f, true, 3.0f}, {std::nanf(""), 1.0f, true, 1.0f}};
    float time = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        Set(*pose, KyPoseBuffer::PB_BOOL, 0, c.visible);
        Set(*pose, KyPoseBuffer::PB_FLOAT, 0, c.scale);
        handler->Apply(time, 0, pose, nullptr);
        time += 1.0f;
        EXPECT_EQ(arm->GetAppCulled(), c.culled);
        EXPECT_EQ(arm->GetScale(), c.nodeScale);
    }
    // The cases ran at times 0, 1 and 2; the local time has already moved on to 3.
    EXPECT_EQ(handler->GetLastApplyTime(), 2.0f);

    // A grown binding keeps the old targets and binds the new channel.
    KyPointer<KyNode> hand = Node("Hand", scene);
    KyPointer<KyVisController> handVisibility = new KyVisController();
    handVisibility->SetTarget(hand);
    // Built again after Hand has joined the scene, so that the new channel's object can be found
    // by name.
    palette = new KyDefaultAVObjectPalette(scene);
    setup.m_pkPalette = palette;
    ASSERT_TRUE(Add(*binding, {Named(new KyConstBoolEvaluator(true), "Hand", "", "KyVisController")}));
    handler->BindTargets();
    ASSERT_EQ(handler->GetTargetCount(), 4u);
    EXPECT_EQ(handler->GetTarget(bools).m_pkTarget, visibility.Get());
    EXPECT_EQ(handler->GetTarget(bools + 1).m_pkTarget, nullptr);
    // The new bool takes the third slot of its block, so channels in later blocks move up by one.
    // Old targets must therefore follow their channels and not their former indices.
    EXPECT_EQ(handler->GetTarget(bools + 2).m_pkTarget, handVisibility.Get());
}

TEST_F(PoseHandlerTest, TheRootMovesOncePerTimeAndADriverSwitchDoesNotJump) {
    KyPointer<KyNode> scene = Node("Scene");
    KyPointer<KyNode> root = Node("Root", scene);
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString("Root"), true);
    KyPointer<KyEvaluator> walk = Named(new KyConstTransformEvaluator(KyQuatTransform({0.0f, 0.0f, 0.0f},
                                                                                      tov::Quaternion{}, 1.0f)),
                                        "Root", "", "KyTransformController");
    ASSERT_TRUE(Add(*binding, {walk}));
    KyPointer<KyAVObjectPalette> palette = new KyDefaultAVObjectPalette(scene);
    KyMultiTargetPoseHandler::Setup setup;
    setup.m_pkBinding = binding;
    setup.m_pkPalette = palette;
    setup.m_pkTarget = scene;
    setup.m_bCumulative = true;
    KyPointer<KyMultiTargetPoseHandler> handler = new KyMultiTargetPoseHandler(setup);
    ASSERT_EQ(handler->GetAccumRoot(), root.Get());

    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString("walk"));
    clip->AddEvaluator(walk);
    // Declared before the sequences that are started with its address, so it is destroyed after
    // them.
    SequenceHost host(binding);
    // Both sequences play the same clip, so nothing but the sequence passed to Apply tells the
    // handler that the driver has changed.
    KyPointer<KyControllerSequence> first = new KyControllerSequence();
    KyPointer<KyControllerSequence> second = new KyControllerSequence();
    ASSERT_TRUE(first->Start(&host, clip, 1, 0, 1.0f, 0.0f, nullptr, -1.0f, KyControllerSequence::INV, false,
                             false, false, 0.0f));
    ASSERT_TRUE(second->Start(&host, clip, 2, 0, 1.0f, 0.0f, nullptr, -1.0f, KyControllerSequence::INV, false,
                              false, false, 0.0f));
    KyPointer<KyPoseBuffer> pose = new KyPoseBuffer(binding);
    // The accumulating binding adds two point channels for the root: 0 carries the position and 1
    // the movement since the last sample.
    ASSERT_EQ(pose->GetAccumChannelCount(), 2u);
    struct Step {
        float time;
        KyControllerSequence* sequence;
        float value;  // channel 0
        float delta;  // channel 1
        float root;
    };
    // The repeated time uses nothing up, as the root still reaches 2 at time 2. At the switch the
    // position leaps from 2 to 10 but the root goes to 2 + 0.5 = 2.5. The second sequence then
    // moves it by 11 - 10 = 1 to 3.5. Without a sequence the position of 0 is ignored and 0.25 is
    // added, which makes 3.75.
    const Step steps[] = {
        {1.0f, first, 1.0f, 1.0f, 1.0f},
        {1.0f, first, 2.0f, 1.0f, 1.0f},  // the same time: no move
        {2.0f, first, 2.0f, 1.0f, 2.0f},
        {3.0f, second, 10.0f, 0.5f, 2.5f},  // the switch: by the delta only
        {4.0f, second, 11.0f, 1.0f, 3.5f},
        {5.0f, nullptr, 0.0f, 0.25f, 3.75f},  // a blend: by the blended delta
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        Set(*pose, KyPoseBuffer::PB_POINT3, 0, KyPoint3{step.value, 0.0f, 0.0f});
        Set(*pose, KyPoseBuffer::PB_POINT3, 1, KyPoint3{step.delta, 0.0f, 0.0f});
        handler->Apply(step.time, 0, pose, step.sequence);
        EXPECT_FLOAT_EQ(root->GetTranslate().x, step.root);
        EXPECT_FLOAT_EQ(handler->GetAccumulated().m_kTranslate.x, step.root);
    }
    // The last step passed no sequence, so the second one is no longer remembered as the driver.
    EXPECT_EQ(handler->GetDrivingSequence(), nullptr);
}

TEST_F(PoseHandlerTest, ANonAccumChildTakesTheRootsTransformOnlyWhenAsked) {
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move);
        KyPointer<KyNode> scene = Node("Scene");
        KyPointer<KyNode> root = Node("Arm", scene);
        KyPointer<KyNode> child = Node("Arm NonAccum", root);
        root->SetTranslate({5.0f, 0.0f, 0.0f});
        root->SetScale(2.0f);
        KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString("Arm"), true);
        KyPointer<KyAVObjectPalette> palette = new KyDefaultAVObjectPalette(scene);
        KyMultiTargetPoseHandler::Setup setup;
        setup.m_pkBinding = binding;
        setup.m_pkPalette = palette;
        setup.m_pkTarget = scene;
        setup.m_bCumulative = true;
        setup.m_bMoveRootTransform = move;
        // No evaluator was added and no pose is applied: the transfer from root to child happens
        // while the handler is constructed.
        KyPointer<KyMultiTargetPoseHandler> handler = new KyMultiTargetPoseHandler(setup);
        // When asked, the child takes the translation of 5 and the scale of 2, the root goes back
        // to 0 and 1, and accumulation starts at 0. Otherwise both nodes stay as they are and
        // accumulation starts from the root's own 5.
        EXPECT_EQ(root->GetTranslate().x, move ? 0.0f : 5.0f);
        EXPECT_EQ(root->GetScale(), move ? 1.0f : 2.0f);
        EXPECT_EQ(child->GetTranslate().x, move ? 5.0f : 0.0f);
        EXPECT_EQ(child->GetScale(), move ? 2.0f : 1.0f);
        EXPECT_EQ(handler->GetAccumulated().m_kTranslate.x, move ? 0.0f : 5.0f);
    }
    // The text before the suffix may be a shortened form of the root's name, as Ar is of Arm. A
    // different name is refused, and so is the suffix alone.
    EXPECT_TRUE(KyIsNonAccumChildOf(KyFixedString("Ar NonAccum"), KyFixedString("Arm")));
    EXPECT_FALSE(KyIsNonAccumChildOf(KyFixedString("Leg NonAccum"), KyFixedString("Arm")));
    EXPECT_FALSE(KyIsNonAccumChildOf(KyFixedString("NonAccum"), KyFixedString("Arm")));
}

}  // namespace
}  // namespace animtest
