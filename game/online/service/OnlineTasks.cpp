// The offline work of the friends and leaderboard task kinds.
#include "game/online/service/OnlineTasks.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/service/OnlineJSON.h"

namespace {

// The page starts with an empty "Entries" array. Callers look that array up again by name and
// append their rows to it before they pass the page to StorePage.
JSONPtr<JSONObject> NewPage(int32_t platformId, int32_t available, int32_t total) {
    JSONPtr<JSONObject> page(new JSONObject());
    TQSetJSONNumber(page, "PlatformLeaderboardID", platformId);
    TQSetJSONNumber(page, "AvailableRows", available);
    TQSetJSONNumber(page, "TotalRows", total);
    page->SetNewArrayMember(JSONKey::Intern("Entries"));
    return page;
}

// Score and BestScore get the same value; Level, Streak and HighestLevel are the same for each
// row. Numbers go into the JSON as doubles, which hold integers exactly up to 2^53, far beyond any
// score made here.
void AppendRow(JSONArray* entries, int32_t rank, int64_t score, const char* name,
               const char* gamerId) {
    JSONPtr<JSONObject> row(new JSONObject());
    TQSetJSONNumber(row, "Rank", rank);
    TQSetJSONNumber(row, "Score", static_cast<double>(score));
    TQSetJSONText(row, "Name", name);
    TQSetJSONText(row, "GamerID", gamerId);
    TQSetJSONNumber(row, "Level", 1);
    TQSetJSONNumber(row, "Streak", 2);
    TQSetJSONNumber(row, "BestScore", static_cast<double>(score));
    TQSetJSONNumber(row, "HighestLevel", 3);
    entries->Append(JSONValuePtr(row.Get()));
}

// The key is the platform number in decimal, so board 42 is stored at "Leaderboards", then "42".
void StorePage(JSONObject* data, int32_t platformId, JSONObject* page) {
    JSONPtr<JSONObject> boards = data->SetNewObjectMember(JSONKey::Intern("Leaderboards"));
    const tov::utf8string name(tov::utf8string::kFormatted, "%d", platformId);
    boards->SetMember(JSONKey::Intern(name.c_str()), JSONValuePtr(page));
}

}  // namespace

bool TQFriendsListTask::Run() {
    JSONPtr<JSONArray> friends = GetData()->SetNewArrayMember(JSONKey::Intern("FriendsList"));
    for (int32_t i = 0; i < kFriendCount; ++i) {
        const tov::utf8string name(tov::utf8string::kFormatted, "Friends%d", i);
        friends->Append(TQMakeJSONString(name.c_str()));
    }
    return true;
}

bool TQLeaderboardTask::Run() {
    JSONObject* data = GetData();
    const int32_t platformId = TQGetJSONIntMember(data, "PlatformLeaderboardID", -1);
    int32_t first = TQGetJSONIntMember(data, "StartingRowIndex", 1);
    // A start row of 0 or less becomes 1, so ranks never begin below 1.
    if (first < 1) first = 1;
    const int32_t maxCount = TQGetJSONIntMember(data, "MaxCount", kRowCount);
    // A missing id reads as -1. The task then still answers true and leaves its data without
    // "Leaderboards".
    if (platformId <= 0) return true;
    JSONPtr<JSONObject> page = NewPage(platformId, maxCount, kTotalRows);
    JSONArray* entries = TQFindJSONArrayMember(page, "Entries");
    // 64 bits: a first row near the 32-bit end must not wrap the ranks.
    const int64_t score = (10000000 - static_cast<int64_t>(first)) * 10;
    // The rows of a page share the one score worked out from the first row: first = 1 gives
    // (10000000 - 1) * 10 = 99999990 for ranks 1 to 100.
    for (int32_t k = 0; k < kRowCount; ++k) {
        const int64_t rank = static_cast<int64_t>(first) + k;
        // With first at 2147483647, k = 1 would pass the 32-bit end, so that row and the later
        // ones repeat 2147483647.
        const int32_t shown = rank > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rank);
        const tov::utf8string name(tov::utf8string::kFormatted, "Rockstar%d", shown);
        const tov::utf8string id(tov::utf8string::kFormatted, "FAKE_GAME_ID_%08d", shown);
        AppendRow(entries, shown, score, name.c_str(), id.c_str());
    }
    StorePage(data, platformId, page);
    return true;
}

bool TQPlayerListLeaderboardTask::Run() {
    JSONObject* data = GetData();
    const int32_t platformId = TQGetJSONIntMember(data, "PlatformLeaderboardID", -1);
    JSONArray* players = TQFindJSONArrayMember(data, "PlayerList");
    if (platformId <= 0 || players == nullptr) return true;
    const auto count = static_cast<int32_t>(players->GetCount());
    JSONPtr<JSONObject> page = NewPage(platformId, count, count);
    JSONArray* entries = TQFindJSONArrayMember(page, "Entries");
    for (int32_t i = 0; i < count; ++i) {
        const JSONValuePtr element = players->GetAt(static_cast<uint32_t>(i));
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        // The capped copy needs a variable of its own: name and id point into it until AppendRow
        // returns.
        const tov::utf8string peer =
            text != nullptr ? TQCapPlainText(text->GetText(), kPeerTextLimit) : tov::utf8string();
        // A null or non-string element still gets a row, so rank i + 1 keeps matching the
        // element's place in the list.
        const char* name = text != nullptr ? peer.c_str() : "FAKE_INVALID_NAME";
        const char* id = text != nullptr ? peer.c_str() : "FAKE_INVALID_GAMERID";
        // Scores fall by 10 a row: 100000000 for i = 0, 99999990 for i = 1.
        AppendRow(entries, i + 1, (10000000 - static_cast<int64_t>(i)) * 10, name, id);
    }
    StorePage(data, platformId, page);
    return true;
}
