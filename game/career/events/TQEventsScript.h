// The career scripts' events module: the table "events" inside the global
// "json", mapping each script function onto the event operations over the
// world the session installs. Arguments are Lua numbers read as integers;
// a function whose required arguments are not numbers, or whose player is
// no player index (0, 1) or whose event is no 32-bit id, returns nothing and
// does nothing. No function raises a Lua error. Main thread only.
#pragma once

struct lua_State;
class ITQPlayNextWorld;

namespace TQEvents {

// The world the module's functions act on; null makes every function
// return nothing.
void SetScriptWorld(ITQPlayNextWorld* world);
// Nothing without the global table "json".
void RegisterLuaFunctions(lua_State* state);

}  // namespace TQEvents
