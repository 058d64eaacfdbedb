// The database's functions of the "json" script table. Lua errors unwind
// with longjmp: each function finds the service and checks its required
// arguments before it holds a counted value.
#include "data/database/DatabaseScriptTable.h"

#include <ctime>
#include <lua.hpp>

#include "data/database/DatabaseService.h"
#include "data/json/JSONScriptModule.h"
#include "tov/Math/ID128.h"

namespace {

// Lets Lua scripts reach the running database service. OpenDatabaseScriptTable puts the C
// functions into the global "json" table; when a script calls one, it fetches the service from the
// single pointer below, converts its arguments and forwards the call. The service sets that
// pointer in OnInit before it hands over the opener, and withdraws it on shutdown or destruction.
// Functions that use RequireService raise a Lua error without a service, while the timeline
// functions quietly do nothing.
DatabaseService* g_scriptDatabase = nullptr;

constexpr const char* kNoService = "Cannot locate database service.";

// The service, or the error raised; only trivial values are alive here.
DatabaseService* RequireService(lua_State* state) {
    DatabaseService* service = GetDatabaseService();
    // luaL_error does not return, so callers use the result without a null test.
    if (service == nullptr) luaL_error(state, kNoService);
    return service;
}

int GetRoot(lua_State* state) {
    DatabaseService* service = RequireService(state);
    JSONScriptPush(state, service->GetTree());
    return 1;
}

int GetSongEntry(lua_State* state) {
    DatabaseService* service = RequireService(state);
    const char* text = luaL_checkstring(state, 1);
    tov::ID128 id;
    id.FromGUIDString(text);  // a text that does not parse leaves the zero id
    JSONScriptPush(state, service->GetSongAttributes(id));
    return 1;
}

// The argument as a player index: 0 when it is not a number.
int32_t PlayerArgument(lua_State* state, int index) {
    // lua_isnumber also accepts numeric strings, so "1" gives player 1, while a missing argument
    // or "abc" gives player 0.
    return lua_isnumber(state, index) ? static_cast<int32_t>(lua_tointeger(state, index)) : 0;
}

int GetProfile(lua_State* state) {
    DatabaseService* service = RequireService(state);
    const int32_t player = PlayerArgument(state, 1);
    // An index outside the two profiles answers nil instead of raising an error: GetProfile(2)
    // gives nil.
    if (player == 0 || player == 1) {
        JSONScriptPush(state, service->GetProfile(player));
    } else {
        lua_pushnil(state);
    }
    return 1;
}

int GetCurrentDatabaseCommand(lua_State* state) {
    DatabaseService* service = RequireService(state);
    DatabaseCommandQueue* queue = service->GetCommandQueue();
    // The queue exists from BuildTree until OnShutdown, so a script may call while there is none.
    JSONScriptPush(state, queue != nullptr ? queue->GetCurrentCommand() : nullptr);
    return 1;
}

int PostCommand(lua_State* state) {
    DatabaseService* service = RequireService(state);
    if (!lua_istable(state, 1)) return 0;
    JSONValuePtr command = JSONScriptGet(state, 1);
    JSONObject* object = command != nullptr ? command->AsObject() : nullptr;
    tov::utf8string name;
    // The table must convert to an object with a string member "Command"; otherwise it is dropped
    // and the script gets no error.
    if (object != nullptr && object->GetStringMember(JSONKey::Intern("Command"), name)) {
        service->PostCommand(object);
    }
    return 0;
}

void SendScriptMessage(lua_State* state, DatabaseService* service, const char* channel,
                       const char* message) {
    // With no third argument, or with a plain value such as a number or a string, the message
    // still goes out, with a null payload.
    const int payloadType = lua_type(state, 3);
    if (payloadType != LUA_TTABLE && payloadType != LUA_TUSERDATA) {
        service->SendMessage(channel, tov::utf8string(message), nullptr);
        return;
    }
    // A payload that is no object (an array's proxy) sends nothing.
    JSONValuePtr payload = JSONScriptGet(state, 3);
    if (payload != nullptr && payload->AsObject() != nullptr) {
        service->SendMessage(channel, tov::utf8string(message), payload);
    }
}

int SendMessage(lua_State* state) {
    DatabaseService* service = RequireService(state);
    // Both strings stay on the Lua stack as arguments 1 and 2 during the call, so the raw pointers
    // remain valid while the message is sent.
    const char* channel = luaL_checkstring(state, 1);
    const char* message = luaL_checkstring(state, 2);
    SendScriptMessage(state, service, channel, message);
    return 0;
}

int SetMenuContext(lua_State* state) {
    DatabaseService* service = RequireService(state);
    // lua_isnil is false for a missing argument, so SetMenuContext() changes nothing and
    // SetMenuContext(nil) clears the context.
    if (lua_isnil(state, 1)) {
        service->SetMenuContext(nullptr, false);
    } else if (lua_istable(state, 1)) {
        // Takes a real boolean; 1 or "true" counts as false.
        const bool keep = lua_isboolean(state, 2) && lua_toboolean(state, 2);
        JSONValuePtr context = JSONScriptGet(state, 1);
        if (context != nullptr && context->AsObject() != nullptr) {
            service->SetMenuContext(context->AsObject(), keep);
        }
    }
    return 0;
}

int GetMenuContext(lua_State* state) {
    DatabaseService* service = RequireService(state);
    JSONScriptPush(state, service->GetMenuContext());
    return 1;
}

int RefreshUITimelineData(lua_State* state) {
    DatabaseService* service = GetDatabaseService();
    // Returns without an error when the service or the number is missing, unlike the functions
    // built on RequireService.
    if (service == nullptr || !lua_isnumber(state, 1)) return 0;
    const auto player = static_cast<int32_t>(lua_tointeger(state, 1));
    IDatabaseEnvironment& environment = service->GetEnvironment();
    environment.RefreshTimelineData(player, environment.GetPlayerGuitarClass(player),
                                    static_cast<double>(std::time(nullptr)));
    return 0;
}

int SetEventCompletedPoint(lua_State* state) {
    DatabaseService* service = GetDatabaseService();
    if (service == nullptr || !lua_isnumber(state, 1) || !lua_isnumber(state, 2)) return 0;
    const auto player = static_cast<int32_t>(lua_tointeger(state, 1));
    const auto eventId = static_cast<int32_t>(lua_tointeger(state, 2));
    IDatabaseEnvironment& environment = service->GetEnvironment();
    environment.SetEventCompletedPointIfNotExist(player, eventId,
                                                 environment.GetPlayerGuitarClass(player));
    return 0;
}

int GetTransientLastSongDataRoot(lua_State* state) {
    DatabaseService* service = RequireService(state);
    // Unlike GetProfile, a missing or non-numeric player is an error here and does not fall back
    // to player 0.
    if (!lua_isnumber(state, 1)) {
        return luaL_error(state,
                          "json.GetTransientLastSongDataRoot(): Called with Invalid player ID.");
    }
    JSONScriptPush(state, service->GetLastSongData(static_cast<int32_t>(lua_tointeger(state, 1))));
    return 1;
}

// Scripts call these names exactly as spelled, with "getroot" in lower case. The loop in
// OpenDatabaseScriptTable takes the array's own size, so no null entry ends it.
const luaL_Reg kDatabaseFunctions[] = {
    {"getroot", &GetRoot},
    {"GetSongEntry", &GetSongEntry},
    {"GetProfile", &GetProfile},
    {"GetCurrentDatabaseCommand", &GetCurrentDatabaseCommand},
    {"PostCommand", &PostCommand},
    {"SendMessage", &SendMessage},
    {"SetMenuContext", &SetMenuContext},
    {"GetMenuContext", &GetMenuContext},
    {"RefreshUITimelineData", &RefreshUITimelineData},
    {"Timeline_SetEventCompletedPointIfNotExist", &SetEventCompletedPoint},
    {"GetTransientLastSongDataRoot", &GetTransientLastSongDataRoot},
};

}  // namespace

DatabaseService* GetDatabaseService() {
    return g_scriptDatabase;
}

void SetScriptDatabaseService(DatabaseService* service) {
    g_scriptDatabase = service;
}

// The comparison protects a newer service: if A starts, then B, the pointer names B, and a later
// shutdown of A leaves it there.
void ForgetScriptDatabaseService(DatabaseService* service) {
    if (g_scriptDatabase == service) g_scriptDatabase = nullptr;
}

int OpenDatabaseScriptTable(lua_State* state) {
    const int top = lua_gettop(state);
    // Must come before the loop, which reads the global "json" table; setting a field on nil would
    // raise a Lua error.
    OpenJSONScriptModule(state);
    for (const luaL_Reg& entry : kDatabaseFunctions) {
        lua_getglobal(state, "json");
        lua_pushcfunction(state, entry.func);
        // With the function on top, the table is at -2. lua_setfield pops the function and lua_pop
        // the table, so each pass leaves the stack as it was.
        lua_setfield(state, -2, entry.name);
        lua_pop(state, 1);
    }
    // The opener may run later than its registration, when the Lua state is made; without a
    // service by then, just the functions above are added.
    if (DatabaseService* service = GetDatabaseService()) {
        service->GetEnvironment().AddScriptTables(state);
    }
    lua_settop(state, top);
    return 0;
}
