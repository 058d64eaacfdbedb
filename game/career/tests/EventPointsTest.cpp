// The qualification points of event songs and the event's thresholds.
#include <string>

#include "game/career/events/TQEventPoints.h"
#include "game/career/tests/PlayNextSupport.h"

namespace {

using namespace playnexttest;

// The fixture turns JSON text into song attributes and asks for the points they give, without any
// event entity. The last of its tests also builds an event and checks the thresholds derived from
// its songs. The JSON library is started for the suite because the fixture parses text in its
// tests.
class EventPoints : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    // A syntax error in a test's text is reported here with the text itself. EXPECT is used
    // because a function that returns a value cannot use ASSERT.
    JSONObjectPtr Parse(const std::string& text) {
        const char* cursor = text.c_str();
        JSONObjectPtr object = JSONObject::ParseText(&cursor, nullptr);
        EXPECT_NE(object, nullptr) << text;
        return object;
    }
    // False can mean that the text did not parse or that its content gives no points. The first
    // case also records a failure in Parse, so a test expecting false does not pass on broken
    // JSON.
    bool Cqp(const std::string& text, uint32_t& cqp) {
        const JSONObjectPtr attributes = Parse(text);
        return attributes != nullptr &&
               TQEvents::ComputeCQPFromAttributes(fake, cqp, 0, tov::ID128(), *attributes);
    }
};

// The target acts as an upper limit 10000 below itself: 60000 limits the result to 50000, and
// 10000 limits it to 0. A target of 5000 lies under that margin and sets no limit. The default
// target is high enough to leave 66700 alone.
TEST_F(EventPoints, TheWorkedExampleAndTheTargetsCap) {
    // No arrangement name: the default phrase level 1 and the bump give
    // level 2, where the one iteration scores S = 50000; D = 5, RD = 5.
    uint32_t cqp = 0;
    // The object is left open so that each row can append its own target before the closing brace.
    // Only level 2 has a score; its neighbours hold 0, so reading the wrong level changes the
    // result.
    const std::string one =
        R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "Name": "p0", "MaxDifficulty": 3,
            "MaxScorePerDifficulty": [0, 0, 50000, 0]}], "SongDifficulty": 5, "RelativeDifficulty": 5)";
    const struct {
        const char* what;
        const char* target;
        uint32_t cqp;
    } cases[] = {{"the default target", "", 66700},
                 {"a target of 60000 caps at 50000", R"(, "TargetScore": 60000)", 50000},
                 {"a target of 5000 caps nothing", R"(, "TargetScore": 5000)", 66700},
                 {"a target of 10000 caps at 0", R"(, "TargetScore": 10000)", 0},
                 {"a target that is no number is the default", R"(, "TargetScore": "x")", 66700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Cqp(one + c.target + "}", cqp));
        EXPECT_EQ(cqp, c.cqp);
    }
    // Without ratings (K = 0): floor(S / 100) x 100 + 100.
    ASSERT_TRUE(Cqp(R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "MaxDifficulty": 3,
        "MaxScorePerDifficulty": [0, 0, 50050.9, 0]}], "RelativeDifficulty": -7, "SongDifficulty": 2})",
                    cqp));
    // 50050.9 / 100 is floored to 500, which gives 50000, and the fixed 100 is added. The ratings
    // in the text, -7 and 2, lead to K = 0.
    EXPECT_EQ(cqp, 50100u);
}

// The level is the larger of the phrase's own level and a floor taken from the start level, then
// raised by one if the bump applies, then held at the iteration's maximum. Start level 7 gives
// floor 11, the bump makes it 12, and 12 x 1000 + 100 = 12100. For start level 12, 17 + 1 is cut
// to 13.
TEST_F(EventPoints, TheStartLevelSetsTheFloorAndTheBump) {
    // Levels 0 to 13 score their own index x 1000 in one iteration.
    std::string scores;
    // Every level scores a different amount, so the result shows directly which level was picked.
    for (int l = 0; l <= 13; ++l) scores += std::string(l == 0 ? "" : ",") + std::to_string(l * 1000);
    // The arrangement has a name here, so a missing record means no bump. In the test before there
    // is no name at all, and there the default does get the bump.
    const std::string text = R"({"Phrases": [], "ArrangementName": "Lead", "PhraseIterations": [
        {"PhraseIndex": 0, "Name": "intro", "MaxDifficulty": 13, "MaxScorePerDifficulty": [)" +
                             scores + "]}]}";
    const struct {
        const char* what;
        int32_t start;  // -1: no arrangement records
        int32_t phrase;
        uint32_t cqp;   // K = 0: the level's score + 100
    } cases[] = {{"no arrangement records: level max(phrase 1, 0), no bump", -1, 1, 1100},
                 {"start level 2: floor 4, no bump", 2, 1, 4100},
                 {"start level 2, a phrase above the floor", 2, 6, 6100},
                 {"start level 7: floor 11 and the bump", 7, 1, 12100},
                 {"start level 12: 17 and the bump, capped at 13", 12, 1, 13100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The start level of the row before must go, or the row without records would depend on
        // its place in the table.
        fake.zeroLevels.clear();
        if (c.start >= 0) fake.zeroLevels["Lead"] = c.start;
        // The key matches the iteration's Name in the text, which is how the phrase level is
        // found.
        fake.phraseLevels["intro"] = c.phrase;
        uint32_t cqp = 0;
        ASSERT_TRUE(Cqp(text, cqp));
        EXPECT_EQ(cqp, c.cqp);
    }
}

// Each row except the first keeps "Phrases" and breaks one thing only. The rows without an
// arrangement name start from level 2: with a maximum difficulty of 4 that is past the single
// score, while a maximum of 0 brings the level down to index 0, where the text "1" is found in
// place of a number.
TEST_F(EventPoints, UnusableContentGivesNoPoints) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no phrases", R"({"PhraseIterations": []})"},
        {"iterations that are no array", R"({"Phrases": [], "PhraseIterations": {}})"},
        {"a negative phrase index",
         R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": -1, "MaxScorePerDifficulty": [1]}]})"},
        {"a phrase index that is no number",
         R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": "0", "MaxScorePerDifficulty": [1]}]})"},
        {"a negative maximum difficulty",
         R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "MaxDifficulty": -1, "MaxScorePerDifficulty": [1]}]})"},
        {"no score at the level",
         R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "MaxDifficulty": 4, "MaxScorePerDifficulty": [1]}]})"},
        {"a score that is no number",
         R"({"Phrases": [], "PhraseIterations": [{"PhraseIndex": 0, "MaxDifficulty": 0, "MaxScorePerDifficulty": ["1"]}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is one that no calculation here gives, so the check below proves that a
        // refusal does not write to the output.
        uint32_t cqp = 4321;
        EXPECT_FALSE(Cqp(c.text, cqp));
        EXPECT_EQ(cqp, 4321u) << "left untouched";
    }
}

// The set list's points are summed once and feed three values: the minimum, the reduced minimum
// and the encore's requirement. The test then changes one condition at a time on the same event,
// so its steps depend on their order.
TEST_F(EventPoints, TheSetListSumGivesTheThresholds) {
    tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
    ASSERT_NE(save, nullptr);
    tun::EntityPtr event = world.Spawn("Event");
    Set(event.Get(), ids::kEventId, 4u);
    Set(event.Get(), eventids::kIsClosed, false);
    const tun::EntityID eventId = event->GetID();
    save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string("4"), &eventId,
                                tun::kEntityRefDataType);
    const char* songs[] = {"000000000000000000000000000000A1", "000000000000000000000000000000A2",
                           "000000000000000000000000000000A3", "000000000000000000000000000000A4"};
    // The points sum to 1000, and each song has its own value, so the lookups further down can
    // tell the songs apart.
    const uint32_t points[] = {100, 200, 300, 400};
    for (int i = 0; i < 4; ++i) {
        tun::EntityPtr song = world.Spawn("EventSong");
        Set(song.Get(), eventids::kDataAssetIdStr, songs[i]);
        Set(song.Get(), ids::kCQPRequired, points[i]);
        const tun::EntityID id = song->GetID();
        // The song is stored under its own id text, the same text that the lookups by song are
        // given.
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(songs[i]), &id,
                                     tun::kEntityRefDataType);
    }
    uint32_t sum = 0;
    ASSERT_TRUE(TQEvents::SumSetListCQP(fake, event.Get(), sum));
    EXPECT_EQ(sum, 1000u);
    // A leftover override is put in place to show that it is gone after the updates.
    Set(event.Get(), eventids::kMinimumPointsOverride, 77u);
    TQEvents::UpdateMinimumPoints(fake, event.Get());
    TQEvents::UpdateMinimumPointsReduced(fake, event.Get());
    EXPECT_EQ(Number(event.Get(), eventids::kMinimumPoints), 1000u);
    EXPECT_EQ(Number(event.Get(), eventids::kMinimumPointsOverride), 0u) << "back to its default";
    // 1000 x 0.85 is 850 on paper, but the expected result is one less. A change in the arithmetic
    // or the rounding of the reduced value shows up here.
    EXPECT_EQ(Number(event.Get(), eventids::kMinimumPointsReduced), 849u) << "not 850";

    // Null attributes stand for an encore without a readable target, so the default target
    // applies. While kHasEncore is unset the requirement is 0 whatever the target is.
    TQEvents::UpdateEncorePointsRequired(fake, event.Get(), nullptr);
    EXPECT_EQ(Number(event.Get(), eventids::kEncorePointsRequired), 0u) << "no encore";
    Set(event.Get(), eventids::kHasEncore, true);
    TQEvents::UpdateEncorePointsRequired(fake, event.Get(), nullptr);
    // The target's bound, 4 x 100000 x 0.85 = 340000, is far above 1199, so the bound from the set
    // list decides.
    EXPECT_EQ(Number(event.Get(), eventids::kEncorePointsRequired), 1199u)
        << "min(1199, 4 x 100000 x 0.85)";
    const JSONObjectPtr low = Parse(R"({"TargetScore": 300})");
    TQEvents::UpdateEncorePointsRequired(fake, event.Get(), low.Get());
    // With a target of 300 the other bound is the smaller one, and 1020 replaces the earlier 1199.
    EXPECT_EQ(Number(event.Get(), eventids::kEncorePointsRequired), 1020u) << "4 x 300 x 0.85";

    uint32_t cqp = 0;
    EXPECT_TRUE(TQEvents::GetEventSongCQP(fake, 4, 0, songs[2], cqp));
    EXPECT_EQ(cqp, 300u);
    // The song exists in event 4, but the lookup is tied to the event asked for and does not
    // search the others.
    EXPECT_FALSE(TQEvents::GetEventSongCQP(fake, 5, 0, songs[2], cqp));
    // This lookup takes no event id and finds the song through the player's open events. Closing
    // the event below is enough to make it fail.
    EXPECT_TRUE(TQEvents::GetAnyEventSongCQP(fake, songs[3], 0, cqp));
    EXPECT_EQ(cqp, 400u);
    Set(event.Get(), eventids::kIsClosed, true);
    EXPECT_FALSE(TQEvents::GetAnyEventSongCQP(fake, songs[3], 0, cqp)) << "only open events";

    // A song that cannot be read ends the sum.
    const tun::EntityID gone = eventId + 999;
    // The reference names an entity that was never spawned, so the set list has an entry that
    // cannot be resolved.
    event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string("Z"), &gone,
                                 tun::kEntityRefDataType);
    // The four readable songs do not make a partial sum.
    EXPECT_FALSE(TQEvents::SumSetListCQP(fake, event.Get(), sum));
    TQEvents::UpdateMinimumPoints(fake, event.Get());
    // The earlier 1000 does not stay behind: a failed sum sets the minimum to 0.
    EXPECT_EQ(Number(event.Get(), eventids::kMinimumPoints), 0u);
}

}  // namespace

namespace {

using namespace playnexttest;

// The proposal is the best score plus 100, at least 1000, and it is allowed only if it lowers the
// points by more than 100. From 1100 to 1000 is exactly 100 and refused; from 1101 it is 101 and
// allowed. The last row guards the addition: a wrapped sum would look tiny, fall to the floor of
// 1000 and be allowed, so the proposal has to stop at UINT32_MAX.
TEST(EventPointsLowering, TheProposalIsTheBestRecentScorePlus100FromAFloorOf1000) {
    const struct {
        uint64_t best;
        uint32_t current;
        uint32_t proposal;
        bool allowed;
    } cases[] = {{650, 5000, 1000, true},       {4850, 5000, 4950, false},
                 {4799, 5000, 4899, true},      {0, 1000, 1000, false},
                 {0, 1100, 1000, false},        {0, 1101, 1000, true},
                 {UINT64_MAX, 5000, UINT32_MAX, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.best) + " against " + std::to_string(c.current));
        uint32_t proposal = 0;
        EXPECT_EQ(TQEvents::ProposeLoweredCQP(c.best, c.current, proposal), c.allowed);
        // The proposal is checked in the refused rows too, as it is written in either case.
        EXPECT_EQ(proposal, c.proposal);
    }
}

// One open event, one song needing 5000 points and its pending item form the state from which
// lowering is possible. The handles stay in the fixture, so both entities remain reachable while a
// test changes them.
class EventLowering : public PlayNextRig {
protected:
    static constexpr const char* kSong = "000000000000000000000000000000A1";
    void SetUp() override {
        PlayNextRig::SetUp();
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        ASSERT_NE(save, nullptr);
        event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, 4u);
        Set(event.Get(), eventids::kIsClosed, false);
        const tun::EntityID eventId = event->GetID();
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string("4"), &eventId,
                                    tun::kEntityRefDataType);
        song = world.Spawn("EventSong");
        Set(song.Get(), eventids::kDataAssetIdStr, kSong);
        Set(song.Get(), ids::kCQPRequired, 5000u);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(kSong), &id,
                                     tun::kEntityRefDataType);
        // The item is added last because its command names both the event and the song, so their
        // ids must be set by then. Without the item the song would count as qualified and every
        // ask would be refused.
        TQPlayNext::AddEventUnqualifiedSong(fake, song.Get(), profile.Get(), event.Get());
        // If the fourth score counted, the proposal would be 4990 + 100 = 5090, above the current
        // 5000, and lowering would never be allowed. With 650 as the best, the proposal is the
        // floor of 1000.
        fake.recentScores[kSong] = {650, 400, 200, 4990};  // the fourth is not recent
        fake.playedCounts[kSong] = 10;
    }
    // The command is written out by hand, which also pins its format: the event id, a comma and
    // the song's id text.
    tun::Entity* UnqualifiedItem() {
        return TQPlayNext::FindItemForPlayer(fake, "EventUnqualifiedSong(4,000000000000000000000000000000A1)", 0);
    }
    tun::EntityPtr event;
    tun::EntityPtr song;
};

// Asking is not a pure query: the first ask that would otherwise succeed stores the play count and
// answers no. The answer turns to yes once three more plays are counted, and each lowering stores
// a new baseline.
TEST_F(EventLowering, TheFirstAllowedAskSetsTheBaselineAndThreePlaysLaterItIsAllowed) {
    uint64_t best = 0;
    ASSERT_TRUE(TQEvents::GetBestRecentScore(fake, Song(kSong), 0, best));
    EXPECT_EQ(best, 650u) << "the best of the last three";
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4)) << "the baseline starts";
    EXPECT_TRUE(Flag(song.Get(), eventids::kHasDecreaseBaseline));
    // The play count of 10 at the time of the ask is stored, so the waiting ends at 13.
    EXPECT_EQ(Number(song.Get(), eventids::kDecreaseBaselinePlays), 10u);
    fake.playedCounts[kSong] = 12;
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4)) << "two plays";
    fake.playedCounts[kSong] = 13;
    EXPECT_TRUE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4));
    TQEvents::DecreaseCQP(fake, 0, 4, kSong);
    // 650 + 100 = 750 is below the floor, so the points drop from 5000 to 1000.
    EXPECT_EQ(Number(song.Get(), ids::kCQPRequired), 1000u);
    EXPECT_EQ(Number(UnqualifiedItem(), ids::kCQPRequired), 1000u) << "the item follows";
    EXPECT_EQ(Number(song.Get(), eventids::kDecreaseBaselinePlays), 13u) << "the new baseline";
    // Two conditions refuse here: no play has been added since the new baseline of 13, and the
    // proposal of 1000 is no lower than the current points.
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4)) << "1000 never lowers";
    TQEvents::DecreaseCQP(fake, 0, 4, kSong);
    EXPECT_EQ(Number(song.Get(), ids::kCQPRequired), 1000u);
}

// The state is first shown to allow lowering, so that each refusal after it has a single cause.
TEST_F(EventLowering, MasterModeAnItemlessSongOrAnotherEventNeverAllowIt) {
    fake.playedCounts[kSong] = 10;
    // A baseline of 0 against 10 plays is set by hand. This skips the first ask, which would only
    // store a baseline and answer no.
    Set(song.Get(), eventids::kHasDecreaseBaseline, true);
    Set(song.Get(), eventids::kDecreaseBaselinePlays, 0u);
    ASSERT_TRUE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4));
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 5)) << "no such event";
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, "000000000000000000000000000000A2", 0, 4));
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, nullptr, 0, 4));
    Set(event.Get(), ids::kMasterMode, true);
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4)) << "master mode";
    // Master mode is taken back so that the next refusal can come only from the removed item.
    Set(event.Get(), ids::kMasterMode, false);
    TQPlayNext::ForceCleanForPlayer(fake, 0, "EventUnqualifiedSong(4,000000000000000000000000000000A1)");
    EXPECT_FALSE(TQEvents::IsDecreasingCQPAllowed(fake, kSong, 0, 4)) << "qualified already";
    // The ask was refused just before, yet the points still fall to 1000, so this call does not
    // depend on that answer. Callers who want the rule applied have to ask first.
    TQEvents::DecreaseCQP(fake, 0, 4, kSong);
    EXPECT_EQ(Number(song.Get(), ids::kCQPRequired), 1000u)
        << "without an item the song's points still go down";
}

}  // namespace
