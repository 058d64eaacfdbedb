// The platform service over the stand-in client: the once-a-second step,
// the shutdown notice, achievements, boards, cloud files and the feed.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "game/online/platform/SteamAchievement.h"
#include "game/online/platform/SteamCloudAndFeed.h"
#include "game/online/platform/SteamLeaderboards.h"
#include "game/online/platform/SteamService.h"
#include "platform/steam/SteamStandInControl.h"
#include "platform/steam/SteamStandInStore.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

namespace {

namespace control = platformsteam::testing;

// The time in seconds that ManualTime reports. It is a global because the time source is a plain
// function with no context; the fixture installs it and the tests move it by hand.
double s_now = 0.0;
double ManualTime() {
    return s_now;
}

// Counts the calls and still passes them on, so a test can check how often shutdown was asked for
// while the real one takes place.
class CountingManager final : public tov::ServiceManager {
public:
    void Shutdown(int32_t unused) override {
        ++shutdowns;
        tov::ServiceManager::Shutdown(unused);
    }
    int shutdowns = 0;
};

// What a download reported. The call count starts at 0, so a test can tell a completion that never
// came from one that came twice.
struct Completion {
    int calls = 0;
    TQPlatformLeaderboardResult result;
    std::string board;
};

// The context is the Completion whose address the test put in the request, so that object must
// stay alive until the request has completed.
void Complete(const char* board, void* context, const TQPlatformLeaderboardResult& result) {
    auto* completion = static_cast<Completion*>(context);
    ++completion->calls;
    completion->result = result;
    completion->board = board;
}

class PlatformService : public ::testing::Test {
protected:
    void SetUp() override {
        // Faults and the shutdown flag live outside the fixture, so they are cleared first and one
        // test's settings cannot reach the next.
        control::ResetControl();
        TQSteamService_Win32::ResetShutdownRequested();
        // The manual clock goes in before Restart, which already updates the new manager's master
        // clock. Starting at 100 puts the first frame more than a second after 0, so it runs the
        // once-a-second step.
        m_previous = tov::RealTimeClock::SetTimeSource(&ManualTime);
        s_now = 100.0;
        Restart(1);
    }
    void TearDown() override {
        // A test may already have shut the service down itself, so OnShutdown can be called a
        // second time here.
        if (service != nullptr) service->OnShutdown();
        service = nullptr;
        manager = nullptr;
        // The previous time source comes back only after the service and its manager have been let
        // go, so both see the manual clock to the end.
        tov::RealTimeClock::SetTimeSource(m_previous);
        control::ResetControl();
        TQSteamService_Win32::ResetShutdownRequested();
    }
    // A new service for this user, registered so that it reads the clock.
    bool Restart(uint64_t user, bool cloud = true) {
        if (service != nullptr) service->OnShutdown();
        // A manager of its own: an unregistered id is free only frames later.
        service = nullptr;
        manager = new CountingManager();
        manager->GetMasterClock().Update(0.0);  // as a frame of the manager does
        service = new TQSteamService_Win32();
        EXPECT_NE(manager->RegisterSystemService(TQSteamService::kClassID, service.Get(), 2000), 0);
        // The folder belongs to the fixture and not to the service, so what one user stored is
        // still there after a Restart as the same or another user. The board tests build on this.
        // Configure's answer is returned and not checked, because some tests expect it to fail.
        return service->Configure(user, temp.Native("platform").c_str(), cloud);
    }
    // Takes an absolute time, not a step. The master clock is updated before OnTick so that the
    // service sees the new time in this very tick.
    void Frame(double time) {
        s_now = time;
        manager->GetMasterClock().Update(0.0);
        service->OnTick();
    }
    // The client's calls finished and handed over, on the same clock.
    void Settle() {
        // Two rounds are needed because handling one answer can start a further call, whose own
        // answer only the second frame hands over. Time does not move, so a step already run at
        // this time is not run again.
        control::WaitIdle();
        Frame(s_now);
        control::WaitIdle();
        Frame(s_now);
    }
    // Steps a second (the once-a-second work) and settles its answers.
    void Second() {
        // The step needs strictly more than a second, so adding 1.0 would not be enough.
        Frame(s_now + 1.01);
        Settle();
    }
    // Belongs to the current service, so fetch it again after a Restart.
    TQSteamAchievement_Win32* Achievements() { return service->GetAchievements(0); }

    fv_test::TempFolder temp;
    tov::SmartPointer<CountingManager> manager;
    tov::SmartPointer<TQSteamService_Win32> service;

private:
    tov::RealTimeClock::TimeSource m_previous = nullptr;
};

// The base class itself stands for a missing platform: each request is refused, with no crash and
// no leftover output.
TEST(NullPlatformService, AnswersEverythingAsUnavailable) {
    tov::SmartPointer<TQSteamService> null(new TQSteamService());
    tov::utf8string text = "kept";
    EXPECT_FALSE(null->IsActive());
    EXPECT_FALSE(null->IsUserLoggedOn());
    EXPECT_FALSE(null->GetPersonaName(text));
    EXPECT_FALSE(null->ObtainAchievement(0, 1));
    EXPECT_FALSE(null->HasAchievement(0, 1));
    EXPECT_FALSE(null->ResetAllStats(true));
    EXPECT_TRUE(null->GetNextActivityFeed().empty());
    // Starts at a real address, and size at 7, so the checks below show that a refused read clears
    // both outputs and does not just leave them alone.
    void* buffer = &text;
    uint32_t size = 7;
    EXPECT_FALSE(null->ReadCloudFile("a", buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(null->WriteCloudFile("a", "b", 1));
    EXPECT_FALSE(null->CloudFileExists("a"));
    int32_t count = 5;
    EXPECT_FALSE(null->GetCloudFileCount(count));
    EXPECT_FALSE(null->UploadLeaderboardScore("game_A", TQLeaderboardScoreRecord{}));
    EXPECT_FALSE(null->DownloadLeaderboardEntries(TQPlatformLeaderboardRequest{}));
    EXPECT_EQ(null->GetPlatformUser(), nullptr);
    EXPECT_STREQ(null->GetDisplayName(), "TQSteamService");
    EXPECT_EQ(null->GetClassID(), 0x01000616u);
}

// Even when the client fails to start, OnInit reports completion and OnTick stays pending: the
// service keeps its place in the manager and just answers that nothing is available.
TEST_F(PlatformService, AFailedInitLeavesTheServiceRunningButInactive) {
    control::Control faults;
    faults.failInit = true;
    control::SetControl(faults);
    EXPECT_FALSE(Restart(1));
    EXPECT_EQ(service->OnInit(), tov::kStepComplete);
    EXPECT_FALSE(service->IsActive());
    EXPECT_FALSE(service->IsUserLoggedOn());
    EXPECT_FALSE(service->ObtainAchievement(0, 1));
    EXPECT_EQ(service->GetPlatformUser(), nullptr);
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    // Without this the next Restart would fail because of the injected fault, and would prove
    // nothing about user 0.
    control::ResetControl();
    // No user: the client does not start either.
    EXPECT_FALSE(Restart(0));
    EXPECT_FALSE(service->IsActive());
    EXPECT_TRUE(Restart(1));
    EXPECT_TRUE(service->IsActive());
    EXPECT_TRUE(service->IsUserLoggedOn());
    EXPECT_STREQ(service->GetDisplayName(), "TQSteamService_Win32");
    // After several restarts the instance is the newest service, not the first one made.
    EXPECT_EQ(TQSteamService::GetInstance(), service.Get());
}

// The request flag makes the step visible: a failed answer clears it, and only the next step sets
// it again.
TEST_F(PlatformService, TheStepRunsOnlyAfterMoreThanASecond) {
    Frame(100.0);  // the first frame: more than a second after 0
    EXPECT_TRUE(Achievements()->IsStatisticsRequested());
    // A fresh service has not stepped yet, so its first frame at 100 runs the step whatever the
    // one before it did.
    Restart(1);
    // The request fails, so that it is asked again and each step shows.
    control::Control faults;
    faults.results = control::ResultFault::kFailed;
    control::SetControl(faults);
    Frame(100.0);  // steps at 100
    Settle();      // received with a failure: asked again at the next step
    ASSERT_FALSE(Achievements()->IsStatisticsRequested());
    // Cleared before the next frames, so the request made at 101.0001 is not failed in its turn.
    control::ResetControl();
    // 101 minus 100 is exactly 1 in floating point, so this tests the limit itself and no rounding
    // error can tip it.
    Frame(101.0);  // exactly a second later: not run
    EXPECT_FALSE(Achievements()->IsStatisticsRequested());
    Frame(101.0001);
    EXPECT_TRUE(Achievements()->IsStatisticsRequested());
}

// Both notices arrive in the same frame, yet the manager is shut down once. The request flag is
// static and outlives the service, which is why SetUp and TearDown reset it.
TEST_F(PlatformService, TwoShutdownNoticesShutTheProgramDownOnce) {
    control::InjectShutdownNotice();
    control::InjectShutdownNotice();
    Frame(s_now);
    EXPECT_EQ(manager->shutdowns, 1);
    EXPECT_TRUE(TQSteamService_Win32::WasShutdownRequested());
}

TEST_F(PlatformService, AchievementIdsMapToTheirPlatformNames) {
    TQSteamAchievement_Win32* achievements = Achievements();
    // Ids count from 1 and records from 0, so id 60 is found at index 59.
    ASSERT_EQ(achievements->GetRecords().size(), 60u);
    EXPECT_EQ(achievements->GetRecords()[0].apiName, "ACHIEVEMENT_1");
    EXPECT_EQ(achievements->GetRecords()[59].apiName, "ACHIEVEMENT_60");
    EXPECT_EQ(achievements->GetRecords()[59].id, 60);
    // The records have their API names from the start, but known and the display name are filled
    // in only when the statistics arrive.
    Second();
    ASSERT_TRUE(achievements->GetRecords()[0].known);
    EXPECT_EQ(achievements->GetRecords()[0].displayName, "Achievement 1");
    struct Case {
        int32_t id;
        bool obtained;
    };
    // Ids 0 and 61 lie just outside the range and 1 and 60 are its ends, so a limit that is off by
    // one shows up here.
    for (const Case c : {Case{0, false}, Case{61, false}, Case{1, true}, Case{60, true}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(service->ObtainAchievement(0, c.id), c.obtained);
        EXPECT_EQ(service->HasAchievement(0, c.id), c.obtained);
    }
    // Player 1 has no statistics: nothing is unlocked, and it says so.
    EXPECT_FALSE(service->ObtainAchievement(1, 2));
    EXPECT_FALSE(service->HasAchievement(1, 1));
    // An unlock is only marked for storing at first; the next step does the storing.
    EXPECT_TRUE(achievements->IsStorePending());
    Second();  // stored
    EXPECT_FALSE(achievements->IsStorePending());
    platformsteam::StandInStore store;
    // Reads the file behind the client, so the checks cover what was stored and not just the
    // service's own records.
    ASSERT_EQ(store.Open(temp.Native("platform/PlatformStandIn.sqlite")),
              platformsteam::StandInStore::OpenResult::kOpened);
    std::vector<bool> achieved;
    ASSERT_TRUE(store.ReadAchievements(1, achieved));
    EXPECT_TRUE(achieved[0]);
    EXPECT_TRUE(achieved[59]);
    // Index 1 is id 2, the one player 1 tried to unlock above.
    EXPECT_FALSE(achieved[1]);
}

TEST_F(PlatformService, StatisticsOfAnotherGameLeaveTheRecordsUntouched) {
    control::Control faults;
    // The notice carries a game id other than ours, so the service must ignore the answer although
    // the request itself succeeded.
    faults.noticeGameId = TQSteamService::kAppID + 1;
    control::SetControl(faults);
    Second();
    EXPECT_FALSE(Achievements()->GetRecords()[0].known);
    EXPECT_TRUE(Achievements()->IsStatisticsRequested());  // not asked again: it was not ours
    // An unlock made before the records arrive may be accepted and kept waiting, so its result
    // alone proves nothing. What must not happen is that it is accepted and also shows as
    // obtained.
    EXPECT_FALSE(service->ObtainAchievement(0, 1) && service->HasAchievement(0, 1));
}

TEST_F(PlatformService, AResetLeavesTheRecordsUntilTheNextStatistics) {
    Second();
    ASSERT_TRUE(service->ObtainAchievement(0, 5));
    // Stores the unlock, so that the reset has something to clear in the platform's data as well.
    Second();
    EXPECT_TRUE(service->ResetAllStats(true));
    EXPECT_TRUE(service->HasAchievement(0, 5));
    // The reset does not touch the records already in memory. A new service has none and takes
    // them from the platform's data, where achievement 5 is now cleared.
    Restart(1);
    Second();
    EXPECT_FALSE(service->HasAchievement(0, 5));
}

TEST_F(PlatformService, AFailedReceiveIsAskedAgainASecondLater) {
    control::Control faults;
    faults.results = control::ResultFault::kFailed;
    control::SetControl(faults);
    // The request goes out at the step and its failure comes back while settling, which clears the
    // request flag and leaves the records unknown.
    Second();
    EXPECT_FALSE(Achievements()->GetRecords()[0].known);
    EXPECT_FALSE(Achievements()->IsStatisticsRequested());
    control::ResetControl();
    // The cleared flag lets this step ask again, now without the fault.
    Second();
    EXPECT_TRUE(Achievements()->GetRecords()[0].known);
}

TEST_F(PlatformService, AnEarlyUnlockIsAppliedWhenTheRecordsArrive) {
    // Nothing has been received yet, so a true result here means the unlock was taken to wait, not
    // that the achievement is obtained.
    EXPECT_TRUE(service->ObtainAchievement(0, 7));
    EXPECT_TRUE(service->ObtainAchievement(0, 3));
    EXPECT_FALSE(service->HasAchievement(0, 7));
    EXPECT_EQ(Achievements()->GetWaitingUnlockCount(), 2u);
    Second();  // received: both applied, in order
    EXPECT_EQ(Achievements()->GetWaitingUnlockCount(), 0u);
    EXPECT_TRUE(service->HasAchievement(0, 7));
    EXPECT_TRUE(service->HasAchievement(0, 3));
    // Shutdown stores what is pending.
    service->OnShutdown();
    platformsteam::StandInStore store;
    ASSERT_EQ(store.Open(temp.Native("platform/PlatformStandIn.sqlite")),
              platformsteam::StandInStore::OpenResult::kOpened);
    std::vector<bool> achieved;
    ASSERT_TRUE(store.ReadAchievements(1, achieved));
    // Index 6 is id 7, and index 2 below is id 3.
    EXPECT_TRUE(achieved[6]);
    EXPECT_TRUE(achieved[2]);
}

// ---- boards

class PlatformBoards : public PlatformService {
protected:
    // Restarts as the user first, because a service acts for one user only. It returns void since
    // ASSERT_TRUE can only be used in such a function; DownloadAs returns a value and so uses
    // EXPECT_TRUE.
    void UploadAs(uint64_t user, const char* board, int32_t score,
                  std::vector<int32_t> details = {}) {
        Restart(user);
        TQLeaderboardScoreRecord record;
        record.Score = score;
        record.Details = std::move(details);
        ASSERT_TRUE(service->UploadLeaderboardScore(board, record));
        Settle();
    }
    Completion DownloadAs(uint64_t user, const char* board, int32_t filter, int32_t start,
                          int32_t end) {
        Restart(user);
        Completion completion;
        TQPlatformLeaderboardRequest order;
        order.BoardName = board;
        order.FilterKind = filter;
        order.RangeStart = start;
        order.RangeEnd = end;
        order.Completion = &Complete;
        // Points at a local, so the download has to complete within Settle, before this function
        // returns.
        order.Context = &completion;
        EXPECT_TRUE(service->DownloadLeaderboardEntries(order));
        Settle();
        return completion;
    }
    // The rows' user ids in the order the board returned them, so a comparison checks the ranking
    // too.
    static std::vector<std::string> Ids(const Completion& completion) {
        std::vector<std::string> ids;
        for (const auto& row : completion.result.Entries) ids.push_back(row.GamerID.c_str());
        return ids;
    }
};

TEST_F(PlatformBoards, FilterKindsAskForGlobalFriendsAndAroundTheUser) {
    // The scores grow with the user number: user 6 has 600 and ranks first, user 1 has 100 and
    // ranks last.
    for (uint64_t user = 1; user <= 6; ++user)
        UploadAs(user, "game_K", static_cast<int32_t>(100 * user));
    // Makes user 5 a friend of user 2. It is written before DownloadAs restarts the service as
    // that user.
    temp.Write("platform/2/friends.txt", "5\n");
    struct Case {
        int32_t filter;
        std::vector<std::string> ids;
    };
    // User 2 ranks 5th of 6.
    for (const Case& c : {Case{1, {"6", "5", "4"}}, Case{2, {"5", "2"}},
                          Case{0, {"4", "3", "2", "1"}}, Case{7, {"4", "3", "2", "1"}}}) {
        SCOPED_TRACE(c.filter);
        // Filters 1 and 2 count places from the top: 1 to 3 gives 6, 5, 4 globally, while the
        // friends' list has only 5 and the user. The other kinds, the unknown 7 among them, take
        // offsets from the user's own rank: -2 to 2 around rank 5 means ranks 3 to 7, and as the
        // board ends at 6, four rows come back.
        const Completion completion =
            DownloadAs(2, "game_K", c.filter, c.filter == 1 || c.filter == 2 ? 1 : -2,
                       c.filter == 1 || c.filter == 2 ? 3 : 2);
        ASSERT_EQ(completion.calls, 1);
        EXPECT_FALSE(completion.result.WasError);
        EXPECT_EQ(Ids(completion), c.ids);
    }
}

TEST_F(PlatformBoards, RowsCarryZerosForMissingDetailsTheNameAndTheRequestedRange) {
    // Gives only two details, although a row has room for more.
    UploadAs(3, "game_Test", 900, {1, 2});
    const Completion completion = DownloadAs(3, "game_Test", 1, 1, 11);
    ASSERT_EQ(completion.calls, 1);
    ASSERT_EQ(completion.result.Entries.size(), 1u);
    const TQPlatformLeaderboardEntry& row = completion.result.Entries[0];
    EXPECT_EQ(row.Score, 900);
    // The two slots that were not uploaded must read 0 and not hold leftover memory.
    EXPECT_EQ(std::vector<int32_t>(row.Details, row.Details + 4),
              (std::vector<int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(row.GamerID, "3");
    EXPECT_EQ(row.Name, "Player 3");
    EXPECT_EQ(row.GlobalRank, 1);
    // The indexes repeat the range that was asked for, 1 to 11, and do not shrink to the single
    // row found.
    EXPECT_EQ(completion.result.FirstIndex, 1);
    EXPECT_EQ(completion.result.LastIndex, 11);
    EXPECT_EQ(completion.board, "game_Test");
}

TEST_F(PlatformBoards, ABoardIsMadeBeforeItIsFound) {
    // FindLeaderboard alone finds nothing on a new board; the upload lands.
    UploadAs(2, "game_New", 500);
    EXPECT_EQ(Ids(DownloadAs(2, "game_New", 1, 1, 10)), (std::vector<std::string>{"2"}));
}

TEST_F(PlatformBoards, FinishedRequestsAreDroppedAtTheNextStep) {
    TQLeaderboardScoreRecord record;
    record.Score = 5;
    ASSERT_TRUE(service->UploadLeaderboardScore("game_C", record));
    // Two requests finish together, so the clean-up also has to remove neighbours in the list
    // without skipping one.
    ASSERT_TRUE(service->UploadLeaderboardScore("game_D", record));
    Settle();
    EXPECT_EQ(service->GetLeaderboards()->GetRequestCount(), 2u);  // done, still listed
    // Settle does not move the time, so it takes this frame, more than a second later, to run the
    // clean-up.
    Frame(s_now + 1.01);
    EXPECT_EQ(service->GetLeaderboards()->GetRequestCount(), 0u);  // both in one step
}

// An answer can fail in three ways, and each must lead to exactly one completion with the error
// set. A caller may therefore rely on being called even if the client never answers.
TEST_F(PlatformBoards, FailedAndUnansweredDownloadsCompleteWithAnError) {
    struct Case {
        const char* name;
        control::ResultFault fault;
        double wait;
    };
    for (const Case& c : {Case{"failed", control::ResultFault::kFailed, 0.0},
                          Case{"flagged", control::ResultFault::kFlagged, 0.0},
                          Case{"dropped", control::ResultFault::kDropped, 10.0}}) {
        SCOPED_TRACE(c.name);
        Restart(1);
        // Set after Restart, so the service starts normally and only what follows meets the fault.
        control::Control faults;
        faults.results = c.fault;
        control::SetControl(faults);
        Completion completion;
        TQPlatformLeaderboardRequest order;
        order.BoardName = "game_E";
        order.RangeStart = 1;
        order.RangeEnd = 10;
        order.Completion = &Complete;
        order.Context = &completion;
        ASSERT_TRUE(service->DownloadLeaderboardEntries(order));
        Settle();
        // A dropped answer never arrives, so only the time limit can end the request. After 9
        // seconds it is still open; 1.5 more make 10.5, which is past the limit.
        if (c.wait > 0.0) {
            EXPECT_EQ(completion.calls, 0);
            Frame(s_now + 9.0);
            EXPECT_EQ(completion.calls, 0);
            Frame(s_now + 1.5);  // 10.5 s after the start
        }
        EXPECT_EQ(completion.calls, 1);
        EXPECT_TRUE(completion.result.WasError);
        // Long after the end, the request must not time out or complete a second time.
        Frame(s_now + 30.0);
        EXPECT_EQ(completion.calls, 1);
        control::ResetControl();
    }
}

TEST_F(PlatformBoards, ARefusedUploadFails) {
    control::Control faults;
    faults.results = control::ResultFault::kFailed;
    // Limits the fault to the answer about the uploaded score, so the board is still found and it
    // is the upload itself that fails.
    faults.faultCallbackId = platformsteam::kLeaderboardScoreUploaded;
    control::SetControl(faults);
    TQLeaderboardScoreRecord record;
    record.Score = 10;
    ASSERT_TRUE(service->UploadLeaderboardScore("game_Refused", record));
    Settle();
    // Settling only brings the answer; the counts are read after the next step has run.
    Frame(s_now + 1.01);
    EXPECT_EQ(service->GetLeaderboards()->GetFailedCount(), 1u);
    EXPECT_EQ(service->GetLeaderboards()->GetFinishedCount(), 0u);
    control::ResetControl();
    // The same board accepts a score once the fault is gone, so the earlier failure does not stick
    // to it.
    ASSERT_TRUE(service->UploadLeaderboardScore("game_Refused", record));
    Settle();
    Frame(s_now + 1.01);
    EXPECT_EQ(service->GetLeaderboards()->GetFinishedCount(), 1u);
}

TEST_F(PlatformBoards, NoUserCompletesAtOnceWithAnError) {
    control::Control faults;
    faults.nullInterfaces = control::kNullUser;
    control::SetControl(faults);
    // The fixture's service was configured with a user, so a new one has to be made under the
    // fault.
    Restart(1);
    Completion completion;
    TQPlatformLeaderboardRequest order;
    order.BoardName = "game_U";
    order.Completion = &Complete;
    order.Context = &completion;
    // The completion runs inside this call, with no frame or Settle between. A false result
    // therefore does not mean the callback was skipped, and the context must already be valid.
    EXPECT_FALSE(service->DownloadLeaderboardEntries(order));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_TRUE(completion.result.WasError);
    EXPECT_FALSE(service->UploadLeaderboardScore("game_U", TQLeaderboardScoreRecord{}));
}

// ---- cloud files

TEST_F(PlatformService, CloudReadsTakeWholeFilesOnly) {
    ASSERT_TRUE(service->WriteCloudFile("Full", "abc", 3));
    // Writing an empty file succeeds and the file counts below, yet reading it back is refused.
    ASSERT_TRUE(service->WriteCloudFile("Empty", "", 0));
    void* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(service->ReadCloudFile("Full", buffer, size));
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    // A successful read hands over a buffer that the caller must release with tov::Free.
    tov::Free(buffer);
    EXPECT_FALSE(service->ReadCloudFile("Empty", buffer, size));
    // The variable still held the freed address before the call, so this shows that a refused read
    // overwrites it.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(service->ReadCloudFile("Missing", buffer, size));
    // A name that leads out of the cloud folder is refused, and the count of 2 below confirms that
    // nothing was added.
    EXPECT_FALSE(service->WriteCloudFile("../escape", "x", 1));

    int32_t count = 0;
    ASSERT_TRUE(service->GetCloudFileCount(count));
    EXPECT_EQ(count, 2);
    tov::utf8string name;
    uint32_t bytes = 0;
    // Indexes start at 0. Full was written first but is found at 1, so the listing does not follow
    // the order of writing.
    ASSERT_TRUE(service->GetCloudFileNameAndSize(name, bytes, 1));
    EXPECT_EQ(name, "Full");
    EXPECT_EQ(bytes, 3u);
    // With two files, 0 and 1 are the valid indexes; the calls here try the first one past the end
    // and a negative one.
    EXPECT_FALSE(service->GetCloudFileNameAndSize(name, bytes, 2));
    EXPECT_FALSE(service->GetCloudFileNameAndSize(name, bytes, -1));
    EXPECT_TRUE(service->DeleteCloudFile("Full"));
    EXPECT_FALSE(service->CloudFileExists("Full"));
}

TEST_F(PlatformService, AShortOrEmptyReadHandsOutNothing) {
    ASSERT_TRUE(service->WriteCloudFile("Full", "abc", 3));
    // The file has 3 bytes: a limit of 2 gives a partial read and 0 an empty one. Neither may pass
    // for the whole file.
    for (const int32_t limit : {2, 0}) {
        SCOPED_TRACE(limit);
        control::Control faults;
        faults.cloudReadLimit = limit;
        control::SetControl(faults);
        // Any non-null address will do, as the check is that the failed read clears it; size
        // starts at 9 for the same reason.
        void* buffer = &faults;
        uint32_t size = 9;
        EXPECT_FALSE(service->ReadCloudFile("Full", buffer, size));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(PlatformService, WithoutTheCloudEveryCloudCallFails) {
    Restart(1, false);
    int32_t count = 9;
    EXPECT_FALSE(service->GetCloudFileCount(count));
    // Unlike a refused read, which clears its outputs, a refused count leaves the caller's value
    // as it was.
    EXPECT_EQ(count, 9);
    EXPECT_FALSE(service->WriteCloudFile("A", "x", 1));
    EXPECT_TRUE(service->IsActive());  // the rest of the platform goes on
}

// ---- the activity feed

TEST_F(PlatformService, TheFeedHandsOutItsEntriesInOrder) {
    // Two entries must not come out: the one without a content element, and the one nested in
    // another element instead of directly under the feed.
    temp.Write(
        "feed.xml",
        "<feed><entry><content>A</content></entry><entry><title>no content</title></entry>"
        "<entry><content>B</content></entry><other><entry><content>nested</content></entry></other>"
        "</feed>");
    service->LoadActivityFeed(temp.Native("feed.xml").c_str());
    EXPECT_EQ(service->GetNextActivityFeed(), "A");
    EXPECT_EQ(service->GetNextActivityFeed(), "B");
    EXPECT_EQ(service->GetNextActivityFeed(), "");
    // Asking past the end keeps giving empty text and does not start over by itself.
    EXPECT_EQ(service->GetNextActivityFeed(), "");
    service->RewindActivityFeed();
    EXPECT_EQ(service->GetNextActivityFeed(), "A");
    // A has just been handed out, so the next would be B; getting A again shows that loading also
    // resets the position.
    service->LoadActivityFeed(temp.Native("feed.xml").c_str());
    EXPECT_EQ(service->GetNextActivityFeed(), "A");
}

TEST_F(PlatformService, AMalformedOrMissingFeedIsEmpty) {
    // The closing feed tag is missing. The entry before that point is complete, but a malformed
    // file gives no entries at all, not the part that could be read.
    temp.Write("bad.xml", "<feed><entry><content>A</content></entry>");
    for (const char* file : {"bad.xml", "missing.xml"}) {
        SCOPED_TRACE(file);
        service->LoadActivityFeed(temp.Native(file).c_str());
        EXPECT_EQ(service->GetNextActivityFeed(), "");
    }
    TQSteamActivityFeed_Win32 feed;
    const std::string longText =
        "<feed><entry><content>" + std::string(300, 'z') + "</content></entry></feed>";
    feed.ParseText(longText.c_str(), "long");
    ASSERT_EQ(feed.GetEntries().size(), 1u);
    // The text of 300 characters is cut to 256, and the entry is kept instead of being dropped.
    EXPECT_EQ(feed.GetEntries()[0].size(), 256u);
}

TEST(CreateSteamService, RegistersThePlatformServiceAtItsOwnPriority) {
    tov::SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    // Nothing is handed back here, so the test reaches the service through the manager's record
    // and the two lookups below.
    TQCreateSteamService(manager.Get());
    manager->ProcessPendingRegistrations();
    const tov::ServiceRecord* record = manager->FindServiceRecord(TQSteamService::kClassID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->priority, 2000);
    TQSteamService* service = TQSteamService::Find(manager.Get());
    ASSERT_NE(service, nullptr);
    EXPECT_STREQ(service->GetDisplayName(), "TQSteamService_Win32");
    EXPECT_EQ(TQSteamService::GetInstance(), service);
    // The lookups return plain pointers and add no reference, so the service lives only as long as
    // the manager holds it.
    EXPECT_EQ(service->GetRefCount(), 1);  // the manager's only
}

TEST(PopFrontString, TakesTheFirstTextOrLeavesTheOutputAlone) {
    std::list<tov::utf8string> texts{"one", "two"};
    tov::utf8string out = "kept";
    ASSERT_TRUE(TQPopFrontString(texts, out));
    EXPECT_EQ(out, "one");
    ASSERT_TRUE(TQPopFrontString(texts, out));
    EXPECT_EQ(out, "two");
    // The two calls before emptied the list, as each one removes the text it returns. The output
    // still holds the last text, so callers must go by the result and not by the string.
    EXPECT_FALSE(TQPopFrontString(texts, out));
    EXPECT_EQ(out, "two");
}

}  // namespace
