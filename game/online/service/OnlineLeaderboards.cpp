// Leaderboard requests of the menus and their one completion message.
#include <strings.h>

#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/service/LeaderboardCache.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineService.h"
#include "game/online/service/OnlineTasks.h"
#include "tov/Math/ID128.h"

// The platform's own sign-in wording named another console; the menus show
// the English text under the same id.
const char* const kLeaderboardNotOnlineText = "$[25166] Sign in to view the leaderboards.";
// Sent when a page task reports an error code. The three texts below are for requests that worked
// but brought no rows, one for each filter.
const char* const kLeaderboardFailedText =
    "$[25168] The leaderboard entries are currently unavailable. Please try again later.";
const char* const kLeaderboardEmptyMyScoreText =
    "$[25169] You are not yet ranked on this leaderboard.";
const char* const kLeaderboardEmptyFriendsText =
    "$[25170] Your friends are not yet ranked on this leaderboard.";
const char* const kLeaderboardEmptyWorldText =
    "$[25202] There are no rankings on this leaderboard.";

namespace {

// The argument is the service pointer that RequestLeaderboardData gives to AddCallback;
// TQOnFriendsListLoaded passes the same pointer on to its second task.
TQOnlineService& Service(void* argument) {
    return *static_cast<TQOnlineService*>(argument);
}

// The list has one element even for an empty id, which then stands in it as an empty string.
JSONPtr<JSONArray> OneIdList(const tov::utf8string& gamerId) {
    JSONPtr<JSONArray> list(new JSONArray());
    list->Append(TQMakeJSONString(gamerId.c_str()));
    return list;
}

// The request members common to every kind, in their order.
void WriteRequestHead(JSONObject* data, const char* id, int32_t platformId, int32_t first) {
    TQSetJSONText(data, "LeaderboardID", id);
    TQSetJSONNumber(data, "PlatformLeaderboardID", platformId);
    TQSetJSONNumber(data, "StartingRowIndex", first);
}

// The shared end of the page completions. It takes the page through cache, preview and publishing,
// and then sets the completion that the service's tick sends to the menus.
void CompletePage(TQOnlineTask* task, void* argument, const char* filter) {
    TQOnlineService& service = Service(argument);
    JSONObject* data = task->GetData();
    TQStoreLeaderboardInCache(service, data);
    TQUpdateLeaderboardPreviewCache(service, data);
    TQPublishCurrentLeaderboardData(service, data);
    // The cast is not checked, so a task whose callback ends here must derive from
    // TQOnlineErrorTask.
    const auto* withError = static_cast<TQOnlineErrorTask*>(task);
    // The error code is looked at first: a failed task reports failure even if the published data
    // holds rows. Without an error, a page with no rows still counts as not succeeded and carries
    // the text of its filter.
    if (withError->GetErrorCode() != 0) {
        service.SetLeaderboardCompletion(false, tov::utf8string(kLeaderboardFailedText));
    } else if (TQHasCurrentLeaderboardEntries(service)) {
        service.SetLeaderboardCompletion(true, tov::utf8string());
    } else {
        service.SetLeaderboardCompletion(false, TQGetLeaderboardEmptyMessage(filter));
    }
}

}  // namespace

//===-- The completion -----------------------------------------------------===//

void TQOnlineService::ClearLeaderboardCompletion() {
    // A new request starts with this, so a completion of the request before it that was not yet
    // delivered is dropped.
    m_completionPending = false;
    m_completionError = false;
    m_completionMessage.clear();
}

// Only stores the result; DeliverLeaderboardCompletion sends it. A second call before the delivery
// replaces the first, so there is at most one message waiting.
void TQOnlineService::SetLeaderboardCompletion(bool succeeded, const tov::utf8string& message) {
    m_completionError = !succeeded;
    m_completionMessage = message;
    m_completionPending = true;
}

void TQOnlineService::DeliverLeaderboardCompletion() {
    if (!m_completionPending) return;
    // The flag goes down before the message is sent. If a handler of the message starts another
    // request, the completion that request sets stays pending for a later delivery.
    m_completionPending = false;
    SendLeaderboardCompletion(m_completionError, m_completionMessage);
}

// Takes wasError, the opposite sense of the succeeded flag in SetLeaderboardCompletion.
// ErrorMessage is left out of the payload on success.
void TQOnlineService::SendLeaderboardCompletion(bool wasError, const tov::utf8string& message) {
    JSONPtr<JSONObject> payload(new JSONObject());
    TQSetJSONBool(payload, "WasError", wasError);
    if (wasError) TQSetJSONText(payload, "ErrorMessage", message.c_str());
    m_port->SendMessage(kLeaderboardDestination, kLeaderboardCompletedMessage, payload.Get());
}

//===-- Helpers ------------------------------------------------------------===//

int32_t TQGetPlatformLeaderboardID(TQOnlineService& service, const char* type, const char* id) {
    // Only song boards have a platform number, read from the song's attribute record. Another
    // type, a null id, an id that is no GUID or a record without the member gives -1, which the
    // request takes as no board.
    if (!TQSameTextIgnoringCase(type, "song") || id == nullptr) return -1;
    tov::ID128 song;
    if (!song.FromGUIDString(id)) return -1;
    JSONObjectPtr attributes = service.GetPort().GetSongAttributes(song);
    return TQGetJSONIntMember(attributes.Get(), "PlatformLeaderboardID", -1);
}

// Replaces the published data with a fresh object that names the board but has no Entries.
// TQHasCurrentLeaderboardEntries is therefore false until a page is published, and the rows of the
// previous board cannot be taken for the new one's.
void TQSetCurrentLeaderboardData(TQOnlineService& service, const char* type, const char* id,
                                 const char* filter) {
    JSONObject* online = service.GetOnlineRoot();
    if (online == nullptr) return;
    JSONPtr<JSONObject> current(new JSONObject());
    TQSetJSONText(current, "LeaderboardType", type);
    TQSetJSONText(current, "LeaderboardID", id);
    TQSetJSONNumber(current, "PlatformLeaderboardID",
                    TQGetPlatformLeaderboardID(service, type, id));
    TQSetJSONText(current, "Filter", filter);
    online->SetPath("Leaderboard.CurrentLeaderboardData", JSONValuePtr(current.Get()));
}

// A missing root, missing data and an empty list all count as no entries.
bool TQHasCurrentLeaderboardEntries(TQOnlineService& service) {
    JSONArray* entries = TQFindJSONArrayAtPath(service.GetOnlineRoot(),
                                               "Leaderboard.CurrentLeaderboardData.Entries");
    return entries != nullptr && entries->GetCount() > 0;
}

tov::utf8string TQGetLeaderboardEmptyMessage(const char* filter) {
    if (TQSameTextIgnoringCase(filter, "MyScore"))
        return tov::utf8string(kLeaderboardEmptyMyScoreText);
    if (TQSameTextIgnoringCase(filter, "Friends"))
        return tov::utf8string(kLeaderboardEmptyFriendsText);
    if (TQSameTextIgnoringCase(filter, "World")) return tov::utf8string(kLeaderboardEmptyWorldText);
    // An unknown filter gives an empty text rather than a wrong one.
    return tov::utf8string();
}

//===-- The request --------------------------------------------------------===//

bool TQOnlineService_General::RequestLeaderboardData(const char* type, uint32_t player,
                                                     const char* id, const char* filter,
                                                     int32_t first) {
    // True means the request was answered or queued and its result comes by message. False means
    // that no message follows; for a null argument nothing has been changed yet.
    if (type == nullptr || id == nullptr || filter == nullptr) return false;
    ClearLeaderboardCompletion();
    TQSetCurrentLeaderboardData(*this, type, id, filter);
    const bool game = TQSameTextIgnoringCase(type, "game");

    if (!IsPlayerOnline(player)) {
        const tov::utf8string message(kLeaderboardNotOnlineText);
        // A game board gets its answer inside this call. Other boards get it from the next
        // DeliverLeaderboardCompletion, so their caller has returned before the message arrives.
        if (game) {
            SendLeaderboardCompletion(true, message);
        } else {
            SetLeaderboardCompletion(false, message);
        }
        return true;
    }

    if (JSONPtr<JSONObject> cached = TQFindCachedLeaderboard(*this, filter, type, id, first)) {
        // A cached page is only published; storing and the preview are the work of the completions
        // that bring a new page.
        TQPublishCurrentLeaderboardData(*this, cached);
        const bool entries = TQHasCurrentLeaderboardEntries(*this);
        const tov::utf8string empty =
            entries ? tov::utf8string() : TQGetLeaderboardEmptyMessage(filter);
        if (game) {
            // The two calls take opposite flags. With rows present, Send gets false for no error
            // and Set gets true for success.
            SendLeaderboardCompletion(!entries, empty);
        } else {
            SetLeaderboardCompletion(entries, empty);
        }
        return true;
    }

    const int32_t platformId = TQGetPlatformLeaderboardID(*this, type, id);
    // By now the old completion is cleared and the current data names the new board, although the
    // request is refused.
    if (platformId < 0) return false;

    TQOnlineTask* task = nullptr;
    TQOnlineTaskFunction completion = nullptr;
    if (game && TQSameTextIgnoringCase(filter, "MyScore")) {
        task = new TQPlayerListLeaderboardTask();
        JSONObject* data = task->GetData();
        WriteRequestHead(data, id, platformId, first);
        JSONPtr<JSONObject> me = TQCloneJSONObject(GetSignedInPlayer(player));
        if (me == nullptr) me = JSONPtr<JSONObject>(new JSONObject());
        data->SetMember(JSONKey::Intern("PlayerObject"), JSONValuePtr(me.Get()));
        TQSetJSONText(data, "Filter", filter);
        TQSetJSONText(data, "LeaderboardType", type);
        data->SetMember(JSONKey::Intern("PlayerList"),
                        JSONValuePtr(OneIdList(GetGamerID(player)).Get()));
        completion = &TQOnMyScoreLeaderboardLoaded;
    } else if (TQSameTextIgnoringCase(filter, "World") ||
               TQSameTextIgnoringCase(filter, "MyScore")) {
        // The World and MyScore filters share this task; the Filter member written below tells the
        // completion which text an empty page needs.
        task = new TQLeaderboardTask();
        JSONObject* data = task->GetData();
        WriteRequestHead(data, id, platformId, first);
        // Asks for 20 rows, five more than the 15 of kLeaderboardWindowRows that a request shows.
        TQSetJSONNumber(data, "MaxCount", 20);
        TQSetJSONText(data, "Filter", filter);
        TQSetJSONText(data, "LeaderboardType", type);
        TQSetJSONText(data, "PlayerID", GetGamerID(player).c_str());
        TQSetJSONText(data, "Gamertag", GetGamertag(player).c_str());
        completion = &TQOnLeaderboardLoaded;
    } else if (TQSameTextIgnoringCase(filter, "Friends")) {
        // Friends need two tasks. This one fetches the list, and TQOnFriendsListLoaded then queues
        // the page task, which takes over the request members written here.
        task = new TQFriendsListTask();
        JSONObject* data = task->GetData();
        WriteRequestHead(data, id, platformId, first);
        TQSetJSONText(data, "Filter", filter);
        TQSetJSONText(data, "LeaderboardType", type);
        TQSetJSONText(data, "Gamertag", GetGamertag(player).c_str());
        // The list starts with the player's own id, so the player is ranked among the friends
        // added later.
        data->SetMember(JSONKey::Intern("PlayerList"),
                        JSONValuePtr(OneIdList(GetGamerID(player)).Get()));
        completion = &TQOnFriendsListLoaded;
    } else {
        // No task has been made on this path, so there is nothing to delete.
        return false;
    }
    // The callback is attached before the task is queued; attached later, it could miss the task's
    // end.
    TQOnlineTask::AddCallback(task, completion, this);
    (void)m_scheduler->Enqueue(task, 0);
    return true;
}

//===-- The completions ----------------------------------------------------===//

void TQOnLeaderboardLoaded(TQOnlineTask* task, void* service) {
    // The filter is copied out of the data first, as the steps in CompletePage work on that same
    // data.
    const tov::utf8string filter = TQGetJSONText(task->GetData(), "Filter");
    CompletePage(task, service, filter.c_str());
}

void TQOnFriendsLeaderboardLoaded(TQOnlineTask* task, void* service) {
    CompletePage(task, service, "Friends");
}

void TQOnMyScoreLeaderboardLoaded(TQOnlineTask* task, void* service) {
    CompletePage(task, service, "MyScore");
}

void TQOnFriendsListLoaded(TQOnlineTask* task, void* argument) {
    TQOnlineService& service = Service(argument);
    auto* page = new TQPlayerListLeaderboardTask();
    JSONObject* data = page->GetData();
    // Merging a copy keeps the two tasks from sharing nodes of one tree. It brings over the
    // board's id, row index, filter and type that the page's completion needs.
    JSONPtr<JSONObject> copy = TQCloneJSONObject(task->GetData());
    data->Merge(copy.Get(), true);
    // Without a friends list the page is still requested, for the players already in PlayerList.
    if (JSONArray* friends = TQFindJSONArrayMember(data, "FriendsList")) {
        if (JSONObject* online = service.GetOnlineRoot()) {
            // The "Online" tree gets its own copy, separate from the page task's data.
            online->SetMember(JSONKey::Intern("FriendsList"), TQCloneJSON(friends));
        }
        JSONArray* players = TQFindJSONArrayMember(data, "PlayerList");
        if (players == nullptr) {
            players = data->SetNewArrayMember(JSONKey::Intern("PlayerList")).Get();
        }
        // Friends go behind the ids already there: own id "0" and friends "7" and "9" give "0",
        // "7", "9". Elements that are not strings are copied as they are.
        for (uint32_t i = 0; i < friends->GetCount(); ++i) {
            const JSONValuePtr element = friends->GetAt(i);
            const JSONString* text = element != nullptr ? element->AsString() : nullptr;
            // Peers' ids come from the platform: capped and plain.
            players->Append(
                text != nullptr
                    ? TQMakeJSONString(TQCapPlainText(text->GetText(), kPeerTextLimit).c_str())
                    : TQCloneJSON(element.Get()));
        }
    }
    TQOnlineTask::AddCallback(page, &TQOnFriendsLeaderboardLoaded, argument);
    TQOnlineTaskScheduler* scheduler = task->GetScheduler();
    if (scheduler != nullptr) {
        (void)scheduler->Enqueue(page, 0);
    } else {
        // Without a scheduler nobody takes the page task over, so it is deleted here, and no
        // completion follows.
        delete page;
    }
}
