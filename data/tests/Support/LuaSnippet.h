// Runs a Lua snippet in a test's state: its first result as tostring gives
// it, or "<error: ...>"; the stack is left as it was.
#pragma once

#include <lua.hpp>

#include <string>

namespace jsontest {

inline std::string EvalLuaSnippet(lua_State* state, const std::string& code) {
    const int top = lua_gettop(state);
    std::string text;
    if (luaL_loadbuffer(state, code.data(), code.size(), "=test") != LUA_OK ||
        lua_pcall(state, 0, 1, 0) != LUA_OK) {
        text = std::string("<error: ") + lua_tostring(state, -1) + ">";
    } else {
        text = luaL_tolstring(state, -1, nullptr);
    }
    lua_settop(state, top);
    return text;
}

}  // namespace jsontest
