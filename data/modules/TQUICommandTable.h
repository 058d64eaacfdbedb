// The UI commands the game handles in its own code: a fixed table of
// {name, handler} in a fixed order, ended by a null handler. The command
// queue runs it for each command it dispatches, before the script entities
// see the same command. Names compare byte for byte (case counts); every
// entry whose name matches runs, in table order.
//
// Handlers are silent: a missing or mistyped required argument, a missing
// service or a failed call does nothing. Arguments are members of the
// command object; a number that is NaN, infinite or does not fit 32 bits
// counts as absent.
//
// The debug entries ("DebugDumpDatabase", "DebugDumpDatabaseToFile",
// "DebugDumpDatabaseFormatToFile", "RelockSteamAchievements") run only when
// the session allows debug commands ("TQ.DebugUICommands=true"): any movie
// can post them. Dumps go only into "Tmp/Dumps/" of the program folder; a
// "Filename" holding a separator, a ':' or ".." is refused with a log line.
//
// Main thread only, inside the database service's step.
#pragma once

#include "data/json/JSONObject.h"

namespace tun {
class EntityManager;
}

namespace TQUICommandTable {

using Handler = void (*)(const char* name, JSONObjectPtr command);
struct Entry {
    const char* name;
    Handler handler;  // null ends the table
};

// The table, ended by an entry with a null handler.
const Entry* GetEntries();

// Runs every entry named `name` with the command; the handlers hold their
// own reference while they run.
void Dispatch(const char* name, JSONObject* command);

// The behaviour HandleDatabaseCommand (0x8AF489D5, mixin 0x5E34E34B) of
// every entity of `entities` whose model is or counts as
// "DatabaseCommandHandler"; an entity whose model lacks the behaviour is
// passed over (a model file lists its mixins' behaviours itself).
void DispatchToCommandHandlers(tun::EntityManager* entities);

// The folder debug dumps go into: "Tmp/Dumps/" of the program folder, in
// the operating system's form, created when missing. Empty when the program
// folder cannot be found.
tov::utf8string GetDumpFolder();
// A dump file name the gate lets through: not empty, no '/', '\\' or ':'
// and no "..".
bool IsSafeDumpName(const char* name);

}  // namespace TQUICommandTable
