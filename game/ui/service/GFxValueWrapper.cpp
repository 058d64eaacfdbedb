// The Lua object type of Flash values.
#include "game/ui/service/GFxValueWrapper.h"

#include <lua.hpp>

#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "game/ui/service/GFxValueHandles.h"
#include "runtime/tun/Lua/DataStreamModule.h"
#include "tov/Streams/DataStream.h"

// ---- The registry -----------------------------------------------------------------

void GFxValueRegistry::Release(List& list) {
    // The next pointer is saved first because the links are cleared in the same pass. The wrappers
    // themselves are Lua's memory and stay: with `listed` false, a later finalizer finds nothing
    // to unlink and just destroys the undefined value.
    for (GFxValueWrapper* wrapper = list.head; wrapper != nullptr;) {
        GFxValueWrapper* next = wrapper->next;
        wrapper->value.SetUndefined();
        wrapper->prev = wrapper->next = nullptr;
        wrapper->listed = false;
        wrapper = next;
    }
    list.head = nullptr;
    list.count = 0;
}

GFxValueRegistry::List& GFxValueRegistry::Added(uint32_t owner) {
    List& list = m_owners[owner];
    // A fresh list starts with serial 0 and takes the next number here; adding a registered owner
    // again keeps its serial and wrappers. An owner released and added again gets a new serial,
    // say 4 after 3, so wrappers tied to the old one no longer match.
    if (list.serial == 0) list.serial = ++m_nextSerial;
    return list;
}

GFxValueRegistry::List* GFxValueRegistry::Find(uint32_t owner) {
    // A cache of one entry for runs of calls on the same movie. It points into m_owners, so
    // whatever erases that list must also reset m_lastList. A miss is not remembered, so an owner
    // added later is still found.
    if (m_lastList != nullptr && m_lastOwner == owner) return m_lastList;
    const auto found = m_owners.find(owner);
    if (found == m_owners.end()) return nullptr;
    m_lastOwner = owner;
    m_lastList = &found->second;
    return m_lastList;
}

void GFxValueRegistry::ReleaseOwner(uint32_t owner) {
    const auto found = m_owners.find(owner);
    if (found == m_owners.end()) return;
    Release(found->second);
    if (m_lastList == &found->second) m_lastList = nullptr;
    m_owners.erase(found);
    // Tied wrappers are in no list, so Release does not reach them. Raising the counter puts the
    // count they stored out of date, the sign that their owner has to be looked up again.
    ++m_releases;
}

void GFxValueRegistry::ReleaseAll() {
    for (auto& [owner, list] : m_owners) Release(list);
    m_owners.clear();
    m_lastList = nullptr;
    ++m_releases;
}

void GFxValueRegistry::Tie(GFxValueWrapper* wrapper) {
    const List* found = Find(wrapper->owner);
    if (found == nullptr) return;  // an owner not registered: it keeps its value
    wrapper->tie = this;
    // The registry keeps no pointer to a tied wrapper; the wrapper remembers instead which owner
    // it had and how many releases had happened. Lua can therefore free it without telling the
    // registry.
    wrapper->ownerSerial = found->serial;
    wrapper->releasesSeen = m_releases;
}

void GFxValueRegistry::RefreshAfterRelease(GFxValueWrapper* wrapper) {
    const List* found = Find(wrapper->owner);
    // The release may have been another owner's. A wrapper with serial 3 that saw 10 releases,
    // checked at 11 while its owner still has serial 3, keeps its value and stores 11, so the
    // lookup is not repeated until the next release.
    if (found != nullptr && found->serial == wrapper->ownerSerial) {
        wrapper->releasesSeen = m_releases;
        return;
    }
    // Its owner went (a movie of the same key since is another owner).
    wrapper->value.SetUndefined();
    // Without a tie, Current no longer asks the registry about this wrapper: it stays undefined
    // for good, even if the same owner key is registered again.
    wrapper->tie = nullptr;
}

// Decides whether a wrapper may vanish without its destructor: FinishWrapper leaves the finalizer
// off when this is true, and Lua then just frees the memory. Anything the value would have to give
// back, a managed reference or a heap buffer, must make it false.
bool IsPlainGFxValue(const uikit::Value& value) {
    if (value.IsManaged()) return false;
    // A short string lives inside the string object (no buffer to free).
    const std::string& text = value.GetText();
    const char* inside = reinterpret_cast<const char*>(&text);
    return text.data() >= inside && text.data() < inside + sizeof(text);
}

void GFxValueRegistry::Link(GFxValueWrapper* wrapper) {
    // Linking a listed wrapper again could make it point at itself, so it is left alone. Where the
    // owner has no list the wrapper stays unlisted and keeps its value until Lua collects it.
    if (wrapper->listed) return;
    List* found = Find(wrapper->owner);
    if (found == nullptr) return;
    List& list = *found;
    wrapper->prev = nullptr;
    wrapper->next = list.head;
    if (list.head != nullptr) list.head->prev = wrapper;
    list.head = wrapper;
    ++list.count;
    wrapper->listed = true;
}

bool GFxValueRegistry::Unlink(GFxValueWrapper* wrapper) {
    // After Release the wrapper is no longer listed, so a finalizer that runs once the movie is
    // gone stops here and does not look for a list that was erased.
    if (!wrapper->listed) return false;
    List* found = Find(wrapper->owner);
    if (found == nullptr) return false;
    List& list = *found;
    // A wrapper without a predecessor is the head, so the list has to start at its successor
    // instead; otherwise `head` would point at memory Lua is about to free.
    if (wrapper->prev != nullptr) wrapper->prev->next = wrapper->next;
    else list.head = wrapper->next;
    if (wrapper->next != nullptr) wrapper->next->prev = wrapper->prev;
    --list.count;
    wrapper->prev = wrapper->next = nullptr;
    wrapper->listed = false;
    return true;
}

size_t GFxValueRegistry::GetLiveCount(uint32_t owner) const {
    const auto found = m_owners.find(owner);
    // Counts listed wrappers only. With two managed results and one plain number read through
    // GetMember the answer is 2, because the number is tied and not listed.
    return found != m_owners.end() ? found->second.count : 0;
}

namespace {

constexpr const char* kNullUserdata = "Error in Complex Object API script binding layer! Null userdata! ";
constexpr const char* kMatrix3DError =
    "Error in Complex Object API script binding layer! Number expected in                     3D matrix, got "
    "unexpected data type. Check matrix format in SetDisplayMatrix3D";
constexpr const char* kMulError =
    "Error in Complex Object API script binding layer! Number expected in \t\t\t\t\t\t\t\t\t3D matrix, got "
    "unexpected data type. Check 3D matrix multiplication operation";

GFxValueRegistry* Registry(lua_State* state) {
    lua_getfield(state, LUA_REGISTRYINDEX, kGFxValuesRegistryKey);
    // For a missing field lua_touserdata gives null, so a state in which the module was not opened
    // yields no registry; the callers test for that and leave the wrapper unlisted.
    auto* registry = static_cast<GFxValueRegistry*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return registry;
}

// The methods carry the wrapper metatable as their first upvalue, the
// registry as their second, the string "__gc" as their third and the
// finalizer as their fourth: a method call compares and reads them instead
// of looking them up by name.
constexpr int kMetatableUpvalue = 1;
constexpr int kRegistryUpvalue = 2;
constexpr int kCollectKeyUpvalue = 3;
constexpr int kCollectUpvalue = 4;

// The wrapper with its value brought up to date (a plain one whose owner
// went reads as undefined).
GFxValueWrapper* Current(GFxValueWrapper* wrapper) {
    // Listed wrappers have no tie and need no check, since Release clears their values directly.
    // Code that reads a wrapper's value has to come through here first, or it may see the value of
    // an owner that is gone.
    if (wrapper->tie != nullptr) wrapper->tie->Refresh(wrapper);
    return wrapper;
}

GFxValueWrapper* Check(lua_State* state, int index = 1) {
    if (lua_type(state, index) == LUA_TUSERDATA && lua_getmetatable(state, index)) {
        // Comparing with the upvalue saves the lookup by name. In a function without upvalues the
        // index is not valid, lua_rawequal answers 0 and the checked form below decides. The
        // metatable is popped in either case, as lua_getmetatable pushed it.
        const bool ours = lua_rawequal(state, -1, lua_upvalueindex(kMetatableUpvalue)) != 0;
        lua_pop(state, 1);
        if (ours) return Current(static_cast<GFxValueWrapper*>(lua_touserdata(state, index)));
    }
    // Another value, or a caller without the upvalues: the checked form, with
    // its argument error. Only a full userdata can be a wrapper: the checked
    // form takes a light one whose type was given the wrappers' metatable.
    if (lua_type(state, index) != LUA_TUSERDATA) luaL_typeerror(state, index, kGFxValueMetatable);
    return Current(static_cast<GFxValueWrapper*>(luaL_checkudata(state, index, kGFxValueMetatable)));
}

GFxValueRegistry* MethodRegistry(lua_State* state) {
    // The finalizer has just three upvalues, but the registry is the second of them, so it takes
    // this short way too. A function without upvalues falls back to the named field.
    if (lua_type(state, lua_upvalueindex(kRegistryUpvalue)) == LUA_TLIGHTUSERDATA)
        return static_cast<GFxValueRegistry*>(lua_touserdata(state, lua_upvalueindex(kRegistryUpvalue)));
    return Registry(state);
}

// The wrapper metatable (an upvalue) set on the new userdata on top while
// the metatable has no "__gc": Lua registers an object for finalization
// only when its metatable has one as it is set. No collection step runs
// between taking the field away and putting it back (these calls make no
// garbage-collection step), so no other wrapper is finalized without it.
void SetMetatableWithoutFinalizer(lua_State* state) {
    const int metatable = lua_upvalueindex(kMetatableUpvalue);
    const int key = lua_upvalueindex(kCollectKeyUpvalue);
    lua_pushvalue(state, key);
    lua_pushnil(state);
    lua_rawset(state, metatable);
    lua_pushvalue(state, metatable);
    // The copy of the metatable on top is popped and set on the userdata below it. This has to
    // happen between the two lua_rawset calls, the only time the field is absent.
    lua_setmetatable(state, -2);
    lua_pushvalue(state, key);
    lua_pushvalue(state, lua_upvalueindex(kCollectUpvalue));
    lua_rawset(state, metatable);
}

// A new wrapper on the top of the stack with an undefined value and no
// metatable yet: a method reads its result straight into it (no temporary
// value moved in and destroyed), then FinishWrapper, with nothing between
// that can raise a Lua error (a managed value in a wrapper without its
// metatable would never be released).
GFxValueWrapper* NewWrapper(lua_State* state, uint32_t owner) {
    void* memory = lua_newuserdatauv(state, sizeof(GFxValueWrapper), 0);
    // Lua owns the memory, so the object is built in place and ended in place by Collect's
    // explicit destructor call, not with delete. The null pointers and false mean no neighbours
    // and not listed.
    return new (memory) GFxValueWrapper{uikit::Value(), owner, nullptr, nullptr, false};
}

// The new wrapper on the top of the stack, tied or listed, with the
// metatable: PushGFxValue for the methods, through their upvalues.
void FinishWrapper(lua_State* state, GFxValueWrapper* wrapper) {
    // The fourth upvalue exists just for functions registered from kMethods, so its type tells
    // whether all four can be used. Otherwise both the registry and the metatable are found by
    // name.
    const bool upvalues = lua_type(state, lua_upvalueindex(kCollectUpvalue)) == LUA_TFUNCTION;
    GFxValueRegistry* registry = upvalues ? static_cast<GFxValueRegistry*>(lua_touserdata(
                                                state, lua_upvalueindex(kRegistryUpvalue)))
                                          : Registry(state);
    // A plain value needs no destructor, so it is tied and gets no finalizer, which spares the
    // collector work for each number or short text a script reads. SetMetatableWithoutFinalizer
    // reads the upvalues, so without them even a plain value takes the listed way.
    if (upvalues && IsPlainGFxValue(wrapper->value)) {
        wrapper->plain = true;
        if (registry != nullptr) registry->Tie(wrapper);
        SetMetatableWithoutFinalizer(state);
        return;
    }
    if (registry != nullptr) registry->Link(wrapper);
    if (upvalues) {
        lua_pushvalue(state, lua_upvalueindex(kMetatableUpvalue));
        lua_setmetatable(state, -2);
    } else {
        luaL_setmetatable(state, kGFxValueMetatable);
    }
}

void PushWrapper(lua_State* state, uikit::Value&& value, uint32_t owner) {
    GFxValueWrapper* wrapper = NewWrapper(state, owner);
    wrapper->value = std::move(value);
    FinishWrapper(state, wrapper);
}
void PushWrapper(lua_State* state, const uikit::Value& value, uint32_t owner) {
    // The copy leaves the caller's value intact, which GetValue needs: it passes on the value its
    // own wrapper still holds.
    PushWrapper(state, uikit::Value(value), owner);
}

// The methods whose first argument the binding layer names when it is no
// userdata: its own message, then the checked type's.
GFxValueWrapper* CheckObject(lua_State* state) {
    // lua_isuserdata is also true for light userdata, so such an argument passes this test and is
    // turned down by Check with the type error instead.
    if (!lua_isuserdata(state, 1)) {
        lua_pushstring(state, kNullUserdata);
        lua_error(state);
    }
    return Check(state);
}

void PushMatrix(lua_State* state, const uikit::Matrix3D& matrix) {
    lua_createtable(state, 16, 0);
    for (int i = 0; i < 16; ++i) {
        // Rows come first: i = 5 reads m[1][1] and goes to Lua index 6. ReadMatrix uses the same
        // order, so a matrix handed to a script and back keeps its layout.
        lua_pushnumber(state, matrix.m[i / 4][i % 4]);
        lua_rawseti(state, -2, i + 1);
    }
    luaL_setmetatable(state, kGFxMatrixMetatable);
}

// 16 numbers of the table at `index`; false at the first that is not one.
bool ReadMatrix(lua_State* state, int index, uikit::Matrix3D* matrix) {
    // Made absolute before the loop, because each pushed element would shift what a negative index
    // such as MatrixMul's -1 refers to.
    index = lua_absindex(state, index);
    if (!lua_istable(state, index)) return false;
    for (int i = 0; i < 16; ++i) {
        lua_rawgeti(state, index, i + 1);
        // The exact type is tested, so a text like "1" is refused although Lua could convert it.
        // On false the elements before the bad one are already written, so the caller must not use
        // the matrix.
        const bool number = lua_type(state, -1) == LUA_TNUMBER;
        if (number) matrix->m[i / 4][i % 4] = static_cast<float>(lua_tonumber(state, -1));
        lua_pop(state, 1);
        if (!number) return false;
    }
    return true;
}

// A Lua value as a kit value: numbers first, then strings, booleans and
// wrappers; anything else is undefined (`set` false).
uikit::Value ToKitValue(lua_State* state, int index, bool* set) {
    *set = true;
    // These tests take the exact type: the text "12" stays a string, where lua_isnumber would have
    // accepted it as a number.
    if (lua_type(state, index) == LUA_TNUMBER) return uikit::Value(static_cast<double>(lua_tonumber(state, index)));
    if (lua_type(state, index) == LUA_TSTRING) return uikit::Value(lua_tostring(state, index));
    if (lua_type(state, index) == LUA_TBOOLEAN) return uikit::Value(lua_toboolean(state, index) != 0);
    auto* other = lua_type(state, index) == LUA_TUSERDATA
                      ? static_cast<GFxValueWrapper*>(luaL_testudata(state, index, kGFxValueMetatable))
                      : nullptr;
    // A wrapper whose owner went gives undefined with `set` true, so SetMember writes it. Nil or a
    // table leaves `set` false, and SetMember then does not touch the member.
    if (other != nullptr) return Current(other)->value;
    *set = false;
    return uikit::Value();
}

int GetDisplayInfo(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    uikit::DisplayInfo info;
    self->value.GetDisplayInfo(&info);
    // The table has eleven fields under the names SetDisplayInfo reads, so a script can take it,
    // change one entry and hand it back whole.
    lua_newtable(state);
    const std::pair<const char*, double> first[] = {{"x", info.x}, {"y", info.y}, {"rotation", info.rotation},
                                                    {"xscale", info.xscale}, {"yscale", info.yscale},
                                                    {"alpha", info.alpha}};
    for (const auto& [name, value] : first) {
        lua_pushnumber(state, value);
        lua_setfield(state, -2, name);
    }
    lua_pushboolean(state, info.visible);
    lua_setfield(state, -2, "visible");
    const std::pair<const char*, double> rest[] = {{"zscale", info.zscale}, {"z", info.z},
                                                   {"xrotation", info.xrotation}, {"yrotation", info.yrotation}};
    for (const auto& [name, value] : rest) {
        lua_pushnumber(state, value);
        lua_setfield(state, -2, name);
    }
    return 1;
}

int SetDisplayInfo(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    // The table is the last argument, not a fixed position. Called with the object alone, the top
    // is that userdata, which fails the table test below.
    const int table = lua_gettop(state);
    uikit::DisplayInfo info;
    struct Field {
        const char* name;
        double uikit::DisplayInfo::*member;
        uint32_t flag;
    };
    const Field before[] = {{"x", &uikit::DisplayInfo::x, uikit::DisplayInfo::kX},
                            {"y", &uikit::DisplayInfo::y, uikit::DisplayInfo::kY},
                            {"rotation", &uikit::DisplayInfo::rotation, uikit::DisplayInfo::kRotation},
                            {"xscale", &uikit::DisplayInfo::xscale, uikit::DisplayInfo::kXScale},
                            {"yscale", &uikit::DisplayInfo::yscale, uikit::DisplayInfo::kYScale},
                            {"alpha", &uikit::DisplayInfo::alpha, uikit::DisplayInfo::kAlpha}};
    const Field after[] = {{"z", &uikit::DisplayInfo::z, uikit::DisplayInfo::kZ},
                           {"xrotation", &uikit::DisplayInfo::xrotation, uikit::DisplayInfo::kXRotation},
                           {"yrotation", &uikit::DisplayInfo::yrotation, uikit::DisplayInfo::kYRotation},
                           {"zscale", &uikit::DisplayInfo::zscale, uikit::DisplayInfo::kZScale}};
    auto number = [&](const Field& field) {
        lua_getfield(state, table, field.name);
        // A missing field reads as nil and fails here too, so the script catches nil, or the wrong
        // value itself, and not a message.
        if (lua_type(state, -1) != LUA_TNUMBER) lua_error(state);  // the offending value is the error
        info.*field.member = lua_tonumber(state, -1);
        info.flags |= field.flag;
        lua_pop(state, 1);
    };
    if (!lua_istable(state, table)) {
        lua_pushnil(state);
        lua_error(state);
    }
    // All eleven fields must be present with the right type. They are gathered in `info` first and
    // applied after the last one, so a bad table raises its error before the object is changed.
    for (const Field& field : before) number(field);
    lua_getfield(state, table, "visible");
    if (lua_type(state, -1) != LUA_TBOOLEAN) lua_error(state);
    info.visible = lua_toboolean(state, -1) != 0;
    info.flags |= uikit::DisplayInfo::kVisible;
    lua_pop(state, 1);
    for (const Field& field : after) number(field);
    self->value.SetDisplayInfo(info);
    return 0;
}

int SetDisplayMatrix(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    double elements[6] = {};
    // More lenient than the 3D form: an entry that is no number counts as 0, and without a table
    // all six are 0, so the call still sets a matrix.
    if (lua_istable(state, 2)) {
        for (int i = 0; i < 6; ++i) {
            lua_rawgeti(state, 2, i + 1);
            elements[i] = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : 0.0;
            lua_pop(state, 1);
        }
    }
    uikit::Matrix2D matrix;
    // The script lists the 2x2 part first and the third column last: {2, 0, 0, 3, 10, 20} becomes
    // the rows (2, 0, 10) and (0, 3, 20).
    const double rows[2][3] = {{elements[0], elements[1], elements[4]}, {elements[2], elements[3], elements[5]}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) matrix.m[r][c] = static_cast<float>(rows[r][c]);
    self->value.SetDisplayMatrix(matrix);
    return 0;
}

int SetDisplayMatrix3D(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    uikit::Matrix3D matrix;
    // The elements go into a local matrix, so one wrong entry raises the error with the object's
    // own matrix untouched.
    if (!ReadMatrix(state, 2, &matrix)) return luaL_error(state, "%s", kMatrix3DError);
    self->value.SetMatrix3D(matrix);
    return 0;
}

int GetDisplayMatrix3D(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    uikit::Matrix3D matrix;
    self->value.GetMatrix3D(&matrix);
    PushMatrix(state, matrix);
    return 1;
}

int GetMember(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    // The name is the last argument, and it is checked before NewWrapper because nothing may raise
    // an error between that call and FinishWrapper. The string stays on the stack, which keeps
    // `name` valid during the read.
    const char* name = luaL_checkstring(state, lua_gettop(state));
    GFxValueWrapper* result = NewWrapper(state, self->owner);
    self->value.GetMember(name, &result->value);
    FinishWrapper(state, result);
    return 1;
}

int SetMember(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    const char* name = luaL_checkstring(state, 2);
    bool set = false;
    const uikit::Value value = ToKitValue(state, 3, &set);
    if (set) self->value.SetMember(name, value);
    return 0;
}

int Invoke(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    const lua_Number given = luaL_checknumber(state, 2);
    // The test must come before the cast, since converting NaN, a negative or a huge number to
    // uint32_t is undefined. It also bounds the size of the vector below.
    luaL_argcheck(state, std::isfinite(given) && given >= 0 && given <= kGFxMaxInvokeArguments, 2,
                  "an argument count from 0 to 256");
    const uint32_t count = static_cast<uint32_t>(given);
    const char* name = luaL_checkstring(state, 3);
    // The count decides how many arguments are passed, not the table's length: a count of 3 with
    // {1, "a"} passes 1, "a" and undefined. Entries that are no number, string or boolean are
    // passed as undefined as well.
    std::vector<uikit::Value> arguments(count);
    if (lua_istable(state, 4)) {
        for (uint32_t i = 0; i < count; ++i) {
            lua_rawgeti(state, 4, static_cast<lua_Integer>(i) + 1);
            const int type = lua_type(state, -1);
            if (type == LUA_TNUMBER) arguments[i] = uikit::Value(static_cast<double>(lua_tonumber(state, -1)));
            else if (type == LUA_TSTRING) arguments[i] = uikit::Value(lua_tostring(state, -1));
            else if (type == LUA_TBOOLEAN) arguments[i] = uikit::Value(lua_toboolean(state, -1) != 0);
            lua_pop(state, 1);
        }
    }
    uikit::Value result;
    self->value.Invoke(name, &result, arguments.data(), count);
    // The result takes the owner of the object it was called on, so releasing that movie clears it
    // along with the rest.
    PushWrapper(state, result, self->owner);
    return 1;
}

int GetValue(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    const uikit::Value& value = self->value;
    // Undefined has no case of its own and ends in the error, while null becomes nil. As a wrapper
    // turns undefined when its owner goes, scripts can ask GetType first, which raises no error
    // for it.
    switch (value.GetKind()) {
        case uikit::kValueBoolean: lua_pushboolean(state, value.GetBool()); return 1;
        case uikit::kValueNumber: lua_pushnumber(state, value.GetNumber()); return 1;
        case uikit::kValueString: lua_pushstring(state, value.GetString()); return 1;
        case uikit::kValueObject:
        case uikit::kValueArray:
        case uikit::kValueDisplayObject: PushWrapper(state, value, self->owner); return 1;
        case uikit::kValueNull: lua_pushnil(state); return 1;
        default: return luaL_error(state, "Unknown Type of GFxValue! Unrecoverable error");
    }
}

int GetElement(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    const lua_Number index = luaL_checknumber(state, lua_gettop(state));
    GFxValueWrapper* result = NewWrapper(state, self->owner);
    // The index goes to the kit as it is, without a shift from Lua's counting from 1, and a
    // fraction is cut off: 2.7 reads element 2. Outside the range of uint32_t nothing is read and
    // the script gets an undefined value, not an error.
    if (std::isfinite(index) && index >= 0 && index <= 4294967295.0)
        self->value.GetElement(static_cast<uint32_t>(index), &result->value);
    FinishWrapper(state, result);
    return 1;
}

int SetElement(lua_State* state) {
    Check(state);
    return 0;
}

int SetText(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    lua_pushboolean(state, self->value.SetText(luaL_checkstring(state, 2)));
    return 1;
}

int SetTextHTML(lua_State* state) {
    GFxValueWrapper* self = CheckObject(state);
    lua_pushboolean(state, self->value.SetTextHTML(luaL_checkstring(state, 2)));
    return 1;
}

uint32_t FrameNumber(lua_State* state) {
    const lua_Number frame = luaL_checknumber(state, 2);
    // The bounds keep the cast defined, and a fraction is cut off, so 3.9 becomes 3. Unlike
    // GetElement, a number out of range is an argument error.
    luaL_argcheck(state, std::isfinite(frame) && frame >= 0 && frame <= 4294967295.0, 2, "a frame number");
    return static_cast<uint32_t>(frame);
}
int GotoFrameNameAndStop(lua_State* state) {
    // luaL_checkstring also accepts a number and turns it into text, so 5 is passed here as the
    // name "5"; GotoFrameAndStop is the form that passes a frame number.
    Check(state)->value.GotoAndStop(luaL_checkstring(state, 2));
    return 0;
}
int GotoFrameAndStop(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    self->value.GotoAndStop(FrameNumber(state));
    return 0;
}
int GotoFrameNameAndPlay(lua_State* state) {
    Check(state)->value.GotoAndPlay(luaL_checkstring(state, 2));
    return 0;
}
int GotoFrameAndPlay(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    self->value.GotoAndPlay(FrameNumber(state));
    return 0;
}

int AttachMovie(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    const char* symbol = luaL_checkstring(state, 2);
    const char* instance = luaL_checkstring(state, 3);
    uikit::Value out;
    self->value.AttachMovie(&out, symbol, instance, -1, nullptr);
    // A wrapper is pushed whatever AttachMovie returned, with the parent's owner, so the new
    // clip's value is cleared together with its parent's.
    PushWrapper(state, out, self->owner);
    return 1;
}

int GetType(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    static constexpr const char* kNames[] = {"Null", "Null", "Boolean", "Number", "String",
                                             "Unknown", "Object", "Array", "DisplayObject"};
    // The mask drops the other bits of the type word so that the kind can index kNames. Kinds 0
    // and 1 both read "Null", and 9 or more gives "Unknown" instead of reading past the table.
    const uint32_t kind = self->value.GetTypeWord() & uikit::kValueKindMask;
    lua_pushstring(state, kind < 9 ? kNames[kind] : "Unknown");
    return 1;
}

int Collect(lua_State* state) {
    GFxValueWrapper* self = Check(state);
    // The wrapper leaves its list before it is destroyed; otherwise its neighbours, or the list's
    // head, would keep pointing at memory Lua reuses.
    if (GFxValueRegistry* registry = MethodRegistry(state)) registry->Unlink(self);
    self->~GFxValueWrapper();
    return 0;
}

int MatrixMul(lua_State* state) {
    uikit::Matrix3D a;
    uikit::Matrix3D b;
    // The right operand is on top, the left one below it. ReadMatrix leaves the stack as it found
    // it, so -2 still names the left one after the first read.
    if (!ReadMatrix(state, -1, &b) || !ReadMatrix(state, -2, &a)) return luaL_error(state, "%s", kMulError);
    uikit::Matrix3D product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            // The product is b times a, in that order. If a is the identity with 2 at [0][0] and b
            // the identity with 3 at [0][1], the result has 3 at [0][1]; a times b would give 6.
            for (int k = 0; k < 4; ++k) sum += b.m[r][k] * a.m[k][c];
            product.m[r][c] = sum;
        }
    }
    PushMatrix(state, product);
    return 1;
}

int GetObject(lua_State* state) {
    tov::DataStream** slot = tun::TestDataStream(state, 1);
    if (slot == nullptr) {
        tun::PushDataStreamArgumentError(state, 1);
        return lua_error(state);
    }
    if (*slot == nullptr) return luaL_error(state, "Get from NULL DataSream");
    uint64_t handle = 0;
    // A stream with no handle left to read gives nil, as an unknown handle does, whereas a wrong
    // argument or a null stream raises an error.
    if (!(*slot)->ReadUInt64(handle)) {
        lua_pushnil(state);
        return 1;
    }
    uint32_t owner = 0;
    const uikit::Value* value = GFxValueHandles::Find(handle, &owner);
    if (value == nullptr) {
        lua_pushnil(state);  // a handle no call gave
        return 1;
    }
    // The value is copied into the wrapper, so a script may keep it after the handle is
    // unregistered; from then on its owner decides how long it lasts.
    PushGFxValue(state, *value, owner);
    return 1;
}

}  // namespace

// The way in for callers that have no upvalues, such as GetObject. Even a plain value is listed
// here and gets the finalizer, as leaving it off needs the upvalues.
void PushGFxValue(lua_State* state, const uikit::Value& value, uint32_t owner) {
    void* memory = lua_newuserdatauv(state, sizeof(GFxValueWrapper), 0);
    auto* wrapper = new (memory) GFxValueWrapper{value, owner, nullptr, nullptr, false};
    if (GFxValueRegistry* registry = Registry(state)) registry->Link(wrapper);
    luaL_setmetatable(state, kGFxValueMetatable);
}

int OpenGFxValueModule(lua_State* state, GFxValueRegistry* registry) {
    // Kept by name for functions without upvalues. Lua holds just the raw pointer, here and in the
    // closures, so the registry must outlive the state.
    lua_pushlightuserdata(state, registry);
    lua_setfield(state, LUA_REGISTRYINDEX, kGFxValuesRegistryKey);
    static const luaL_Reg kMethods[] = {
        {"GetDisplayInfo", GetDisplayInfo}, {"SetDisplayInfo", SetDisplayInfo},
        {"SetDisplayMatrix", SetDisplayMatrix}, {"SetDisplayMatrix3D", SetDisplayMatrix3D},
        {"GetDisplayMatrix3D", GetDisplayMatrix3D}, {"GetMember", GetMember},
        {"SetMember", SetMember}, {"Invoke", Invoke},
        {"GetValue", GetValue}, {"GetElement", GetElement},
        {"SetElement", SetElement}, {"SetText", SetText},
        {"SetTextHTML", SetTextHTML}, {"GotoFrameNameAndStop", GotoFrameNameAndStop},
        {"GotoFrameAndStop", GotoFrameAndStop}, {"GotoFrameNameAndPlay", GotoFrameNameAndPlay},
        {"GotoFrameAndPlay", GotoFrameAndPlay}, {"AttachMovie", AttachMovie},
        {"GetType", GetType},
        {nullptr, nullptr},
    };
    luaL_newmetatable(state, kGFxValueMetatable);
    const int metatable = lua_gettop(state);
    // The order of these three must match kMetatableUpvalue, kRegistryUpvalue and
    // kCollectKeyUpvalue, because the methods read them by number.
    auto pushShared = [&] {
        lua_pushvalue(state, metatable);
        lua_pushlightuserdata(state, registry);
        lua_pushliteral(state, "__gc");
    };
    pushShared();
    lua_pushcclosure(state, Collect, 3);
    // One copy goes into the metatable, and the other stays on the stack to become the methods'
    // fourth upvalue.
    lua_pushvalue(state, -1);
    lua_setfield(state, metatable, "__gc");
    // The methods: the three shared upvalues and the finalizer.
    pushShared();
    // The finalizer lies below the three values just pushed. Rotating the top four by 3 turns
    // finalizer, metatable, registry, key into metatable, registry, key, finalizer, the order the
    // upvalue numbers expect.
    lua_rotate(state, -4, 3);
    luaL_setfuncs(state, kMethods, 4);
    lua_pushvalue(state, -1);
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);
    luaL_newmetatable(state, kGFxMatrixMetatable);
    lua_pushcfunction(state, MatrixMul);
    lua_setfield(state, -2, "Mul");
    lua_pushvalue(state, -1);
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);
    // The data stream's metatable is made by its own module on first use.
    tun::PushDataStream(state, nullptr);
    // The null stream is pushed just to reach the metatable that streams share, and it is dropped
    // again below.
    if (lua_getmetatable(state, -1)) {
        lua_pushcfunction(state, GetObject);
        lua_setfield(state, -2, "GetObject");
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    return 0;
}

GFxValueRegistry& GFxValues() {
    // One registry serves every state opened through luaopen_GFxValues. An owner has to be entered
    // with Added before its wrappers can be listed or tied; until then they keep their values.
    static GFxValueRegistry registry;
    return registry;
}

extern "C" int luaopen_GFxValues(lua_State* state) { return OpenGFxValueModule(state, &GFxValues()); }
