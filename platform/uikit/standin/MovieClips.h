// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The Lua side of the display list: clip properties and methods on the
// proxies of display objects, and the Selection object (MovieScript.h lists
// the names).
#pragma once

#include "platform/uikit/Value.h"

struct lua_State;

namespace uikit::standin {

class MovieScript;

// The metatable of the script's proxies of kit values.
inline constexpr const char* kValueProxyMetatable = "uikit.standin.Value";

// A clip's property or method `name` pushed; false (nothing pushed) when
// the name is none of them and is an ordinary member.
bool ClipIndex(lua_State* state, MovieScript* script, const Value& clip, const char* name);
// Sets the property `name` from the value at index 3; false when the name
// is an ordinary member.
bool ClipNewIndex(lua_State* state, MovieScript* script, const Value& clip, const char* name);
// The Selection global.
void OpenClipLibrary(lua_State* state);

}  // namespace uikit::standin
