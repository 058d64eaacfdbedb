// Argument readers and result writers of the script bindings, in a bare
// state: accepted values, the conversions, and every error text.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "runtime/tun/Lua/DataStreamModule.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "tov/Assets/AssetID.h"
#include "tov/Math/Color.h"
#include "tov/Math/ID128.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/utf8string.h"

namespace {

using bapiLua::LuaTraits;
using luatest::ErrorOf;
using luatest::Eval;

// Reads argument 1 with the trait and pushes it back with the same trait.
template <typename T>
int EchoValue(lua_State* state) {
    T value{};
    if (!LuaTraits<T>::FromLuaObject(state, 1, value)) return lua_error(state);
    return LuaTraits<T>::ToLuaObject(state, value);
}

// Reads argument 1 and describes it as text (readers without writers, and
// values whose native form matters).
template <typename T>
std::string Describe(const T& value);
template <>
std::string Describe(const tov::Point3& p) {
    char text[96];
    std::snprintf(text, sizeof(text), "%g,%g,%g", p.x, p.y, p.z);
    return text;
}
template <>
std::string Describe(const tov::Matrix3& m) {
    std::string text;
    for (const auto& row : m.m) text += Describe(tov::Point3{row[0], row[1], row[2]}) + ";";
    return text;
}
template <>
std::string Describe(const tov::utf8char_t& c) {
    return "[" + std::string(c.c_str()) + "]";
}
template <>
std::string Describe(const tov::AssetID& id) {
    return id.urn.c_str() + std::string("/") + std::to_string(id.flag) + "/" +
           std::to_string(id.value);
}
template <>
std::string Describe(const char* const& text) {
    return text == nullptr ? "<null>" : "'" + std::string(text) + "'";
}
template <>
std::string Describe(const tov::utf8string& text) {
    return "'" + std::string(text.c_str()) + "'";
}

template <typename T>
int DescribeValue(lua_State* state) {
    T value{};
    if (!LuaTraits<T>::FromLuaObject(state, 1, value)) return lua_error(state);
    const std::string text = Describe(value);
    lua_pushstring(state, text.c_str());
    return 1;
}

int ThreeArguments(lua_State* state) {
    if (!bapiLua::CheckArgumentCount(state, "BehaviorAPI::Three", 3, 3)) return lua_error(state);
    lua_pushstring(state, "called");
    return 1;
}

class LuaTraitsTest : public testing::Test {
protected:
    void SetUp() override {
        state = tun::CreateLuaState();
        ASSERT_NE(state, nullptr);
        tun::OpenDataStreamModule(state);
        Register("u8", &EchoValue<uint8_t>);
        Register("s8", &EchoValue<int8_t>);
        Register("s16", &EchoValue<int16_t>);
        Register("u16", &EchoValue<uint16_t>);
        Register("s32", &EchoValue<int32_t>);
        Register("u32", &EchoValue<uint32_t>);
        Register("s64", &EchoValue<int64_t>);
        Register("u64", &EchoValue<uint64_t>);
        Register("f32", &EchoValue<float>);
        Register("f64", &EchoValue<double>);
        Register("bool", &EchoValue<bool>);
        Register("str", &DescribeValue<tov::utf8string>);
        Register("cstr", &DescribeValue<const char*>);
        Register("p3", &DescribeValue<tov::Point3>);
        Register("p3out", &EchoValue<tov::Point3>);
        Register("m3", &DescribeValue<tov::Matrix3>);
        Register("m3out", &EchoValue<tov::Matrix3>);
        Register("ch", &DescribeValue<tov::utf8char_t>);
        Register("asset", &DescribeValue<tov::AssetID>);
        Register("id", &EchoValue<tov::ID128>);
        Register("stream", &EchoValue<tov::DataStream*>);
        Register("three", &ThreeArguments);
    }
    void TearDown() override {
        if (state != nullptr) lua_close(state);
    }
    void Register(const char* name, lua_CFunction function) {
        lua_pushcfunction(state, function);
        lua_setglobal(state, name);
    }

    lua_State* state = nullptr;
};

struct Case {
    const char* code;
    const char* expected;  // the result, or the error text
};

TEST_F(LuaTraitsTest, ReadersConvertWhatTheyAccept) {
    const Case cases[] = {
        {"return u8(300)", "44"},
        {"return u8(-1)", "255"},
        {"return u8(2.9)", "2"},
        {"return s32(-2.9)", "-2"},
        {"return u8('7')", "7"},
        {"return u8(nil)", "0"},
        {"return s8(200)", "-56"},
        {"return s16(-32768)", "-32768"},
        {"return u16(-1)", "65535"},
        {"return u32(-1)", "4294967295"},
        {"return s32(4294967297)", "1"},
        // 64 bits survive both ways: an entity id keeps its top bit.
        {"return u64(0xF000000000000001) == 0xF000000000000001", "true"},
        {"return u64(-1)", "-1"},
        {"return s64('9223372036854775807')", "9223372036854775807"},
        {"return f32(0.5)", "0.5"},
        {"return f32('1.25')", "1.25"},
        {"return f64(nil)", "0.0"},
        {"return bool(0)", "false"},
        {"return bool(2)", "true"},
        {"return bool('1')", "true"},
        {"return bool(nil)", "false"},
        {"return bool(true)", "true"},
        {"return str(12)", "'12'"},
        {"return str(2.0)", "'2'"},
        {"return str(nil)", "''"},
        {"return str('abc')", "'abc'"},
        {"return cstr(12)", "'12'"},
        {"return cstr(nil)", "<null>"},
        {"return p3({})", "0,0,0"},
        {"return p3({1, 2})", "1,2,0"},
        {"return p3({1, '2', 3, 4})", "1,2,3"},
        {"return m3({{1,2,3},{4,5,6},{7,8,9}})", "1,2,3;4,5,6;7,8,9;"},
        {"return ch('\xC3\xA9t\xC3\xA9')", "[\xC3\xA9]"},
        {"return ch('')", "[]"},
        {"return asset('urn:uuid:1')", "urn:uuid:1/0/0"},
        {"return id('{00112233-4455-6677-8899-AABBCCDDEEFF}')", "00112233445566778899AABBCCDDEEFF"},
        {"return tostring(stream(nil)):sub(1, 11)", "DataStream("},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Eval(state, row.code), row.expected);
    }
}

TEST_F(LuaTraitsTest, ReadersRefuseWithTheirTypeErrors) {
    const Case cases[] = {
        {"u8({})",
         "Type error in bapiLua::LuaTraits<unsigned char>::FromLuaObject (arg 1), "
         "expected 'tov::UInt8' got 'table'"},
        {"s8('x')",
         "Type error in bapiLua::LuaTraits<char>::FromLuaObject (arg 1), "
         "expected 'tov::SInt8' got 'string'"},
        {"u32()",
         "Type error in bapiLua::LuaTraits<unsigned int>::FromLuaObject (arg 1), "
         "expected 'tov::UInt32' got 'no value'"},
        {"u64(true)",
         "Type error in bapiLua::LuaTraits<unsigned __int64>::FromLuaObject (arg 1), "
         "expected 'tov::UInt64' got 'boolean'"},
        {"s64({})",
         "Type error in bapiLua::LuaTraits<__int64>::FromLuaObject (arg 1), "
         "expected 'tov::SInt64' got 'table'"},
        {"f32('x')",
         "Type error in bapiLua::LuaTraits<float>::FromLuaObject (arg 1), "
         "expected 'tov::Float32' got 'string'"},
        {"bool(0.5)",
         "Type error in bapiLua::LuaTraits<bool>::FromLuaObject (arg 1), "
         "expected 'tov::Bool' got 'number'"},
        {"bool('true')",
         "Type error in bapiLua::LuaTraits<bool>::FromLuaObject (arg 1), "
         "expected 'tov::Bool' got 'string'"},
        {"str({})",
         "Type error in bapiLua::LuaTraits<class tov::utf8string>::FromLuaObject "
         "(arg 1), expected 'tov::utf8string' got 'table'"},
        {"cstr(true)",
         "Type error in bapiLua::LuaTraits<char *>::FromLuaObject (arg 1), "
         "expected 'tov::Char*' got 'boolean'"},
        {"p3(5)",
         "Type error in bapiLua::LuaTraits<class tov::Point3>::FromLuaObject (arg 1), "
         "expected 'tov::Point3' got 'number'"},
        {"p3({1, 'x'})",
         "Type error in bapiLua::LuaTraits<float>::FromLuaObject (arg -1), "
         "expected 'tov::Float32' got 'string'"},
        {"m3({{1,2,3}})",
         "Type error in bapiLua::LuaTraits<class tov::Point3>::FromLuaObject "
         "(arg -1), expected 'tov::Point3' got 'nil'"},
        {"ch(nil)",
         "Type error in bapiLua::LuaTraits<struct tov::utf8char_t>::FromLuaObject "
         "(arg 1), expected 'tov::utf8char_t' got 'nil'"},
        {"asset(nil)",
         "Type error in bapiLua::LuaTraits<class tov::AssetID>::FromLuaObject "
         "(arg 1), expected 'tov::AssetID' got 'nil'"},
        {"id('1234')", "Bad tov::ID128 format '1234'."},
        {"id(nil)",
         "Type error in bapiLua::LuaTraits<class tov::ID128>::FromLuaObject (arg 1), "
         "expected 'tov::ID128' got 'nil'"},
        {"stream(5)",
         "test:1: bad argument #1 to 'stream' (Corvanta.Lua.DataStream expected, "
         "got number)"},
        {"three(1, 2, 3, 4)", "Error in BehaviorAPI::Three expected 3..3 args, got 4"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ErrorOf(state, row.code), row.expected);
    }
    EXPECT_EQ(Eval(state, "return three(1, 2, 3)"), "called");
}

TEST_F(LuaTraitsTest, WritersPushTablesWithThePoint3MetatableOfTheMoment) {
    EXPECT_EQ(Eval(state, "return getmetatable(p3out({1, 2, 3})) == nil"), "true");
    EXPECT_EQ(Eval(state, "Point3 = {} return getmetatable(p3out({1, 2, 3})) == Point3"), "true");
    EXPECT_EQ(Eval(state,
                   "local m = m3out({{1,2,3},{4,5,6},{7,8,9}}) "
                   "return getmetatable(m) == nil and getmetatable(m[2]) == Point3 "
                   "and m[3][1] == 7.0"),
              "true");
}

TEST_F(LuaTraitsTest, ModuleTablesHaveVariablesAndSwigHelpers) {
    static const bapiLua::ModuleFunction functions[] = {{"Three", &ThreeArguments},
                                                        {nullptr, nullptr}};
    static const bapiLua::ModuleVariable variables[] = {{"kZero",
                                                         [](lua_State* s) {
                                                             lua_pushnumber(s, 0);
                                                             return 1;
                                                         },
                                                         nullptr}};
    bapiLua::OpenModuleTable(state, "Module", functions, variables, 1);
    lua_pop(state, 1);
    EXPECT_EQ(Eval(state, "return Module.kZero"), "0.0");
    EXPECT_EQ(ErrorOf(state, "Module.kZero = 1"), "This variable is immutable");
    EXPECT_EQ(Eval(state, "Module.other = 4 return rawget(Module, 'other')"), "4");
    EXPECT_EQ(Eval(state, "return Module.Three(1, 2, 3)"), "called");
    EXPECT_EQ(Eval(state, "return swig_type(DataStream.new())"), "tov::DataStream");
    EXPECT_EQ(Eval(state, "return swig_type(5)"), "number");
    EXPECT_EQ(Eval(state, "local s = DataStream.new() return swig_equals(s, stream(s))"), "true");
    EXPECT_EQ(Eval(state, "return swig_equals(DataStream.new(), DataStream.new())"), "false");
    EXPECT_EQ(Eval(state, "return select('#', swig_equals(1, DataStream.new()))"), "0");
}

TEST_F(LuaTraitsTest, CompatibilityGlobalsAreThere) {
    EXPECT_EQ(Eval(state, "return _LNUM"), "double int64");
    EXPECT_EQ(Eval(state, "return math.hugeint == math.maxinteger"), "true");
    EXPECT_EQ(Eval(state, "return loadstring('return 1 + 1')()"), "2");
    EXPECT_EQ(Eval(state, "return select('#', unpack({1, 2, 3}))"), "3");
    EXPECT_EQ(Eval(state, "print('nothing') return 'quiet'"), "quiet");
    EXPECT_EQ(Eval(state, "return package.cpath == '' and package.loadlib == nil"), "true");
    EXPECT_EQ(ErrorOf(state, "io.open('x')"),
              "Attempt to open a file with an empty or nil file mode.");
    EXPECT_EQ(ErrorOf(state, "io.open('x', '')"),
              "Attempt to open a file with an empty or nil file mode.");
    EXPECT_EQ(ErrorOf(state, "io.open('x', 'q')"),
              "Attempt to open a file with an invalid file mode.");
    EXPECT_EQ(Eval(state, "return select(2, io.open('/nonexistent/dir/file', 'rb')) ~= nil"),
              "true");
}

TEST_F(LuaTraitsTest, ModuleWithSeeallDefinesItsFunctionsInTheModuleTable) {
    EXPECT_EQ(Eval(state,
                   "local chunk = load([[module('Ese.Thing', package.seeall) "
                   "function Hello() return tostring(42) end]]) chunk() "
                   "return Ese.Thing.Hello() .. ' ' .. tostring(rawget(_G, 'Hello')) "
                   ".. ' ' .. Ese.Thing._NAME .. ' ' .. Ese.Thing._PACKAGE"),
              "42 nil Ese.Thing Ese.");
    EXPECT_EQ(Eval(state, "return package.loaded['Ese.Thing'] == Ese.Thing"), "true");
}

}  // namespace
