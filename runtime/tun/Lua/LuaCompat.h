// The Lua that behaviour scripts were written for, on Lua 5.4: a state whose
// memory comes from the foundation, module() with package.seeall,
// loadstring, unpack, _LNUM and math.hugeint, io.open's refusal of unknown
// modes, no native modules, code loaded from text only (load, loadfile,
// dofile, loadstring and require's files refuse precompiled chunks), and the
// older truncating number conversion.
#pragma once

#include <cstdint>

struct lua_State;

namespace tun {

// A new state over the foundation's allocator with the standard libraries,
// the compatibility globals and a print that discards its output; null when
// the state cannot be made. Main thread only, like every use of the state.
lua_State* CreateLuaState();

// Installs the compatibility globals in a state whose standard libraries are
// open; false when the compatibility chunk fails (its message is dropped).
bool OpenLuaCompat(lua_State* state);

// Runs or continues the coroutine with the argument count on its stack. The
// values it returned or yielded are dropped; an error message stays on the
// thread's stack. Answers Lua's status (0 finished, LUA_YIELD suspended).
int ResumeLuaThread(lua_State* thread, lua_State* from, int argumentCount);

// The value as a 64-bit integer the way the older Lua read it: an integer as
// it is, a float or numeric string truncated toward zero (2.9 is 2, -2.9 is
// -2); floats beyond 64 bits, infinities and NaN give 0. False, out
// untouched, for a value that is not numeric.
bool ToTruncatedInteger(lua_State* state, int index, int64_t& out);

// A number's text as the older Lua wrote it: integers in full, floats with
// 14 significant digits ("2", not "2.0"). Pushes the text.
const char* PushNumberText(lua_State* state, int index);

}  // namespace tun
