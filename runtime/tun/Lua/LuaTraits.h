// The conversions between Lua values and native values that every script
// binding uses, and the texts scripts see when they pass the wrong number or
// kind of arguments.
//
// A reader (FromLuaObject) stores the value at a stack index and answers
// true, leaving the stack as it was; or pushes its error message and answers
// false without raising it: the binding raises it with lua_error once its own
// locals are gone (Lua errors unwind with longjmp and run no destructors). A
// writer (ToLuaObject) pushes exactly one value and answers 1.
#pragma once

#include <cstdint>

struct lua_State;

namespace tov {
class DataStream;
struct AssetID;
struct Color;
struct ColorA;
struct ID128;
struct Matrix3;
struct Point2;
struct Point3;
class utf8char_t;
class utf8string;
}  // namespace tov

namespace bapiLua {

template <typename T>
struct LuaTraits;

#define BAPILUA_READER(Type) static bool FromLuaObject(lua_State* state, int index, Type& out)
#define BAPILUA_WRITER(Type) static int ToLuaObject(lua_State* state, Type value)

// Integers of every width: numeric values (numbers and numeric strings,
// floats truncated toward zero) and nil (0); only the low bits are kept.
template <>
struct LuaTraits<int8_t> {
    BAPILUA_READER(int8_t);
    BAPILUA_WRITER(int8_t);
};
template <>
struct LuaTraits<uint8_t> {
    BAPILUA_READER(uint8_t);
    BAPILUA_WRITER(uint8_t);
};
template <>
struct LuaTraits<int16_t> {
    BAPILUA_READER(int16_t);
    BAPILUA_WRITER(int16_t);
};
template <>
struct LuaTraits<uint16_t> {
    BAPILUA_READER(uint16_t);
    BAPILUA_WRITER(uint16_t);
};
template <>
struct LuaTraits<int32_t> {
    BAPILUA_READER(int32_t);
    BAPILUA_WRITER(int32_t);
};
template <>
struct LuaTraits<uint32_t> {
    BAPILUA_READER(uint32_t);
    BAPILUA_WRITER(uint32_t);
};
template <>
struct LuaTraits<int64_t> {
    BAPILUA_READER(int64_t);
    BAPILUA_WRITER(int64_t);
};
// Also entity ids: a UInt64 above the signed range reads back negative in Lua.
template <>
struct LuaTraits<uint64_t> {
    BAPILUA_READER(uint64_t);
    BAPILUA_WRITER(uint64_t);
};
template <>
struct LuaTraits<float> {
    BAPILUA_READER(float);
    BAPILUA_WRITER(float);
};
template <>
struct LuaTraits<double> {
    BAPILUA_READER(double);
    BAPILUA_WRITER(double);
};
// Booleans, integral numbers (true when not 0) and nil (false).
template <>
struct LuaTraits<bool> {
    BAPILUA_READER(bool);
    BAPILUA_WRITER(bool);
};
// Strings, numbers (their text) and nil (the empty text).
template <>
struct LuaTraits<tov::utf8string> {
    BAPILUA_READER(tov::utf8string);
    BAPILUA_WRITER(const tov::utf8string&);
};
// As the text, nil giving a null pointer; the characters stay valid while
// the value stays on the stack (a number is replaced there by its text).
template <>
struct LuaTraits<const char*> {
    BAPILUA_READER(const char*);
    BAPILUA_WRITER(const char*);
};
// Nil (a null pointer) or a data-stream userdata; the writer pushes a new
// userdata holding one more reference to the stream (null: no stream).
template <>
struct LuaTraits<tov::DataStream*> {
    BAPILUA_READER(tov::DataStream*);
    BAPILUA_WRITER(tov::DataStream*);
};
// Positional tables of Float32 elements; missing elements read as 0. A
// Point3 is pushed with the global Point3 as its metatable when that is a
// table; a Matrix3 is a table of three Point3 rows.
template <>
struct LuaTraits<tov::Point2> {
    BAPILUA_READER(tov::Point2);
    BAPILUA_WRITER(const tov::Point2&);
};
template <>
struct LuaTraits<tov::Point3> {
    BAPILUA_READER(tov::Point3);
    BAPILUA_WRITER(const tov::Point3&);
};
template <>
struct LuaTraits<tov::Color> {
    BAPILUA_READER(tov::Color);
    BAPILUA_WRITER(const tov::Color&);
};
template <>
struct LuaTraits<tov::ColorA> {
    BAPILUA_READER(tov::ColorA);
    BAPILUA_WRITER(const tov::ColorA&);
};
template <>
struct LuaTraits<tov::Matrix3> {
    BAPILUA_READER(tov::Matrix3);
    BAPILUA_WRITER(const tov::Matrix3&);
};
// Strings and numbers only: nil is refused.
template <>
struct LuaTraits<tov::utf8char_t> {
    BAPILUA_READER(tov::utf8char_t);
};
template <>
struct LuaTraits<tov::AssetID> {
    BAPILUA_READER(tov::AssetID);
};
// GUID-style text; the writer pushes the 32 upper-case digits.
template <>
struct LuaTraits<tov::ID128> {
    BAPILUA_READER(tov::ID128);
    BAPILUA_WRITER(const tov::ID128&);
};

#undef BAPILUA_READER
#undef BAPILUA_WRITER

// ---- The calling convention.

// False, with "Error in %s expected %d..%d args, got %d" pushed, when the
// argument count is outside [minimum, maximum].
bool CheckArgumentCount(lua_State* state, const char* function, int minimum, int maximum);
// Pushes "Error in %s (arg %d), expected '%s' got '%s'" for an optional
// argument of the wrong Lua type; expected is "double", "bool" or "char *".
void PushArgumentTypeError(lua_State* state, const char* function, int argument,
                           const char* expected);
// Overload selection.
bool IsNumberOrNil(lua_State* state, int index);
// The Lua type name, or for a userdata the native type it wraps
// ("userdata (unknown type)" when none).
const char* GetTypeName(lua_State* state, int index);

// ---- Module tables.

// A variable of a module table: reading calls the getter, writing the
// setter; a null setter makes the variable read-only.
struct ModuleVariable {
    const char* name;  // the key scripts use
    int (*getter)(lua_State*);
    int (*setter)(lua_State*);  // null: "This variable is immutable"
};

struct ModuleFunction {
    const char* name;  // null ends a list
    int (*function)(lua_State*);
};

// Leaves the global table `name` (made when missing) on the stack with the
// module metatable (".get" and ".set" tables), the functions and the
// variables; also sets the globals swig_type and swig_equals.
void OpenModuleTable(lua_State* state, const char* name, const ModuleFunction* functions,
                     const ModuleVariable* variables, int variableCount);

}  // namespace bapiLua
