// The encore and double encore draws: the candidate lists, the kinds the
// double encore leaves out, the one-in-ten skip and the draws again after
// a set-list change.
#include <string>

#include "game/career/events/TQEventEncores.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/tests/PlayNextSupport.h"
#include "tov/Math/Random.h"

namespace eventencorestest {

using namespace playnexttest;

// The song SetUp puts in the event's set list; the three ids below start outside it and serve as
// candidates.
constexpr const char* kSetSong = "000000000000000000000000000000B1";
constexpr const char* kA = "000000000000000000000000000000C1";
constexpr const char* kB = "000000000000000000000000000000C2";
constexpr const char* kC = "000000000000000000000000000000C3";

// The cursor points into the caller's string, which only has to live until the call returns.
JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    return JSONObject::ParseText(&cursor, nullptr);
}

// Each test starts from open event 4 with one set-list song, and steers a draw by where it lists a
// song. The kinds checked are 0 for a favourite (song table with plays), 1 for a new song
// (representative manifest entry), 3 for an unplugged song (song table), 4 for a
// non-representative one (manifest) and 6 for the random list.
class EventEncores : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        PlayNextRig::SetUp();
        // A fixed seed makes the draws repeat from run to run.
        tov::SRand(1);
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        ASSERT_NE(save, nullptr);
        event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, 4u);
        Set(event.Get(), eventids::kIsClosed, false);
        Set(event.Get(), playnextids::kGuitarClass, "Standard");
        const tun::EntityID id = event->GetID();
        // The map key is the event id in decimal text, matching the number 4 set above; the
        // revalidation tests name the event by that number.
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string("4"), &id,
                                    tun::kEntityRefDataType);
        Song(kSetSong, "SetKey");
        tun::Entity* setSong = Spawn("EventSong");
        Set(setSong, eventids::kDataAssetIdStr, kSetSong);
        Set(setSong, playnextids::kCQPRequired, 10000u);
        const tun::EntityID songId = setSong->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(kSetSong), &songId,
                                     tun::kEntityRefDataType);
    }
    // The pointer returned is borrowed from the held list. Events refer to their songs by id
    // alone, so the list is what keeps a reference to the entity for the length of the test.
    tun::Entity* Spawn(const char* model) {
        held.push_back(world.Spawn(model));
        return held.back().Get();
    }
    // A shipping guitar song with its key; extra members after.
    void Song(const char* song, const char* key, const std::string& extra = "") {
        // Stored without the braces so that ManifestEntry can append a member before closing the
        // object. For the same reason the extra text has to begin with a comma.
        bodies[song] = std::string(R"("Shipping": true, "SongKey": ")") + key +
                       "\", \"TargetScore\": 100000" + extra;
        fake.attributes[song] = Parse("{" + bodies[song] + "}");
        ASSERT_NE(fake.attributes[song], nullptr);
    }
    void TableEntry(const char* song, const std::string& members) {
        // Leaves the attributes alone: a song listed here without a call of Song has a table row
        // but nothing to look up by id. The members again begin with a comma.
        fake.songTable.push_back(
            Parse(std::string(R"({"Song_DataFileIdStr": ")") + song + "\"" + members + "}"));
    }
    // A manifest entry carrying the song's attributes.
    void ManifestEntry(const char* song, bool representative) {
        // Song has to be called first for this id; otherwise the body is empty and the text starts
        // with "{,", which is not valid JSON.
        const std::string attributes = "{" + bodies[song] +
                                       ", \"RepresentativeArrangement\": " +
                                       (representative ? "true" : "false") + "}";
        // Replaces the attributes found by id as well, so that they and the manifest agree on
        // whether the arrangement is representative.
        fake.attributes[song] = Parse(attributes);
        fake.manifest.push_back(Parse(std::string(R"({"PersistentID": ")") + song +
                                      "\", \"Attributes\": " + attributes + "}"));
        ASSERT_NE(fake.manifest.back(), nullptr);
    }
    tun::Entity* Referenced(uint32_t property) {
        // Zero stands for no reference, so an unset property gives null without a lookup.
        tun::EntityID id = 0;
        event->GetPropertyValue(property, &id, tun::kEntityRefDataType);
        return id != 0 ? TQPlayNext::LookupEntity(fake, id) : nullptr;
    }
    std::string SongOf(uint32_t property) { return Text(Referenced(property), eventids::kDataAssetIdStr); }
    uint32_t Kind(uint32_t property) {
        // 99 is none of the expected values, so a read that stores nothing can't pass for kind 0,
        // the favourite.
        uint16_t kind = 99;
        event->GetPropertyValue(property, &kind, tun::UInt16Type::kDataType);
        return kind;
    }
    void SetKind(uint32_t property, uint16_t kind) {
        // The value goes in as a raw address, so the variable's width has to match the data type
        // named beside it.
        event->SetPropertyValue(property, &kind, tun::UInt16Type::kDataType);
    }

    tun::EntityPtr event;
    std::vector<tun::EntityPtr> held;
    std::map<std::string, std::string> bodies;
};

TEST_F(EventEncores, APlayerWhoNeverPlayedGetsANewSongOrNoEncore) {
    Song(kA, "KeyA");
    ManifestEntry(kA, true);
    TQEvents::ChooseEncoreSong(fake, 0, 1, event.Get());
    EXPECT_TRUE(Flag(event.Get(), eventids::kHasEncore));
    EXPECT_EQ(Kind(eventids::kENCSongKind), 1u);
    EXPECT_EQ(Text(event.Get(), eventids::kENCSongSource), "New Song");
    EXPECT_EQ(SongOf(eventids::kENCSong), kA);
    tun::Entity* encore = Referenced(eventids::kENCSong);
    EXPECT_EQ(Number(encore, playnextids::kCQPRequired), 0u);
    EXPECT_TRUE(Flag(encore, eventids::kNormalMode));
    EXPECT_TRUE(Flag(encore, eventids::kEncoreMode));
    EXPECT_FALSE(Flag(encore, playnextids::kMasterMode));

    // A second event that never had an encore, so the checks below can't be answered by what the
    // first draw wrote.
    tun::EntityPtr other = world.Spawn("Event");
    fake.highScores[kA] = 5000;  // played now: no new song is left
    TQEvents::ChooseEncoreSong(fake, 0, 1, other.Get());
    EXPECT_FALSE(Flag(other.Get(), eventids::kHasEncore));
    tun::EntityID none = 0;
    other->GetPropertyValue(eventids::kENCSong, &none, tun::kEntityRefDataType);
    EXPECT_EQ(none, 0u);
}

TEST_F(EventEncores, AnUnpluggedEncoreIsPlayedInMasterModeAndReusesItsSong) {
    Song(kA, "KeyA");
    TableEntry(kA, R"(, "Unplugged": true)");
    TQEvents::ChooseEncoreSong(fake, 0, 1, event.Get());
    ASSERT_EQ(Kind(eventids::kENCSongKind), 3u);
    // Kept to compare addresses after the second draw: the entity must be the same one although
    // its song changes.
    tun::Entity* encore = Referenced(eventids::kENCSong);
    EXPECT_FALSE(Flag(encore, eventids::kNormalMode));
    EXPECT_FALSE(Flag(encore, eventids::kEncoreMode));
    EXPECT_TRUE(Flag(encore, playnextids::kMasterMode));

    // Drawn again as a favourite (not the event's own encore song): the
    // same entity, its master flag back at the model's default.
    Song(kB, "KeyB");
    fake.songTable.clear();
    // Equal play counts leave A no advantage or handicap but that of being the event's current
    // encore song, so B has to win.
    TableEntry(kA, R"(, "PlayedCount": 4)");
    TableEntry(kB, R"(, "PlayedCount": 4)");
    TQEvents::ChooseEncoreSong(fake, 0, 1, event.Get());
    EXPECT_EQ(Kind(eventids::kENCSongKind), 0u);
    EXPECT_EQ(SongOf(eventids::kENCSong), kB);
    EXPECT_EQ(Referenced(eventids::kENCSong), encore);
    EXPECT_FALSE(Flag(encore, playnextids::kMasterMode));
    EXPECT_TRUE(Flag(encore, eventids::kEncoreMode));
}

TEST_F(EventEncores, AFavouriteNeverAssignedRanksAboveAMorePlayedOneOnceAssigned) {
    Song(kA, "KeyA");
    Song(kB, "KeyB");
    // B has ten times A's plays, so ranking by plays alone would pick it; its single assignment is
    // what puts it behind.
    TableEntry(kB, R"(, "PlayedCount": 30, "ENCAssignedCount": 1)");
    TableEntry(kA, R"(, "PlayedCount": 3)");
    TableEntry(kC, R"(, "PlayedCount": 2)");  // too few plays, no attributes either
    std::vector<TQEvents::TQEncoreCandidate> out;
    TQEvents::AddFavoriteSongCandidate(fake, 0, 1, event.Get(), out);
    // Two songs qualify but only the best one is handed over, so the list grows by one.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::string(out[0].DataAssetIdStr.c_str()), kA);
    EXPECT_EQ(out[0].Kind, 0);
    EXPECT_EQ(std::string(out[0].Label.c_str()), "Favorite Song");
    // r + 1000 × 14
    EXPECT_GE(out[0].Weight, 14000.0f);
    EXPECT_LE(out[0].Weight, 14001.0f);
}

TEST_F(EventEncores, TheDoubleEncoreLeavesOutTheEncoresKindUnlessANewSong) {
    Song(kA, "KeyA");
    Song(kB, "KeyB");
    Song(kC, "KeyC");
    // In the first row kind 3 is barred, so of A (other arrangement) and B (unplugged) only A is
    // left, giving 4. In the second B is alone and barred, so the draw falls to the random list,
    // 6. In the third the encore was itself a new song, which bars nothing, so C gives 1.
    const struct {
        const char* what;
        uint16_t encoreKind;
        bool nonRepresentative, unplugged, newSong;
        uint32_t expected;
    } cases[] = {
        {"unplugged encore: the other arrangement stays", 3, true, true, false, 4},
        {"unplugged encore, unplugged only: the random list", 3, false, true, false, 6},
        {"new-song encore excludes nothing", 1, false, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lists are emptied but the same event serves all three rows. Their expected kinds
        // differ, so a result left over from the row before would show.
        fake.manifest.clear();
        fake.songTable.clear();
        if (c.nonRepresentative) ManifestEntry(kA, false);
        if (c.newSong) ManifestEntry(kC, true);
        if (c.unplugged) TableEntry(kB, R"(, "Unplugged": true)");
        // Written directly instead of drawn, so the rule is tested apart from the encore draw.
        SetKind(eventids::kENCSongKind, c.encoreKind);
        // Forced, as the random skip could otherwise leave an event without its double encore.
        TQEvents::ChooseDoubleEncoreSong(fake, 0, 1, event.Get(), true);
        EXPECT_TRUE(Flag(event.Get(), eventids::kHasDoubleEncore));
        EXPECT_EQ(Kind(eventids::kDENSongKind), c.expected);
        EXPECT_EQ(Kind(eventids::kDENSongParameter), 90u);
    }
}

TEST_F(EventEncores, OnlyAnUnforcedDoubleEncoreIsSkippedByALowDraw) {
    Song(kA, "KeyA");
    ManifestEntry(kA, false);
    uint32_t seed = 1;
    // Looks for the first seed whose first draw falls under one tenth, that is a raw number of at
    // most 3276 out of 32767. Searching avoids tying the test to one seed's output.
    for (;; ++seed) {
        tov::SRand(seed);
        if (float(tov::Rand()) / 32767.0f < 0.1f) break;
    }
    // The search used up the draw it was looking for, so the seed is set again to make it the next
    // one.
    tov::SRand(seed);
    TQEvents::ChooseDoubleEncoreSong(fake, 0, 1, event.Get(), false);
    EXPECT_FALSE(Flag(event.Get(), eventids::kHasDoubleEncore));
    EXPECT_EQ(Referenced(eventids::kDENSong), nullptr);
    // The same low draw as before: the forced flag is the only difference between the two calls.
    tov::SRand(seed);
    TQEvents::ChooseDoubleEncoreSong(fake, 0, 1, event.Get(), true);
    EXPECT_TRUE(Flag(event.Get(), eventids::kHasDoubleEncore));
    EXPECT_EQ(SongOf(eventids::kDENSong), kA);
    EXPECT_EQ(Text(event.Get(), eventids::kDENSongSource), "Non Representative Song");
}

TEST_F(EventEncores, AnEncoreSharingASongKeyWithTheNewSetListIsDrawnAgainAndCredited) {
    Song(kA, "KeyA");
    Song(kB, "KeyA");  // another arrangement of the same song
    Song(kC, "KeyC");
    TableEntry(kA, R"(, "Unplugged": true)");
    TQEvents::ChooseEncoreSong(fake, 0, 1, event.Get());
    ASSERT_EQ(SongOf(eventids::kENCSong), kA);
    tun::Entity* encore = Referenced(eventids::kENCSong);
    // From here a draw could only give C, so finding A after the next call shows that none took
    // place.
    fake.songTable.clear();
    TableEntry(kC, R"(, "Unplugged": true)");
    held.push_back(world.Spawn("TestSongStats"));
    // Only C has a save to credit, and the score is read from it after both revalidations.
    fake.songSaves[kC] = held.back().Get();

    TQEvents::RevalidateEncore(fake, {tov::utf8string(kSetSong)}, 0, 4);
    EXPECT_EQ(SongOf(eventids::kENCSong), kA) << "no clash, no draw";
    Song(kSetSong, "SetKey");  // still the set list's own key

    // The set list takes B, which shares A's song key.
    tun::Entity* b = Spawn("EventSong");
    Set(b, eventids::kDataAssetIdStr, kB);
    Set(b, playnextids::kCQPRequired, 10000u);
    const tun::EntityID bId = b->GetID();
    event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(kB), &bId,
                                 tun::kEntityRefDataType);
    // The keys of the list are now SetKey and KeyA, and the encore's own KeyA clashes although its
    // song id is not in the list.
    TQEvents::RevalidateEncore(fake, {tov::utf8string(kSetSong), tov::utf8string(kB)}, 0, 4);
    EXPECT_EQ(SongOf(eventids::kENCSong), kC);
    EXPECT_EQ(Referenced(eventids::kENCSong), encore) << "the song entity is reused";
    EXPECT_EQ(Number(fake.songSaves[kC], eventids::kEncoreSelectionScore), 5u);
}

TEST_F(EventEncores, AnEventThatLostItsEncoreLosesItsDoubleEncore) {
    Song(kA, "KeyA");
    ManifestEntry(kA, false);
    TQEvents::ChooseDoubleEncoreSong(fake, 0, 1, event.Get(), true);
    ASSERT_TRUE(Flag(event.Get(), eventids::kHasDoubleEncore));
    // Only the flag is cleared. The set list passed below still has SetKey against the double
    // encore's KeyA, so a key clash can't explain the loss.
    Set(event.Get(), eventids::kHasEncore, false);
    TQEvents::RevalidateDoubleEncore(fake, {tov::utf8string(kSetSong)}, 0, 4);
    EXPECT_FALSE(Flag(event.Get(), eventids::kHasDoubleEncore));
    EXPECT_EQ(Referenced(eventids::kDENSong), nullptr);
}

TEST_F(EventEncores, SongsOfAnotherClassLockedOrUnparsableAreNoCandidates) {
    Song(kA, "KeyA", R"(, "ArrangementName": "Bass")");
    Song(kB, "KeyB", R"(, "UnlockKey": "SecretB")");
    // The map key is the player and the unlock key joined by a slash, so the lock holds for player
    // 0.
    fake.lockedUnlockKeys["0/SecretB"] = 1;
    ManifestEntry(kA, true);
    ManifestEntry(kB, true);
    fake.manifest.push_back(Parse(R"({"PersistentID": "not an id", "Attributes": {}})"));
    std::vector<TQEvents::TQEncoreCandidate> out;
    TQEvents::AddNewSongCandidate(fake, 0, 1, out);
    EXPECT_TRUE(out.empty());
    // The third argument is the class, 1 for guitar and 2 for bass. The list is still empty from
    // the call above, so the single entry counted comes from this one.
    TQEvents::AddNewSongCandidate(fake, 0, 2, out);
    ASSERT_EQ(out.size(), 1u) << "the bass player takes the bass song";
    EXPECT_EQ(std::string(out[0].DataAssetIdStr.c_str()), kA);
}

}  // namespace eventencorestest
