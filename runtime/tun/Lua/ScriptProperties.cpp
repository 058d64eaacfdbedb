// The property converters and the property functions of the behaviour API.
#include "runtime/tun/Lua/ScriptProperties.h"

#include <lua.hpp>

#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "runtime/tun/Lua/LuaTraits.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Log/Log.h"

namespace tun {

namespace {

// Result of "SetProperty" for an entity id that no entity has.
constexpr int32_t kSetNoEntity = 12;
// Result of "SetProperty" without a data type or converter.
constexpr int32_t kSetNoConverter = 5;

// How values of a type reach the stack; LuaTraits where they have a writer.
template <typename T>
void PushConverted(lua_State* state, const T& value) {
    // Types without a specialisation below need a ToLuaObject in LuaTraits; one that has none
    // stops the build once it is put in the converter table.
    bapiLua::LuaTraits<T>::ToLuaObject(state, value);
}
// A character goes out as a Lua string of its bytes. This specialisation and the next must stay
// above the converter table, whose entries instantiate PushProperty and through it PushConverted.
template <>
void PushConverted<tov::utf8char_t>(lua_State* state, const tov::utf8char_t& value) {
    lua_pushlstring(state, value.c_str(), value.size());
}
// Scripts see an asset id as its plain URN string.
template <>
void PushConverted<tov::AssetID>(lua_State* state, const tov::AssetID& value) {
    lua_pushlstring(state, value.urn.data(), value.urn.size());
}

// Reads the property into a local T and pushes it only when the entity answers 0. On any other
// result the stack is untouched, and GetPropertyBody relies on that to push a single nil instead.
// An empty key means the property itself, so a script passing "" as key gets the same as one
// passing none.
template <typename T, tov::ClassID kType>
int32_t PushProperty(lua_State* state, Entity& entity, PropertyID property,
                     const tov::utf8string& key, bool defaultValue) {
    T value{};
    int32_t result;
    if (key.empty()) {
        result = defaultValue ? entity.GetDefaultPropertyValue(property, &value, kType)
                              : entity.GetPropertyValue(property, &value, kType);
    } else {
        result = defaultValue ? entity.GetDefaultPropertyValueByKey(property, key, &value, kType)
                              : entity.GetPropertyValueByKey(property, key, &value, kType);
    }
    if (result == 0) PushConverted(state, value);
    return result;
}

// Reads the Lua value at index and hands it to the entity. refused is kept apart from the result
// because it tells the caller that the reader left a message on the stack to raise, which a result
// code alone cannot say.
template <typename T, tov::ClassID kType>
int32_t SetProperty(lua_State* state, Entity& entity, PropertyID property,
                    const tov::utf8string& key, int index, bool& refused) {
    T value{};
    refused = !bapiLua::LuaTraits<T>::FromLuaObject(state, index, value);
    if (refused) return PropertyResult_TypeMismatch;
    return key.empty() ? entity.SetPropertyValue(property, &value, kType)
                       : entity.SetPropertyValueByKey(property, key, &value, kType);
}

// Ties one data type id to its two functions. The same kType is the table's lookup key and the
// type passed to the entity, so the two cannot drift apart.
template <typename T, tov::ClassID kType>
constexpr PropertyConverter Converter() {
    return PropertyConverter{kType, &PushProperty<T, kType>, &SetProperty<T, kType>};
}

// A property whose data type has no entry here reads as nil and answers 5 when set. Entity
// references and 64-bit unsigned integers share a C++ type and differ only in the id handed to the
// entity.
const PropertyConverter kPropertyConverters[] = {
    Converter<bool, BooleanType::kDataType>(),
    Converter<tov::utf8char_t, CharType::kDataType>(),
    Converter<int8_t, 0xF0000003>(),
    Converter<uint8_t, 0xF0000004>(),
    Converter<int16_t, SInt16Type::kDataType>(),
    Converter<uint16_t, UInt16Type::kDataType>(),
    Converter<int32_t, SInt32Type::kDataType>(),
    Converter<uint32_t, UInt32Type::kDataType>(),
    Converter<int64_t, SInt64Type::kDataType>(),
    Converter<uint64_t, kEntityRefDataType>(),
    Converter<uint64_t, UInt64Type::kDataType>(),
    Converter<float, Float32Type::kDataType>(),
    Converter<double, Float64Type::kDataType>(),
    Converter<tov::utf8string, StringType::kDataType>(),
    Converter<tov::Point2, Point2Type::kDataType>(),
    Converter<tov::Point3, Point3Type::kDataType>(),
    Converter<tov::Matrix3, Matrix3Type::kDataType>(),
    Converter<tov::Color, ColorType::kDataType>(),
    Converter<tov::ColorA, ColorAType::kDataType>(),
    Converter<tov::AssetID, AssetIDType::kDataType>(),
};

// Null both when there is no scheduler and when the id is unknown; callers treat the two alike.
Entity* ScriptEntity(uint64_t id) {
    Scheduler* scheduler = BehaviorAPI::GetScheduler();
    return scheduler != nullptr ? scheduler->FindEntity(id) : nullptr;
}

PropertyID PropertyIDForName(const tov::utf8string& name) {
    FlatModelManager* models = BehaviorAPI::GetFlatModelManager();
    return models != nullptr ? models->GetPropertyIDForName(name) : 0;
}

// Argument 2: a number is the property id itself, anything else a name.
bool ReadPropertyArgument(lua_State* state, PropertyID& property) {
    // The actual Lua type is tested, so a string such as "12" is looked up as a name and not taken
    // as an id.
    if (lua_type(state, 2) == LUA_TNUMBER) {
        int64_t number = 0;
        ToTruncatedInteger(state, 2, number);
        property = static_cast<PropertyID>(number);
        return true;
    }
    tov::utf8string name;
    if (!bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, name)) return false;
    property = PropertyIDForName(name);
    return true;
}

// One body for "GetProperty" and "GetDefaultProperty": false with the
// reader's message pushed, else exactly one value pushed.
bool GetPropertyBody(lua_State* state, bool defaultValue) {
    const int count = lua_gettop(state);
    uint64_t id = 0;
    PropertyID property = 0;
    if (!bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, id) ||
        !ReadPropertyArgument(state, property)) {
        return false;
    }
    // The property argument has been read by now, so an unreadable one raises an error even for an
    // unknown entity. SetPropertyBody checks the entity first.
    Entity* entity = ScriptEntity(id);
    if (entity == nullptr) {
        lua_pushnil(state);
        return true;
    }
    tov::utf8string key;
    // The key counts only with exactly three arguments; with any other number it stays empty.
    if (count == 3 && !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 3, key)) {
        return false;
    }
    tov::ClassID type = 0;
    const PropertyConverter* converter =
        entity->GetPropertyDataType(property, type) == 0 ? FindPropertyConverter(type) : nullptr;
    // A missing converter and a failed read both end as nil, so a script cannot tell them apart.
    if (converter == nullptr ||
        converter->pushValue(state, *entity, property, key, defaultValue) != 0) {
        lua_pushnil(state);
    }
    return true;
}

bool SetPropertyBody(lua_State* state) {
    // Taken before anything is pushed, since it later serves as the stack index of the value.
    const int count = lua_gettop(state);
    uint64_t id = 0;
    if (!bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, id)) return false;
    Entity* entity = ScriptEntity(id);
    if (entity == nullptr) {
        lua_pushinteger(state, kSetNoEntity);
        return true;
    }
    PropertyID property = 0;
    if (lua_type(state, 2) == LUA_TNUMBER) {
        if (!bapiLua::LuaTraits<uint32_t>::FromLuaObject(state, 2, property)) {
            // Drops the reader's message: a number refused as a property id is answered with a
            // result code, while an unreadable name below raises an error.
            lua_pop(state, 1);
            lua_pushinteger(state, PropertyResult_TypeMismatch);
            return true;
        }
    } else {
        tov::utf8string name;
        if (!bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 2, name)) return false;
        property = PropertyIDForName(name);
    }
    tov::utf8string key;
    if (count == 4 && !bapiLua::LuaTraits<tov::utf8string>::FromLuaObject(state, 3, key)) {
        return false;
    }
    tov::ClassID type = 0;
    const PropertyConverter* converter =
        entity->GetPropertyDataType(property, type) == 0 ? FindPropertyConverter(type) : nullptr;
    int32_t result = kSetNoConverter;
    if (converter != nullptr) {
        bool refused = false;
        // The value is the last argument. With (id, name, value) count is 3, the key stays empty
        // and index 3 is read; with (id, name, key, value) the key is at 3 and the value at 4.
        result = converter->setFromLua(state, *entity, property, key, count, refused);
        if (refused) return false;
    }
    lua_pushinteger(state, result);
    return true;
}

bool DumpPropertiesBody(lua_State* state) {
    uint64_t id = 0;
    if (!bapiLua::LuaTraits<uint64_t>::FromLuaObject(state, 1, id)) return false;
    Entity* entity = ScriptEntity(id);
    // An unknown entity is passed over silently, with neither a log line nor an error.
    if (entity == nullptr) return true;
    const tov::utf8string text = BehaviorAPI::ComposePropertyDump(*entity);
    // The dump goes through "%s" so that a percent sign in a property's text is not taken as a
    // format.
    TOV_LOG(tov::kLogLvl1, "%s", text.c_str());
    return true;
}

}  // namespace

// A linear search returning a pointer into the static table, so the result stays valid and is not
// the caller's to free. Null for a type without an entry.
const PropertyConverter* FindPropertyConverter(tov::ClassID dataType) {
    for (const PropertyConverter& converter : kPropertyConverters) {
        if (converter.dataType == dataType) return &converter;
    }
    return nullptr;
}

// The readers' messages are raised here, once the bodies' values are gone.
int ScriptGetProperty(lua_State* state) {
    // lua_error does not return, and in a Lua built as C it jumps past C++ destructors. That is
    // why the bodies report failure by a bool and no strings live in this frame.
    return GetPropertyBody(state, false) ? 1 : lua_error(state);
}

int ScriptGetDefaultProperty(lua_State* state) {
    return GetPropertyBody(state, true) ? 1 : lua_error(state);
}

int ScriptSetProperty(lua_State* state) {
    return SetPropertyBody(state) ? 1 : lua_error(state);
}

int ScriptDumpProperties(lua_State* state) {
    // Returns no values to the script, unlike the getters and the setter, which return one.
    return DumpPropertiesBody(state) ? 0 : lua_error(state);
}

int ScriptBreakIfFalse(lua_State* state) {
    // A hook for a debugger: the truth value is taken and nothing else.
    static_cast<void>(lua_toboolean(state, 1));
    return 0;
}

}  // namespace tun
