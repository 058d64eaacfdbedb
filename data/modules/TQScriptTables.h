// The data modules' script tables: each module puts its functions in a table
// of its own inside the global "json" (json.unlocks, json.venues, ...).
#pragma once

struct lua_State;
struct luaL_Reg;

// Sets json[name] to a new table of the functions (a list ending in a null
// name). Does nothing when the state has no "json" table yet. Leaves the
// stack as it was.
void TQRegisterScriptTable(lua_State* state, const char* name, const luaL_Reg* functions);
