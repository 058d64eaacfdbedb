// The session's side of the data modules' ports on a running session: the
// venue and multiplayer questions read the scripts' entities, and a custom
// tone lands in the player's tone slot.
#include <gtest/gtest.h>

#include "Application/Win32/session/commands/SessionModulePort.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"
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

JSONValuePtr Parse(const char* json) {
    const char* cursor = json;
    return JSONParseText(&cursor, nullptr);
}

std::string Text(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    tov::utf8string text;
    JSONWriteToString(value, text);
    std::string compact;
    for (char c : std::string(text.c_str()))
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') compact += c;
    return compact;
}

TEST_F(SessionModulePortTest, ACustomToneIsWrittenIntoThePlayersToneSlot) {
    JSONObjectPtr profile = Database().GetProfile(0);
    ASSERT_NE(profile, nullptr);
    profile->SetMember(JSONKey::Intern("Tones"), Parse(R"([{"Key":"A"},{"Key":"B","Volume":-6},{"Key":"C"}])"));
    const JSONValuePtr pedals = Parse(R"({"Amp":"Crunch"})");
    const JSONValuePtr volume = JSONNumber::Create(-12.0);
    ITQSessionPort& port = TQGetSessionModulePort();
    port.SetCustomTone("Mine", 0, 1, pedals->AsObject(), volume);
    JSONArray* tones = profile->GetMember(JSONKey::Intern("Tones"))->AsArray();
    ASSERT_NE(tones, nullptr);
    auto member = [&](uint32_t slot, const char* name) {
        const JSONValuePtr tone = tones->GetAt(slot);
        const JSONObject* object = tone != nullptr ? tone->AsObject() : nullptr;
        return object != nullptr ? Text(object->GetMember(JSONKey::Intern(name))) : "<no slot>";
    };
    EXPECT_EQ(member(1, "Key"), R"("Mine")");
    EXPECT_EQ(member(1, "PedalList"), R"({"Amp":"Crunch"})");
    EXPECT_EQ(member(1, "Volume"), "-12.000000");
    EXPECT_EQ(member(0, "Key"), R"("A")") << "another slot is left alone";
    // No pedals store none; no volume keeps the slot's.
    port.SetCustomTone("Other", 0, 2, nullptr, nullptr);
    EXPECT_EQ(member(2, "Key"), R"("Other")");
    EXPECT_EQ(member(2, "PedalList"), "{}");
    EXPECT_EQ(member(2, "Volume"), "<none>");
}

}  // namespace
