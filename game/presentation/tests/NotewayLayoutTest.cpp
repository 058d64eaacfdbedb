/*
 * Checks the small value types around the highway: the layout's defaults and limits, the fixed
 * answers of the minigame host, the phrase lookup of a chart, and a model slot with the node
 * scaling beside it. The first six tests need only plain objects. The last two run on the highway
 * fixture, because a slot acts on an entity through a world and scaling needs real nodes.
 */
#include "game/presentation/highway/NotewayLayout.h"

#include "game/presentation/tests/HighwayTestWorld.h"

namespace {

TEST(NotewayLayout, FreshLayoutIsUnreadSixStringsAndTwentySixFrets) {
    const TQNotewayLayout layout;
    EXPECT_EQ(layout.instrumentKind, 255u);
    EXPECT_EQ(layout.stringCount, 6);
    EXPECT_EQ(layout.fretCount, 26);
    EXPECT_EQ(layout.fretBarCount, 26);
    EXPECT_EQ(layout.fretSlotCount, 26);
    EXPECT_EQ(layout.orientationFlag, 1);
}

TEST(NotewayLayout, FretCountsAreHeldToTwentySix) {
    // There is one fret bar more than there are frets, until the limit of 26 takes over: 22 gives
    // 23 and 25 gives 26, but 26 stays at 26.
    struct Case {
        uint16_t frets, count, bars, slots;
    } cases[] = {{22, 22, 23, 22}, {25, 25, 26, 25}, {26, 26, 26, 26}, {30, 26, 26, 26}, {0, 0, 1, 0},
                 {65535, 26, 26, 26}};
    for (const Case& c : cases) {
        TQNotewayLayout layout;
        layout.SetFretCounts(c.frets);
        EXPECT_EQ(layout.fretCount, c.count) << c.frets;
        EXPECT_EQ(layout.fretBarCount, c.bars) << c.frets;
        EXPECT_EQ(layout.fretSlotCount, c.slots) << c.frets;
    }
}

TEST(NotewayLayout, StringCountFromTheModelIsAtMostSix) {
    TQNotewayLayout layout;
    layout.SetStringCount(12);
    EXPECT_EQ(layout.stringCount, 6);
    layout.SetStringCount(4);
    EXPECT_EQ(layout.stringCount, 4);
}

TEST(NotewayLayout, DefaultLayoutIsReversedAndEitherHandFlagTurnsItBack) {
    TQNotewayLayout layout;
    EXPECT_TRUE(layout.IsReversed());
    layout.leftHanded = 1;
    EXPECT_FALSE(layout.IsReversed());
    // The two flags cancel each other: the layout is reversed when they are equal and not when
    // only one is set.
    layout.invertedStrings = 1;
    EXPECT_TRUE(layout.IsReversed());
}

TEST(NotewayLayout, MinigameHostAnswersNoChartNoItemsAndTimeZero) {
    TQMinigameNotewayHost host(nullptr, 42);
    EXPECT_EQ(host.GetChart(), nullptr);
    EXPECT_EQ(host.GetActiveItems(), nullptr);
    EXPECT_EQ(host.GetSongTime(), 0.0f);
    EXPECT_EQ(host.GetGameEntity(), 42u);
}

TEST(NotewayLayout, PhraseUnderTheTimeOrTheFirstBeforeIt) {
    TQHighwayChart chart;
    chart.phrases.resize(2);
    chart.phrases[0].start = 2.0f;
    chart.phrases[0].end = 4.0f;
    chart.phrases[1].start = 4.0f;
    chart.phrases[1].end = 6.0f;
    // A time before the first phrase yields the next one to come. The end is exclusive, so 4.0
    // belongs to the second phrase and 6.0 to none.
    EXPECT_EQ(chart.FindPhrase(1.0f), &chart.phrases[0]);
    EXPECT_EQ(chart.FindPhrase(4.0f), &chart.phrases[1]);
    EXPECT_EQ(chart.FindPhrase(6.0f), nullptr);
}

using ModelSlotTest = hwtest::HighwayTest;

TEST_F(ModelSlotTest, UnloadDespawnsAndIdles) {
    hwtest::TestWorld world;
    TQNotewayModelSlot slot;
    slot.Request();
    slot.entity = world.Add(5);
    slot.SetVisible(world, true);
    EXPECT_TRUE(world.At(slot.entity).bools[0xA0B6B179]);
    slot.SetSceneGroup(world, 0);
    EXPECT_EQ(world.At(slot.entity).sceneGroup, 0u);
    // Copied first, because Unload sets the slot's entity to 0 and the despawned one could not be
    // looked up afterwards.
    const tun::EntityID was = slot.entity;
    slot.Unload(world);
    EXPECT_TRUE(world.At(was).despawned);
    EXPECT_EQ(slot.entity, 0u);
    EXPECT_EQ(slot.state, 0u);
}

TEST_F(ModelSlotTest, ScaleNodeRotationScalesRowsAndUpdatesTheWorld) {
    KyPointer<KyNode> root = hwtest::MakeNode("Root");
    KyPointer<KyNode> child = hwtest::MakeNode("Child", {1.0f, 1.0f, 1.0f});
    root->AttachChild(child);
    TQScaleNodeRotation(root, 2.0f, 1.0f, -1.0f);
    const tov::Point3 at = child->GetWorldTransform().translate;
    EXPECT_FLOAT_EQ(at.x, 2.0f);
    EXPECT_FLOAT_EQ(at.y, 1.0f);
    EXPECT_FLOAT_EQ(at.z, -1.0f);
    // A factor that is no number leaves the rotation as it was, so the child stays at the 2.0 of
    // the earlier call.
    TQScaleNodeRotation(root, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(child->GetWorldTransform().translate.x, 2.0f);
}

}  // namespace
