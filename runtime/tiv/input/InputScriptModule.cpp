// The bindings of the script module "tivInput". As in every module, a body
// returns kInputRaise with the message pushed, and the error is raised once
// the body's values are gone.
#include "runtime/tiv/input/InputScriptModule.h"

#include <lua.hpp>

#include "runtime/tun/CoreRuntime/CoreRuntimeBindings.h"
#include "runtime/tun/Lua/LuaTraits.h"

namespace {

// Lets Lua scripts add and remove input listeners. Each body checks the argument count, converts
// the arguments and then calls the tivInput function of the same purpose; InputRaising wraps the
// body and turns its failure mark into a Lua error. The two tables near the end name the wrapped
// functions and the constants, and luaopen_tivInput hands them to the module builder. The mark is
// negative so that it cannot be mistaken for a count of results.
constexpr int kInputRaise = -1;

// lua_error does not return and may leave by a long jump, which runs no destructors. By then Body
// has returned, so its strings are already destroyed.
template <int (*Body)(lua_State*)>
int InputRaising(lua_State* state) {
    const int results = Body(state);
    return results != kInputRaise ? results : lua_error(state);
}

// Both listen functions make the same registration: a listener hears an
// event of its name whether it was raised as an action or as a stick event.
template <uint32_t (*Listen)(tun::EntityID, const tov::utf8string&, const tov::utf8string&,
                             uint32_t)>
int ListenBody(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string event;
    tov::utf8string behavior;
    uint32_t mode = 0;
    // The chain stops at the first failure, which keeps that failure's message on top of the stack
    // for lua_error. The fourth argument is optional: without it mode stays 0, the value of
    // CallbackNormal.
    if (!bapiLua::CheckArgumentCount(state, name, 3, 4) ||
        !bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, entity) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, event) ||
        !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 3, behavior) ||
        (lua_gettop(state) >= 4 && !bapiLua::LuaTraits<uint32_t>::FromLuaObject(state, 4, mode))) {
        return kInputRaise;
    }
    // An id of 0 equals InvalidCallbackID, so a script can test the result against that constant.
    const uint32_t id = Listen(entity, event, behavior, mode);
    return bapiLua::LuaTraits<uint64_t>::ToLuaObject(state, id);
}

int ListenActionBody(lua_State* state) {
    return ListenBody<&tivInput::ListenForInputActionEvent>(state,
                                                            "tivInput::ListenForInputActionEvent");
}

int ListenStickBody(lua_State* state) {
    return ListenBody<&tivInput::ListenForInputStickEvent>(state,
                                                           "tivInput::ListenForInputStickEvent");
}

// Takes an entity id, unlike the next function, which takes the id a listen call returned.
int ClearEntityBody(lua_State* state) {
    uint64_t entity = 0;
    if (!bapiLua::CheckArgumentCount(state, "tivInput::ClearRegisteredInputEvents", 1, 1) ||
        !bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, entity)) {
        return kInputRaise;
    }
    tivInput::ClearRegisteredInputEvents(entity);
    return 0;
}

int ClearOneBody(lua_State* state) {
    uint32_t id = 0;
    if (!bapiLua::CheckArgumentCount(state, "tivInput::ClearRegisteredInputEvent", 1, 1) ||
        !bapiLua::LuaTraits<uint32_t>::FromLuaObject(state, 1, id)) {
        return kInputRaise;
    }
    tivInput::ClearRegisteredInputEvent(id);
    return 0;
}

// Pushes through the same 64-bit conversion as ListenBody's result, so constants and ids compare
// alike in Lua.
template <uint64_t Value>
int ConstantGetter(lua_State* state) {
    return bapiLua::LuaTraits<uint64_t>::ToLuaObject(state, Value);
}

// The null pair ends the list, as no count is passed for it; new functions go before it.
const bapiLua::ModuleFunction kInputFunctions[] = {
    {"ListenForInputActionEvent", &InputRaising<&ListenActionBody>},
    {"ListenForInputStickEvent", &InputRaising<&ListenStickBody>},
    {"ClearRegisteredInputEvents", &InputRaising<&ClearEntityBody>},
    {"ClearRegisteredInputEvent", &InputRaising<&ClearOneBody>},
    {nullptr, nullptr},
};

// This list has no end mark: its length is passed along. The two modes must match
// InputService::AddListener, which tests for 1.
const bapiLua::ModuleVariable kInputVariables[] = {
    {"InvalidCallbackID", &ConstantGetter<0>, nullptr},
    {"CallbackNormal", &ConstantGetter<0>, nullptr},
    {"CallbackImmediate", &ConstantGetter<1>, nullptr},
};

}  // namespace

// The C linkage keeps the name unmangled, and luaopen_ plus the module name is what Lua's own
// loader looks for. Resetting the top drops whatever the builder left on the stack.
extern "C" int luaopen_tivInput(lua_State* state) {
    const int top = lua_gettop(state);
    bapiLua::OpenModuleTable(state, "tivInput", kInputFunctions, kInputVariables,
                             static_cast<int>(std::size(kInputVariables)));
    lua_settop(state, top);
    return 1;
}
