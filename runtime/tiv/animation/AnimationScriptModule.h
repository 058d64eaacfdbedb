// The script module "tukAnimation": Lua behaviours start, blend, stop and
// listen to the clips of their entity's actor. Each function checks its
// argument count and kinds, calls one native of tukAnimationBindings
// (runtime/tun/Animation), which finds the animation service through the
// service manager, and pushes its results. Main thread.
#pragma once

struct lua_State;

// Builds the global table tukAnimation with its 31 functions, three
// read-only variables (kInvalidSequence, kSequenceDataFreq, kSequenceNone)
// and four number constants of the transition state; leaves the table on
// the stack as its one result.
extern "C" int luaopen_tukAnimation(lua_State* state);
