// The program's lesson port and riff career: the hand entity held, hidden,
// shown and its properties read and written; what the lessons and the riff
// games tell them kept in order.
#include <gtest/gtest.h>

#include "Application/Win32/session/songs/SessionLessonPorts.h"
#include "game/play/tests/GameWorld.h"

namespace {

// The same ids build the model and address the port, so a value set in the model text can be
// followed through the port's reads and writes.
constexpr uint32_t kVisible = 0xA0B6B179;
constexpr uint32_t kReady = 0x17AEBA8E;
constexpr uint32_t kBase = 0x7BCE47B8;

// Asks the entity itself and not the port, so the port's hiding and showing is checked from
// outside. A failed read is reported and counts as hidden.
bool Visible(tun::Entity* entity) {
    bool visible = false;
    EXPECT_EQ(entity->GetPropertyValue(kVisible, &visible, tun::BooleanType::kDataType), 0);
    return visible;
}

TEST(SessionLessonPort, HoldsTheHandHiddenAndReadsAndWritesItsProperties) {
    using gameworld::Model;
    using gameworld::Property;
    gameworld::World world;
    // Visible starts as true, so finding the hand hidden after BindHand proves that binding wrote
    // the property.
    world.AddModel(Model("Hand", 0x52100001,
                         Property(kVisible, "Visible", "Boolean", "true") +
                             Property(kReady, "Ready", "Boolean", "true") +
                             Property(kBase, "Base", "Point3", "1,2,3")));
    world.Start();
    tun::EntityPtr hand = world.Spawn("Hand");
    ASSERT_NE(hand, nullptr);
    TQSessionLessonPort port(world.entities.Get());
    // The offset makes an id that no entity in this world has; the failed bind must not prevent
    // the real one that follows.
    EXPECT_FALSE(port.BindHand(hand->GetID() + 1000)) << "no such entity";
    ASSERT_TRUE(port.BindHand(hand->GetID()));
    EXPECT_FALSE(Visible(hand.Get())) << "a bound hand waits hidden";
    port.ShowHand(true);
    EXPECT_TRUE(Visible(hand.Get()));

    bool ready = false;
    EXPECT_TRUE(port.ReadHandBool(kReady, ready));
    EXPECT_TRUE(ready);
    float base[3] = {};
    ASSERT_TRUE(port.ReadHandVector(kBase, base));
    // The middle component is checked because it differs from its neighbours: "1,2,3" gives 2
    // here, and the write below turns it into -5.
    EXPECT_FLOAT_EQ(base[1], 2.0f);
    const float placed[3] = {4.0f, -5.0f, 6.0f};
    port.WriteHandVector(kBase, placed);
    ASSERT_TRUE(port.ReadHandVector(kBase, base));
    EXPECT_FLOAT_EQ(base[1], -5.0f);
    EXPECT_FALSE(port.ReadHandBool(0x12345678, ready)) << "a property the hand lacks";

    // Binding id 0 returns false like a failed bind, but it also lets go of the hand held so far,
    // so the next read has nothing to read from.
    EXPECT_FALSE(port.BindHand(0));
    EXPECT_FALSE(port.ReadHandVector(kBase, base)) << "no hand once let go";

    port.RecordTechniqueLesson(77);
    // A lesson end with recommendation 0 is still recorded. Both ends are kept in the order they
    // came, the success first and 88 second.
    port.ReportLessonEnd(0, true);
    port.ReportLessonEnd(88, false);
    EXPECT_EQ(port.GetTechniqueLessons(), std::vector<tun::EntityID>{77});
    ASSERT_EQ(port.GetLessonEnds().size(), 2u);
    EXPECT_TRUE(port.GetLessonEnds()[0].success);
    EXPECT_EQ(port.GetLessonEnds()[1].recommendation, 88u);
}

TEST(SessionRiffCareer, KeepsWhatTheRiffGamesTellItAndRecommendsNothing) {
    TQSessionRiffCareer career;
    EXPECT_FALSE(career.RecommendationExists(5));
    career.MarkRecommendationCompleted(5);
    // The two results differ only in their second value, so the checks of `succeeded` below also
    // prove the order in which they are kept.
    career.ReportResult({true, false});
    career.ReportResult({true, true});
    EXPECT_EQ(career.GetCompletedRecommendations(), std::vector<tun::EntityID>{5});
    ASSERT_EQ(career.GetResults().size(), 2u);
    EXPECT_FALSE(career.GetResults()[0].succeeded);
    EXPECT_TRUE(career.GetResults()[1].succeeded);
}

}  // namespace
