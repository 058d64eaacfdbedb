// Stand-in of the Flash UI player kit until a real kit is available to build with.
// The Lua side of stand-in movies: proxies of kit values, the movie's
// global functions, the instruction budget.
#include "platform/uikit/standin/MovieScript.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "platform/uikit/standin/MovieClips.h"
#include "platform/uikit/standin/StandinMovie.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "tov/Log/Log.h"

namespace uikit::standin {
namespace {

// Same text as kValueProxyMetatable in MovieClips.h. The metatable is registered and looked up by
// this name, so the two must change together.
constexpr const char* kProxyMetatable = "uikit.standin.Value";
constexpr const char* kScriptKey = "uikit.standin.MovieScript";
// Tables deeper than this are not converted (a table that holds itself
// would never end).
constexpr int kMaxTableDepth = 32;

// Answers null instead of raising an error when the value is not a proxy. The pointer leads into
// memory Lua owns, so it is good only while the userdata is reachable.
Value* CheckProxy(lua_State* state, int index) {
    return static_cast<Value*>(luaL_testudata(state, index, kProxyMetatable));
}

// Lookup order is clip properties, then array elements, then "length" of an array, then ordinary
// members. A clip property therefore hides a member of the same name. A number that is no valid
// index, such as -1 or 1.5, reads nothing and pushes the untouched `out`.
int ProxyIndex(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value* self = CheckProxy(state, 1);
    if (self == nullptr) return 0;
    if (self->IsManaged() && GetClip(self->GetObject()) != nullptr && lua_type(state, 2) == LUA_TSTRING &&
        ClipIndex(state, script, *self, lua_tostring(state, 2)))
        return 1;
    Value out;
    if (lua_type(state, 2) == LUA_TNUMBER && self->IsArray()) {
        int64_t index = 0;
        if (ScriptNumberToInteger(lua_tonumber(state, 2), 0, UINT32_MAX, &index))
            self->GetElement(static_cast<uint32_t>(index), &out);
    } else if (const char* name = lua_tostring(state, 2)) {
        if (std::strcmp(name, "length") == 0 && self->IsArray()) {
            lua_pushinteger(state, self->GetArraySize());
            return 1;
        }
        self->GetMember(name, &out);
    }
    script->PushValue(out);
    return 1;
}

// Follows the order of ProxyIndex, but a bad array index raises an error here where a read passes
// quietly. Assigning nil to a name deletes the member, as it removes a key from a Lua table; on an
// array index the converted nil is stored as an element.
int ProxyNewIndex(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value* self = CheckProxy(state, 1);
    if (self == nullptr) return 0;
    if (self->IsManaged() && GetClip(self->GetObject()) != nullptr && lua_type(state, 2) == LUA_TSTRING &&
        ClipNewIndex(state, script, *self, lua_tostring(state, 2)))
        return 0;
    Value value = script->ToValue(3);
    if (lua_type(state, 2) == LUA_TNUMBER && self->IsArray()) {
        int64_t index = 0;
        if (!ScriptNumberToInteger(lua_tonumber(state, 2), 0, UINT32_MAX, &index))
            return luaL_error(state, "not an array index");
        self->SetElement(static_cast<uint32_t>(index), value);
    } else if (const char* name = lua_tostring(state, 2)) {
        if (lua_isnil(state, 3)) {
            self->DeleteMember(name);
        } else {
            self->SetMember(name, value);
        }
    }
    return 0;
}

int ProxyCall(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value* self = CheckProxy(state, 1);
    if (self == nullptr || !script->GetHeap()->IsFunction(*self)) return luaL_error(state, "not a function");
    // Lua puts the called proxy itself at index 1, so the arguments start at 2: f(a, b) has a top
    // of 3 and a count of 2.
    const int count = lua_gettop(state) - 1;
    std::vector<Value> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(script->ToValue(i + 2));
    Value result;
    Value function = *self;
    script->GetHeap()->CallFunction(function, Value(), arguments.data(),
                                    static_cast<uint32_t>(arguments.size()), &result);
    script->PushValue(result);
    return 1;
}

// PushValue builds the Value inside Lua's memory, so only its destructor is run here and Lua frees
// the block. Without it the Value would never let go of what it holds.
int ProxyGc(lua_State* state) {
    if (Value* self = CheckProxy(state, 1)) self->~Value();
    return 0;
}

int ProxyToString(lua_State* state) {
    Value* self = CheckProxy(state, 1);
    lua_pushstring(state, self != nullptr && self->IsArray() ? "[array]" : "[object]");
    return 1;
}

// Nil or a left-out argument becomes empty text. Other non-numbers go through luaL_tolstring,
// which honours __tostring, so a proxy reads "[object]" or "[array]". The text is copied before
// the pop because the pointer is only good while the string is on the stack.
std::string ArgumentText(lua_State* state, int index) {
    if (lua_isnoneornil(state, index)) return "";
    if (lua_type(state, index) == LUA_TNUMBER) return tun::PushNumberText(state, index);
    size_t length = 0;
    const char* text = luaL_tolstring(state, index, &length);
    std::string copy(text, length);
    lua_pop(state, 1);
    return copy;
}

int TraceText(lua_State* state) {
    MovieScript::From(state)->Trace(ArgumentText(state, 1).c_str());
    return 0;
}

int FSCommand(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    const std::string command = ArgumentText(state, 1);
    const std::string arguments = ArgumentText(state, 2);
    script->View()->FSCommand(command.c_str(), arguments.c_str());
    return 0;
}

int ExternalCall(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    const std::string method = ArgumentText(state, 1);
    std::vector<Value> arguments;
    // Index 1 is the method name, so the handler's arguments run from 2 to the top of the stack.
    for (int i = 2; i <= lua_gettop(state); ++i) arguments.push_back(script->ToValue(i));
    const Value result =
        script->View()->ExternalCall(method.c_str(), arguments.data(), static_cast<uint32_t>(arguments.size()));
    script->PushValue(result);
    return 1;
}

// gotoAndStop / gotoAndPlay: a frame number or a label.
int GotoFrame(lua_State* state, bool play) {
    MovieScript* script = MovieScript::From(state);
    Value root = script->View()->Root();
    bool moved = false;
    // The test is on the Lua type, so the number 5 is a frame while the string "5" is looked up as
    // a label. Frame 0, negative numbers and fractions raise an error; an argument that is neither
    // number nor text just answers false.
    if (lua_type(state, 1) == LUA_TNUMBER) {
        int64_t frame = 0;
        if (!ScriptNumberToInteger(lua_tonumber(state, 1), 1, UINT32_MAX, &frame))
            return luaL_error(state, "not a frame number");
        moved = play ? root.GotoAndPlay(static_cast<uint32_t>(frame)) : root.GotoAndStop(static_cast<uint32_t>(frame));
    } else if (const char* label = lua_tostring(state, 1)) {
        moved = play ? root.GotoAndPlay(label) : root.GotoAndStop(label);
    }
    lua_pushboolean(state, moved);
    return 1;
}
int GotoAndStop(lua_State* state) { return GotoFrame(state, false); }
int GotoAndPlay(lua_State* state) { return GotoFrame(state, true); }

int Stop(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value root = script->View()->Root();
    root.GetObject()->playing = false;
    return 0;
}
int Play(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value root = script->View()->Root();
    root.GetObject()->playing = true;
    return 0;
}

// Duplicates are not looked for: an object added twice is called twice per event.
int KeyAddListener(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value listener = script->ToValue(1);
    if (!listener.IsObject()) return luaL_error(state, "Key.addListener takes an object");
    script->Listeners().push_back(listener);
    return 0;
}
int KeyRemoveListener(lua_State* state) {
    MovieScript* script = MovieScript::From(state);
    Value listener = script->ToValue(1);
    auto& listeners = script->Listeners();
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        // Compares the objects behind the values, because each push of an object makes a new
        // proxy. One call takes out a single entry, so an object added twice needs two removals.
        if (it->IsObject() && it->GetObject() == listener.GetObject()) {
            listeners.erase(it);
            break;
        }
    }
    return 0;
}
int KeyGetCode(lua_State* state) {
    lua_pushinteger(state, MovieScript::From(state)->GetLastKey());
    return 1;
}
int KeyGetAscii(lua_State* state) {
    lua_pushinteger(state, MovieScript::From(state)->GetLastAscii());
    return 1;
}

// declareFont(name, file): a font of the movie; true when taken.
int DeclareFont(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    const char* file = luaL_checkstring(state, 2);
    lua_pushboolean(state, MovieScript::From(state)->View()->DeclareFont(name, file));
    return 1;
}

// Count hook that ProtectedCall installs. The error raised here unwinds the running script and
// reaches lua_pcall like any other script error.
void Budget(lua_State* state, lua_Debug*) { luaL_error(state, "instruction budget exceeded"); }

}  // namespace

bool ScriptNumberToInteger(double number, int64_t least, int64_t most, int64_t* out) {
    if (!std::isfinite(number) || number != std::trunc(number)) return false;
    // The range is checked before the cast, since converting a double that does not fit the
    // integer type is undefined. With limits 1 and UINT32_MAX, 5.0 gives 5, while 0, 5.5 and
    // 4294967296 are refused and leave *out alone.
    if (number < static_cast<double>(least) || number > static_cast<double>(most)) return false;
    *out = static_cast<int64_t>(number);
    return true;
}

MovieScript::MovieScript(MovieViewImpl* view, Heap* heap, std::string movieName)
    : m_view(view), m_heap(heap), m_movieName(std::move(movieName)) {
    // Without a state the object still exists: m_failed is set, m_state stays null, and the
    // methods the host calls test m_state before they use Lua.
    m_state = tun::CreateLuaState();
    if (m_state == nullptr) {
        m_failed = true;
        return;
    }
    lua_State* L = m_state;
    // A movie's script reaches its movie and nothing of the machine.
    for (const char* name : {"io", "os", "package", "require", "dofile", "loadfile", "debug", "module"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    // The native functions get only a lua_State, so From() finds this object through the registry.
    // The raw pointer means the MovieScript must stay at one address for as long as the state is
    // open.
    lua_pushlightuserdata(L, this);
    lua_setfield(L, LUA_REGISTRYINDEX, kScriptKey);

    // Must come before the first PushValue of an object: luaL_setmetatable finds the metatable by
    // name, and _root and _global pushed earlier would be userdata without any behaviour.
    luaL_newmetatable(L, kProxyMetatable);
    const luaL_Reg proxy[] = {{"__index", ProxyIndex}, {"__newindex", ProxyNewIndex}, {"__call", ProxyCall},
                              {"__gc", ProxyGc}, {"__tostring", ProxyToString}, {nullptr, nullptr}};
    luaL_setfuncs(L, proxy, 0);
    lua_pop(L, 1);

    PushValue(view->Root());
    lua_setglobal(L, "_root");
    PushValue(view->Global());
    lua_setglobal(L, "_global");
    const luaL_Reg globals[] = {{"trace", TraceText}, {"fscommand", FSCommand}, {"gotoAndStop", GotoAndStop},
                                {"gotoAndPlay", GotoAndPlay}, {"stop", Stop}, {"play", Play},
                                {"declareFont", DeclareFont}, {nullptr, nullptr}};
    for (const luaL_Reg* entry = globals; entry->name != nullptr; ++entry) {
        lua_pushcfunction(L, entry->func);
        lua_setglobal(L, entry->name);
    }
    lua_newtable(L);
    lua_pushcfunction(L, ExternalCall);
    lua_setfield(L, -2, "call");
    lua_setglobal(L, "ExternalInterface");
    lua_newtable(L);
    lua_pushcfunction(L, KeyAddListener);
    lua_setfield(L, -2, "addListener");
    lua_pushcfunction(L, KeyRemoveListener);
    lua_setfield(L, -2, "removeListener");
    lua_pushcfunction(L, KeyGetCode);
    lua_setfield(L, -2, "getCode");
    lua_pushcfunction(L, KeyGetAscii);
    lua_setfield(L, -2, "getAscii");
    lua_setglobal(L, "Key");
    OpenClipLibrary(L);
}

MovieScript::~MovieScript() {
    // Done while m_state is still set, so that script functions released with the listeners can
    // still be unreferenced.
    m_listeners.clear();
    if (m_state != nullptr) {
        // Script functions of the heap let go of their references first.
        lua_State* state = m_state;
        // lua_close runs ProxyGc on every remaining proxy. With m_state already null, a
        // ReleaseScriptFunction reached from there does nothing instead of touching the closing
        // state.
        m_state = nullptr;
        lua_close(state);
    }
}

// Restores the stack before returning, so native functions can call it without shifting their
// arguments.
MovieScript* MovieScript::From(lua_State* state) {
    lua_getfield(state, LUA_REGISTRYINDEX, kScriptKey);
    auto* script = static_cast<MovieScript*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return script;
}

void MovieScript::Trace(const char* text) { m_view->Message(text); }

bool MovieScript::ProtectedCall(int arguments, int results, const char* what) {
    // The budget is per call from the host: a native function that calls
    // back into the script spends from the same budget.
    if (m_callDepth++ == 0) lua_sethook(m_state, Budget, LUA_MASKCOUNT, static_cast<int>(kInstructionBudget));
    // Takes the function and its arguments off the stack. On success `results` values stay for the
    // caller to pop; on failure one error value is left, which is logged and popped below, so a
    // caller that gets false finds nothing extra.
    const int status = lua_pcall(m_state, arguments, results, 0);
    if (--m_callDepth == 0) lua_sethook(m_state, nullptr, 0, 0);
    if (status == LUA_OK) return true;
    // Null when the script raised something other than text or a number, for example error({}).
    const char* message = lua_tostring(m_state, -1);
    TOV_LOG(tov::kLogErr1, "movie %s: script stopped in %s: %s", m_movieName.c_str(), what,
            message != nullptr ? message : "(no message)");
    lua_pop(m_state, 1);
    return false;
}

bool MovieScript::Run(const std::string& source, const std::string& chunkName) {
    if (m_state == nullptr) return false;
    // The leading "@" tells Lua that the name is a file name, so messages read like "name:line:
    // ...".
    const std::string name = "@" + chunkName;
    // Text only: a precompiled chunk is refused like any other bad script.
    if (luaL_loadbufferx(m_state, source.data(), source.size(), name.c_str(), "t") != LUA_OK) {
        const char* message = lua_tostring(m_state, -1);
        TOV_LOG(tov::kLogErr1, "movie %s: script does not compile: %s", m_movieName.c_str(),
                message != nullptr ? message : "(no message)");
        lua_pop(m_state, 1);
        m_failed = true;
        return false;
    }
    // Only a compile error or a failing main chunk marks the script as failed. An error in a later
    // handler is logged by ProtectedCall and leaves m_failed as it was.
    if (!ProtectedCall(0, 0, "its main chunk")) {
        m_failed = true;
        return false;
    }
    return true;
}

// The handler is looked up again on every call, so a script may set, replace or delete
// onEnterFrame at any time. The root goes along as the call's this object.
void MovieScript::EnterFrame() {
    if (m_state == nullptr) return;
    Value root = m_view->Root();
    Value handler;
    if (!root.GetMember("onEnterFrame", &handler) || !m_heap->IsFunction(handler)) return;
    m_heap->CallFunction(handler, root, nullptr, 0, nullptr);
}

// Key and character are stored first, so Key.getCode() and Key.getAscii() already answer this
// event inside the handlers. A listener that takes the key does not end the loop; the rest are
// called too.
bool MovieScript::KeyEvent(uint32_t keyCode, uint32_t character, bool down) {
    m_lastKey = keyCode;
    m_lastAscii = character;
    bool taken = false;
    // Walks a copy, because a handler may call Key.addListener or Key.removeListener, which would
    // invalidate iterators into m_listeners. A listener added during the event waits for the next
    // one, and one removed during it is still called.
    auto listeners = m_listeners;
    for (Value& listener : listeners) {
        Value argument(static_cast<double>(keyCode));
        if (listener.Invoke(down ? "onKeyDown" : "onKeyUp", nullptr, &argument, 1)) taken = true;
    }
    return taken;
}

// Leaves m_lastKey alone, so Key.getCode() goes on answering the last key while Key.getAscii()
// answers this character. The list is copied for the same reason as in KeyEvent.
bool MovieScript::CharEvent(uint32_t character) {
    m_lastAscii = character;
    bool taken = false;
    auto listeners = m_listeners;
    for (Value& listener : listeners) {
        Value argument(static_cast<double>(character));
        if (listener.Invoke("onChar", nullptr, &argument, 1)) taken = true;
    }
    return taken;
}

void MovieScript::CollectGarbage() {
    if (m_state != nullptr) lua_gc(m_state, LUA_GCCOLLECT, 0);
}

// `function` is a registry reference made by luaL_ref in ToValue. The this object is passed as the
// first Lua parameter, so a call with 2 arguments hands 3 values to the function. Returns false,
// with *result unwritten, when the stack cannot grow or the script fails.
bool MovieScript::CallScriptFunction(int32_t function, const Value& thisObject, const Value* arguments,
                                     uint32_t count, Value* result) {
    if (m_state == nullptr) return false;
    const int top = lua_gettop(m_state);
    if (!lua_checkstack(m_state, static_cast<int>(count) + 4)) return false;
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, function);
    PushValue(thisObject);
    for (uint32_t i = 0; i < count; ++i) PushValue(arguments[i]);
    const bool done = ProtectedCall(static_cast<int>(count) + 1, 1, "a function call");
    // The result is converted while it is still on the stack; the lua_settop after it then puts
    // the stack back to its height at entry, whether the call worked or not.
    if (done && result != nullptr) *result = ToValue(-1);
    lua_settop(m_state, top);
    return done;
}

// Gives the registry slot back, after which Lua may reuse the number, so a reference must be
// released once and not called again.
void MovieScript::ReleaseScriptFunction(int32_t function) {
    if (m_state != nullptr) luaL_unref(m_state, LUA_REGISTRYINDEX, function);
}

// 0 stands for "no such label", which is free because frames count from 1. With labels = {intro =
// 10}, "intro" gives 10; an entry of 0, 2.5 or the text "10" gives 0.
uint32_t MovieScript::FindLabel(const char* label) {
    if (m_state == nullptr || label == nullptr) return 0;
    const int top = lua_gettop(m_state);
    uint32_t frame = 0;
    lua_getglobal(m_state, "labels");
    if (lua_istable(m_state, -1)) {
        lua_getfield(m_state, -1, label);
        int64_t number = 0;
        if (lua_type(m_state, -1) == LUA_TNUMBER &&
            ScriptNumberToInteger(lua_tonumber(m_state, -1), 1, UINT32_MAX, &number))
            frame = static_cast<uint32_t>(number);
    }
    lua_settop(m_state, top);
    return frame;
}

// Leaves exactly one value on the stack for every kind, which callers rely on when they count
// arguments or set a field next. Kinds without a case become nil.
void MovieScript::PushValue(const Value& value) {
    switch (value.GetKind()) {
        case kValueBoolean: lua_pushboolean(m_state, value.GetBool()); return;
        case kValueNumber: {
            // Whole numbers reach the script as integers, as ActionScript
            // prints them ("5", not "5.0").
            const double number = value.GetNumber();
            // Below 2^53 in size a double holds whole numbers exactly, and the cast to lua_Integer
            // cannot overflow. 5.0 goes over as 5; 2.5, 1e300 and infinities stay floats.
            if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
                lua_pushinteger(m_state, static_cast<lua_Integer>(number));
            } else {
                lua_pushnumber(m_state, number);
            }
            return;
        }
        case kValueString: lua_pushlstring(m_state, value.GetText().data(), value.GetText().size()); return;
        case kValueObject:
        case kValueArray:
        case kValueDisplayObject: {
            // The Value is constructed before the metatable is set, so __gc cannot run on raw
            // memory. Every push makes a separate userdata, even for an object the script already
            // holds.
            void* memory = lua_newuserdatauv(m_state, sizeof(Value), 0);
            new (memory) Value(value);
            luaL_setmetatable(m_state, kProxyMetatable);
            return;
        }
        default: lua_pushnil(m_state); return;
    }
}

Value MovieScript::ToValue(int index, int depth) {
    // Made absolute because the code below pushes onto the stack. The recursive calls pass -1,
    // which would point at another value after the first push.
    index = lua_absindex(m_state, index);
    switch (lua_type(m_state, index)) {
        case LUA_TBOOLEAN: return Value(lua_toboolean(m_state, index) != 0);
        case LUA_TNUMBER: return Value(static_cast<double>(lua_tonumber(m_state, index)));
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(m_state, index, &length);
            return Value(std::string(text, length));
        }
        case LUA_TUSERDATA:
            // A proxy gives back the kit value it wraps, so an object that passes through the
            // script keeps its identity. Userdata of another type becomes an empty Value.
            if (Value* proxy = CheckProxy(m_state, index)) return *proxy;
            return Value();
        case LUA_TFUNCTION: {
            lua_pushvalue(m_state, index);
            // luaL_ref pops the copy pushed above and keeps the function alive in the registry
            // until ReleaseScriptFunction is called. Converting the same function twice takes two
            // references.
            return m_heap->CreateScriptFunction(luaL_ref(m_state, LUA_REGISTRYINDEX));
        }
        case LUA_TTABLE: {
            // The outermost table has depth 0, so tables nested 32 levels inside it become null.
            // Tables are copied into new heap objects: later changes to the Lua table do not reach
            // the converted value.
            if (depth >= kMaxTableDepth) return Value::Null();
            // A sequence becomes an array, anything else an object.
            const lua_Integer length = static_cast<lua_Integer>(lua_rawlen(m_state, index));
            // Any sequence part makes the whole table an array, and its named keys are dropped.
            // Lua counts from 1 and the array from 0, so {10, 20} gives element 0 = 10 and element
            // 1 = 20. An empty table becomes an object.
            if (length > 0) {
                Value array = m_heap->Create(ObjectType::kArray);
                for (lua_Integer i = 1; i <= length; ++i) {
                    lua_rawgeti(m_state, index, i);
                    array.SetElement(static_cast<uint32_t>(i - 1), ToValue(-1, depth + 1));
                    lua_pop(m_state, 1);
                }
                return array;
            }
            Value object = m_heap->Create(ObjectType::kObject);
            lua_pushnil(m_state);
            while (lua_next(m_state, index) != 0) {
                // Keys that are not strings are skipped. The type test also keeps lua_tostring
                // away from numeric keys, which it would convert in place and so confuse lua_next.
                if (lua_type(m_state, -2) == LUA_TSTRING)
                    object.SetMember(lua_tostring(m_state, -2), ToValue(-1, depth + 1));
                // Pops the value only; lua_next needs the key to find the following entry.
                lua_pop(m_state, 1);
            }
            return object;
        }
        default: return Value();
    }
}

}  // namespace uikit::standin
