// The "json" script module: proxies of arrays and objects, conversions
// between Lua and JSON values, and the module's functions.
//
// Index:
//   [Proxies]     the proxy objects, their caches and tree notifications
//   [Conversion]  JSONScriptPush and JSONScriptGet
//   [Functions]   newarray, newobject, newbinding, bindobjectmember, clone,
//                 merge, each
//
// Lua errors unwind with longjmp and run no destructors: every function
// checks its arguments before it holds a counted value, and raises only
// after such values are released.
#include "data/json/JSONScriptModule.h"

#include <cstring>
#include <lua.hpp>
#include <new>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONListeners.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONPathBinding.h"
#include "data/json/JSONString.h"

namespace {

//===-- [Proxies] --------------------------------------------------------===//

// The registry key of the proxy table (its address is the key).
const char s_proxyTableKey = 0;

// Leaves one value on the stack, which the caller has to pop or replace. OpenJSONScriptModule must
// have run, or this pushes nil and the raw lookups that follow have no table to work on.
void PushProxyTable(lua_State* state) {
    lua_rawgetp(state, LUA_REGISTRYINDEX, &s_proxyTableKey);
}

// The main thread of the state that `state` belongs to: caches are updated
// there, outside any script call, whatever coroutine made the proxy.
lua_State* MainThreadOf(lua_State* state) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(state, -1);
    lua_pop(state, 1);
    return main;
}

// The part shared by array and object proxies. Each lives inside a Lua userdata block, so Lua owns
// the memory and ProxyCollect runs the destructor. The virtual methods receive the calling
// coroutine's state, whereas tree notifications work on m_state.
class JSONScriptProxy {
public:
    explicit JSONScriptProxy(lua_State* state) : m_state(MainThreadOf(state)) {}
    virtual ~JSONScriptProxy() = default;
    JSONScriptProxy(const JSONScriptProxy&) = delete;
    JSONScriptProxy& operator=(const JSONScriptProxy&) = delete;

    virtual JSONValue* GetValue() const = 0;
    virtual int Index(lua_State* state) = 0;
    virtual int NewIndex(lua_State* state) = 0;
    virtual int Length(lua_State* state) = 0;
    virtual int Each(lua_State* state) = 0;

protected:
    // Pushes the proxy's metatable (through its userdata in the proxy table)
    // on the main thread; false, nothing pushed, when the proxy is gone.
    bool PushOwnMetatable() {
        PushProxyTable(m_state);
        lua_rawgetp(m_state, -1, static_cast<JSONScriptProxy*>(this));
        // The stack holds the proxy table and the entry, plus the metatable if there is one. On
        // success the metatable takes the table's slot and the userdata is popped, leaving just
        // the metatable.
        const bool found = lua_type(m_state, -1) == LUA_TUSERDATA && lua_getmetatable(m_state, -1);
        if (!found) {
            lua_pop(m_state, 2);
            return false;
        }
        lua_replace(m_state, -3);
        lua_pop(m_state, 1);
        return true;
    }

    lua_State* m_state;
};

// The proxy of the userdata at the index (a stack slot or an upvalue), or
// null for any other value: only userdata the proxy table knows are proxies.
JSONScriptProxy* ProxyAt(lua_State* state, int index) {
    // The pushes below would shift a relative index, so it is made absolute. Pseudo-indices such
    // as upvalues lie at or below LUA_REGISTRYINDEX and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_absindex(state, index);
    void* block = lua_touserdata(state, index);
    // lua_touserdata also returns the pointer of a light userdata, so the type is checked as well.
    if (block == nullptr || lua_type(state, index) != LUA_TUSERDATA) return nullptr;
    PushProxyTable(state);
    lua_rawgetp(state, -1, block);
    // An entry under this address isn't enough: it must be the very userdata that was passed in.
    // Only then is the cast of the block valid.
    const bool known = lua_rawequal(state, -1, index) != 0;
    lua_pop(state, 2);
    return known ? static_cast<JSONScriptProxy*>(block) : nullptr;
}

// True when storing `value` into `container` would put a container inside
// itself: the value is the container or one of its ancestors.
bool WouldContainItself(const JSONValue* container, const JSONValue* value) {
    if (value == nullptr || !value->IsContainer()) return false;
    // The walk starts at the container itself, so storing a value into itself is caught too. For
    // a.b.c, storing a into c visits c, b and a, and stops there with true.
    for (const JSONValue* node = container; node != nullptr; node = node->GetParent()) {
        if (node == value) return true;
    }
    return false;
}

// JSONScriptProxy has to stay the first base: ProxyAt casts the raw userdata block straight to it,
// and the proxy table is keyed by that same address. The proxy holds a count on its object and
// listens to it, so changes made outside Lua also reach the cached members.
class JSONScriptObjectProxy final : public JSONScriptProxy, public JSONObjectListener {
public:
    JSONScriptObjectProxy(lua_State* state, JSONObject* object)
        : JSONScriptProxy(state), m_object(object) {
        m_object->AddListener(this);
    }
    ~JSONScriptObjectProxy() override { m_object->RemoveListener(this); }

    JSONValue* GetValue() const override { return m_object; }

    int Index(lua_State* state) override {
        // This turns a number key into its string in slot 2, so o[1] and o["1"] share one cache
        // entry.
        luaL_checkstring(state, 2);
        lua_getmetatable(state, 1);
        lua_getfield(state, -1, "members");
        lua_pushvalue(state, 2);
        // The cache is the "members" table in the proxy's own metatable. A hit returns without
        // touching the JSON object.
        if (lua_rawget(state, -2) != LUA_TNIL) return 1;
        lua_pop(state, 1);
        {
            // The enclosing block drops the counted member before the cache is written.
            JSONValuePtr member = m_object->GetMember(JSONKey::Intern(lua_tostring(state, 2)));
            if (member == nullptr) {
                lua_pushnil(state);
                return 1;
            }
            JSONScriptPush(state, member);
        }
        // The value is duplicated so that one copy goes into the cache and the other is returned.
        // A JSON null arrives as nil, and storing nil makes no entry, so such a member is looked
        // up again at each read.
        lua_pushvalue(state, 2);
        lua_pushvalue(state, -2);
        lua_rawset(state, -4);
        return 1;
    }

    // Assigning nil stores a JSON null: members are never removed here. A
    // value without a JSON form, or one that would contain this object, is
    // not stored.
    int NewIndex(lua_State* state) override {
        luaL_checkstring(state, 2);
        JSONValuePtr value = JSONScriptGet(state, 3);
        if (value != nullptr && !WouldContainItself(m_object, value)) {
            // The cache isn't written here; the OnMember callbacks below do that.
            m_object->SetMember(JSONKey::Intern(lua_tostring(state, 2)), value);
        }
        return 0;
    }

    // With no result returned, Lua's # operator yields nil for an object.
    int Length(lua_State*) override { return 0; }

    int Each(lua_State* state) override {
        // The callback is a lambda without captures, so the state and the function's stack slot
        // travel through the user data pointer.
        struct Walk {
            lua_State* state;
            int function;
        } walk{state, 2};
        m_object->ForEachMember(
            [](const JSONObject::Member& member, JSONValue* value, void* userData) {
                auto* context = static_cast<Walk*>(userData);
                // Calls the function with the value first and the key second. Just an explicit
                // false ends the walk; nil, or no result, carries on. A failed call leaves its
                // error message in the result's slot, so the single pop below fits both outcomes.
                lua_pushvalue(context->state, context->function);
                JSONScriptPush(context->state, value);
                lua_pushstring(context->state, JSONKeyText(member.key));
                // Script errors inside the function are swallowed.
                const bool stop = lua_pcall(context->state, 2, 1, 0) == LUA_OK &&
                                  lua_isboolean(context->state, -1) &&
                                  !lua_toboolean(context->state, -1);
                lua_pop(context->state, 1);
                return !stop;
            },
            &walk);
        return 0;
    }

    void OnObjectDestroyed(JSONObject*) override {}
    void OnMemberAdded(JSONObject*, JSONKey* key, JSONValue* value) override {
        SetCached(key, value, true);
    }
    void OnMemberRemoved(JSONObject*, JSONKey* key, JSONValue*) override {
        SetCached(key, nullptr, false);
    }
    void OnMemberChanged(JSONObject*, JSONKey* key, JSONValue* newValue, JSONValue*) override {
        SetCached(key, newValue, true);
    }

private:
    // Writes one cache entry, or clears it when `present` is false. The main thread may be the one
    // running the current script, so its stack top is restored on every path. If the proxy is no
    // longer in the table, nothing is written.
    void SetCached(JSONKey* key, JSONValue* value, bool present) {
        const int top = lua_gettop(m_state);
        if (PushOwnMetatable()) {
            lua_getfield(m_state, -1, "members");
            lua_pushstring(m_state, JSONKeyText(key));
            if (present) {
                JSONScriptPush(m_state, value);
            } else {
                lua_pushnil(m_state);
            }
            lua_rawset(m_state, -3);
        }
        lua_settop(m_state, top);
    }

    JSONObjectPtr m_object;
};

int ArrayAdd(lua_State* state);
int ArrayRemove(lua_State* state);
int ArrayMove(lua_State* state);

// Elements are cached under their integer positions in the metatable itself, where the
// string-named metamethods can't collide with them. As with the object proxy, JSONScriptProxy must
// remain the first base.
class JSONScriptArrayProxy final : public JSONScriptProxy, public JSONArrayListener {
public:
    JSONScriptArrayProxy(lua_State* state, JSONArray* array)
        : JSONScriptProxy(state), m_array(array) {
        m_array->AddListener(this);
    }
    ~JSONScriptArrayProxy() override { m_array->RemoveListener(this); }

    JSONValue* GetValue() const override { return m_array; }
    JSONArray* GetArray() const { return m_array; }

    int Index(lua_State* state) override {
        // Method names are tried before positions. The closure carries the proxy's userdata, so
        // u.add needs no self argument and a kept function keeps its proxy alive.
        if (lua_type(state, 2) == LUA_TSTRING) {
            const char* name = lua_tostring(state, 2);
            lua_CFunction closure = std::strcmp(name, "add") == 0      ? &ArrayAdd
                                    : std::strcmp(name, "remove") == 0 ? &ArrayRemove
                                    : std::strcmp(name, "move") == 0   ? &ArrayMove
                                                                       : nullptr;
            if (closure != nullptr) {
                lua_pushvalue(state, 1);
                lua_pushcclosure(state, closure, 1);
                return 1;
            }
        }
        const lua_Integer index = luaL_checkinteger(state, 2);
        // Positions count from 0, so an array of three has 0, 1 and 2. A negative index becomes a
        // large unsigned number and fails the same check: -1 turns into 4294967295.
        const auto position = static_cast<uint32_t>(index);
        if (position >= m_array->GetCount()) {
            return luaL_error(state, "Index  %I out of range", static_cast<lua_Integer>(position));
        }
        lua_getmetatable(state, 1);
        lua_pushvalue(state, 2);
        if (lua_rawget(state, -2) != LUA_TNIL) return 1;
        lua_pop(state, 1);
        JSONScriptPush(state, m_array->GetAt(position));
        lua_pushvalue(state, 2);
        lua_pushvalue(state, -2);
        lua_rawset(state, -4);
        return 1;
    }

    int NewIndex(lua_State* state) override {
        const lua_Integer index = luaL_checkinteger(state, 2);
        const auto position = static_cast<uint32_t>(index);
        // Assignment replaces existing elements only: with a count of 3, position 3 is refused,
        // and growing the array takes add.
        if (position >= m_array->GetCount()) return luaL_error(state, "Index out of range");
        JSONValuePtr value = JSONScriptGet(state, 3);
        // A refused value (none, or one that would contain the array) is
        // ignored.
        if (value != nullptr && !WouldContainItself(m_array, value))
            m_array->SetAt(value, position);
        return 0;
    }

    int Length(lua_State* state) override {
        lua_pushinteger(state, m_array->GetCount());
        return 1;
    }

    int Each(lua_State* state) override {
        // The walk runs over a counted copy of the children, so the function may change the array
        // meanwhile. Elements it adds aren't visited, and ones it removes still are.
        JSONValueVector children;
        m_array->GetChildren(children);
        for (size_t i = 0; i < children.size(); ++i) {
            lua_pushvalue(state, 2);
            // The function gets the element, then its position counted from 0. As with objects, an
            // explicit false stops the walk and an error doesn't.
            JSONScriptPush(state, children[i]);
            lua_pushinteger(state, static_cast<lua_Integer>(i));
            const bool stop = lua_pcall(state, 2, 1, 0) == LUA_OK && lua_isboolean(state, -1) &&
                              !lua_toboolean(state, -1);
            lua_pop(state, 1);
            if (stop) break;
        }
        return 0;
    }

    void OnArrayDestroyed(JSONArray*) override {}
    void OnElementInserted(JSONArray* array, uint32_t index, JSONValue* value) override {
        const int top = lua_gettop(m_state);
        if (PushOwnMetatable()) {
            // Entries behind the new element have shifted, so they are cleared and Index fills
            // them again when they are next read. Inserting at 1 with a count of 4 sets entry 1
            // and clears 2 and 3.
            SetEntry(index, value, true);
            DropEntries(index + 1, array->GetCount());
        }
        lua_settop(m_state, top);
    }
    void OnElementRemoved(JSONArray* array, uint32_t index, JSONValue*) override {
        const int top = lua_gettop(m_state);
        // The extra 1 reaches the slot just past the present count, which the former last element
        // may have used. Removing at 1 with 3 elements left clears entries 1, 2 and 3.
        if (PushOwnMetatable()) DropEntries(index, array->GetCount() + 1);
        lua_settop(m_state, top);
    }
    void OnElementReplaced(JSONArray*, uint32_t index, JSONValue*, JSONValue* newValue) override {
        const int top = lua_gettop(m_state);
        if (PushOwnMetatable()) SetEntry(index, newValue, true);
        lua_settop(m_state, top);
    }
    void OnElementMoved(JSONArray* array, uint32_t from, uint32_t to) override {
        const int top = lua_gettop(m_state);
        // Clears from the lower of the two positions to the end. A move from 3 to 1 in an array of
        // 5 drops entries 1 to 4.
        if (PushOwnMetatable()) DropEntries(from < to ? from : to, array->GetCount());
        lua_settop(m_state, top);
    }

private:
    // On the metatable at the top of the main thread's stack.
    void SetEntry(uint32_t index, JSONValue* value, bool present) {
        lua_pushinteger(m_state, index);
        if (present) {
            JSONScriptPush(m_state, value);
        } else {
            lua_pushnil(m_state);
        }
        lua_rawset(m_state, -3);
    }
    void DropEntries(uint32_t first, uint32_t end) {
        for (uint32_t i = first; i < end; ++i) SetEntry(i, nullptr, false);
    }

    JSONArrayPtr m_array;
};

// The array proxy of a closure's upvalue.
JSONScriptArrayProxy* UpvalueArray(lua_State* state) {
    return static_cast<JSONScriptArrayProxy*>(ProxyAt(state, lua_upvalueindex(1)));
}

// u.add(x, y, ...): appends every argument that has a JSON form; a value
// that would contain the array is refused.
int ArrayAdd(lua_State* state) {
    JSONScriptArrayProxy* proxy = UpvalueArray(state);
    if (proxy == nullptr) return 0;
    // The count is taken before the loop, as conversion uses the same stack. An explicit nil
    // argument has a JSON form and appends a JSON null.
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        JSONValuePtr value = JSONScriptGet(state, i);
        if (value != nullptr && !WouldContainItself(proxy->GetArray(), value)) {
            proxy->GetArray()->Append(value);
        }
    }
    return 0;
}

// u.remove(..., i): the last argument; out of range does nothing.
int ArrayRemove(lua_State* state) {
    JSONScriptArrayProxy* proxy = UpvalueArray(state);
    const int count = lua_gettop(state);
    if (proxy == nullptr || count == 0 || !lua_isnumber(state, count)) return 0;
    const auto index = static_cast<uint32_t>(lua_tointeger(state, count));
    proxy->GetArray()->RemoveAt(index);
    return 0;
}

// u.move(..., from, to): the last two arguments.
int ArrayMove(lua_State* state) {
    JSONScriptArrayProxy* proxy = UpvalueArray(state);
    const int count = lua_gettop(state);
    if (proxy == nullptr || count < 2) return 0;
    const auto from = static_cast<uint32_t>(lua_tointeger(state, count - 1));
    const auto to = static_cast<uint32_t>(lua_tointeger(state, count));
    proxy->GetArray()->Move(from, to);
    return 0;
}

JSONScriptProxy* CheckProxy(lua_State* state) {
    JSONScriptProxy* proxy = ProxyAt(state, 1);
    // luaL_error doesn't return, so callers can use the result without a null check.
    if (proxy == nullptr) luaL_error(state, "Expected a JSON value proxy");
    return proxy;
}

// Runs the destructor in place and leaves the memory to Lua. The proxy table isn't consulted,
// because Lua clears weak values before it calls their finalizers.
int ProxyCollect(lua_State* state) {
    auto* proxy = static_cast<JSONScriptProxy*>(lua_touserdata(state, 1));
    if (proxy != nullptr) proxy->~JSONScriptProxy();
    return 0;
}
int ProxyIndex(lua_State* state) {
    return CheckProxy(state)->Index(state);
}
int ProxyNewIndex(lua_State* state) {
    return CheckProxy(state)->NewIndex(state);
}
int ProxyLength(lua_State* state) {
    return CheckProxy(state)->Length(state);
}
// __each's closure holds the proxy's userdata.
int ProxyEach(lua_State* state) {
    JSONScriptProxy* proxy = ProxyAt(state, lua_upvalueindex(1));
    return proxy != nullptr ? proxy->Each(state) : 0;
}

// Leaves the new userdata on top of the stack. Each proxy gets a metatable of its own, since that
// table holds its cache and the __each closure bound to it.
template <typename Proxy, typename Value>
void PushNewProxy(lua_State* state, Value* value) {
    void* block = lua_newuserdatauv(state, sizeof(Proxy), 0);
    auto* proxy = new (block) Proxy(state, value);
    const int userdata = lua_gettop(state);
    lua_createtable(state, 0, 6);
    // __gc must be in the table before lua_setmetatable below: Lua marks an object for
    // finalization at that call, and a field added later would never run the destructor.
    lua_pushcfunction(state, &ProxyCollect);
    lua_setfield(state, -2, "__gc");
    lua_pushcfunction(state, &ProxyIndex);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, &ProxyNewIndex);
    lua_setfield(state, -2, "__newindex");
    lua_pushcfunction(state, &ProxyLength);
    lua_setfield(state, -2, "__len");
    lua_pushvalue(state, userdata);
    lua_pushcclosure(state, &ProxyEach, 1);
    lua_setfield(state, -2, "__each");
    if (value->GetType() == kJSONTypeObject) {
        lua_newtable(state);
        lua_setfield(state, -2, "members");
    }
    lua_setmetatable(state, userdata);
    PushProxyTable(state);
    lua_pushvalue(state, userdata);
    // Registered twice: under the container's address, for JSONScriptPush to find the existing
    // proxy, and under the proxy's address, for ProxyAt and PushOwnMetatable. The casts matter,
    // since base and derived pointers may differ. The proxy's count on the container keeps that
    // address from being reused while the proxy lives.
    lua_rawsetp(state, -2, static_cast<const JSONValue*>(value));
    lua_pushvalue(state, userdata);
    lua_rawsetp(state, -2, static_cast<JSONScriptProxy*>(proxy));
    lua_pop(state, 1);
}

// The binding userdata of newbinding: an owned path binding.
struct JSONScriptBindingProxy final : public JSONPathBindingListener {
    JSONScriptBindingProxy(JSONObject* root, const char* path) : binding(root, path) {
        binding.AddListener(this);
    }
    ~JSONScriptBindingProxy() override { binding.RemoveListener(this); }
    void OnBindingDestroyed(JSONPathBinding*) override {}
    void OnBindingTargetFound(JSONPathBinding*, JSONValue*) override {}
    void OnBindingTargetLost(JSONPathBinding*, JSONValue*) override {}
    void OnBindingTargetChanged(JSONPathBinding*, JSONValue*, JSONValue*) override {}

    JSONPathBinding binding;
};

// The closures hold the binding's userdata itself, so a kept method never
// outlives its binding.
JSONScriptBindingProxy* UpvalueBinding(lua_State* state) {
    return static_cast<JSONScriptBindingProxy*>(lua_touserdata(state, lua_upvalueindex(1)));
}
int BindingIsValid(lua_State* state) {
    lua_pushboolean(state, UpvalueBinding(state)->binding.IsResolved());
    return 1;
}
// An unresolved path has a null target, which JSONScriptPush turns into nil.
int BindingGetLeaf(lua_State* state) {
    JSONScriptPush(state, UpvalueBinding(state)->binding.GetTarget());
    return 1;
}
// Assigning a field on a binding does nothing and raises no error.
int BindingIgnoreAssignment(lua_State*) {
    return 0;
}
int BindingCollect(lua_State* state) {
    auto* proxy = static_cast<JSONScriptBindingProxy*>(lua_touserdata(state, 1));
    if (proxy != nullptr) proxy->~JSONScriptBindingProxy();
    return 0;
}

//===-- [Conversion] -----------------------------------------------------===//

// Tables being converted, outermost first: a table met again inside itself
// is a cycle and has no JSON form.
using TablePath = std::vector<const void*, tov::StdAllocator<const void*>>;

// ConvertTable and ConvertValue call each other, one level of nesting at a time.
JSONValuePtr ConvertValue(lua_State* state, int index, TablePath& path);

JSONValuePtr ConvertTable(lua_State* state, int index, TablePath& path) {
    const void* table = lua_topointer(state, index);
    // Too deep a table is refused just like a cycle: it returns null, and the enclosing table
    // leaves that member out while keeping the rest.
    if (path.size() >= static_cast<size_t>(kJSONMaxDepth)) return nullptr;
    for (const void* open : path) {
        if (open == table) return nullptr;
    }
    // The entry is popped again at the end, so only tables still open count as cycles. In {a = t,
    // b = t} the table t is converted twice, into two separate objects.
    path.push_back(table);
    JSONObjectPtr object(new JSONObject());
    const int absolute = lua_absindex(state, index);
    lua_pushnil(state);
    while (lua_next(state, absolute) != 0) {
        const int keyType = lua_type(state, -2);
        // Tables always become objects, never arrays: {10, 20} gives the members "1" and "2". Keys
        // of other types are skipped along with their values.
        if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
            // A copy of the key: converting it in place would upset lua_next.
            lua_pushvalue(state, -2);
            const char* name = lua_tostring(state, -1);
            // The stack now holds key, value and key copy, so -2 is the value. The copy stays
            // there until the member is added, because `name` points into its string.
            JSONValuePtr value = ConvertValue(state, -2, path);
            if (value != nullptr) object->AddMember(JSONKey::Intern(name), value);
            lua_pop(state, 1);
        }
        // Pops the value but leaves the key, which lua_next needs to find the next pair.
        lua_pop(state, 1);
    }
    path.pop_back();
    return object;
}

JSONValuePtr ConvertValue(lua_State* state, int index, TablePath& path) {
    switch (lua_type(state, index)) {
        case LUA_TNIL:
            // An explicit nil becomes a JSON null, whereas an absent argument reaches the default
            // case and gives a null pointer. Callers rely on this to tell the two apart.
            return JSONValuePtr(new JSONNull());
        case LUA_TBOOLEAN:
            return JSONValuePtr(JSONBoolean::Get(lua_toboolean(state, index) != 0));
        case LUA_TNUMBER:
            return JSONNumber::Create(lua_tonumber(state, index));
        case LUA_TSTRING:
            return JSONValuePtr(new JSONString(lua_tostring(state, index)));
        case LUA_TTABLE:
            return ConvertTable(state, index, path);
        case LUA_TUSERDATA: {
            // A proxy yields the live container itself, not a copy as a Lua table does, so later
            // changes through the proxy show wherever the value was stored.
            JSONScriptProxy* proxy = ProxyAt(state, lua_absindex(state, index));
            return proxy != nullptr ? JSONValuePtr(proxy->GetValue()) : nullptr;
        }
        default:
            return nullptr;
    }
}

//===-- [Functions] ------------------------------------------------------===//

int NewArray(lua_State* state) {
    JSONArrayPtr array(new JSONArray());
    JSONScriptPush(state, array);
    return 1;
}

int NewObject(lua_State* state) {
    JSONObjectPtr object(new JSONObject());
    JSONScriptPush(state, object);
    return 1;
}

// Pushes the binding userdata; false when the root has no object view.
bool PushNewBinding(lua_State* state, const char* path) {
    JSONValuePtr root = JSONScriptGet(state, 1);
    JSONObject* object = root != nullptr ? root->AsObject() : nullptr;
    if (object == nullptr) return false;
    void* block = lua_newuserdatauv(state, sizeof(JSONScriptBindingProxy), 0);
    new (block) JSONScriptBindingProxy(object, path);
    const int userdata = lua_gettop(state);
    lua_createtable(state, 0, 3);
    // This inner table becomes __index. Its closures carry the userdata, so b.IsValid() works
    // without self, and each binding needs its own metatable.
    lua_createtable(state, 0, 2);
    lua_pushvalue(state, userdata);
    lua_pushcclosure(state, &BindingIsValid, 1);
    lua_setfield(state, -2, "IsValid");
    lua_pushvalue(state, userdata);
    lua_pushcclosure(state, &BindingGetLeaf, 1);
    lua_setfield(state, -2, "GetLeaf");
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, &BindingIgnoreAssignment);
    lua_setfield(state, -2, "__newindex");
    lua_pushcfunction(state, &BindingCollect);
    lua_setfield(state, -2, "__gc");
    lua_setmetatable(state, userdata);
    return true;
}

int NewBinding(lua_State* state) {
    const char* path = luaL_checkstring(state, 2);
    if (!PushNewBinding(state, path))
        return luaL_error(state, "Expected JSON Object as binding root");
    return 1;
}

// 0 done, 1 first argument refused, 2 third refused, 3 not stored.
int BindMember(lua_State* state, const char* key, const char* path) {
    JSONValuePtr target = JSONScriptGet(state, 1);
    if (target == nullptr || target->GetType() != kJSONTypeObject) return 1;
    JSONValuePtr root = JSONScriptGet(state, 3);
    if (root == nullptr || root->GetType() != kJSONTypeObject) return 2;
    JSONValuePtr stored =
        target->AsObject()->SetBindingMember(JSONKey::Intern(key), root->AsObject(), path);
    return stored != nullptr ? 0 : 3;
}

int BindObjectMember(lua_State* state) {
    const char* key = luaL_checkstring(state, 2);
    const char* path = luaL_checkstring(state, 4);
    switch (BindMember(state, key, path)) {
        case 1:
            return luaL_error(state, "First parameter must be a valid JSON object");
        case 2:
            return luaL_error(state, "Second parameter must be a valid JSON object");
        case 3:
            return luaL_error(state, "Could not set key %s in object.", key);
        default:
            return 0;
    }
}

bool PushClone(lua_State* state) {
    JSONValuePtr value = JSONScriptGet(state, 1);
    // Null here means an absent argument or one without a JSON form, such as a function. An
    // explicit nil passes as a JSON null and comes back as nil.
    if (value == nullptr) return false;
    JSONScriptPush(state, value->Clone());
    return true;
}

int CloneValue(lua_State* state) {
    if (!PushClone(state)) return luaL_error(state, "First parameter is not a JSON object.");
    return 1;
}

// 0 merged, 1 or 2 the argument without an object view.
int MergeObjects(lua_State* state) {
    JSONValuePtr destination = JSONScriptGet(state, 1);
    if (destination == nullptr || destination->AsObject() == nullptr) return 1;
    JSONValuePtr source = JSONScriptGet(state, 2);
    if (source == nullptr || source->AsObject() == nullptr) return 2;
    // Moving an object's members into itself or its own descendant would
    // make the tree contain itself.
    if (!WouldContainItself(destination->AsObject(), source->AsObject())) {
        destination->AsObject()->Merge(source->AsObject(), false);
    }
    return 0;
}

int Merge(lua_State* state) {
    switch (MergeObjects(state)) {
        case 1:
            return luaL_error(state, "First parameter is not a JSON object.");
        case 2:
            return luaL_error(state, "Second parameter is not a JSON object.");
        default:
            return 0;
    }
}

int Each(lua_State* state) {
    if (!lua_isuserdata(state, 1)) {
        return luaL_error(state, "First parameter was a %s, but we expected a userdata",
                          luaL_typename(state, 1));
    }
    // Works for any userdata whose metatable has __each, not just the proxies made here.
    if (luaL_getmetafield(state, 1, "__each") == LUA_TNIL) {
        return luaL_error(state, "Userdatum's metatable did not have __each metamethod.");
    }
    lua_pushvalue(state, 1);
    lua_pushvalue(state, 2);
    // This call isn't protected, so an error raised by __each itself reaches the script. The
    // proxies' own loops catch errors from the function they are given.
    lua_call(state, 2, 0);
    return 0;
}

const luaL_Reg kJSONFunctions[] = {
    {"newarray", &NewArray},
    {"newobject", &NewObject},
    {"newbinding", &NewBinding},
    {"bindobjectmember", &BindObjectMember},
    {"clone", &CloneValue},
    {"merge", &Merge},
    {"each", &Each},
    {nullptr, nullptr},
};

}  // namespace

// Leaves the stack as it was and returns no result; the module is reached through the global
// `json`. It must run before containers are pushed or proxies read. Running it again installs an
// empty proxy table, so earlier proxies are no longer recognised.
int OpenJSONScriptModule(lua_State* state) {
    const int top = lua_gettop(state);
    lua_newtable(state);
    lua_createtable(state, 0, 1);
    // Weak values let unused proxies be collected, and their entries go away with them. With
    // strong references the table would keep each proxy, and the container it holds, until the
    // state closes.
    lua_pushliteral(state, "kv");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_rawsetp(state, LUA_REGISTRYINDEX, &s_proxyTableKey);
    lua_newtable(state);
    luaL_setfuncs(state, kJSONFunctions, 0);
    lua_setglobal(state, "json");
    lua_settop(state, top);
    return 0;
}

// Pushes exactly one value in every case. A container gets one proxy at a time, so pushing it
// again while that proxy lives yields the same userdata, which compares equal in Lua and shares
// its cache.
void JSONScriptPush(lua_State* state, const JSONValue* value) {
    if (value == nullptr) {
        lua_pushnil(state);
        return;
    }
    switch (value->GetType()) {
        case kJSONTypeArray:
        case kJSONTypeObject: {
            PushProxyTable(state);
            if (lua_rawgetp(state, -1, value) == LUA_TUSERDATA) {
                // On a hit, only the proxy table beneath the userdata is removed; on a miss, both
                // the nil and the table are popped before a new proxy is made.
                lua_remove(state, -2);
                return;
            }
            lua_pop(state, 2);
            // The proxy holds the container: a proxy is a reader and writer.
            auto* container = const_cast<JSONValue*>(value);
            if (value->GetType() == kJSONTypeArray) {
                PushNewProxy<JSONScriptArrayProxy>(state, container->AsArray());
            } else {
                PushNewProxy<JSONScriptObjectProxy>(state, container->AsObject());
            }
            return;
        }
        case kJSONTypeBoolean:
            lua_pushboolean(state, value->AsBoolean()->GetValue() ? 1 : 0);
            return;
        case kJSONTypeNumber:
            // Numbers arrive as Lua floats, so a JSON 3 has the float subtype even though it
            // equals the integer 3.
            lua_pushnumber(state, value->AsNumber()->GetValue());
            return;
        case kJSONTypeString:
            // lua_pushstring pushes nil for a null text.
            lua_pushstring(state, value->AsString()->GetText());
            return;
        case kJSONTypeBindingValue:
            // A binding value shows as whatever its path names at this moment, or nil if that is
            // nothing.
            JSONScriptPush(state, value->AsBindingValue()->GetTarget());
            return;
        default:
            lua_pushnil(state);
            return;
    }
}

// Returns null when the value has no JSON form. Every call starts with an empty path, so cycles
// are judged within one conversion. The index is made absolute because converting a table pushes
// onto the same stack.
JSONValuePtr JSONScriptGet(lua_State* state, int index) {
    TablePath path;
    return ConvertValue(state, lua_absindex(state, index), path);
}
