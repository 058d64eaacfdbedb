// The script module "BehaviorAPI": the functions, variables and constants
// through which Lua behaviours reach the entity framework, opened as soon as
// the Lua state exists.
#pragma once

struct lua_State;

// Builds the global table BehaviorAPI (with the blocking calls) and leaves
// the stack as it found it. Answers 1, as module openers do.
extern "C" int luaopen_BehaviorAPI(lua_State* state);
