// The "json" script module: proxies and their caches as the tree changes
// under them, conversions of Lua tables, the module's functions and errors.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "data/tests/Support/LuaSnippet.h"
#include "JsonTestSupport.h"
#include "data/json/JSONScriptModule.h"

namespace {

using jsontest::Describe;

constexpr auto& ScriptEval = jsontest::EvalLuaSnippet;

class JSONScriptModuleTest : public testing::Test {
protected:
    void SetUp() override {
        state = luaL_newstate();
        luaL_openlibs(state);
        OpenJSONScriptModule(state);
    }
    void TearDown() override { lua_close(state); }

    // Makes a global of the value's Lua form.
    void SetGlobal(const char* name, const JSONValue* value) {
        JSONScriptPush(state, value);
        lua_setglobal(state, name);
    }
    JSONValuePtr GetGlobal(const char* name) {
        lua_getglobal(state, name);
        JSONValuePtr value = JSONScriptGet(state, -1);
        lua_pop(state, 1);
        return value;
    }

    lua_State* state = nullptr;
};

struct ScriptCase {
    const char* code;
    const char* expected;
};

TEST_F(JSONScriptModuleTest, ArraysAndObjectsReadAndWriteThroughTheirProxies) {
    const ScriptCase cases[] = {
        {"a = json.newarray() a.add(1, 2, true) return #a .. ' ' .. a[0] .. ' ' .. tostring(a[2])",
         "3 1.0 true"},
        {"return a[3]", "<error: test:1: Index  3 out of range>"},
        {"return a[-1]", "<error: test:1: Index  4294967295 out of range>"},
        {"a[5] = 1", "<error: test:1: Index out of range>"},
        {"a.move(0, 2) return tostring(a[0]) .. tostring(a[1]) .. tostring(a[2])", "2.0true1.0"},
        {"a.remove(5) return #a", "3"},
        {"a.remove(0) return #a .. tostring(a[0])", "2true"},
        {"o = json.newobject() o.x = 5 return o.x", "5.0"},
        {"o.x = nil return tostring(o.x) .. ' ' .. tostring(#o)", "nil nil"},
        {"return rawequal(o, json.clone(o))", "false"},
        {"o.list = {10, 20} return o.list['1'] + o.list['2']", "30.0"},
        {"o.f = print return tostring(o.f)", "nil"},
    };
    for (const ScriptCase& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ScriptEval(state, row.code), row.expected);
    }
    EXPECT_EQ(Describe(GetGlobal("o")), "{list:{1:10,2:20},x:null}");
}

TEST_F(JSONScriptModuleTest, ProxiesAreSharedAndCachesFollowNativeChanges) {
    JSONValuePtr array = jsontest::Parse("[\"a\", \"b\"]");
    SetGlobal("arr", array);
    SetGlobal("again", array);
    EXPECT_EQ(ScriptEval(state, "return rawequal(arr, again)"), "true");
    ASSERT_EQ(ScriptEval(state, "return arr[0] .. arr[1]"), "ab");
    // Native code inserts at the front: the cached indexes move with it.
    array->AsArray()->InsertAt(JSONValuePtr(new JSONString("z")), 0);
    EXPECT_EQ(ScriptEval(state, "return arr[0] .. arr[1] .. arr[2]"), "zab");
    array->AsArray()->SetAt(JSONValuePtr(new JSONString("y")), 1);
    EXPECT_EQ(ScriptEval(state, "return arr[1]"), "y");
    array->AsArray()->RemoveAt(0);
    EXPECT_EQ(ScriptEval(state, "return #arr .. arr[0]"), "2y");

    JSONObjectPtr object = jsontest::ParseObject("{\"name\": \"old\", \"inner\": {\"n\": 1}}");
    SetGlobal("obj", object);
    ASSERT_EQ(ScriptEval(state, "return obj.name .. obj.inner.n"), "old1.0");
    object->SetStringMember(jsontest::Key("name"), "new");
    object->RemoveMember(jsontest::Key("inner"));
    EXPECT_EQ(ScriptEval(state, "return obj.name .. tostring(obj.inner)"), "newnil");
}

TEST_F(JSONScriptModuleTest, TablesBecomeObjectsAndCyclesEnd) {
    EXPECT_EQ(ScriptEval(state, "t = {10, 20, name = 'x', f = print} return true"), "true");
    EXPECT_EQ(Describe(GetGlobal("t")), "{1:10,2:20,name:\"x\"}");
    // A table inside itself is left out where it comes round again.
    EXPECT_EQ(ScriptEval(state, "c = {a = 1} c.self = c c.deeper = {back = c} return true"),
              "true");
    EXPECT_EQ(Describe(GetGlobal("c")), "{a:1,deeper:{}}");
    // A container is never stored inside itself, also through the method
    // form of add, which passes the array first.
    EXPECT_EQ(ScriptEval(state,
                         "a = json.newarray() a.add(a, 1) a:add(2) "
                         "o = json.newobject() o.me = o o.arr = a o.arr.add(o) "
                         "o.inner = json.newobject() json.merge(o, o) json.merge(o.inner, o) "
                         "return #a"),
              "2");
    EXPECT_EQ(Describe(GetGlobal("a")), "[1,2]");
    EXPECT_EQ(Describe(GetGlobal("o")), "{arr:[1,2],inner:{}}");
}

TEST_F(JSONScriptModuleTest, FunctionsRaiseTheirErrors) {
    const ScriptCase cases[] = {
        {"json.each(5, print)",
         "<error: test:1: First parameter was a number, but we expected a userdata>"},
        {"json.each(io.stdout, print)",
         "<error: test:1: Userdatum's metatable did not have __each metamethod.>"},
        {"json.clone(print)", "<error: test:1: First parameter is not a JSON object.>"},
        {"return tostring(json.clone(nil))", "nil"},
        {"json.merge(5, {})", "<error: test:1: First parameter is not a JSON object.>"},
        {"json.merge({}, 5)", "<error: test:1: Second parameter is not a JSON object.>"},
        {"json.newbinding(5, 'a')", "<error: test:1: Expected JSON Object as binding root>"},
        {"json.bindobjectmember(json.newarray(), 'k', {}, 'a')",
         "<error: test:1: First parameter must be a valid JSON object>"},
        {"json.bindobjectmember({}, 'k', 5, 'a')",
         "<error: test:1: Second parameter must be a valid JSON object>"},
    };
    for (const ScriptCase& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ScriptEval(state, row.code), row.expected);
    }
}

TEST_F(JSONScriptModuleTest, EachStopsAtFalseAndSwallowsErrors) {
    EXPECT_EQ(ScriptEval(state,
                         "local a = json.newarray() a.add('x', 'y', 'z') local n = 0 "
                         "json.each(a, function(v, i) n = n + 1 return i ~= 1 end) "
                         "return n"),
              "2");
    EXPECT_EQ(ScriptEval(state,
                         "local a = json.newarray() a.add('x', 'y') local n = 0 "
                         "json.each(a, function(v, i) n = n + 1 error('boom') end) "
                         "return n"),
              "2");
    EXPECT_EQ(ScriptEval(state,
                         "local o = json.newobject() o.b = 2 o.a = 1 local seen = '' "
                         "json.each(o, function(v, k) seen = seen .. k .. v end) "
                         "return #seen"),
              "8");
}

TEST_F(JSONScriptModuleTest, BindingsFollowTheirPath) {
    JSONObjectPtr root = jsontest::ParseObject("{\"a\": {\"b\": 7}}");
    SetGlobal("root", root);
    EXPECT_EQ(ScriptEval(state,
                         "b = json.newbinding(root, 'a.b') b.x = 1 "
                         "return tostring(b:IsValid()) .. b:GetLeaf() .. tostring(b.x)"),
              "true7.0nil");
    root->RemoveMember(jsontest::Key("a"));
    EXPECT_EQ(ScriptEval(state, "return tostring(b.IsValid()) .. tostring(b.GetLeaf())"),
              "falsenil");
    EXPECT_EQ(ScriptEval(state,
                         "target = json.newobject() "
                         "json.bindobjectmember(target, 'k', root, 'c') "
                         "root.c = 'bound' return target.k"),
              "bound");
}

}  // namespace
