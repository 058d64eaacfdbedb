// The interface of every JSON value, the container base of arrays and objects,
// and the callbacks through which values are written as text.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONPtr.h"
#include "tov/Memory/Memory.h"

class JSONArray;
class JSONBindingValue;
class JSONBoolean;
class JSONContainer;
class JSONKey;
class JSONNull;
class JSONNumber;
class JSONObject;
class JSONString;
class JSONValue;

// Type codes answered by JSONValue::GetType.
enum JSONType : int32_t {
    kJSONTypeArray = 0,
    kJSONTypeBoolean = 1,
    kJSONTypeNull = 2,
    kJSONTypeNumber = 3,
    kJSONTypeObject = 4,
    kJSONTypeString = 5,
    kJSONTypeBindingValue = 6,
};

using JSONValuePtr = JSONPtr<JSONValue>;
using JSONKeyPtr = JSONPtr<JSONKey>;
using JSONValueVector = std::vector<JSONValuePtr, tov::StdAllocator<JSONValuePtr>>;
using JSONKeyVector = std::vector<JSONKeyPtr, tov::StdAllocator<JSONKeyPtr>>;

// write(userData, format, ...) appends one whole token or piece of punctuation
// to the caller's sink; indent(write, userData, depth) writes the indentation.
using JSONWriteFunc = void (*)(void* userData, const char* format, ...);
using JSONIndentFunc = void (*)(JSONWriteFunc write, void* userData, int32_t depth);

// Hooks of the values of a parse's chunks (JSONTreeArena).
void JSONTreeNoteHeld(const JSONValue* value);
void JSONTreeNoteChange(const JSONValue* container);

class JSONValue {
public:
    TOV_DECLARE_ALLOCATION

    JSONValue(const JSONValue&) = delete;
    JSONValue& operator=(const JSONValue&) = delete;

    // Plain counts: a tree is used by one thread at a time. Shared numbers and
    // booleans count atomically. A new value starts at 0; its creator takes
    // the first reference.
    // Inline: a parse takes the first reference to every value it makes, and
    // the classes are final, so these calls need not go through a function.
    virtual int32_t AddRef() const {
        const int32_t count = ++m_refCount;
        // A value of a parse's chunks held by one more: its tree counts it.
        if (m_arenaShift != 0 && count > 1) JSONTreeNoteHeld(this);
        return count;
    }
    virtual int32_t Release() const;
    virtual int32_t GetType() const = 0;
    virtual JSONContainer* GetParent() const { return nullptr; }
    virtual JSONValuePtr Clone() const = 0;
    // Borrowed results: valid while the tree holding them is unchanged.
    virtual const JSONValue* FindPathConst(const char* path) const { return nullptr; }
    virtual JSONValue* FindPath(const char* path) { return nullptr; }
    virtual JSONValue* FindByKeys(const JSONKeyPtr* first, const JSONKeyPtr* last) {
        return nullptr;
    }
    virtual bool IsContainer() const { return false; }
    virtual bool DetachFromParent() { return false; }
    virtual const JSONArray* AsArray() const { return nullptr; }
    virtual JSONArray* AsArray() { return nullptr; }
    virtual const JSONBindingValue* AsBindingValue() const { return nullptr; }
    virtual JSONBindingValue* AsBindingValue() { return nullptr; }
    virtual const JSONBoolean* AsBoolean() const { return nullptr; }
    virtual JSONBoolean* AsBoolean() { return nullptr; }
    virtual const JSONContainer* AsContainer() const { return nullptr; }
    virtual JSONContainer* AsContainer() { return nullptr; }
    virtual const JSONNull* AsNull() const { return nullptr; }
    virtual JSONNull* AsNull() { return nullptr; }
    virtual const JSONNumber* AsNumber() const { return nullptr; }
    virtual JSONNumber* AsNumber() { return nullptr; }
    virtual const JSONObject* AsObject() const { return nullptr; }
    virtual JSONObject* AsObject() { return nullptr; }
    virtual const JSONString* AsString() const { return nullptr; }
    virtual JSONString* AsString() { return nullptr; }
    virtual void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                           int32_t depth) const = 0;
    virtual ~JSONValue() = default;

    int32_t GetRefCount() const { return m_refCount; }
    // GetType without the call: what walks over many values (freeing a
    // tree, prefetching children) reads the code each value keeps.
    JSONType GetStoredType() const { return static_cast<JSONType>(m_type); }

protected:
    explicit JSONValue(JSONType type) : m_type(static_cast<uint8_t>(type)) {}
    // Destroys the value whose count has fallen to zero, giving its place
    // back where it came from: the heap, or its parse's chunk.
    void Destroy() const;

    mutable int32_t m_refCount = 0;

    bool IsInChunk() const { return m_arenaShift != 0; }

private:
    friend class JSONTreeArena;
    // Non-zero for a value made in a parse's chunk (JSONTreeArena): the
    // chunk's size as a power of two, so that the value finds its chunk.
    uint8_t m_arenaShift = 0;
    const uint8_t m_type;
};

class JSONContainer : public JSONValue {
public:
    explicit JSONContainer(JSONType type) : JSONValue(type) {}
    JSONContainer* GetParent() const override { return m_parent; }
    bool IsContainer() const override { return true; }
    // Leaves the parent (which announces the removal to its listeners).
    bool DetachFromParent() override;
    const JSONContainer* AsContainer() const override { return this; }
    JSONContainer* AsContainer() override { return this; }

    virtual bool RemoveChild(JSONValue* child) = 0;
    // Appends the children (binding values resolved) without clearing `out`.
    virtual void GetChildren(JSONValueVector& out) const = 0;
    // Removes every element or member, binding values included, announcing
    // each removal.
    virtual void Clear() = 0;

    // Before any change to the container or a listener on it: a parsed tree
    // that changed is freed value by value.
    void NoteChange() const {
        if (IsInChunk()) JSONTreeNoteChange(this);
    }

    // Kept by the containers that hold this one and by the parser; never a
    // reference, so a parent does not keep its child's memory alive.
    void SetParent(JSONContainer* parent) { m_parent = parent; }

private:
    JSONContainer* m_parent = nullptr;
};

// Freeing a tree releases its numbers and keys in batches
// (JSONNumber::DeferRelease, JSONKey::DeferRelease): containers hold one of
// these while they release their children. Scopes nest per thread; the
// outermost one makes the releases still gathered, so a tree's numbers and
// keys are gone once its release returns.
class JSONReleaseScope {
public:
    JSONReleaseScope();
    ~JSONReleaseScope();
    JSONReleaseScope(const JSONReleaseScope&) = delete;
    JSONReleaseScope& operator=(const JSONReleaseScope&) = delete;

    // Whether a scope is open on this thread.
    static bool IsOpen();
};

// The value as a binding value, or null (also for a null value).
inline JSONBindingValue* JSONAsBinding(JSONValue* value) {
    if (value == nullptr || value->GetStoredType() != kJSONTypeBindingValue) return nullptr;
    return value->AsBindingValue();
}

// The value stored in a container, seen as a container only when it is one
// itself: a binding value forwards AsContainer to its target, which must not
// be mistaken for a child of the container that holds the binding.
inline JSONContainer* JSONOwnContainer(JSONValue* value) {
    if (value == nullptr) return nullptr;
    const JSONType type = value->GetStoredType();
    return type == kJSONTypeArray || type == kJSONTypeObject ? static_cast<JSONContainer*>(value)
                                                             : nullptr;
}
