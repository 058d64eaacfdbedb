// The "toskSound" script module.
#include "Application/Win32/session/audio/SoundScriptModule.h"

#include <cmath>
#include <lua.hpp>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "runtime/tun/Lua/LuaTraits.h"

namespace {

// Gives Lua scripts the audio service: posting events, setting and reading parameters, loading and
// unloading banks, and seeking. Each body checks its arguments, fetches the service anew from
// TQMusicService and pushes its result. A wrong argument count or an unreadable name returns this
// marker, which SoundRaising turns into a Lua error; a missing service gives an ordinary result
// instead, such as false or nil. The marker is negative so that it can't be mistaken for a count
// of results.
constexpr int kSoundRaise = -1;

// lua_error does not return and may leave by longjmp, which would skip C++ destructors. The body
// therefore returns first, releasing its strings, and only then is the error raised here, with the
// value on top of the stack as its message.
template <int (*Body)(lua_State*)>
int SoundRaising(lua_State* state) {
    const int results = Body(state);
    return results != kSoundRaise ? results : lua_error(state);
}

template <typename T>
bool SoundRead(lua_State* state, int index, T& out) {
    return bapiLua::LuaTraits<T>::FromLuaObject(state, index, out);
}

int PushBool(lua_State* state, bool value) {
    lua_pushboolean(state, value ? 1 : 0);
    return 1;
}

// The name every call begins with; `count` arguments in all.
bool ReadName(lua_State* state, const char* function, int count, tov::utf8string& name) {
    // The same number serves as minimum and maximum, so extra arguments are refused like missing
    // ones. The name is read only once the count is right.
    return bapiLua::CheckArgumentCount(state, function, count, count) && SoundRead(state, 1, name);
}

// A script's number is outside input: only a finite one reaches the engine.
bool ReadValue(lua_State* state, int index, float& value) {
    return SoundRead(state, index, value) && std::isfinite(value);
}

// Posts without flags or callback. The script learns only whether a playing id other than 0 came
// back, not the id itself.
int PostEventBody(lua_State* state) {
    tov::utf8string name;
    if (!ReadName(state, "toskSound::PostEvent", 1, name)) return kSoundRaise;
    AudioService* audio = TQMusicService::GetAudioService();
    return PushBool(state,
                    audio != nullptr && audio->PostEvent(name.c_str(), 0, nullptr, nullptr) != 0);
}

// One body serves both setters; Global picks the name used in errors and the service call. A value
// that is unreadable, NaN or infinite gives the script false, not an error.
template <bool Global>
int SetParameterBody(lua_State* state) {
    tov::utf8string name;
    float value = 0.0f;
    if (!ReadName(state, Global ? "toskSound::SetGlobalRTPC" : "toskSound::SetRTPC", 2, name))
        return kSoundRaise;
    AudioService* audio = TQMusicService::GetAudioService();
    if (audio == nullptr || !ReadValue(state, 2, value)) return PushBool(state, false);
    return PushBool(state, Global ? audio->SetGlobalRTPC(name.c_str(), value)
                                  : audio->SetRTPC(name.c_str(), value));
}

// Reads through GetGlobalRTPC. Nil tells the script that there was no value to read, which keeps
// that case apart from a real 0.
int GetParameterBody(lua_State* state) {
    tov::utf8string name;
    if (!ReadName(state, "toskSound::GetRTPC", 1, name)) return kSoundRaise;
    AudioService* audio = TQMusicService::GetAudioService();
    float value = 0.0f;
    if (audio == nullptr || !audio->GetGlobalRTPC(name.c_str(), value)) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, value);
    }
    return 1;
}

// Returns the service's integer answer, or kBankUnknown without a service. No callback is passed,
// so the script is not told when the load ends.
int LoadBankBody(lua_State* state) {
    tov::utf8string name;
    if (!ReadName(state, "toskSound::LoadBank", 1, name)) return kSoundRaise;
    AudioService* audio = TQMusicService::GetAudioService();
    lua_pushinteger(
        state, audio != nullptr ? audio->LoadBank(name.c_str(), nullptr, nullptr) : kBankUnknown);
    return 1;
}

int UnloadBankBody(lua_State* state) {
    tov::utf8string name;
    if (!ReadName(state, "toskSound::UnloadBank", 1, name)) return kSoundRaise;
    AudioService* audio = TQMusicService::GetAudioService();
    return PushBool(state, audio != nullptr && audio->UnloadBank(name.c_str(), nullptr));
}

int SeekOnEventBody(lua_State* state) {
    tov::utf8string name;
    float milliseconds = 0.0f;
    if (!ReadName(state, "toskSound::SeekOnEvent", 2, name)) return kSoundRaise;
    AudioService* audio = TQMusicService::GetAudioService();
    // The limits come before the cast because a float outside the int32_t range has no defined
    // conversion: -50 becomes 0 and 3e9 becomes 2e9, which is below 2147483647. A value that is
    // not finite means no seek, and the script sees no error.
    if (audio != nullptr && ReadValue(state, 2, milliseconds))
        audio->SeekOnEvent(name.c_str(), int32_t(std::fmax(0.0f, std::fmin(milliseconds, 2.0e9f))));
    return 0;
}

// Each body is a template argument of SoundRaising, so every entry is a plain function pointer of
// the kind Lua calls. The null pair ends the list and must stay last.
const bapiLua::ModuleFunction kSoundFunctions[] = {
    {"PostEvent", &SoundRaising<&PostEventBody>},
    {"SetRTPC", &SoundRaising<&SetParameterBody<false>>},
    {"SetGlobalRTPC", &SoundRaising<&SetParameterBody<true>>},
    {"GetRTPC", &SoundRaising<&GetParameterBody>},
    {"LoadBank", &SoundRaising<&LoadBankBody>},
    {"UnloadBank", &SoundRaising<&UnloadBankBody>},
    {"SeekOnEvent", &SoundRaising<&SeekOnEventBody>},
    {nullptr, nullptr},
};

}  // namespace

// The name follows Lua's convention of luaopen_ plus the module name, and C linkage keeps it
// unmangled.
extern "C" int luaopen_toskSound(lua_State* state) {
    const int top = lua_gettop(state);
    bapiLua::OpenModuleTable(state, "toskSound", kSoundFunctions, nullptr, 0);
    lua_settop(state, top);
    return 1;
}
