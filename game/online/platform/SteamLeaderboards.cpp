// Leaderboard requests over the platform's asynchronous board calls.
#include "game/online/platform/SteamLeaderboards.h"

#include <cinttypes>
#include <cstdio>

#include "tov/Log/Log.h"

// Runs each upload or download as a small chain of asynchronous calls: find the board by name,
// keep its handle, then run the request's own Action with it. The answers arrive in the On...
// handlers, which end the request as done or, through Fail, as failed. TQSteamLeaderboards_Win32
// holds a reference to each request from its start until Update sees one of those flags, counts it
// and lets it go. A download also reports to its requester through a completion, which can run
// before DownloadEntries returns.
TOV_IMPLEMENT_CLASS(TQSteamLeaderboardRequest_Win32, tov::IBase)
TOV_IMPLEMENT_CLASS(TQSteamLeaderboardRequestUpload_Win32, TQSteamLeaderboardRequest_Win32)
TOV_IMPLEMENT_CLASS(TQSteamLeaderboardRequestDownload_Win32, TQSteamLeaderboardRequest_Win32)
TOV_IMPLEMENT_CLASS(TQSteamLeaderboards_Win32, tov::IBase)

namespace {
// Descending, numeric.
constexpr int32_t kSortDescending = 2;
constexpr int32_t kDisplayNumeric = 1;
// A lower score does not replace the one on the board; such an upload still counts as a success.
constexpr int32_t kUploadKeepBest = 1;
}  // namespace

TQSteamLeaderboardRequest_Win32::TQSteamLeaderboardRequest_Win32(const char* boardName)
    : m_boardName(boardName) {}

void TQSteamLeaderboardRequest_Win32::Fail() {
    // A request ends once: a later failure neither overwrites a finished request nor calls
    // OnFailed again.
    if (m_failed || m_done) return;
    m_failed = true;
    OnFailed();
}

void TQSteamLeaderboardRequest_Win32::FindLeaderBoardCall() {
    platformsteam::PlatformUserStats* statistics = platformsteam::SteamUserStats();
    if (statistics == nullptr) {
        Fail();
        return;
    }
    statistics->FindOrCreateLeaderboard(m_boardName.c_str(), kSortDescending, kDisplayNumeric);
    // Only this call's handle is followed, so the board handle used by Action comes from the find
    // and not from the create call above.
    const platformsteam::CallHandle handle = statistics->FindLeaderboard(m_boardName.c_str());
    if (handle == 0) {
        Fail();
        return;
    }
    m_find.Set(handle, this, &TQSteamLeaderboardRequest_Win32::OnLeaderboardFindResult);
}

void TQSteamLeaderboardRequest_Win32::OnLeaderboardFindResult(platformsteam::LeaderboardFoundResult* result,
                                                              bool ioFailure) {
    if (result == nullptr || ioFailure || result->found == 0) {
        Fail();
        return;
    }
    // Action needs this handle, so it must be stored before the call.
    m_boardHandle = result->board;
    Action();
}

TQSteamLeaderboardRequestUpload_Win32::TQSteamLeaderboardRequestUpload_Win32(
    const char* boardName, const TQLeaderboardScoreRecord& record)
    : TQSteamLeaderboardRequest_Win32(boardName), m_score(record.Score), m_details(record.Details) {}

void TQSteamLeaderboardRequestUpload_Win32::Action() {
    platformsteam::PlatformUserStats* statistics = platformsteam::SteamUserStats();
    if (statistics == nullptr) {
        Fail();
        return;
    }
    const platformsteam::CallHandle handle = statistics->UploadLeaderboardScore(
        m_boardHandle, kUploadKeepBest, m_score, m_details.data(), static_cast<int32_t>(m_details.size()));
    if (handle == 0) {
        Fail();
        return;
    }
    m_upload.Set(handle, this, &TQSteamLeaderboardRequestUpload_Win32::OnLeaderboardScoreUploaded);
}

void TQSteamLeaderboardRequestUpload_Win32::OnLeaderboardScoreUploaded(
    platformsteam::ScoreUploadedResult* result, bool ioFailure) {
    // A refused upload is a failure, whatever else the answer says.
    if (result == nullptr || ioFailure || result->success == 0 || platformsteam::SteamUserStats() == nullptr) {
        TOV_LOG(tov::kLogLvl1, "online: the upload of %d to %s failed", m_score, m_boardName.c_str());
        Fail();
        return;
    }
    // An unchanged board is no failure. If it holds 900 and 700 is uploaded, the request ends as
    // done and the log says a better score was kept.
    TOV_LOG(tov::kLogLvl0, "online: score %d uploaded to %s%s", m_score, m_boardName.c_str(),
            result->changed != 0 ? "" : " (the board keeps a better one)");
    m_done = true;
}

// The order's filter is turned into the platform's request kind: 1 (world) gives 0, 2 (friends)
// gives 2, and any other value gives 1 (around the user). The order's fields are kept in the
// request, because the rows come back after the caller has moved on.
TQSteamLeaderboardRequestDownload_Win32::TQSteamLeaderboardRequestDownload_Win32(
    const TQPlatformLeaderboardRequest& order, double now)
    : TQSteamLeaderboardRequest_Win32(order.BoardName.c_str()),
      m_requestKind(order.FilterKind == 1 ? 0 : order.FilterKind == 2 ? 2 : 1),
      m_rangeStart(order.RangeStart),
      m_rangeEnd(order.RangeEnd),
      m_completion(order.Completion),
      m_context(order.Context),
      m_startTime(now) {}

void TQSteamLeaderboardRequestDownload_Win32::Action() {
    platformsteam::PlatformUserStats* statistics = platformsteam::SteamUserStats();
    if (statistics == nullptr) {
        Fail();
        return;
    }
    const platformsteam::CallHandle handle =
        statistics->DownloadLeaderboardEntries(m_boardHandle, m_requestKind, m_rangeStart, m_rangeEnd);
    if (handle == 0) {
        Fail();
        return;
    }
    m_download.Set(handle, this, &TQSteamLeaderboardRequestDownload_Win32::OnLeaderboardScoreDownloaded);
}

// Success and failure both report through here. The flag is set before the completion runs, so
// nothing the completion sets off can report a second time. The result and the board name are
// passed by reference and belong to this call and this request, so a requester that needs them
// later must copy them.
void TQSteamLeaderboardRequestDownload_Win32::Complete(bool error,
                                                       std::vector<TQPlatformLeaderboardEntry> rows) {
    if (m_completed) return;
    m_completed = true;
    if (m_completion == nullptr) return;
    TQPlatformLeaderboardResult result;
    result.WasError = error;
    result.FirstIndex = m_rangeStart;
    result.LastIndex = m_rangeEnd;
    result.Entries = std::move(rows);
    m_completion(m_boardName.c_str(), m_context, result);
}

// The requester is told of every failure once, so that it never waits for
// rows that will not come.
void TQSteamLeaderboardRequestDownload_Win32::OnFailed() {
    // A timeout can strike while either the find or the download is out, so both are cancelled
    // before the requester is told.
    m_find.Cancel();
    m_download.Cancel();
    Complete(true, {});
}

void TQSteamLeaderboardRequestDownload_Win32::CheckTimeout(double now) {
    // The clock starts when the request is made, so the limit covers the find and the download
    // together. Started at 100.0, a request passes the check at 109.5 and fails at 110.5.
    if (!m_failed && !m_done && now - m_startTime >= kDownloadTimeout) {
        TOV_LOG(tov::kLogLvl1, "online: the download of %s was not answered in %.0f s", m_boardName.c_str(),
                kDownloadTimeout);
        Fail();
    }
}

void TQSteamLeaderboardRequestDownload_Win32::OnLeaderboardScoreDownloaded(
    platformsteam::ScoresDownloadedResult* result, bool ioFailure) {
    platformsteam::PlatformUserStats* statistics = platformsteam::SteamUserStats();
    platformsteam::PlatformFriends* friends = platformsteam::SteamFriends();
    if (result == nullptr || ioFailure || statistics == nullptr || friends == nullptr) {
        Fail();
        return;
    }
    std::vector<TQPlatformLeaderboardEntry> rows;
    // A negative count would become a huge size in the cast and make reserve throw; the loop below
    // simply does not run for one.
    rows.reserve(static_cast<size_t>(std::max(result->count, 0)));
    for (int32_t index = 0; index < result->count; ++index) {
        platformsteam::DownloadedEntry entry;
        TQPlatformLeaderboardEntry row;
        // The 4 is the size of row.Details. An entry that cannot be read is left out, so there may
        // be fewer rows than the count says.
        if (!statistics->GetDownloadedLeaderboardEntry(result->entries, index, &entry, row.Details, 4)) continue;
        row.Score = entry.score;
        row.GlobalRank = entry.globalRank;
        row.GamerID = tov::utf8string(tov::utf8string::kFormatted, "%" PRId64, static_cast<int64_t>(entry.user));
        row.Name = tov::utf8string(tov::utf8string::kFormatted, "%s", friends->GetFriendPersonaName(entry.user));
        rows.push_back(std::move(row));
    }
    // Marked done before the requester is told, so that a Fail during the completion has no
    // effect.
    m_done = true;
    Complete(false, std::move(rows));
}

TQSteamLeaderboards_Win32::~TQSteamLeaderboards_Win32() {
    // Unfinished requests are released without Fail, so no completion is run from here.
    for (TQSteamLeaderboardRequest_Win32* request : m_requests) request->DecRefCount();
}

bool TQSteamLeaderboards_Win32::UploadScore(const char* name, const TQLeaderboardScoreRecord& record) {
    if (platformsteam::SteamUser() == nullptr || name == nullptr) return false;
    auto* request = new TQSteamLeaderboardRequestUpload_Win32(name, record);
    // This is the list's own reference, given back by Update or the destructor.
    request->IncRefCount();
    m_requests.push_back(request);
    // The request is listed before it starts, because the start can fail at once; it then waits in
    // the list for Update. True means the upload was begun, not that the score arrived.
    request->FindLeaderBoardCall();
    return true;
}

bool TQSteamLeaderboards_Win32::DownloadEntries(const TQPlatformLeaderboardRequest& order, double now) {
    if (platformsteam::SteamUser() == nullptr) {
        // Even a refused order gets its completion, and gets it before false is returned. The
        // caller must not report the error a second time on seeing false.
        if (order.Completion != nullptr) {
            TQPlatformLeaderboardResult result;
            result.WasError = true;
            result.FirstIndex = order.RangeStart;
            result.LastIndex = order.RangeEnd;
            order.Completion(order.BoardName.c_str(), order.Context, result);
        }
        return false;
    }
    auto* request = new TQSteamLeaderboardRequestDownload_Win32(order, now);
    request->IncRefCount();
    m_requests.push_back(request);
    request->FindLeaderBoardCall();
    return true;
}

void TQSteamLeaderboards_Win32::Update(double now) {
    size_t index = 0;
    while (index < m_requests.size()) {
        TQSteamLeaderboardRequest_Win32* request = m_requests[index];
        if (!request->IsFailed() && !request->IsDone()) {
            // A timeout may run a completion that orders another download and so grows the list.
            // Looping by index allows this where iterators could become invalid. A request that
            // times out here is counted and dropped at the next step.
            request->CheckTimeout(now);
            ++index;
            continue;
        }
        ++(request->IsFailed() ? m_failed : m_finished);
        // The last request fills the gap and the index stays put, so the moved one is looked at
        // next. With A, B, C and A finished, C takes slot 0 and is checked before B; the order of
        // the list carries no meaning.
        m_requests[index] = m_requests.back();
        m_requests.pop_back();
        request->DecRefCount();
    }
}
