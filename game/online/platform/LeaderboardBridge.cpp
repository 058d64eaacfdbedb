// The platform leaderboard bridge: page requests and minigame uploads.
#include "game/online/platform/LeaderboardBridge.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/platform/SteamLeaderboards.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineService.h"

namespace {

// Brings leaderboard pages from the platform service into the online side's JSON tree and sends
// minigame scores the other way. A request finds or creates the current leaderboard object, lists
// a heap context as pending and starts the download with that context as its opaque pointer. The
// completion takes the context off the list, fills the object and signals the online service.
// Whoever takes a context off the list deletes it. The list is static and has no lock, so callers
// must serialise requests, completions and disposal.
struct PlatformLeaderboardContext {
    TOV_DECLARE_ALLOCATION
    tov::utf8string LeaderboardType;
    tov::utf8string LeaderboardID;
    tov::utf8string Filter;
    // Held from the request on, so the completion fills this object even if another has since been
    // put at the path.
    JSONObjectPtr Data;  // the current leaderboard object
};

// The live requests: a completion is taken only for one of these.
std::vector<PlatformLeaderboardContext*>& Pending() {
    static std::vector<PlatformLeaderboardContext*> pending;
    return pending;
}

// The pointer is only compared, not read, so a context already disposed of may be passed. True
// hands ownership to the caller, and a second call for the same context gives false.
bool Take(PlatformLeaderboardContext* context) {
    auto& pending = Pending();
    auto found = std::find(pending.begin(), pending.end(), context);
    if (found == pending.end()) return false;
    pending.erase(found);
    return true;
}

// Case is ignored, so "Friends" gives 2; null or an unknown filter falls back to 0 and does not
// fail the request.
int32_t FilterKind(const char* filter) {
    if (filter != nullptr && strcasecmp(filter, "friends") == 0) return 2;
    if (filter != nullptr && strcasecmp(filter, "world") == 0) return 1;
    return 0;
}

}  // namespace

bool TQIsPlatformServiceActive() {
    TQSteamService* platform = TQSteamService::GetInstance();
    return platform != nullptr && platform->IsActive();
}

// True says only that the download was started; rows or an error come through the completion.
bool TQRequestPlatformLeaderboard(const char* id, const char* filter, const char* type,
                                  int32_t first) {
    TQSteamService* platform = TQSteamService::GetInstance();
    TQOnlineService* service = TQOnlineService::GetOnlineService();
    if (platform == nullptr || service == nullptr || id == nullptr || filter == nullptr ||
        type == nullptr) {
        return false;
    }
    JSONObject* online = service->GetOnlineRoot();
    if (online == nullptr) return false;
    // An object already at the path is reused as it stands: its type, ID and filter are rewritten
    // only when a page arrives.
    JSONObjectPtr data(TQFindJSONObjectAtPath(online, "Leaderboard.CurrentLeaderboardData"));
    if (data == nullptr) {
        data = JSONObjectPtr(new JSONObject());
        TQSetJSONText(data, "LeaderboardType", type);
        TQSetJSONText(data, "LeaderboardID", id);
        TQSetJSONText(data, "Filter", filter);
        online->SetPath("Leaderboard.CurrentLeaderboardData", JSONValuePtr(data.Get()));
    }
    auto* context = new PlatformLeaderboardContext();
    context->LeaderboardType = type;
    context->LeaderboardID = id;
    context->Filter = filter;
    context->Data = data;
    // Listed before the download starts, because a completion that runs inside that call would
    // otherwise be turned away by Take.
    Pending().push_back(context);

    TQPlatformLeaderboardRequest request;
    request.BoardName = tov::utf8string(type) + "_" + id;
    request.FilterKind = FilterKind(filter);
    // The end of the range is summed in 64 bits: a first of 2147483640 would end at 2147483649 and
    // is capped at 2147483647 instead of overflowing.
    request.RangeStart = first;
    // The platform's range is inclusive: a page of ten rows ends at first + 9.
    request.RangeEnd = static_cast<int32_t>(std::min<int64_t>(
        static_cast<int64_t>(first) + kPlatformLeaderboardPageRows - 1, INT32_MAX));
    request.Completion = &TQOnPlatformLeaderboardDownloaded;
    request.Context = context;
    const bool started = platform->DownloadLeaderboardEntries(request);
    // If the completion already ran during the call, it has freed the context; Take then fails and
    // prevents a second delete.
    if (!started && Take(context)) delete context;
    return started;
}

void TQOnPlatformLeaderboardDownloaded(const char*, void* opaque,
                                       const TQPlatformLeaderboardResult& result) {
    auto* context = static_cast<PlatformLeaderboardContext*>(opaque);
    // Must come before any read of the context, which may already be freed. A repeated or late
    // completion ends here without a message.
    if (!Take(context)) return;
    TQOnlineService* service = TQOnlineService::GetOnlineService();
    if (result.WasError) {
        delete context;
        // The menus wait for an answer: a failed or unanswered download is one.
        if (service != nullptr) {
            service->SendLeaderboardCompletion(true, tov::utf8string(kLeaderboardFailedText));
        }
        return;
    }
    if (JSONObject* data = context->Data.Get()) {
        JSONPtr<JSONArray> entries = data->SetNewArrayMember(JSONKey::Intern("Entries"));
        for (const TQPlatformLeaderboardEntry& row : result.Entries) {
            JSONPtr<JSONObject> entry(new JSONObject());
            TQSetJSONNumber(entry, "Score", row.Score);
            TQSetJSONText(entry, "Name", TQCapPlainText(row.Name.c_str(), kPeerTextLimit).c_str());
            TQSetJSONText(entry, "GamerID",
                          TQCapPlainText(row.GamerID.c_str(), kPeerTextLimit).c_str());
            TQSetJSONNumber(entry, "Rank", row.GlobalRank);
            // The details are read in the order the upload writes them: level, streak, best score,
            // highest level. Change both together.
            TQSetJSONNumber(entry, "Level", row.Details[0]);
            TQSetJSONNumber(entry, "Streak", row.Details[1]);
            TQSetJSONNumber(entry, "BestScore", row.Details[2]);
            TQSetJSONNumber(entry, "HighestLevel", row.Details[3]);
            entries->Append(JSONValuePtr(entry.Get()));
        }
        // The bounds are global ranks, not positions in the page: rows ranked 11 to 20 give 11 and
        // 20. An empty page uses FirstIndex for both, since front() and back() need at least one
        // row.
        const auto received = static_cast<int32_t>(result.Entries.size());
        const int32_t first = received > 0 ? result.Entries.front().GlobalRank : result.FirstIndex;
        const int32_t last = received > 0 ? result.Entries.back().GlobalRank : first;
        TQSetJSONNumber(data, "PlatformLeaderboardID", 0);
        TQSetJSONNumber(data, "FirstAvailableIndex", first);
        TQSetJSONNumber(data, "LastAvailableIndex", last);
        TQSetJSONNumber(data, "AvailableRowsTotal", received);
        TQSetJSONNumber(data, "LeaderboardRowsTotal", 0);
        TQSetJSONText(data, "LeaderboardType", context->LeaderboardType.c_str());
        TQSetJSONText(data, "LeaderboardID", context->LeaderboardID.c_str());
        TQSetJSONText(data, "Filter", context->Filter.c_str());
    }
    // Its texts are in the object by now, and it goes before the service is told, so nothing of
    // this request remains if that call starts another.
    delete context;
    if (service != nullptr) service->SendLeaderboardCompletion(false, tov::utf8string());
}

// Missing bests fall back to the current values: a record with only Score 500 and Level 3 uploads
// 500 with details 3, 0, 500, 3.
bool TQUploadMinigameLeaderboardScore(const JSONObject* scores, const char* prefix,
                                      const char* key) {
    const int32_t score = TQGetJSONIntMember(scores, "Score", 0);
    const int32_t level = TQGetJSONIntMember(scores, "Level", 0);
    const int32_t streak = TQGetJSONIntMember(scores, "Streak", 0);
    const int32_t best = TQGetJSONIntMember(scores, "BestScore", score);
    const int32_t highest = TQGetJSONIntMember(scores, "HighestLevel", level);
    TQLeaderboardScoreRecord record;
    record.Score = score;
    record.Details = {level, streak, best, highest};
    const tov::utf8string board =
        tov::utf8string(prefix != nullptr ? prefix : "") + "_" + (key != nullptr ? key : "");
    if (TQSteamService* platform = TQSteamService::GetInstance()) {
        (void)platform->UploadLeaderboardScore(board.c_str(), record);
    }
    // Returned whether or not a platform was there or took the score, so it does not confirm
    // delivery.
    return true;
}

size_t TQGetPendingPlatformLeaderboardCount() {
    return Pending().size();
}

// Drops the requests without telling the service. Clearing the list matters as much as the
// deletes: a completion that comes later must fail in Take.
void TQDisposePendingPlatformLeaderboards() {
    for (PlatformLeaderboardContext* context : Pending()) delete context;
    Pending().clear();
}
