// The script tests' support.
#include "Application/Win32/tests/ScriptTestSupport.h"

#include <cstring>

#include "Application/Win32/script/TourStageModule.h"

namespace scripttest {

// Finds a built-in's row by name, runs its body on hand-made script values, and keeps a Lua state
// for tests that need the real module. A test gets a row from FindRow, builds arguments with the
// small value makers and passes both to CallBody, which returns the call with its result.
const TQBuiltinSpec& FindRow(TQBuiltinFamily family, const char* name) {
    for (size_t i = 0; i < family.count; ++i) {
        if (std::strcmp(family.rows[i].name, name) == 0) return family.rows[i];
    }
    ADD_FAILURE() << "no built-in " << name;
    // ADD_FAILURE does not stop the test, so a row must still be returned; the family must not be
    // empty.
    return family.rows[0];
}

TQScriptCall CallBody(TQScriptWorld& world, const TQBuiltinSpec& row,
                      std::vector<TQScriptValue> args) {
    TQScriptCall call;
    call.count = static_cast<int>(args.size());
    EXPECT_GE(call.count, row.minArgs) << row.name;
    EXPECT_LE(call.count, row.maxArgs) << row.name;
    for (size_t i = 0; i < args.size(); ++i) call.args[i] = std::move(args[i]);
    // Comes after the given arguments, since the count tells which positions were left out.
    TQApplyBuiltinDefaults(row, call);
    row.body(world, call);
    return call;
}

TQScriptValue Integer(int64_t value) {
    TQScriptValue v;
    v.integer = value;
    return v;
}
TQScriptValue Number(double value) {
    TQScriptValue v;
    v.number = value;
    return v;
}
TQScriptValue Boolean(bool value) {
    TQScriptValue v;
    v.boolean = value;
    return v;
}
TQScriptValue Text(const char* value) {
    TQScriptValue v;
    v.text = value;
    v.rawText = value;
    return v;
}
TQScriptValue Vector(float x, float y, float z) {
    TQScriptValue v;
    v.vector[0] = x;
    v.vector[1] = y;
    v.vector[2] = z;
    return v;
}

LuaModule::LuaModule(TQScriptWorld& world) : m_world(world), m_state(luaL_newstate()) {
    luaL_openlibs(m_state);
    luaopen_TourStage(m_state);
}

LuaModule::~LuaModule() {
    lua_close(m_state);
}

std::string LuaModule::Run(const char* chunk) {
    if (luaL_dostring(m_state, chunk) == LUA_OK) return {};
    // Copied before the pop, after which Lua may free the text.
    std::string message = lua_tostring(m_state, -1);
    lua_pop(m_state, 1);
    return message;
}

}  // namespace scripttest
