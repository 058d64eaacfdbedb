// The content lookups of the play-next career: technique lessons
// ("Techniques.Entries") and Strumfair arcade games
// ("Strumfair.Games.Entries") by play-next name or unlock key, their guitar
// fit, copies of their launch commands ("CommandOnSelected"), and the
// script table "playnext" of "json".
//
// Lookups walk the list in array order (binding values stand for their
// targets, other non-objects are skipped); names and keys match exactly.
// An entry fits a guitar class when its "CompatibleGuitars" exists and
// names the class. A launch command is a deep copy the caller may change;
// an entry without a "CommandOnSelected" object gives no command (false,
// nil in scripts).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONObject.h"

struct lua_State;
class DatabaseService;

// Clears `out` and appends every fitting game once per matching name.
bool TQFindStrumfairGamesByPlayNextName(DatabaseService& database, const char* name,
                                        int32_t guitarClass, std::vector<JSONObjectPtr>& out);
JSONObjectPtr TQFindStrumfairGameByPlayNextName(DatabaseService& database, const char* name,
                                                int32_t guitarClass);
JSONObjectPtr TQFindTechniqueByPlayNextName(DatabaseService& database, const char* name,
                                            int32_t guitarClass);
bool TQIsTechniqueNameCompatible(DatabaseService& database, const char* name, int32_t guitarClass);
bool TQGetTechniqueLaunchCommandByName(DatabaseService& database, const char* name,
                                       int32_t guitarClass, JSONObjectPtr& command);
JSONObjectPtr TQFindTechniqueByChallengeKey(DatabaseService& database, const char* key);
bool TQIsTechniqueChallengeCompatible(DatabaseService& database, const char* key,
                                      int32_t guitarClass);
bool TQGetTechniqueLaunchCommandByChallengeKey(DatabaseService& database, const char* key,
                                               JSONObjectPtr& command);
JSONObjectPtr TQFindStrumfairGameByPlayNextUnlockKey(DatabaseService& database, const char* key);
bool TQGetStrumfairLaunchCommandByPlayNextUnlockKey(DatabaseService& database, const char* key,
                                                    JSONObjectPtr& command);
JSONObjectPtr TQFindStrumfairGameByUnlockKey(DatabaseService& database, const char* key);
// Only a non-empty "UnlockKey" matches.
bool TQGetStrumfairLaunchCommandByUnlockKey(DatabaseService& database, const char* key,
                                            JSONObjectPtr& command);
JSONObjectPtr TQFindStrumfairGameByMember(DatabaseService& database, const char* path,
                                          const char* value);
// An element of the first match's "CompatibleGuitars" equals the guitar name.
bool TQIsStrumfairGameCompatibleWithGuitar(DatabaseService& database, const char* path,
                                           const char* value, const char* guitarName);
bool TQHasStaticUnlockEntry(DatabaseService& database, const char* key);

namespace TQPlayNext {
// The table "playnext" inside the global "json" (nothing without "json").
void RegisterLuaFunctions(lua_State* state);
}  // namespace TQPlayNext
