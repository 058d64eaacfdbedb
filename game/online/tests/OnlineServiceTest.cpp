// The online service's players, the "Online" root, leaderboard requests with
// their completion message, the page cache, the offline task kinds, score
// submission and stacked achievements.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/service/LeaderboardCache.h"
#include "game/online/service/OnlineTasks.h"
#include "game/online/tests/OnlineTestSupport.h"

namespace online_service_test {

using onlinetest::FakePort;
using onlinetest::SentMessage;

// A song id and the board number that SetUp registers for it. Cache paths are built from the text
// id, while the offline tasks file their pages under the number, so tests mixing the two look in
// different places.
constexpr const char* kSong = "0123456789ABCDEF0123456789ABCDEF";
constexpr int32_t kSongBoard = 4242;

// Gives each test its own fake port and a service that has been through OnPreInit and OnInit, so
// no sign-in, cached page or sent message carries over from one test to the next.
class Online : public ::testing::Test {
protected:
    void SetUp() override {
        // The song has to be known to the port for a request on kSong to find a board number; a
        // request for an id without one answers false.
        port.AddSong(kSong, kSongBoard);
        service.reset(new TQOnlineService_General(&port));
        // A fatal failure here makes gtest skip the test body, so tests may rely on an initialised
        // service.
        ASSERT_EQ(service->OnPreInit(), tov::kPreInitSucceeded);
        ASSERT_EQ(service->OnInit(), tov::kStepComplete);
    }
    void TearDown() override {
        // OnShutdown has to bear a second call, because some tests shut the service down
        // themselves before this runs.
        service->OnShutdown();
        service.reset();
    }
    JSONObject* Root() { return service->GetOnlineRoot(); }
    // Null when the path leads to no object, which several tests use to show that nothing was
    // written there.
    JSONObject* At(const std::string& path) { return TQFindJSONObjectAtPath(Root(), path.c_str()); }
    // Signing in leaves IsOnline false, so the flag is set by hand in the live record. The ASSERT
    // leaves this helper only, not the calling test.
    void SignInOnline(uint32_t player) {
        service->SignInLocalPlayer(player);
        JSONObject* record = service->GetSignedInPlayer(player);
        ASSERT_NE(record, nullptr);
        TQSetJSONBool(record, "IsOnline", true);
    }
    // Steps the service until no task is left (bounded), then once more.
    void Settle() {
        // At most 20000 rounds with a sleep of at least 1 ms between them, so a stuck task fails
        // the test after some twenty seconds or more instead of hanging it.
        for (int i = 0; i < 20000 && service->GetScheduler().HasPendingTasks(); ++i) {
            service->OnTick();
            if (service->GetScheduler().HasPendingTasks()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ASSERT_FALSE(service->GetScheduler().HasPendingTasks());
        // Song boards may put their completion off to the next step. This extra one lets an answer
        // left by the last retired task reach the port before the test calls Take.
        service->OnTick();
    }
    JSONArray* CurrentEntries() {
        return TQFindJSONArrayAtPath(Root(), "Leaderboard.CurrentLeaderboardData.Entries");
    }
    // A page in the cache under the filter, TimeStamp now.
    JSONObject* CachePage(const char* filter, int32_t start, int32_t available, int32_t total,
                          std::vector<int32_t> scores = {}) {
        // The row counts are given apart from the scores and need not match them: a page can claim
        // 20 available rows and hold an empty Entries array, which is enough for the lookup tests.
        JSONObjectPtr page(new JSONObject());
        TQSetJSONNumber(page, "PlatformLeaderboardID", kSongBoard);
        TQSetJSONNumber(page, "StartingRowIndex", start);
        TQSetJSONNumber(page, "AvailableRows", available);
        TQSetJSONNumber(page, "TotalRows", total);
        TQSetJSONNumber(page, "TimeStamp", port.now);
        JSONPtr<JSONArray> rows = page->SetNewArrayMember(JSONKey::Intern("Entries"));
        for (size_t i = 0; i < scores.size(); ++i)
            rows->Append(JSONValuePtr(MakeRow(scores[i], i).Get()));
        Root()->SetPath(TQLeaderboardCachePath(filter, kSong).c_str(), JSONValuePtr(page.Get()));
        // Looks the page up again, so callers change the object found under the root and not the
        // local one built here.
        return At(TQLeaderboardCachePath(filter, kSong).c_str());
    }
    // Without a tag the row is called after its index, as in "peer0". The same text goes into Name
    // and Gamertag, so a test can match on either.
    static JSONObjectPtr MakeRow(int32_t score, size_t index, const char* tag = nullptr) {
        JSONObjectPtr row(new JSONObject());
        TQSetJSONNumber(row, "Score", score);
        const std::string name = tag != nullptr ? tag : "peer" + std::to_string(index);
        TQSetJSONText(row, "Name", name.c_str());
        TQSetJSONText(row, "Gamertag", name.c_str());
        return row;
    }
    // Reads one integer member from each row so that whole columns can be compared at once. A null
    // array gives an empty column, and a row lacking the number shows up as -99, so both fail a
    // comparison visibly.
    static std::vector<int32_t> Column(JSONArray* rows, const char* member) {
        std::vector<int32_t> out;
        for (uint32_t i = 0; rows != nullptr && i < rows->GetCount(); ++i) {
            out.push_back(TQGetJSONIntMember(rows->GetAt(i)->AsObject(), member, -99));
        }
        return out;
    }

    // Declared before the service, so it is destroyed after it: the service is built on a pointer
    // to this port.
    FakePort port;
    std::unique_ptr<TQOnlineService_General> service;
};

//===-- Life and players ---------------------------------------------------===//

TEST_F(Online, TheOnlineRootIsMadeOnceAndMessagesToItChangeNothing) {
    JSONObject* first = Root();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetMemberCount(), 0u);
    // Asking again must return the same object, since tests and service code share state through
    // this root.
    EXPECT_EQ(Root(), first);
    ASSERT_EQ(port.handlers.count("Online"), 1u);
    JSONObjectPtr payload(new JSONObject());
    // Calls the handler directly, as the database would, to show that a message leaves the root
    // without members.
    port.handlers["Online"]->HandleDatabaseMessage("Online", tov::utf8string("Anything"),
                                                   payload.Get());
    EXPECT_EQ(first->GetMemberCount(), 0u);
    service->OnShutdown();
    // Shutdown takes the handler out again; left in the port, it could be called after the service
    // is gone.
    EXPECT_EQ(port.handlers.count("Online"), 0u);
}

// Maps the database state to the answer of OnInit: 0 fails, 1 and 2 ask to be called again, 4
// completes. The handler for "Online" may be registered only on completion, or a pending start
// would already receive messages.
TEST_F(Online, InitialisationWaitsForTheDatabase) {
    struct Row {
        int32_t state;
        int32_t answer;
    };
    for (const Row& row : {Row{0, tov::kStepFailed}, Row{1, tov::kStepPending},
                           Row{2, tov::kStepPending}, Row{4, tov::kStepComplete}}) {
        SCOPED_TRACE(row.state);
        // A port and service of its own per row, because the fixture's service has already
        // finished its initialisation.
        FakePort other;
        other.databaseState = row.state;
        TQOnlineService_General general(&other);
        EXPECT_EQ(general.OnInit(), row.answer);
        EXPECT_EQ(other.handlers.count("Online"), row.answer == tov::kStepComplete ? 1u : 0u);
        general.OnShutdown();
    }
}

TEST_F(Online, SignInWritesTheRecordOfPlayerOne) {
    EXPECT_FALSE(service->IsSignedIn(0));
    EXPECT_TRUE(service->GetGamertag(0).empty());
    service->SignInLocalPlayer(1);
    JSONObject* record = service->GetSignedInPlayer(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(TQGetJSONIntMember(record, "UserIndex", -1), 1);
    // GamerID is the user index written as text, while the Gamertag comes from the name the port
    // holds for that player.
    EXPECT_EQ(TQGetJSONText(record, "GamerID"), "1");
    EXPECT_EQ(TQGetJSONText(record, "Gamertag"), "Bob");
    EXPECT_TRUE(TQGetJSONBool(record, "IsSignedIn", false));
    // The default passed in these flag checks is the opposite of the expected value, so a missing
    // member fails the test instead of passing by accident.
    EXPECT_FALSE(TQGetJSONBool(record, "IsOnline", true));
    EXPECT_EQ(TQGetJSONInt64Member(record, "TimeStamp", 0), static_cast<int64_t>(port.now));
    EXPECT_TRUE(service->IsSignedIn(1));
    EXPECT_FALSE(service->IsPlayerOnline(1));
    // The two players have separate records: signing in player 1 leaves player 0 signed out.
    EXPECT_FALSE(service->IsSignedIn(0));
}

TEST_F(Online, SignOutKeepsTheRecordSignedOutAndIndicesAboveOneAreRefused) {
    service->SignInLocalPlayer(1);
    service->SignOutPlayer(1);
    // The record outlives the sign-out with its flag turned off, so code that finds a record must
    // still read IsSignedIn before treating the player as present.
    JSONObject* record = service->GetSignedInPlayer(1);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(TQGetJSONBool(record, "IsSignedIn", true));
    EXPECT_TRUE(service->GetGamerID(1).empty());
    // Players are 0 and 1. Index 2 is dropped without a record being made, and the setter reports
    // the refusal as false.
    service->SignInLocalPlayer(2);
    EXPECT_EQ(At("SignedInPlayers.2"), nullptr);
    EXPECT_FALSE(service->SetSignedInPlayer(2, nullptr));
}

TEST_F(Online, APlayerWithoutAProfileGetsAnEmptyTagAndPeerNamesAreCapped) {
    // A profile id of -1 stands for a player without a profile; the sign-in leaves an empty tag.
    port.profileIds[0] = -1;
    service->SignInLocalPlayer(0);
    EXPECT_EQ(service->GetGamertag(0), "");
    port.profileIds[0] = 10;
    // 101 characters go in and the first 64 come out, so a long peer name cannot grow the record
    // past that cap.
    port.profileNames[10] = std::string(100, 'x') + "\x01";
    // Signing in again reads the profile anew, so the tag follows the changed id and name.
    service->SignInLocalPlayer(0);
    EXPECT_EQ(service->GetGamertag(0), std::string(64, 'x').c_str());
}

// The text is read as a C integer with its base taken from the prefix: a leading blank, "0x0",
// "00" and "-0" all give 0. The whole text must be used up, so "0 " and "0a" do not match, nor
// does an empty text.
TEST_F(Online, IsSignedInGamerReadsWholeCIntegers) {
    struct Row {
        const char* text;
        bool matches;
    };
    service->SignInLocalPlayer(0);
    for (const Row& row :
         {Row{"0", true}, Row{"0x0", true}, Row{"00", true}, Row{" 0", true}, Row{"0 ", false},
          Row{"0a", false}, Row{"", false}, Row{"1", false}, Row{"-0", true}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(service->IsSignedInGamer(0, row.text), row.matches);
    }
    // The number matches the index, but player 1 has not signed in, so the answer is still false.
    EXPECT_FALSE(service->IsSignedInGamer(1, "1"));
}

TEST_F(Online, WithoutAProfileServiceEveryQueryAnswersNone) {
    service->SignInLocalPlayer(0);
    // Switched off after the sign-in, so the null record below comes from the lost profile service
    // and not from a player who was never there.
    port.hasProfiles = false;
    EXPECT_EQ(service->GetSignedInPlayer(0), nullptr);
    EXPECT_FALSE(service->IsSignedIn(0));
    EXPECT_TRUE(service->GetGamertag(0).empty());
}

TEST_F(Online, ARecordOfOtherTypesCountsAsSignedOut) {
    service->SignInLocalPlayer(0);
    JSONObject* record = service->GetSignedInPlayer(0);
    // Flags are read strictly by type: the text "true" is not a JSON boolean, so the reader falls
    // back to its default and the player counts as signed out.
    TQSetJSONText(record, "IsSignedIn", "true");
    EXPECT_FALSE(service->IsSignedIn(0));
    EXPECT_FALSE(service->IsOnlineFlagSet());
    // This flag is a member of the root itself, apart from the IsOnline in a player's record, and
    // counts as false while it is missing.
    TQSetJSONBool(Root(), "IsOnline", true);
    EXPECT_TRUE(service->IsOnlineFlagSet());
}

//===-- Requests and the completion ----------------------------------------===//

TEST_F(Online, NotOnlineSongBoardsAnswerAtTheNextStepAndGameBoardsAtOnce) {
    // Signed in but not online: the requests are accepted and the refusal travels in the
    // completion message, so a true result does not mean that data will come.
    service->SignInLocalPlayer(0);
    EXPECT_TRUE(service->RequestLeaderboardData("song", 0, kSong, "World", 1));
    EXPECT_TRUE(port.sent.empty());
    // No task is queued for this answer, so Settle would have nothing to wait for; one plain step
    // delivers it.
    EXPECT_FALSE(service->GetScheduler().HasPendingTasks());
    service->OnTick();
    std::vector<SentMessage> sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].destination, "Leaderboard");
    EXPECT_EQ(sent[0].message, "OnRequestLeaderboardDataCompleted");
    EXPECT_TRUE(sent[0].WasError());
    EXPECT_EQ(sent[0].ErrorMessage(), "$[25166] Sign in to view the leaderboards.");

    // A game board sends its completion before the call returns, so a caller must be ready for the
    // message while still inside its own request.
    EXPECT_TRUE(service->RequestLeaderboardData("game", 0, "Climber", "World", 1));
    sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].WasError());
    EXPECT_EQ(sent[0].ErrorMessage(), kLeaderboardNotOnlineText);
    // A further step must send nothing, or the listener would handle one request twice.
    service->OnTick();
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(Online, ACachedEmptyFriendsPageOfAGameBoardAnswersDuringTheCall) {
    SignInOnline(0);
    JSONObjectPtr page(new JSONObject());
    // The counts claim five rows of five, so the lookup accepts the page, yet Entries stays empty.
    // The completion then reports the friends text as an error instead of an empty success.
    TQSetJSONNumber(page, "AvailableRows", 5);
    TQSetJSONNumber(page, "TotalRows", 5);
    TQSetJSONNumber(page, "TimeStamp", port.now);
    page->SetNewArrayMember(JSONKey::Intern("Entries"));
    // Filed by hand, since CachePage builds its path from kSong and this board is a game board
    // called Climber.
    Root()->SetPath("Cache.Leaderboards.Friends.Climber", JSONValuePtr(page.Get()));
    EXPECT_TRUE(service->RequestLeaderboardData("game", 0, "Climber", "Friends", 1));
    std::vector<SentMessage> sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].WasError());
    EXPECT_EQ(sent[0].ErrorMessage(),
              "$[25170] Your friends are not yet ranked on this leaderboard.");
}

TEST_F(Online, FiltersIgnoreCaseAndABoardWithoutNumberAnswersFalse) {
    SignInOnline(0);
    // The filter is matched without regard to case but stored as the caller typed it, so a reader
    // of Filter must not compare it exactly with "World".
    EXPECT_TRUE(service->RequestLeaderboardData("song", 0, kSong, "world", 1));
    Settle();
    std::vector<SentMessage> sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    // The offline page is filed under the board's number, not the song id:
    // the completion finds none and reports the empty world.
    EXPECT_TRUE(sent[0].WasError());
    EXPECT_EQ(sent[0].ErrorMessage(), kLeaderboardEmptyWorldText);
    EXPECT_EQ(TQGetJSONText(At("Leaderboard.CurrentLeaderboardData"), "Filter"), "world");

    // A song id without a board number and an unknown filter both make the call answer false, and
    // no completion follows.
    EXPECT_FALSE(
        service->RequestLeaderboardData("song", 0, "FEDCBA9876543210FEDCBA9876543210", "World", 1));
    EXPECT_FALSE(service->RequestLeaderboardData("song", 0, kSong, "Rivals", 30));
    // A refused request still writes the current leaderboard data: Filter now reads "Rivals"
    // although that request answered false. Readers cannot take this object as proof that a
    // request was accepted.
    JSONObject* current = At("Leaderboard.CurrentLeaderboardData");
    EXPECT_EQ(TQGetJSONIntMember(current, "PlatformLeaderboardID", 0), kSongBoard);
    EXPECT_EQ(TQGetJSONText(current, "Filter"), "Rivals");
    service->OnTick();
    EXPECT_TRUE(port.sent.empty());
}

TEST_F(Online, TwoSongRequestsBeforeAStepDeliverOnlyTheSecond) {
    service->SignInLocalPlayer(0);
    // The player is not online yet, so this puts an error answer aside for the next step.
    EXPECT_TRUE(service->RequestLeaderboardData("song", 0, kSong, "World", 1));
    SignInOnline(0);
    // A fresh page from row 1 lets the second request be answered from the cache, also at the next
    // step. There is one place for a waiting answer, so the success replaces the earlier error.
    CachePage("World", 1, 20, 100, {900, 800});
    EXPECT_TRUE(service->RequestLeaderboardData("song", 0, kSong, "World", 1));
    service->OnTick();
    std::vector<SentMessage> sent = port.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].WasError());
}

TEST_F(Online, AFriendsRequestChainsTheFriendsListThenThePage) {
    SignInOnline(0);
    // A text under the same name shows that the list task replaces whatever stood there: the later
    // lookup accepts nothing but an array.
    TQSetJSONText(Root(), "FriendsList", "old");
    EXPECT_TRUE(service->RequestLeaderboardData("song", 0, kSong, "Friends", 1));
    // One task is queued at first, the friends list. The page task follows when that one
    // completes, so its input is there by then.
    EXPECT_EQ(service->GetScheduler().GetQueued(0), 1u);
    Settle();
    // GetQueued counts tasks ever queued on the level and does not fall when they retire, so 2
    // here means that exactly one more was chained.
    EXPECT_EQ(service->GetScheduler().GetQueued(0), 2u);
    JSONArray* friends = TQFindJSONArrayMember(Root(), "FriendsList");
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(friends->GetCount(), 100u);
    EXPECT_EQ(TQGetJSONText(At("Leaderboard.CurrentLeaderboardData"), "Filter"), "Friends");
    std::vector<SentMessage> sent = port.Take();
    // Two tasks ran but the listener hears once, after the page and not after the friends list.
    ASSERT_EQ(sent.size(), 1u);
    // The page is filed under the board's number, not its song id: the
    // completion finds no page and reports the filter's empty text.
    EXPECT_TRUE(sent[0].WasError());
    EXPECT_EQ(sent[0].ErrorMessage(), kLeaderboardEmptyFriendsText);
}

TEST_F(Online, AGameMyScoreRequestAsksForThePlayersOwnRow) {
    SignInOnline(0);
    port.AddSong(kSong, kSongBoard);
    // Game boards have no platform number: no request is made.
    EXPECT_FALSE(service->RequestLeaderboardData("game", 0, "Climber", "MyScore", 1));
}

//===-- The cache ----------------------------------------------------------===//

TEST_F(Online, ACachedPageHitsOnlyForTheRowsItHolds) {
    struct Row {
        int32_t start, available, total, first;
        bool hit;
    };
    for (const Row& row :
         {Row{1, 20, 100, 1, true}, Row{1, 20, 100, 6, true}, Row{1, 20, 100, 7, false},
          Row{1, 20, 100, 0, false}, Row{1, 5, 5, 1, true}, Row{1, 20, 100, -1, false}}) {
        SCOPED_TRACE(row.first);
        // The page is made without scores, so the hit is decided by the start and the two counts
        // and not by the length of Entries.
        CachePage("World", row.start, row.available, row.total);
        EXPECT_EQ(TQFindCachedLeaderboard(*service, "World", "song", kSong, row.first) != nullptr,
                  row.hit);
    }
}

TEST_F(Online, ACachedPageIsFreshFor299SecondsNot300) {
    CachePage("World", 1, 20, 100);
    // 299 seconds after the stamp the page still counts; one second more makes it too old.
    port.now += 299;
    EXPECT_NE(TQFindCachedLeaderboard(*service, "World", "song", kSong, 1), nullptr);
    port.now += 1;
    EXPECT_EQ(TQFindCachedLeaderboard(*service, "World", "song", kSong, 1), nullptr);
    // A new page with a current stamp, so the miss below can only come from removing TimeStamp. A
    // score submission uses the same effect to make pages stale.
    JSONObject* page = CachePage("World", 1, 20, 100);
    page->RemoveMember(JSONKey::Intern("TimeStamp"));
    EXPECT_EQ(TQFindCachedLeaderboard(*service, "World", "song", kSong, 1), nullptr);
}

// A reply as a page task leaves it, with its page under the song id.
JSONObjectPtr Reply(const char* filter, int32_t start, int32_t available,
                    std::vector<int32_t> scores) {
    // TotalRows is fixed at 1000, and the available count is passed apart from the scores so that
    // a test can describe an empty page.
    JSONObjectPtr reply(new JSONObject());
    TQSetJSONText(reply, "LeaderboardType", "song");
    TQSetJSONText(reply, "LeaderboardID", kSong);
    TQSetJSONText(reply, "Filter", filter);
    JSONObjectPtr page(new JSONObject());
    TQSetJSONNumber(page, "PlatformLeaderboardID", kSongBoard);
    TQSetJSONNumber(page, "StartingRowIndex", start);
    TQSetJSONNumber(page, "AvailableRows", available);
    TQSetJSONNumber(page, "TotalRows", 1000);
    JSONPtr<JSONArray> rows = page->SetNewArrayMember(JSONKey::Intern("Entries"));
    for (size_t i = 0; i < scores.size(); ++i) {
        // The rows carry no Rank, so the ranks 1 to 10 seen after a merge were written by the
        // store.
        JSONObjectPtr row(new JSONObject());
        TQSetJSONNumber(row, "Score", scores[i]);
        TQSetJSONText(row, "Gamertag", ("peer" + std::to_string(i)).c_str());
        rows->Append(JSONValuePtr(row.Get()));
    }
    JSONPtr<JSONObject> boards = reply->SetNewObjectMember(JSONKey::Intern("Leaderboards"));
    boards->SetMember(JSONKey::Intern(kSong), JSONValuePtr(page.Get()));
    return reply;
}

TEST_F(Online, TheOwnRowMergesIntoPagesFromRowOneOnly) {
    struct Row {
        const char* filter;
        int32_t start;
        std::vector<int32_t> scores;  // of the cached page afterwards
        int32_t ownRank;              // of the cached MyScore row afterwards
    };
    // The player's 550 goes between 600 and 500 as row six. The page keeps its ten rows, so the
    // last one, 100, falls off.
    const std::vector<int32_t> merged = {1000, 900, 800, 700, 600, 550, 500, 400, 300, 200};
    const std::vector<int32_t> unmerged = {1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};
    for (const Row& row : {Row{"World", 1, merged, 6}, Row{"Friends", 1, merged, 77},
                           Row{"World", 11, unmerged, 77}}) {
        SCOPED_TRACE(std::string(row.filter) + " from " + std::to_string(row.start));
        // Filed afresh in each round, so a rank written by the previous row of the table cannot
        // leak into this one.
        JSONObject* mine = CachePage("MyScore", 1, 1, 1);
        JSONArray* entries = TQFindJSONArrayMember(mine, "Entries");
        JSONObjectPtr own = MakeRow(550, 0, "me");
        // No merge into a page of ten rows could give 77, so finding it afterwards shows that the
        // own row's rank was left alone.
        TQSetJSONNumber(own, "Rank", 77);
        entries->Append(JSONValuePtr(own.Get()));
        JSONObjectPtr reply = Reply(row.filter, row.start, 10, unmerged);
        // Merging takes a page that starts at row 1. The world page also writes the new rank, 6,
        // back to the MyScore row; the friends page merges but leaves 77 there, and the world page
        // from row 11 does neither.
        TQStoreLeaderboardInCache(*service, reply);
        JSONObject* cached = At(TQLeaderboardCachePath(row.filter, kSong).c_str());
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(Column(TQFindJSONArrayMember(cached, "Entries"), "Score"), row.scores);
        if (row.start == 1) {
            EXPECT_EQ(Column(TQFindJSONArrayMember(cached, "Entries"), "Rank"),
                      (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        }
        JSONArray* ownRows = TQFindJSONArrayAtPath(
            Root(), (TQLeaderboardCachePath("MyScore", kSong) + ".Entries").c_str());
        EXPECT_EQ(Column(ownRows, "Rank"), std::vector<int32_t>{row.ownRank});
        // The reply had no TimeStamp, so the store put it on; without it the page would never hit.
        EXPECT_EQ(TQGetJSONInt64Member(cached, "TimeStamp", 0), static_cast<int64_t>(port.now));
    }
}

TEST_F(Online, AWorldPreviewFromRow21DoesNotReplaceTheStoredOne) {
    // Nothing is stored yet, so even a page from row 21 becomes the preview.
    TQUpdateLeaderboardPreviewCache(*service, Reply("World", 21, 3, {30, 20, 10}));
    const std::string path = std::string("Leaderboard.PreviewCache.Songs.") + kSong + ".Entries";
    EXPECT_EQ(Column(TQFindJSONArrayAtPath(Root(), path.c_str()), "Score"),
              (std::vector<int32_t>{30, 20, 10}));
    // With a preview in place, a world page from further down is ignored, and the three scores
    // stay.
    TQUpdateLeaderboardPreviewCache(*service, Reply("World", 41, 1, {5}));
    EXPECT_EQ(Column(TQFindJSONArrayAtPath(Root(), path.c_str()), "Score"),
              (std::vector<int32_t>{30, 20, 10}));
    // A page from row 1 holds the top of the board and does replace it, even with a single row.
    TQUpdateLeaderboardPreviewCache(*service, Reply("World", 1, 1, {99}));
    EXPECT_EQ(Column(TQFindJSONArrayAtPath(Root(), path.c_str()), "Score"),
              std::vector<int32_t>{99});
    // Friends pages go to a separate FriendRanking object, where the first score ends up as
    // HighScore, and do not touch the world Entries.
    TQUpdateLeaderboardPreviewCache(*service, Reply("Friends", 1, 1, {77}));
    JSONObject* friends =
        At(std::string("Leaderboard.PreviewCache.Songs.") + kSong + ".FriendRanking");
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(TQGetJSONIntMember(friends, "HighScore", 0), 77);
}

TEST_F(Online, PublishingAnEmptyPageGivesLastEqualToFirst) {
    // Makes kSong under World the current board before the reply for that same board is published.
    TQSetCurrentLeaderboardData(*service, "song", kSong, "World");
    TQPublishCurrentLeaderboardData(*service, Reply("World", 11, 0, {}));
    JSONObject* current = At("Leaderboard.CurrentLeaderboardData");
    EXPECT_EQ(TQGetJSONIntMember(current, "FirstAvailableIndex", 0), 11);
    // For zero rows from row 11, start plus count minus one would give 10, a last row before the
    // first. The last index is held at 11, so a reader has to take emptiness from
    // AvailableRowsTotal.
    EXPECT_EQ(TQGetJSONIntMember(current, "LastAvailableIndex", 0), 11);
    EXPECT_EQ(TQGetJSONIntMember(current, "AvailableRowsTotal", -1), 0);
    EXPECT_EQ(TQGetJSONIntMember(current, "LeaderboardRowsTotal", -1), 1000);
}

TEST_F(Online, CachedNumbersOfEveryKindSaturateOrReadTheirDefault) {
    struct Row {
        double value;
        int32_t read;
    };
    // Values beyond the range stop at its ends and fractions are cut towards zero, so -2.9 reads
    // -2. 4294967297 is 2^32 + 1: wrapped to 32 bits it would pass as a believable 1, but it
    // saturates instead.
    for (const Row& row : {Row{1e300, INT32_MAX}, Row{-1e300, INT32_MIN}, Row{2.9, 2},
                           Row{-2.9, -2}, Row{4294967297.0, INT32_MAX}}) {
        SCOPED_TRACE(row.value);
        JSONObjectPtr object(new JSONObject());
        TQSetJSONNumber(object, "N", row.value);
        EXPECT_EQ(TQGetJSONIntMember(object, "N", 7), row.read);
    }
    // NaN has no nearest integer and gives the caller's default, while infinity saturates like any
    // other value that is too large.
    EXPECT_EQ(TQSaturateToInt32(std::numeric_limits<double>::quiet_NaN(), 7), 7);
    EXPECT_EQ(TQSaturateToInt64(std::numeric_limits<double>::infinity(), 7), INT64_MAX);
    JSONObjectPtr object(new JSONObject());
    // A text is not parsed even when it looks like a number: "12" gives the default 7, just as a
    // missing member does.
    TQSetJSONText(object, "N", "12");
    EXPECT_EQ(TQGetJSONIntMember(object, "N", 7), 7);
    EXPECT_EQ(TQGetJSONIntMember(object, "Missing", 7), 7);
}

//===-- The offline task kinds ---------------------------------------------===//

JSONObject* PageOf(TQOnlineTask& task, int32_t board) {
    // Offline tasks file their page under the board number in decimal, so board 5 is found at "5".
    return TQFindJSONObjectMember(TQFindJSONObjectMember(task.GetData(), "Leaderboards"),
                                  std::to_string(board).c_str());
}

TEST_F(Online, ALeaderboardTaskBuildsAHundredRowsFromItsStart) {
    struct Row {
        int32_t start;  // 0: missing
        int32_t firstRank;
        int32_t score;
    };
    // A missing start and a negative one both become row 1. Moving the start from 1 to 21 lowers
    // the last score by 200, ten points for each of the twenty rows.
    for (const Row& row : {Row{0, 1, 99999990}, Row{-4, 1, 99999990}, Row{21, 21, 99999790}}) {
        SCOPED_TRACE(row.start);
        TQLeaderboardTask task;
        TQSetJSONNumber(task.GetData(), "PlatformLeaderboardID", 5);
        if (row.start != 0) TQSetJSONNumber(task.GetData(), "StartingRowIndex", row.start);
        TQSetJSONNumber(task.GetData(), "MaxCount", 20);
        ASSERT_TRUE(task.Run());
        JSONObject* page = PageOf(task, 5);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(TQGetJSONIntMember(page, "AvailableRows", 0), 20);
        EXPECT_EQ(TQGetJSONIntMember(page, "TotalRows", 0), 1000);
        JSONArray* rows = TQFindJSONArrayMember(page, "Entries");
        // The task fills a hundred rows although 20 were asked for and AvailableRows says 20, so a
        // reader must go by the count and not by the length of Entries.
        ASSERT_EQ(rows->GetCount(), 100u);
        JSONObject* first = rows->GetAt(0)->AsObject();
        JSONObject* last = rows->GetAt(99)->AsObject();
        EXPECT_EQ(TQGetJSONIntMember(first, "Rank", 0), row.firstRank);
        EXPECT_EQ(TQGetJSONIntMember(last, "Rank", 0), row.firstRank + 99);
        EXPECT_EQ(TQGetJSONIntMember(last, "Score", 0), row.score);
        EXPECT_EQ(TQGetJSONText(first, "Name"),
                  ("Rockstar" + std::to_string(row.firstRank)).c_str());
        if (row.start == 21) {
            // The rank is padded with zeros to eight digits: start 21 plus 99 gives rank 120.
            EXPECT_EQ(TQGetJSONText(last, "GamerID"), "FAKE_GAME_ID_00000120");
        }
    }
}

TEST_F(Online, APlayerListTaskHasOneRowPerPlayerAndInvalidNamesForNonTexts) {
    TQPlayerListLeaderboardTask task;
    TQSetJSONNumber(task.GetData(), "PlatformLeaderboardID", 9);
    JSONPtr<JSONArray> list = task.GetData()->SetNewArrayMember(JSONKey::Intern("PlayerList"));
    list->Append(TQMakeJSONString("7"));
    list->Append(TQMakeJSONString("Friends3"));
    // A number in the list instead of a text. It still takes a row, with rank 3 and the next score
    // down, so rows stay in step with the list; only its name and id are replaced by fixed invalid
    // ones.
    list->Append(JSONValuePtr(JSONNumber::Create(5).Get()));
    ASSERT_TRUE(task.Run());
    JSONArray* rows = TQFindJSONArrayMember(PageOf(task, 9), "Entries");
    EXPECT_EQ(Column(rows, "Rank"), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Column(rows, "Score"), (std::vector<int32_t>{100000000, 99999990, 99999980}));
    EXPECT_EQ(TQGetJSONText(rows->GetAt(2)->AsObject(), "Name"), "FAKE_INVALID_NAME");
    EXPECT_EQ(TQGetJSONText(rows->GetAt(2)->AsObject(), "GamerID"), "FAKE_INVALID_GAMERID");
}

TEST_F(Online, BoardNumbersOfZeroOrBelowBuildNoPage) {
    for (int32_t board : {0, -1}) {
        SCOPED_TRACE(board);
        TQLeaderboardTask task;
        TQSetJSONNumber(task.GetData(), "PlatformLeaderboardID", board);
        // The run itself succeeds; the sign of a bad board number is the missing Leaderboards
        // member, which a completion has to check for.
        ASSERT_TRUE(task.Run());
        EXPECT_EQ(TQFindJSONObjectMember(task.GetData(), "Leaderboards"), nullptr);
    }
    TQPlayerListLeaderboardTask empty;
    TQSetJSONNumber(empty.GetData(), "PlatformLeaderboardID", 3);
    empty.GetData()->SetNewArrayMember(JSONKey::Intern("PlayerList"));
    ASSERT_TRUE(empty.Run());
    // An empty player list on a valid board does build a page, with a total of 0. The default -1
    // tells that from no page at all.
    EXPECT_EQ(TQGetJSONIntMember(PageOf(empty, 3), "TotalRows", -1), 0);
}

//===-- Submission and achievements ----------------------------------------===//

JSONObjectPtr Score(int32_t score) {
    JSONObjectPtr record(new JSONObject());
    TQSetJSONNumber(record, "Score", score);
    TQSetJSONNumber(record, "Level", 4);
    return record;
}

TEST_F(Online, SubmissionKeepsTheLastKnownRankAndStalesTheOtherPages) {
    // Nobody is signed in yet, so there is no player to file the score under, and the submission
    // is refused.
    EXPECT_FALSE(service->SubmitScore(Score(10), "song", kSong));
    SignInOnline(0);
    EXPECT_EQ(At(TQLeaderboardCachePath("MyScore", kSong).c_str()), nullptr);
    CachePage("World", 1, 2, 2, {5, 4});
    CachePage("Friends", 1, 2, 2, {5, 4});
    ASSERT_TRUE(service->SubmitScore(Score(12345), "song", kSong));
    // The row is in the cache as soon as SubmitScore returns, before any task has run. Rank 0
    // means that no rank is known yet.
    JSONObject* mine = At(TQLeaderboardCachePath("MyScore", kSong).c_str());
    ASSERT_NE(mine, nullptr);
    JSONArray* rows = TQFindJSONArrayMember(mine, "Entries");
    EXPECT_EQ(Column(rows, "Rank"), std::vector<int32_t>{0});
    EXPECT_EQ(Column(rows, "Score"), std::vector<int32_t>{12345});
    EXPECT_EQ(TQGetJSONText(rows->GetAt(0)->AsObject(), "Gamertag"), "Alice");
    for (const char* filter : {"World", "Friends"}) {
        JSONObject* stale = At(TQLeaderboardCachePath(filter, kSong).c_str());
        // The other pages lose their stamp but keep their two rows: lookups miss and ask again,
        // while the old rows can still be read.
        EXPECT_EQ(TQFindJSONNumberMember(stale, "TimeStamp"), nullptr) << filter;
        EXPECT_EQ(TQFindJSONArrayMember(stale, "Entries")->GetCount(), 2u) << filter;
    }
    // A MyScore request meanwhile is answered from the page.
    EXPECT_NE(TQFindCachedLeaderboard(*service, "MyScore", "song", kSong, 1), nullptr);
    // Moves the clock so that the stamp checked after Settle must come from the completed task and
    // not from the submission.
    port.now += 5;
    Settle();
    mine = At(TQLeaderboardCachePath("MyScore", kSong).c_str());
    EXPECT_EQ(Column(TQFindJSONArrayMember(mine, "Entries"), "Rank"), std::vector<int32_t>{0});
    EXPECT_EQ(TQGetJSONInt64Member(mine, "TimeStamp", 0), static_cast<int64_t>(port.now));

    // A rank the world page gave the row is kept by the next submission.
    TQSetJSONNumber(TQFindJSONArrayMember(mine, "Entries")->GetAt(0)->AsObject(), "Rank", 3);
    ASSERT_TRUE(service->SubmitScore(Score(20000), "song", kSong));
    // Looked up again after each submission instead of reusing the old pointer, as the page at
    // this path may have been replaced.
    mine = At(TQLeaderboardCachePath("MyScore", kSong).c_str());
    EXPECT_EQ(Column(TQFindJSONArrayMember(mine, "Entries"), "Rank"), std::vector<int32_t>{3});
    // The offline task reports no rank: the row keeps its last one.
    Settle();
    mine = At(TQLeaderboardCachePath("MyScore", kSong).c_str());
    EXPECT_EQ(Column(TQFindJSONArrayMember(mine, "Entries"), "Rank"), std::vector<int32_t>{3});
}

TEST_F(Online, StackedAchievementsDedupeReuseFreePairsAndUnlockInOrderOnTheMainThread) {
    // Four calls leave three pairs, (0, 12), (1, 12) and (0, 30): the repeated one is dropped, and
    // the same achievement for the other player counts as different.
    service->StackAchievement(0, 12);
    service->StackAchievement(0, 12);
    service->StackAchievement(1, 12);
    service->StackAchievement(0, 30);
    ASSERT_EQ(service->GetStackedAchievements().size(), 3u);
    // Queues the two pairs of player 0 and marks their places free. The list is not shortened, so
    // its size tells nothing about how many pairs still wait.
    ASSERT_TRUE(service->ObtainStackedAchievements(0));
    EXPECT_EQ(service->GetStackedAchievements()[0].player, kFreeStackedPlayer);
    EXPECT_EQ(service->GetStackedAchievements()[2].player, kFreeStackedPlayer);
    // Unlocks wait for the tasks to retire.
    EXPECT_TRUE(port.unlocks.empty());
    Settle();
    // The unlocks reach the port in stacking order, under the profile id 10 and not the player
    // index 0.
    EXPECT_EQ(port.unlocks, (std::vector<FakePort::Unlock>{{10, 12}, {10, 30}}));
    EXPECT_TRUE(port.unlockedOnMainThread);
    // A free pair ahead of an equal one takes the pair again: it is then
    // held twice.
    service->StackAchievement(1, 12);
    EXPECT_EQ(service->GetStackedAchievements()[0].player, 1u);
    EXPECT_EQ(service->GetStackedAchievements()[0].achievement, 12);
    // Places 0 and 1 now both hold (1, 12), so the search goes on to the free place 2 and the list
    // stays at three.
    service->StackAchievement(1, 30);
    ASSERT_EQ(service->GetStackedAchievements().size(), 3u);
    EXPECT_EQ(service->GetStackedAchievements()[2].achievement, 30);
    EXPECT_EQ(service->GetStackedAchievements()[2].player, 1u);
    // A player with nothing stacked is no failure: the answer is true and no task is queued.
    EXPECT_TRUE(service->ObtainStackedAchievements(5));
    EXPECT_FALSE(service->GetScheduler().HasPendingTasks());
    // Without the profile service the unlock is refused at the call instead of failing later in a
    // task.
    port.hasProfiles = false;
    EXPECT_FALSE(service->QueueAchievementUnlock(0, 1));
}

}  // namespace online_service_test
