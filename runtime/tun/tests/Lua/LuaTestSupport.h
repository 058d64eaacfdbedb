// Helpers of the Lua runtime's tests: a bare state and snippets run in it.
#pragma once

#include <lua.hpp>
#include <string>

namespace luatest {

// What a snippet gave: its first result as text (tostring), or its error.
struct Outcome {
    bool ok = false;
    std::string text;
};

inline Outcome Run(lua_State* state, const std::string& code) {
    const int top = lua_gettop(state);
    Outcome outcome;
    if (luaL_loadbuffer(state, code.data(), code.size(), "=test") != LUA_OK ||
        lua_pcall(state, 0, 1, 0) != LUA_OK) {
        outcome.text = lua_tostring(state, -1) != nullptr ? lua_tostring(state, -1) : "?";
    } else {
        outcome.ok = true;
        outcome.text = luaL_tolstring(state, -1, nullptr);
    }
    lua_settop(state, top);
    return outcome;
}

// The result of a snippet that must succeed ("<error: ...>" otherwise).
inline std::string Eval(lua_State* state, const std::string& code) {
    Outcome outcome = Run(state, code);
    return outcome.ok ? outcome.text : "<error: " + outcome.text + ">";
}

// The error of a snippet that must fail ("<ok: ...>" otherwise).
inline std::string ErrorOf(lua_State* state, const std::string& code) {
    Outcome outcome = Run(state, code);
    return outcome.ok ? "<ok: " + outcome.text + ">" : outcome.text;
}

}  // namespace luatest
