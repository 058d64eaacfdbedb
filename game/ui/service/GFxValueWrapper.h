// Flash values for Lua: the object type "Corvanta.Lua.GFxValue" over one
// kit value (members, elements, invocation, display properties, matrices,
// text, the timeline, attached movies), the matrix table "GFx.MatrixMath"
// with its Mul, and the data stream's "GetObject", which turns a handle an
// ExternalInterface call gave (GFxValueHandles) into a wrapper.
//
// A wrapper holds a copy of its value and the owner key of its movie. While
// its owner is registered the wrapper is listed under it; when the movie
// goes the registry releases the values of its listed wrappers, and their
// later collection releases nothing. Every method checks its first argument
// is a wrapper (luaL_checkudata).
//
// The methods make most wrappers of plain values (no kit object, a string
// short enough to hold no memory of its own): such a wrapper has nothing to
// give back, so it is neither listed nor finalized (Lua frees it as it frees
// a string, the cost of a GetMember is then that of its userdata). It keeps
// the serial its owner had when it was made and reads as undefined once that
// owner was released, as a listed one would.
//
// Main thread (Lua runs there).
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>

#include "platform/uikit/Value.h"

struct lua_State;

struct GFxValueWrapper {
    uikit::Value value;
    uint32_t owner = 0;
    // Its place in its owner's list (the registry's; no allocation per
    // wrapper, so a GetMember costs a userdata and a copy only).
    GFxValueWrapper* prev = nullptr;
    GFxValueWrapper* next = nullptr;
    bool listed = false;
    // A plain wrapper: the registry it is tied to (null when its owner was
    // not registered: it keeps its value), its owner's serial then, and the
    // registry's release count it last checked against.
    bool plain = false;
    class GFxValueRegistry* tie = nullptr;
    uint64_t ownerSerial = 0;
    uint64_t releasesSeen = 0;
};

// True when the value holds no kit object and no memory of its own, so its
// wrapper may be freed without its destructor.
bool IsPlainGFxValue(const uikit::Value& value);

// The owners' lists of live wrappers (the service's per-model value table).
class GFxValueRegistry {
public:
    ~GFxValueRegistry() { ReleaseAll(); }
    void AddOwner(uint32_t owner) { Added(owner); }
    bool HasOwner(uint32_t owner) const { return m_owners.count(owner) != 0; }
    // Releases the values of the owner's wrappers and forgets the owner.
    void ReleaseOwner(uint32_t owner);
    void ReleaseAll();
    // Listed only when the owner is registered.
    void Link(GFxValueWrapper* wrapper);
    // True when it was listed (its value is then the wrapper's to release).
    bool Unlink(GFxValueWrapper* wrapper);
    size_t GetLiveCount(uint32_t owner) const;
    // A plain wrapper is tied to its owner's serial instead of listed.
    void Tie(GFxValueWrapper* wrapper);
    // A tied wrapper whose owner went since: its value becomes undefined.
    void Refresh(GFxValueWrapper* wrapper) {
        if (wrapper->tie == this && wrapper->releasesSeen != m_releases) RefreshAfterRelease(wrapper);
    }

private:
    struct List {
        GFxValueWrapper* head = nullptr;
        size_t count = 0;
        uint64_t serial = 0;
    };
    void RefreshAfterRelease(GFxValueWrapper* wrapper);
    List& Added(uint32_t owner);
    // The owner's list, null when it is not registered; the last one found
    // is kept (a method's wrappers nearly always share their owner).
    List* Find(uint32_t owner);
    uint32_t m_lastOwner = 0;
    List* m_lastList = nullptr;
    uint64_t m_nextSerial = 0;
    uint64_t m_releases = 0;
    // Releases the listed values and takes the wrappers off the list.
    static void Release(List& list);
    std::map<uint32_t, List> m_owners;
};

inline constexpr const char* kGFxValueMetatable = "Corvanta.Lua.GFxValue";
inline constexpr const char* kGFxMatrixMetatable = "GFx.MatrixMath";
inline constexpr const char* kGFxValuesRegistryKey = "Scaleform.GFxValues";
// An argument count Invoke takes at most.
inline constexpr int32_t kGFxMaxInvokeArguments = 256;

// The metatables, "GetObject" on the data stream's, and the registry's
// address under "Scaleform.GFxValues". Answers 0 (a module opener).
int OpenGFxValueModule(lua_State* state, GFxValueRegistry* registry);
// A new wrapper of a copy of the value, listed under its owner.
void PushGFxValue(lua_State* state, const uikit::Value& value, uint32_t owner);

// The process's registry, the Flash UI service's per-model value table.
GFxValueRegistry& GFxValues();
// The module opener the application registers with the Lua runtime.
extern "C" int luaopen_GFxValues(lua_State* state);
