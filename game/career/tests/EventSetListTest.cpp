// Set-list changes, the event's flags, title and double encore, and the
// selection counters and ordering keys event generation sorts by.
#include <string>

#include "game/career/events/TQEventPoints.h"
#include "game/career/events/TQEventQualification.h"
#include "game/career/events/TQEventSetList.h"
#include "game/career/tests/PlayNextSupport.h"
#include "tov/Math/Random.h"

namespace eventsetlisttest {

using namespace playnexttest;

constexpr const char* kA = "000000000000000000000000000000A1";
constexpr const char* kB = "000000000000000000000000000000A2";

std::vector<tov::utf8string> Texts(std::initializer_list<const char*> texts) {
    std::vector<tov::utf8string> out;
    for (const char* text : texts) out.emplace_back(text);
    return out;
}

// SplitSetListChange edits both lists in place: the current list is left with the songs to drop
// and the new list with the songs to add.
TEST(EventSetListSplit, CommonEntriesLeaveBothListsOneOccurrencePerMatch) {
    // In the first case B and C cancel out, leaving A to drop and D to add. In the second, one A
    // pairs with one A and the other A is still to be added. "a" and "A" don't match.
    const struct {
        const char* what;
        std::vector<tov::utf8string> current, added, drop, add;
    } cases[] = {
        {"one dropped, one added", Texts({"A", "B", "C"}), Texts({"B", "C", "D"}), Texts({"A"}),
         Texts({"D"})},
        {"a text twice against once", Texts({"A"}), Texts({"A", "A"}), Texts({}), Texts({"A"})},
        {"byte for byte", Texts({"a"}), Texts({"A"}), Texts({"a"}), Texts({"A"})},
        {"nothing in common", Texts({}), Texts({"X"}), Texts({}), Texts({"X"})},
    };
    // Taken by value on purpose of the call below, which changes its arguments while the table
    // itself is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        TQEvents::SplitSetListChange(c.current, c.added);
        EXPECT_EQ(c.current, c.drop);
        EXPECT_EQ(c.added, c.add);
    }
}

// Starts every test with one open event, id 4, in player 0's save. Its set list is empty and it
// has no guitar class, venue or encores until a test adds them.
class EventSetList : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    // The save has to exist before the event can be linked into it; the ASSERT stops the setup if
    // it doesn't.
    void SetUp() override {
        PlayNextRig::SetUp();
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        ASSERT_NE(save, nullptr);
        event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, 4u);
        Set(event.Get(), eventids::kIsClosed, false);
        const tun::EntityID id = event->GetID();
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string("4"), &id,
                                    tun::kEntityRefDataType);
    }
    // Registers the entity as the song's statistics. A song for which this isn't called has none,
    // which several tests use as a case of its own.
    tun::Entity* Stats(const char* song) {
        held.push_back(world.Spawn("TestSongStats"));
        fake.songSaves[song] = held.back().Get();
        return held.back().Get();
    }
    tun::Entity* Spawn(const char* model) {
        held.push_back(world.Spawn(model));
        return held.back().Get();
    }
    void Attributes(const char* song, const std::string& text) {
        const char* cursor = text.c_str();
        fake.attributes[song] = JSONObject::ParseText(&cursor, nullptr);
        ASSERT_NE(fake.attributes[song], nullptr) << text;
    }
    // Writes a single reference, for the encore properties; set-list songs need a keyed entry
    // instead.
    void Refer(tun::Entity* owner, uint32_t property, tun::Entity* target) {
        const tun::EntityID id = target->GetID();
        owner->SetPropertyValue(property, &id, tun::kEntityRefDataType);
    }

    tun::EntityPtr event;
    // The helpers return raw pointers, so this keeps their entities referenced until the test
    // ends. Growth of the vector moves the pointers, not the entities.
    std::vector<tun::EntityPtr> held;
};

TEST_F(EventSetList, AddedSongsJoinWithTheirPointsFlagsAndSelection) {
    Attributes(kA, R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "MaxDifficulty": 3,
        "MaxScorePerDifficulty": [0, 0, 50000, 0]}], "SongDifficulty": 5, "RelativeDifficulty": 5})");
    tun::Entity* stats = Stats(kA);
    Set(stats, eventids::kEventSelectionCount, 2u);
    // kA has attributes and statistics, kB neither. Both must still join, with kB falling back to
    // a requirement of 1234.
    TQEvents::AddSetListSongs(fake, Texts({kA, kB}), 0, 4);
    const struct {
        const char* song;
        uint32_t cqp;
    } cases[] = {{kA, 66700}, {kB, 1234}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        tun::Entity* song = TQEvents::FindEventSong(fake, c.song, event.Get(), TQEvents::kSetList);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(Text(song, eventids::kDataAssetIdStr), c.song);
        EXPECT_EQ(Number(song, ids::kCQPRequired), c.cqp) << "1234 when it cannot be computed";
        EXPECT_TRUE(Flag(song, eventids::kNormalMode));
        EXPECT_FALSE(Flag(song, eventids::kEncoreMode));
        EXPECT_FALSE(Flag(song, ids::kMasterMode));
        EXPECT_FALSE(Flag(song, eventids::kAcousticMode));
    }
    EXPECT_EQ(Number(stats, eventids::kEventSelectionCount), 3u) << "selected once more";
    // Closing the event after the first songs went in shows that the flag is read at each call:
    // the third song must not get in.
    Set(event.Get(), eventids::kIsClosed, true);
    TQEvents::AddSetListSongs(fake, Texts({"000000000000000000000000000000A3"}), 0, 4);
    EXPECT_EQ(TQEvents::FindEventSong(fake, "000000000000000000000000000000A3", event.Get(),
                                      TQEvents::kSetList),
              nullptr)
        << "only an open event";
}

TEST_F(EventSetList, TheTitleCountsTheSongsNamesTheVenueAndTheMasterMode) {
    // The entries carry no asset ids, because the title needs just their number. The keys differ
    // so that the map holds four entries.
    for (const char* song : {"A", "B", "C", "D"}) {
        tun::Entity* entry = Spawn("EventSong");
        const tun::EntityID id = entry->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(song), &id,
                                     tun::kEntityRefDataType);
    }
    Set(event.Get(), ids::kMasterMode, true);
    Set(event.Get(), eventids::kVenueKey, "Hall");
    // "Hall" has no name registered yet, so the title uses the placeholder text instead of failing
    // or showing the key.
    TQEvents::UpdateEventTitle(fake, event.Get());
    EXPECT_EQ(Text(event.Get(), ids::kEventTitle), "4 MASTERED songs at Undefined Venue Name");
    fake.venueNames["Hall"] = "The Brick Hall";
    Set(event.Get(), ids::kMasterMode, false);
    TQEvents::UpdateEventTitle(fake, event.Get());
    EXPECT_EQ(Text(event.Get(), ids::kEventTitle), "4 songs at The Brick Hall");

    Set(event.Get(), ids::kMasterMode, true);
    Set(event.Get(), eventids::kEncoreMode, true);
    // Master mode overrides the others: with it on, both the normal and the encore flag are
    // cleared, even though encore mode was set just before.
    TQEvents::UpdatePresentationFlags(event.Get());
    EXPECT_FALSE(Flag(event.Get(), eventids::kNormalMode));
    EXPECT_FALSE(Flag(event.Get(), eventids::kEncoreMode));
    Set(event.Get(), ids::kMasterMode, false);
    // The update above already cleared the encore flag. With master mode off too, no special mode
    // is left and normal mode comes back.
    TQEvents::UpdatePresentationFlags(event.Get());
    EXPECT_TRUE(Flag(event.Get(), eventids::kNormalMode));
}

TEST_F(EventSetList, ClearingTheDoubleEncoreDestroysItsSongAndResetsItsValues) {
    tun::EntityPtr song = world.Spawn("EventSong");
    const tun::EntityID songId = song->GetID();
    Refer(event.Get(), eventids::kDENSong, song.Get());
    Set(event.Get(), eventids::kHasDoubleEncore, true);
    const uint16_t kind = 3;
    event->SetPropertyValue(eventids::kDENSongKind, &kind, tun::UInt16Type::kDataType);
    event->SetPropertyValue(eventids::kDENSongParameter, &kind, tun::UInt16Type::kDataType);
    Set(event.Get(), eventids::kDENSongSource, "Played");
    // Drops the test's own reference. If it stayed, the song could outlive ClearDoubleEncore and
    // the look-up by id below would still find it.
    song = nullptr;
    TQEvents::ClearDoubleEncore(fake, event.Get());
    EXPECT_FALSE(Flag(event.Get(), eventids::kHasDoubleEncore));
    // Starts at 99 so that a read that writes nothing can't pass for a reset value of 0.
    uint16_t value = 99;
    event->GetPropertyValue(eventids::kDENSongKind, &value, tun::UInt16Type::kDataType);
    EXPECT_EQ(value, 0u);
    event->GetPropertyValue(eventids::kDENSongParameter, &value, tun::UInt16Type::kDataType);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(Text(event.Get(), eventids::kDENSongSource), "");
    EXPECT_EQ(TQPlayNext::LookupEntity(fake, songId), nullptr) << "the song is gone";
    tun::EntityID left = 1;
    event->GetPropertyValue(eventids::kDENSong, &left, tun::kEntityRefDataType);
    // Asks only that the remaining reference leads to no entity, so the check doesn't depend on
    // which id a cleared reference holds.
    EXPECT_EQ(TQPlayNext::LookupEntity(fake, left), nullptr);
}

TEST_F(EventSetList, EncoresCountInTheirSongsStatisticsOnlyWhenTheEventHasThem) {
    tun::Entity* encore = Spawn("EventSong");
    Set(encore, eventids::kDataAssetIdStr, kA);
    tun::Entity* doubleEncore = Spawn("EventSong");
    Set(doubleEncore, eventids::kDataAssetIdStr, kB);
    Refer(event.Get(), eventids::kENCSong, encore);
    Refer(event.Get(), eventids::kDENSong, doubleEncore);
    tun::Entity* a = Stats(kA);
    tun::Entity* b = Stats(kB);
    // Both songs are linked but the event's two flags are still off. The flags decide, not the
    // references, so nothing is credited.
    TQEvents::CreditEncoreSelection(fake, event.Get(), 0);
    TQEvents::CreditDoubleEncoreSelection(fake, event.Get(), 0);
    EXPECT_EQ(Number(a, eventids::kEventSelectionCount), 0u) << "no encore";
    EXPECT_EQ(Number(b, eventids::kEventSelectionCount), 0u) << "no double encore";
    Set(event.Get(), eventids::kHasEncore, true);
    Set(event.Get(), eventids::kHasDoubleEncore, true);
    // An encore adds 1 to the selection count and 5 to the encore score. A double encore adds the
    // same and 5 to its own score as well, which is why kB ends with three values and kA with two.
    TQEvents::CreditEncoreSelection(fake, event.Get(), 0);
    TQEvents::CreditDoubleEncoreSelection(fake, event.Get(), 0);
    EXPECT_EQ(Number(a, eventids::kEventSelectionCount), 1u);
    EXPECT_EQ(Number(a, eventids::kEncoreSelectionScore), 5u);
    EXPECT_EQ(Number(a, eventids::kDoubleEncoreSelectionScore), 0u);
    EXPECT_EQ(Number(b, eventids::kEventSelectionCount), 1u);
    EXPECT_EQ(Number(b, eventids::kEncoreSelectionScore), 5u);
    EXPECT_EQ(Number(b, eventids::kDoubleEncoreSelectionScore), 5u);
    // One more would wrap to 0 and make the most selected song look like a new one, so the counter
    // stays at its maximum.
    Set(a, eventids::kEventSelectionCount, UINT32_MAX);
    TQEvents::CreditSongSelection(fake, encore, 0);
    EXPECT_EQ(Number(a, eventids::kEventSelectionCount), UINT32_MAX) << "saturates";
}

TEST_F(EventSetList, SongKeysPutNewSongsFirstThenTheLeastSelected) {
    // Each step of order costs 100000: order 10 gives 999900000 - 1000000 = 998900000. Order 9998
    // gives 100000, and 9999 gives the same rather than 0, so the order is capped at 9998.
    const struct {
        const char* what;
        const char* order;
        float key;
    } fresh[] = {{"order 10", R"(, "EventFirstTimeSortOrder": 10)", 998900000.0f},
                 {"order 9999", R"(, "EventFirstTimeSortOrder": 9999)", 100000.0f},
                 {"order 9998", R"(, "EventFirstTimeSortOrder": 9998)", 100000.0f},
                 {"no order", "", 999900000.0f}};
    for (const auto& c : fresh) {
        SCOPED_TRACE(c.what);
        Attributes(kA, std::string(R"({"SongDifficulty": 0.5)") + c.order + "}");
        EXPECT_FLOAT_EQ(TQEvents::GetSongSortKey(fake, Song(kA), 0), c.key);
    }
    const float none = TQEvents::GetSongSortKey(fake, Song(kB), 0);
    // Floats of this size are 64 apart, so adding 1 rounds back to the same value and the two
    // bounds pin down a single number.
    EXPECT_GE(none, -987654336.0f);
    EXPECT_LE(none, -987654336.0f + 1.0f) << "no attributes: below every other";
    Attributes(kB, R"({"SongDifficulty": "hard"})");
    EXPECT_LE(TQEvents::GetSongSortKey(fake, Song(kB), 0), -987654335.0f) << "no number";

    // Played songs: 100 floor(A) - 10000 floor(10 (RD + SD)) - 10^7 c + 10 fmod(SD, 1) + r2.
    Attributes(kA, R"({"SongDifficulty": 0.25, "RelativeDifficulty": 0.5})");
    fake.averagePhraseLevel = 7.5f;
    tun::Entity* stats = Stats(kA);
    // Seeds the generator before every call, so the random part is the same each time and
    // differences between keys come from the count alone.
    auto keyAt = [&](uint32_t count) {
        Set(stats, eventids::kEventSelectionCount, count);
        tov::SRand(1);
        return TQEvents::GetSongSortKey(fake, Song(kA), 0);
    };
    // Repeats the key's own draws: the first number is thrown away and the second, scaled to 0 to
    // 1, is the random term.
    tov::SRand(1);
    tov::Rand();
    const float r2 = float(tov::Rand()) / 32767.0f;
    // With level 7.5 and difficulties 0.5 and 0.25: 100 x 7 = 700, 10000 x floor(7.5) = 70000, 3
    // selections cost 30000000, and 10 x 0.25 = 2.5.
    EXPECT_FLOAT_EQ(keyAt(3), 700.0f - 70000.0f - 30000000.0f + 2.5f + r2);
    // Floats near 30 and 40 million are 2 and 4 apart, so the difference can't be exact and gets a
    // tolerance of 8.
    EXPECT_NEAR(double(keyAt(3)) - double(keyAt(4)), 1e7, 8.0) << "the less selected higher";
    EXPECT_EQ(keyAt(5000), keyAt(999)) << "counts cap at 999";
    fake.songSaves.erase(kA);
    tov::SRand(1);
    EXPECT_EQ(TQEvents::GetSongSortKey(fake, Song(kA), 0), keyAt(1)) << "no statistics count 1";
}

TEST_F(EventSetList, ARemovedSongLeavesWithItsItemsAndRanksLower) {
    TQEvents::AddSetListSongs(fake, Texts({kA, kB}), 0, 4);
    TQEvents::QueueNewEventQualification(fake, event.Get(), 0);
    ASSERT_EQ(Active().size(), 5u) << "the event's item and two per song";
    tun::Entity* song = TQEvents::FindEventSong(fake, kA, event.Get(), TQEvents::kSetList);
    ASSERT_NE(song, nullptr);
    // The id is noted now because the song pointer must not be used once the entity has been
    // destroyed.
    const tun::EntityID songId = song->GetID();
    // The statistics are registered after the songs were added, so that selection isn't counted
    // here and the removal starts from exactly 2.
    tun::Entity* stats = Stats(kA);
    Set(stats, eventids::kEventSelectionCount, 2u);
    EXPECT_TRUE(TQEvents::RemoveEventSongs(fake, Texts({kA}), 0, 4));
    EXPECT_EQ(Number(stats, eventids::kEventSelectionCount), 5u) << "3 more";
    // Both of kA's items are gone, while the event's own item and kB's two keep their order.
    EXPECT_EQ(Active(), (std::vector<std::string>{
                            "AddEvent(4)", TQPlayNext::FormatEventUntriedSongCommand(kB).c_str(),
                            TQPlayNext::FormatEventUnqualifiedSongCommand(kB, 4).c_str()}));
    EXPECT_EQ(TQEvents::FindEventSong(fake, kA, event.Get(), TQEvents::kSetList), nullptr);
    EXPECT_EQ(TQPlayNext::LookupEntity(fake, songId), nullptr) << "the song entity is gone";
    EXPECT_NE(TQEvents::FindEventSong(fake, kB, event.Get(), TQEvents::kSetList), nullptr);
}

TEST_F(EventSetList, MasterModeNeedsEverySongPlayedUnplugged) {
    Attributes(kA, R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "MaxDifficulty": 3,
        "MaxScorePerDifficulty": [0, 0, 50000, 0]}], "SongDifficulty": 5, "RelativeDifficulty": 5})");
    // No song fails the test in an empty set list, but that must not count as every song being
    // unplugged.
    TQEvents::UpdateEventMasterMode(fake, 0, 4);
    EXPECT_FALSE(Flag(event.Get(), ids::kMasterMode)) << "an empty set list";
    TQEvents::AddSetListSongs(fake, Texts({kA, kB}), 0, 4);
    tun::Entity* a = TQEvents::FindEventSong(fake, kA, event.Get(), TQEvents::kSetList);
    tun::Entity* b = TQEvents::FindEventSong(fake, kB, event.Get(), TQEvents::kSetList);
    fake.unplugged[kA] = 1;
    // The event was not in master mode and doesn't enter it, so the songs' requirements aren't
    // touched.
    TQEvents::UpdateEventMasterMode(fake, 0, 4);
    EXPECT_FALSE(Flag(event.Get(), ids::kMasterMode)) << "one song not unplugged";
    EXPECT_EQ(Number(a, ids::kCQPRequired), 66700u) << "not in master mode before: kept";
    fake.unplugged[kB] = 1;
    TQEvents::UpdateEventMasterMode(fake, 0, 4);
    EXPECT_TRUE(Flag(event.Get(), ids::kMasterMode));
    // In master mode both songs get the same fixed requirement, whether or not they have
    // attributes.
    for (tun::Entity* song : {a, b}) {
        EXPECT_TRUE(Flag(song, ids::kMasterMode));
        EXPECT_EQ(Number(song, ids::kCQPRequired), 150000u);
    }
    fake.unplugged.erase(kB);
    // One song that no longer qualifies takes the whole event out of master mode, and the
    // requirements are worked out again.
    TQEvents::UpdateEventMasterMode(fake, 0, 4);
    EXPECT_FALSE(Flag(event.Get(), ids::kMasterMode));
    EXPECT_FALSE(Flag(a, ids::kMasterMode));
    EXPECT_EQ(Number(a, ids::kCQPRequired), 66700u) << "computed again";
    // Differs from adding a song, where a requirement that can't be computed becomes 1234.
    EXPECT_EQ(Number(b, ids::kCQPRequired), 0u) << "no attributes: 0";
}

TEST_F(EventSetList, TheRefreshedEventBecomesTheMasterEvent) {
    // SetUp leaves the guitar class unset, so both events are given the same one here.
    Set(event.Get(), ids::kGuitarClass, "Standard");
    TQEvents::QueueNewEventQualification(fake, event.Get(), 0);
    tun::EntityPtr second = world.Spawn("Event");
    Set(second.Get(), ids::kEventId, 5u);
    Set(second.Get(), eventids::kIsClosed, false);
    Set(second.Get(), ids::kGuitarClass, "Standard");
    const tun::EntityID id = second->GetID();
    TQEvents::GetEventsSave(fake, 0)->SetPropertyValueByKey(
        eventids::kEvents, tov::utf8string("5"), &id, tun::kEntityRefDataType);
    TQEvents::AddSetListSongs(fake, Texts({kA}), 0, 5);
    TQEvents::QueueNewEventQualification(fake, second.Get(), 0);
    // Items are found by their command text, which for an event is AddEvent with its id.
    tun::Entity* first = TQPlayNext::FindItemForPlayer(fake, "AddEvent(4)", 0);
    tun::Entity* next = TQPlayNext::FindItemForPlayer(fake, "AddEvent(5)", 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(next, nullptr);
    // Neither item is marked yet, so ensuring picks the older one, event 4.
    EXPECT_TRUE(TQEvents::EnsureMasterPlayNextEvent(fake, 0));
    EXPECT_TRUE(Flag(first, ids::kMasterPlayNextEvent)) << "the oldest when none is";
    // Moving the mark to event 5 must also take it from event 4.
    EXPECT_TRUE(TQEvents::RefreshMasterPlayNextEvent(fake, 0, 5));
    EXPECT_TRUE(Flag(next, ids::kMasterPlayNextEvent));
    EXPECT_FALSE(Flag(first, ids::kMasterPlayNextEvent)) << "one master";
    // Event 9 has no item, so the call falls back to ensuring. Event 5 is already marked and keeps
    // the mark; the oldest item is chosen only when there is no master.
    EXPECT_TRUE(TQEvents::RefreshMasterPlayNextEvent(fake, 0, 9)) << "no item: as ensuring";
    EXPECT_TRUE(Flag(next, ids::kMasterPlayNextEvent));
}

TEST_F(EventSetList, VenueKeysPutTheLeastUsedFirstAndUnrecordedLast) {
    fake.venueCounts["Hall"] = {2, 7};
    // A venue with recorded counts stays far above the unrecorded one below, whose key is near
    // -10000000, so the unrecorded venue sorts last.
    EXPECT_FLOAT_EQ(TQEvents::GetVenueSortKey(fake, "Hall", 0), -1930.0f);
    const float none = TQEvents::GetVenueSortKey(fake, "Cellar", 0);
    // The bounds are one unit apart, so the key may vary within that band without changing its
    // rank against recorded venues such as this one.
    EXPECT_GE(none, -10000000.0f);
    EXPECT_LE(none, -9999999.0f);
}

}  // namespace eventsetlisttest
