#include "game/presentation/highway/PresentationHelpers.h"

#include "game/presentation/tests/HighwayTestWorld.h"

namespace {

class PresentationHelpersTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        HighwayTest::SetUp();
        TQClearPresentationWarnings();
    }
    hwtest::TestWorld world;
};

TEST_F(PresentationHelpersTest, PlayWithoutActorAnswersNoSequenceAndWarnsOnce) {
    const tun::EntityID bare = world.Add(1);
    EXPECT_EQ(TQPlayEntitySequence(world, bare, "Spin", 1.0f, false), kTQNoSequence);
    EXPECT_NE(TQPresentationWarnings() & kTQWarnPlaySequence, 0u);
    const uint32_t after = TQPresentationWarnings();
    EXPECT_EQ(TQPlayEntitySequence(world, bare, "Spin", 1.0f, false), kTQNoSequence);
    EXPECT_EQ(TQPresentationWarnings(), after);
}

TEST_F(PresentationHelpersTest, PlayRestartsFromTheStartAndBlendKeepsItsWeight) {
    const tun::EntityID id = world.Add(1);
    hwtest::FakeActor& actor = world.GiveActor(id, hwtest::MakeNode("Root"));
    actor.Add("Spin", 3.0f);
    const int32_t spin = TQPlayEntitySequence(world, id, "Spin", 2.0f, false);
    ASSERT_NE(spin, kTQNoSequence);
    EXPECT_TRUE(actor.Named("Spin")->active);
    EXPECT_FLOAT_EQ(actor.Named("Spin")->weight, 1.0f);
    EXPECT_EQ(TQBlendEntitySequence(world, id, "Spin", 1.0f, 0.25f), spin);
    EXPECT_FLOAT_EQ(actor.Named("Spin")->weight, 0.25f);
    EXPECT_EQ(TQPlayEntitySequence(world, id, "Missing", 1.0f, false), kTQNoSequence);
    TQSetEntitySequenceWeight(world, id, "Spin", -3.0f);
    EXPECT_FLOAT_EQ(actor.Named("Spin")->weight, 0.0f);
    TQStopEntitySequence(world, id, spin);
    EXPECT_FALSE(actor.Named("Spin")->active);
}

TEST_F(PresentationHelpersTest, FinishedForNoSequenceAndDurationByFrequency) {
    const tun::EntityID id = world.Add(1);
    hwtest::FakeActor& actor = world.GiveActor(id, hwtest::MakeNode("Root"));
    actor.Add("Spin", 3.0f);
    EXPECT_TRUE(TQIsSequenceFinished(world, id, kTQNoSequence));
    const int32_t spin = TQGetEntitySequenceID(world, id, "Spin");
    EXPECT_FLOAT_EQ(TQSequenceDuration(world, id, spin, 2.0f), 1.5f);
    EXPECT_EQ(TQSequenceDuration(world, id, spin, 0.0f), 0.0f);
    EXPECT_EQ(TQSequenceDuration(world, id, kTQNoSequence, 1.0f), 0.0f);
    EXPECT_EQ(TQGetEntitySequenceID(world, id, ""), kTQNoSequence);
    EXPECT_EQ(TQSetEntityTargetSequence(world, id, "Spin", 2.0f, false), spin);
    EXPECT_TRUE(TQIsCurrentSequence(world, id, spin));
}

TEST_F(PresentationHelpersTest, NodePositionsFollowTheTree) {
    KyPointer<KyNode> root = hwtest::MakeNode("Root", {10.0f, 0.0f, 0.0f});
    KyPointer<KyNode> arm = hwtest::MakeNode("Arm", {1.0f, 2.0f, 0.0f});
    KyPointer<KyNode> tail = hwtest::MakeNode("bone_tail", {0.0f, 0.0f, 5.0f});
    root->AttachChild(arm);
    arm->AttachChild(tail);
    root->Update(0.0f, false);
    tov::Point3 at;
    ASSERT_TRUE(TQGetNodeWorldPosition(root, "bone_tail", at));
    EXPECT_FLOAT_EQ(at.x, 11.0f);
    EXPECT_FLOAT_EQ(at.z, 5.0f);
    ASSERT_TRUE(TQGetBoneTailPosition(root, at));
    EXPECT_FLOAT_EQ(at.z, 5.0f);
    ASSERT_TRUE(TQSetNodeWorldPosition(root, "bone_tail", {0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(tail->GetWorldTransform().translate.x, 0.0f);
    EXPECT_FLOAT_EQ(tail->GetTranslate().x, -11.0f);
    EXPECT_FALSE(TQGetNodeWorldPosition(root, "Nowhere", at));
    EXPECT_NE(TQPresentationWarnings() & kTQWarnNodePosition, 0u);
}

TEST_F(PresentationHelpersTest, RootLookupsFollowTheirLinksAndStopAtAMissingOne) {
    world.rootEntity = world.Add(1);
    const tun::EntityID hub = world.Add(2), game = world.Add(3), linked = world.Add(4), target = world.Add(5);
    world.At(world.rootEntity).refs[0xCA3B7DBB] = hub;
    world.At(hub).refs[0xF7CA15D4] = game;
    world.At(game).refs[0x10F66433] = linked;
    world.At(linked).refs[0xC56D50BA] = target;
    EXPECT_EQ(TQGetGameRootEntity(world), game);
    EXPECT_EQ(TQGetRootLinkedEntity(world), target);
    EXPECT_EQ(TQGetGameRootReference(world), 0u);
    EXPECT_EQ(TQGetDialogRootEntity(world), 0u);
    EXPECT_FALSE(TQHasRootKeyedEntity(world, ""));
}

}  // namespace
