// The leaderboard cache, the own row's merge, the preview cache and the
// publishing of a page to the menus.
#include "game/online/service/LeaderboardCache.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineService.h"
#include "tov/Math/ID128.h"

namespace {

// The reply's request members and its page; false when one is missing.
struct Reply {
    // These pointers are borrowed from the reply's JSON, not copied, so they must not be used
    // after the reply is released or the members they point into are replaced.
    const char* type = nullptr;
    const char* id = nullptr;
    const char* filter = nullptr;
    // Not const: MergeOwnRow changes the caller's reply through it.
    JSONObject* page = nullptr;
};

// The page sits under the board's own id, as in {"LeaderboardType":"song", "LeaderboardID":"X",
// "Filter":"World", "Leaderboards":{"X":{...}}}. On false the output may be partly filled and must
// not be used.
bool ReadReply(JSONObject* reply, Reply& out) {
    out.type = TQGetJSONStringMemberText(reply, "LeaderboardType");
    out.id = TQGetJSONStringMemberText(reply, "LeaderboardID");
    out.filter = TQGetJSONStringMemberText(reply, "Filter");
    if (out.type == nullptr || out.id == nullptr || out.filter == nullptr) return false;
    JSONObject* boards = TQFindJSONObjectMember(reply, "Leaderboards");
    out.page = TQFindJSONObjectMember(boards, out.id);
    return out.page != nullptr;
}

// The match is exact, including case. A row without a tag matches nothing, so two untagged rows
// are not taken for the same player.
bool SameTag(const JSONObject* row, const char* tag) {
    const char* rowTag = TQGetJSONStringMemberText(row, "Gamertag");
    return tag != nullptr && rowTag != nullptr && std::strcmp(rowTag, tag) == 0;
}

// Puts the player's own cached row into a downloaded page: it replaces the row with the same tag
// or is added, then the rows are sorted by score, renumbered and cut to the page's size. The
// result is written into the reply itself, so a later publish of the same reply shows it too.
void MergeOwnRow(JSONObject* online, const Reply& reply) {
    JSONArray* entries = TQFindJSONArrayMember(reply.page, "Entries");
    if (entries == nullptr) return;
    const int32_t first = TQGetJSONIntMember(reply.page, "StartingRowIndex", 1);
    // Only a page from the board's top can place the row among its betters.
    if (first != 1) return;
    // The own row comes from a "MyScore" page that TQStoreLeaderboardInCache stored earlier; until
    // then the page stays as it arrived.
    const tov::utf8string minePath = TQLeaderboardCachePath("MyScore", reply.id) + ".Entries";
    JSONArray* mineList = TQFindJSONArrayAtPath(online, minePath.c_str());
    if (mineList == nullptr || mineList->GetCount() == 0) return;
    const JSONValuePtr mineValue = mineList->GetAt(0);
    JSONObject* mine = mineValue != nullptr ? mineValue->AsObject() : nullptr;
    if (mine == nullptr) return;
    const char* tag = TQGetJSONStringMemberText(mine, "Gamertag");

    std::vector<JSONValuePtr> rows;
    rows.reserve(entries->GetCount() + 1);
    bool found = false;
    for (uint32_t i = 0; i < entries->GetCount(); ++i) {
        const JSONValuePtr row = entries->GetAt(i);
        const JSONObject* object = row != nullptr ? row->AsObject() : nullptr;
        if (!found && object != nullptr && SameTag(object, tag)) {
            // The rows are clones, so renumbering them below does not touch the cached own row or
            // the page's old entries.
            rows.push_back(TQCloneJSON(mine));
            found = true;
        } else {
            rows.push_back(TQCloneJSON(row.Get()));
        }
    }
    if (!found) rows.push_back(TQCloneJSON(mine));
    // Being stable, the sort keeps tied rows in page order, and an added own row comes after its
    // equals: 900, 700 and an own 700 become ranks 1, 2 and 3.
    std::stable_sort(rows.begin(), rows.end(), [](const JSONValuePtr& a, const JSONValuePtr& b) {
        return TQCompareLeaderboardEntriesByScore(a->AsObject(), b->AsObject());
    });
    // Without AvailableRows the limit is the merged count, own row included, so nothing is cut.
    const int32_t limit =
        TQGetJSONIntMember(reply.page, "AvailableRows", static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        JSONObject* row = rows[i]->AsObject();
        if (row == nullptr) continue;
        const double rank = static_cast<double>(first) + static_cast<double>(i);
        TQSetJSONNumber(row, "Rank", rank);
        // The place on a World page is also written to the cached own row, which mine points into.
        // A place on a Friends page counts among friends alone and must not overwrite it.
        if (TQSameTextIgnoringCase(reply.filter, "World") && SameTag(row, tag))
            TQSetJSONNumber(mine, "Rank", rank);
    }
    // Cut after numbering, so the own rank is kept even if its row drops out. With 10 rows
    // available and the own row added as the lowest score, the cached row gets rank 11 and the
    // page keeps its 10; had it come fourth, the former tenth row would drop out.
    if (limit >= 0 && rows.size() > static_cast<size_t>(limit))
        rows.resize(static_cast<size_t>(limit));
    JSONPtr<JSONArray> merged(new JSONArray());
    for (JSONValuePtr& row : rows) merged->Append(row);
    reply.page->SetMember(JSONKey::Intern("Entries"), JSONValuePtr(merged.Get()));
}

// Builds the short form shown in previews: Score becomes HighScore, missing numbers become 0 and
// both texts are capped at kPeerTextLimit.
JSONPtr<JSONObject> RankingOf(const JSONObject* row) {
    JSONPtr<JSONObject> ranking(new JSONObject());
    TQSetJSONNumber(ranking, "Rank", TQGetJSONIntMember(row, "Rank", 0));
    TQSetJSONText(ranking, "Name",
                  TQCapPlainText(TQGetJSONStringMemberText(row, "Name"), kPeerTextLimit).c_str());
    TQSetJSONText(
        ranking, "GamerID",
        TQCapPlainText(TQGetJSONStringMemberText(row, "GamerID"), kPeerTextLimit).c_str());
    TQSetJSONNumber(ranking, "HighScore", TQGetJSONIntMember(row, "Score", 0));
    return ranking;
}

// Null means that this type of board has no preview, and the caller then stores nothing.
const char* PreviewGroup(const char* type) {
    if (TQSameTextIgnoringCase(type, "song")) return "Songs";
    if (TQSameTextIgnoringCase(type, "game")) return "Games";
    return nullptr;
}

}  // namespace

// Orders higher scores first and treats a missing score as 0. It must stay a strict comparison:
// with >= equal rows would each come before the other, which std::stable_sort does not allow.
bool TQCompareLeaderboardEntriesByScore(const JSONObject* a, const JSONObject* b) {
    return TQGetJSONIntMember(a, "Score", 0) > TQGetJSONIntMember(b, "Score", 0);
}

// On a hit it wraps the cached page in the same shape ReadReply expects, so the result can go
// through the same functions as a downloaded reply. A miss of any kind gives a null pointer.
JSONPtr<JSONObject> TQFindCachedLeaderboard(TQOnlineService& service, const char* filter,
                                            const char* type, const char* id, int32_t first) {
    if (first < 0 || filter == nullptr || type == nullptr || id == nullptr) return {};
    JSONObject* page =
        TQFindJSONObjectAtPath(service.GetOnlineRoot(), TQLeaderboardCachePath(filter, id).c_str());
    if (page == nullptr) return {};
    // Widened to 64 bits so that the sums below can't overflow for rows near the 32-bit limit.
    const int64_t start = TQGetJSONIntMember(page, "StartingRowIndex", 1);
    const int64_t available = TQGetJSONIntMember(page, "AvailableRows", 0);
    const int64_t total = TQGetJSONIntMember(page, "TotalRows", 0);
    // Capped at the board's size so that a short last page can still hit: with a window of 10,
    // first 21 and 25 rows in total, row 25 is enough.
    const int64_t wantedLast =
        std::min<int64_t>(static_cast<int64_t>(first) + kLeaderboardWindowRows - 1, total);
    // The cached page must cover the whole wanted range. A cached empty board also hits for row 1:
    // wantedLast is 0, and so is start + available - 1.
    if (first < start || wantedLast > start + available - 1) return {};
    const JSONNumber* stamp = TQFindJSONNumberMember(page, "TimeStamp");
    // Written as a negated less-than so that a stamp that is not a number counts as expired, as
    // does an age exactly at the limit.
    if (stamp == nullptr ||
        !(service.GetSystemTime() - stamp->GetValue() < kLeaderboardCacheSeconds)) {
        return {};
    }
    JSONPtr<JSONObject> reply(new JSONObject());
    TQSetJSONText(reply, "LeaderboardType", type);
    TQSetJSONText(reply, "LeaderboardID", id);
    TQSetJSONText(reply, "Filter", filter);
    JSONPtr<JSONObject> boards = reply->SetNewObjectMember(JSONKey::Intern("Leaderboards"));
    // A clone, so the caller may change the reply without altering the cache.
    boards->SetMember(JSONKey::Intern(id), TQCloneJSON(page));
    return reply;
}

void TQStoreLeaderboardInCache(TQOnlineService& service, JSONObject* reply) {
    Reply r;
    if (!ReadReply(reply, r)) return;
    JSONObject* online = service.GetOnlineRoot();
    if (online == nullptr) return;
    // The merge must come before the copy below, so that the cached page holds the own row as
    // well.
    if (TQSameTextIgnoringCase(r.filter, "Friends") || TQSameTextIgnoringCase(r.filter, "World"))
        MergeOwnRow(online, r);
    JSONPtr<JSONObject> copy = TQCloneJSONObject(r.page);
    // The time goes on the copy, not on the reply; TQFindCachedLeaderboard measures the page's age
    // from it.
    TQSetJSONNumber(copy, "TimeStamp", service.GetSystemTime());
    // The path is built from filter and id alone, so a new page replaces the one cached for that
    // pair, whatever row it starts at.
    online->SetPath(TQLeaderboardCachePath(r.filter, r.id).c_str(), JSONValuePtr(copy.Get()));
}

void TQUpdateLeaderboardPreviewCache(TQOnlineService& service, JSONObject* reply) {
    Reply r;
    if (!ReadReply(reply, r)) return;
    JSONObject* online = service.GetOnlineRoot();
    const char* group = PreviewGroup(r.type);
    if (online == nullptr || group == nullptr) return;
    JSONArray* entries = TQFindJSONArrayMember(r.page, "Entries");
    if (TQSameTextIgnoringCase(r.filter, "MyScore") ||
        TQSameTextIgnoringCase(r.filter, "Friends")) {
        // An empty page leaves the earlier ranking in place.
        if (entries == nullptr || entries->GetCount() == 0) return;
        const JSONValuePtr first = entries->GetAt(0);
        if (first == nullptr || first->AsObject() == nullptr) return;
        const char* member =
            TQSameTextIgnoringCase(r.filter, "MyScore") ? "MyRanking" : "FriendRanking";
        // For a song board X with the filter "MyScore" this gives
        // Leaderboard.PreviewCache.Songs.X.MyRanking, which holds the page's first row.
        const tov::utf8string path(tov::utf8string::kFormatted, "Leaderboard.PreviewCache.%s.%s.%s",
                                   group, r.id, member);
        online->SetPath(path.c_str(), JSONValuePtr(RankingOf(first->AsObject()).Get()));
        return;
    }
    if (!TQSameTextIgnoringCase(r.filter, "World") || entries == nullptr) return;
    const tov::utf8string path(tov::utf8string::kFormatted,
                               "Leaderboard.PreviewCache.%s.%s.Entries", group, r.id);
    const bool stored = TQFindJSONArrayAtPath(online, path.c_str()) != nullptr;
    const JSONNumber* start = TQFindJSONNumberMember(r.page, "StartingRowIndex");
    // Any World page fills an empty preview, but afterwards just a page from row 1 replaces it. A
    // page from row 51 thus can't push the top rows out, and here a missing start index does not
    // count as 1.
    if (stored && (start == nullptr || TQSaturateToInt32(start->GetValue(), 0) != 1)) return;
    online->SetPath(path.c_str(), TQCloneJSON(entries));
}

void TQPublishCurrentLeaderboardData(TQOnlineService& service, JSONObject* reply) {
    Reply r;
    if (!ReadReply(reply, r)) return;
    JSONObject* current =
        TQFindJSONObjectAtPath(service.GetOnlineRoot(), "Leaderboard.CurrentLeaderboardData");
    // The target object is not created here; without it nothing is published.
    if (current == nullptr) return;
    const int32_t start = TQGetJSONIntMember(r.page, "StartingRowIndex", 1);
    const int32_t available = TQGetJSONIntMember(r.page, "AvailableRows", 0);
    const int32_t total = TQGetJSONIntMember(r.page, "TotalRows", 0);
    JSONArray* entries = TQFindJSONArrayMember(r.page, "Entries");
    // A page without entries publishes an empty array, so the rows of the previously shown board
    // do not linger.
    current->SetMember(JSONKey::Intern("Entries"),
                       entries != nullptr ? TQCloneJSON(entries) : JSONValuePtr(new JSONArray()));
    const JSONNumber* platformId = TQFindJSONNumberMember(r.page, "PlatformLeaderboardID");
    if (platformId != nullptr) {
        // The number is cloned whole rather than read as a 32-bit integer, so a large id is not
        // altered; -1 stands for a page without one.
        current->SetMember(JSONKey::Intern("PlatformLeaderboardID"), TQCloneJSON(platformId));
    } else {
        TQSetJSONNumber(current, "PlatformLeaderboardID", -1);
    }
    TQSetJSONNumber(current, "FirstAvailableIndex", start);
    // Rows 21 onward with 10 available end at 30; with none available the last index equals the
    // start, not one less. The sum is done in double, so it can't overflow.
    const double last = available >= 1 ? static_cast<double>(start) + available - 1 : start;
    TQSetJSONNumber(current, "LastAvailableIndex", last);
    TQSetJSONNumber(current, "AvailableRowsTotal", available);
    TQSetJSONNumber(current, "LeaderboardRowsTotal", total);
    TQSetJSONText(current, "LeaderboardType", r.type);
    TQSetJSONText(current, "LeaderboardID", r.id);
    TQSetJSONText(current, "Filter", r.filter);
}

// A game board's id serves as its name. A song board's id is parsed as a GUID and looked up
// through the service's port; a bad id, a song without a name or another type gives the fixed text
// "unknow".
tov::utf8string TQGetLeaderboardDisplayName(TQOnlineService& service, const char* type,
                                            const char* id) {
    if (TQSameTextIgnoringCase(type, "game")) return tov::utf8string(id);
    if (!TQSameTextIgnoringCase(type, "song") || id == nullptr) return tov::utf8string("unknow");
    tov::ID128 song;
    if (!song.FromGUIDString(id)) return tov::utf8string("unknow");
    JSONObjectPtr attributes = service.GetPort().GetSongAttributes(song);
    const char* name = TQGetJSONStringMemberText(attributes.Get(), "SongName");
    return tov::utf8string(name != nullptr ? name : "unknow");
}
