// The script module "tiv": the core runtime operations on an entity's scene
// graph, opened with the other script modules when the Lua state exists.
#pragma once

struct lua_State;

// Builds the global table tiv and leaves the stack as it found it. Answers 1.
extern "C" int luaopen_tiv(lua_State* state);
