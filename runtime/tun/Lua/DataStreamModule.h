// The "DataStream" script module: scripts make, write and read the streams
// that events, replies and messages carry, in the byte layout native code
// uses. A stream in Lua is a full userdata holding one counted reference.
#pragma once

struct lua_State;

namespace tov {
class DataStream;
}

namespace tun {

// The registry name of the data-stream userdata's metatable.
constexpr const char* kDataStreamMetatable = "Corvanta.Lua.DataStream";

// Registers the metatable with its methods and the global table "DataStream"
// with its two constructors. Answers 0 (a module opener).
int OpenDataStreamModule(lua_State* state);

// Pushes a new userdata referring to the stream, taking one reference; a
// null stream gives the state's one userdata that refers to no stream.
void PushDataStream(lua_State* state, tov::DataStream* stream);
// The userdata's stream slot when the value is a data-stream userdata, else
// null.
tov::DataStream** TestDataStream(lua_State* state, int index);
// Pushes the auxiliary library's message for an argument that is not a
// data-stream userdata (the text luaL_checkudata raises), without raising.
void PushDataStreamArgumentError(lua_State* state, int index);

}  // namespace tun
