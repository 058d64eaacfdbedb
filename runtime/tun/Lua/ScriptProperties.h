// Entity properties from scripts: the converters that move a property's
// value between an entity and the Lua stack, one per data type, and the
// behaviour API's "GetProperty", "GetDefaultProperty", "SetProperty",
// "DumpProperties" and "BreakIfFalse".
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Object/ClassInfo.h"

struct lua_State;

namespace tov {
class utf8string;
}

namespace tun {

class Entity;

// The scalar form of the entity's property functions for an empty key, the
// keyed form otherwise; the data type is the converter's own.
struct PropertyConverter {
    tov::ClassID dataType;
    // Pushes the current (or default) value and answers 0; anything else
    // pushes nothing and answers the entity's result.
    int32_t (*pushValue)(lua_State* state, Entity& entity, PropertyID property,
                         const tov::utf8string& key, bool defaultValue);
    // Writes the Lua value at the index and answers the entity's result. A
    // value the type's reader refuses sets `refused`, with the reader's
    // message pushed, and writes nothing.
    int32_t (*setFromLua)(lua_State* state, Entity& entity, PropertyID property,
                          const tov::utf8string& key, int index, bool& refused);
};

// The converter of a data type, or null.
const PropertyConverter* FindPropertyConverter(tov::ClassID dataType);

int ScriptGetProperty(lua_State* state);
int ScriptGetDefaultProperty(lua_State* state);
int ScriptSetProperty(lua_State* state);
int ScriptDumpProperties(lua_State* state);
int ScriptBreakIfFalse(lua_State* state);

}  // namespace tun
