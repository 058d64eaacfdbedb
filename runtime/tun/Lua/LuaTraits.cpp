// The argument readers and result writers of the script bindings, and the
// module-table helpers.
#include "runtime/tun/Lua/LuaTraits.h"

#include <cmath>
#include <lua.hpp>

#include "runtime/tun/Lua/DataStreamModule.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "tov/Assets/AssetID.h"
#include "tov/Math/Color.h"
#include "tov/Math/ID128.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/utf8string.h"

namespace bapiLua {

namespace {

// The type name is worked out before the message is pushed, so a negative index still names the
// offending value. The index is printed as given, which is why messages can speak of arg -1.
void PushTypeError(lua_State* state, const char* trait, int index, const char* expected) {
    lua_pushfstring(state, "Type error in %s (arg %d), expected '%s' got '%s'", trait, index,
                    expected, luaL_typename(state, index));
}

// Nil gives 0, but an argument left out altogether has type LUA_TNONE rather than nil and ends in
// the type error. Booleans are refused too. On failure out keeps its earlier value.
template <typename T>
bool ReadIntegerArgument(lua_State* state, int index, const char* trait, const char* expected,
                         T& out) {
    if (lua_isnil(state, index)) {
        out = 0;
        return true;
    }
    int64_t value = 0;
    const int type = lua_type(state, index);
    if ((type == LUA_TNUMBER || type == LUA_TSTRING) &&
        tun::ToTruncatedInteger(state, index, value)) {
        // Only the low bits: 300 read as a byte is 44.
        out = static_cast<T>(static_cast<uint64_t>(value));
        return true;
    }
    PushTypeError(state, trait, index, expected);
    return false;
}

bool ReadFloatArgument(lua_State* state, int index, const char* trait, const char* expected,
                       double& out) {
    if (lua_isnil(state, index)) {
        out = 0.0;
        return true;
    }
    // A failed conversion returns 0 just as a real 0 does, so the flag, not the value, decides.
    // Numeric strings such as "1.5" convert as well.
    int isNumber = 0;
    const double value = lua_tonumberx(state, index, &isNumber);
    if (!isNumber) {
        PushTypeError(state, trait, index, expected);
        return false;
    }
    out = value;
    return true;
}

constexpr const char* kFloat32Trait = "bapiLua::LuaTraits<float>::FromLuaObject";
constexpr const char* kPoint3Trait = "bapiLua::LuaTraits<class tov::Point3>::FromLuaObject";

// Elements 1..count of the table at index, each through the Float32 reader
// at -1 (so an element's error names arg -1).
bool ReadFloatTable(lua_State* state, int index, const char* trait, const char* expected,
                    float* out, int count) {
    if (!lua_istable(state, index)) {
        PushTypeError(state, trait, index, expected);
        return false;
    }
    // A relative index would shift with the first push: -1 would then name the element instead of
    // the table. The Matrix3 reader passes exactly -1.
    const int table = lua_absindex(state, index);
    for (int i = 0; i < count; ++i) {
        // The raw read ignores metamethods, so a table's __index cannot supply elements. A missing
        // element arrives as nil, which the Float32 reader turns into 0.
        lua_rawgeti(state, table, i + 1);
        // Reading {1, "x"} as a Point2 stops at the second element with "Type error in
        // bapiLua::LuaTraits<float>::FromLuaObject (arg -1), expected 'tov::Float32' got
        // 'string'". The element stays on the stack beneath that message, which is on top, where
        // lua_error takes it from.
        if (!LuaTraits<float>::FromLuaObject(state, -1, out[i])) return false;
        lua_pop(state, 1);
    }
    return true;
}

// Elements are stored from index 1, the numbering ReadFloatTable uses, so a pushed table can be
// read back. Each lua_rawseti pops its number, leaving the table on top for the next round and for
// the caller.
void PushFloatTable(lua_State* state, const float* values, int count) {
    lua_createtable(state, count, 0);
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(state, values[i]);
        lua_rawseti(state, -2, i + 1);
    }
}

// Scripts give their Point3 class as a global table; without one the table
// stays plain.
void SetPoint3Metatable(lua_State* state) {
    // Works on the table at the top of the stack. Both branches remove what lua_getglobal pushed,
    // so that table is on top again afterwards.
    if (lua_getglobal(state, "Point3") == LUA_TTABLE) {
        lua_setmetatable(state, -2);
    } else {
        lua_pop(state, 1);
    }
}

// Strings and numbers as text; false for anything else.
bool ReadTextOnly(lua_State* state, int index, const char* trait, const char* expected,
                  tov::utf8string& out) {
    const int type = lua_type(state, index);
    if (type == LUA_TSTRING) {
        // The length is taken from Lua rather than from a terminator, so zero bytes inside the
        // string do not cut the text passed on.
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        out.assign(text, length);
        return true;
    }
    // The text is pushed as a separate value and popped once it is stored in out, so the argument
    // stays a number. Calling lua_tolstring on it would turn the stack slot itself into a string.
    if (type == LUA_TNUMBER) {
        out = tun::PushNumberText(state, index);
        lua_pop(state, 1);
        return true;
    }
    PushTypeError(state, trait, index, expected);
    return false;
}

}  // namespace

// NativeName is joined to its neighbours as adjacent string literals, so it must be a literal and
// not a variable. It and Expected appear only in error messages; Type alone sets how many bits
// survive.
#define BAPILUA_INTEGER_TRAITS(Type, NativeName, Expected)                                     \
    bool LuaTraits<Type>::FromLuaObject(lua_State* state, int index, Type& out) {              \
        return ReadIntegerArgument(                                                            \
            state, index, "bapiLua::LuaTraits<" NativeName ">::FromLuaObject", Expected, out); \
    }                                                                                          \
    int LuaTraits<Type>::ToLuaObject(lua_State* state, Type value) {                           \
        lua_pushinteger(state, static_cast<lua_Integer>(value));                               \
        return 1;                                                                              \
    }

BAPILUA_INTEGER_TRAITS(int8_t, "char", "tov::SInt8")
BAPILUA_INTEGER_TRAITS(uint8_t, "unsigned char", "tov::UInt8")
BAPILUA_INTEGER_TRAITS(int16_t, "short", "tov::SInt16")
BAPILUA_INTEGER_TRAITS(uint16_t, "unsigned short", "tov::UInt16")
BAPILUA_INTEGER_TRAITS(int32_t, "int", "tov::SInt32")
BAPILUA_INTEGER_TRAITS(uint32_t, "unsigned int", "tov::UInt32")
BAPILUA_INTEGER_TRAITS(int64_t, "__int64", "tov::SInt64")
BAPILUA_INTEGER_TRAITS(uint64_t, "unsigned __int64", "tov::UInt64")

#undef BAPILUA_INTEGER_TRAITS

bool LuaTraits<float>::FromLuaObject(lua_State* state, int index, float& out) {
    // The value goes through a local double, so out is written only on success, and then rounded
    // to float precision: 0.1 comes back to a script as roughly 0.10000000149.
    double value = 0.0;
    if (!ReadFloatArgument(state, index, kFloat32Trait, "tov::Float32", value)) return false;
    out = static_cast<float>(value);
    return true;
}

int LuaTraits<float>::ToLuaObject(lua_State* state, float value) {
    lua_pushnumber(state, value);
    return 1;
}

bool LuaTraits<double>::FromLuaObject(lua_State* state, int index, double& out) {
    return ReadFloatArgument(state, index, "bapiLua::LuaTraits<double>::FromLuaObject",
                             "tov::Float64", out);
}

int LuaTraits<double>::ToLuaObject(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}

bool LuaTraits<bool>::FromLuaObject(lua_State* state, int index, bool& out) {
    switch (lua_type(state, index)) {
        case LUA_TBOOLEAN:
            out = lua_toboolean(state, index) != 0;
            return true;
        case LUA_TNIL:
            out = false;
            return true;
        case LUA_TNUMBER:
        case LUA_TSTRING: {
            // lua_isinteger holds only for numbers stored as integers. The float 3.0 and the
            // string "3" fall through to the conversion below, where both count as whole and give
            // true.
            if (lua_isinteger(state, index)) {
                out = lua_tointeger(state, index) != 0;
                return true;
            }
            // A string that is no number, such as "yes", leaves the flag 0 and is refused. NaN is
            // refused as well, since it never equals its own truncation.
            int isNumber = 0;
            const double value = lua_tonumberx(state, index, &isNumber);
            // Only whole numbers are truth values: 0.5 is refused.
            if (isNumber && value == std::trunc(value)) {
                out = value != 0.0;
                return true;
            }
            break;
        }
        default:
            break;
    }
    PushTypeError(state, "bapiLua::LuaTraits<bool>::FromLuaObject", index, "tov::Bool");
    return false;
}

int LuaTraits<bool>::ToLuaObject(lua_State* state, bool value) {
    lua_pushboolean(state, value ? 1 : 0);
    return 1;
}

// Nil is handled here because ReadTextOnly refuses it; the readers that call ReadTextOnly directly
// therefore reject nil.
bool LuaTraits<tov::utf8string>::FromLuaObject(lua_State* state, int index, tov::utf8string& out) {
    if (lua_isnil(state, index)) {
        out.clear();
        return true;
    }
    return ReadTextOnly(state, index, "bapiLua::LuaTraits<class tov::utf8string>::FromLuaObject",
                        "tov::utf8string", out);
}

int LuaTraits<tov::utf8string>::ToLuaObject(lua_State* state, const tov::utf8string& value) {
    lua_pushlstring(state, value.data(), value.size());
    return 1;
}

bool LuaTraits<const char*>::FromLuaObject(lua_State* state, int index, const char*& out) {
    switch (lua_type(state, index)) {
        case LUA_TNIL:
            out = nullptr;
            return true;
        case LUA_TSTRING:
            // The pointer leads into Lua's own string and nothing is copied. A binding that needs
            // the text after its arguments are gone must copy it first.
            out = lua_tostring(state, index);
            return true;
        case LUA_TNUMBER: {
            // The text takes the number's place, so it lives as long as the
            // argument does.
            const int slot = lua_absindex(state, index);
            // The push moves the top of the stack, which is why the slot was made absolute
            // beforehand. lua_replace pops the text into that slot, so the stack height ends
            // unchanged.
            tun::PushNumberText(state, slot);
            lua_replace(state, slot);
            out = lua_tostring(state, slot);
            return true;
        }
        default:
            PushTypeError(state, "bapiLua::LuaTraits<char *>::FromLuaObject", index, "tov::Char*");
            return false;
    }
}

int LuaTraits<const char*>::ToLuaObject(lua_State* state, const char* value) {
    // A null pointer handed to lua_pushstring would push nil, so it is swapped for the empty text.
    // Null therefore does not survive a round trip: nil reads as null, but null is written as "".
    lua_pushstring(state, value != nullptr ? value : "");
    return 1;
}

bool LuaTraits<tov::DataStream*>::FromLuaObject(lua_State* state, int index,
                                                tov::DataStream*& out) {
    if (lua_isnil(state, index)) {
        out = nullptr;
        return true;
    }
    tov::DataStream** slot = tun::TestDataStream(state, index);
    if (slot == nullptr) {
        tun::PushDataStreamArgumentError(state, index);
        return false;
    }
    // A plain pointer is handed out and no reference is taken here. It is good only while
    // something else, such as the userdata on the stack, keeps the stream alive. Callers must also
    // expect null, which nil gives.
    out = *slot;
    return true;
}

int LuaTraits<tov::DataStream*>::ToLuaObject(lua_State* state, tov::DataStream* value) {
    tun::PushDataStream(state, value);
    return 1;
}

// Nil is refused here, unlike in the scalar readers, because ReadFloatTable insists on a table. A
// short table is accepted: {1} reads as (1, 0). The local array keeps out untouched when an
// element fails.
bool LuaTraits<tov::Point2>::FromLuaObject(lua_State* state, int index, tov::Point2& out) {
    float values[2] = {};
    if (!ReadFloatTable(state, index, "bapiLua::LuaTraits<class tov::Point2>::FromLuaObject",
                        "tov::Point2", values, 2)) {
        return false;
    }
    out = {values[0], values[1]};
    return true;
}

int LuaTraits<tov::Point2>::ToLuaObject(lua_State* state, const tov::Point2& value) {
    const float values[2] = {value.x, value.y};
    PushFloatTable(state, values, 2);
    return 1;
}

bool LuaTraits<tov::Point3>::FromLuaObject(lua_State* state, int index, tov::Point3& out) {
    float values[3] = {};
    if (!ReadFloatTable(state, index, kPoint3Trait, "tov::Point3", values, 3)) return false;
    out = {values[0], values[1], values[2]};
    return true;
}

int LuaTraits<tov::Point3>::ToLuaObject(lua_State* state, const tov::Point3& value) {
    const float values[3] = {value.x, value.y, value.z};
    PushFloatTable(state, values, 3);
    // Must come after the table is filled and on top, since the helper attaches the metatable to
    // whatever lies there.
    SetPoint3Metatable(state);
    return 1;
}

// Elements are taken by position, red first. A table with named fields such as {r=1, g=1, b=1} has
// nothing at 1 to 3 and reads as (0, 0, 0).
bool LuaTraits<tov::Color>::FromLuaObject(lua_State* state, int index, tov::Color& out) {
    float values[3] = {};
    if (!ReadFloatTable(state, index, "bapiLua::LuaTraits<class tov::Color>::FromLuaObject",
                        "tov::Color", values, 3)) {
        return false;
    }
    out = {values[0], values[1], values[2]};
    return true;
}

int LuaTraits<tov::Color>::ToLuaObject(lua_State* state, const tov::Color& value) {
    const float values[3] = {value.r, value.g, value.b};
    PushFloatTable(state, values, 3);
    return 1;
}

// Alpha has no default of its own: {1, 1, 1} reads with alpha 0, not 1.
bool LuaTraits<tov::ColorA>::FromLuaObject(lua_State* state, int index, tov::ColorA& out) {
    float values[4] = {};
    if (!ReadFloatTable(state, index, "bapiLua::LuaTraits<class tov::ColorA>::FromLuaObject",
                        "tov::ColorA", values, 4)) {
        return false;
    }
    out = {values[0], values[1], values[2], values[3]};
    return true;
}

int LuaTraits<tov::ColorA>::ToLuaObject(lua_State* state, const tov::ColorA& value) {
    const float values[4] = {value.r, value.g, value.b, value.a};
    PushFloatTable(state, values, 4);
    return 1;
}

bool LuaTraits<tov::Matrix3>::FromLuaObject(lua_State* state, int index, tov::Matrix3& out) {
    if (!lua_istable(state, index)) {
        PushTypeError(state, "bapiLua::LuaTraits<class tov::Matrix3>::FromLuaObject", index,
                      "tov::Matrix3");
        return false;
    }
    const int table = lua_absindex(state, index);
    for (int row = 0; row < 3; ++row) {
        lua_rawgeti(state, table, row + 1);
        tov::Point3 values;
        // A missing row is nil and so an error, while a missing number inside a row reads as 0.
        // The message then names the Point3 reader and arg -1 rather than Matrix3.
        if (!LuaTraits<tov::Point3>::FromLuaObject(state, -1, values)) return false;
        lua_pop(state, 1);
        // Rows go straight into out as they are read. If the second row fails, the first has
        // already been overwritten, so out is complete only when the answer is true.
        out.m[row][0] = values.x;
        out.m[row][1] = values.y;
        out.m[row][2] = values.z;
    }
    return true;
}

int LuaTraits<tov::Matrix3>::ToLuaObject(lua_State* state, const tov::Matrix3& value) {
    lua_createtable(state, 3, 0);
    for (int row = 0; row < 3; ++row) {
        // Using the Point3 writer gives each row the scripts' Point3 metatable when there is one,
        // so a row behaves like any other pushed Point3.
        LuaTraits<tov::Point3>::ToLuaObject(state,
                                            {value.m[row][0], value.m[row][1], value.m[row][2]});
        lua_rawseti(state, -2, row + 1);
    }
    return 1;
}

bool LuaTraits<tov::utf8char_t>::FromLuaObject(lua_State* state, int index, tov::utf8char_t& out) {
    tov::utf8string text;
    if (!ReadTextOnly(state, index, "bapiLua::LuaTraits<struct tov::utf8char_t>::FromLuaObject",
                      "tov::utf8char_t", text)) {
        return false;
    }
    out = tov::utf8char_t(text.c_str());
    return true;
}

bool LuaTraits<tov::AssetID>::FromLuaObject(lua_State* state, int index, tov::AssetID& out) {
    tov::utf8string text;
    if (!ReadTextOnly(state, index, "bapiLua::LuaTraits<class tov::AssetID>::FromLuaObject",
                      "tov::AssetID", text)) {
        return false;
    }
    out = tov::AssetID(text, 0, 0);
    return true;
}

bool LuaTraits<tov::ID128>::FromLuaObject(lua_State* state, int index, tov::ID128& out) {
    tov::utf8string text;
    if (!ReadTextOnly(state, index, "bapiLua::LuaTraits<class tov::ID128>::FromLuaObject",
                      "tov::ID128", text)) {
        return false;
    }
    // Parsing into a local keeps out unchanged when the text is malformed. Numbers get this far as
    // text too, and stand or fall by the parser.
    tov::ID128 id;
    if (!id.FromGUIDString(text)) {
        // The type was acceptable and the content was not, so this message quotes the text instead
        // of a type name. lua_pushfstring copies it, so the local string may go afterwards.
        lua_pushfstring(state, "Bad tov::ID128 format '%s'.", text.c_str());
        return false;
    }
    out = id;
    return true;
}

int LuaTraits<tov::ID128>::ToLuaObject(lua_State* state, const tov::ID128& value) {
    const tov::utf8string text = value.ToString();
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

//===-- The calling convention ------------------------------------------===//

bool CheckArgumentCount(lua_State* state, const char* function, int minimum, int maximum) {
    // Counts everything on the stack, so a binding must call this before pushing values of its
    // own. An explicit nil counts: f(1, nil) has two arguments.
    const int count = lua_gettop(state);
    if (count >= minimum && count <= maximum) return true;
    lua_pushfstring(state, "Error in %s expected %d..%d args, got %d", function, minimum, maximum,
                    count);
    return false;
}

void PushArgumentTypeError(lua_State* state, const char* function, int argument,
                           const char* expected) {
    // Unlike PushTypeError, this goes through GetTypeName, so a wrapped object is reported by its
    // native type instead of plain "userdata".
    lua_pushfstring(state, "Error in %s (arg %d), expected '%s' got '%s'", function, argument,
                    expected, GetTypeName(state, argument));
}

// lua_isnumber also accepts numeric strings, so "12" passes. An argument left out is neither a
// number nor nil and gives false.
bool IsNumberOrNil(lua_State* state, int index) {
    return lua_isnumber(state, index) || lua_isnil(state, index);
}

namespace {

// The metafield that names the native type a userdata wraps; such a
// userdata's block starts with the pointer to the native object.
constexpr const char* kNativeTypeField = ".type";

}  // namespace

// Plain Lua values keep Lua's own names, an absent argument being "no value". Light userdata skip
// the metafield look-up, because they all share one metatable that cannot describe a single
// pointer.
const char* GetTypeName(lua_State* state, int index) {
    const int type = lua_type(state, index);
    if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA) return lua_typename(state, type);
    if (type == LUA_TUSERDATA && luaL_getmetafield(state, index, kNativeTypeField) == LUA_TSTRING) {
        // The metatable holds the text, so it outlives the pop.
        const char* name = lua_tostring(state, -1);
        lua_pop(state, 1);
        return name;
    }
    return "userdata (unknown type)";
}

//===-- Module tables ---------------------------------------------------===//

namespace {

int SwigType(lua_State* state) {
    lua_pushstring(state, GetTypeName(state, 1));
    return 1;
}

// Yields the address that identifies an object. A userdata with the type metafield gives the
// pointer stored at the start of its block; other userdata give their block address, and light
// userdata the pointer they carry. Two separate wrappers around one native object thus compare
// equal.
const void* WrappedObject(lua_State* state, int index) {
    void* block = lua_touserdata(state, index);
    if (lua_type(state, index) == LUA_TUSERDATA &&
        luaL_getmetafield(state, index, kNativeTypeField) != LUA_TNIL) {
        lua_pop(state, 1);
        return *static_cast<void**>(block);
    }
    return block;
}

int SwigEquals(lua_State* state) {
    // Returning no results means the script sees nil, not false, when either argument is no
    // userdata.
    if (!lua_isuserdata(state, 1) || !lua_isuserdata(state, 2)) return 0;
    lua_pushboolean(state, WrappedObject(state, 1) == WrappedObject(state, 2));
    return 1;
}

// __index of a module table (upvalue: its ".get" table): a variable's getter,
// called without arguments.
int ModuleIndex(lua_State* state) {
    // Lua calls this only for keys absent from the module table, so functions stored there
    // directly never pass through it. A name without a getter returns the nil that the look-up
    // left on top.
    lua_pushvalue(state, 2);
    if (lua_rawget(state, lua_upvalueindex(1)) != LUA_TFUNCTION) return 1;
    lua_call(state, 0, 1);
    return 1;
}

// __newindex (upvalue: the ".set" table): a variable's setter with the value;
// any other key is stored in the table itself.
int ModuleNewIndex(lua_State* state) {
    // The key is copied because lua_rawget replaces it with the result, and the original is still
    // needed for a plain store.
    lua_pushvalue(state, 2);
    if (lua_rawget(state, lua_upvalueindex(1)) != LUA_TFUNCTION) {
        lua_pop(state, 1);
        // With the failed look-up popped, the stack is again table, key, value, as lua_rawset
        // expects. The raw store keeps this handler from calling itself. The key then exists in
        // the table, so later writes to it bypass the handler.
        lua_rawset(state, 1);
        return 0;
    }
    lua_pushvalue(state, 3);
    lua_call(state, 1, 0);
    return 0;
}

// Stands in as the setter of read-only variables. lua_error does not return, and no local here
// needs a destructor.
int ImmutableSetter(lua_State* state) {
    lua_pushstring(state, "This variable is immutable");
    return lua_error(state);
}

}  // namespace

void OpenModuleTable(lua_State* state, const char* name, const ModuleFunction* functions,
                     const ModuleVariable* variables, int variableCount) {
    // An existing global table is kept, so opening a module twice, or after scripts have made the
    // table, adds to it instead of replacing it.
    if (lua_getglobal(state, name) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, name);
    }
    const int table = lua_gettop(state);
    // lua_getmetatable pushes nothing when there is none. A metatable that is already there is
    // used as it stands, so it must carry ".get" and ".set" tables like those built below.
    if (!lua_getmetatable(state, table)) {
        lua_newtable(state);
        lua_newtable(state);
        // Two references to the same table are needed: lua_setfield pops one to store it under
        // ".get", and the closure takes the other as its upvalue. Getters added later through
        // ".get" are therefore visible to ModuleIndex at once. The ".set" table is shared with
        // ModuleNewIndex in the same way.
        lua_pushvalue(state, -1);
        lua_setfield(state, -3, ".get");
        lua_pushcclosure(state, &ModuleIndex, 1);
        lua_setfield(state, -2, "__index");
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfield(state, -3, ".set");
        lua_pushcclosure(state, &ModuleNewIndex, 1);
        lua_setfield(state, -2, "__newindex");
        // lua_setmetatable pops its argument, so a copy is attached. Both paths then reach the
        // next step with the metatable on top.
        lua_pushvalue(state, -1);
        lua_setmetatable(state, table);
    }
    const int metatable = lua_gettop(state);
    // A null list is allowed and adds nothing; otherwise the entry with the null name ends it.
    for (const ModuleFunction* entry = functions; entry != nullptr && entry->name != nullptr;
         ++entry) {
        lua_pushcfunction(state, entry->function);
        lua_setfield(state, table, entry->name);
    }
    lua_getfield(state, metatable, ".get");
    lua_getfield(state, metatable, ".set");
    for (int i = 0; i < variableCount; ++i) {
        // With the function on top, ".set" is at -2 and ".get" at -3. Each lua_setfield pops the
        // function, so these offsets hold on every pass.
        lua_pushcfunction(state, variables[i].getter);
        lua_setfield(state, -3, variables[i].name);
        // Read-only variables need a setter entry as well. Without one, ModuleNewIndex would store
        // the value in the module table, and reads would then find that value instead of calling
        // the getter.
        lua_pushcfunction(state,
                          variables[i].setter != nullptr ? variables[i].setter : &ImmutableSetter);
        lua_setfield(state, -2, variables[i].name);
    }
    // Drops the metatable and its two tables, leaving the module table on top as the result. The
    // two globals set next pop what they push, so it stays there.
    lua_settop(state, table);
    lua_pushcfunction(state, &SwigType);
    lua_setglobal(state, "swig_type");
    lua_pushcfunction(state, &SwigEquals);
    lua_setglobal(state, "swig_equals");
}

}  // namespace bapiLua
