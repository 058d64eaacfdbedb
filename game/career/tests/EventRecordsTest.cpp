// Event records: the events save, open and closed events, their songs by
// index and by id, and the open events of a guitar class.
#include "game/career/events/TQEventRecords.h"
#include "game/career/tests/PlayNextSupport.h"

namespace {

using namespace playnexttest;

// The texts rise in order, which matters because set-list songs are keyed by their id text and
// come back in key order. The last one is the double encore wherever a test links one.
constexpr const char* kSongs[] = {"000000000000000000000000000000A1", "000000000000000000000000000000A2",
                                  "000000000000000000000000000000A3", "000000000000000000000000000000D1"};

class EventRecords : public PlayNextRig {
protected:
    // Writes the event straight into player 0's save, so a test can set any mix of id, class and
    // closed flag. The local EntityPtr ends with the call, so the returned raw pointer carries no
    // ownership.
    tun::Entity* AddEvent(uint32_t id, const char* guitarClass, bool closed) {
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        tun::EntityPtr event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, id);
        Set(event.Get(), ids::kGuitarClass, guitarClass);
        Set(event.Get(), eventids::kIsClosed, closed);
        const tun::EntityID entity = event->GetID();
        // The map key is the id in decimal, so event 4 sits under "4". The value is passed by
        // address, which is why the entity id needs a named variable.
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string(std::to_string(id).c_str()),
                                    &entity, tun::kEntityRefDataType);
        return event.Get();
    }
    // Hides PlayNextRig::Song, which turns an id text into an asset id. Tests of this class that
    // want the rig's version have to qualify the call.
    tun::Entity* Song(const char* text) {
        tun::EntityPtr song = world.Spawn("EventSong");
        Set(song.Get(), eventids::kDataAssetIdStr, text);
        return song.Get();
    }
    // With a key the song becomes an entry of a map property such as kSongs; without one it is
    // written as a plain reference, as kENCSong and kDENSong need.
    void Link(tun::Entity* event, uint32_t property, tun::Entity* song, const char* key = nullptr) {
        const tun::EntityID id = song->GetID();
        if (key != nullptr)
            event->SetPropertyValueByKey(property, tov::utf8string(key), &id, tun::kEntityRefDataType);
        else
            event->SetPropertyValue(property, &id, tun::kEntityRefDataType);
    }
};

// The look-ups come before the first successful GetOrCreateEventsSave, so they run against a
// player who has no events save yet. They must answer nothing rather than create one.
TEST_F(EventRecords, WithoutAnEventsSaveEveryLookUpFindsNothingAndTheSaveIsMadeOnce) {
    TQEvents::TQEventSongSlot slot;
    std::vector<tov::utf8string> songs;
    EXPECT_EQ(TQEvents::GetEventsSave(fake, 0), nullptr);
    EXPECT_EQ(TQEvents::FindEvent(fake, 0, 1), nullptr);
    EXPECT_FALSE(TQEvents::GetEventSongByIndex(fake, 0, 1, 0, slot));
    EXPECT_FALSE(TQEvents::GetEventSongAssetIds(fake, songs, 0, 1));
    EXPECT_EQ(TQEvents::CountOpenEvents(fake, 0), 0);
    EXPECT_EQ(TQEvents::GetOrCreateEventsSave(fake, 1), nullptr) << "no profile";
    tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(TQEvents::GetOrCreateEventsSave(fake, 0), save);
    EXPECT_EQ(TQEvents::GetEventsSave(fake, 0), save);
    EXPECT_TRUE(TQEvents::CanCreateEvents(fake, 0));
    // Ids start at 1 and the counter moves with each call, so two calls in a row can't hand out
    // the same id.
    EXPECT_EQ(TQEvents::AllocateEventId(fake, 0), 1u);
    EXPECT_EQ(TQEvents::AllocateEventId(fake, 0), 2u);
}

TEST_F(EventRecords, AClosedEventIsFoundButNotOpenNorCounted) {
    AddEvent(1, "Standard", true);
    AddEvent(2, "Standard", false);
    AddEvent(3, "Bass", false);
    EXPECT_NE(TQEvents::FindEvent(fake, 0, 1), nullptr);
    // FindEvent ignores the closed flag while FindOpenEvent honours it, so event 1 is found by the
    // first and not by the second.
    EXPECT_EQ(TQEvents::FindOpenEvent(fake, 0, 1), nullptr);
    EXPECT_NE(TQEvents::FindOpenEvent(fake, 0, 2), nullptr);
    // Of the three events, 1 is closed and 3 belongs to another class, which leaves event 2.
    EXPECT_EQ(TQEvents::CountOpenEvents(fake, 0), 1);
    fake.classes[0] = 2;
    EXPECT_EQ(TQEvents::CountOpenEvents(fake, 0), 1) << "a bass player counts the bass event";
}

TEST_F(EventRecords, SongsByIndexRunThroughTheSetListThenTheEncores) {
    tun::Entity* event = AddEvent(4, "Standard", false);
    for (int i = 0; i < 3; ++i) Link(event, eventids::kSongs, Song(kSongs[i]), kSongs[i]);
    Link(event, eventids::kDENSong, Song(kSongs[3]));
    // The property is 16 bits wide, so the variable's type has to match the UInt16Type tag passed
    // with its address.
    const uint16_t kind = 2;
    event->SetPropertyValue(eventids::kDENSongKind, &kind, tun::UInt16Type::kDataType);
    // The set list takes indexes 0 to 2. No encore is linked and it leaves no gap, so index 3 is
    // already the double encore, with role 2 and the stored kind 2. Indexes 4 and -1 fail and
    // leave role 3 and kind 7.
    const struct {
        int32_t index;
        bool found;
        int32_t role;
        uint32_t kind;
    } cases[] = {{0, true, 0, 7}, {2, true, 0, 7}, {3, true, 2, 2}, {4, false, 3, 7}, {-1, false, 3, 7}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.index);
        // A new slot for each case keeps one case's values from passing for the next one's result.
        TQEvents::TQEventSongSlot slot;
        EXPECT_EQ(TQEvents::GetEventSongByIndex(fake, 0, 4, one.index, slot), one.found);
        EXPECT_EQ(slot.role, one.role);
        EXPECT_EQ(slot.kind, one.kind);
    }
    TQEvents::TQEventSongSlot slot;
    EXPECT_TRUE(TQEvents::GetEventSongByAssetId(fake, 0, 4, PlayNextRig::Song(kSongs[3]), slot));
    EXPECT_EQ(slot.role, 2);
    // The slot still holds role 2 from the successful look-up, so the checks below prove that a
    // failed look-up resets it.
    EXPECT_FALSE(TQEvents::GetEventSongByAssetId(fake, 0, 4,
                                                 PlayNextRig::Song("000000000000000000000000000000FF"), slot));
    EXPECT_EQ(slot.role, 3) << "an unknown song";
    EXPECT_EQ(slot.kind, 7u);
    // The last argument limits the search to one part of the event: the same song is found as the
    // double encore but not in the set list.
    EXPECT_NE(TQEvents::FindEventSong(fake, kSongs[3], event, TQEvents::kDoubleEncore), nullptr);
    EXPECT_EQ(TQEvents::FindEventSong(fake, kSongs[3], event, TQEvents::kSetList), nullptr);
    std::vector<tov::utf8string> songs;
    EXPECT_TRUE(TQEvents::GetEventSongAssetIds(fake, songs, 0, 4));
    // Four songs are linked, but the double encore is not among the ids returned.
    EXPECT_EQ(songs.size(), 3u);
}

}  // namespace

namespace {

// Songs with manifest attributes: the keys, the shipping flags and the
// player's locked song keys.
class EventSongContent : public EventRecords {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    // ParseText moves the cursor it is given, so it gets a copy of the pointer. A failed ASSERT
    // leaves this helper only; the calling test carries on.
    void Attributes(const char* song, const char* text) {
        const char* cursor = text;
        fake.attributes[song] = JSONObject::ParseText(&cursor, nullptr);
        ASSERT_NE(fake.attributes[song], nullptr) << text;
    }
};

TEST_F(EventSongContent, SongKeysRunThroughTheSetListThenTheEncoresOfOpenEventsOfTheClass) {
    tun::Entity* event = AddEvent(4, "Standard", false);
    // The links are made in reverse of the expected result, so the order of the keys can't come
    // from the order of linking.
    Link(event, eventids::kDENSong, Song(kSongs[3]));
    Link(event, eventids::kENCSong, Song(kSongs[2]));
    Link(event, eventids::kSongs, Song(kSongs[1]), kSongs[1]);
    Link(event, eventids::kSongs, Song(kSongs[0]), kSongs[0]);
    Link(event, eventids::kSongs, Song("not a song id"), "x");
    Attributes(kSongs[0], R"({"SongKey": "KeyA"})");
    Attributes(kSongs[1], R"({"SongKey": ""})");
    Attributes(kSongs[2], R"({"SongKey": "KeyEncore"})");
    Attributes(kSongs[3], R"({"SongKey": "KeyDouble"})");
    std::vector<tov::utf8string> keys;
    // Five songs are linked and three keys come out: the empty SongKey and the id text that can't
    // be read add no entry.
    TQEvents::AppendEventSongKeys(fake, event, keys);
    std::vector<std::string> texts(keys.begin(), keys.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"KeyA", "KeyEncore", "KeyDouble"}))
        << "set list in key order, then the encore, then the double encore; no key, no entry";

    tun::Entity* closed = AddEvent(5, "Standard", true);
    Link(closed, eventids::kSongs, Song(kSongs[0]), kSongs[0]);
    tun::Entity* bass = AddEvent(6, "Bass", false);
    Link(bass, eventids::kSongs, Song(kSongs[0]), kSongs[0]);
    keys.clear();
    // The third argument is the guitar class, 1 for Standard and 2 for Bass, so event 4 alone
    // answers here and event 6 alone below.
    TQEvents::CollectOpenEventSongKeys(fake, 0, 1, keys);
    EXPECT_EQ(keys.size(), 3u) << "the closed and the bass event add nothing";
    keys.clear();
    TQEvents::CollectOpenEventSongKeys(fake, 0, 2, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_STREQ(keys[0].c_str(), "KeyA");
}

TEST_F(EventSongContent, AnEventSongIsAvailableWhenItShipsAndLockedByItsSongKey) {
    constexpr const char* kZero = "00000000000000000000000000000000";
    Attributes(kSongs[0], R"({"SongKey": "KeyA", "Shipping": true})");
    Attributes(kSongs[1], R"({"SongKey": "KeyB", "Shipping": false})");
    Attributes(kSongs[2], R"({"SongKey": "KeyC", "Shipping": "yes"})");
    // Locks are stored as "player/song key". KeyB is locked for player 1, so asking for player 0
    // must not find it.
    fake.lockedSongKeys["0/KeyA"] = 1;
    fake.lockedSongKeys["1/KeyB"] = 1;
    const struct {
        const char* what;
        const char* asset;  // null: no DataAssetIdStr written
        bool available;
        bool locked;
    } cases[] = {
        {"ships, key locked", kSongs[0], true, true},
        {"does not ship, key locked for the other player", kSongs[1], false, false},
        {"a shipping flag that is no Boolean", kSongs[2], false, false},
        {"no attributes", kSongs[3], false, false},
        {"the zero id", kZero, true, false},
        {"an empty id", "", false, false},
        {"an unreadable id", "A1B2", false, false},
        {"no id at all", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tun::EntityPtr song = world.Spawn("EventSong");
        // Leaving the property unwritten is a case of its own, apart from writing an empty text.
        if (c.asset != nullptr) Set(song.Get(), eventids::kDataAssetIdStr, c.asset);
        EXPECT_EQ(TQEvents::IsEventSongAvailable(fake, song.Get()), c.available);
        EXPECT_EQ(TQEvents::IsEventSongLocked(fake, song.Get(), 0), c.locked);
    }
    EXPECT_FALSE(TQEvents::IsEventSongAvailable(fake, nullptr));
    EXPECT_FALSE(TQEvents::IsEventSongLocked(fake, nullptr, 0));
}

}  // namespace
