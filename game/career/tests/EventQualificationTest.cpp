// Qualified and below-target tests of event songs, the Play Next items a new
// or changed set list makes, and the one-time crediting of an event's points.
#include <string>
#include <utility>

#include "game/career/events/TQEventQualification.h"
#include "game/career/tests/PlayNextSupport.h"

namespace eventqualificationtest {

using namespace playnexttest;

// The ids are given as 32 hex digits, used both as the songs' asset ids and as the keys of the
// fake's attributes and scores.
constexpr const char* kA = "000000000000000000000000000000A1";
constexpr const char* kB = "000000000000000000000000000000A2";
constexpr const char* kC = "000000000000000000000000000000A3";
constexpr const char* kEncore = "000000000000000000000000000000E1";

// The fixture builds events by hand in player 0's save and checks what the qualification code does
// with them. Its results are visible in three places: the Play Next items listed by Active, the
// flags on event and item entities, and the credits recorded by the fake.
class EventQualification : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    // An open event of that id in player 0's events save.
    tun::Entity* AddEvent(uint32_t id) {
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        EXPECT_NE(save, nullptr);
        // The handle goes into held first, and the raw pointer is taken from there, so the entity
        // is still referenced after the helper returns.
        held.push_back(world.Spawn("Event"));
        tun::Entity* event = held.back().Get();
        Set(event, ids::kEventId, id);
        Set(event, eventids::kIsClosed, false);
        const tun::EntityID eventId = event->GetID();
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string(std::to_string(id).c_str()),
                                    &eventId, tun::kEntityRefDataType);
        return event;
    }
    // The song goes into the set list under its own id text. The points required are later copied
    // to its pending item, which is why they are a parameter here.
    tun::Entity* AddSong(tun::Entity* event, const char* text, uint32_t cqp) {
        held.push_back(world.Spawn("EventSong"));
        tun::Entity* song = held.back().Get();
        Set(song, eventids::kDataAssetIdStr, text);
        Set(song, ids::kCQPRequired, cqp);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(text), &id,
                                     tun::kEntityRefDataType);
        return song;
    }
    // The encore is a single reference outside the set list and is given no required points,
    // because its qualification is measured against its target score.
    tun::Entity* AddEncore(tun::Entity* event, const char* text) {
        held.push_back(world.Spawn("EventSong"));
        tun::Entity* song = held.back().Get();
        Set(song, eventids::kDataAssetIdStr, text);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValue(eventids::kENCSong, &id, tun::kEntityRefDataType);
        return song;
    }
    // An ASSERT in this helper ends only the helper, so after a syntax error the test goes on with
    // a null entry and the failure already recorded.
    void Attributes(const char* song, const std::string& text) {
        const char* cursor = text.c_str();
        fake.attributes[song] = JSONObject::ParseText(&cursor, nullptr);
        ASSERT_NE(fake.attributes[song], nullptr) << text;
    }
    tun::Entity* FindItem(const tov::utf8string& command) {
        return TQPlayNext::FindItemForPlayer(fake, command.c_str(), 0);
    }
    static tov::utf8string Unqualified(uint32_t event, const char* song) {
        return TQPlayNext::FormatEventUnqualifiedSongCommand(song, int32_t(event));
    }

    // Raw entity pointers are handed to the tests, so these handles must last as long as the
    // fixture does.
    std::vector<tun::EntityPtr> held;
};

// The two kinds of songs follow different rules. A set list song is qualified when no pending item
// is left for it in that event, whatever its scores are. An encore has no such item, so its latest
// score must reach the target, which is 100000 if the attributes give no number.
TEST_F(EventQualification, ASetListSongIsQualifiedWithoutItsItemAnEncoreByItsTarget) {
    tun::Entity* event = AddEvent(4);
    tun::Entity* song = AddSong(event, kA, 5000);
    AddEncore(event, kEncore);
    TQPlayNext::AddEventUnqualifiedSong(fake, song, profile.Get(), event);
    EXPECT_FALSE(TQEvents::IsEventSongQualified(fake, kA, 0, 4)) << "its item is pending";
    EXPECT_FALSE(TQEvents::IsEventSongQualified(fake, kA, 0, 5)) << "no such event";
    // Removing the item is the only change between the two answers, so the item alone decides.
    TQPlayNext::ForceCleanForPlayer(fake, 0, Unqualified(4, kA).c_str());
    EXPECT_TRUE(TQEvents::IsEventSongQualified(fake, kA, 0, 4));
    // This song has no pending item either. Being part of the event is checked as well, or every
    // unknown song would count as qualified.
    EXPECT_FALSE(TQEvents::IsEventSongQualified(fake, kB, 0, 4)) << "not in the event";

    EXPECT_FALSE(TQEvents::IsEventSongQualified(fake, kEncore, 0, 4)) << "no attributes";
    // Only the first score in each list matters: 4999 followed by 9000 is still not qualified, and
    // 5000 exactly at the target is.
    const struct {
        const char* what;
        const char* attributes;
        std::vector<uint64_t> scores;  // newest first
        bool qualified;
    } cases[] = {{"no score", R"({"TargetScore": 5000})", {}, false},
                 {"below the target", R"({"TargetScore": 5000})", {4999, 9000}, false},
                 {"at the target", R"({"TargetScore": 5000})", {5000, 10}, true},
                 {"the default target", R"({})", {99999}, false},
                 {"at the default target", R"({})", {100000}, true},
                 {"a target that is no number is the default", R"({"TargetScore": "5"})", {99999},
                  false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Attributes(kEncore, c.attributes);
        fake.recentScores[kEncore] = c.scores;
        EXPECT_EQ(TQEvents::IsEventSongQualified(fake, kEncore, 0, 4), c.qualified);
    }
    Set(event, eventids::kIsClosed, true);
    EXPECT_FALSE(TQEvents::IsEventSongQualified(fake, kEncore, 0, 4)) << "a closed event";
}

// The latest score is compared with TargetScore, or in master mode with TargetScoreUnplugged, and
// a score equal to the target is no longer below it. Without a number the defaults apply; in
// master mode 199999 is still below its default. A song without attributes or without a score
// counts as below.
TEST_F(EventQualification, BelowTargetReadsTheLatestScoreAgainstTheModesTarget) {
    tun::Entity* event = AddEvent(4);
    tun::Entity* song = AddSong(event, kA, 5000);
    EXPECT_TRUE(TQEvents::IsBelowTarget(fake, song, 0)) << "no attributes";
    EXPECT_TRUE(TQEvents::HasNoScore(fake, song, 0));
    const struct {
        const char* what;
        const char* attributes;
        bool master;
        std::vector<uint64_t> scores;
        bool below;
    } cases[] = {
        {"no score", R"({"TargetScore": 300})", false, {}, true},
        {"the latest is below", R"({"TargetScore": 300})", false, {299, 900}, true},
        {"the latest reaches it", R"({"TargetScore": 300})", false, {300, 10}, false},
        {"the default target", R"({})", false, {99999}, true},
        {"master mode reads the unplugged target", R"({"TargetScore": 300, "TargetScoreUnplugged": 600})",
         true, {500}, true},
        {"master mode at the unplugged target", R"({"TargetScoreUnplugged": 600})", true, {600},
         false},
        {"master mode's default", R"({"TargetScore": 300})", true, {199999}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Attributes(kA, c.attributes);
        fake.recentScores[kA] = c.scores;
        // The mode is read from the song entity, so it is set again for every row.
        Set(song, ids::kMasterMode, c.master);
        EXPECT_EQ(TQEvents::IsBelowTarget(fake, song, 0), c.below);
        // Having no score is independent of target and mode; it depends only on whether the list
        // is empty.
        EXPECT_EQ(TQEvents::HasNoScore(fake, song, 0), c.scores.empty());
    }
    Attributes(kA, R"({"TargetScore": 300})");
    fake.recentScores[kA] = {299};
    // This form takes the id text and no entity, so it has no mode to read. The entity still
    // carries master mode from the last row, yet 300 is compared with the plain target of 300.
    EXPECT_TRUE(TQEvents::IsSongBelowTarget(fake, kA, 0));
    fake.recentScores[kA] = {300};
    EXPECT_FALSE(TQEvents::IsSongBelowTarget(fake, kA, 0));
    EXPECT_TRUE(TQEvents::IsSongBelowTarget(fake, kB, 0)) << "nothing to compare";
    // An id that cannot be read gives false, while a readable but unknown id gives true. The two
    // must not be merged, since one would queue a song and the other not.
    EXPECT_FALSE(TQEvents::IsSongBelowTarget(fake, "no id", 0));

    Set(song, eventids::kDataAssetIdStr, "no id");
    EXPECT_FALSE(TQEvents::IsBelowTarget(fake, song, 0)) << "an unreadable asset id";
    // For the same unreadable id the two tests answer differently: not below its target, but
    // without a score.
    EXPECT_TRUE(TQEvents::HasNoScore(fake, song, 0));
    EXPECT_FALSE(TQEvents::IsBelowTarget(fake, nullptr, 0));
}

// A new event yields one item for itself and up to two for each song: untried if it has no score,
// unqualified if it is below its target. The event's own item starts as qualified only when no
// song item is left pending.
TEST_F(EventQualification, ANewEventGetsItsItemAndItsSongsItems) {
    tun::Entity* event = AddEvent(4);
    AddSong(event, kA, 5000);  // never played: untried and unqualified
    AddSong(event, kB, 5000);  // below its target: unqualified
    AddSong(event, kC, 5000);  // at its target: nothing
    Attributes(kB, R"({"TargetScore": 300})");
    Attributes(kC, R"({"TargetScore": 300})");
    fake.recentScores[kB] = {200};
    fake.recentScores[kC] = {300};
    TQEvents::QueueNewEventQualification(fake, event, 0);
    // The order is checked too: the event's item comes first, then the items song by song, with
    // untried ahead of unqualified.
    EXPECT_EQ(Active(), (std::vector<std::string>{
                            "AddEvent(4)", TQPlayNext::FormatEventUntriedSongCommand(kA).c_str(),
                            Unqualified(4, kA).c_str(), Unqualified(4, kB).c_str()}));
    EXPECT_FALSE(Flag(FindItem("AddEvent(4)"), ids::kQualified)) << "songs are pending";
    EXPECT_EQ(Text(event, 0x7A72F161), "AddEvent(4)") << "the event knows its item";
    // Existing items are recognised by their command, so the call can be repeated on the same
    // event.
    TQEvents::QueueNewEventQualification(fake, event, 0);
    EXPECT_EQ(Active().size(), 4u) << "asking again makes no second items";

    // The only song is at its target, so the second event adds just its own item and the total
    // goes from 4 to 5.
    tun::Entity* done = AddEvent(5);
    AddSong(done, kC, 5000);
    TQEvents::QueueNewEventQualification(fake, done, 0);
    EXPECT_TRUE(Flag(FindItem("AddEvent(5)"), ids::kQualified)) << "nothing to qualify";
    EXPECT_EQ(Active().size(), 5u);
}

// Listed songs are treated as new and get their items, while songs already pending have theirs
// brought up to date. The list alone is not enough: a song must also be in the event's set list.
TEST_F(EventQualification, AChangedSetListQueuesItsNewSongsAndRefreshesTheOthers) {
    tun::Entity* event = AddEvent(4);
    tun::Entity* kept = AddSong(event, kA, 5000);
    TQPlayNext::AddEventUnqualifiedSong(fake, kept, profile.Get(), event);
    AddSong(event, kB, 4000);
    // The points and the mode change after the item was made, so the item still holds 5000 and no
    // master mode until the call refreshes it.
    Set(kept, ids::kCQPRequired, 3000u);
    Set(event, ids::kMasterMode, true);
    // The list leaves out kA, whose item must be refreshed all the same, and includes kC, which
    // the event does not contain.
    TQEvents::QueueSetListQualification(fake, {tov::utf8string(kB), tov::utf8string(kC)}, 0, 4);
    EXPECT_EQ(Active(), (std::vector<std::string>{Unqualified(4, kA).c_str(),
                                                  TQPlayNext::FormatEventUntriedSongCommand(kB).c_str(),
                                                  Unqualified(4, kB).c_str()}))
        << "a listed song that is not in the set list makes nothing";
    tun::Entity* item = FindItem(Unqualified(4, kA));
    EXPECT_EQ(Number(item, ids::kCQPRequired), 3000u) << "the song's points";
    EXPECT_TRUE(Flag(item, ids::kMasterMode)) << "the event's mode";
    EXPECT_EQ(Number(FindItem(Unqualified(4, kB)), ids::kCQPRequired), 4000u);
}

// The call works out the flag anew in both directions, despite its name: it clears the flag while
// a song is pending and sets it once none is left.
TEST_F(EventQualification, MarkingTheEventUnqualifiedWaitsForItsPendingSongs) {
    tun::Entity* event = AddEvent(4);
    tun::Entity* song = AddSong(event, kA, 5000);
    TQEvents::QueueNewEventQualification(fake, event, 0);
    tun::Entity* eventItem = FindItem("AddEvent(4)");
    // The flag is set by hand so that the first check proves it was cleared and not merely never
    // set.
    Set(eventItem, ids::kQualified, true);
    TQEvents::MarkEventUnqualified(fake, 4, 0);
    EXPECT_FALSE(Flag(eventItem, ids::kQualified)) << "its song is pending";
    TQPlayNext::ForceCleanForPlayer(fake, 0, Unqualified(4, kA).c_str());
    TQEvents::MarkEventUnqualified(fake, 4, 0);
    EXPECT_TRUE(Flag(eventItem, ids::kQualified)) << "no song pending";
    (void)song;
}

// Each song's gain over its best is credited on its own, and whatever remains of all songs goes
// out as one last sum without a song. Nothing is lost or doubled: 1000 + 100 + 4000 equals the
// earned 3000 + 2000 + 100. The flag on the event keeps a repeated call from crediting again.
TEST_F(EventQualification, PublishingCreditsImprovementsSongBySongAndTheRestOnceOnly) {
    tun::Entity* event = AddEvent(4);
    // The required points are 0 in these songs because publishing is tested through the earned
    // points alone.
    Set(AddSong(event, kA, 0), ids::kPointsEarned, 3000u);  // below the best of 5000
    Set(AddSong(event, kB, 0), ids::kPointsEarned, 2000u);  // 1000 above the best
    Set(AddEncore(event, kEncore), ids::kPointsEarned, 100u);  // the first score
    fake.bestScores[kA] = 5000;
    fake.bestScores[kB] = 1000;
    Set(event, eventids::kIsClosed, true);
    EXPECT_FALSE(TQEvents::PublishEventScores(fake, 0, 5)) << "no such event";
    ASSERT_TRUE(TQEvents::PublishEventScores(fake, 0, 4)) << "closed events publish too";
    using Credits = std::vector<std::pair<uint64_t, std::string>>;
    // For kB the 1000 above its best is credited first and the other 1000 joins the sum. The
    // encore has no best score, so its full 100 counts as a gain and leaves nothing.
    EXPECT_EQ(fake.credits, (Credits{{1000, "song"}, {100, "song"}, {4000, ""}}))
        << "3000 + (2000 - 1000) + (100 - 100) in one sum";
    EXPECT_EQ(fake.recentScores[kB], (std::vector<uint64_t>{2000})) << "the score is booked";
    EXPECT_TRUE(Flag(event, eventids::kScoresPublished));
    // The repeated call still reports success, so its result does not tell a first publishing from
    // a later one; the unchanged number of credits does.
    EXPECT_TRUE(TQEvents::PublishEventScores(fake, 0, 4));
    EXPECT_EQ(fake.credits.size(), 3u) << "a second publishing credits nothing";
}

// With no song above its best there is no credit by song, so 3000 + 2000 arrives as a single entry
// with an empty name. Points below a best score are still credited.
TEST_F(EventQualification, PublishingBelowEveryBestCreditsTheWholeSumAtOnce) {
    tun::Entity* event = AddEvent(4);
    Set(AddSong(event, kA, 0), ids::kPointsEarned, 3000u);
    Set(AddSong(event, kB, 0), ids::kPointsEarned, 2000u);
    fake.bestScores[kA] = 5000;
    fake.bestScores[kB] = 5000;
    ASSERT_TRUE(TQEvents::PublishEventScores(fake, 0, 4));
    using Credits = std::vector<std::pair<uint64_t, std::string>>;
    EXPECT_EQ(fake.credits, (Credits{{5000, ""}}));
}

}  // namespace eventqualificationtest
