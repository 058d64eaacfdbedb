// The game's script module: the global table `TourStage` with every built-in
// of the families (ScriptFamilies.h), and the globals swig_type and
// swig_equals. The application hands the opener to the Lua runtime after the
// game's component factories, so every script sees the table from its first
// line.
//
// Main thread only (the Lua state's).
#pragma once

#include <cstddef>

struct lua_State;

// Replaces any earlier global `TourStage` with a new table; leaves the stack
// as it found it.
extern "C" int luaopen_TourStage(lua_State* state);

// How many built-ins the module registers.
size_t TQCountTourStageBuiltins();
