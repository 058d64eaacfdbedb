// The compatibility layer between Lua 5.4 and the scripts of the game.
#include "runtime/tun/Lua/LuaCompat.h"

#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "runtime/tun/Lua/LuaBlockPool.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

namespace tun {

namespace {

// Scripts print for their authors' consoles only.
int DiscardPrint(lua_State*) {
    return 0;
}

constexpr const char* kEmptyModeText = "Attempt to open a file with an empty or nil file mode.";
constexpr const char* kInvalidModeText = "Attempt to open a file with an invalid file mode.";

// The modes of the C runtime that io.open passes on: r, w or a, an optional
// '+', then any number of 'b'.
bool IsKnownFileMode(const char* mode) {
    if (*mode == '\0' || std::strchr("rwa", *mode) == nullptr) return false;
    ++mode;
    if (*mode == '+') ++mode;
    return std::strspn(mode, "b") == std::strlen(mode);
}

// io.open in front of the library's own (upvalue 1): an empty or missing mode
// and an unknown one are refused with the texts the scripts test for.
int OpenFileChecked(lua_State* state) {
    const char* mode = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : nullptr;
    if (mode == nullptr || *mode == '\0') {
        lua_pushstring(state, kEmptyModeText);
        return lua_error(state);
    }
    if (!IsKnownFileMode(mode)) {
        lua_pushstring(state, kInvalidModeText);
        return lua_error(state);
    }
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, arguments, LUA_MULTRET);
    return lua_gettop(state);
}

// module() sets the globals of the chunk that calls it to the module's table;
// Lua 5.4 has no setfenv, so the chunk's _ENV upvalue is joined to a closure
// over the table instead.
constexpr const char kCompatChunk[] = R"lua(
local debug, getmetatable, setmetatable, rawget, rawset, select, type, error, string, _G =
      debug, getmetatable, setmetatable, rawget, rawset, select, type, error, string, _G
local loaded = package.loaded

function package.seeall(m)
  local mt = getmetatable(m)
  if mt == nil then
    mt = {}
    setmetatable(m, mt)
  end
  mt.__index = _G
end

local function findtable(name)
  local t = _G
  for part in string.gmatch(name, "[^%.]+") do
    local v = rawget(t, part)
    if v == nil then
      v = {}
      rawset(t, part, v)
    elseif type(v) ~= "table" then
      return nil
    end
    t = v
  end
  return t
end

function module(name, ...)
  if type(name) ~= "string" then
    error("bad argument #1 to 'module' (string expected, got " .. type(name) .. ")", 2)
  end
  local m = loaded[name]
  if type(m) ~= "table" then
    m = findtable(name)
    if m == nil then error("name conflict for module '" .. name .. "'", 2) end
    loaded[name] = m
  end
  if m._NAME == nil then
    m._M = m
    m._NAME = name
    m._PACKAGE = string.match(name, "^(.*%.)") or ""
  end
  local caller = debug.getinfo(2, "f")
  if caller ~= nil then
    local i = 1
    while true do
      local upname = debug.getupvalue(caller.func, i)
      if upname == nil then break end
      if upname == "_ENV" then
        debug.upvaluejoin(caller.func, i, function() return m end, 1)
        break
      end
      i = i + 1
    end
  end
  for k = 1, select("#", ...) do
    local option = select(k, ...)
    option(m)
  end
end

-- Scripts come from content, and Lua does not verify precompiled chunks (a
-- damaged or hostile one can crash the process): every way of loading code
-- takes text only, module files found by require included.
do
  local load_text, loadfile_text, searchpath = load, loadfile, package.searchpath
  load = function(chunk, name, mode, ...)
    if select("#", ...) > 0 then return load_text(chunk, name, "t", ...) end
    return load_text(chunk, name, "t")
  end
  loadfile = function(name, mode, ...)
    if select("#", ...) > 0 then return loadfile_text(name, "t", ...) end
    return loadfile_text(name, "t")
  end
  dofile = function(name)
    local chunk, message = loadfile_text(name, "t")
    if chunk == nil then error(message, 0) end
    return chunk()
  end
  package.searchers[2] = function(name)
    local path, message = searchpath(name, package.path)
    if path == nil then return message end
    local chunk, failure = loadfile_text(path, "t")
    if chunk == nil then
      error(string.format("error loading module '%s' from file '%s':\n\t%s", name, path, failure), 0)
    end
    return chunk, path
  end
end

loadstring = load
unpack = table.unpack
_LNUM = "double int64"
math.hugeint = math.maxinteger
)lua";

}  // namespace

lua_State* CreateLuaState() {
    // The pool deletes itself when the state gives its last block back
    // (at lua_close, or when lua_newstate fails).
    lua_State* state = lua_newstate(&LuaBlockPool::Allocate, new LuaBlockPool());
    if (state == nullptr) return nullptr;
    luaL_openlibs(state);
    lua_pushcfunction(state, &DiscardPrint);
    lua_setglobal(state, "print");
    if (!OpenLuaCompat(state)) {
        lua_close(state);
        return nullptr;
    }
    return state;
}

bool OpenLuaCompat(lua_State* state) {
    const int top = lua_gettop(state);
    if (luaL_loadbuffer(state, kCompatChunk, sizeof(kCompatChunk) - 1, "=compat") != LUA_OK ||
        lua_pcall(state, 0, 0, 0) != LUA_OK) {
        lua_settop(state, top);
        return false;
    }
    lua_getglobal(state, "io");
    if (lua_istable(state, -1)) {
        lua_getfield(state, -1, "open");
        lua_pushcclosure(state, &OpenFileChecked, 1);
        lua_setfield(state, -2, "open");
    }
    lua_pop(state, 1);
    // No native modules: nothing may load a shared object into the process.
    lua_getglobal(state, "package");
    if (lua_istable(state, -1)) {
        lua_pushstring(state, "");
        lua_setfield(state, -2, "cpath");
        lua_pushnil(state);
        lua_setfield(state, -2, "loadlib");
        // The searchers after the Lua one (3: C libraries, 4: all-in-one)
        // would look at cpath; they go too.
        lua_getfield(state, -1, "searchers");
        if (lua_istable(state, -1)) {
            lua_pushnil(state);
            lua_rawseti(state, -2, 4);
            lua_pushnil(state);
            lua_rawseti(state, -2, 3);
        }
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    return true;
}

int ResumeLuaThread(lua_State* thread, lua_State* from, int argumentCount) {
    int results = 0;
    const int status = lua_resume(thread, from, argumentCount, &results);
    if (status == LUA_OK || status == LUA_YIELD) lua_pop(thread, results);
    return status;
}

namespace {

// Toward zero; above the signed range the bits are those of the unsigned
// value, so a UInt64 written as a float keeps its meaning.
int64_t TruncateFloat(double number) {
    const double value = std::trunc(number);
    if (!std::isfinite(value) || value >= 0x1p64 || value < -0x1p63) return 0;
    if (value >= 0x1p63) return static_cast<int64_t>(static_cast<uint64_t>(value));
    return static_cast<int64_t>(value);
}

}  // namespace

bool ToTruncatedInteger(lua_State* state, int index, int64_t& out) {
    if (lua_isinteger(state, index)) {
        out = lua_tointeger(state, index);
        return true;
    }
    if (lua_type(state, index) == LUA_TSTRING) {
        // The string's own number, so that an integer text keeps all 64 bits.
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        if (lua_stringtonumber(state, text) != length + 1) return false;
        out = lua_isinteger(state, -1) ? lua_tointeger(state, -1)
                                       : TruncateFloat(lua_tonumber(state, -1));
        lua_pop(state, 1);
        return true;
    }
    int isNumber = 0;
    const double value = lua_tonumberx(state, index, &isNumber);
    if (!isNumber) return false;
    out = TruncateFloat(value);
    return true;
}

const char* PushNumberText(lua_State* state, int index) {
    if (lua_isinteger(state, index)) {
        return lua_pushfstring(state, "%I", static_cast<LUAI_UACINT>(lua_tointeger(state, index)));
    }
    char text[64];
    tov::Snprintf(text, sizeof(text), "%.14g", static_cast<double>(lua_tonumber(state, index)));
    return lua_pushstring(state, text);
}

}  // namespace tun
