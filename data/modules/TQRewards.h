// Rewards: the queue of pending rewards (a guitar or another item shown as a
// 3D model) in "Transient.PendingRewards", the reward menu that shows them,
// the guitar views of the guitar menus, and the script table "rewards" of
// "json".
//
// The queue is not saved: it lives as long as the database runs. Elements
// are appended at the end; the career's reward flow takes them from the
// front. The reward menu is an entity of the music service's container
// entity's menu table, reached through ITQRewardsMenus; without a container
// or root entity nothing is sent and the menu counts as loading, while the
// queue is still kept.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

class DatabaseService;
struct lua_State;

// The menus of the music service's container entity (its associative
// EntityRef 0x1E3B2F43 of menu names) and its root entity, which opens and
// closes them.
class ITQRewardsMenus {
public:
    static constexpr uint32_t kMenuTableProperty = 0x1E3B2F43;
    static constexpr uint32_t kMenuLoadedProperty = 0x6FAE6238;
    static constexpr uint32_t kHideRewardBehavior = 0x7BD65974;

    virtual ~ITQRewardsMenus() = default;
    // The menu entity under the name; 0 when it is not open or there is no
    // container entity.
    virtual uint64_t FindMenu(const char* name) = 0;
    // The event to the root entity with the stream's bytes; false without a
    // root entity.
    virtual bool SendRootEvent(const char* behaviorName, const tov::utf8string& arguments) = 0;
    // The menu entity's Boolean 0x6FAE6238.
    virtual bool IsMenuLoaded(uint64_t menu) = 0;
    // The menu entity's immediate behaviour 0x7BD65974 with the stream.
    virtual void HideMenuReward(uint64_t menu, const tov::utf8string& arguments) = 0;
};

namespace TQRewards {

constexpr const char* kRewardsMenu = "Rewards";

// The menus in use: none (nothing open, nothing sent) until the session
// sets its own; a port given stays its giver's, who takes it back (null)
// before it goes.
ITQRewardsMenus& Menus();
void SetMenus(ITQRewardsMenus* menus);

// The argument streams of the menu events: a string as a UInt32 byte length
// and its bytes, a flag as one byte.
void AppendStreamString(tov::utf8string& stream, const char* text);
void AppendStreamFlag(tov::utf8string& stream, bool flag);

// ---- The queue.

JSONArrayPtr GetPendingRewards(DatabaseService& database);
JSONArrayPtr GetOrCreatePendingRewards(DatabaseService& database);
void AddPendingReward(DatabaseService& database, const char* unlockKey, int32_t player,
                      const char* modelName, const char* assetId);
// The first element whose "UnlockKey" is the key byte for byte.
void RemovePendingReward(DatabaseService& database, const char* unlockKey);
bool HasPendingRewards(DatabaseService& database);
// The first element, taken off the array; null for an empty or missing
// array or a first element that is no object (which stays).
JSONObjectPtr PopPendingReward(const JSONArrayPtr& rewards);
bool GetEntryUnlockKey(const JSONObject* entry, tov::utf8string& out);
bool GetEntryModelName(const JSONObject* entry, tov::utf8string& out);
bool GetEntryKfmAssetId(const JSONObject* entry, tov::utf8string& out);
// Truncated toward zero; a number that is not finite or does not fit 32
// bits counts as missing.
bool GetEntryPlayerIndex(const JSONObject* entry, int32_t& out);

// ---- The menu and the guitar views.

bool QueueRewardForUnlock(DatabaseService& database, const char* unlockKey, int32_t player);
void ShowRewardsMenu(int32_t player);
void HideMenu(const char* menuName);
void HideRewardsMenu(int32_t player);
bool IsRewardsMenuLoading(int32_t player);
void HideReward(DatabaseService& database, const char* unlockKey, int32_t player, bool flag);
bool StartGuitarView(DatabaseService& database, const char* guitarKey);
bool IsGuitarViewLoading(DatabaseService& database, const char* guitarKey);
void StopGuitarView(DatabaseService& database, const char* guitarKey);

// The table "rewards" inside the global "json" (which must exist).
void RegisterLuaFunctions(lua_State* state);

}  // namespace TQRewards
