// Score submission into the player's own cached row, and stacked
// achievements unlocked later in one go.
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "game/online/platform/JSONNumberReaders.h"
#include "game/online/service/OnlineJSON.h"
#include "game/online/service/OnlineService.h"
#include "game/online/service/OnlineTasks.h"

namespace {

// Writes a submitted score into the player's cached MyScore page at once, then queues a task that
// carries the same record to the platform. When that task retires, TQOnScoreSubmitted stamps the
// cached page again and takes over a reported rank. Achievements are stacked as player and id
// pairs in m_stacked until ObtainStackedAchievements queues one task for each of the player's
// pairs. The tasks go into the scheduler's level 0, and their completions receive the service as
// argument, so the service must still exist when they run.
constexpr const char* kScoreMembers[] = {"Score", "Level", "Streak", "BestScore", "HighestLevel"};

// The first row of the cached MyScore page, or null.
JSONObject* OwnRow(JSONObject* page) {
    JSONArray* entries = TQFindJSONArrayMember(page, "Entries");
    // A page without entries counts as having no own row, and GetAt(0) is reached only when an
    // entry exists.
    if (entries == nullptr || entries->GetCount() == 0) return nullptr;
    JSONValue* row = entries->GetAt(0).Get();
    return row != nullptr ? row->AsObject() : nullptr;
}

}  // namespace

// Each refusal comes before the first write to a page, so false means that the cached pages are
// unchanged and no task was made. True means the local row is written; the platform's answer
// arrives later in TQOnScoreSubmitted.
bool TQOnlineService::SubmitScore(const JSONObject* record, const char* type, const char* id) {
    if (type == nullptr || id == nullptr) return false;
    if (!IsPlayerOnline(0)) return false;
    const int32_t platformId = TQGetPlatformLeaderboardID(*this, type, id);
    if (platformId < 0) return false;
    JSONObject* online = GetOnlineRoot();
    if (online == nullptr) return false;

    // Until the platform answers, the row keeps the rank it last had on this
    // board; 0 when it never had one.
    const tov::utf8string minePath = TQLeaderboardCachePath("MyScore", id);
    // Must be read before SetPath below puts the new page in place of the one that holds this
    // rank.
    const int32_t lastRank =
        TQGetJSONIntMember(OwnRow(TQFindJSONObjectAtPath(online, minePath.c_str())), "Rank", 0);
    const tov::utf8string tag = GetGamertag(0);
    JSONPtr<JSONObject> row(new JSONObject());
    TQSetJSONNumber(row, "Rank", lastRank);
    TQSetJSONText(row, "Name", tag.c_str());
    TQSetJSONText(row, "Gamertag", tag.c_str());
    TQSetJSONText(row, "GamerID", GetGamerID(0).c_str());
    for (const char* member : kScoreMembers)
        TQSetJSONNumber(row, member, TQGetJSONIntMember(record, member, 0));
    JSONPtr<JSONObject> page(new JSONObject());
    JSONPtr<JSONArray> entries = page->SetNewArrayMember(JSONKey::Intern("Entries"));
    entries->Append(JSONValuePtr(row.Get()));
    TQSetJSONText(page, "LeaderboardID", id);
    TQSetJSONNumber(page, "PlatformLeaderboardID", platformId);
    // The page is built from this single row, so both row counts are 1.
    TQSetJSONNumber(page, "AvailableRows", 1);
    TQSetJSONNumber(page, "TotalRows", 1);
    TQSetJSONNumber(page, "TimeStamp", GetSystemTime());
    online->SetPath(minePath.c_str(), JSONValuePtr(page.Get()));

    for (const char* filter : {"World", "Friends"}) {
        if (JSONObject* stale =
                TQFindJSONObjectAtPath(online, TQLeaderboardCachePath(filter, id).c_str())) {
            // These pages keep their rows and lose only the TimeStamp, which dates from before
            // this score.
            stale->RemoveMember(JSONKey::Intern("TimeStamp"));
        }
    }

    auto* task = new TQScoreSubmitTask();
    JSONObject* data = task->GetData();
    if (record != nullptr) {
        JSONPtr<JSONObject> copy = TQCloneJSONObject(record);
        data->Merge(copy.Get(), true);
    }
    // Set after the merge so that the arguments win over members of the same name in the record;
    // the completion finds its page through this LeaderboardID.
    TQSetJSONText(data, "LeaderboardID", id);
    TQSetJSONText(data, "LeaderboardType", type);
    TQSetJSONNumber(data, "PlatformLeaderboardID", platformId);
    // Must precede Enqueue, which on refusal runs the callbacks and releases the task before it
    // returns.
    TQOnlineTask::AddCallback(task, &TQOnScoreSubmitted, this);
    (void)m_scheduler->Enqueue(task, 0);
    return true;
}

void TQOnScoreSubmitted(TQOnlineTask* task, void* argument) {
    auto& service = *static_cast<TQOnlineService*>(argument);
    // A failed submission leaves the page as SubmitScore wrote it, with its last known rank and
    // first time stamp.
    if (static_cast<TQOnlineErrorTask*>(task)->GetErrorCode() != 0) return;
    JSONObject* data = task->GetData();
    const char* id = TQGetJSONStringMemberText(data, "LeaderboardID");
    if (id == nullptr) return;
    // Looked up again by path, because the page may have been replaced or removed while the task
    // was under way.
    JSONObject* page = TQFindJSONObjectAtPath(service.GetOnlineRoot(),
                                              TQLeaderboardCachePath("MyScore", id).c_str());
    if (page == nullptr) return;
    // A platform that reports the rank replaces the last known one; the
    // offline task reports none and the row keeps its rank.
    if (JSONObject* row = OwnRow(page)) {
        if (const JSONNumber* rank = TQFindJSONNumberMember(data, "TempRank")) {
            TQSetJSONNumber(row, "Rank", TQSaturateToInt32(rank->GetValue(), 0));
        }
    }
    TQSetJSONNumber(page, "TimeStamp", service.GetSystemTime());
}

bool TQOnlineService::StackAchievement(uint32_t player, int32_t achievement) {
    for (TQStackedAchievement& pair : m_stacked) {
        if (pair.player == player && pair.achievement == achievement) return true;
        if (pair.player == kFreeStackedPlayer) {
            // Refilling a freed pair keeps the vector from growing: with (free), (1, 7) stacked,
            // adding (0, 5) overwrites the first pair and the size stays 2.
            pair.player = player;
            pair.achievement = achievement;
            return true;
        }
    }
    m_stacked.push_back({player, achievement});
    return true;
}

bool TQOnlineService::ObtainStackedAchievements(uint32_t player) {
    for (TQStackedAchievement& pair : m_stacked) {
        if (pair.player != player) continue;
        (void)QueueAchievementUnlock(player, pair.achievement);
        // Marked free instead of erased, since erasing would upset the loop over the vector;
        // StackAchievement refills the pair later.
        pair.player = kFreeStackedPlayer;
    }
    return true;
}

bool TQOnlineService::QueueAchievementUnlock(uint32_t player, int32_t achievement) {
    if (!m_port->HasProfileService()) return false;
    // Only players 0 and 1 have a profile to ask for; another index gives profile -1 and the task
    // is queued all the same.
    const int32_t profile = player <= 1 ? m_port->GetPlayerProfileID(player) : -1;
    auto* task = new TQAchievementTask(profile, achievement);
    TQOnlineTask::AddCallback(task, &TQOnAchievementUnlocked, this);
    (void)m_scheduler->Enqueue(task, 0);
    return true;
}

void TQOnAchievementUnlocked(TQOnlineTask* task, void* argument) {
    // The platform is the main thread's: the unlock is made here, as the
    // task retires, in the order the pairs were stacked.
    auto& service = *static_cast<TQOnlineService*>(argument);
    // The task's state is not consulted, so a task that was failed for want of a worker still
    // makes its unlock here.
    const auto* unlock = static_cast<TQAchievementTask*>(task);
    // Skipped only when both ids are -1; profile -1 with achievement 7 still goes to the port.
    if (unlock->GetProfileID() == -1 && unlock->GetAchievementID() == -1) return;
    if (!service.GetPort().HasPlatformService()) return;
    (void)service.GetPort().ObtainAchievement(unlock->GetProfileID(), unlock->GetAchievementID());
}
