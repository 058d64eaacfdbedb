// New events: the venue chosen (used venues avoided), the set list from the
// manifests, and a whole event made at a venue or none left behind.
#include <cmath>
#include <string>

#include "game/career/events/TQEventEncores.h"
#include "game/career/events/TQEventGeneration.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/tests/PlayNextSupport.h"
#include "tov/Math/Random.h"

namespace eventgenerationtest {

using namespace playnexttest;

JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    return JSONObject::ParseText(&cursor, nullptr);
}

// Pads to 32 hex digits, plus one char for the terminator: SongText(11) ends in D0B. With equal
// widths, sorting the texts also sorts the numbers.
std::string SongText(int n) {
    char text[33];
    std::snprintf(text, sizeof text, "%032X", 0xD00 + n);
    return text;
}

// The events save is only borrowed, while the entities a test spawns are kept by the fixture's own
// list.
class EventGeneration : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        PlayNextRig::SetUp();
        tov::SRand(1);
        save = TQEvents::GetOrCreateEventsSave(fake, 0);
        ASSERT_NE(save, nullptr);
    }
    // A shipping representative guitar song of the manifests; its
    // attributes also by id.
    void Manifest(const std::string& song, const std::string& key, const std::string& extra = "") {
        // The same text is parsed twice below, so the copy found by id and the one in the manifest
        // are separate objects with equal members.
        const std::string attributes = R"({"Shipping": true, "RepresentativeArrangement": true, )"
                                       R"("SongDifficulty": 1, "SongKey": ")" + key + R"(", "PersistentID": ")" + song +
                                       "\"" + extra + "}";
        fake.attributes[song] = Parse(attributes);
        ASSERT_NE(fake.attributes[song], nullptr) << attributes;
        fake.manifest.push_back(Parse(R"({"Attributes": )" + attributes + "}"));
    }
    tun::Entity* Spawn(const char* model) {
        held.push_back(world.Spawn(model));
        return held.back().Get();
    }
    // Makes an event count as in use: it is marked not closed and filed in the save under its id,
    // with its songs linked by entity id.
    tun::Entity* OpenEvent(uint32_t id, const char* venue, const std::vector<std::string>& songs) {
        tun::Entity* event = Spawn("Event");
        Set(event, ids::kEventId, id);
        Set(event, eventids::kIsClosed, false);
        Set(event, playnextids::kGuitarClass, "Standard");
        Set(event, eventids::kVenueKey, venue);
        for (const std::string& text : songs) {
            tun::Entity* song = Spawn("EventSong");
            Set(song, eventids::kDataAssetIdStr, text.c_str());
            const tun::EntityID songId = song->GetID();
            event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(text.c_str()), &songId,
                                         tun::kEntityRefDataType);
        }
        const tun::EntityID eventId = event->GetID();
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string(std::to_string(id).c_str()),
                                    &eventId, tun::kEntityRefDataType);
        return event;
    }
    std::vector<std::string> SetList(tun::Entity* event) {
        tun::PropertyKeyList keys;
        event->GetPropertyKeys(eventids::kSongs, keys);
        std::vector<std::string> out;
        for (const tov::utf8string& key : keys) out.emplace_back(key.c_str());
        // Sorted so that the expected lists don't depend on the order in which the property
        // returns its keys.
        std::sort(out.begin(), out.end());
        return out;
    }
    void Venue(const char* key, const char* ranges = R"([{"Minimum": 0, "Maximum": 1000}])") {
        fake.eventVenues.emplace_back(
            key, Parse(std::string(R"({"VenueKey": ")") + key +
                       R"(", "FretvaultPointsRanges": )" + ranges + "}"));
    }
    std::string Chosen() {
        tov::utf8string key;
        // Folds failure into the text, so one comparison covers both the venue and the lack of
        // one.
        if (!TQEvents::ChooseVenueForNewEvent(fake, 0, key)) return "<none>";
        return key.c_str();
    }

    tun::Entity* save = nullptr;
    std::vector<tun::EntityPtr> held;
};

TEST_F(EventGeneration, TheSetListTakesAtMostItsSizeAndOneArrangementPerSong) {
    // The expected count is the smaller of the two numbers: min(5, 3) = 3 and min(2, 3) = 2. With
    // no songs the build still succeeds, with an empty list.
    const struct {
        const char* what;
        int64_t size;
        int songs;
        size_t expected;
    } cases[] = {
        {"size 5, three songs", 5, 3, 3},
        {"size 2, three songs", 2, 3, 2},
        {"size 5, no songs", 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.manifest.clear();
        for (int i = 0; i < c.songs; ++i) Manifest(SongText(i), "Key" + std::to_string(i));
        fake.setListSize = c.size;
        // A new event for each row, so that songs entered for the row before aren't counted.
        tun::Entity* event = Spawn("Event");
        EXPECT_TRUE(TQEvents::BuildEventSetList(fake, 0, event));
        EXPECT_EQ(SetList(event).size(), c.expected);
    }
    fake.setListSize = 0;
    EXPECT_FALSE(TQEvents::BuildEventSetList(fake, 0, Spawn("Event"))) << "no size";

    // Two arrangements of one song: the one with no first-time order ranks
    // higher and alone enters.
    fake.manifest.clear();
    Manifest(SongText(10), "Same", R"(, "EventFirstTimeSortOrder": 10)");
    Manifest(SongText(11), "Same");
    fake.setListSize = 5;
    tun::Entity* event = Spawn("Event");
    ASSERT_TRUE(TQEvents::BuildEventSetList(fake, 0, event));
    EXPECT_EQ(SetList(event), std::vector<std::string>{SongText(11)});
    tun::Entity* song = TQEvents::FindEventSong(fake, SongText(11).c_str(), event, TQEvents::kSetList);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(Number(song, playnextids::kCQPRequired), 1234u) << "no phrase iterations";
    EXPECT_TRUE(Flag(song, eventids::kNormalMode));
    EXPECT_TRUE(Flag(song, eventids::kHasDecreaseBaseline));
}

// A player level read from outside numbers can make a song's key NaN: such
// songs go after every other, and the rest still come highest key first.
TEST_F(EventGeneration, CandidatesWithoutAnOrderableKeyGoLast) {
    std::vector<TQEvents::TQSetListCandidate> candidates;
    // Of the 40 songs, the 14 whose number divides by 3 (0, 3, up to 39) get a NaN level. The
    // others vary in difficulty and level so that there is something to sort.
    for (int i = 0; i < 40; ++i) {
        Manifest(SongText(i), "Key" + std::to_string(i),
                 ", \"RelativeDifficulty\": " + std::to_string(i % 7));
        fake.songAverageLevels[SongText(i)] = i % 3 == 0 ? std::nanf("") : float(i % 5);
        TQEvents::TQSetListCandidate candidate;
        candidate.text = SongText(i).c_str();
        ASSERT_TRUE(candidate.song.FromGUIDString(candidate.text.c_str()));
        candidates.push_back(candidate);
    }
    // NaN compares false both ways, so a plain comparison of keys would break the strict ordering
    // std::sort requires; the result has to be well ordered all the same.
    TQEvents::ScoreAndSortSongCandidates(fake, 0, candidates);
    ASSERT_EQ(candidates.size(), 40u);
    for (size_t i = 0; i < candidates.size(); ++i) {
        SCOPED_TRACE(candidates[i].text.c_str());
        // Undoes SongText: a text ending in D0B gives 0xD0B - 0xD00 = 11.
        const int song = std::stoi(candidates[i].text.c_str(), nullptr, 16) - 0xD00;
        // Checks both directions at once: positions 0 to 25 hold no NaN-level song and positions
        // 26 to 39 hold nothing else.
        EXPECT_EQ(song % 3 == 0, i >= 26) << "the 14 NaN-level songs last, at " << i;
        EXPECT_FALSE(std::isnan(candidates[i].score));
        if (i > 0) {
            EXPECT_GE(candidates[i - 1].score, candidates[i].score);
        }
    }
}

TEST_F(EventGeneration, SongsOfOpenEventsAreLeftOutOnlyWhileMoreCandidatesRemain) {
    // With 10 candidates, leaving out the 4 held ones gives 6. With 3 of 3 held, leaving them out
    // would empty the list, so all 3 stay.
    const struct {
        const char* what;
        int candidates;
        int held;
        size_t expected;
    } cases[] = {
        {"10 candidates, 4 held", 10, 4, 6},
        {"3 candidates, 3 held", 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.manifest.clear();
        std::vector<std::string> heldSongs;
        for (int i = 0; i < c.candidates; ++i) Manifest(SongText(i), "Key" + std::to_string(i));
        for (int i = 0; i < c.held; ++i) heldSongs.push_back(SongText(i));
        // The ids come out as 100 and 93, so the two rows don't share an entry in the save.
        tun::Entity* other = OpenEvent(90 + uint32_t(c.candidates), "Elsewhere", heldSongs);
        // Larger than either candidate count, so the list is never cut short by its size.
        fake.setListSize = 20;
        tun::Entity* event = Spawn("Event");
        ASSERT_TRUE(TQEvents::BuildEventSetList(fake, 0, event));
        const std::vector<std::string> list = SetList(event);
        EXPECT_EQ(list.size(), c.expected);
        if (c.candidates > c.held) {
            for (const std::string& text : heldSongs)
                EXPECT_EQ(std::count(list.begin(), list.end(), text), 0) << text;
        }
        // Closes the event so that its songs aren't held any more when the next row runs.
        Set(other, eventids::kIsClosed, true);
    }
}

TEST_F(EventGeneration, AVenueInUseIsChosenOnlyWhenNoOtherAcceptsThePoints) {
    Venue("Hall");
    Venue("Barn");
    // Out of reach throughout: 100 points lie under its minimum and 5000 over its maximum, so the
    // choice is between Hall and Barn.
    Venue("Arena", R"([{"Minimum": 500, "Maximum": 1000}])");
    fake.points = 100;
    fake.lastVenue = "Hall";
    EXPECT_EQ(Chosen(), "Barn") << "the last played venue is avoided";
    // Now both are marked, Hall as the last played and Barn by this event.
    OpenEvent(1, "Barn", {});
    // Every candidate marked: the first not last played (Barn) is unmarked.
    EXPECT_EQ(Chosen(), "Barn");
    fake.lastVenue.clear();
    // Both venues get the same counts and there is no last venue any more, so only Barn's open
    // event tells them apart.
    fake.venueCounts["Hall"] = {0, 0};
    fake.venueCounts["Barn"] = {0, 0};
    EXPECT_EQ(Chosen(), "Hall") << "the open event's venue is avoided";
    fake.points = 5000;
    EXPECT_EQ(Chosen(), "<none>") << "no venue accepts the points";

    fake.eventVenues.clear();
    Venue("Hall");
    fake.points = 100;
    fake.lastVenue = "Hall";
    EXPECT_EQ(Chosen(), "Hall") << "a single venue whatever its marks";
}

TEST_F(EventGeneration, AnEventIsMadeWholeAtTheVenueOrNoneIsLeftBehind) {
    Manifest(SongText(1), "Key1");
    Manifest(SongText(2), "Key2");
    // A size that makes the set list fail, which happens after the event has already taken its id.
    fake.setListSize = -1;
    uint32_t before = 0;
    TQPlayNext::ReadUInt32(*save, eventids::kNextEventId, before);
    EXPECT_FALSE(TQEvents::GenerateEventAtVenue(fake, 0, "Hall"));
    EXPECT_EQ(TQEvents::FindEvent(fake, 0, before), nullptr);
    EXPECT_EQ(Number(save, eventids::kNextEventId), before + 1) << "the id stays taken";
    EXPECT_FALSE(TQEvents::GenerateEventAtVenue(fake, 0, ""));

    fake.setListSize = 2;
    ASSERT_TRUE(TQEvents::GenerateEventAtVenue(fake, 0, "Hall"));
    // The failed attempt used up the first id. This event gets the very next one, so the call with
    // an empty venue key took none.
    tun::Entity* event = TQEvents::FindOpenEvent(fake, 0, before + 1);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(Text(event, eventids::kVenueKey), "Hall");
    EXPECT_EQ(Text(event, playnextids::kGuitarClass), "Standard");
    EXPECT_EQ(Text(event, eventids::kEventType), "Event");
    EXPECT_EQ(SetList(event), (std::vector<std::string>{SongText(1), SongText(2)}));
    // Two songs at 1234 points each, the amount required of a song without phrase iterations.
    EXPECT_EQ(Number(event, eventids::kMinimumPoints), 2468u);
    EXPECT_EQ(TQEvents::GetLastSetListSize(fake, 0, 1), 2u);
    // A single credit: neither of the failed calls counted towards a venue.
    EXPECT_EQ(fake.venueCredits, std::vector<std::string>{"0/Hall"});
    EXPECT_NE(Item("0"), nullptr) << "the event's Play Next entries";
}

}  // namespace eventgenerationtest
