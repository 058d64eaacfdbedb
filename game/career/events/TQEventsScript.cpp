/*
 * Exposes the event operations to Lua as the table json.events. Each handler checks its arguments
 * and the shared world pointer, calls the matching operation and reports back through its return
 * values: true, a key or an id on success, and no value at all when refused. SetScriptWorld
 * supplies the world, and RegisterLuaFunctions installs the table and needs the global json table
 * to exist by then.
 */
#include "game/career/events/TQEventsScript.h"

#include <lua.hpp>

#include <cstdint>

#include "data/json/JSONArray.h"
#include "data/json/JSONScriptModule.h"
#include "game/career/events/TQEventPanels.h"
#include "game/career/events/TQEventQualification.h"
#include "game/career/events/TQEventRewards.h"
#include "game/career/events/TQEventUpdates.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "tov/Log/Log.h"

namespace TQEvents {

namespace {

// Null until SetScriptWorld is called; handlers test it before use, so scripts may call them
// earlier and simply get nothing done. The pointer is borrowed, and whoever sets it must keep the
// world alive or set null.
ITQPlayNextWorld* g_world = nullptr;

bool ScriptInteger(lua_State* state, int index, int64_t low, int64_t high, int64_t& out) {
    int64_t value = 0;
    // The type test comes first because Lua would otherwise accept numeric strings such as "1" as
    // numbers. The output is written on success only, so callers' defaults survive a refusal.
    if (lua_type(state, index) != LUA_TNUMBER || !tun::ToTruncatedInteger(state, index, value) ||
        value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ScriptPlayer(lua_State* state, int index, int32_t& out) {
    int64_t value = 0;
    // Just players 0 and 1 are accepted.
    if (!ScriptInteger(state, index, 0, 1, value)) return false;
    out = int32_t(value);
    return true;
}

bool ScriptEventId(lua_State* state, int index, uint32_t& out) {
    int64_t value = 0;
    if (!ScriptInteger(state, index, 0, int64_t(UINT32_MAX), value)) return false;
    out = uint32_t(value);
    return true;
}

bool ScriptIndex(lua_State* state, int index, int32_t& out) {
    int64_t value = 0;
    // Negative values pass, unlike for players and event ids.
    if (!ScriptInteger(state, index, INT32_MIN, INT32_MAX, value)) return false;
    out = int32_t(value);
    return true;
}

int ScriptTrue(lua_State* state) {
    lua_pushboolean(state, 1);
    return 1;
}

// The rewards need the content database's catalogs.
bool HasCatalogs() { return g_world != nullptr && g_world->GetDatabaseRoot() != nullptr; }

int SelectReward(lua_State* state) {
    int32_t player = 0;
    int64_t points = 0;
    if (!ScriptPlayer(state, 1, player) || lua_type(state, 2) != LUA_TNUMBER ||
        !tun::ToTruncatedInteger(state, 2, points) || !HasCatalogs())
        return 0;
    tov::utf8string key;
    // Negative points become 0 before the conversion; cast directly, -1 would turn into
    // 18446744073709551615 and count as an enormous score.
    if (!SelectGuitarReward(*g_world, player, points > 0 ? uint64_t(points) : 0u, key)) return 0;
    lua_pushstring(state, key.c_str());
    return 1;
}

int UnlockEncoreReward(lua_State* state) {
    int32_t player = 0;
    // The script gets no value whether or not something was unlocked, so it cannot tell the cases
    // apart.
    if (ScriptPlayer(state, 1, player) && HasCatalogs()) UnlockRarePedalReward(*g_world, player);
    return 0;
}

int UnlockDoubleEncoreReward(lua_State* state) {
    int32_t player = 0;
    if (ScriptPlayer(state, 1, player) && HasCatalogs()) UnlockSongReward(*g_world, player);
    return 0;
}

// Both script functions share this body and only write a log line; no event state changes here.
template <bool kDouble>
int OnEncoreStart(lua_State* state) {
    int32_t player = 0;
    uint32_t eventId = 0;
    if (g_world != nullptr && ScriptPlayer(state, 1, player) && ScriptEventId(state, 2, eventId))
        TOV_LOG(tov::kLogLvl0, "career: player %d starts the %s of event %u", player,
                kDouble ? "double encore" : "encore", eventId);
    return 0;
}

int ModifySongs(lua_State* state) {
    int32_t player = 0;
    uint32_t eventId = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player) || !ScriptEventId(state, 2, eventId)) return 0;
    const JSONValuePtr songs = JSONScriptGet(state, 3);
    const JSONArray* list = songs != nullptr ? songs->AsArray() : nullptr;
    // The qualified name is needed: unqualified lookup would stop at this handler, which hides the
    // operation of the same name in the enclosing namespace.
    if (list == nullptr || !TQEvents::ModifySongs(*g_world, player, eventId, *list)) return 0;
    return ScriptTrue(state);
}

int GenerateMissingEvent(lua_State* state) {
    int32_t player = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player) ||
        !TQEvents::GenerateMissingEvent(*g_world, player))
        return 0;
    return ScriptTrue(state);
}

int FindEvent(lua_State* state) {
    int32_t player = 0;
    uint32_t eventId = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player) || !ScriptEventId(state, 2, eventId)) return 0;
    tun::Entity* event = FindOpenEvent(*g_world, player, eventId);
    if (event == nullptr) return 0;
    // The script receives the entity's id, which is not the event id it passed in.
    lua_pushinteger(state, lua_Integer(event->GetID()));
    return 1;
}

int ShowUIPostPlay(lua_State* state) {
    int32_t player = 0;
    uint32_t eventId = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player) || !ScriptEventId(state, 2, eventId)) return 0;
    ShowPostPlay(*g_world, player, eventId);
    return ScriptTrue(state);
}

int HideUIPostPlay(lua_State* state) {
    int32_t player = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player)) return 0;
    HidePostPlay(*g_world);
    return ScriptTrue(state);
}

int ShowUIEventSong(lua_State* state) {
    int32_t player = 0;
    uint32_t eventId = 0;
    int32_t first = 0;
    int32_t second = -1;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player) || !ScriptEventId(state, 2, eventId) ||
        !ScriptIndex(state, 3, first))
        return 0;
    // Lua truthiness applies: nil, false or a missing argument mean false, while the number 0
    // means true.
    const bool progress = lua_toboolean(state, 4) != 0;
    // The fifth argument may be left out or nil, which keeps -1; one that is present but no valid
    // index refuses the whole call.
    if (!lua_isnoneornil(state, 5) && !ScriptIndex(state, 5, second)) return 0;
    ShowEventSongPopup(*g_world, player, eventId, first, progress, second);
    return ScriptTrue(state);
}

int HideUIEventSong(lua_State* state) {
    int32_t player = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player)) return 0;
    // The player argument is checked but not passed on, so the popup is hidden whichever valid
    // player is named. HideUIPostPlay works the same way.
    HideSongPopup(*g_world);
    return ScriptTrue(state);
}

int PublishEventScores(lua_State* state) {
    int32_t player = 0;
    uint32_t eventId = 0;
    if (g_world == nullptr || !ScriptPlayer(state, 1, player) || !ScriptEventId(state, 2, eventId)) return 0;
    TQEvents::PublishEventScores(*g_world, player, eventId);
    return ScriptTrue(state);
}

}  // namespace

void SetScriptWorld(ITQPlayNextWorld* world) { g_world = world; }

void RegisterLuaFunctions(lua_State* state) {
    static const luaL_Reg kFunctions[] = {
        {"SelectReward", &SelectReward},
        {"UnlockEncoreReward", &UnlockEncoreReward},
        {"UnlockDoubleEncoreReward", &UnlockDoubleEncoreReward},
        {"OnEncoreStart", &OnEncoreStart<false>},
        {"OnDoubleEncoreStart", &OnEncoreStart<true>},
        {"ModifySongs", &ModifySongs},
        {"GenerateMissingEvent", &GenerateMissingEvent},
        {"FindEvent", &FindEvent},
        {"ShowUIPostPlay", &ShowUIPostPlay},
        {"HideUIPostPlay", &HideUIPostPlay},
        {"ShowUIEventSong", &ShowUIEventSong},
        {"HideUIEventSong", &HideUIEventSong},
        {"PublishEventScores", &PublishEventScores},
        {nullptr, nullptr},
    };
    // The global's value is pushed whatever its type, so it has to be popped on the early return
    // too. Without a json table nothing is registered, and a later call can still succeed.
    if (lua_getglobal(state, "json") != LUA_TTABLE) {
        lua_pop(state, 1);
        return;
    }
    lua_newtable(state);
    luaL_setfuncs(state, kFunctions, 0);
    // Setting the field pops the new table and replaces an earlier "events" entry; the last pop
    // then removes json, leaving the stack as it was found.
    lua_setfield(state, -2, "events");
    lua_pop(state, 1);
}

}  // namespace TQEvents
