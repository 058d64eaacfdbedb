// The session's side of the data modules' ports on a running session: the
// venue and multiplayer questions read the scripts' entities.
#include <gtest/gtest.h>

#include "Application/Win32/session/commands/SessionModulePort.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

constexpr uint32_t kVenueHolder = 0xCA3B7DBB;  // music manager -> the venue's holder
constexpr uint32_t kVenue = 0xB1E4E947;        // holder -> the venue
constexpr uint32_t kMultiplayer = 0x237130B1;  // the second entity's flag

// The music manager holds all three, so that it can stand as the venue's
// holder and as its own second entity.
class SessionModulePortTest : public sessiontest::SessionWorld {
protected:
    SessionModulePortTest()
        : SessionWorld(gameworld::Property(kVenueHolder, "VenueHolder", "EntityRef", "") +
                       gameworld::Property(kVenue, "Venue", "EntityRef", "") +
                       gameworld::Property(kMultiplayer, "Multiplayer", "Boolean", "false")) {}

    void Refer(tun::Entity* from, uint32_t property, tun::EntityID to) {
        ASSERT_EQ(from->SetPropertyValue(property, &to, tun::kEntityRefDataType), 0);
    }
};

TEST_F(SessionModulePortTest, TheVenueIsLoadedOnceTheManagersHolderNamesOne) {
    ITQSessionPort& port = TQGetSessionModulePort();
    EXPECT_FALSE(port.IsVenueLoaded()) << "no music manager announced";
    Announce();
    EXPECT_FALSE(port.IsVenueLoaded()) << "the manager names no holder";
    Refer(manager.Get(), kVenueHolder, manager->GetID());
    EXPECT_FALSE(port.IsVenueLoaded()) << "the holder names no venue";
    Refer(manager.Get(), kVenue, hold->GetID());
    EXPECT_TRUE(port.IsVenueLoaded());
    Refer(manager.Get(), kVenueHolder, 0);
    EXPECT_FALSE(port.IsVenueLoaded()) << "the venue without its holder";
}

TEST_F(SessionModulePortTest, AMultiplayerGameIsTheSecondEntitysFlag) {
    ITQSessionPort& port = TQGetSessionModulePort();
    // The fixture's second entity has no such flag.
    Announce();
    EXPECT_FALSE(port.IsMultiplayerGame());
    Refer(manager.Get(), TQMusicService::kSecondEntityProperty, manager->GetID());
    Announce();
    EXPECT_FALSE(port.IsMultiplayerGame());
    const bool on = true;
    ASSERT_EQ(manager->SetPropertyValue(kMultiplayer, &on, tun::BooleanType::kDataType), 0);
    EXPECT_TRUE(port.IsMultiplayerGame());
}

}  // namespace
