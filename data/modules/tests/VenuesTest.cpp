// Venues on a started database: the catalog, the players' venue records,
// the venue queries, the song counts of events and the "venues" script
// table.
#include <limits>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/tests/UnlockTestSupport.h"
#include "tov/Math/Random.h"

namespace {

using unlocktest::UnlockRig;

// Fixture for the tests below. A test installs JSON with SetCatalog, acts through the C++ calls or
// a Lua script passed to Run, and reads the player's records back with Counter and RecordCount.
// The tests use 0 and 1 as working player indexes and 2 or -1 as invalid ones.
class Venues : public UnlockRig {
protected:
    void SetCatalog(const char* json) { SetStatic("Venues", json); }
    // Without a venue record the result is -1, so a test that expects 0.0 also proves that the
    // record was created.
    double Counter(const char* venue, const char* name, int32_t player = 0) {
        const JSONObjectPtr record = TQVenues::FindProfileVenue(Database(), player, venue);
        double value = -1.0;
        if (record != nullptr) JSONGetNumberAtPath(name, record.Get(), value);
        return value;
    }
    // A missing entries array counts as 0, the same as an empty one.
    uint32_t RecordCount(int32_t player = 0) {
        const JSONArrayPtr entries = TQVenues::GetProfileVenueEntries(player, Database());
        return entries != nullptr ? entries->GetCount() : 0;
    }

    // Random is passed on as a plain function pointer and has no fixture object to read from, so
    // its answer lives in a static. The value outlasts a test, so it has to be set before each
    // draw that depends on it.
    static int s_random;
    static int Random() { return s_random; }
};

int Venues::s_random = 0;

// The range 0 to 1000 admits 0 and 999 but not 1000. The string in the list is passed over without
// spoiling the later range. A range without a Maximum is skipped rather than taken as open-ended;
// otherwise 6000 would be admitted by the one that starts at 5000.
TEST_F(Venues, ARangeAdmitsItsMinimumButNotItsMaximum) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club", "FretvaultPointsRanges": [
        "not a range", {"Minimum": 5000}, {"Minimum": 0, "Maximum": 1000}]}]})");
    const JSONObjectPtr club = TQVenueCatalog::FindVenue("Club", Database());
    ASSERT_TRUE(club != nullptr);
    EXPECT_TRUE(TQVenueCatalog::AdmitsPoints(club.Get(), 0));
    EXPECT_TRUE(TQVenueCatalog::AdmitsPoints(club.Get(), 999));
    EXPECT_FALSE(TQVenueCatalog::AdmitsPoints(club.Get(), 1000));
    EXPECT_FALSE(TQVenueCatalog::AdmitsPoints(club.Get(), 6000));
}

TEST_F(Venues, ARangeBoundThatIsNoFiniteWholeNumberSkipsTheRange) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club", "FretvaultPointsRanges": [{}]}]})");
    const JSONObjectPtr club = TQVenueCatalog::FindVenue("Club", Database());
    ASSERT_TRUE(club != nullptr);
    const JSONValuePtr list = club->GetMember(JSONKey::Intern("FretvaultPointsRanges"));
    const JSONObjectPtr range(list->AsArray()->GetAt(0)->AsObject());
    // JSON text cannot spell NaN or infinity, so the bounds are set on the parsed object. 1e30 is
    // finite and whole but far beyond a 64-bit integer. Compared as plain doubles, 10 would lie
    // between 0 and infinity or 1e30, so the refusal shows that the range is dropped before any
    // comparison.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e30}) {
        SCOPED_TRACE(bad);
        range->SetNumberMember(JSONKey::Intern("Minimum"), 0.0);
        range->SetNumberMember(JSONKey::Intern("Maximum"), bad);
        EXPECT_FALSE(TQVenueCatalog::AdmitsPoints(club.Get(), 10));
    }
}

TEST_F(Venues, TheFirstOfTwoEqualKeysIsFoundAndAnEmptyKeyNever) {
    SetCatalog(R"({"Entries": [{"VenueKey": "", "Name": "Blank"}, {"VenueKey": "Hall", "Name": "One"},
                               {"VenueKey": "Hall", "Name": "Two"}, {"VenueKey": "hall"}]})");
    tov::utf8string name;
    EXPECT_TRUE(TQVenues::GetStaticVenueName("Hall", Database(), name));
    EXPECT_EQ(name, tov::utf8string("One"));
    // The catalog does hold an entry with an empty key, so this refusal comes from the key itself
    // and not from a failed search.
    EXPECT_TRUE(TQVenueCatalog::FindVenue("", Database()) == nullptr);
    // Keys are compared with their case. If case were ignored, "hall" would find the first Hall
    // entry and return "One"; the exact match has no Name, which gives false.
    EXPECT_FALSE(TQVenues::GetStaticVenueName("hall", Database(), name));
}

TEST_F(Venues, CountingAMissingCounterMakesItOne) {
    const JSONObjectPtr record = new JSONObject();
    TQVenueCatalog::CountSongAssignment(record.Get());
    TQVenueCatalog::CountSongAssignment(record.Get());
    TQVenueCatalog::CountEventAppearance(record.Get());
    double value = 0.0;
    EXPECT_TRUE(JSONGetNumberAtPath("SongAssignedCount", record.Get(), value));
    EXPECT_EQ(value, 2.0);
    uint32_t count = 0;
    EXPECT_TRUE(TQVenueCatalog::GetEventAppearanceCount(record.Get(), count));
    EXPECT_EQ(count, 1u);
    // Nothing has counted a song appearance on this record. The getter reports a missing counter
    // by returning false, not by giving 0.
    EXPECT_FALSE(TQVenueCatalog::GetSongAppearanceCount(record.Get(), count));
}

TEST_F(Venues, ANewRecordStartsAtZeroWithItsCreationTime) {
    const JSONObjectPtr record = TQVenueCatalog::NewProgressRecord("Club");
    tov::utf8string key;
    EXPECT_TRUE(TQVenueCatalog::GetVenueKey(record.Get(), key));
    EXPECT_EQ(key, tov::utf8string("Club"));
    double value = -1.0;
    EXPECT_TRUE(JSONGetNumberAtPath("DateTime", record.Get(), value));
    EXPECT_EQ(value, 1700000000.0);
    // A new record has to carry all four counters, because a getter fails on a missing one instead
    // of reading it as zero.
    for (const char* name : {"SongAssignedCount", "SongAppearanceCount", "EventAssignedCount",
                             "EventAppearanceCount"}) {
        EXPECT_TRUE(JSONGetNumberAtPath(name, record.Get(), value)) << name;
        EXPECT_EQ(value, 0.0) << name;
    }
}

TEST_F(Venues, PlayingAtACatalogVenueCountsAndOtherVenuesChangeNothing) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club"}, {"VenueKey": "Arena"}]})");
    // Being in the catalog is not enough for an answer: until something is counted at Club the
    // player has no record of it, and the script gets nil.
    EXPECT_EQ(Run("return json.venues.GetSongsPlayedAt(0, 'Club')"), "nil");
    Run("json.venues.PlaySongAt(0, 'Club') json.venues.PlaySongAt(0, 'Club')");
    // Garage is not in the catalog, so playing there leaves no record behind. Assigning an event
    // to Arena creates a record for player 1 and leaves player 0 without one.
    Run("json.venues.PlaySongAt(0, 'Garage') json.venues.AssignEventTo(1, 'Arena')");
    EXPECT_EQ(Run("return json.venues.GetSongsPlayedAt(0, 'Club')"), "2");
    EXPECT_EQ(Run("return json.venues.GetSongsPlayedAt(0, 'Arena')"), "nil");
    // An answer that is nil is one: tostring of it works.
    EXPECT_EQ(Run("return select('#', json.venues.GetSongsPlayedAt(0, 'Arena'))"), "1");
    EXPECT_EQ(Run("return 'at ' .. tostring(json.venues.GetEventsPlayedAt(0, 'Garage'))"),
              "at nil");
    // Here the record exists, so the answer is 0 and not nil. The assignment raised
    // EventAssignedCount, while this query reads the separate appearance counter.
    EXPECT_EQ(Run("return json.venues.GetEventsPlayedAt(1, 'Arena')"), "0");
    EXPECT_EQ(RecordCount(0), 1u);
    EXPECT_EQ(RecordCount(1), 1u);
    EXPECT_EQ(Counter("Club", "SongAppearanceCount"), 2.0);
    for (const char* name : {"SongAssignedCount", "EventAssignedCount", "EventAppearanceCount"})
        EXPECT_EQ(Counter("Club", name), 0.0) << name;
    EXPECT_EQ(Counter("Arena", "EventAssignedCount", 1), 1.0);
    EXPECT_EQ(Run("return json.venues.FindProfileVenue(0, 'Club').SongAppearanceCount == 2"),
              "true");
    EXPECT_EQ(Run("return json.venues.FindStaticVenue('Arena').VenueKey"), "Arena");
    EXPECT_EQ(Run("return json.venues.FindStaticVenue('Garage')"), "nil");
}

TEST_F(Venues, TheScriptTableChecksItsPlayerAndVenueKey) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club"},
                               {"VenueKey": "Stage", "RehearseAllowed": true}]})");
    EXPECT_EQ(Run("return json.venues.GetSongsPlayedAt('0', 'Club')"), "nil");
    // An unknown player is ignored without a script error, so the script runs on to its return.
    EXPECT_EQ(Run("json.venues.PlaySongAt(2, 'Club') return 'done'"), "done");
    EXPECT_EQ(RecordCount(0) + RecordCount(1), 0u);
    // With a valid player, a venue key that is not a string raises a script error. The nil player
    // further down gives nil for the same bad key, so the player is checked first.
    EXPECT_NE(Run("json.venues.PlaySongAt(0, 7)").find("<error"), std::string::npos);
    // Without a number as the player the key is not looked at.
    EXPECT_EQ(Run("return json.venues.PlaySongAt(nil, 7)"), "nil");
    EXPECT_EQ(Run("return json.venues.FindRehearsingVenueKey(0)"), "Stage");
    EXPECT_EQ(Run("return json.venues.FindRehearsingVenueKey('x')"), "nil");
    Run("json.venues.DestroyVenueCrowd(1) json.venues.DestroyVenueCrowd()");
    EXPECT_EQ(session.crowdsDestroyed, 1);
}

// The search stops at the first entry with RehearseAllowed. Its key is empty here, so the call
// fails and does not go on to Stage. A catalog with no rehearsal venue fails as well.
TEST_F(Venues, TheFirstRehearsalVenueDecidesEvenWithAnEmptyKey) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club"}, {"VenueKey": "", "RehearseAllowed": true},
                               {"VenueKey": "Stage", "RehearseAllowed": true}]})");
    tov::utf8string key("kept");
    EXPECT_FALSE(TQVenues::FindRehearsingVenueKey(Database(), key));
    SetCatalog(R"({"Entries": [{"VenueKey": "Club"}]})");
    EXPECT_FALSE(TQVenues::FindRehearsingVenueKey(Database(), key));
}

TEST_F(Venues, RecordsNeedAKeyAndAVenuesObject) {
    EXPECT_TRUE(TQVenues::CreateProfileVenue("", 0, Database()) == nullptr);
    EXPECT_EQ(RecordCount(), 0u);
    // With its Entries array gone but the Venues object still there, creating a record rebuilds
    // the array. Further down the Venues object itself is removed, and then creation returns null.
    Database().GetProfile(0)->GetMember(JSONKey::Intern("Venues"))->AsObject()->RemoveMember(
        JSONKey::Intern("Entries"));
    EXPECT_TRUE(TQVenues::CreateProfileVenue("Club", 0, Database()) != nullptr);
    EXPECT_EQ(RecordCount(), 1u);
    // Both calls return the same object, not equal copies, and the lookup adds no second record.
    EXPECT_EQ(TQVenues::GetOrCreateProfileVenue("Club", Database(), 0).Get(),
              TQVenues::FindProfileVenue(Database(), 0, "Club").Get());
    EXPECT_EQ(RecordCount(), 1u);
    Database().GetProfile(1)->RemoveMember(JSONKey::Intern("Venues"));
    EXPECT_TRUE(TQVenues::CreateProfileVenue("Club", 1, Database()) == nullptr);
    EXPECT_TRUE(TQVenues::CreateProfileVenue("Club", 2, Database()) == nullptr);
    // Initialising again drops the record player 0 had. Venues must still be listed once among the
    // persisted members, so a repeated call may not add the name a second time.
    TQVenues::InitProfileVenues(Database());
    EXPECT_EQ(RecordCount(0), 0u);
    int listed = 0;
    for (const auto& name : Database().GetPersistedProfileMembers())
        listed += std::string(name.c_str()) == "Venues" ? 1 : 0;
    EXPECT_EQ(listed, 1);
}

TEST_F(Venues, UnlockKeysLeadBothWays) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club", "UnlockKey": ""}, {"VenueKey": "Club",
        "UnlockKey": "OpenClub"}, {"VenueKey": "", "UnlockKey": "OpenNowhere"},
        {"VenueKey": "Hall", "UnlockKey": "OpenHall"}], "LastPlayedVenueKey": "x"})");
    tov::utf8string out;
    // Only the first entry of the key counts.
    EXPECT_FALSE(TQVenues::GetVenueUnlockKey("Club", out, Database()));
    EXPECT_TRUE(TQVenues::GetVenueUnlockKey("Hall", out, Database()));
    EXPECT_EQ(out, tov::utf8string("OpenHall"));
    // The reverse search goes by unlock key, so it passes over the first Club entry, whose key is
    // empty, and matches the second. The two directions therefore need not agree: Club has no
    // unlock key, yet OpenClub leads to Club.
    EXPECT_TRUE(TQVenues::GetVenueKeyForUnlock("OpenClub", out, Database()));
    EXPECT_EQ(out, tov::utf8string("Club"));
    // The entry for OpenNowhere has an empty venue key, which counts as no result. An empty unlock
    // key is refused too, although the first Club entry holds one.
    EXPECT_FALSE(TQVenues::GetVenueKeyForUnlock("OpenNowhere", out, Database()));
    EXPECT_FALSE(TQVenues::GetVenueKeyForUnlock("", out, Database()));
    // The LastPlayedVenueKey in the catalog is not consulted; the value comes from the player's
    // own Venues object.
    EXPECT_FALSE(TQVenues::GetLastPlayedVenueKey(0, Database(), out));
    TQVenues::GetProfileVenues(0, Database())
        ->SetStringMember(JSONKey::Intern("LastPlayedVenueKey"), "Hall");
    EXPECT_TRUE(TQVenues::GetLastPlayedVenueKey(0, Database(), out));
    EXPECT_EQ(out, tov::utf8string("Hall"));
}

// ---- Event song counts.

TEST_F(Venues, TheRowFollowsThePointsWithTheLastAsFallback) {
    SetCatalog(R"({"EventGenerationSongsPerFVPs": [
        {"MinimumFVP": 0, "MaximumFVP": 1000, "songSet": [3]},
        {"MinimumFVP": 500, "MaximumFVP": 2000, "songSet": [9]},
        "skipped",
        {"MinimumFVP": 1000, "MaximumFVP": 5000, "songSet": [5]}]})");
    struct Case {
        uint64_t points;
        int32_t count;
    };
    uint64_t total = 0;
    // 999 lies in the first two rows and the earlier one wins, giving 3. At 1000 the first row has
    // ended, so the second gives 9 although the third also starts there. 2000 falls to the third
    // row. 5000 and 90000 lie in no row and take the last one, giving 5.
    for (const Case& c : {Case{999, 3}, Case{1000, 9}, Case{2000, 5}, Case{5000, 5},
                          Case{90000, 5}}) {
        SCOPED_TRACE(c.points);
        // Points can only be added, so each case adds the difference to the one before: 999, then
        // 1, then 1000. The cases must stay in ascending order, or the unsigned subtraction would
        // wrap to a huge amount.
        Database().AddFretvaultPoints(0, 0, c.points - total, UINT64_MAX);
        total = c.points;
        int32_t count = -1;
        EXPECT_TRUE(TQVenues::ChooseEventSongCount(Database(), 0, 0, std::nullopt, count));
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(Venues, ThePreviousCountIsAvoidedWhenThereIsAChoice) {
    TQVenues::SetRandomSource(&Random);
    struct Case {
        const char* set;
        int random;
        int32_t count;
    };
    // The previous count is 3. In [3, 4] it is taken out, leaving 4 for any random number; 7 wraps
    // around to the one member left. A lone 3 stays, since there is nothing else to choose. In [3,
    // 3, 4] just one 3 is removed, so 0 picks the other 3 and 1 picks 4. 3.7 does not equal 3 and
    // stays in; it is cut to 3 only as the result.
    for (const Case& c : {Case{"[3, 4]", 0, 4}, Case{"[3, 4]", 1, 4}, Case{"[3, 4]", 7, 4},
                          Case{"[3]", 0, 3}, Case{"[3, 3, 4]", 0, 3}, Case{"[3, 3, 4]", 1, 4},
                          Case{"[3.7, 5]", 0, 3}}) {
        SCOPED_TRACE(std::string(c.set) + " random " + std::to_string(c.random));
        const std::string catalog = std::string(R"({"EventGenerationSongsPerFVPs": [)") +
                                    R"({"MinimumFVP": 0, "MaximumFVP": 10, "songSet": )" + c.set +
                                    "}]}";
        SetCatalog(catalog.c_str());
        s_random = c.random;
        int32_t count = -1;
        EXPECT_TRUE(TQVenues::ChooseEventSongCount(Database(), 0, 1, 3, count));
        EXPECT_EQ(count, c.count);
    }
    // The database keeps its set.
    const JSONArray* rows = JSONGetArrayAtPath("Venues.EventGenerationSongsPerFVPs",
                                               Database().GetRoot().Get());
    ASSERT_TRUE(rows != nullptr);
    EXPECT_EQ(JSONGetArrayAtPath("songSet", rows->GetAt(0).Get())->GetCount(), 2u);
}

TEST_F(Venues, NoCountComesFromABadRowOrPlayer) {
    int32_t count = -1;
    EXPECT_FALSE(TQVenues::ChooseEventSongCount(Database(), 0, 1, std::nullopt, count));
    // Each row holds the player's zero points, so the refusal is due to the set: missing, empty,
    // with a member that is no number, too large for an int32_t, or not an array.
    for (const char* row : {R"({"MinimumFVP": 0, "MaximumFVP": 10})",
                            R"({"MinimumFVP": 0, "MaximumFVP": 10, "songSet": []})",
                            R"({"MinimumFVP": 0, "MaximumFVP": 10, "songSet": [3, "four"]})",
                            R"({"MinimumFVP": 0, "MaximumFVP": 10, "songSet": [1e12]})",
                            R"({"MinimumFVP": 0, "MaximumFVP": 10, "songSet": 3})"}) {
        SCOPED_TRACE(row);
        SetCatalog((std::string(R"({"EventGenerationSongsPerFVPs": [)") + row + "]}").c_str());
        EXPECT_FALSE(TQVenues::ChooseEventSongCount(Database(), 0, 1, std::nullopt, count));
    }
    SetCatalog(R"({"EventGenerationSongsPerFVPs": [{"MinimumFVP": 0, "MaximumFVP": 10,
                  "songSet": [4]}]})");
    EXPECT_FALSE(TQVenues::ChooseEventSongCount(Database(), 2, 1, std::nullopt, count));
    EXPECT_FALSE(TQVenues::ChooseEventSongCount(Database(), -1, 1, std::nullopt, count));
    // None of the failed calls has written to the output. Player 1 then succeeds on the same
    // catalog, which shows that the player index caused the last two refusals.
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(TQVenues::ChooseEventSongCount(Database(), 1, 1, std::nullopt, count));
    EXPECT_EQ(count, 4);
}

// A new event's size has no fallback row: points no row holds give none.
TEST_F(Venues, ASetListSizeComesOnlyFromTheRowHoldingThePoints) {
    SetCatalog(R"({"EventGenerationSongsPerFVPs": [
        {"MinimumFVP": 0, "MaximumFVP": 1000, "songSet": [3]},
        "skipped",
        {"MinimumFVP": 1000, "MaximumFVP": 5000, "songSet": [5.9]}]})");
    struct Case {
        uint64_t points;
        bool chosen;
        uint32_t count;
    };
    uint64_t total = 0;
    // 1000 belongs to the second row because a maximum is exclusive, and 5.9 is cut to 5. 5000
    // lies past both rows and is refused, where ChooseEventSongCount would fall back to the last
    // row.
    for (const Case& c : {Case{0, true, 3}, Case{999, true, 3}, Case{1000, true, 5},
                          Case{4999, true, 5}, Case{5000, false, 0}}) {
        SCOPED_TRACE(c.points);
        Database().AddFretvaultPoints(0, 0, c.points - total, UINT64_MAX);
        total = c.points;
        // The odd starting value shows that a refused call leaves the output as it was.
        uint32_t count = 77;
        EXPECT_EQ(TQEventGeneration::ChooseSetListSize(Database(), 0, 0, nullptr, count),
                  c.chosen);
        EXPECT_EQ(count, c.chosen ? c.count : 77u);
    }
}

TEST_F(Venues, ASetListSizeAvoidsTheLastSizeAndRefusesBadSets) {
    struct Case {
        const char* set;
        int32_t player;
        bool chosen;
        uint32_t count;  // with the last size 3
    };
    for (const Case& c : {Case{"[3, 4]", 0, true, 4}, Case{"[4, 3]", 1, true, 4},
                          Case{"[3]", 0, true, 3}, Case{"[]", 0, false, 0},
                          Case{"[3, -4]", 0, false, 0}, Case{"[3, \"four\"]", 0, false, 0},
                          Case{"[1e12]", 0, false, 0}, Case{"[3, 4]", 2, false, 0}}) {
        SCOPED_TRACE(std::string(c.set) + " player " + std::to_string(c.player));
        SetCatalog((std::string(R"({"EventGenerationSongsPerFVPs": [)") +
                    R"({"MinimumFVP": 0, "MaximumFVP": 10, "songSet": )" + c.set + "}]}")
                       .c_str());
        // This choice draws from the generator that SRand seeds. With the last size 3 removed,
        // each accepted set has a single candidate left, or is the lone 3, so the seed must not
        // change the answer.
        for (uint32_t seed : {1u, 2u, 3u}) {
            tov::SRand(seed);
            const uint32_t last = 3;
            uint32_t count = 0;
            EXPECT_EQ(TQEventGeneration::ChooseSetListSize(Database(), c.player, 1, &last, count),
                      c.chosen);
            if (c.chosen) {
                EXPECT_EQ(count, c.count);
            }
        }
    }
    tov::SRand(1);
    // A catalog without any song count rows gives no size.
    SetCatalog(R"({"Entries": []})");
    uint32_t count = 0;
    EXPECT_FALSE(TQEventGeneration::ChooseSetListSize(Database(), 0, 1, nullptr, count));
}

// The first credit creates the record and the second raises it to 2. An unknown or empty venue key
// creates no record, and the song counter is left alone.
TEST_F(Venues, AnEventAppearanceIsCreditedOnlyAtACatalogVenue) {
    SetCatalog(R"({"Entries": [{"VenueKey": "Club"}]})");
    TQVenues::CreditEventAppearance("Club", Database(), 0);
    TQVenues::CreditEventAppearance("Club", Database(), 0);
    TQVenues::CreditEventAppearance("Nowhere", Database(), 0);
    TQVenues::CreditEventAppearance("", Database(), 1);
    EXPECT_EQ(Counter("Club", "EventAppearanceCount"), 2.0);
    EXPECT_EQ(Counter("Club", "SongAppearanceCount"), 0.0);
    EXPECT_EQ(RecordCount(), 1u);
    EXPECT_EQ(RecordCount(1), 0u);
}

TEST_F(Venues, EventVenuesAreThoseAllowedWithAnUnlockedKey) {
    SetStatic("Unlocks.Entries", R"({"OpenA": {"UnlockKey": "OpenA"},
                                     "OpenB": {"UnlockKey": "OpenB"}})");
    // After OpenA is granted, only A qualifies. B's unlock exists but has not been granted. C has
    // an empty unlock key and D has none, and neither counts as open to everyone.
    SetCatalog(R"({"Entries": [
        {"VenueKey": "A", "EventAllowed": true, "UnlockKey": "OpenA"},
        {"VenueKey": "B", "EventAllowed": true, "UnlockKey": "OpenB"},
        {"VenueKey": "C", "EventAllowed": true, "UnlockKey": ""},
        {"VenueKey": "D", "EventAllowed": true}]})");
    TQUnlocks::GrantQuietly(Database(), 0, "OpenA", "");
    std::vector<JSONObjectPtr> venues;
    EXPECT_TRUE(TQVenues::GetEventVenues(Database(), venues, 0));
    ASSERT_EQ(venues.size(), 1u);
    tov::utf8string key;
    EXPECT_TRUE(TQVenueCatalog::GetVenueKey(venues[0].Get(), key));
    EXPECT_EQ(std::string(key.c_str()), "A");
    // Having no venue to offer is still success. The vector held A from the previous call and
    // comes back empty, so the results replace its contents.
    EXPECT_TRUE(TQVenues::GetEventVenues(Database(), venues, 1));
    EXPECT_TRUE(venues.empty());
}

TEST_F(Venues, TheCustomizedRangeNeedsBothBounds) {
    SetCatalog(R"({"EventCustomizeSongsPerFVPs": [
        {"MinimumFVP": 0, "MaximumFVP": 100, "MinimumSong": 2, "MaximumSong": 4},
        {"MinimumFVP": 100, "MaximumFVP": 200, "MaximumSong": 6},
        {"MinimumFVP": 200, "MaximumFVP": 300, "MinimumSong": 3}]})");
    int32_t minimum = -1;
    int32_t maximum = -1;
    EXPECT_TRUE(TQVenues::GetEventSongRange(Database(), 0, minimum, maximum));
    EXPECT_EQ(minimum, 2);
    EXPECT_EQ(maximum, 4);
    EXPECT_FALSE(TQVenues::GetEventSongRange(Database(), 2, minimum, maximum));
    Database().AddFretvaultPoints(0, 0, 150, UINT64_MAX);
    minimum = maximum = -1;
    // At 150 points the second row applies. It lacks MinimumSong, so the call fails before
    // MaximumSong is stored, and maximum stays -1.
    EXPECT_FALSE(TQVenues::GetEventSongRange(Database(), 0, minimum, maximum));
    EXPECT_EQ(maximum, -1);
    Database().AddFretvaultPoints(0, 0, 100, UINT64_MAX);
    // The total is now 250, in the third row. The minimum 3 is stored before the missing maximum
    // makes the call fail, so after a false result the outputs may be half filled and must not be
    // used as a range.
    EXPECT_FALSE(TQVenues::GetEventSongRange(Database(), 0, minimum, maximum));
    EXPECT_EQ(minimum, 3);
    EXPECT_EQ(maximum, -1);
}

}  // namespace
