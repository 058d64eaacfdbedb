// The song game's venue port in the program: its clip-fade calls point the
// session's clip-fade effect at the venue's settings entity, read its slots
// afresh, let it go and clear the effect's nodes.
#include <gtest/gtest.h>

#include "Application/Win32/run/HeadlessVenue.h"
#include "Application/Win32/session/music/SessionClipFade.h"
#include "Application/Win32/tests/OneEntityScene.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/scene/KyNode.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// Slot 0's clip begin, clip end, fade-in and fade-out edges.
constexpr uint32_t kSlot0[4] = {0xe0351a8c, 0x24b075eb, 0xb2f068f5, 0x33129cc3};

// The effect is reached through one static Get(), so it outlives a single test's locals. The
// fixture gives it scenes in SetUp and destroys it in TearDown, so slots read in one test can't be
// seen by the next.
class HeadlessVenueTest : public apptest::EngineLibraries {
protected:
    void SetUp() override {
        apptest::EngineLibraries::SetUp();
        world.AddModel(gameworld::Model("Stage", 0x51000030, ""));
        // Only slot 0 gets properties, so a slot further on has nothing to read from this entity.
        // The four magnitudes 20, 30, 25 and 15 all differ, which makes two swapped edges show up
        // as a failed comparison.
        world.AddModel(gameworld::Model(
            HeadlessVenue::kSettingsModel, 0x51000031,
            gameworld::Property(kSlot0[0], "ClipBegin", "Float32", "-20") +
                gameworld::Property(kSlot0[1], "ClipEnd", "Float32", "30") +
                gameworld::Property(kSlot0[2], "FadeInEdge", "Float32", "25") +
                gameworld::Property(kSlot0[3], "FadeOutEdge", "Float32", "-15")));
        world.Start();
        stage = world.Spawn("Stage");
        settings = world.Spawn(HeadlessVenue::kSettingsModel);
        ASSERT_NE(settings, nullptr);
        // The effect is handed a plain pointer to a member of the fixture, so it must be destroyed
        // before the fixture is.
        TQClipFadeEffect::Get().SetScenes(&scenes);
    }
    // gtest runs TearDown before it destroys the fixture's members, so the effect goes while the
    // scenes it was given still exist and before the engine libraries close.
    void TearDown() override {
        TQClipFadeEffect::Destroy();
        apptest::EngineLibraries::TearDown();
    }
    // Writes to the entity only. The effect keeps the values it has already read until it is made
    // to read the entity again.
    void SetSlot0Begin(float value) {
        settings->SetPropertyValue(kSlot0[0], &value, tun::Float32Type::kDataType);
    }
    static const TQClipFadeEffect::Slot& Slot0() { return TQClipFadeEffect::Get().GetSlot(0); }

    gameworld::World world;
    TQSessionClipFadeScenes scenes{world.services.Get()};
    tun::EntityPtr stage;
    tun::EntityPtr settings;
};

TEST_F(HeadlessVenueTest, ActiveClipFadeReadsTheSlotsOfTheSettingsEntity) {
    HeadlessVenue venue(world.services.Get());
    EXPECT_EQ(venue.FindSettingsEntity(), settings->GetID());
    venue.SetClipFadeActive(true);
    EXPECT_EQ(TQClipFadeEffect::Get().GetSettingsEntity(), settings->GetID());
    // Mirrored about x = 0 (no reference entity).
    EXPECT_FLOAT_EQ(Slot0().clipBegin, 20.0f);
    // Each value changes sign but stays in its own field: 30 becomes -30 here, and 25 and -15
    // become -25 and 15 below. Begin and end are not exchanged by the mirroring.
    EXPECT_FLOAT_EQ(Slot0().clipEnd, -30.0f);
    EXPECT_FLOAT_EQ(Slot0().fadeInEdge, -25.0f);
    EXPECT_FLOAT_EQ(Slot0().fadeOutEdge, 15.0f);
    // Slots beyond those the settings carry keep the open window.
    EXPECT_FLOAT_EQ(TQClipFadeEffect::Get().GetSlot(16).clipBegin, 100000.0f);
}

TEST_F(HeadlessVenueTest, RestartReadsWhatTheSettingsHoldNowAndStopOpensTheSlots) {
    HeadlessVenue venue(world.services.Get());
    venue.SetClipFadeActive(true);
    // The venue is already active, so the effect holds the mirrored -20 as 20 when this new value
    // arrives.
    SetSlot0Begin(-40.0f);
    // The effect alone reads an entity once.
    TQClipFadeEffect::Get().UpdateSlots();
    EXPECT_FLOAT_EQ(Slot0().clipBegin, 20.0f);
    // Restarting forces a fresh read: -40 is mirrored to 40, while the clip end comes out as -30
    // again because its property was not touched.
    venue.RestartClipFade();
    EXPECT_FLOAT_EQ(Slot0().clipBegin, 40.0f);
    EXPECT_FLOAT_EQ(Slot0().clipEnd, -30.0f);

    // Stopping both forgets the entity and overwrites the slots. In the open window each fade edge
    // lies one unit inside its clip edge: 99999 against 100000, and -99999 against -100000.
    venue.StopClipFade();
    EXPECT_EQ(TQClipFadeEffect::Get().GetSettingsEntity(), tun::kInvalidEntityID);
    EXPECT_FLOAT_EQ(Slot0().clipBegin, 100000.0f);
    EXPECT_FLOAT_EQ(Slot0().clipEnd, -100000.0f);
    EXPECT_FLOAT_EQ(Slot0().fadeInEdge, -99999.0f);
    EXPECT_FLOAT_EQ(Slot0().fadeOutEdge, 99999.0f);
}

TEST_F(HeadlessVenueTest, WithoutASettingsEntityTheSlotsStayOpen) {
    // The entity is removed before the venue is built, so the venue has no chance to remember its
    // ID from an earlier lookup.
    ASSERT_TRUE(world.entities->RemoveEntity(settings.Get()));
    HeadlessVenue venue(world.services.Get());
    EXPECT_EQ(venue.FindSettingsEntity(), tun::kInvalidEntityID);
    // Switching on and restarting must both cope with a failed lookup, leaving the effect without
    // an entity and the slots at their open values.
    venue.SetClipFadeActive(true);
    venue.RestartClipFade();
    EXPECT_EQ(TQClipFadeEffect::Get().GetSettingsEntity(), tun::kInvalidEntityID);
    EXPECT_FLOAT_EQ(Slot0().clipBegin, 100000.0f);
}

TEST_F(HeadlessVenueTest, ResetDropsEveryNodeAndGroupFade) {
    HeadlessVenue venue(world.services.Get());
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyCustomProperty> property = new KyCustomProperty();
    // The value matches the number of the group faded in and looked up below.
    property->m_uValue = 4;
    node->AttachProperty(property);
    TQClipFadeEffect::Get().RegisterNode(node, property);
    TQClipFadeEffect::Get().FadeInGroup(4, 1.0f);
    // Without this check the expectations after the reset would also hold if the registration had
    // done nothing.
    ASSERT_TRUE(TQClipFadeEffect::Get().IsRegistered(node));
    venue.ResetClipFade();
    EXPECT_FALSE(TQClipFadeEffect::Get().IsRegistered(node));
    EXPECT_EQ(TQClipFadeEffect::Get().FindGroup(4), nullptr);
    EXPECT_EQ(TQClipFadeEffect::Get().GetGroupMemberCount(4), 0u);
}

}  // namespace
