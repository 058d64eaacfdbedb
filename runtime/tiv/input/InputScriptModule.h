// The script module "tivInput": Lua behaviours bind input events to
// behaviours of an entity at run time (the scripted twin of the InputHandler
// component). Every function forwards to the input service's listener
// registry, found through the process's service manager.
#pragma once

struct lua_State;

// Builds the global table tivInput with its four functions and its three
// read-only variables; leaves the stack as it found it. Answers 1.
extern "C" int luaopen_tivInput(lua_State* state);
