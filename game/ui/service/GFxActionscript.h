// Game code's calls into the Flash movies: ActionScript functions of a
// movie's root and its variables, always through the EntityID of the movie
// entity. Each call looks the entity up through the scheduler, finds its
// "GFxMovie" model and its loaded movie; without any of the three it
// answers false, empty or 0 and changes nothing.
//
// Thread: the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/tun/Ids.h"

class GFxMovieModel;
struct lua_State;
namespace tun {
class Entity;
}

namespace toskGFx {

// How an EntityID becomes an entity: the scheduler's lookup unless a tool or
// a test gives its own (null puts the scheduler's back).
using EntityLookup = tun::Entity* (*)(tun::EntityID id);
void SetEntityLookup(EntityLookup lookup);
// The entity's "GFxMovie" model; null without the entity or the model.
GFxMovieModel* FindMovieModel(tun::EntityID entity);

// True when the movie performed the call; the function's own result is not
// returned.
bool InvokeActionscript(tun::EntityID entity, const char* path, const char* argument);
bool InvokeActionscript(tun::EntityID entity, const char* path, int32_t argument);
// Each text one string argument, in list order.
bool InvokeActionscript(tun::EntityID entity, const char* path,
                        const std::vector<std::string>& arguments);

void SetInputFocus(tun::EntityID entity, bool focused);
// The movie is loaded again at the Flash service's next tick.
void Reload(tun::EntityID entity);
// Kept by the model for its next load; 1 when it also reached a loaded
// separate-pass movie, else 0.
double SetRenderOrder(tun::EntityID entity, bool passOrder);

// Sticky assignments: the path's objects are made.
bool SetVariable(tun::EntityID entity, const char* path, const char* value);
// Widened to a double number.
bool SetVariableDouble(tun::EntityID entity, const char* path, float value);
// As text (strings as they are, numbers and booleans as ActionScript
// writes them); empty when missing.
std::string GetVariable(tun::EntityID entity, const char* path);
// The kit's number of the variable (a numeric text is converted), narrowed
// to a float; 0 when missing or not numeric.
float GetVariableDouble(tun::EntityID entity, const char* path);

// The adapters game code hands around as plain functions (the minigames use
// the last one): each one form of InvokeActionscript.
bool InvokeListAdapter(tun::EntityID entity, const char* path,
                       const std::vector<std::string>& arguments);
bool InvokeStringAdapter(tun::EntityID entity, const char* path, const char* argument);
bool InvokeIntAdapter(tun::EntityID entity, const char* path, int32_t argument);
// The string form with the empty text.
bool InvokeNoArgument(tun::EntityID entity, const char* path);

// Element counts SetVariableArray takes: 0 to this.
inline constexpr double kMaxVariableArrayCount = 65536;
// Script arguments: EntityID, path, count, table. Pushes a boolean; raises
// the argument error for a count out of range and an error for a
// non-table.
int SetVariableArray(lua_State* state);
// Stores the Flash value registry's address under "Scaleform.GFxValues";
// answers its first argument.
int DoScriptingInit(lua_State* state);

}  // namespace toskGFx

// The script module "toskGFx" (its functions check counts and types and
// forward to the calls above).
extern "C" int luaopen_toskGFx(lua_State* state);
