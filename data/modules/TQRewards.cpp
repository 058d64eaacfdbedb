// The pending-reward queue, the reward menu, the guitar views and the
// "rewards" script table.
#include "data/modules/TQRewards.h"

#include <cmath>
#include <lua.hpp>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQScriptTables.h"
#include "data/modules/TQUnlocks.h"

namespace {

// Keeps a queue of rewards waiting to be shown and drives the menu that shows them. The queue is
// the array "PendingRewards" in the database's transient root; producers append at its end and
// PopPendingReward takes from its front. The menu is reached through a replaceable
// ITQRewardsMenus, with arguments packed into a byte stream. Guitar views have no state of their
// own: they put a guitar into the same queue and ask about the same menu. Scripts use the queue
// and the menu through the three functions at the end.
JSONKeyPtr RKey(const char* name) { return JSONKey::Intern(name); }

// No container and no root entity: nothing is open, nothing is sent.
class NoRewardsMenus final : public ITQRewardsMenus {
public:
    uint64_t FindMenu(const char*) override { return 0; }
    bool SendRootEvent(const char*, const tov::utf8string&) override { return false; }
    bool IsMenuLoaded(uint64_t) override { return false; }
    void HideMenuReward(uint64_t, const tov::utf8string&) override {}
};

NoRewardsMenus g_noMenus;
ITQRewardsMenus* g_menus = &g_noMenus;

bool EntryText(const JSONObject* entry, const char* name, tov::utf8string& out) {
    return entry != nullptr && entry->GetStringMember(RKey(name), out);
}

// The pieces of a reward shown for an unlock entry: model, asset, key.
struct RewardLook {
    tov::utf8string model;
    tov::utf8string asset;
};

// Both parts are needed for success. When the asset is missing, `look.model` may already be
// filled, so callers use `look` only after true.
bool ReadRewardLook(const JSONObject* entry, RewardLook& look) {
    return TQUnlockEntry::GetPresentationModel(entry, look.model) &&
           TQUnlockEntry::GetPresentationAsset(entry, look.asset);
}

}  // namespace

ITQRewardsMenus& TQRewards::Menus() { return *g_menus; }

// Null brings the do-nothing menus back. Only the pointer is kept and nothing here deletes it, so
// the object must live until it is replaced.
void TQRewards::SetMenus(ITQRewardsMenus* menus) { g_menus = menus != nullptr ? menus : &g_noMenus; }

// Writes a four-byte length, low byte first, then the text without a terminator. A text of 300
// bytes starts with 2C 01 00 00, and null is written as length 0. The length usually contains zero
// bytes, so the stream must travel as a string object and not as C text, which would end at the
// first zero.
void TQRewards::AppendStreamString(tov::utf8string& stream, const char* text) {
    const tov::utf8string value(text != nullptr ? text : "");
    const uint32_t length = static_cast<uint32_t>(value.size());
    for (int shift = 0; shift < 32; shift += 8) stream += static_cast<char>((length >> shift) & 0xFF);
    stream += value;
}

// One byte, 1 or 0, with no length before it; the reader has to know the order of the fields.
void TQRewards::AppendStreamFlag(tov::utf8string& stream, bool flag) {
    stream += static_cast<char>(flag ? 1 : 0);
}

// ---- The queue.

JSONArrayPtr TQRewards::GetPendingRewards(DatabaseService& database) {
    const JSONObjectPtr transient = database.GetTransientRoot();
    if (transient == nullptr) return nullptr;
    // A missing member and one that is not an array both give null. Nothing is created here, so
    // asking about the queue leaves the transient root unchanged.
    const JSONValuePtr value = transient->GetMember(RKey("PendingRewards"));
    return value != nullptr ? JSONArrayPtr(value->AsArray()) : nullptr;
}

// Only adding goes through this function; the other queue operations treat a missing array as an
// empty queue.
JSONArrayPtr TQRewards::GetOrCreatePendingRewards(DatabaseService& database) {
    if (JSONArrayPtr rewards = GetPendingRewards(database)) return rewards;
    const JSONObjectPtr transient = database.GetTransientRoot();
    if (transient == nullptr) return nullptr;
    return transient->SetNewArrayMember(RKey("PendingRewards"));
}

// Appends without looking for the same key, so a reward queued twice is in the queue twice. Null
// texts are stored as "", which gives each entry all four members.
void TQRewards::AddPendingReward(DatabaseService& database, const char* unlockKey, int32_t player,
                                 const char* modelName, const char* assetId) {
    const JSONArrayPtr rewards = GetOrCreatePendingRewards(database);
    if (rewards == nullptr) return;
    JSONObjectPtr reward = new JSONObject();
    reward->AddStringMember(RKey("UnlockKey"), unlockKey != nullptr ? unlockKey : "");
    reward->AddStringMember(RKey("KfmAssetId"), assetId != nullptr ? assetId : "");
    reward->AddStringMember(RKey("ModelName"), modelName != nullptr ? modelName : "");
    reward->AddNumberMember(RKey("PlayerIndex"), static_cast<double>(player));
    rewards->Append(JSONValuePtr(reward.Get()));
}

void TQRewards::RemovePendingReward(DatabaseService& database, const char* unlockKey) {
    const JSONArrayPtr rewards = GetPendingRewards(database);
    if (rewards == nullptr || unlockKey == nullptr) return;
    for (uint32_t i = 0; i < rewards->GetCount(); ++i) {
        const JSONValuePtr element = rewards->GetAt(i);
        tov::utf8string key;
        if (!EntryText(element != nullptr ? element->AsObject() : nullptr, "UnlockKey", key)) continue;
        if (key == unlockKey) {
            // Removes the first match and stops, which is also why the shifted indexes do no harm.
            // With keys A, B, A, removing A leaves B, A.
            rewards->RemoveAt(i);
            return;
        }
    }
}

bool TQRewards::HasPendingRewards(DatabaseService& database) {
    const JSONArrayPtr rewards = GetPendingRewards(database);
    return rewards != nullptr && rewards->GetCount() > 0;
}

JSONObjectPtr TQRewards::PopPendingReward(const JSONArrayPtr& rewards) {
    // An empty queue has nothing to give: the caller asked before testing.
    if (rewards == nullptr || rewards->GetCount() == 0) return nullptr;
    const JSONValuePtr first = rewards->GetAt(0);
    JSONObject* reward = first != nullptr ? first->AsObject() : nullptr;
    if (reward == nullptr) return nullptr;
    // `taken` holds a reference of its own, so the reward survives RemoveAt, which ends the
    // array's hold on it.
    JSONObjectPtr taken(reward);
    rewards->RemoveAt(0);
    return taken;
}

bool TQRewards::GetEntryUnlockKey(const JSONObject* entry, tov::utf8string& out) {
    return EntryText(entry, "UnlockKey", out);
}

bool TQRewards::GetEntryModelName(const JSONObject* entry, tov::utf8string& out) {
    return EntryText(entry, "ModelName", out);
}

bool TQRewards::GetEntryKfmAssetId(const JSONObject* entry, tov::utf8string& out) {
    return EntryText(entry, "KfmAssetId", out);
}

bool TQRewards::GetEntryPlayerIndex(const JSONObject* entry, int32_t& out) {
    if (entry == nullptr) return false;
    const JSONValuePtr value = entry->GetMember(RKey("PlayerIndex"));
    const JSONNumber* stored = value != nullptr ? value->AsNumber() : nullptr;
    if (stored == nullptr) return false;
    // Truncates first, then checks the range, because casting a double outside int32_t is
    // undefined. 1.9 becomes 1, and NaN fails the negated comparison. `out` is written only on
    // success.
    const double number = std::trunc(stored->GetValue());
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) return false;
    out = static_cast<int32_t>(number);
    return true;
}

// ---- The menu and the guitar views.

bool TQRewards::QueueRewardForUnlock(DatabaseService& database, const char* unlockKey,
                                     int32_t player) {
    if (unlockKey == nullptr) return false;
    JSONObjectPtr entry = TQUnlocks::GetStaticUnlockEntry(database, unlockKey);
    // Static unlock entries win; the guitar entries are asked only when the key is not among them.
    if (entry == nullptr) entry = TQGetGuitarUnlockEntry(database, unlockKey);
    RewardLook look;
    // An entry that lacks a model or an asset queues nothing and answers false.
    if (!ReadRewardLook(entry.Get(), look)) return false;
    AddPendingReward(database, unlockKey, player, look.model.c_str(), look.asset.c_str());
    return true;
}

// Does nothing while the menu is already found, so several rewards in a row share one menu. The
// player is not used: the menu is the same for both.
void TQRewards::ShowRewardsMenu(int32_t) {
    if (Menus().FindMenu(kRewardsMenu) != 0) return;
    tov::utf8string arguments;
    AppendStreamString(arguments, kRewardsMenu);
    Menus().SendRootEvent("ShowMenu", arguments);
}

void TQRewards::HideMenu(const char* menuName) {
    if (menuName == nullptr || Menus().FindMenu(menuName) == 0) return;
    tov::utf8string arguments;
    AppendStreamString(arguments, menuName);
    // Unlike "ShowMenu", this event takes a flag byte after the name.
    AppendStreamFlag(arguments, true);
    Menus().SendRootEvent("HideMenu", arguments);
}

void TQRewards::HideRewardsMenu(int32_t) { HideMenu(kRewardsMenu); }

bool TQRewards::IsRewardsMenuLoading(int32_t) {
    const uint64_t menu = Menus().FindMenu(kRewardsMenu);
    return menu == 0 || !Menus().IsMenuLoaded(menu);
}

void TQRewards::HideReward(DatabaseService& database, const char* unlockKey, int32_t, bool flag) {
    // The queue is cleaned first and regardless of the menu, so a reward hidden while the menu is
    // closed does not stay pending.
    RemovePendingReward(database, unlockKey);
    const uint64_t menu = Menus().FindMenu(kRewardsMenu);
    if (menu == 0) return;
    tov::utf8string arguments;
    AppendStreamString(arguments, unlockKey);
    AppendStreamFlag(arguments, flag);
    Menus().HideMenuReward(menu, arguments);
}

// Queues the guitar under the unlock key of its entry, not under `guitarKey`, and for player 0. It
// does not open the menu; false means nothing was queued.
bool TQRewards::StartGuitarView(DatabaseService& database, const char* guitarKey) {
    const JSONObjectPtr entry = TQGetGuitarUnlockEntry(database, guitarKey);
    RewardLook look;
    tov::utf8string key;
    if (!ReadRewardLook(entry.Get(), look) || !TQUnlockEntry::GetUnlockKey(entry.Get(), key))
        return false;
    AddPendingReward(database, key.c_str(), 0, look.model.c_str(), look.asset.c_str());
    return true;
}

bool TQRewards::IsGuitarViewLoading(DatabaseService& database, const char* guitarKey) {
    const JSONObjectPtr entry = TQGetGuitarUnlockEntry(database, guitarKey);
    tov::utf8string key;
    // A guitar without an unlock key reports loading, the same answer as for a menu that is not
    // there.
    if (!TQUnlockEntry::GetUnlockKey(entry.Get(), key)) return true;
    return IsRewardsMenuLoading(0);
}

// Resolves the guitar to its unlock key as StartGuitarView does, so the key matches the one in the
// queue.
void TQRewards::StopGuitarView(DatabaseService& database, const char* guitarKey) {
    const JSONObjectPtr entry = TQGetGuitarUnlockEntry(database, guitarKey);
    tov::utf8string key;
    if (TQUnlockEntry::GetUnlockKey(entry.Get(), key)) HideReward(database, key.c_str(), 0, true);
}

// ---- The "rewards" script table. Arguments are read before any counted
// value lives: a raised argument error unwinds with longjmp.

namespace {

// Accepts real Lua numbers only, not numeric strings, and raises no error: on false the script
// functions return without values. The fraction is dropped, and NaN or a value beyond int32_t is
// refused before the cast.
bool ScriptPlayer(lua_State* state, int32_t& player) {
    if (lua_type(state, 1) != LUA_TNUMBER) return false;
    const double value = std::trunc(lua_tonumber(state, 1));
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
    player = static_cast<int32_t>(value);
    return true;
}

int LuaShow(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, player)) return 0;
    const char* key = luaL_checkstring(state, 2);
    DatabaseService* database = GetDatabaseService();
    if (database == nullptr) return 0;
    // The reward is queued before the menu is asked for, so it is there when the menu opens. The
    // result is ignored: a key without a model or asset still opens the menu and is still recorded
    // as received.
    TQRewards::QueueRewardForUnlock(*database, key, player);
    TQRewards::ShowRewardsMenu(player);
    TQCareer().RecordRewardReceived(database->GetEnvironment().GetPlayerGuitarClass(player),
                                    player, key);
    return 0;
}

int LuaHide(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, player)) return 0;
    const char* key = luaL_checkstring(state, 2);
    // A missing third argument reads as false.
    const bool flag = lua_toboolean(state, 3) != 0;
    DatabaseService* database = GetDatabaseService();
    if (database != nullptr) TQRewards::HideReward(*database, key, player, flag);
    return 0;
}

int LuaIsLoading(lua_State* state) {
    int32_t player = 0;
    if (!ScriptPlayer(state, player)) return 0;
    // The key is required, and a missing one raises an error, but it has no part in the answer,
    // which concerns the whole menu.
    luaL_checkstring(state, 2);
    if (GetDatabaseService() == nullptr) return 0;
    lua_pushboolean(state, TQRewards::IsRewardsMenuLoading(player));
    return 1;
}

}  // namespace

void TQRewards::RegisterLuaFunctions(lua_State* state) {
    static const luaL_Reg kFunctions[] = {
        {"Show", &LuaShow},
        {"Hide", &LuaHide},
        {"IsLoading", &LuaIsLoading},
        {nullptr, nullptr},
    };
    TQRegisterScriptTable(state, "rewards", kFunctions);
}
