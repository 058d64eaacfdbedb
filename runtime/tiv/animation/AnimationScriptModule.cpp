// The bindings of the script module "tukAnimation". As in every module, a
// body returns kRaise with the message pushed, and the error is raised once
// the body's values are gone.
#include "runtime/tiv/animation/AnimationScriptModule.h"

#include <lua.hpp>

#include <cmath>
#include <iterator>

#include "runtime/tun/Animation/AnimationBindings.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "tov/Strings/utf8string.h"

namespace {

namespace tab = tukAnimationBindings;
using bapiLua::LuaTraits;
using tun::EntityID;

// A body otherwise returns how many values it pushed, which is 0 or more, so -1 cannot be mistaken
// for a result count. Whoever returns it must have left the message on top of the stack.
constexpr int kRaise = -1;
// Use the frequency the sequence data holds.
constexpr float kSequenceDataFrequency = -1.0f;

// Each body gets its own instance, and so its own plain function pointer that Lua can call.
// lua_error takes the top of the stack as the error and does not return. It may leave by a long
// jump that runs no destructors, which is why it is called here and not inside a body that holds
// strings.
template <int (*Body)(lua_State*)>
int Raising(lua_State* state) {
    const int results = Body(state);
    return results != kRaise ? results : lua_error(state);
}

// Reads arguments left to right; the first failure leaves its message
// pushed and every later read undone.
class Arguments {
public:
    // The argument count is checked before anything is read. When it is wrong m_ok starts false,
    // so the whole chain of reads does nothing and Ok() reports the failure.
    Arguments(lua_State* state, const char* name, int minimum, int maximum)
        : m_state(state), m_ok(bapiLua::CheckArgumentCount(state, name, minimum, maximum)) {}
    // The trait for T converts the value at the current position into out. After a failure out
    // should not be used, and the remaining reads are skipped so that nothing is pushed on top of
    // the message.
    template <typename T>
    Arguments& Read(T& out) {
        if (m_ok) m_ok = LuaTraits<T>::FromLuaObject(m_state, m_index, out);
        ++m_index;
        return *this;
    }
    // Read only when given.
    template <typename T>
    Arguments& Optional(T& out) {
        // Being given is judged by the stack height alone: with four arguments, position 4 is read
        // and position 5 keeps the caller's default. This needs the earlier reads to leave the
        // stack as they found it. A nil passed explicitly counts as given and goes to the trait.
        if (m_ok && lua_gettop(m_state) >= m_index) m_ok = LuaTraits<T>::FromLuaObject(m_state, m_index, out);
        // The position advances for an omitted argument too, so the order of the calls in a chain
        // is the order of the script's arguments.
        ++m_index;
        return *this;
    }
    // Must be asked before the values read are used; on false the body returns kRaise at once.
    bool Ok() const { return m_ok; }

private:
    lua_State* m_state;
    bool m_ok;
    // Lua numbers a function's arguments from 1.
    int m_index = 1;
};

// The Push helpers return the trait's count of pushed values, so a body can return their answer
// directly as its own.
int PushBool(lua_State* state, bool value) { return LuaTraits<bool>::ToLuaObject(state, value); }
int PushId(lua_State* state, uint32_t id) { return LuaTraits<uint32_t>::ToLuaObject(state, id); }
int PushText(lua_State* state, const tov::utf8string& text) {
    return LuaTraits<tov::utf8string>::ToLuaObject(state, text);
}

// ---- Entity only.

template <typename Result, Result (*Native)(EntityID), int (*Push)(lua_State*, Result)>
int EntityBody(lua_State* state, const char* name) {
    // Shared by the bindings that take just an entity. Native makes the call and Push turns its
    // Result into a Lua value; both are template arguments, so a mismatch of types fails to
    // compile. The name is handed on for the argument count check.
    uint64_t entity = 0;
    if (!Arguments(state, name, 1, 1).Read(entity).Ok()) return kRaise;
    const Result result = Native(entity);
    return Push(state, result);
}

// Takes the text by value because EntityBody wants a Push whose parameter is exactly Result;
// PushText takes a reference and would not match.
int PushTextValue(lua_State* state, tov::utf8string text) { return PushText(state, text); }
// Pushed as lua_Number, the type the module's constants have, so a script can compare a transition
// state with tukAnimation.Blending directly.
int PushNumber(lua_State* state, int32_t value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
}

// The ten wrappers from here to IsPaused differ only in the native call, the result type and the
// name passed on.
int GetCurrentAnimationName(lua_State* s) {
    return EntityBody<tov::utf8string, &tab::GetCurrentAnimationName, &PushTextValue>(
        s, "tukAnimationBindings::GetCurrentAnimationName");
}
int GetCurrentAnimationId(lua_State* s) {
    return EntityBody<uint32_t, &tab::GetCurrentAnimationId, &PushId>(
        s, "tukAnimationBindings::GetCurrentAnimationId");
}
int GetNextAnimationName(lua_State* s) {
    return EntityBody<tov::utf8string, &tab::GetNextAnimationName, &PushTextValue>(
        s, "tukAnimationBindings::GetNextAnimationName");
}
int GetNextAnimationId(lua_State* s) {
    return EntityBody<uint32_t, &tab::GetNextAnimationId, &PushId>(s, "tukAnimationBindings::GetNextAnimationId");
}
int GetTargetAnimationName(lua_State* s) {
    return EntityBody<tov::utf8string, &tab::GetTargetAnimationName, &PushTextValue>(
        s, "tukAnimationBindings::GetTargetAnimationName");
}
int GetTargetAnimationId(lua_State* s) {
    return EntityBody<uint32_t, &tab::GetTargetAnimationId, &PushId>(
        s, "tukAnimationBindings::GetTargetAnimationId");
}
int GetTransitionState(lua_State* s) {
    return EntityBody<int32_t, &tab::GetTransitionState, &PushNumber>(
        s, "tukAnimationBindings::GetTransitionState");
}
int DeactivateAllLayeredSequences(lua_State* s) {
    return EntityBody<bool, &tab::DeactivateAllLayeredSequences, &PushBool>(
        s, "tukAnimationBindings::DeactivateAllLayeredSequences");
}
int ClearRegisteredTextKeys(lua_State* s) {
    return EntityBody<bool, &tab::ClearRegisteredTextKeys, &PushBool>(
        s, "tukAnimationBindings::ClearRegisteredTextKeys");
}
int IsPaused(lua_State* s) {
    return EntityBody<bool, &tab::IsPaused, &PushBool>(s, "tukAnimationBindings::IsPaused");
}

// Answers a table with the names at keys 1 to n, in the list's order. An empty list gives an empty
// table rather than nil, so a script can loop over the answer without a test.
int GetActiveSequences(lua_State* state) {
    uint64_t entity = 0;
    if (!Arguments(state, "tukAnimationBindings::GetActiveSequences", 1, 1).Read(entity).Ok()) return kRaise;
    tun::TextList names;
    tab::GetActiveSequences(entity, names);
    // The size is passed so that the array part is allocated once; it does not limit the table.
    lua_createtable(state, static_cast<int>(names.size()), 0);
    lua_Integer key = 1;
    for (const tov::utf8string& name : names) {
        PushText(state, name);
        // With the name on top, the table is at -2. lua_rawseti pops the name, which leaves the
        // table on top for the next round and, at the end, as the single result.
        lua_rawseti(state, -2, key++);
    }
    return 1;
}

// ---- Entity and a sequence id or name.

int GetAnimationNameFromId(lua_State* state) {
    uint64_t entity = 0;
    uint32_t id = 0;
    if (!Arguments(state, "tukAnimationBindings::GetAnimationNameFromId", 2, 2).Read(entity).Read(id).Ok())
        return kRaise;
    return PushText(state, tab::GetAnimationNameFromId(entity, id));
}

int GetAnimationIdFromName(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string name;
    if (!Arguments(state, "tukAnimationBindings::GetAnimationIdFromName", 2, 2).Read(entity).Read(name).Ok())
        return kRaise;
    return PushId(state, tab::GetAnimationIdFromName(entity, name));
}

int SetTargetAnimationByName(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string name;
    if (!Arguments(state, "tukAnimationBindings::SetTargetAnimationByName", 2, 2).Read(entity).Read(name).Ok())
        return kRaise;
    // The script gets no result from either target setter, so it cannot learn from the call
    // whether the sequence was taken.
    tab::SetTargetAnimationByName(entity, name);
    return 0;
}

int SetTargetAnimationById(lua_State* state) {
    uint64_t entity = 0;
    uint32_t id = 0;
    if (!Arguments(state, "tukAnimationBindings::SetTargetAnimationById", 2, 2).Read(entity).Read(id).Ok())
        return kRaise;
    tab::SetTargetAnimationById(entity, id);
    return 0;
}

// Like the target setters this answers nothing; a script reads the state back with IsPaused.
int SetPaused(lua_State* state) {
    uint64_t entity = 0;
    bool paused = false;
    if (!Arguments(state, "tukAnimationBindings::SetPaused", 2, 2).Read(entity).Read(paused).Ok()) return kRaise;
    tab::SetPaused(entity, paused);
    return 0;
}

// ---- Activation: entity, id or name, auto-deactivation, then optional
// settings in their order.

template <typename Key, typename Param,
          bool (*Native)(EntityID, Param, bool, const tab::LayeredSequenceSettings&)>
int ActivateBody(lua_State* state, const char* name) {
    // Key is the type of the local that receives the argument and Param the type the native
    // function declares. They differ for names, where a tov::utf8string is stored and a const
    // reference passed, and Native must match its function's signature exactly.
    uint64_t entity = 0;
    Key key{};
    bool autoDeactivate = false;
    tab::LayeredSequenceSettings settings;
    // Set before the reads, so that a script which leaves the frequency out gets the one in the
    // sequence data. The other settings keep the defaults of their own type.
    settings.frequency = kSequenceDataFrequency;
    // Three required arguments and nine optional ones make the limit of 12. The optional ones go
    // by position: priority is the 4th, frequency the 9th and startC the 12th, so a script that
    // wants to set the frequency must also fill positions 4 to 8. Changing the order of these
    // lines changes what existing scripts mean.
    if (!Arguments(state, name, 3, 12)
             .Read(entity)
             .Read(key)
             .Read(autoDeactivate)
             .Optional(settings.priority)
             .Optional(settings.weight)
             .Optional(settings.easeIn)
             .Optional(settings.easeOut)
             .Optional(settings.timeSyncSequence)
             .Optional(settings.frequency)
             .Optional(settings.startA)
             .Optional(settings.startB)
             .Optional(settings.startC)
             .Ok())
        return kRaise;
    // Values that are not finite would poison the blend: refused.
    for (float value : {settings.weight, settings.easeIn, settings.easeOut, settings.frequency,
                        settings.startA, settings.startC})
        if (!std::isfinite(value)) return PushBool(state, false);
    // A refused value and a refusal by the native function both reach the script as false; only
    // arguments of the wrong count or type raise an error.
    return PushBool(state, Native(entity, key, autoDeactivate, settings));
}

// The id and the name form share one body, so their argument order and their checks cannot drift
// apart.
int ActivateLayeredSequenceById(lua_State* s) {
    return ActivateBody<uint32_t, uint32_t, &tab::ActivateLayeredSequenceById>(
        s, "tukAnimationBindings::ActivateLayeredSequenceById");
}
int ActivateLayeredSequence(lua_State* s) {
    return ActivateBody<tov::utf8string, const tov::utf8string&, &tab::ActivateLayeredSequence>(
        s, "tukAnimationBindings::ActivateLayeredSequence");
}

template <typename Key, typename Param, bool (*Native)(EntityID, Param, float)>
int DeactivateBody(lua_State* state, const char* name) {
    // Takes an entity, an id or name, and optionally the ease-out. Left out, the ease-out is 0.
    // One that is infinite or not a number answers false, and the native function is not called.
    uint64_t entity = 0;
    Key key{};
    float easeOut = 0.0f;
    if (!Arguments(state, name, 2, 3).Read(entity).Read(key).Optional(easeOut).Ok()) return kRaise;
    if (!std::isfinite(easeOut)) return PushBool(state, false);
    return PushBool(state, Native(entity, key, easeOut));
}

int DeactivateLayeredSequenceById(lua_State* s) {
    return DeactivateBody<uint32_t, uint32_t, &tab::DeactivateLayeredSequenceById>(
        s, "tukAnimationBindings::DeactivateLayeredSequenceById");
}
int DeactivateLayeredSequence(lua_State* s) {
    return DeactivateBody<tov::utf8string, const tov::utf8string&, &tab::DeactivateLayeredSequence>(
        s, "tukAnimationBindings::DeactivateLayeredSequence");
}

// Entity, behaviour, then optional text key and sequence name (nil: none).
int ListenForTextKeyEvents(lua_State* state) {
    uint64_t entity = 0;
    tov::utf8string behavior;
    // These stay null when the argument is omitted, which a string object could not express.
    const char* key = nullptr;
    const char* sequence = nullptr;
    if (!Arguments(state, "tukAnimationBindings::ListenForTextKeyEvents", 2, 4)
             .Read(entity)
             .Read(behavior)
             .Optional(key)
             .Optional(sequence)
             .Ok())
        return kRaise;
    // Copied into string objects because the native function takes those. They live until the call
    // below has returned, so the addresses passed to it hold for the length of the call.
    const tov::utf8string textKey = key != nullptr ? key : "";
    const tov::utf8string sequenceName = sequence != nullptr ? sequence : "";
    // The native function takes the text key before the behaviour, the reverse of the script's
    // order. A missing sequence goes on as a null pointer, so it stays distinct from a sequence
    // name that was given.
    return PushBool(state, tab::ListenForTextKeyEvents(entity, textKey, &behavior,
                                                       sequence != nullptr ? &sequenceName : nullptr));
}

// ---- Entity, id or name, and a number.

template <typename Key, typename Param, bool (*Native)(EntityID, Param, float)>
int SetNumberBody(lua_State* state, const char* name) {
    // Serves the frequency and weight setters. The number is required here, unlike the ease-out of
    // a deactivation, and one that is not finite answers false before the native function sees it.
    uint64_t entity = 0;
    Key key{};
    float value = 0.0f;
    if (!Arguments(state, name, 3, 3).Read(entity).Read(key).Read(value).Ok()) return kRaise;
    if (!std::isfinite(value)) return PushBool(state, false);
    return PushBool(state, Native(entity, key, value));
}

// The number given comes back unchanged when the read fails.
template <typename Key, typename Param, bool (*Native)(EntityID, Param, float, float&)>
int GetNumberBody(lua_State* state, const char* name) {
    // Gives the script two results, first whether the read worked and then the number. A call with
    // the fallback 0.5 answers false and 0.5 when the native read fails, or true and the value
    // read when it succeeds, so a script can use the second result without testing the first.
    uint64_t entity = 0;
    Key key{};
    float fallback = 0.0f;
    if (!Arguments(state, name, 3, 3).Read(entity).Read(key).Read(fallback).Ok()) return kRaise;
    float value = fallback;
    const bool found = Native(entity, key, fallback, value);
    PushBool(state, found);
    // The fallback is chosen again here, so anything the native function wrote to value before
    // failing does not reach the script.
    LuaTraits<float>::ToLuaObject(state, found ? value : fallback);
    // One value from each push above: the flag below, the number on top.
    return 2;
}

using Name = const tov::utf8string&;

int SetSequenceFrequencyById(lua_State* s) {
    return SetNumberBody<uint32_t, uint32_t, &tab::SetSequenceFrequencyById>(
        s, "tukAnimationBindings::SetSequenceFrequencyById");
}
int GetSequenceFrequencyById(lua_State* s) {
    return GetNumberBody<uint32_t, uint32_t, &tab::GetSequenceFrequencyById>(
        s, "tukAnimationBindings::GetSequenceFrequencyById");
}
// Name stands for the const reference in the native signatures, while the argument itself is held
// in a tov::utf8string.
int SetSequenceFrequency(lua_State* s) {
    return SetNumberBody<tov::utf8string, Name, &tab::SetSequenceFrequency>(
        s, "tukAnimationBindings::SetSequenceFrequency");
}
int GetSequenceFrequency(lua_State* s) {
    return GetNumberBody<tov::utf8string, Name, &tab::GetSequenceFrequency>(
        s, "tukAnimationBindings::GetSequenceFrequency");
}
// Durations can be read but not set: the function table has no setter for them. The third argument
// is the fallback, as for the frequency and the weight.
int GetSequenceDurationById(lua_State* s) {
    return GetNumberBody<uint32_t, uint32_t, &tab::GetSequenceDurationById>(
        s, "tukAnimationBindings::GetSequenceDurationById");
}
int GetSequenceDuration(lua_State* s) {
    return GetNumberBody<tov::utf8string, Name, &tab::GetSequenceDuration>(
        s, "tukAnimationBindings::GetSequenceDuration");
}
int SetSequenceWeightById(lua_State* s) {
    return SetNumberBody<uint32_t, uint32_t, &tab::SetSequenceWeightById>(
        s, "tukAnimationBindings::SetSequenceWeightById");
}
int GetSequenceWeightById(lua_State* s) {
    return GetNumberBody<uint32_t, uint32_t, &tab::GetSequenceWeightById>(
        s, "tukAnimationBindings::GetSequenceWeightById");
}
int SetSequenceWeight(lua_State* s) {
    return SetNumberBody<tov::utf8string, Name, &tab::SetSequenceWeight>(
        s, "tukAnimationBindings::SetSequenceWeight");
}
int GetSequenceWeight(lua_State* s) {
    return GetNumberBody<tov::utf8string, Name, &tab::GetSequenceWeight>(
        s, "tukAnimationBindings::GetSequenceWeight");
}

// ---- Variables.

int InvalidSequence(lua_State* state) {
    // A variable's function accepts no arguments and pushes the value. kInvalidSequence and
    // kSequenceNone both push tun::kNoSequence, so scripts may compare an id with either.
    if (!bapiLua::CheckArgumentCount(state, "tukAnimationBindings::kInvalidSequence", 0, 0)) return kRaise;
    return PushId(state, tun::kNoSequence);
}
int SequenceDataFreq(lua_State* state) {
    if (!bapiLua::CheckArgumentCount(state, "tukAnimationBindings::kSequenceDataFreq", 0, 0)) return kRaise;
    // This is the same -1 that an activation uses when the frequency is left out, so a script can
    // pass it explicitly to reach the settings after it.
    return LuaTraits<float>::ToLuaObject(state, kSequenceDataFrequency);
}
int SequenceNone(lua_State* state) {
    if (!bapiLua::CheckArgumentCount(state, "tukAnimationBindings::kSequenceNone", 0, 0)) return kRaise;
    return PushId(state, tun::kNoSequence);
}

// The names scripts see, each tied to its body. A new body must be wrapped in Raising, or its -1
// would reach Lua as a result count. New rows belong above the null pair, which marks the end
// because the table is passed without a length.
const bapiLua::ModuleFunction kFunctions[] = {
    {"GetAnimationNameFromId", &Raising<&GetAnimationNameFromId>},
    {"GetAnimationIdFromName", &Raising<&GetAnimationIdFromName>},
    {"GetCurrentAnimationName", &Raising<&GetCurrentAnimationName>},
    {"GetCurrentAnimationId", &Raising<&GetCurrentAnimationId>},
    {"GetNextAnimationName", &Raising<&GetNextAnimationName>},
    {"GetNextAnimationId", &Raising<&GetNextAnimationId>},
    {"GetTargetAnimationName", &Raising<&GetTargetAnimationName>},
    {"GetTargetAnimationId", &Raising<&GetTargetAnimationId>},
    {"GetTransitionState", &Raising<&GetTransitionState>},
    {"SetTargetAnimationByName", &Raising<&SetTargetAnimationByName>},
    {"SetTargetAnimationById", &Raising<&SetTargetAnimationById>},
    {"ActivateLayeredSequenceById", &Raising<&ActivateLayeredSequenceById>},
    {"ActivateLayeredSequence", &Raising<&ActivateLayeredSequence>},
    {"DeactivateLayeredSequenceById", &Raising<&DeactivateLayeredSequenceById>},
    {"DeactivateLayeredSequence", &Raising<&DeactivateLayeredSequence>},
    {"DeactivateAllLayeredSequences", &Raising<&DeactivateAllLayeredSequences>},
    {"ListenForTextKeyEvents", &Raising<&ListenForTextKeyEvents>},
    {"ClearRegisteredTextKeys", &Raising<&ClearRegisteredTextKeys>},
    {"SetSequenceFrequencyById", &Raising<&SetSequenceFrequencyById>},
    {"GetSequenceFrequencyById", &Raising<&GetSequenceFrequencyById>},
    {"SetSequenceFrequency", &Raising<&SetSequenceFrequency>},
    {"GetSequenceFrequency", &Raising<&GetSequenceFrequency>},
    {"GetSequenceDurationById", &Raising<&GetSequenceDurationById>},
    {"GetSequenceDuration", &Raising<&GetSequenceDuration>},
    {"SetSequenceWeightById", &Raising<&SetSequenceWeightById>},
    {"GetSequenceWeightById", &Raising<&GetSequenceWeightById>},
    {"SetSequenceWeight", &Raising<&SetSequenceWeight>},
    {"GetSequenceWeight", &Raising<&GetSequenceWeight>},
    {"GetActiveSequences", &Raising<&GetActiveSequences>},
    {"IsPaused", &Raising<&IsPaused>},
    {"SetPaused", &Raising<&SetPaused>},
    {nullptr, nullptr},
};

// Passed together with its length, so unlike the function table it needs no closing null row; one
// added here would be counted as a variable.
const bapiLua::ModuleVariable kVariables[] = {
    {"kInvalidSequence", &Raising<&InvalidSequence>, nullptr},
    {"kSequenceDataFreq", &Raising<&SequenceDataFreq>, nullptr},
    {"kSequenceNone", &Raising<&SequenceNone>, nullptr},
};

// The actor's transition states.
const struct {
    // Becomes a field of the module table under exactly this name.
    const char* name;
    // Already a lua_Number, so it is pushed without conversion.
    lua_Number value;
} kConstants[] = {
    {"NoTransition", 0},
    {"Blending", 1},
    {"Morphing", 2},
    {"CrossFading", 3},
};

}  // namespace

// Lua's loader looks for a C function called luaopen_ plus the module's name, hence the C linkage
// and the fixed spelling. It fills the module table, adds the constants and answers the table as
// its one result.
extern "C" int luaopen_tukAnimation(lua_State* state) {
    const int top = lua_gettop(state);
    bapiLua::OpenModuleTable(state, "tukAnimation", kFunctions, kVariables,
                             static_cast<int>(std::size(kVariables)));
    // The module table is expected on top at this point. Its absolute position is kept because
    // pushing a constant would shift a relative one.
    const int table = lua_gettop(state);
    for (const auto& constant : kConstants) {
        lua_pushnumber(state, constant.value);
        // Pops the number it stores, so the stack is level again for the next constant.
        lua_setfield(state, table, constant.name);
    }
    // Drops whatever opening the module left above the caller's values. The table is then fetched
    // again through its global name, so this relies on OpenModuleTable having stored it there.
    lua_settop(state, top);
    lua_getglobal(state, "tukAnimation");
    return 1;
}
