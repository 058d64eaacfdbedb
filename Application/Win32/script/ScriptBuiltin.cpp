// The trampoline of every built-in: count, strict checks, readers, body,
// result; errors raised once the call's native values are gone.
#include "Application/Win32/script/ScriptBuiltin.h"

#include <lua.hpp>

#include <cmath>

#include "Application/Win32/script/ScriptWorld.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "tov/Math/Color.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"

namespace {

using bapiLua::LuaTraits;

// Positions count from 0: with minArgs 1 and maxArgs 3, position 0 is required and 1 and 2 are
// optional.
bool IsOptional(const TQBuiltinSpec& spec, int position) {
    return position >= spec.minArgs;
}

// Fills the scalar, text and stream fields without looking at the kind, so a body finds its
// default in whichever of them it reads: 2.5 gives true, 2 and 2.5. A missing default text becomes
// "" in text but stays null in rawText, so a body reading rawText can tell the two apart. The
// vector is left as it was.
void SetDefault(const TQArgSpec& arg, TQScriptValue& value) {
    value.boolean = arg.defaultNumber != 0.0;
    value.integer = static_cast<int64_t>(arg.defaultNumber);
    value.number = arg.defaultNumber;
    value.text = arg.defaultText != nullptr ? arg.defaultText : "";
    value.rawText = arg.defaultText;
    value.stream = nullptr;
}

// The wrapper's own tests, made before any reader runs.
bool CheckStrict(lua_State* state, const TQBuiltinSpec& spec, int count) {
    // Relies on RunBuiltin having already refused a count above maxArgs, which keeps args[i]
    // within the row's declared arguments. Lua's stack starts at 1, hence the separate index.
    for (int i = 0; i < count; ++i) {
        const int index = i + 1;
        const TQArgKind kind = spec.args[i].kind;
        const char* expected = nullptr;
        if (kind == TQArgKind::kStrictBool && lua_type(state, index) != LUA_TBOOLEAN) {
            expected = "bool";
        } else if (kind == TQArgKind::kStrictInt && !lua_isnumber(state, index)) {
            // lua_isnumber also accepts a string that converts to a number, so "12" passes this
            // test while "abc" or a boolean does not.
            expected = "int";
        }
        if (expected == nullptr) continue;
        lua_pushfstring(state, "Error in %s%s (arg %d), expected '%s' got '%s'",
                        kBuiltinQualifier, spec.name, index, expected,
                        bapiLua::GetTypeName(state, index));
        return false;
    }
    return true;
}

// Reading goes through the exact native type before widening, so the signedness of T is kept: a
// uint32_t of 4294967295 stays positive in the 64-bit field, and an int32_t of -1 stays -1.
template <typename T>
bool ReadInteger(lua_State* state, int index, TQScriptValue& value) {
    T native{};
    if (!LuaTraits<T>::FromLuaObject(state, index, native)) return false;
    value.integer = static_cast<int64_t>(native);
    return true;
}

// A script's number is outside input: one that is not finite as a 32-bit
// float (NaN, an infinity, beyond the float range) enters as 0, so no body
// ever sees one.
float FiniteFloat(double number) {
    // The test has to follow the narrowing: 1e39 is finite as a double but beyond the float range.
    const float value = static_cast<float>(number);
    return std::isfinite(value) ? value : 0.0f;
}

// Member pointers let points and colours share one reader: a colour's r, g and b land in vector[0]
// to vector[2]. A null z marks a two-part type, whose third slot is set to 0.
template <typename T>
bool ReadVector(lua_State* state, int index, TQScriptValue& value, float T::*x, float T::*y,
                float T::*z) {
    T native{};
    if (!LuaTraits<T>::FromLuaObject(state, index, native)) return false;
    value.vector[0] = FiniteFloat(native.*x);
    value.vector[1] = FiniteFloat(native.*y);
    value.vector[2] = z != nullptr ? FiniteFloat(native.*z) : 0.0f;
    return true;
}

// Each kind fills only its own field of the value, so a body must read the one that matches its
// row. On false, whatever the reader left on top of the Lua stack becomes the error raised.
bool ReadArgument(lua_State* state, TQArgKind kind, int index, TQScriptValue& value) {
    switch (kind) {
        case TQArgKind::kBool:
            return LuaTraits<bool>::FromLuaObject(state, index, value.boolean);
        case TQArgKind::kStrictBool:
            // CheckStrict has already proved this is a real boolean, so lua_toboolean cannot turn
            // some other type into true here.
            value.boolean = lua_toboolean(state, index) != 0;
            return true;
        case TQArgKind::kStrictInt:
        case TQArgKind::kInt:
            return ReadInteger<int32_t>(state, index, value);
        case TQArgKind::kUInt:
            return ReadInteger<uint32_t>(state, index, value);
        case TQArgKind::kU16:
            return ReadInteger<uint16_t>(state, index, value);
        case TQArgKind::kU64:
        case TQArgKind::kEntity: {
            uint64_t native = 0;
            if (!LuaTraits<uint64_t>::FromLuaObject(state, index, native)) return false;
            // Values from 2^63 up become negative in the signed field, but the bits are kept;
            // casting back to uint64_t restores the number.
            value.integer = static_cast<int64_t>(native);
            return true;
        }
        case TQArgKind::kFloat: {
            float native = 0.0f;
            if (!LuaTraits<float>::FromLuaObject(state, index, native)) return false;
            value.number = FiniteFloat(native);
            return true;
        }
        case TQArgKind::kString:
            return LuaTraits<tov::utf8string>::FromLuaObject(state, index, value.text);
        case TQArgKind::kText:
            return LuaTraits<const char*>::FromLuaObject(state, index, value.rawText);
        case TQArgKind::kStream:
            return LuaTraits<tov::DataStream*>::FromLuaObject(state, index, value.stream);
        case TQArgKind::kPoint2:
            return ReadVector<tov::Point2>(state, index, value, &tov::Point2::x, &tov::Point2::y,
                                           nullptr);
        case TQArgKind::kPoint3:
            return ReadVector<tov::Point3>(state, index, value, &tov::Point3::x, &tov::Point3::y,
                                           &tov::Point3::z);
        case TQArgKind::kColor:
            return ReadVector<tov::Color>(state, index, value, &tov::Color::r, &tov::Color::g,
                                          &tov::Color::b);
    }
    return false;
}

// Returns how many values were pushed, which the trampoline passes on to Lua as the function's
// result count.
int PushResult(lua_State* state, TQResultKind kind, const TQScriptValue& result) {
    switch (kind) {
        case TQResultKind::kNone:
            return 0;
        case TQResultKind::kBool:
            lua_pushboolean(state, result.boolean ? 1 : 0);
            return 1;
        case TQResultKind::kInteger:
            lua_pushinteger(state, static_cast<lua_Integer>(result.integer));
            return 1;
        case TQResultKind::kNumber:
            lua_pushnumber(state, result.number);
            return 1;
        case TQResultKind::kString:
            return LuaTraits<tov::utf8string>::ToLuaObject(state, result.text);
        case TQResultKind::kPoint2:
            return LuaTraits<tov::Point2>::ToLuaObject(state,
                                                       {result.vector[0], result.vector[1]});
        case TQResultKind::kPoint3:
            return LuaTraits<tov::Point3>::ToLuaObject(
                state, {result.vector[0], result.vector[1], result.vector[2]});
    }
    return 0;
}

// Negative, so it cannot be confused with a result count, which starts at 0.
constexpr int kRaise = -1;

// Every native value of the call lives in this frame; kRaise leaves the
// message on the stack for the caller to raise once the frame is gone.
int RunBuiltin(lua_State* state, const TQBuiltinSpec& spec) {
    // An explicit nil counts as an argument: f(nil) gives 1, so that position goes to its reader
    // and does not get its default.
    const int count = lua_gettop(state);
    if (count < spec.minArgs || count > spec.maxArgs) {
        lua_pushfstring(state, "Error in %s%s expected %d..%d args, got %d", kBuiltinQualifier,
                        spec.name, static_cast<int>(spec.minArgs),
                        static_cast<int>(spec.maxArgs), count);
        return kRaise;
    }
    if (!CheckStrict(state, spec, count)) return kRaise;
    TQScriptCall call;
    call.count = count;
    // Needs call.count set first. It touches only positions from count upwards, while the loop
    // below fills those before it, so the two never overlap.
    TQApplyBuiltinDefaults(spec, call);
    for (int i = 0; i < count; ++i) {
        if (!ReadArgument(state, spec.args[i].kind, i + 1, call.args[i])) return kRaise;
    }
    spec.body(TQGetScriptWorld(), call);
    return PushResult(state, spec.result, call.result);
}

// lua_error does not return and, in a Lua built as C, jumps past C++ destructors. RunBuiltin
// therefore has to return first, which destroys the call and its strings; only the spec pointer
// and an int are left here.
int BuiltinTrampoline(lua_State* state) {
    const auto* spec = static_cast<const TQBuiltinSpec*>(lua_touserdata(state, lua_upvalueindex(1)));
    const int results = RunBuiltin(state, *spec);
    return results != kRaise ? results : lua_error(state);
}

}  // namespace

// With minArgs 1, maxArgs 3 and one argument passed, positions 1 and 2 get defaults. If count is
// below minArgs, the missing required positions are left untouched.
void TQApplyBuiltinDefaults(const TQBuiltinSpec& spec, TQScriptCall& call) {
    for (int i = call.count; i < spec.maxArgs && i < kMaxBuiltinArgs; ++i) {
        if (IsOptional(spec, i)) SetDefault(spec.args[i], call.args[i]);
    }
}

// Leaves one function on the stack for the caller to store. The light userdata is a bare address
// that Lua neither copies nor frees, so the spec must outlive every use of the closure. The
// const_cast only satisfies Lua's void* parameter; the trampoline reads the spec back as const.
void TQPushBuiltin(lua_State* state, const TQBuiltinSpec& spec) {
    lua_pushlightuserdata(state, const_cast<TQBuiltinSpec*>(&spec));
    lua_pushcclosure(state, &BuiltinTrampoline, 1);
}
