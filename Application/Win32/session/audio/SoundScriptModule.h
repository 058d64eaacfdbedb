// The audio service's script module "toskSound": events posted by name,
// game parameters set and read, banks loaded and unloaded, events sought.
// Each call finds the session's audio service; without one it does nothing
// and answers false (or nil).
//
//   toskSound.PostEvent(name) -> bool            toskSound.LoadBank(name) -> -1|2|3
//   toskSound.SetRTPC(name, value) -> bool       toskSound.UnloadBank(name) -> bool
//   toskSound.SetGlobalRTPC(name, value) -> bool toskSound.SeekOnEvent(name, ms)
//   toskSound.GetRTPC(name) -> value or nil
//
// Main thread only (the Lua state's).
#pragma once

struct lua_State;

extern "C" int luaopen_toskSound(lua_State* state);
