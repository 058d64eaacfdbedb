// The controller manager: clips held by name, sequences activated, ranked,
// selected, blended and applied to a small scene, cross-fades, pausing,
// the pool, temporary clips, the accumulation root, the file record (and
// one whose links are of other classes), clones, data past the binding's
// bounds, callbacks that leave while called, blends by key text and the
// skinning level.
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

constexpr float INV = KyControllerManager::INV;

// A parent holds its child once attached, so a caller may drop the returned pointer and keep a raw
// one, as the skinning test does with its bones. A node without a parent lives only as long as the
// returned pointer is kept.
KyPointer<KyNode> Node(const char* name, KyNode* parent = nullptr) {
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString(name));
    if (parent != nullptr) parent->AttachChild(node);
    return node;
}

// A clip holding the hand at x.
KyPointer<KySequenceData> HandAt(const char* name, float x, float duration = 1.0f) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString(name));
    data->SetDuration(duration);
    // The value is constant over the clip, so the hand's x depends only on which clips are applied
    // and with what weights, not on how far each has played.
    KyPointer<KyEvaluator> evaluator =
        new KyConstTransformEvaluator(KyQuatTransform({x, 0.0f, 0.0f}, tov::Quaternion{}, 1.0f));
    // The first string names the node to move and the third the controller class. Binding goes by
    // that name, so it has to match the node that SetUp calls "Hand".
    evaluator->SetIDTag(KyFixedString("Hand"), KyFixedString(), KyFixedString("KyTransformController"),
                        KyFixedString(), KyFixedString());
    data->AddEvaluator(evaluator);
    return data;
}

// Each test gets a fresh chain of nodes: Scene, Arm, Arm NonAccum, Hand. Only the hand is
// animated; the two arm nodes are there for the cumulative managers, which take "Arm" as the
// accumulation root.
class ControllerManagerTest : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        m_spScene = Node("Scene");
        m_spArm = Node("Arm", m_spScene);
        m_spNonAccum = Node("Arm NonAccum", m_spArm);
        m_spHand = Node("Hand", m_spNonAccum);
    }
    void TearDown() override {
        // The nodes are released before the base class tears down, the reverse of the order in
        // SetUp.
        m_spScene = m_spArm = m_spNonAccum = m_spHand = nullptr;
        AnimationTest::TearDown();
    }
    KyPointer<KyNode> m_spScene, m_spArm, m_spNonAccum, m_spHand;
};

// A higher priority level takes its ease spinner as its share and leaves the rest to the level
// below. With the top at x = 1 and the low clip at x = 3, the hand's x shows the split directly.
TEST_F(ControllerManagerTest, OneSequenceIsAppliedAloneAndTwoLevelsBlendWhileTheTopEasesIn) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    manager->Update(0.0f);
    // With no active sequence the update skips the apply step, so the handler's time keeps its
    // initial value.
    EXPECT_EQ(manager->GetPoseHandler()->GetLastApplyTime(), -FLT_MAX);  // nothing to apply

    KyPointer<KySequenceData> low = HandAt("low", 3.0f);
    KyPointer<KySequenceData> top = HandAt("top", 1.0f);
    ASSERT_TRUE(manager->AddSequenceData(low));
    ASSERT_TRUE(manager->AddSequenceData(top));
    // Null is refused, and so is a clip constructed without a name.
    EXPECT_FALSE(manager->AddSequenceData(nullptr));
    EXPECT_FALSE(manager->AddSequenceData(new KySequenceData()));
    // Three activations that must return null: a weight that is not a number, an infinite last
    // argument, and a clip this manager does not hold. None may leave a sequence behind, which the
    // count of 2 at the end of the test confirms.
    EXPECT_EQ(manager->ActivateSequence(top, 2, std::nanf(""), 0.0f), nullptr);
    EXPECT_EQ(manager->ActivateSequence(top, 2, 1.0f, 0.0f, nullptr, INFINITY), nullptr);
    EXPECT_EQ(manager->ActivateSequence(HandAt("stranger", 0.0f), 2, 1.0f, 0.0f), nullptr);

    // Easing in alone: its own pose, unweighted.
    KyControllerSequence* easing = manager->ActivateSequence(top, 2, 1.0f, 1.0f);
    ASSERT_NE(easing, nullptr);
    manager->Update(0.0f);
    // The spinner is 0, so a weighted pose would have no share at all; the hand reaches x = 1
    // because a lone sequence is applied without weights.
    EXPECT_EQ(easing->GetEaseSpinner(), 0.0f);
    EXPECT_FLOAT_EQ(m_spHand->GetTranslate().x, 1.0f);

    // A lower level takes what the easing top leaves; once eased in the
    // top excludes it.
    ASSERT_NE(manager->ActivateSequence(low, 1, 1.0f, 0.0f), nullptr);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(easing->GetEaseSpinner(), 0.5f);
    // Half the ease is done: 0.5 · 1 from the top plus 0.5 · 3 from the low clip gives 2.
    EXPECT_NEAR(m_spHand->GetTranslate().x, 2.0f, 1e-5f);
    // The ease lasts 1 from the first update at 0, so by 1.5 the spinner is full and nothing is
    // left for the lower level.
    manager->Update(1.5f);
    EXPECT_FLOAT_EQ(m_spHand->GetTranslate().x, 1.0f);
    // The lower sequence stays active although it no longer adds to the pose.
    EXPECT_EQ(manager->GetActiveSequenceCount(), 2u);
}

// Both clips are on level 0 here, so they share the pose by their transition spinners instead of
// one level covering the other.
TEST_F(ControllerManagerTest, ACrossFadeBlendsBothThenLeavesTheDestination) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    KyPointer<KySequenceData> wave = HandAt("wave", 1.0f);
    KyPointer<KySequenceData> walk = HandAt("walk", 3.0f);
    ASSERT_TRUE(manager->AddSequenceData(wave));
    ASSERT_TRUE(manager->AddSequenceData(walk));
    KyControllerSequence* waving = manager->ActivateSequence(wave, 0, 1.0f, 0.0f);
    manager->Update(0.5f);
    KyControllerSequence* walking = manager->CrossFade(waving, walk, 0.5f, 0, 1.0f);
    ASSERT_NE(walking, nullptr);
    EXPECT_EQ(waving->GetState(), KyControllerSequence::TRANSSOURCE);
    EXPECT_EQ(walking->GetState(), KyControllerSequence::TRANSDEST);
    // A fade does not start when it is requested but at the first update after it. The window of
    // 0.5 therefore runs from 1.0 to 1.5, and 1.25 is its middle.
    manager->Update(1.0f);
    manager->Update(1.25f);
    EXPECT_FLOAT_EQ(waving->GetTransitionSpinner(), 0.5f);
    EXPECT_FLOAT_EQ(walking->GetTransitionSpinner(), 0.5f);
    // Equal spinners give 0.5 · 1 + 0.5 · 3 = 2.
    EXPECT_NEAR(m_spHand->GetTranslate().x, 2.0f, 1e-5f);
    manager->Update(1.5f);
    // At the end of the window the source leaves the active list by itself, so the destination
    // moves to index 0 and supplies the whole pose.
    EXPECT_EQ(manager->GetActiveSequenceCount(), 1u);
    EXPECT_EQ(manager->GetSequenceAt(0), walking);
    EXPECT_FLOAT_EQ(m_spHand->GetTranslate().x, 3.0f);
    // Without a source there is nothing to fade from, and the call returns null.
    EXPECT_EQ(manager->CrossFade(nullptr, wave, 0.5f, 0, 1.0f), nullptr);
}

TEST_F(ControllerManagerTest, APauseIsNotPlayed) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    // A length of 4 keeps all the times below inside the clip, so neither looping nor clamping at
    // the end can hide an error.
    KyPointer<KySequenceData> clip = HandAt("clip", 1.0f, 4.0f);
    ASSERT_TRUE(manager->AddSequenceData(clip));
    KyControllerSequence* sequence = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
    manager->Update(0.0f);
    manager->Update(1.0f);
    manager->SetPaused(true);
    // Updates still arrive while paused, but they do not move the sequence's time.
    manager->Update(5.0f);
    EXPECT_FLOAT_EQ(sequence->GetLastScaledTime(), 1.0f);
    manager->SetPaused(false);
    // The first update after resuming takes up the whole gap: the clock went from 1 to 11, yet the
    // sequence stays at 1. From there time counts again, and 0.5 later it is at 1.5.
    manager->Update(11.0f);
    EXPECT_FLOAT_EQ(sequence->GetLastScaledTime(), 1.0f);
    manager->Update(11.5f);
    EXPECT_FLOAT_EQ(sequence->GetLastScaledTime(), 1.5f);
}

TEST_F(ControllerManagerTest, ThePoolTemporaryClipsAndTheAccumulationRoot) {
    // The same steps run with a pool that can keep ended sequences for reuse and with one that may
    // keep none.
    for (const uint16_t limit : {uint16_t{0xFFFF}, uint16_t{0}}) {
        SCOPED_TRACE(limit);
        KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, true);
        ASSERT_TRUE(manager->IsCumulative());
        manager->SetPoolLimit(limit);
        KyPointer<KySequenceData> clip = HandAt("clip", 1.0f);
        ASSERT_TRUE(manager->AddSequenceData(clip));
        // Adding the clip to a cumulative manager writes the root's name into the clip itself.
        EXPECT_EQ(clip->GetAccumRootName(), KyFixedString("Arm"));
        KyControllerSequence* first = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
        ASSERT_TRUE(first->Deactivate(0.0f, false, false, true));
        manager->Update(0.0f);
        EXPECT_EQ(manager->GetActiveSequenceCount(), 0u);
        // The ended sequence goes to the pool if there is room; with a limit of 0 it is not kept.
        EXPECT_EQ(manager->GetPoolSize(), limit == 0 ? 0u : 1u);
        KyControllerSequence* second = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(manager->GetPoolSize(), 0u);
        // Reuse can be checked only when the pool kept the object. With a limit of 0 the first
        // sequence may be gone, so its old address proves nothing about the new one.
        if (limit != 0) {
            EXPECT_EQ(second, first);
        }
        // The serial counts activations, not objects: it is 2 even when the second activation gets
        // the very same object back. Code that holds a sequence pointer can tell by it that the
        // object has started a new life.
        EXPECT_EQ(second->GetSerial(), 2u);
    }
    // A temporary clip leaves with its last sequence.
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    // The local pointer keeps the clip object alive throughout, so the checks below are about the
    // manager letting go of it, not about its destruction.
    KyPointer<KySequenceData> once = HandAt("once", 1.0f);
    once->SetTemporary(true);
    ASSERT_TRUE(manager->AddSequenceData(once));
    KyControllerSequence* sequence = manager->ActivateSequence(once, 0, 1.0f, 0.0f);
    manager->Update(0.0f);
    // While its sequence is still active a temporary clip is held like any other.
    EXPECT_TRUE(manager->HasSequenceData(once));
    sequence->Deactivate(0.0f, false, false, true);
    manager->Update(0.1f);
    EXPECT_FALSE(manager->HasSequenceData(once));
    EXPECT_EQ(manager->GetSequenceDataByName(KyFixedString("once")), nullptr);
}

// The manager is saved as part of its scene: constructing it on the node made it one of the node's
// controllers, so only the scene is passed to the writer.
TEST_F(ControllerManagerTest, ASavedManagerLoadsEqual) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, true);
    ASSERT_TRUE(manager->AddSequenceData(HandAt("wave", 1.0f)));
    ASSERT_TRUE(manager->AddSequenceData(HandAt("walk", 3.0f)));
    KyPointer<KySequenceData> temporary = HandAt("once", 2.0f);
    temporary->SetTemporary(true);
    ASSERT_TRUE(manager->AddSequenceData(temporary));
    const std::vector<uint8_t> bytes = SaveToBytes({m_spScene});
    ASSERT_TRUE(LoadBytes(bytes));
    auto* scene = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(scene, nullptr);
    auto* loaded = KyDynamicCast<KyControllerManager>(scene->GetControllers());
    ASSERT_NE(loaded, nullptr);
    // Three clips were added but two come back, because the temporary one is not written.
    EXPECT_EQ(loaded->GetSequenceDataCount(), 2u);
    EXPECT_TRUE(loaded->IsCumulative());
    EXPECT_NE(loaded->GetPoseHandler(), nullptr);
    // The original still holds three clips, so it cannot equal the loaded manager. This one is
    // built the same way from just the clips that are saved.
    KyPointer<KyControllerManager> reference = new KyControllerManager(m_spScene, true);
    ASSERT_TRUE(reference->AddSequenceData(HandAt("wave", 1.0f)));
    ASSERT_TRUE(reference->AddSequenceData(HandAt("walk", 3.0f)));
    EXPECT_TRUE(loaded->IsEqual(reference));
    // It plays.
    ASSERT_NE(loaded->ActivateSequence(loaded->GetSequenceDataByName(KyFixedString("walk")), 0, 1.0f, 0.0f), nullptr);
    loaded->Update(0.0f);
    // The hand is looked up in the loaded scene, since the loaded manager has to move its own
    // nodes and not those of the fixture.
    auto* hand = KyDynamicCast<KyAVObject>(scene->GetObjectByName(KyFixedString("Hand")));
    ASSERT_NE(hand, nullptr);
    EXPECT_FLOAT_EQ(hand->GetTranslate().x, 3.0f);
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// Keeps each state it is told in order, so a test can check both how often it was called and with
// what.
class Counter : public KyActivationCallback {
public:
    void OnActivationChanged(KyControllerSequence*, uint32_t state) override { states.push_back(state); }
    std::vector<uint32_t> states;
};

TEST_F(ControllerManagerTest, ABlendHoldsBothFramesAndDefaultCallbacksFollowTheirManager) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    KyPointer<KySequenceData> wave = HandAt("wave", 1.0f, 2.0f);
    KyPointer<KySequenceData> walk = HandAt("walk", 3.0f, 2.0f);
    Counter everyManager;
    Counter thisManager;
    Counter otherManager;
    // This manager plays nothing. It exists so that a default callback can belong to a manager
    // other than the one that activates the clip.
    KyPointer<KyControllerManager> other = new KyControllerManager(m_spScene, false);
    // A default callback paired with null applies under any manager; one paired with a manager
    // applies only to sequences which that manager creates.
    walk->AddDefaultActivationCallback(&everyManager, nullptr);
    walk->AddDefaultActivationCallback(&thisManager, manager);
    walk->AddDefaultActivationCallback(&otherManager, other);
    ASSERT_TRUE(manager->AddSequenceData(wave));
    ASSERT_TRUE(manager->AddSequenceData(walk));
    KyControllerSequence* waving = manager->ActivateSequence(wave, 0, 1.0f, 0.0f);
    manager->Update(0.0f);
    manager->Update(0.5f);
    // The blend lasts 1.0 and the destination is to start at frame 0.25. Both sequences stay on
    // level 0.
    KyControllerSequence* walking = waving->StartBlend(walk, 1.0f, 0.25f, 0, 1.0f, 1.0f, nullptr, -1.0f);
    ASSERT_NE(walking, nullptr);
    EXPECT_EQ(walking->GetSequenceData(), walk.Get());
    // Of the three default callbacks, the sequence receives the one for any manager and the one
    // for its own.
    ASSERT_EQ(walking->GetActivationCallbackCount(), 2u);
    // The callbacks have already been told by the time the blend call returns, before any update,
    // and once each.
    EXPECT_EQ(everyManager.states, std::vector<uint32_t>{KyControllerSequence::TRANSDEST});
    EXPECT_EQ(thisManager.states, std::vector<uint32_t>{KyControllerSequence::TRANSDEST});
    EXPECT_TRUE(otherManager.states.empty());
    manager->Update(0.75f);
    manager->Update(1.0f);
    // Both hold: the source at 0.5, the destination at its frame.
    EXPECT_FLOAT_EQ(waving->GetLastScaledTime(), 0.5f);
    EXPECT_FLOAT_EQ(walking->GetLastScaledTime(), 0.25f);
    // The windows began at the first update after the start (0.75): at
    // 1.75 the source has faded and the destination plays on from its frame.
    manager->Update(1.75f);
    EXPECT_EQ(manager->GetActiveSequenceCount(), 1u);
    EXPECT_EQ(walking->GetState(), KyControllerSequence::ANIMATING);
    manager->Update(2.0f);
    // Playing resumed at 1.75 from frame 0.25, so at 2.0 it has reached 0.25 + 0.25 = 0.5.
    EXPECT_FLOAT_EQ(walking->GetLastScaledTime(), 0.5f);

    // Removing this manager's pairs leaves the others; the playing
    // sequence loses the removed callback.
    walk->RemoveDefaultActivationCallback(&thisManager, manager);
    EXPECT_EQ(walk->GetDefaultActivationCallbackCount(), 2u);
    EXPECT_EQ(walking->GetActivationCallbackCount(), 1u);
    manager->RemoveSequenceData(walk);
    EXPECT_EQ(walk->GetDefaultActivationCallbackCount(), 2u);  // no pairs of this manager were left
    EXPECT_FALSE(manager->HasSequenceData(walk));
    // A second removal finds nothing and returns null.
    EXPECT_EQ(manager->RemoveSequenceData(walk), nullptr);
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// Both keys are needed: "morph:a" and "morph:b" mark the stretch that two clips have in common,
// and a time is carried from one clip to the other by its fraction of that stretch.
KyPointer<KySequenceData> WithMorphKeys(const char* name, float x, float second) {
    KyPointer<KySequenceData> data = HandAt(name, x, 1.0f);
    const KyTextKey keys[] = {{0.0f, KyFixedString("morph:a")}, {second, KyFixedString("morph:b")}};
    KyPointer<KyTextKeyExtraData> textKeys = new KyTextKeyExtraData();
    // The count is passed by hand and must match the array above.
    textKeys->SetKeys(keys, 2);
    data->SetTextKeys(textKeys);
    return data;
}

TEST_F(ControllerManagerTest, AMorphSourceFollowsItsDestinationByTheirMorphKeys) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    // The source's "morph:b" is at 0.5, the destination's at 0.25.
    KyPointer<KySequenceData> source = WithMorphKeys("source", 1.0f, 0.5f);
    KyPointer<KySequenceData> destination = WithMorphKeys("destination", 3.0f, 0.25f);
    ASSERT_TRUE(manager->AddSequenceData(source));
    ASSERT_TRUE(manager->AddSequenceData(destination));
    KyControllerSequence* from = manager->ActivateSequence(source, 0, 1.0f, 0.0f);
    manager->Update(0.0f);
    manager->Update(0.25f);
    // The call only prepares the morph. The source waits as MORPHSOURCE until the next update,
    // which places the destination and turns the source into TRANSSOURCE.
    KyControllerSequence* to = from->StartMorph(destination, 0.5f, 0, 1.0f, 1.0f, -1.0f);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(from->GetState(), KyControllerSequence::MORPHSOURCE);
    EXPECT_EQ(from->GetTimeSyncSequence(), to);
    manager->Update(0.3f);
    EXPECT_EQ(from->GetState(), KyControllerSequence::TRANSSOURCE);
    // The source at 0.3 of its clip (0.6 of the way between its keys)
    // places the destination at 0.15; from then the source follows the
    // destination through the keys.
    EXPECT_NEAR(to->GetLastScaledTime(), 0.15f, 1e-4f);
    EXPECT_NEAR(from->GetLastScaledTime(), 0.3f, 1e-4f);
    // The destination now leads: 0.05 later it is at 0.15 + 0.05 = 0.2, which is 0.8 of the way to
    // its key at 0.25. The source is put at 0.8 of its own stretch, 0.8 · 0.5 = 0.4, so it moves
    // twice as fast as the clock.
    manager->Update(0.35f);
    EXPECT_NEAR(to->GetLastScaledTime(), 0.2f, 1e-4f);
    EXPECT_NEAR(from->GetLastScaledTime(), 0.4f, 1e-4f);
    // A clip without morph keys cannot be morphed into.
    KyPointer<KySequenceData> plain = HandAt("plain", 0.0f);
    ASSERT_TRUE(manager->AddSequenceData(plain));
    EXPECT_EQ(to->StartMorph(plain, 0.5f, 0, 1.0f, 1.0f, -1.0f), nullptr);
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// A cloned scene gets a manager bound to the copied nodes. It must share nothing with the original
// that it needs for playing, so the original is let go halfway through and the clone has to carry
// on.
TEST_F(ControllerManagerTest, ASceneCloneHasAManagerThatPlaysLikeItsOriginalAndOutlivesIt) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, true);
    ASSERT_TRUE(manager->AddSequenceData(HandAt("wave", 1.0f)));
    ASSERT_TRUE(manager->AddSequenceData(HandAt("walk", 3.0f)));
    KyPointer<KySequenceData> temporary = HandAt("once", 2.0f);
    temporary->SetTemporary(true);
    ASSERT_TRUE(manager->AddSequenceData(temporary));
    // A value unlike those in the other tests, to see that the clone copies the limit.
    manager->SetPoolLimit(3);
    KyCloneContext context;
    context.m_copyType = KyCloneContext::kCopyExact;  // the clone finds its nodes by name
    KyPointer<KyNode> copy = KyDynamicCast<KyNode>(m_spScene->CloneWithProcess(context));
    ASSERT_NE(copy, nullptr);
    auto* cloned = KyDynamicCast<KyControllerManager>(copy->GetControllers());
    ASSERT_NE(cloned, nullptr);
    ASSERT_NE(cloned, manager.Get());
    // The clone's target is the copied root, not the node it was cloned from.
    EXPECT_EQ(cloned->GetTarget(), copy.Get());
    EXPECT_EQ(cloned->GetSequenceDataCount(), 2u) << "a temporary clip stays with its original";
    EXPECT_TRUE(cloned->IsCumulative());
    EXPECT_EQ(cloned->GetPoolLimit(), 3u);
    auto* hand = KyDynamicCast<KyAVObject>(copy->GetObjectByName(KyFixedString("Hand")));
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand, m_spHand.Get());

    // The original and its scene go; the clone plays into its own nodes.
    const KyQuatTransform before(m_spHand->GetTranslate(), tov::Quaternion{}, 1.0f);
    // Both references must go: the scene holds its controller and the local pointer holds it too.
    m_spScene->RemoveController(manager);
    manager = nullptr;
    // One node is kept back so that its position can still be read once the rest of the original
    // scene is released. If the clone were still bound to the old nodes, this one would move.
    KyPointer<KyNode> keep = m_spHand;
    m_spScene = m_spArm = m_spNonAccum = m_spHand = nullptr;
    KySequenceData* walk = cloned->GetSequenceDataByName(KyFixedString("walk"));
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(cloned->ActivateSequence(walk, 0, 1.0f, 0.0f), nullptr);
    cloned->Update(0.0f);
    EXPECT_FLOAT_EQ(hand->GetTranslate().x, 3.0f);
    EXPECT_EQ(keep->GetTranslate(), before.m_kTranslate) << "the original's hand is not the clone's";
    // A clip added after the original went binds and plays too.
    KyPointer<KySequenceData> later = HandAt("later", 5.0f);
    ASSERT_TRUE(cloned->AddSequenceData(later));
    // The clip from before is stopped first; both would play on level 0, and the hand would show a
    // blend of 3 and 5 instead of 5.
    cloned->ReleaseAllSequences();
    ASSERT_NE(cloned->ActivateSequence(later, 0, 1.0f, 0.0f), nullptr);
    cloned->Update(0.5f);
    EXPECT_FLOAT_EQ(hand->GetTranslate().x, 5.0f);
    EXPECT_EQ(keep->GetTranslate(), before.m_kTranslate);
}

// A transform counts for three channels, so 21,845 of them make exactly 65,535 and one more goes
// over, while the entries stay far below the bound. The floats go over with one channel and one
// entry each.
TEST_F(ControllerManagerTest, DataPast65535ChannelsOrEntriesIsRefusedAndTheManagerPlaysOn) {
    // 21,846 transforms are 65,538 channels in 21,846 entries; 65,536
    // floats are 65,536 channels and as many entries.
    struct Case {
        const char* what;
        uint32_t evaluators;
        bool transforms;
    };
    for (const Case& c : {Case{"channels", 21846, true}, Case{"entries", 65536, false}}) {
        SCOPED_TRACE(c.what);
        KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
        KyPointer<KySequenceData> huge = new KySequenceData(KyFixedString("huge"));
        huge->SetDuration(1.0f);
        huge->SetEvaluatorArraySize(c.evaluators);
        for (uint32_t i = 0; i < c.evaluators; ++i) {
            // Each evaluator gets a node name of its own, so that no two of them share an entry in
            // the binding.
            const std::string name = "Node" + std::to_string(i);
            // The casts give both branches one type, which the conditional operator needs.
            KyEvaluator* evaluator =
                c.transforms ? static_cast<KyEvaluator*>(new KyConstTransformEvaluator(
                                   KyQuatTransform({1.0f, 0.0f, 0.0f}, tov::Quaternion{}, 1.0f)))
                             : static_cast<KyEvaluator*>(new KyConstFloatEvaluator(1.0f));
            evaluator->SetIDTag(KyFixedString(name.c_str()), KyFixedString(),
                                KyFixedString(c.transforms ? "KyTransformController" : "KyFloatController"),
                                KyFixedString(), KyFixedString());
            huge->AddEvaluator(evaluator);
        }
        EXPECT_FALSE(manager->AddSequenceData(huge));
        EXPECT_FALSE(manager->HasSequenceData(huge));
        EXPECT_EQ(manager->GetSequenceDataCount(), 0u);
        EXPECT_EQ(manager->ActivateSequence(huge, 0, 1.0f, 0.0f), nullptr);
        // The refusal has to come before anything is bound; channels left behind by a rejected
        // clip would use up the range for later ones.
        EXPECT_EQ(manager->GetPoseBinding()->GetChannelCount(), 0u) << "nothing of it was bound";
        KyPointer<KySequenceData> small = HandAt("small", 2.0f);
        ASSERT_TRUE(manager->AddSequenceData(small));
        ASSERT_NE(manager->ActivateSequence(small, 0, 1.0f, 0.0f), nullptr);
        manager->Update(0.0f);
        EXPECT_FLOAT_EQ(m_spHand->GetTranslate().x, 2.0f);
    }
}

// Removes itself when it is told, and counts what it was told.
class Leaver : public KyActivationCallback, public KyControllerSequence::TextKeyCallback {
public:
    // Counts first and then leaves, so the callback list changes in the middle of the walk that is
    // calling it.
    void OnActivationChanged(KyControllerSequence* sequence, uint32_t) override {
        ++activations;
        sequence->RemoveActivationCallback(this);
    }
    void OnTextKey(KyControllerSequence* sequence, KyTextKeyMatch* match, const KyFixedString&, float) override {
        ++keys;
        // The registration is removed as a pair, so the match object passed in has to go back
        // along with the callback.
        sequence->RemoveTextKeyCallback(this, match);
    }
    uint32_t activations = 0;
    uint32_t keys = 0;
};
// Counts and stays. Placed next to leavers, it would miss a call, or get one twice, if the walk
// lost its position when the list shrank.
class Stayer : public KyActivationCallback, public KyControllerSequence::TextKeyCallback {
public:
    void OnActivationChanged(KyControllerSequence*, uint32_t) override { ++activations; }
    void OnTextKey(KyControllerSequence*, KyTextKeyMatch*, const KyFixedString&, float) override { ++keys; }
    uint32_t activations = 0;
    uint32_t keys = 0;
};

TEST_F(ControllerManagerTest, ACallbackRemovingItselfDuringDispatchLeavesTheOthersCalled) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    KyPointer<KySequenceData> clip = HandAt("clip", 1.0f, 1.0f);
    const KyTextKey texts[] = {{0.5f, KyFixedString("hit")}};
    KyPointer<KyTextKeyExtraData> keys = new KyTextKeyExtraData();
    keys->SetKeys(texts, 1);
    clip->SetTextKeys(keys);
    ASSERT_TRUE(manager->AddSequenceData(clip));
    // Activation walks first to last, deactivation last to first: a leaver
    // on either side of the stayers.
    Leaver first;
    Stayer middle;
    Stayer last;
    Leaver after;
    // The leaver is at the front: when it goes during activation the others move down one place,
    // and a plain index would step over the middle one.
    clip->AddDefaultActivationCallback(&first, nullptr);
    clip->AddDefaultActivationCallback(&middle, nullptr);
    clip->AddDefaultActivationCallback(&last, nullptr);
    KyControllerSequence* sequence = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(first.activations, 1u);
    EXPECT_EQ(middle.activations, 1u);
    EXPECT_EQ(last.activations, 1u);
    EXPECT_EQ(sequence->GetActivationCallbackCount(), 2u);
    // Added last, this one is reached first when deactivation walks backwards. It was not there
    // for the activation, so its count starts with the deactivation.
    sequence->AddActivationCallback(&after);

    // Text keys: two leavers and a stayer on the same key.
    Leaver one;
    Leaver two;
    Stayer stays;
    // Three separate match objects with the same text, so one key has to reach all three. The
    // stayer comes after both leavers, where two removals in a row would hide it most easily.
    sequence->AddTextKeyCallback(&one, new KyTextKeyMatch(KyFixedString("hit")));
    sequence->AddTextKeyCallback(&two, new KyTextKeyMatch(KyFixedString("hit")));
    sequence->AddTextKeyCallback(&stays, new KyTextKeyMatch(KyFixedString("hit")));
    manager->Update(0.0f);
    // The step from 0 to 0.75 passes the key at 0.5 once.
    manager->Update(0.75f);
    EXPECT_EQ(one.keys, 1u);
    EXPECT_EQ(two.keys, 1u);
    EXPECT_EQ(stays.keys, 1u);
    EXPECT_EQ(sequence->GetTextKeyCallbackCount(), 1u);

    // The callbacks run inside this call, so no update is needed before the counts are checked.
    ASSERT_TRUE(sequence->Deactivate(0.0f, false, false, true));
    EXPECT_EQ(after.activations, 1u);
    EXPECT_EQ(middle.activations, 2u);
    EXPECT_EQ(last.activations, 2u);
    EXPECT_EQ(first.activations, 1u) << "it left at its first call";
}

TEST_F(ControllerManagerTest, ABlendByKeyTextStartsTheDestinationAtThatKey) {
    KyPointer<KyControllerManager> manager = new KyControllerManager(m_spScene, false);
    KyPointer<KySequenceData> wave = HandAt("wave", 1.0f, 2.0f);
    ASSERT_TRUE(manager->AddSequenceData(wave));
    struct Case {
        const char* text;
        float frame;
    };
    // A text that matches no key starts the destination at 0 and not at its first key, which lies
    // at 0.25 to tell the two apart.
    for (const Case& c : {Case{"hit", 1.5f}, Case{"none", 0.0f}}) {
        SCOPED_TRACE(c.text);
        // The clip of the first round is still in the manager during the second, so each round
        // uses a name of its own.
        KyPointer<KySequenceData> walk = HandAt(c.text[0] == 'h' ? "walk" : "walk2", 3.0f, 2.0f);
        const KyTextKey texts[] = {{0.25f, KyFixedString("start")}, {1.5f, KyFixedString("hit")}};
        KyPointer<KyTextKeyExtraData> keys = new KyTextKeyExtraData();
        keys->SetKeys(texts, 2);
        walk->SetTextKeys(keys);
        ASSERT_TRUE(manager->AddSequenceData(walk));
        KyControllerSequence* waving = manager->ActivateSequence(wave, 0, 1.0f, 0.0f);
        ASSERT_NE(waving, nullptr);
        manager->Update(10.0f);
        KyControllerSequence* walking =
            waving->StartBlend(walk, 0.5f, KyFixedString(c.text), 0, 1.0f, 1.0f, nullptr, -1.0f);
        ASSERT_NE(walking, nullptr);
        manager->Update(10.25f);
        EXPECT_FLOAT_EQ(walking->GetLastScaledTime(), c.frame);
        // The window runs from the first update after the start (10.25):
        // at its end the source has faded and the destination plays on
        // from its frame.
        manager->Update(10.75f);
        EXPECT_EQ(manager->GetActiveSequenceCount(), 1u);
        manager->Update(11.0f);
        // Playing resumed at 10.75, so 0.25 has been added to the starting frame. The "hit" case
        // reaches 1.75, still short of the clip's end at 2.
        EXPECT_FLOAT_EQ(walking->GetLastScaledTime(), c.frame + 0.25f);
        // Nothing may stay active here: the next round sets the clock back from 11 to 10 and
        // expects only its own two sequences.
        manager->ReleaseAllSequences();
    }
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// A link in a file is just an object index, so it can point at an object of any class. The reader
// has to check the class, drop what does not fit and still load the rest.
TEST_F(ControllerManagerTest, LinksOfTheWrongClassInTheManagersRecordReadAsNone) {
    // "Scene" with a child "Hand" and a manager on the scene.
    constexpr uint32_t kNone = 0xFFFFFFFF;
    kyf::FileBytes file;
    file.classes = {"KyNode", "KyControllerManager"};
    file.strings = {"Scene", "Hand"};
    kyf::FieldWriter scene = file.Writer();
    // The links here count through the object list built below: 0 is the scene, 1 the manager, 2
    // the hand. The scene names 1 as its controller and 2 as its child.
    kyf::PutObjectNET(scene, 0, {}, 1);
    kyf::PutAVObject(scene, 0, 0.0f, {});
    kyf::PutNode(scene, {2}, {});
    kyf::FieldWriter manager = file.Writer();
    // The fields carry no names in the file, so these writes must follow the exact order and
    // widths in which the reader takes them.
    manager.U32(kNone).U16(KyTimeController::kDefaultFlags).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(0);
    // Two clip links (the child, and the manager itself), the palette and
    // the binding: none of them of its class.
    manager.U8(0).U32(2).U32(2).U32(1).U32(2).U32(2);
    kyf::FieldWriter hand = file.Writer();
    kyf::PutObjectNET(hand, 1, {}, kNone);
    kyf::PutAVObject(hand, 0, 0.0f, {});
    kyf::PutNode(hand, {}, {});
    // The position in this list is the index the links use, and the first number of each entry
    // picks its class from the class list. Reordering the entries would change what every link
    // above points to.
    file.objects = {{0, scene.Get()}, {1, manager.Get()}, {0, hand.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build()));
    auto* loaded = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(loaded, nullptr);
    auto* read = KyDynamicCast<KyControllerManager>(loaded->GetControllers());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetSequenceDataCount(), 0u);
    ASSERT_NE(read->GetPoseBinding(), nullptr) << "a binding of its own in place of the node";
    ASSERT_NE(read->GetPalette(), nullptr);
    // The two pointers are of unrelated classes, so both are cast to their common base to be
    // compared. They must differ: the palette link pointed at this very node.
    EXPECT_NE(static_cast<KyObject*>(read->GetPalette()), static_cast<KyObject*>(loaded->GetAt(0)));
    // It plays what code gives it.
    KyPointer<KySequenceData> clip = HandAt("clip", 4.0f);
    ASSERT_TRUE(read->AddSequenceData(clip));
    ASSERT_NE(read->ActivateSequence(clip, 0, 1.0f, 0.0f), nullptr);
    read->Update(0.0f);
    // The hand moves, so the binding and palette made in place of the wrong ones find the scene's
    // nodes by name.
    EXPECT_FLOAT_EQ(loaded->GetAt(0)->GetTranslate().x, 4.0f);
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// Bones "B0" "B1" "B2" each held at x = base · (its number + 1).
KyPointer<KySequenceData> Bones(const char* name, float base) {
    // The base tells the clips apart: with 1 the bones stand at 1, 2 and 3, with 10 at 10, 20 and
    // 30.
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString(name));
    data->SetDuration(1.0f);
    for (uint32_t b = 0; b < 3; ++b) {
        KyPointer<KyEvaluator> evaluator = new KyConstTransformEvaluator(
            KyQuatTransform({base * static_cast<float>(b + 1), 0.0f, 0.0f}, tov::Quaternion{}, 1.0f));
        const std::string bone = "B" + std::to_string(b);
        evaluator->SetIDTag(KyFixedString(bone.c_str()), KyFixedString(), KyFixedString("KyTransformController"),
                            KyFixedString(), KyFixedString());
        data->AddEvaluator(evaluator);
    }
    return data;
}

// The manager is never handed the skinning controller; the skeleton they both target is all they
// have in common. Bones beyond the current level's count must keep the position they had.
TEST_F(ControllerManagerTest, TheSkinningLevelLeavesBonesOfFinerLevelsAsTheyWere) {
    // Levels 0, 1, 2 update 3, 2 and 1 bones: B0 serves up to level 2, B1
    // up to 1, B2 only at 0.
    KyPointer<KyNode> skeleton = Node("Skeleton");
    // Raw pointers are enough, because the skeleton holds each bone once it is attached.
    KyNode* bones[3];
    for (uint32_t b = 0; b < 3; ++b) bones[b] = Node(("B" + std::to_string(b)).c_str(), skeleton);
    KyPointer<KySkinningLODController> levels = new KySkinningLODController();
    levels->AddLevel(0, 3, 0);
    levels->AddLevel(1, 2, 0);
    levels->AddLevel(2, 1, 0);
    KyAVObject* list[3] = {bones[0], bones[1], bones[2]};
    // The order matters: a level that updates n bones serves the first n of this list.
    levels->SetBones(3, list);
    levels->SetTarget(skeleton);
    levels->Update(0.0f);
    KyPointer<KyControllerManager> manager = new KyControllerManager(skeleton, false);
    KyPointer<KySequenceData> first = Bones("first", 1.0f);
    KyPointer<KySequenceData> second = Bones("second", 10.0f);
    ASSERT_TRUE(manager->AddSequenceData(first));
    ASSERT_TRUE(manager->AddSequenceData(second));
    ASSERT_NE(manager->ActivateSequence(first, 0, 1.0f, 0.0f), nullptr);
    // This first pass runs before any level is requested and places all three bones, which gives
    // the later rows known values to leave alone.
    manager->Update(0.0f);
    for (uint32_t b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(bones[b]->GetTranslate().x, 1.0f + b);

    struct Row {
        uint32_t level;
        float x[3];
    };
    float time = 0.0f;
    // The rows go from coarse to fine because bones keep their values between them. At level 2
    // only B0 goes to 10 while B1 and B2 stay at 2 and 3; level 1 adds B1 and level 0 adds B2. In
    // the opposite order all bones would be moved at once and the later rows would show nothing.
    for (const Row& row : {Row{2, {10.0f, 2.0f, 3.0f}}, Row{1, {10.0f, 20.0f, 3.0f}}, Row{0, {10.0f, 20.0f, 30.0f}}}) {
        SCOPED_TRACE(row.level);
        // In the first round this also stops the first clip, which would otherwise blend with the
        // second on the same level.
        manager->ReleaseAllSequences();
        ASSERT_NE(manager->ActivateSequence(second, 0, 1.0f, 0.0f), nullptr);
        levels->SetRequestedLOD(row.level);
        time += 0.25f;
        // A request becomes the current level only in this update, so it has to run before the
        // manager's update at the same time.
        levels->Update(time);
        ASSERT_EQ(levels->GetCurrentLOD(), row.level);
        manager->Update(time);
        for (uint32_t b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(bones[b]->GetTranslate().x, row.x[b]) << "B" << b;
    }
}

}  // namespace
}  // namespace animtest
