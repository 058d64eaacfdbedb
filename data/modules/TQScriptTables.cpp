/*
 * Builds a new table of C functions and stores it under the given name in the global "json",
 * popping all it pushed so the caller's stack keeps its height.
 */
#include "data/modules/TQScriptTables.h"

#include <lua.hpp>

void TQRegisterScriptTable(lua_State* state, const char* name, const luaL_Reg* functions) {
    lua_getglobal(state, "json");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return;
    }
    lua_pushstring(state, name);
    lua_newtable(state);
    for (const luaL_Reg* function = functions; function->name != nullptr; ++function) {
        lua_pushcfunction(state, function->func);
        lua_setfield(state, -2, function->name);
    }
    lua_rawset(state, -3);
    lua_pop(state, 1);
}
