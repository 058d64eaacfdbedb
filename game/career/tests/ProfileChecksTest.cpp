// The checks after a profile load: events, Play Next items, tones, the
// guitar and the bass class.
#include <string>

#include "data/json/JSONArray.h"
#include "game/career/events/TQEventRecords.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/playnext/TQProfileChecks.h"
#include "game/career/tests/PlayNextSupport.h"

namespace profilecheckstest {

using namespace playnexttest;

// SetUp gives both songs attributes, the first with "Shipping" true and the second with false. A
// gone song is thus still known, but no longer ships.
constexpr const char* kSong = "000000000000000000000000000000A1";
constexpr const char* kGone = "000000000000000000000000000000A9";

// Parse yields an object, so the array text is wrapped as member "a" and taken out again. The
// returned pointer has to hold the array by itself, because the holder goes away on return. The
// text must be a valid JSON array.
JSONArrayPtr ParseArray(const std::string& text) {
    const JSONObjectPtr holder = Parse("{\"a\": " + text + "}");
    const JSONValuePtr value = holder->GetMember(JSONKey::Intern("a"));
    return JSONArrayPtr(value->AsArray());
}

// Builds a small fake of the game's content and of player 0's profile. The tests put events, Play
// Next items, tones or options into it, run one check and compare what was removed, reset or
// written. Most checks return whether they changed something, so the tests look at that result as
// well as at the data.
class ProfileChecks : public PlayNextRig {
protected:
    // Static, because the test framework runs this pair once around the whole suite and not around
    // each test.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        PlayNextRig::SetUp();
        fake.attributes[kSong] = Parse(R"({"Shipping": true, "SongKey": "Night"})");
        fake.attributes[kGone] = Parse(R"({"Shipping": false})");
        // Three venues for three outcomes: Club has an unlock key that is not locked, Bare has an
        // empty key, and the key of Shut is locked below.
        fake.eventVenues = {{"Club", Parse(R"({"VenueKey": "Club", "UnlockKey": "VenueClub"})")},
                            {"Bare", Parse(R"({"VenueKey": "Bare", "UnlockKey": ""})")},
                            {"Shut", Parse(R"({"VenueKey": "Shut", "UnlockKey": "VenueShut"})")}};
        // The map's keys are the player index, a slash and the unlock key, so these locks hold for
        // player 0.
        fake.lockedUnlockKeys["0/VenueShut"] = 1;
        fake.lockedUnlockKeys["0/LockedGame"] = 1;
        // Clean names its pedal "amp1" while the list has "Amp1", so it is valid only if case is
        // ignored. NoList has text where the pedal object belongs, and Broken names a pedal that
        // is not in the list.
        fake.root = Parse(R"({
            "Tones": {"Pedals": {"Entries": [{"Key": "Fuzz"}, {"Key": "Amp1"}]},
                      "Presets": {"Entries": [{"Key": "Clean", "PedalList": {"Amp": {"PedalKey": "amp1"}}},
                                              {"Key": "NoList", "PedalList": "Amp1"},
                                              {"Key": "Broken", "PedalList": {"Amp": {"PedalKey": "Amp9"}}}]}},
            "Guitars": {"Entries": [{"Key": "Standard_Guitar"}]}})");
        fake.profileObject = Parse(R"({"Options": {"GuitarKey": "standard_guitar"}, "CustomTones": []})");
    }
    // Spawns an event and links it into the player's save, which is created on first use. It
    // always gets one shipped song, so that an event is removed for the one property its test
    // varies. The returned pointer is for further changes and does not own the entity.
    tun::Entity* AddEvent(uint32_t id, const char* venue, bool closed = false) {
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        tun::EntityPtr event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, id);
        Set(event.Get(), ids::kGuitarClass, "Standard");
        Set(event.Get(), eventids::kIsClosed, closed);
        Set(event.Get(), eventids::kVenueKey, venue);
        const tun::EntityID entity = event->GetID();
        // The link is stored under the id written as text, which is what EventKeys reads back:
        // event 1 appears as "1".
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string(std::to_string(id).c_str()),
                                    &entity, tun::kEntityRefDataType);
        AddSong(event.Get(), kSong);
        return event.Get();
    }
    void AddSong(tun::Entity* event, const char* text) {
        tun::EntityPtr song = world.Spawn("EventSong");
        Set(song.Get(), eventids::kDataAssetIdStr, text);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(text), &id,
                                     tun::kEntityRefDataType);
    }
    // The save is used directly, so at least one AddEvent has to come first.
    std::vector<std::string> EventKeys() {
        tun::PropertyKeyList keys;
        TQEvents::GetEventsSave(fake, 0)->GetPropertyKeys(eventids::kEvents, keys);
        std::vector<std::string> out;
        for (const tov::utf8string& key : keys) out.push_back(key.c_str());
        return out;
    }
    // The command text goes into the compare string, and the tests recognise items by it in the
    // list from Active.
    tun::Entity* AddItem(uint32_t model, const char* type, const char* subtype, const char* command) {
        tun::Entity* item = TQPlayNext::CreateItem(fake, profile.Get(), model);
        EXPECT_NE(item, nullptr);
        Set(item, ids::kPlayNextType, type);
        Set(item, ids::kPlayNextSubType, subtype);
        Set(item, ids::kCompareStr, command);
        return item;
    }
};

TEST_F(ProfileChecks, EventsAtGoneOrLockedVenuesOrWithGoneSongsAreRemoved) {
    AddEvent(1, "Club");
    AddEvent(2, "Bare");          // the venue's entry has an empty unlock key
    AddEvent(3, "Shut");          // its venue is locked again
    AddEvent(4, "Nowhere");       // no such venue
    AddEvent(5, "Club", true);    // closed
    // The event keeps its shipped song as well; one gone song among several is enough to remove
    // it.
    AddSong(AddEvent(6, "Club"), kGone);  // a song that no longer ships
    tun::Entity* encore = AddEvent(7, "Club");
    tun::EntityPtr song = world.Spawn("EventSong");
    Set(song.Get(), eventids::kDataAssetIdStr, kGone);
    const tun::EntityID id = song->GetID();
    // The encore song is a single property outside the song list, so it needs a check of its own.
    // The listed song of event 7 is fine.
    encore->SetPropertyValue(eventids::kENCSong, &id, tun::kEntityRefDataType);
    EXPECT_TRUE(TQRemoveInvalidEvents(fake, 0));
    EXPECT_EQ(EventKeys(), std::vector<std::string>({"1"}));
    EXPECT_FALSE(TQRemoveInvalidEvents(fake, 0)) << "nothing left to remove";
}

TEST_F(ProfileChecks, ItemsGoWithTheirContentButTheCurrentOneStays) {
    AddEvent(1, "Club");
    tun::Entity* current = AddItem(ids::kSongItemModel, "Song", "Untried", "current");
    // A cleaned item would be dropped, but this one is also the current item, which protects it
    // from removal.
    Set(current, ids::kCleaned, true);
    fake.currentPlayNext = current->GetID();
    Set(AddItem(ids::kSongItemModel, "Song", "Untried", "kept"), ids::kSongDataFileIdStr, kSong);
    Set(AddItem(ids::kSongItemModel, "Song", "Untried", "gone"), ids::kSongDataFileIdStr, kGone);
    // "song" cannot be read as an id, which counts the same as a song that is gone.
    Set(AddItem(ids::kSongItemModel, "Song", "Untried", "unparsed"), ids::kSongDataFileIdStr, "song");
    // This item has no song id at all and is removed too.
    AddItem(ids::kSongItemModel, "Song", "Practice", "nosong");
    tun::Entity* open = AddItem(ids::kEventItemModel, "Event", "Normal", "open");
    Set(open, ids::kEventId, 1u);
    Set(AddItem(ids::kEventItemModel, "Event", "Normal", "closed"), ids::kEventId, 9u);
    // The song itself ships, but the item also refers to event 9, which is not in the save. Either
    // missing part is enough for removal.
    tun::Entity* untried = AddItem(ids::kSongItemModel, "Song", "UntriedEvent", "untried9");
    Set(untried, ids::kSongDataFileIdStr, kSong);
    Set(untried, ids::kEventId, 9u);
    Set(AddItem(ids::kUnlockItemModel, "Unlock", "GameStrumfair", "locked"), ids::kUnlockKey,
        "LockedGame");
    Set(AddItem(ids::kUnlockItemModel, "Unlock", "GameStrumfair", "free"), ids::kUnlockKey, "FreeGame");
    EXPECT_TRUE(TQRemoveInvalidPlayNextEntries(fake, 0));
    EXPECT_EQ(Active(), std::vector<std::string>({"kept", "open", "free"}));
    tun::PropertyKeyList keys;
    profile->GetPropertyKeys(ids::kPlayNextSaveData, keys);
    EXPECT_EQ(keys.size(), 4u) << "the cleaned current item is kept until its game is over";
    // With no current item the protection ends, so the next run removes the cleaned item and three
    // of the four keys remain.
    fake.currentPlayNext = 0;
    EXPECT_TRUE(TQRemoveInvalidPlayNextEntries(fake, 0));
    profile->GetPropertyKeys(ids::kPlayNextSaveData, keys);
    EXPECT_EQ(keys.size(), 3u);
}

TEST_F(ProfileChecks, EquippedTonesWithoutToneOrPedalsAreReset) {
    // Slots 0, 5 and 6 are valid. Slot 0 matches "Clean" regardless of case, and slot 5 is found
    // among the custom tones. In slot 6 "yes" is no boolean, so the tone is looked up among the
    // presets; read as true, it would not be found and the slot would be reset.
    fake.equipped[0] = ParseArray(R"([{"Key": "clean"}, {"Key": "NoList"}, {"Key": "Broken"},
        "not a slot", {"Key": "Missing"}, {"Key": "Mine", "IsCustom": true},
        {"Key": "Clean", "IsCustom": "yes"}])");
    fake.profileObject->SetMember(JSONKey::Intern("CustomTones"),
                                  JSONValuePtr(ParseArray(R"([{"Key": "MINE", "PedalList": {}}])").Get()));
    EXPECT_TRUE(TQValidateEquippedTones(fake, 0));
    // An entry is the class, a slash and the slot, so "1/2" is the third slot of class 1.
    EXPECT_EQ(fake.resets, std::vector<std::string>({"1/1", "1/2", "1/3", "1/4"}));
    fake.resets.clear();
    fake.equipped[0] = ParseArray(R"([{"Key": "Clean"}])");
    EXPECT_FALSE(TQValidateEquippedTones(fake, 0));
    fake.equipped[0] = nullptr;
    EXPECT_FALSE(TQValidateEquippedTones(fake, 0));
}

TEST_F(ProfileChecks, BothClassesAreCheckedAndTheCacheIsGivenBack) {
    fake.equipped[0] = ParseArray(R"([{"Key": "Clean"}])");
    // The bass tone is bad from the start, yet the first call leaves it, because the bass class is
    // skipped until its content is loaded.
    fake.equipped[1] = ParseArray(R"([{"Key": "Gone"}])");
    fake.cachedClass[0] = 2;
    EXPECT_FALSE(TQValidateToneAndGuitarDefaults(fake, 0)) << "without the bass content";
    EXPECT_EQ(fake.classesChecked, std::vector<int32_t>({1}));
    EXPECT_EQ(fake.cachedClass[0], 2u) << "the class other code had cached";
    fake.bassLoaded = true;
    // 255 is neither of the two classes, and it must come back unchanged as well.
    fake.cachedClass[0] = 255;
    EXPECT_TRUE(TQValidateToneAndGuitarDefaults(fake, 0));
    EXPECT_EQ(fake.resets, std::vector<std::string>({"2/0"}));
    EXPECT_EQ(fake.cachedClass[0], 255u);
}

TEST_F(ProfileChecks, BadCustomTonesInARowAreAllRemoved) {
    // Four bad tones stand side by side to test removal while walking the list. If the index moved
    // on after a removal, taking out B would shift 7 into its place unseen, and 7 and D would
    // survive. E stays because a slot that is no object is passed over.
    fake.profileObject->SetMember(
        JSONKey::Intern("CustomTones"),
        JSONValuePtr(ParseArray(R"([{"Key": "A", "PedalList": {"PrePedal1": {"PedalKey": "FUZZ"}}},
            {"Key": "B", "PedalList": {"Amp": {"PedalKey": "Nothing"}}}, 7,
            {"Key": "C"}, {"Key": "D", "PedalList": {"Cabinet": {"PedalKey": 3}}},
            {"Key": "E", "PedalList": {"Amp": "not a slot"}}])").Get()));
    EXPECT_TRUE(TQValidateToneAndGuitarDefaults(fake, 0));
    const JSONArray* left = fake.profileObject->GetMember(JSONKey::Intern("CustomTones"))->AsArray();
    ASSERT_EQ(left->GetCount(), 2u);
    EXPECT_EQ(std::string(left->GetAt(0)->FindPathConst("Key")->AsString()->GetText()), "A");
    EXPECT_EQ(std::string(left->GetAt(1)->FindPathConst("Key")->AsString()->GetText()), "E");
    EXPECT_TRUE(fake.optionWrites.empty()) << "the guitar's key matches without regard to case";
}

TEST_F(ProfileChecks, AGuitarNotInTheListIsReplacedByTheDefault) {
    fake.profileObject = Parse(R"({"Options": {"GuitarKey": "Sold_Guitar"}})");
    EXPECT_TRUE(TQValidateToneAndGuitarDefaults(fake, 0));
    // The default is written as it is, without being looked up: the fixture's guitar list does not
    // contain it.
    EXPECT_EQ(fake.optionWrites, std::vector<std::string>({"0 GuitarKey=Halden_Junior_Vintage"}));
    fake.optionWrites.clear();
    fake.profileObject = Parse(R"({"Options": {"GuitarKey": 5}})");
    EXPECT_FALSE(TQValidateToneAndGuitarDefaults(fake, 0)) << "a key of the wrong type is no key";
}

TEST_F(ProfileChecks, ABassPlayerWithoutTheBassContentBecomesStandard) {
    fake.classes[0] = 2;
    // The class is the one thing to change here, and the reset alone must make the result true.
    EXPECT_TRUE(TQDestroyExpiredData(fake, 0)) << "a change even when nothing else changed";
    EXPECT_EQ(fake.optionWrites, std::vector<std::string>({"0 GuitarClass=Standard"}));
    EXPECT_EQ(fake.refreshed, std::vector<int32_t>({0}));
    // The player is Standard by now, so a second call has nothing to do. That is why the class is
    // set to 2 again below.
    EXPECT_FALSE(TQResetUnavailableBassClass(fake, 0));
    fake.classes[0] = 2;
    fake.bassLoaded = true;
    EXPECT_FALSE(TQResetUnavailableBassClass(fake, 0));
    EXPECT_FALSE(TQDestroyExpiredData(fake, 1)) << "no profile";
}

}  // namespace profilecheckstest
