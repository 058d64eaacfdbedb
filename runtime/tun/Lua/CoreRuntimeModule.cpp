// The bindings of the script module "tiv". As in every module, each body
// returns kTivRaise with the message pushed, and the error is raised once the
// body's values are gone.
#include "runtime/tun/Lua/CoreRuntimeModule.h"

#include <lua.hpp>

#include "runtime/tun/CoreRuntime/CoreRuntimeBindings.h"
#include "runtime/tun/Lua/LuaTraits.h"

namespace tun {

namespace {

// Turns script calls into calls on the core runtime: TivRaising runs a body, which reads its
// arguments through TivRead, calls one bapiCoreRuntime function and pushes the outcome through
// TivPush. A body answers the number of values pushed or this marker, which cannot be mistaken for
// a count because it is negative. Only argument errors are raised; what the runtime function
// answers goes back to the script as an ordinary value. The function table at the end ties script
// names to wrapped bodies, and luaopen_tiv publishes it.
constexpr int kTivRaise = -1;

// The body is a template parameter, so each one gets its own plain function of the state, the only
// shape Lua can call. Its strings are destroyed when Body returns, before lua_error jumps out of
// this frame.
template <int (*Body)(lua_State*)>
int TivRaising(lua_State* state) {
    const int results = Body(state);
    return results != kTivRaise ? results : lua_error(state);
}

// On false the message is already on top of the stack, which is what a body must ensure before it
// answers kTivRaise.
template <typename T>
bool TivRead(lua_State* state, int index, T& out) {
    return bapiLua::LuaTraits<T>::FromLuaObject(state, index, out);
}

// Answers how many values were pushed, so a body can return it directly or add it to a count.
template <typename T>
int TivPush(lua_State* state, const T& value) {
    return bapiLua::LuaTraits<T>::ToLuaObject(state, value);
}

// Entity and attachment: the arguments most functions begin with.
bool TivEntityAndKey(lua_State* state, const char* name, int count, uint64_t& entity,
                     tov::utf8string& key) {
    // The same number serves as minimum and maximum, so extra arguments are refused too. The chain
    // stops at the first failure, leaving that failure's message on top. Arguments from the third
    // on are left to the body.
    return bapiLua::CheckArgumentCount(state, name, count, count) && TivRead(state, 1, entity) &&
           TivRead(state, 2, key);
}

int AttachExpandBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string key;
    tov::utf8string asset;
    // The name is the one shown in argument errors, and the count of 3 includes the asset read
    // separately below.
    if (!TivEntityAndKey(state, "bapiCoreRuntime::AttachSceneGraphExpand", 3, entity, key) ||
        !TivRead(state, 3, asset)) {
        return kTivRaise;
    }
    return TivPush(state, bapiCoreRuntime::AttachSceneGraphExpand(entity, key, asset));
}

int AttachBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string key;
    tov::utf8string asset;
    if (!TivEntityAndKey(state, "bapiCoreRuntime::AttachSceneGraph", 3, entity, key) ||
        !TivRead(state, 3, asset)) {
        return kTivRaise;
    }
    return TivPush(state, bapiCoreRuntime::AttachSceneGraph(entity, key, asset));
}

int DetachBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string key;
    if (!TivEntityAndKey(state, "bapiCoreRuntime::DetachSceneGraph", 2, entity, key)) {
        return kTivRaise;
    }
    return TivPush(state, bapiCoreRuntime::DetachSceneGraph(entity, key));
}

int DetachAllBody(lua_State* state) {
    uint64_t entity = 0;
    // There is no attachment key here, so the count and the entity are checked directly instead of
    // through TivEntityAndKey.
    if (!bapiLua::CheckArgumentCount(state, "bapiCoreRuntime::DetachAllSceneGraph", 1, 1) ||
        !TivRead(state, 1, entity)) {
        return kTivRaise;
    }
    return TivPush(state, bapiCoreRuntime::DetachAllSceneGraph(entity));
}

int GetAttachedBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string key;
    if (!TivEntityAndKey(state, "bapiCoreRuntime::GetAttachedSceneGraph", 2, entity, key)) {
        return kTivRaise;
    }
    return TivPush(state, bapiCoreRuntime::GetAttachedSceneGraph(entity, key));
}

// Shared by offset and rotation, whose setters have the same signature. The setter is fixed at
// compile time and the name is passed at run time for the error text.
template <bool (*Set)(EntityID, const tov::utf8string&, const tov::Point3&)>
int SetPointBody(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string key;
    tov::Point3 value;
    if (!TivEntityAndKey(state, name, 3, entity, key) || !TivRead(state, 3, value)) {
        return kTivRaise;
    }
    return TivPush(state, Set(entity, key, value));
}

int SetOffsetBody(lua_State* state) {
    // TivRaising accepts only bodies that take the state alone, so this thin function supplies the
    // name.
    return SetPointBody<&bapiCoreRuntime::SetAttachmentOffset>(
        state, "bapiCoreRuntime::SetAttachmentOffset");
}

int SetRotationBody(lua_State* state) {
    return SetPointBody<&bapiCoreRuntime::SetAttachmentRotation>(
        state, "bapiCoreRuntime::SetAttachmentRotation");
}

// The scale is a single float and not a Point3, so SetPointBody cannot serve it.
int SetScaleBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string key;
    float scale = 0.0f;
    if (!TivEntityAndKey(state, "bapiCoreRuntime::SetAttachmentScale", 3, entity, key) ||
        !TivRead(state, 3, scale)) {
        return kTivRaise;
    }
    return TivPush(state, bapiCoreRuntime::SetAttachmentScale(entity, key, scale));
}

// The script receives two results, the getter's success flag and then the point. The point is
// pushed even when the flag is false, so scripts have to test the flag first.
template <bool (*Get)(EntityID, const tov::utf8string&, tov::Point3&)>
int GetPointBody(lua_State* state, const char* name) {
    uint64_t entity = 0;
    tov::utf8string key;
    if (!TivEntityAndKey(state, name, 2, entity, key)) return kTivRaise;
    tov::Point3 value;
    // The getter fills value while the flag is being pushed, so this statement must stay ahead of
    // the one that pushes value.
    TivPush(state, Get(entity, key, value));
    return 1 + TivPush(state, value);
}

int GetOffsetBody(lua_State* state) {
    return GetPointBody<&bapiCoreRuntime::GetAttachmentOffset>(
        state, "bapiCoreRuntime::GetAttachmentOffset");
}

int GetRotationBody(lua_State* state) {
    return GetPointBody<&bapiCoreRuntime::GetAttachmentRotation>(
        state, "bapiCoreRuntime::GetAttachmentRotation");
}

int GetScaleBody(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string key;
    if (!TivEntityAndKey(state, "bapiCoreRuntime::GetAttachmentScale", 2, entity, key)) {
        return kTivRaise;
    }
    // The starting value is what the script sees as the second result if the getter answers false
    // without writing to it.
    float scale = 0.0f;
    TivPush(state, bapiCoreRuntime::GetAttachmentScale(entity, key, scale));
    return 1 + TivPush(state, scale);
}

int NodeTransformBody(lua_State* state) {
    uint64_t entity = 0;
    // This body neither copies nor frees the pointer. The Lua argument it was read from stays on
    // the stack throughout the call.
    const char* node = nullptr;
    if (!bapiLua::CheckArgumentCount(state, "bapiCoreRuntime::GetSceneGraphNodeTransform", 2, 2) ||
        !TivRead(state, 1, entity) || !TivRead(state, 2, node)) {
        return kTivRaise;
    }
    tov::Point3 translation;
    tov::Point3 angles;
    float scale = 0.0f;
    TivPush(state,
            bapiCoreRuntime::GetSceneGraphNodeTransform(entity, node, translation, angles, scale));
    TivPush(state, translation);
    TivPush(state, angles);
    TivPush(state, scale);
    // A fixed count, which holds only while each push above leaves exactly one value: flag,
    // translation, angles, scale.
    return 4;
}

int ClosestBody(lua_State* state) {
    tov::Point3 origin;
    tov::Point3 direction;
    if (!bapiLua::CheckArgumentCount(state, "bapiCoreRuntime::ClosestObjectOnRay", 2, 2) ||
        !TivRead(state, 1, origin) || !TivRead(state, 2, direction)) {
        return kTivRaise;
    }
    EntityID entity = 0;
    float distance = 0.0f;
    TivPush(state, bapiCoreRuntime::ClosestObjectOnRay(origin, direction, entity, distance));
    // TivPush picks its conversion from the argument's type, so the cast selects the uint64_t one,
    // the same type entities are read with.
    TivPush(state, static_cast<uint64_t>(entity));
    TivPush(state, distance);
    return 3;
}

int DistanceBody(lua_State* state) {
    tov::Point3 origin;
    tov::Point3 direction;
    uint64_t entity = 0;
    // The entity comes last here, after the ray's origin and direction, unlike in the attachment
    // functions.
    if (!bapiLua::CheckArgumentCount(state, "bapiCoreRuntime::DistanceToEntityAlongRay", 3, 3) ||
        !TivRead(state, 1, origin) || !TivRead(state, 2, direction) || !TivRead(state, 3, entity)) {
        return kTivRaise;
    }
    float distance = 0.0f;
    TivPush(state, bapiCoreRuntime::DistanceToEntityAlongRay(origin, direction, entity, distance));
    TivPush(state, distance);
    return 2;
}

// The names here are what scripts call, while the longer names in the bodies appear only in
// errors. The null pair ends the list, as no length is passed with it, so new entries go before
// it.
const bapiLua::ModuleFunction kTivFunctions[] = {
    {"AttachSceneGraphExpand", &TivRaising<&AttachExpandBody>},
    {"AttachSceneGraph", &TivRaising<&AttachBody>},
    {"DetachSceneGraph", &TivRaising<&DetachBody>},
    {"DetachAllSceneGraph", &TivRaising<&DetachAllBody>},
    {"GetAttachedSceneGraph", &TivRaising<&GetAttachedBody>},
    {"SetAttachmentOffset", &TivRaising<&SetOffsetBody>},
    {"SetAttachmentRotation", &TivRaising<&SetRotationBody>},
    {"SetAttachmentScale", &TivRaising<&SetScaleBody>},
    {"GetAttachmentOffset", &TivRaising<&GetOffsetBody>},
    {"GetAttachmentRotation", &TivRaising<&GetRotationBody>},
    {"GetAttachmentScale", &TivRaising<&GetScaleBody>},
    {"GetSceneGraphNodeTransform", &TivRaising<&NodeTransformBody>},
    {"ClosestObjectOnRay", &TivRaising<&ClosestBody>},
    {"DistanceToEntityAlongRay", &TivRaising<&DistanceBody>},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace tun

// An opener answers its module: the table stays on the stack.
extern "C" int luaopen_tiv(lua_State* state) {
    const int top = lua_gettop(state);
    bapiLua::OpenModuleTable(state, "tiv", tun::kTivFunctions, nullptr, 0);
    // Leaves exactly one value above what was there on entry, whatever else the call above pushed:
    // with 2 values on entry, the stack ends at 3. That top value is the one result returned.
    lua_settop(state, top + 1);
    return 1;
}
