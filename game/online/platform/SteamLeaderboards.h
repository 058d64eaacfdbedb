// Scores uploaded to and rows downloaded from the platform's leaderboards.
// Each upload or download is a request that first finds its board by name
// and then runs its action; finished and failed requests are dropped at the
// next once-a-second step. A download always completes once: with its rows,
// or with WasError when it failed or was not answered within
// kDownloadTimeout seconds. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/online/platform/SteamService.h"
#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

struct TQLeaderboardScoreRecord {
    int32_t Score = 0;
    std::vector<int32_t> Details;
};

struct TQPlatformLeaderboardEntry {
    int32_t Score = 0;
    int32_t Details[4] = {0, 0, 0, 0};
    tov::utf8string GamerID;
    tov::utf8string Name;
    // The row's rank on the whole board (1 = best).
    int32_t GlobalRank = 0;
};

struct TQPlatformLeaderboardResult {
    bool WasError = false;
    int32_t FirstIndex = 0;
    int32_t LastIndex = 0;
    std::vector<TQPlatformLeaderboardEntry> Entries;
};

using TQPlatformLeaderboardCompletion = void (*)(const char* boardName, void* context,
                                                 const TQPlatformLeaderboardResult& result);

struct TQPlatformLeaderboardRequest {
    tov::utf8string BoardName;
    int32_t FilterKind = 1;  // 1 world, 2 friends, other: around the user
    int32_t RangeStart = 0;
    int32_t RangeEnd = 0;
    TQPlatformLeaderboardCompletion Completion = nullptr;
    void* Context = nullptr;
};

class TQSteamLeaderboardRequest_Win32 : public tov::IBase {
    TOV_DECLARE_CLASS(TQSteamLeaderboardRequest_Win32, 0x07011040)
public:
    explicit TQSteamLeaderboardRequest_Win32(const char* boardName);

    virtual void FindLeaderBoardCall();
    virtual void Action() = 0;
    // Called when the request fails.
    virtual void OnFailed() {}
    // The once-a-second step's look at an unfinished request.
    virtual void CheckTimeout(double) {}

    bool IsFailed() const { return m_failed; }
    bool IsDone() const { return m_done; }
    const tov::utf8string& GetBoardName() const { return m_boardName; }
    uint64_t GetBoardHandle() const { return m_boardHandle; }

protected:
    void Fail();
    void OnLeaderboardFindResult(platformsteam::LeaderboardFoundResult* result, bool ioFailure);

    bool m_failed = false;
    bool m_done = false;
    tov::utf8string m_boardName;
    uint64_t m_boardHandle = 0;
    TQSteamCallResult<TQSteamLeaderboardRequest_Win32, platformsteam::LeaderboardFoundResult> m_find{
        platformsteam::kLeaderboardFound};
};

class TQSteamLeaderboardRequestUpload_Win32 final : public TQSteamLeaderboardRequest_Win32 {
    TOV_DECLARE_CLASS(TQSteamLeaderboardRequestUpload_Win32, 0x07011041)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    TQSteamLeaderboardRequestUpload_Win32(const char* boardName, const TQLeaderboardScoreRecord& record);
    void Action() override;

private:
    void OnLeaderboardScoreUploaded(platformsteam::ScoreUploadedResult* result, bool ioFailure);

    TQSteamCallResult<TQSteamLeaderboardRequestUpload_Win32, platformsteam::ScoreUploadedResult> m_upload{
        platformsteam::kLeaderboardScoreUploaded};
    int32_t m_score = -1;
    std::vector<int32_t> m_details;
};

class TQSteamLeaderboardRequestDownload_Win32 final : public TQSteamLeaderboardRequest_Win32 {
    TOV_DECLARE_CLASS(TQSteamLeaderboardRequestDownload_Win32, 0x07011042)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Seconds a started download may wait for its rows.
    static constexpr double kDownloadTimeout = 10.0;

    TQSteamLeaderboardRequestDownload_Win32(const TQPlatformLeaderboardRequest& order, double now);
    void Action() override;
    void OnFailed() override;
    void CheckTimeout(double now) override;
    int32_t GetRequestKind() const { return m_requestKind; }

private:
    void OnLeaderboardScoreDownloaded(platformsteam::ScoresDownloadedResult* result, bool ioFailure);
    void Complete(bool error, std::vector<TQPlatformLeaderboardEntry> rows);

    TQSteamCallResult<TQSteamLeaderboardRequestDownload_Win32, platformsteam::ScoresDownloadedResult>
        m_download{platformsteam::kLeaderboardScoresDownloaded};
    int32_t m_requestKind = 0;
    int32_t m_rangeStart = -1;
    int32_t m_rangeEnd = -1;
    TQPlatformLeaderboardCompletion m_completion = nullptr;
    void* m_context = nullptr;
    double m_startTime = 0.0;
    bool m_completed = false;
};

class TQSteamLeaderboards_Win32 final : public tov::IBase {
    TOV_DECLARE_CLASS(TQSteamLeaderboards_Win32, 0x0701103f)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    ~TQSteamLeaderboards_Win32() override;

    bool UploadScore(const char* name, const TQLeaderboardScoreRecord& record);
    bool DownloadEntries(const TQPlatformLeaderboardRequest& order, double now);
    // The once-a-second cleanup; `now` is the master clock.
    void Update(double now);
    size_t GetRequestCount() const { return m_requests.size(); }
    // Requests dropped so far, finished and failed.
    uint32_t GetFinishedCount() const { return m_finished; }
    uint32_t GetFailedCount() const { return m_failed; }

private:
    std::vector<TQSteamLeaderboardRequest_Win32*> m_requests;
    uint32_t m_finished = 0;
    uint32_t m_failed = 0;
};
