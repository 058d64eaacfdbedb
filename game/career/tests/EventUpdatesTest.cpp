// Set-list changes applied to an open event, the scripts' form of them,
// and an open event kept for the player's guitar class.
#include <string>

#include "data/json/JSONArray.h"
#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/events/TQEventUpdates.h"
#include "game/career/tests/PlayNextSupport.h"
#include "tov/Math/Random.h"

namespace eventupdatestest {

using namespace playnexttest;

// The texts differ in their last digit and sort in the order kA, kB, kC, kD, so a sorted set list
// can be compared with a literal one. The fixture's event starts with the first three; kD is the
// newcomer.
constexpr const char* kA = "000000000000000000000000000000E1";
constexpr const char* kB = "000000000000000000000000000000E2";
constexpr const char* kC = "000000000000000000000000000000E3";
constexpr const char* kD = "000000000000000000000000000000E4";

// The parser moves a local cursor that is dropped on return, so text left over after the value
// goes unnoticed here.
JSONValuePtr ParseValue(const std::string& text) {
    const char* cursor = text.c_str();
    return JSONValuePtr(JSONObject::ParseText(&cursor, nullptr).Get());
}

// Each test starts from a save whose kEvents holds one open event under the key "4", and that
// event's kSongs holds three songs under their asset texts. The tests change this graph through
// TQEvents and read it back either from the entities or through SetList.
class EventUpdates : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        PlayNextRig::SetUp();
        // The fixed seed makes random draws repeat from run to run.
        tov::SRand(1);
        save = TQEvents::GetOrCreateEventsSave(fake, 0);
        ASSERT_NE(save, nullptr);
        event = Spawn("Event");
        Set(event, ids::kEventId, 4u);
        Set(event, eventids::kIsClosed, false);
        Set(event, playnextids::kGuitarClass, "Standard");
        const tun::EntityID id = event->GetID();
        // The key is the decimal text of the event's kEventId, 4, which is also the number the
        // tests pass to TQEvents. The entry stores an entity id, not a pointer, hence the
        // EntityRef data type.
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string("4"), &id,
                                    tun::kEntityRefDataType);
        // 7700 differs from the 1234 that a song without attributes gets, so a test can tell a
        // kept song from a new one.
        for (const char* text : {kA, kB, kC}) Add(text, 7700);
    }
    // The raw pointer stays valid because held keeps a reference for the whole test. Growth of the
    // vector moves the references, not the entities.
    tun::Entity* Spawn(const char* model) {
        held.push_back(world.Spawn(model));
        return held.back().Get();
    }
    // The asset text goes in twice, as the song's own property and as its key in the event's
    // kSongs, and the two must agree. The event's kMinimumPoints is not updated here.
    tun::Entity* Add(const char* text, uint32_t cqp) {
        tun::Entity* song = Spawn("EventSong");
        Set(song, eventids::kDataAssetIdStr, text);
        Set(song, playnextids::kCQPRequired, cqp);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(text), &id,
                                     tun::kEntityRefDataType);
        return song;
    }
    // Sorting removes the order in which the songs come back, so the tests compare only which
    // songs are in event 4.
    std::vector<std::string> SetList() {
        std::vector<tov::utf8string> texts;
        TQEvents::GetEventSongAssetIds(fake, texts, 0, 4);
        std::vector<std::string> out;
        for (const tov::utf8string& text : texts) out.emplace_back(text.c_str());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<tov::utf8string> Texts(std::initializer_list<const char*> texts) {
        return std::vector<tov::utf8string>(texts.begin(), texts.end());
    }

    tun::Entity* save = nullptr;
    tun::Entity* event = nullptr;
    std::vector<tun::EntityPtr> held;
};

// The list C, A, B has the same members as A, B, C and so counts as no change. Event 5 is not in
// the save, and the failed call for it must leave event 4 alone.
TEST_F(EventUpdates, TheSameSongsInAnotherOrderChangeNothing) {
    EXPECT_FALSE(TQEvents::UpdateEventSetList(fake, 0, 4, Texts({kC, kA, kB})));
    EXPECT_FALSE(TQEvents::UpdateEventSetList(fake, 0, 5, Texts({kD}))) << "no such event";
    EXPECT_EQ(SetList(), (std::vector<std::string>{kA, kB, kC}));
}

// From A, B, C to B, C, D, only A goes and only D is made. Comparing entity pointers taken before
// and after proves that B and C were kept, not rebuilt with equal values.
TEST_F(EventUpdates, ANewListKeepsTheSongsItSharesWithTheOldOne) {
    tun::Entity* b = TQEvents::FindEventSong(fake, kB, event, TQEvents::kSetList);
    tun::Entity* c = TQEvents::FindEventSong(fake, kC, event, TQEvents::kSetList);
    ASSERT_TRUE(TQEvents::UpdateEventSetList(fake, 0, 4, Texts({kB, kC, kD})));
    EXPECT_EQ(SetList(), (std::vector<std::string>{kB, kC, kD}));
    EXPECT_EQ(TQEvents::FindEventSong(fake, kB, event, TQEvents::kSetList), b);
    EXPECT_EQ(TQEvents::FindEventSong(fake, kC, event, TQEvents::kSetList), c);
    EXPECT_EQ(Number(b, playnextids::kCQPRequired), 7700u);
    EXPECT_EQ(Number(c, playnextids::kCQPRequired), 7700u);
    tun::Entity* d = TQEvents::FindEventSong(fake, kD, event, TQEvents::kSetList);
    EXPECT_EQ(Number(d, playnextids::kCQPRequired), 1234u) << "no attributes";
    // The total is worked out again over the new list: 7700 + 7700 + 1234 = 16634.
    EXPECT_EQ(Number(event, eventids::kMinimumPoints), 7700u + 7700u + 1234u);
    EXPECT_EQ(Text(event, playnextids::kEventTitle), "3 songs at Undefined Venue Name");
}

TEST_F(EventUpdates, AScriptListWithAnElementThatIsNoTextIsRefusedWhole) {
    const struct {
        const char* what;
        std::string array;
        bool changed;
    } cases[] = {
        {"empty", "[]", false},
        {"a number among texts", std::string("[\"") + kB + "\", 7]", false},
        {"texts", std::string("[\"") + kB + "\", \"" + kD + "\"]", true},
    };
    // The cases share one event, so the one that changes the list has to come last. The mixed
    // array starts with a valid text, and the unchanged list shows that nothing was applied before
    // the 7 was met.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wrapped = "{\"Songs\": " + c.array + "}";
        const JSONValuePtr object = ParseValue(wrapped);
        ASSERT_NE(object, nullptr);
        const JSONValuePtr songs = object->AsObject()->GetMember(JSONKey::Intern("Songs"));
        ASSERT_NE(songs->AsArray(), nullptr);
        EXPECT_EQ(TQEvents::ModifySongs(fake, 0, 4, *songs->AsArray()), c.changed);
        EXPECT_EQ(SetList(), c.changed ? (std::vector<std::string>{kB, kD})
                                       : (std::vector<std::string>{kA, kB, kC}));
    }
}

TEST_F(EventUpdates, AMissingEventIsMadeOnlyWhenTheClassHasNoOpenEvent) {
    // This is the one venue on offer, with a points range from 0 to 10.
    fake.eventVenues.emplace_back(
        "Hall", JSONObjectPtr(ParseValue(R"({"VenueKey": "Hall", "FretvaultPointsRanges": )"
                                         R"([{"Minimum": 0, "Maximum": 10}]})")
                                  ->AsObject()));
    fake.setListSize = 3;
    uint32_t next = 0;
    TQPlayNext::ReadUInt32(*save, eventids::kNextEventId, next);
    EXPECT_FALSE(TQEvents::GenerateMissingEvent(fake, 0)) << "the open event of the class";
    // The refused call must not use up an event id.
    EXPECT_EQ(Number(save, eventids::kNextEventId), next);
    // Closing event 4 leaves the class without an open event, so the next call makes one. The
    // count of 1 then covers the new event alone, and that event blocks the last call.
    Set(event, eventids::kIsClosed, true);
    EXPECT_TRUE(TQEvents::GenerateMissingEvent(fake, 0));
    EXPECT_EQ(TQEvents::CountOpenEvents(fake, 0), 1);
    EXPECT_FALSE(TQEvents::GenerateMissingEvent(fake, 0)) << "one open event is enough";
}

}  // namespace eventupdatestest
