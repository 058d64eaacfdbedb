// The content database's functions in the scripts' "json" table: the tree's
// root, songs, profiles, commands, messages, menu context, the timeline and
// the last song's data.
#pragma once

struct lua_State;

class DatabaseService;

// Opens the "json" module, adds the database's functions and lets the
// game's modules add theirs (through the service's environment). Answers 0
// (a module opener).
int OpenDatabaseScriptTable(lua_State* state);

// The service the script functions use: the one that started last and has
// not shut down; null raises "Cannot locate database service." in scripts.
// Main thread only.
DatabaseService* GetDatabaseService();
void SetScriptDatabaseService(DatabaseService* service);
// Clears the pointer when it names this service.
void ForgetScriptDatabaseService(DatabaseService* service);
