// Play-next content lookups and the playnext script table.
#include "data/modules/TQPlayNext.h"

#include <cstring>
#include <lua.hpp>
#include <string>

#include "data/database/DatabaseScriptTable.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONPathHelpers.h"
#include "data/json/JSONScriptModule.h"
#include "data/json/JSONString.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQScriptTables.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQUnlocks.h"

namespace {

// Finds technique and game entries in the database content and turns them into launch commands for
// callers and scripts. The finders share one walk, FirstOf, and differ in the test they hand it: a
// play-next name with a guitar class, or one text member. The launch command functions pass the
// entry found to CommandOf, which clones its command, so the content itself is not handed out for
// change. Nothing is cached between calls, so each lookup reads the current root again. The script
// functions at the end wrap these lookups and fetch the database service on each call.
constexpr const char* kTechniques = "Techniques.Entries";
constexpr const char* kGames = "Strumfair.Games.Entries";

// Walks `list` from index 0 and returns the first entry `test` accepts, with a reference of its
// own. A missing root or list ends in null like a walk without a match, so callers need no
// separate check. A test that returns false for each entry turns the walk into a plain visit of
// the whole list.
template <typename Test>
JSONObjectPtr FirstOf(DatabaseService& database, const char* list, Test test) {
    const JSONObjectPtr root = database.GetRoot();
    const JSONArray* entries = root != nullptr ? JSONGetArrayAtPath(list, root.Get()) : nullptr;
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i) {
        JSONObject* entry = TQObjectOf(entries->GetAt(i).Get());
        // TQObjectOf may give null for an element, so this check must come before the test, which
        // takes a reference.
        if (entry != nullptr && test(*entry)) return JSONObjectPtr(entry);
    }
    return nullptr;
}

// How many of the entry's play-next names equal the name.
uint32_t NameMatches(const JSONObject& entry, const char* name) {
    const JSONArray* names = JSONGetArrayAtPath("PlayNextNames", const_cast<JSONObject*>(&entry));
    uint32_t matches = 0;
    for (uint32_t i = 0; names != nullptr && name != nullptr && i < names->GetCount(); ++i) {
        const JSONValuePtr element = names->GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        if (text != nullptr && std::strcmp(text->GetText(), name) == 0) ++matches;
    }
    return matches;
}

// The path may be dotted. A null value matches nothing and is ruled out before strcmp, which must
// not see null.
bool TextEquals(const JSONObject& entry, const char* path, const char* value) {
    tov::utf8string text;
    return value != nullptr && JSONGetStringAtPath(path, &entry, text) &&
           std::strcmp(text.c_str(), value) == 0;
}

// A copy of the entry's launch command; false without one.
bool CommandOf(const JSONObjectPtr& entry, JSONObjectPtr& command) {
    // The entry may be null here: callers pass a finder's result straight in, and a failed lookup
    // becomes false.
    const JSONObject* launch =
        entry != nullptr ? JSONGetObjectAtPath("CommandOnSelected", entry.Get()) : nullptr;
    if (launch == nullptr) return false;
    // `copy` keeps the clone alive until `command` holds its own reference. `command` is written
    // only once a launch object was found; before that the caller's pointer stays as it was.
    const JSONValuePtr copy = launch->Clone();
    command = JSONObjectPtr(copy != nullptr ? copy->AsObject() : nullptr);
    return command != nullptr;
}

}  // namespace

bool TQFindStrumfairGamesByPlayNextName(DatabaseService& database, const char* name,
                                        int32_t guitarClass, std::vector<JSONObjectPtr>& out) {
    out.clear();
    // The result of FirstOf is ignored on purpose: the lambda collects into `out` and returns
    // false so that the walk goes on to the last entry.
    FirstOf(database, kGames, [&](JSONObject& entry) {
        if (!TQEntryHasGuitarClass(&entry, guitarClass)) return false;
        // One append per matching name, so a game that lists the name twice is in `out` twice,
        // side by side. Code that picks by index from `out` therefore meets that game more often.
        for (uint32_t n = NameMatches(entry, name); n > 0; --n) out.emplace_back(&entry);
        return false;
    });
    return !out.empty();
}

// Name and class must hold for the same entry: a game with the right name but another class is
// passed over and the walk goes on to later ones.
JSONObjectPtr TQFindStrumfairGameByPlayNextName(DatabaseService& database, const char* name,
                                                int32_t guitarClass) {
    return FirstOf(database, kGames, [&](const JSONObject& entry) {
        return NameMatches(entry, name) > 0 && TQEntryHasGuitarClass(&entry, guitarClass);
    });
}

JSONObjectPtr TQFindTechniqueByPlayNextName(DatabaseService& database, const char* name,
                                            int32_t guitarClass) {
    return FirstOf(database, kTechniques, [&](const JSONObject& entry) {
        return NameMatches(entry, name) > 0 && TQEntryHasGuitarClass(&entry, guitarClass);
    });
}

bool TQIsTechniqueNameCompatible(DatabaseService& database, const char* name, int32_t guitarClass) {
    return TQFindTechniqueByPlayNextName(database, name, guitarClass) != nullptr;
}

bool TQGetTechniqueLaunchCommandByName(DatabaseService& database, const char* name,
                                       int32_t guitarClass, JSONObjectPtr& command) {
    return CommandOf(TQFindTechniqueByPlayNextName(database, name, guitarClass), command);
}

JSONObjectPtr TQFindTechniqueByChallengeKey(DatabaseService& database, const char* key) {
    return FirstOf(database, kTechniques, [&](const JSONObject& entry) {
        return TextEquals(entry, "UnlockKeyGameChallenge", key);
    });
}

// Only the first entry with the key is tested for the class. A later entry with the same key that
// would fit is not looked at, unlike the lookup by name, where the class is part of the search.
bool TQIsTechniqueChallengeCompatible(DatabaseService& database, const char* key,
                                      int32_t guitarClass) {
    const JSONObjectPtr entry = TQFindTechniqueByChallengeKey(database, key);
    return entry != nullptr && TQEntryHasGuitarClass(entry.Get(), guitarClass);
}

bool TQGetTechniqueLaunchCommandByChallengeKey(DatabaseService& database, const char* key,
                                               JSONObjectPtr& command) {
    return CommandOf(TQFindTechniqueByChallengeKey(database, key), command);
}

JSONObjectPtr TQFindStrumfairGameByPlayNextUnlockKey(DatabaseService& database, const char* key) {
    return FirstOf(database, kGames, [&](const JSONObject& entry) {
        return TextEquals(entry, "PlayNextUnlockKey", key);
    });
}

bool TQGetStrumfairLaunchCommandByPlayNextUnlockKey(DatabaseService& database, const char* key,
                                                    JSONObjectPtr& command) {
    return CommandOf(TQFindStrumfairGameByPlayNextUnlockKey(database, key), command);
}

JSONObjectPtr TQFindStrumfairGameByUnlockKey(DatabaseService& database, const char* key) {
    return FirstOf(database, kGames,
                   [&](const JSONObject& entry) { return TextEquals(entry, "UnlockKey", key); });
}

// Reads the key through TQUnlockEntry::GetUnlockKey, not through TQFindStrumfairGameByUnlockKey.
// The two differ for an empty key: the finder can return a game whose "UnlockKey" is "", while
// this gives no command for it.
bool TQGetStrumfairLaunchCommandByUnlockKey(DatabaseService& database, const char* key,
                                            JSONObjectPtr& command) {
    const JSONObjectPtr game = FirstOf(database, kGames, [&](const JSONObject& entry) {
        tov::utf8string unlockKey;
        return key != nullptr && TQUnlockEntry::GetUnlockKey(&entry, unlockKey) &&
               std::strcmp(unlockKey.c_str(), key) == 0;
    });
    return CommandOf(game, command);
}

JSONObjectPtr TQFindStrumfairGameByMember(DatabaseService& database, const char* path,
                                          const char* value) {
    if (path == nullptr) return nullptr;
    return FirstOf(database, kGames,
                   [&](const JSONObject& entry) { return TextEquals(entry, path, value); });
}

// The first game with `value` at `path` decides alone. No such game, no guitar list or a null
// guitar name all answer false.
bool TQIsStrumfairGameCompatibleWithGuitar(DatabaseService& database, const char* path,
                                           const char* value, const char* guitarName) {
    const JSONObjectPtr game = TQFindStrumfairGameByMember(database, path, value);
    const JSONArray* guitars =
        game != nullptr ? JSONGetArrayAtPath("CompatibleGuitars", game.Get()) : nullptr;
    for (uint32_t i = 0; guitars != nullptr && guitarName != nullptr && i < guitars->GetCount();
         ++i) {
        const JSONValuePtr element = guitars->GetAt(i);
        const JSONString* text = element != nullptr ? element->AsString() : nullptr;
        if (text != nullptr && std::strcmp(text->GetText(), guitarName) == 0) return true;
    }
    return false;
}

// The null test runs first, so GetStaticUnlockEntry is reached only with a key.
bool TQHasStaticUnlockEntry(DatabaseService& database, const char* key) {
    return key != nullptr && TQUnlocks::GetStaticUnlockEntry(database, key) != nullptr;
}

namespace {

using CommandLookup = bool (*)(DatabaseService&, const char*, JSONObjectPtr&);

// Brings the lookup by name into the CommandLookup shape, which has no place for a guitar class:
// the class is that of player 0, read anew on each call.
bool TechniqueByName(DatabaseService& database, const char* name, JSONObjectPtr& command) {
    return TQGetTechniqueLaunchCommandByName(database, name, TQGetPlayerClass(database, 0),
                                             command);
}

// The lookup is a template argument, so each one yields its own plain function that fits a Lua
// function table without an upvalue. The script gets the command, or nil when there is no database
// or no command.
template <CommandLookup Lookup>
int LuaLaunchCommand(lua_State* state) {
    // The strict type test also refuses numbers, which lua_tostring would convert. luaL_typeerror
    // does not return, so it has to run before `command` exists.
    if (lua_type(state, 1) != LUA_TSTRING) luaL_typeerror(state, 1, "string");
    const char* key = lua_tostring(state, 1);
    DatabaseService* database = GetDatabaseService();
    JSONObjectPtr command;
    if (database == nullptr || !Lookup(*database, key, command)) {
        lua_pushnil(state);
        return 1;
    }
    JSONScriptPush(state, command.Get());
    return 1;
}

int LuaDestroyExpiredData(lua_State* state) {
    const double number = luaL_checknumber(state, 1);
    DatabaseService* database = GetDatabaseService();
    // Written as a negated range so that NaN is refused too. The cast then truncates: 1.9 means
    // player 1, while 2 and -0.5 do nothing.
    if (database == nullptr || !(number >= 0 && number < 2)) return 0;
    const int32_t player = static_cast<int32_t>(number);
    // The profile binding is refreshed only when the career reports a change.
    if (TQCareer().DestroyExpiredPlayNextData(player)) database->RefreshProfileBinding(player);
    return 0;
}

}  // namespace

void TQPlayNext::RegisterLuaFunctions(lua_State* state) {
    static const luaL_Reg kFunctions[] = {
        {"GetTechniqueLaunchCommandFromUnlockKey",
         &LuaLaunchCommand<&TQGetTechniqueLaunchCommandByChallengeKey>},
        {"GetTechniqueLaunchCommandFromName", &LuaLaunchCommand<&TechniqueByName>},
        {"GetStrumfairLaunchCommandFromUnlockKey",
         &LuaLaunchCommand<&TQGetStrumfairLaunchCommandByUnlockKey>},
        {"GetStrumfairLaunchCommandFromPlayNextUnlockKey",
         &LuaLaunchCommand<&TQGetStrumfairLaunchCommandByPlayNextUnlockKey>},
        {"DestroyExpiredData", &LuaDestroyExpiredData},
        {nullptr, nullptr},
    };
    // The pair of nulls above ends the function list, so new functions go before it.
    TQRegisterScriptTable(state, "playnext", kFunctions);
}
