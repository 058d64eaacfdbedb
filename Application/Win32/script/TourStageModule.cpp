// The opener of the game's script module.
#include "Application/Win32/script/TourStageModule.h"

#include <lua.hpp>

#include "Application/Win32/script/ScriptFamilies.h"
#include "runtime/tun/Lua/LuaTraits.h"

namespace {

using FamilyFunction = TQBuiltinFamily (*)();

// The order counts when two families share a name: the later family's function replaces the
// earlier one in the table.
constexpr FamilyFunction kFamilies[] = {
    &TQDetectionBuiltins,
    &TQSessionBuiltins,
    &TQGameBuiltins,
    &TQSoundBuiltins,
    &TQPresentationBuiltins,
    &TQProgressionBuiltins,
    &TQApplicationBuiltins,
};

}  // namespace

// Sums the rows of each family, so a name listed twice counts twice although the table holds it
// once.
size_t TQCountTourStageBuiltins() {
    size_t count = 0;
    for (FamilyFunction family : kFamilies) count += family().count;
    return count;
}

extern "C" int luaopen_TourStage(lua_State* state) {
    const int top = lua_gettop(state);
    // A new table each time: the module table of an earlier opening goes.
    lua_pushnil(state);
    lua_setglobal(state, "TourStage");
    bapiLua::OpenModuleTable(state, "TourStage", nullptr, nullptr, 0);
    // An absolute index, because the name and function pushed below would shift a relative one.
    const int table = lua_gettop(state);
    for (FamilyFunction family : kFamilies) {
        const TQBuiltinFamily rows = family();
        for (size_t i = 0; i < rows.count; ++i) {
            lua_pushstring(state, rows.rows[i].name);
            TQPushBuiltin(state, rows.rows[i]);
            // Pops the name and the function, so the stack does not grow from row to row.
            lua_rawset(state, table);
        }
    }
    lua_settop(state, top);
    return 1;
}
