// The stand-in platform client: answers only inside dispatch, handles, the
// faults a test can ask for, and the store's boards, ranks and durability.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "platform/steam/SteamStandIn.h"
#include "platform/steam/SteamStandInControl.h"
#include "platform/steam/SteamStandInStore.h"

namespace {

using namespace platformsteam;
namespace control = platformsteam::testing;

// Records what a binding was handed.
template <typename Payload>
class Recorder final : public CallbackBase {
public:
    void Run(void* payload) override { Run(payload, false, 0); }
    void Run(void* payload, bool ioFailure, CallHandle handle) override {
        Payload copy{};
        if (payload != nullptr) std::memcpy(&copy, payload, sizeof(Payload));
        got.push_back(copy);
        failures.push_back(ioFailure);
        handles.push_back(handle);
    }
    int32_t GetCallbackSizeBytes() const override { return sizeof(Payload); }
    std::vector<Payload> got;
    std::vector<bool> failures;
    std::vector<CallHandle> handles;
};

class StandIn : public ::testing::Test {
protected:
    void SetUp() override { control::ResetControl(); }
    void TearDown() override {
        SteamAPI_Shutdown();
        control::ResetControl();
    }
    bool Start(uint64_t user, bool cloud = true) {
        SteamAPI_Shutdown();
        StandInConfig config;
        config.folder = temp.Native("platform");
        config.userId = user;
        config.appId = 77;
        config.cloud = cloud;
        config.personaName = "Name " + std::to_string(user);
        return SteamAPI_Init(config);
    }
    // Runs a call to its answer: worker done, then one dispatch.
    void Settle() {
        control::WaitIdle();
        SteamAPI_RunCallbacks();
    }
    uint64_t Board(const char* name) {
        Recorder<LeaderboardFoundResult> found;
        const CallHandle handle = SteamUserStats()->FindOrCreateLeaderboard(name, 2, 1);
        SteamAPI_RegisterCallResult(&found, handle);
        Settle();
        return found.got.empty() ? 0 : found.got[0].board;
    }
    void Upload(uint64_t user, const char* board, int32_t score, int32_t method = kUploadKeepBest) {
        ASSERT_TRUE(Start(user));
        const uint64_t id = Board(board);
        ASSERT_NE(id, 0u);
        Recorder<ScoreUploadedResult> uploaded;
        SteamAPI_RegisterCallResult(&uploaded, SteamUserStats()->UploadLeaderboardScore(id, method, score, nullptr, 0));
        Settle();
        ASSERT_EQ(uploaded.got.size(), 1u);
        ASSERT_EQ(uploaded.got[0].success, 1);
    }
    // (user, score, global rank) of a download.
    std::vector<std::vector<int64_t>> Download(uint64_t user, const char* board, int32_t kind, int32_t start,
                                               int32_t end) {
        std::vector<std::vector<int64_t>> rows;
        if (!Start(user)) return rows;
        const uint64_t id = Board(board);
        Recorder<ScoresDownloadedResult> downloaded;
        std::vector<std::vector<int64_t>>* out = &rows;
        struct Reader final : public CallbackBase {
            std::vector<std::vector<int64_t>>* out = nullptr;
            void Run(void* payload) override { Run(payload, false, 0); }
            void Run(void* payload, bool, CallHandle) override {
                const auto* result = static_cast<ScoresDownloadedResult*>(payload);
                for (int32_t i = 0; i < result->count; ++i) {
                    DownloadedEntry entry;
                    int32_t details[4] = {};
                    if (SteamUserStats()->GetDownloadedLeaderboardEntry(result->entries, i, &entry, details, 4))
                        out->push_back({static_cast<int64_t>(entry.user), entry.score, entry.globalRank});
                }
            }
            int32_t GetCallbackSizeBytes() const override { return sizeof(ScoresDownloadedResult); }
        } reader;
        reader.out = out;
        reader.callbackId = kLeaderboardScoresDownloaded;
        SteamAPI_RegisterCallResult(&reader, SteamUserStats()->DownloadLeaderboardEntries(id, kind, start, end));
        Settle();
        return rows;
    }

    fv_test::TempFolder temp;
};

TEST_F(StandIn, InitNeedsAUserAndTheControlCanRefuseIt) {
    EXPECT_FALSE(Start(0));
    EXPECT_EQ(SteamUser(), nullptr);
    control::Control faults;
    faults.failInit = true;
    control::SetControl(faults);
    EXPECT_FALSE(Start(5));
    control::ResetControl();
    ASSERT_TRUE(Start(5));
    ASSERT_NE(SteamUser(), nullptr);
    EXPECT_EQ(SteamUser()->GetUserId(), 5u);
    EXPECT_EQ(SteamUtils()->GetAppId(), 77u);
    EXPECT_TRUE(SteamApps()->IsSubscribedApp(77));
    EXPECT_FALSE(SteamApps()->IsSubscribedApp(78));
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Name 5");
    EXPECT_TRUE(temp.Exists("platform/PlatformStandIn.sqlite"));
}

TEST_F(StandIn, NullInterfacesAreAskedForPerInterface) {
    control::Control faults;
    faults.nullInterfaces = control::kNullUserStats | control::kNullRemoteStorage;
    control::SetControl(faults);
    ASSERT_TRUE(Start(5));
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(SteamRemoteStorage(), nullptr);
    EXPECT_NE(SteamUser(), nullptr);
    EXPECT_NE(SteamFriends(), nullptr);
}

TEST_F(StandIn, AnswersArriveOnlyInsideDispatchInTheOrderFinished) {
    ASSERT_TRUE(Start(5));
    Recorder<LeaderboardFoundResult> first;
    Recorder<LeaderboardFoundResult> second;
    const CallHandle a = SteamUserStats()->FindOrCreateLeaderboard("game_A", 2, 1);
    const CallHandle b = SteamUserStats()->FindOrCreateLeaderboard("game_B", 2, 1);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    SteamAPI_RegisterCallResult(&first, a);
    SteamAPI_RegisterCallResult(&second, b);
    control::WaitIdle();
    EXPECT_TRUE(first.got.empty());  // finished, but not handed over yet
    SteamAPI_RunCallbacks();
    ASSERT_EQ(first.got.size(), 1u);
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(first.handles[0], a);
    EXPECT_EQ(first.got[0].found, 1);
    EXPECT_NE(first.got[0].board, second.got[0].board);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(first.got.size(), 1u);  // once only
}

TEST_F(StandIn, HandleZeroAndStaleHandlesDeliverNothing) {
    ASSERT_TRUE(Start(5));
    EXPECT_EQ(SteamUserStats()->FindLeaderboard("bad name!"), 0u);
    EXPECT_EQ(SteamUserStats()->UploadLeaderboardScore(0, 1, 5, nullptr, 0), 0u);
    Recorder<LeaderboardFoundResult> zero;
    SteamAPI_RegisterCallResult(&zero, 0);
    EXPECT_EQ(zero.flags & CallbackBase::kRegistered, 0);
    const CallHandle handle = SteamUserStats()->FindLeaderboard("game_A");
    Recorder<LeaderboardFoundResult> late;
    Settle();  // answered while nobody waited: dropped
    SteamAPI_RegisterCallResult(&late, handle);
    Settle();
    EXPECT_TRUE(late.got.empty());
    SteamAPI_UnregisterCallResult(&late, handle);

    // Downloaded rows are readable only during their own delivery.
    const uint64_t board = Board("game_A");
    Recorder<ScoresDownloadedResult> downloaded;
    SteamAPI_RegisterCallResult(&downloaded, SteamUserStats()->DownloadLeaderboardEntries(board, 0, 1, 10));
    Settle();
    ASSERT_EQ(downloaded.got.size(), 1u);
    DownloadedEntry entry;
    EXPECT_FALSE(SteamUserStats()->GetDownloadedLeaderboardEntry(downloaded.got[0].entries, 0, &entry, nullptr, 0));
}

TEST_F(StandIn, FaultsOfTheAnswers) {
    struct Case {
        const char* name;
        control::ResultFault fault;
        size_t delivered;
        bool flagged;
        uint8_t found;
    };
    for (const Case c : {Case{"failed", control::ResultFault::kFailed, 1, false, 0},
                         Case{"flagged", control::ResultFault::kFlagged, 1, true, 1},
                         Case{"dropped", control::ResultFault::kDropped, 0, false, 0},
                         Case{"delayed", control::ResultFault::kDelayed, 0, false, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(5));
        control::Control faults;
        faults.results = c.fault;
        control::SetControl(faults);
        Recorder<LeaderboardFoundResult> found;
        SteamAPI_RegisterCallResult(&found, SteamUserStats()->FindOrCreateLeaderboard("game_F", 2, 1));
        Settle();
        ASSERT_EQ(found.got.size(), c.delivered);
        if (c.delivered == 1) {
            EXPECT_EQ(found.failures[0], c.flagged);
            EXPECT_EQ(found.got[0].found, c.found);
        }
        if (c.fault == control::ResultFault::kDelayed) {
            control::ResetControl();
            control::ReleaseDelayed();
            SteamAPI_RunCallbacks();
            ASSERT_EQ(found.got.size(), 1u);
            EXPECT_EQ(found.got[0].found, 1);
        }
        SteamAPI_UnregisterCallResult(&found, found.handles.empty() ? 0 : found.handles[0]);
        control::ResetControl();
    }
}

TEST_F(StandIn, KeepBestKeepsTheBetterScoreAndForceReplacesIt) {
    Upload(3, "game_Test", 900);
    Upload(3, "game_Test", 700);
    EXPECT_EQ(Download(3, "game_Test", kDownloadGlobal, 1, 10), (std::vector<std::vector<int64_t>>{{3, 900, 1}}));
    Upload(3, "game_Test", 700, kUploadForce);
    EXPECT_EQ(Download(3, "game_Test", kDownloadGlobal, 1, 10), (std::vector<std::vector<int64_t>>{{3, 700, 1}}));
}

TEST_F(StandIn, RanksGlobalAroundTheUserFriendsAndTies) {
    // Users 1..25 score 100 * user, but users 24 and 25 tie at 2400: the
    // earlier upload (24) ranks first.
    for (uint64_t user = 1; user <= 25; ++user) Upload(user, "game_R", user == 25 ? 2400 : static_cast<int32_t>(100 * user));
    const auto global = Download(1, "game_R", kDownloadGlobal, 1, 10);
    ASSERT_EQ(global.size(), 10u);
    EXPECT_EQ(global[0], (std::vector<int64_t>{24, 2400, 1}));
    EXPECT_EQ(global[1], (std::vector<int64_t>{25, 2400, 2}));
    EXPECT_EQ(global[9], (std::vector<int64_t>{16, 1600, 10}));

    // User 10 ranks 16th: -2..+2 is ranks 14 to 18.
    const auto around = Download(10, "game_R", kDownloadAroundUser, -2, 2);
    ASSERT_EQ(around.size(), 5u);
    EXPECT_EQ(around[0], (std::vector<int64_t>{12, 1200, 14}));
    EXPECT_EQ(around[2], (std::vector<int64_t>{10, 1000, 16}));
    EXPECT_EQ(around[4], (std::vector<int64_t>{8, 800, 18}));

    temp.Write("platform/10/friends.txt", "3\nnot an id\n\n20\r\n99999\n");
    const auto friends = Download(10, "game_R", kDownloadFriends, 1, 10);
    EXPECT_EQ(friends, (std::vector<std::vector<int64_t>>{{20, 2000, 6}, {10, 1000, 16}, {3, 300, 23}}));
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(20), "Name 20");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(12345), "");
}

TEST_F(StandIn, AchievementsAreStoredAfterTheRequestedStatistics) {
    ASSERT_TRUE(Start(4));
    Recorder<UserStatsReceivedNotice> received;
    SteamAPI_RegisterCallback(&received, kUserStatsReceived);
    Recorder<AchievementStoredNotice> stored;
    SteamAPI_RegisterCallback(&stored, kAchievementStored);
    bool achieved = true;
    EXPECT_FALSE(SteamUserStats()->GetAchievement("ACHIEVEMENT_1", &achieved));  // not received yet
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    Settle();
    ASSERT_EQ(received.got.size(), 1u);
    EXPECT_EQ(received.got[0].result, kResultOK);
    EXPECT_EQ(received.got[0].gameId, 77u);
    ASSERT_TRUE(SteamUserStats()->GetAchievement("ACHIEVEMENT_60", &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_FALSE(SteamUserStats()->GetAchievement("ACHIEVEMENT_61", &achieved));
    EXPECT_FALSE(SteamUserStats()->GetAchievement("ACHIEVEMENT_0", &achieved));
    EXPECT_STREQ(SteamUserStats()->GetAchievementDisplayAttribute("ACHIEVEMENT_7", "name"), "Achievement 7");
    ASSERT_TRUE(SteamUserStats()->SetAchievement("ACHIEVEMENT_7"));
    ASSERT_TRUE(SteamUserStats()->StoreStats());
    Settle();   // the store
    SteamAPI_RunCallbacks();  // the notices it queued
    ASSERT_EQ(stored.got.size(), 1u);
    EXPECT_STREQ(stored.got[0].apiName, "ACHIEVEMENT_7");

    StandInStore store;
    ASSERT_EQ(store.Open(temp.Native("platform/PlatformStandIn.sqlite")), StandInStore::OpenResult::kOpened);
    std::vector<bool> flags;
    ASSERT_TRUE(store.ReadAchievements(4, flags));
    EXPECT_TRUE(flags[6]);
    EXPECT_FALSE(flags[5]);
    SteamAPI_UnregisterCallback(&received);
    SteamAPI_UnregisterCallback(&stored);
}

TEST_F(StandIn, ADamagedStoreIsRefusedAndLeftAsItIs) {
    const std::string garbage(5000, 'x');
    temp.Write("platform/PlatformStandIn.sqlite", garbage);
    ASSERT_TRUE(Start(5));
    EXPECT_EQ(SteamUserStats(), nullptr);      // statistics and boards are off
    EXPECT_NE(SteamRemoteStorage(), nullptr);  // the cloud files go on
    SteamAPI_Shutdown();
    EXPECT_EQ(temp.Read("platform/PlatformStandIn.sqlite"), garbage);
}

TEST_F(StandIn, AFullStoreFailsTheWriteAndKeepsEarlierRows) {
    Upload(1, "game_Full", 10);
    // The store may not grow past the pages it has now: new boards fill
    // what room is left in them, then fail.
    control::Control faults;
    faults.storePages = 1;
    control::SetControl(faults);
    ASSERT_TRUE(Start(2));
    bool failed = false;
    for (int board = 0; board < 2000 && !failed; ++board) {
        const std::string name = "game_Filler_" + std::to_string(board) + std::string(100, 'x');
        failed = Board(name.c_str()) == 0;
    }
    EXPECT_TRUE(failed);
    control::ResetControl();
    EXPECT_EQ(Download(1, "game_Full", kDownloadGlobal, 1, 10), (std::vector<std::vector<int64_t>>{{1, 10, 1}}));
}

TEST_F(StandIn, AChildEndingRightAfterAStoredAnswerLeavesTheRow) {
    ASSERT_TRUE(Start(9));
    const uint64_t board = Board("game_Crash");
    SteamAPI_Shutdown();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StandInStore store;
        bool changed = false;
        if (store.Open(temp.Native("platform/PlatformStandIn.sqlite")) != StandInStore::OpenResult::kOpened) _exit(2);
        if (!store.Upload(static_cast<int64_t>(board), 9, 4242, nullptr, 0, kUploadKeepBest, changed)) _exit(3);
        _exit(0);  // no close, no checkpoint
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Download(9, "game_Crash", kDownloadGlobal, 1, 1), (std::vector<std::vector<int64_t>>{{9, 4242, 1}}));
}

TEST_F(StandIn, HttpRequestsFailAndTheShutdownNoticeIsANotice) {
    ASSERT_TRUE(Start(5));
    Recorder<HttpCompletedResult> http;
    SteamAPI_RegisterCallResult(&http, SteamHTTP()->SendRequest("http://example.invalid/"));
    Recorder<ClientShutdownNotice> shutdown;
    SteamAPI_RegisterCallback(&shutdown, kClientShutdown);
    control::InjectShutdownNotice();
    Settle();
    ASSERT_EQ(http.got.size(), 1u);
    EXPECT_EQ(http.got[0].success, 0);
    EXPECT_EQ(shutdown.got.size(), 1u);
    SteamAPI_UnregisterCallback(&shutdown);
}

TEST_F(StandIn, BoardNamesAndStoredTexts) {
    EXPECT_TRUE(IsValidBoardName("song_5F0A:lead-1.x"));
    EXPECT_TRUE(IsValidBoardName(std::string(128, 'a').c_str()));
    EXPECT_FALSE(IsValidBoardName(std::string(129, 'a').c_str()));
    EXPECT_FALSE(IsValidBoardName(""));
    EXPECT_FALSE(IsValidBoardName("a b"));
    EXPECT_FALSE(IsValidBoardName("a/b"));
    EXPECT_EQ(CleanStoredText("a\nb\tc\x7f"), "abc");
    EXPECT_EQ(CleanStoredText(std::string(300, 'n').c_str()).size(), 256u);
    // A two-byte character cut by the cap is dropped whole.
    const std::string cut = std::string(255, 'n') + "\xC3\xA9";
    EXPECT_EQ(CleanStoredText(cut.c_str()), std::string(255, 'n'));
}

}  // namespace
