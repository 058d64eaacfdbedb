// The "json" script module: JSON values as Lua sees them. Scalars become Lua
// values; arrays and objects become live proxies (one per container while
// Lua holds it) whose caches follow every change of the tree through the
// listener interfaces. Indexes are 0-based.
//
// Main thread only, like the Lua state and the tree. A proxy remembers the
// main thread of the state it was made in and updates its caches there, so
// the module works in whatever state opened it.
#pragma once

#include "data/json/JSONValue.h"

struct lua_State;

// Creates the proxy table and the global table "json" with newarray,
// newobject, newbinding, bindobjectmember, clone, merge and each. Leaves the
// stack as it was; answers 0 (a module opener).
int OpenJSONScriptModule(lua_State* state);

// Pushes one Lua value for the JSON value: nil for null and unresolved
// bindings, the live proxy of an array or object.
void JSONScriptPush(lua_State* state, const JSONValue* value);

// The JSON value of the Lua value at the index, or null when it has none
// (functions, threads, light userdata, foreign userdata). A table becomes a
// new object (keys as text; a sequence is an object named 1, 2, ...); a
// table met again inside itself is skipped, and nesting stops at the
// parser's depth limit. A proxy gives the very value it wraps.
JSONValuePtr JSONScriptGet(lua_State* state, int index);
