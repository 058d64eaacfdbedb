// The ActionScript calls of game code and the script module "toskGFx".
//
// [SECTION] Finding the movie
// [SECTION] Calls and variables
// [SECTION] Script operations
// [SECTION] The module
#include "game/ui/service/GFxActionscript.h"

#include <cmath>
#include <cstdio>
#include <lua.hpp>

#include "game/ui/manager/KyGFxMovie.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/GFxValueWrapper.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"

namespace toskGFx {

// ---- [SECTION] Finding the movie --------------------------------------------------

namespace {

// Read again by each lookup, so a replacement takes effect with the next call.
EntityLookup s_lookup = nullptr;  // null: the scheduler's; main thread only

// The default lookup. With no scheduler it answers null, which callers treat like an unknown
// entity.
tun::Entity* SchedulerLookup(tun::EntityID id) {
    tun::Scheduler* scheduler = BehaviorAPI::GetScheduler();
    return scheduler != nullptr ? scheduler->FindEntity(id) : nullptr;
}

// The model's loaded view; null without one.
uikit::MovieView* ViewOf(GFxMovieModel* model) {
    // A model may be there without a movie, and a movie without a view, so each step is tested
    // before the next.
    KyGFxMovie* movie = model != nullptr ? model->GetMovie() : nullptr;
    return movie != nullptr ? movie->GetView() : nullptr;
}

// For the variable calls, which talk to the view itself; the Invoke calls go through the model
// instead. The view is looked up anew for each call and not kept.
uikit::MovieView* FindView(tun::EntityID entity) {
    return ViewOf(FindMovieModel(entity));
}

}  // namespace

void SetEntityLookup(EntityLookup lookup) {
    s_lookup = lookup;
}

GFxMovieModel* FindMovieModel(tun::EntityID id) {
    // Picks the function first, then calls it with the id.
    tun::Entity* entity = (s_lookup != nullptr ? s_lookup : &SchedulerLookup)(id);
    // Needed before the model is asked for. The cast below covers the other two cases: a missing
    // model and one of another type both come out null.
    if (entity == nullptr) return nullptr;
    // "GFxMovie" is registered under its fixed id, so the id finds the
    // component the name would.
    return dynamic_cast<GFxMovieModel*>(entity->GetBuiltinModel(GFxMovieModel::kModelID));
}

// ---- [SECTION] Calls and variables ------------------------------------------------

bool InvokeActionscript(tun::EntityID entity, const char* path, const char* argument) {
    GFxMovieModel* model = FindMovieModel(entity);
    // The order matters: the model and path are tested before the call, and a null argument is
    // replaced by an empty text, so InvokeString gets no null pointer from here.
    return model != nullptr && path != nullptr &&
           model->InvokeString(path, argument != nullptr ? argument : "");
}

bool InvokeActionscript(tun::EntityID entity, const char* path, int32_t argument) {
    GFxMovieModel* model = FindMovieModel(entity);
    return model != nullptr && path != nullptr && model->InvokeInt(path, argument);
}

bool InvokeActionscript(tun::EntityID entity, const char* path,
                        const std::vector<std::string>& arguments) {
    GFxMovieModel* model = FindMovieModel(entity);
    // An empty list is passed on as it is; only a missing model or a null path stops the call
    // here.
    return model != nullptr && path != nullptr && model->InvokeStrings(path, arguments);
}

// An overloaded name has no single address. This and the next two adapters give each overload a
// name of its own, so it can be handed on without a cast to choose the form.
bool InvokeListAdapter(tun::EntityID entity, const char* path,
                       const std::vector<std::string>& arguments) {
    return InvokeActionscript(entity, path, arguments);
}
bool InvokeStringAdapter(tun::EntityID entity, const char* path, const char* argument) {
    return InvokeActionscript(entity, path, argument);
}
bool InvokeIntAdapter(tun::EntityID entity, const char* path, int32_t argument) {
    return InvokeActionscript(entity, path, argument);
}
bool InvokeNoArgument(tun::EntityID entity, const char* path) {
    return InvokeActionscript(entity, path, tov::utf8string::EmptyString().c_str());
}

void SetInputFocus(tun::EntityID entity, bool focused) {
    GFxMovieModel* model = FindMovieModel(entity);
    // The service is given the model's owner, not the id. A missing model or service ends the call
    // silently, and the caller gets no sign of it.
    if (model != nullptr && model->GetService() != nullptr)
        model->GetService()->SetInputFocus(model->GetOwner(), focused);
}

void Reload(tun::EntityID entity) {
    GFxMovieModel* model = FindMovieModel(entity);
    if (model != nullptr && model->GetService() != nullptr)
        model->GetService()->Reload(model->GetOwner());
}

double SetRenderOrder(tun::EntityID entity, bool passOrder) {
    GFxMovieModel* model = FindMovieModel(entity);
    // 0 stands for a missing model as well as for a false from SetPassOrder, so the caller can't
    // tell the two apart.
    return model != nullptr && model->SetPassOrder(passOrder) ? 1.0 : 0.0;
}

bool SetVariable(tun::EntityID entity, const char* path, const char* value) {
    uikit::MovieView* view = FindView(entity);
    // A null value is written as an empty text; it neither fails the call nor clears the variable.
    return view != nullptr && path != nullptr &&
           view->SetVariable(path, uikit::Value(value != nullptr ? value : ""),
                             uikit::kSetVarSticky);
}

bool SetVariableDouble(tun::EntityID entity, const char* path, float value) {
    uikit::MovieView* view = FindView(entity);
    // Widening keeps the float's rounding: 0.1f is stored as about 0.10000000149, and GetVariable
    // would then give "0.100000001490116".
    return view != nullptr && path != nullptr &&
           view->SetVariable(path, uikit::Value(static_cast<double>(value)), uikit::kSetVarSticky);
}

std::string GetVariable(tun::EntityID entity, const char* path) {
    uikit::MovieView* view = FindView(entity);
    uikit::Value value;
    // A failed read returns before the kind is looked at. The empty answer is the same as for a
    // variable that holds an empty text.
    if (view == nullptr || path == nullptr || !view->GetVariable(&value, path))
        return std::string();
    switch (value.GetKind()) {
        case uikit::kValueString:
            return value.GetText();
        case uikit::kValueBoolean:
            return value.GetBool() ? "true" : "false";
        case uikit::kValueNumber: {
            const double number = value.GetNumber();
            // NaN and the infinities are answered before the formatting, because snprintf would
            // spell them "nan" and "inf".
            if (std::isnan(number)) return "NaN";
            if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
            // Large enough for the longest "%.15g" result: sign, 15 digits, point, and an exponent
            // such as "e-308" make 22 characters, plus the closing zero.
            char text[32];
            // Fifteen digits hide the binary rounding: 0.1 gives "0.1", where 17 digits would give
            // "0.10000000000000001". Whole numbers such as 3 come out without a point.
            std::snprintf(text, sizeof(text), "%.15g", number);
            return text;
        }
        case uikit::kValueNull:
            return "null";
        // Other kinds have no text form here and look like a missing variable to the caller.
        default:
            return std::string();
    }
}

float GetVariableDouble(tun::EntityID entity, const char* path) {
    uikit::MovieView* view = FindView(entity);
    if (view == nullptr || path == nullptr) return 0.0f;
    // A float holds whole numbers exactly only up to 16777216, so a variable of 16777217 comes
    // back as 16777216.
    return static_cast<float>(view->GetVariableDouble(path));
}

// ---- [SECTION] Script operations --------------------------------------------------

namespace {

// A body answers kRaise with its message pushed; the wrapper raises it once
// the body's locals are gone (Lua errors unwind without destructors).
constexpr int kRaise = -1;

template <int (*Body)(lua_State*)>
int Raising(lua_State* state) {
    // The body has returned by now, so its strings and vectors are destroyed before lua_error
    // jumps away. Result counts are 0 or more, so kRaise can't be mistaken for one.
    const int results = Body(state);
    return results != kRaise ? results : lua_error(state);
}

int SetVariableArrayBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string path;
    // A reader that fails leaves its own message on the stack, so nothing is pushed here. The
    // second reader is not run after the first fails, which leaves just one message.
    if (!bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, entity) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, path))
        return kRaise;
    // The count comes from the script: a NaN, a negative or a huge one would
    // make that many values.
    const double count = lua_isnumber(state, 3) ? lua_tonumber(state, 3) : std::nan("");
    // Written as a negated range because a NaN fails every comparison: testing for below 0 or
    // above the limit would let it through to the cast. A third argument that is not a number
    // takes the same way out. The limit itself is accepted.
    if (!(count >= 0 && count <= kMaxVariableArrayCount)) {
        lua_pushstring(state, "bad argument #3 to 'SetVariableArray' (count out of range)");
        return kRaise;
    }
    if (!lua_istable(state, 4)) {
        lua_pushstring(state, "bad argument #4 to 'SetVariableArray' (table expected)");
        return kRaise;
    }
    // The cast drops a fraction: a count of 2.9 makes 2 elements.
    const uint32_t elements = static_cast<uint32_t>(count);
    std::vector<uikit::Value> values(elements);
    for (uint32_t i = 0; i < elements; ++i) {
        // Lua lists start at 1, so slot 1 fills values[0]. The count decides the length, not the
        // table: with a count of 3, {7, nil, 9} gives 7, undefined, 9, and later entries are
        // ignored.
        lua_rawgeti(state, 4, static_cast<int>(i + 1));
        // Tests the real type, since lua_isnumber would also accept the text "5" and turn it into
        // a number.
        switch (lua_type(state, -1)) {
            case LUA_TNUMBER:
                values[i] = uikit::Value(static_cast<double>(lua_tonumber(state, -1)));
                break;
            case LUA_TSTRING:
                // The table still holds the string after the pop below, so the pointer outlives
                // this turn of the loop.
                values[i] = uikit::Value(lua_tostring(state, -1));
                break;
            case LUA_TBOOLEAN:
                values[i] = uikit::Value(lua_toboolean(state, -1) != 0);
                break;
            default:
                break;  // stays undefined
        }
        // Without this pop each element would stay on the Lua stack, and a long list would
        // overflow it.
        lua_pop(state, 1);
    }
    // Looked up after the arguments are read: wrong arguments raise an error even without a movie,
    // while a missing movie only answers false.
    uikit::MovieView* view = FindView(entity);
    bool set = false;
    if (view != nullptr)
        set =
            view->SetVariableArray(path.c_str(), 0, values.data(), elements, uikit::kSetVarSticky);
    lua_pushboolean(state, set ? 1 : 0);
    return 1;
}

}  // namespace

int SetVariableArray(lua_State* state) {
    return Raising<&SetVariableArrayBody>(state);
}

int DoScriptingInit(lua_State* state) {
    lua_pushstring(state, kGFxValuesRegistryKey);
    // Only the address is stored, so the registry object must outlive its use through this Lua
    // state.
    lua_pushlightuserdata(state, &GFxValues());
    lua_settable(state, LUA_REGISTRYINDEX);
    // Cuts the stack back to the first argument, which becomes the result; called with no
    // argument, it answers nil.
    lua_settop(state, 1);
    return 1;
}

}  // namespace toskGFx

// ---- [SECTION] The module ---------------------------------------------------------

namespace {

using toskGFx::kRaise;

bool ReadEntity(lua_State* state, uint64_t& entity) {
    return bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, entity);
}

// Chooses the overload by the type of the third argument: number, then text, then table. The
// number test must come first, because lua_isstring is also true for numbers and 5 would be sent
// as "5". Nil is taken by the number form for the same reason.
int InvokeBody(lua_State* state) {
    constexpr const char* kName = "toskGFx::InvokeActionscript";
    if (!bapiLua::CheckArgumentCount(state, kName, 3, 3)) return kRaise;
    const bool pathFits = lua_isstring(state, 2) || lua_isnil(state, 2);
    if (bapiLua::IsNumberOrNil(state, 1) && pathFits) {
        uint64_t entity = 0;
        tov::utf8string path;
        if (!ReadEntity(state, entity) ||
            !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, path))
            return kRaise;
        if (bapiLua::IsNumberOrNil(state, 3)) {
            int32_t argument = 0;
            if (!bapiLua::LuaTraits<int32_t>::FromLuaObject(state, 3, argument)) return kRaise;
            lua_pushboolean(state,
                            toskGFx::InvokeActionscript(entity, path.c_str(), argument) ? 1 : 0);
            return 1;
        }
        if (lua_isstring(state, 3) || lua_isnil(state, 3)) {
            tov::utf8string argument;
            if (!bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 3, argument))
                return kRaise;
            lua_pushboolean(
                state, toskGFx::InvokeActionscript(entity, path.c_str(), argument.c_str()) ? 1 : 0);
            return 1;
        }
        if (lua_istable(state, 3)) {
            std::vector<std::string> arguments;
            // The nil key starts the walk. Each value becomes an argument whatever its key, so
            // entries under text keys are sent too.
            lua_pushnil(state);
            while (lua_next(state, 3) != 0) {
                tov::utf8string text;
                if (!bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, -1, text)) {
                    // The reader's message over the key and value.
                    lua_replace(state, -3);
                    // The message has taken the key's place, below the value. Dropping the value
                    // leaves it on top, where lua_error expects it.
                    lua_pop(state, 1);
                    return kRaise;
                }
                arguments.emplace_back(text.c_str());
                // Removes the value but keeps the key, which lua_next needs to find the next
                // entry.
                lua_pop(state, 1);
            }
            const bool invoked = toskGFx::InvokeActionscript(entity, path.c_str(), arguments);
            lua_pushboolean(state, invoked ? 1 : 0);
            // Only the table form has a second result: a new list of the texts as they were read,
            // numbered from 1. {k = "x"} answers whether the call was made, then {"x"}.
            lua_createtable(state, static_cast<int>(arguments.size()), 0);
            for (size_t i = 0; i < arguments.size(); ++i) {
                lua_pushstring(state, arguments[i].c_str());
                lua_rawseti(state, -2, static_cast<int>(i + 1));
            }
            return 2;
        }
    }
    // Reached when the entity or path has an unfit type, or the third argument fits none of the
    // three forms.
    lua_pushstring(state, "No matching function for overloaded 'InvokeActionscript'");
    return kRaise;
}

int SetInputFocusBody(lua_State* state) {
    uint64_t entity = 0;
    bool focused = false;
    // The count is checked first, then the arguments from left to right; the first failure stops
    // the chain with its message on the stack.
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::SetInputFocus", 2, 2) ||
        !ReadEntity(state, entity) || !bapiLua::LuaTraits<bool>::FromLuaObject(state, 2, focused))
        return kRaise;
    toskGFx::SetInputFocus(entity, focused);
    return 0;
}

int ReloadBody(lua_State* state) {
    uint64_t entity = 0;
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::Reload", 1, 1) || !ReadEntity(state, entity))
        return kRaise;
    toskGFx::Reload(entity);
    // No results: the script is not told whether a movie was found.
    return 0;
}

int SetRenderOrderBody(lua_State* state) {
    uint64_t entity = 0;
    bool passOrder = false;
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::SetRenderOrder", 2, 2) ||
        !ReadEntity(state, entity) || !bapiLua::LuaTraits<bool>::FromLuaObject(state, 2, passOrder))
        return kRaise;
    // The script gets a number, not a boolean. In Lua 0 counts as true, so the result has to be
    // compared with 1.
    lua_pushnumber(state, toskGFx::SetRenderOrder(entity, passOrder));
    return 1;
}

int SetVariableBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string path, value;
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::SetVariable", 3, 3) ||
        !ReadEntity(state, entity) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, path) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 3, value))
        return kRaise;
    lua_pushboolean(state, toskGFx::SetVariable(entity, path.c_str(), value.c_str()) ? 1 : 0);
    return 1;
}

int SetVariableDoubleBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string path;
    // The script's number is rounded to a float here, before SetVariableDouble widens it again.
    float value = 0.0f;
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::SetVariableDouble", 3, 3) ||
        !ReadEntity(state, entity) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, path) ||
        !bapiLua::LuaTraits<float>::FromLuaObject(state, 3, value))
        return kRaise;
    lua_pushboolean(state, toskGFx::SetVariableDouble(entity, path.c_str(), value) ? 1 : 0);
    return 1;
}

int GetVariableBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string path;
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::GetVariable", 2, 2) ||
        !ReadEntity(state, entity) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, path))
        return kRaise;
    const std::string value = toskGFx::GetVariable(entity, path.c_str());
    // Pushed with its length, so a zero byte inside the text does not cut it short. Lua makes its
    // own copy, so the local string may go. A missing variable gives an empty text, not nil.
    lua_pushlstring(state, value.data(), value.size());
    return 1;
}

int GetVariableDoubleBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string path;
    if (!bapiLua::CheckArgumentCount(state, "toskGFx::GetVariableDouble", 2, 2) ||
        !ReadEntity(state, entity) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, path))
        return kRaise;
    lua_pushnumber(state, toskGFx::GetVariableDouble(entity, path.c_str()));
    return 1;
}

// The body is a template argument, so each instance is a plain Lua function that fits the table
// below.
template <int (*Body)(lua_State*)>
int ModuleRaising(lua_State* state) {
    const int results = Body(state);
    return results != kRaise ? results : lua_error(state);
}

// A body that can answer kRaise must be wrapped, or Lua would take -1 as a result count. The first
// two entries stand bare: SetVariableArray wraps its own body and DoScriptingInit has no kRaise
// path. New entries go before the null pair that closes the list.
const bapiLua::ModuleFunction kFunctions[] = {
    {"SetVariableArray", &toskGFx::SetVariableArray},
    {"DoScriptingInit", &toskGFx::DoScriptingInit},
    {"InvokeActionscript", &ModuleRaising<&InvokeBody>},
    {"SetInputFocus", &ModuleRaising<&SetInputFocusBody>},
    {"Reload", &ModuleRaising<&ReloadBody>},
    {"SetVariable", &ModuleRaising<&SetVariableBody>},
    {"SetVariableDouble", &ModuleRaising<&SetVariableDoubleBody>},
    {"GetVariable", &ModuleRaising<&GetVariableBody>},
    {"GetVariableDouble", &ModuleRaising<&GetVariableDoubleBody>},
    {"SetRenderOrder", &ModuleRaising<&SetRenderOrderBody>},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_toskGFx(lua_State* state) {
    const int top = lua_gettop(state);
    bapiLua::OpenModuleTable(state, "toskGFx", kFunctions, nullptr, 0);
    // Drops whatever OpenModuleTable left above the caller's arguments, so the one value answered
    // is the last argument and not the module table.
    lua_settop(state, top);
    return 1;
}
