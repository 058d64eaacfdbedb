// The data-stream script module: the userdata, its methods and constructors.
#include "runtime/tun/Lua/DataStreamModule.h"

#include <cstring>
#include <lua.hpp>

#include "runtime/tun/Lua/LuaTraits.h"
#include "tov/Math/Color.h"
#include "tov/Math/ID128.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/utf8string.h"

namespace tun {

namespace {

using bapiLua::LuaTraits;

constexpr uint32_t kNewStreamCapacity = 1024;
// The texts scripts have always seen, spelling included.
constexpr const char* kGetFromNull = "Get from NULL DataSream";
constexpr const char* kPutToNull = "Put to NULL DataSream";

// Argument 1: nil and a userdata without a stream are a missing stream
// (null, true); anything but a data-stream userdata pushes the argument
// error and answers false.
bool ReadStreamArgument(lua_State* state, int index, tov::DataStream*& stream) {
    stream = nullptr;
    if (lua_isnil(state, index)) return true;
    tov::DataStream** slot = TestDataStream(state, index);
    if (slot == nullptr) {
        PushDataStreamArgumentError(state, index);
        return false;
    }
    stream = *slot;
    return true;
}

// The stream to read: false, with the message pushed, when it is missing.
bool StreamToRead(lua_State* state, tov::DataStream*& stream) {
    if (!ReadStreamArgument(state, 1, stream)) return false;
    if (stream != nullptr) return true;
    lua_pushstring(state, kGetFromNull);
    return false;
}

bool StreamToWrite(lua_State* state, tov::DataStream*& stream) {
    if (!ReadStreamArgument(state, 1, stream)) return false;
    if (stream != nullptr) return true;
    lua_pushstring(state, kPutToNull);
    return false;
}

// Writes argument 2 through its reader. A read-only stream refuses the write
// silently. Errors are raised by the caller, once this frame's values are
// gone.
template <typename T, bool (tov::DataStream::*Write)(T)>
bool PutArguments(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToWrite(state, stream)) return false;
    T value{};
    if (!LuaTraits<T>::FromLuaObject(state, 2, value)) return false;
    (stream->*Write)(value);
    return true;
}

template <typename T, bool (tov::DataStream::*Write)(T)>
int PutValue(lua_State* state) {
    if (!PutArguments<T, Write>(state)) return lua_error(state);
    return 0;
}

// A value whose bytes are not all there reads as its type's zero and leaves
// the position where it was.
template <typename T, bool (tov::DataStream::*Read)(T&)>
int GetValue(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToRead(state, stream)) return lua_error(state);
    T value{};
    (stream->*Read)(value);
    return LuaTraits<T>::ToLuaObject(state, value);
}

bool WriteText(tov::DataStream* stream, const tov::utf8string& text) {
    return stream->WriteString(std::string_view(text.data(), text.size()));
}

bool PutStringArguments(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToWrite(state, stream)) return false;
    tov::utf8string text;
    if (!LuaTraits<tov::utf8string>::FromLuaObject(state, 2, text)) return false;
    WriteText(stream, text);
    return true;
}

int PutString(lua_State* state) {
    if (!PutStringArguments(state)) return lua_error(state);
    return 0;
}

int GetString(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToRead(state, stream)) return lua_error(state);
    tov::utf8string text;
    stream->ReadString(text);
    lua_pushlstring(state, text.data(), text.size());
    return 1;
}

bool PutID128Arguments(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToWrite(state, stream)) return false;
    tov::ID128 id;
    if (!LuaTraits<tov::ID128>::FromLuaObject(state, 2, id)) return false;
    // The id's bytes as they lie in memory, never swapped.
    stream->WriteRawBuffer(id.bytes, sizeof(id.bytes));
    return true;
}

int PutID128(lua_State* state) {
    if (!PutID128Arguments(state)) return lua_error(state);
    return 0;
}

int GetID128(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToRead(state, stream)) return lua_error(state);
    tov::ID128 id;
    if (!stream->ReadRawBuffer(id.bytes, sizeof(id.bytes))) id = tov::ID128();
    return LuaTraits<tov::ID128>::ToLuaObject(state, id);
}

// Vectors, colours and matrices: Float32 components one after the other.
template <typename T, int Count>
bool PutFloatsArguments(lua_State* state, float* (*components)(T&)) {
    tov::DataStream* stream = nullptr;
    if (!StreamToWrite(state, stream)) return false;
    T value{};
    if (!LuaTraits<T>::FromLuaObject(state, 2, value)) return false;
    const float* floats = components(value);
    for (int i = 0; i < Count; ++i) stream->WriteFloat32(floats[i]);
    return true;
}

// Each component is read on its own: a stream that ends inside the value
// gives the components that are there and zeros after them.
template <typename T, int Count>
int GetFloats(lua_State* state, float* (*components)(T&)) {
    tov::DataStream* stream = nullptr;
    if (!StreamToRead(state, stream)) return lua_error(state);
    T value{};
    float* floats = components(value);
    for (int i = 0; i < Count; ++i) stream->ReadFloat32(floats[i]);
    return LuaTraits<T>::ToLuaObject(state, value);
}

float* Point2Floats(tov::Point2& value) {
    return &value.x;
}
float* Point3Floats(tov::Point3& value) {
    return &value.x;
}
float* ColorFloats(tov::Color& value) {
    return &value.r;
}
float* ColorAFloats(tov::ColorA& value) {
    return &value.r;
}
float* Matrix3Floats(tov::Matrix3& value) {
    return &value.m[0][0];
}

static_assert(sizeof(tov::Point2) == 2 * sizeof(float) &&
                  sizeof(tov::Point3) == 3 * sizeof(float) &&
                  sizeof(tov::Color) == 3 * sizeof(float) &&
                  sizeof(tov::ColorA) == 4 * sizeof(float) &&
                  sizeof(tov::Matrix3) == 9 * sizeof(float),
              "components are read and written as consecutive floats");

#define DATASTREAM_FLOAT_METHODS(Name, Type, Count, Components)                            \
    int Put##Name(lua_State* state) {                                                      \
        if (!PutFloatsArguments<Type, Count>(state, &Components)) return lua_error(state); \
        return 0;                                                                          \
    }                                                                                      \
    int Get##Name(lua_State* state) {                                                      \
        return GetFloats<Type, Count>(state, &Components);                                 \
    }

DATASTREAM_FLOAT_METHODS(Point2, tov::Point2, 2, Point2Floats)
DATASTREAM_FLOAT_METHODS(Point3, tov::Point3, 3, Point3Floats)
DATASTREAM_FLOAT_METHODS(Color, tov::Color, 3, ColorFloats)
DATASTREAM_FLOAT_METHODS(ColorA, tov::ColorA, 4, ColorAFloats)
DATASTREAM_FLOAT_METHODS(Matrix3, tov::Matrix3, 9, Matrix3Floats)

#undef DATASTREAM_FLOAT_METHODS

bool PutStreamArguments(lua_State* state) {
    tov::DataStream* stream = nullptr;
    tov::DataStream* other = nullptr;
    if (!ReadStreamArgument(state, 1, stream)) return false;
    if (!LuaTraits<tov::DataStream*>::FromLuaObject(state, 2, other)) return false;
    if (stream == nullptr || other == nullptr) {
        lua_pushfstring(state, "Put to NULL DataSream: %p << %p", static_cast<void*>(stream),
                        static_cast<void*>(other));
        return false;
    }
    stream->WriteStream(*other);
    return true;
}

int PutStream(lua_State* state) {
    if (!PutStreamArguments(state)) return lua_error(state);
    return 0;
}

int GetStream(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!StreamToRead(state, stream)) return lua_error(state);
    tov::DataStreamPtr taken(new tov::DataStream(kNewStreamCapacity));
    stream->ReadStream(*taken);
    taken->Reset();
    PushDataStream(state, taken);
    return 1;
}

int ResetStream(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!ReadStreamArgument(state, 1, stream)) return lua_error(state);
    if (stream != nullptr) stream->Reset();
    return 0;
}

int IsStreamAtEnd(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!ReadStreamArgument(state, 1, stream)) return lua_error(state);
    lua_pushboolean(state, stream == nullptr || stream->IsEof());
    return 1;
}

int StreamText(lua_State* state) {
    tov::DataStream* stream = nullptr;
    if (!ReadStreamArgument(state, 1, stream)) return lua_error(state);
    lua_pushfstring(state, "DataStream(%p)", static_cast<void*>(stream));
    return 1;
}

int CollectStream(lua_State* state) {
    tov::DataStream** slot = TestDataStream(state, 1);
    if (slot != nullptr && *slot != nullptr) {
        tov::DataStream* stream = *slot;
        *slot = nullptr;
        stream->DecRefCount();
    }
    return 0;
}

int NewStream(lua_State* state) {
    PushDataStream(state, new tov::DataStream(kNewStreamCapacity));
    return 1;
}

const luaL_Reg kStreamMethods[] = {
    {"PutSInt8", &PutValue<int8_t, &tov::DataStream::WriteInt8>},
    {"GetSInt8", &GetValue<int8_t, &tov::DataStream::ReadInt8>},
    {"PutUInt8", &PutValue<uint8_t, &tov::DataStream::WriteUInt8>},
    {"GetUInt8", &GetValue<uint8_t, &tov::DataStream::ReadUInt8>},
    {"PutSInt16", &PutValue<int16_t, &tov::DataStream::WriteInt16>},
    {"GetSInt16", &GetValue<int16_t, &tov::DataStream::ReadInt16>},
    {"PutUInt16", &PutValue<uint16_t, &tov::DataStream::WriteUInt16>},
    {"GetUInt16", &GetValue<uint16_t, &tov::DataStream::ReadUInt16>},
    {"PutSInt32", &PutValue<int32_t, &tov::DataStream::WriteInt32>},
    {"GetSInt32", &GetValue<int32_t, &tov::DataStream::ReadInt32>},
    {"PutUInt32", &PutValue<uint32_t, &tov::DataStream::PutRaw32>},
    {"GetUInt32", &GetValue<uint32_t, &tov::DataStream::ReadUInt32>},
    {"PutSInt64", &PutValue<int64_t, &tov::DataStream::WriteInt64>},
    {"GetSInt64", &GetValue<int64_t, &tov::DataStream::ReadInt64>},
    {"PutUInt64", &PutValue<uint64_t, &tov::DataStream::WriteUInt64>},
    {"GetUInt64", &GetValue<uint64_t, &tov::DataStream::ReadUInt64>},
    {"PutEntityID", &PutValue<uint64_t, &tov::DataStream::WriteUInt64>},
    {"GetEntityID", &GetValue<uint64_t, &tov::DataStream::ReadUInt64>},
    {"PutFloat32", &PutValue<float, &tov::DataStream::WriteFloat32>},
    {"GetFloat32", &GetValue<float, &tov::DataStream::ReadFloat32>},
    {"PutFloat64", &PutValue<double, &tov::DataStream::WriteFloat64>},
    {"GetFloat64", &GetValue<double, &tov::DataStream::ReadFloat64>},
    {"PutBool", &PutValue<bool, &tov::DataStream::WriteBool>},
    {"GetBool", &GetValue<bool, &tov::DataStream::ReadBool>},
    {"PutString", &PutString},
    {"GetString", &GetString},
    {"PutID128", &PutID128},
    {"GetID128", &GetID128},
    {"PutPoint2", &PutPoint2},
    {"GetPoint2", &GetPoint2},
    {"PutPoint3", &PutPoint3},
    {"GetPoint3", &GetPoint3},
    {"PutColor", &PutColor},
    {"GetColor", &GetColor},
    {"PutColorA", &PutColorA},
    {"GetColorA", &GetColorA},
    {"PutMatrix3", &PutMatrix3},
    {"GetMatrix3", &GetMatrix3},
    {"PutStream", &PutStream},
    {"GetStream", &GetStream},
    {"Reset", &ResetStream},
    {"Eof", &IsStreamAtEnd},
    {"__gc", &CollectStream},
    {"__tostring", &StreamText},
    {nullptr, nullptr},
};

// Leaves the metatable on the stack, made with its methods on first use.
void PushStreamMetatable(lua_State* state) {
    if (luaL_newmetatable(state, kDataStreamMetatable) == 0) return;
    luaL_setfuncs(state, kStreamMethods, 0);
    lua_pushvalue(state, -1);
    lua_setfield(state, -2, "__index");
    // The native type the userdata wraps, for swig_type and the binding errors.
    lua_pushstring(state, "tov::DataStream");
    lua_setfield(state, -2, ".type");
}

}  // namespace

int OpenDataStreamModule(lua_State* state) {
    PushStreamMetatable(state);
    lua_pop(state, 1);
    lua_newtable(state);
    lua_pushcfunction(state, &NewStream);
    lua_setfield(state, -2, "new");
    lua_pushcfunction(state, &NewStream);
    lua_setfield(state, -2, "DataStream");
    lua_setglobal(state, "DataStream");
    return 0;
}

void PushDataStream(lua_State* state, tov::DataStream* stream) {
    // Every behaviour called without arguments gets a stream of none. One
    // such userdata serves them all, kept in the registry: a new one per
    // call is an object with a finalizer per call, and the incremental
    // collector runs only a few finalizers a step, so a frame of many calls
    // leaves more of them behind than it finalizes and the heap grows
    // without end. A stream of none holds nothing a script can change.
    static const char noStreamKey = 0;
    if (stream == nullptr && lua_rawgetp(state, LUA_REGISTRYINDEX, &noStreamKey) == LUA_TUSERDATA)
        return;
    if (stream == nullptr) lua_pop(state, 1);
    auto** slot = static_cast<tov::DataStream**>(lua_newuserdatauv(state, sizeof(stream), 0));
    *slot = stream;
    if (stream != nullptr) stream->IncRefCount();
    PushStreamMetatable(state);
    lua_setmetatable(state, -2);
    if (stream == nullptr) {
        lua_pushvalue(state, -1);
        lua_rawsetp(state, LUA_REGISTRYINDEX, &noStreamKey);
    }
}

tov::DataStream** TestDataStream(lua_State* state, int index) {
    return static_cast<tov::DataStream**>(luaL_testudata(state, index, kDataStreamMetatable));
}

void PushDataStreamArgumentError(lua_State* state, int index) {
    // The message luaL_checkudata would raise, built without raising: the
    // binding raises it once its own values are released.
    const char* actual = nullptr;
    if (luaL_getmetafield(state, index, "__name") == LUA_TSTRING) {
        actual = lua_tostring(state, -1);
    } else {
        actual = lua_type(state, index) == LUA_TLIGHTUSERDATA ? "light userdata"
                                                              : luaL_typename(state, index);
    }
    const char* detail =
        lua_pushfstring(state, "%s expected, got %s", kDataStreamMetatable, actual);
    int argument = index;
    lua_Debug frame;
    if (!lua_getstack(state, 0, &frame)) {
        lua_pushfstring(state, "bad argument #%d (%s)", argument, detail);
        return;
    }
    lua_getinfo(state, "n", &frame);
    luaL_where(state, 1);
    if (frame.namewhat != nullptr && std::strcmp(frame.namewhat, "method") == 0) {
        --argument;
        if (argument == 0) {
            lua_pushfstring(state, "calling '%s' on bad self (%s)",
                            frame.name != nullptr ? frame.name : "?", detail);
            lua_concat(state, 2);
            return;
        }
    }
    lua_pushfstring(state, "bad argument #%d to '%s' (%s)", argument,
                    frame.name != nullptr ? frame.name : "?", detail);
    lua_concat(state, 2);
}

}  // namespace tun
