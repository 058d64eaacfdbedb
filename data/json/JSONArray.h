// Arrays: an ordered sequence of values that announces every change.
#pragma once

#include <cstdint>
#include <vector>

#include "data/json/JSONListeners.h"
#include "data/json/JSONTreeArena.h"
#include "data/json/JSONValue.h"

class JSONTextReader;

class JSONArray final : public JSONContainer, public JSONBindingListener {
public:
    JSONArray() : JSONContainer(kJSONTypeArray) {}

    uint32_t GetCount() const { return static_cast<uint32_t>(m_elements.size()); }
    // A binding-value element gives its target, or its placeholder null while
    // unresolved; null past the end.
    JSONValuePtr GetAt(uint32_t index) const;
    // The element as stored (a binding value unresolved), borrowed; the index
    // must be below GetCount.
    const JSONValue* GetStoredAt(uint32_t index) const { return m_elements[index].Get(); }
    // Where the elements lie, for asking for their memory ahead of a walk.
    const JSONValuePtr* GetStorage() const { return m_elements.data(); }
    // Position of the first element that is this very value; the count when absent.
    uint32_t IndexOf(const JSONValue* value) const;

    // Refuses an index past the end, and a container or binding value that is
    // already an element (one place at a time); shared scalars may repeat.
    bool SetAt(JSONValuePtr value, uint32_t index);
    // An index at or past the end appends.
    bool InsertAt(JSONValuePtr value, uint32_t index);
    bool Append(JSONValuePtr value);
    bool RemoveAt(uint32_t index);
    bool Remove(JSONValue* value);
    bool Move(uint32_t from, uint32_t to);
    // Moves every element of `source` to the end of this array.
    void TakeAll(JSONArray* source);

    void AddListener(JSONArrayListener* listener);
    void RemoveListener(JSONArrayListener* listener);

    // Moves the elements in at the end without detaching, announcing or
    // listening: for the parser, whose elements are new and already name this
    // array as their parent. Returns the array's storage, where the parser
    // puts its numbers in once it has made them.
    JSONValuePtr* TakeParsedElements(JSONValuePtr* first, JSONValuePtr* last);

    int32_t GetType() const override { return kJSONTypeArray; }
    JSONValuePtr Clone() const override;
    const JSONArray* AsArray() const override { return this; }
    JSONArray* AsArray() override { return this; }
    void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                   int32_t depth) const override;
    bool RemoveChild(JSONValue* child) override { return Remove(child); }
    void GetChildren(JSONValueVector& out) const override;
    void Clear() override;

    void OnTargetFound(JSONBindingValue* binding, JSONValue* target) override;
    void OnTargetLost(JSONBindingValue* binding, JSONValue* lostTarget) override;
    void OnTargetChanged(JSONBindingValue* binding, JSONValue* newTarget,
                         JSONValue* oldTarget) override;

    static JSONPtr<JSONArray> ParseText(const char** cursor, JSONContainer* parent);
    static JSONPtr<JSONArray> ParseReader(JSONTextReader& reader, JSONContainer* parent);

    ~JSONArray() override;

private:
    using ListenerSet = JSONListenerSet<JSONArrayListener>;

    void Adopt(JSONValue* value);
    void Disown(JSONValue* value);
    template <typename Call>
    void Announce(Call&& call) {
        ListenerSet::Notify(m_listeners, call);
    }

    std::vector<JSONValuePtr, JSONStorageAllocator<JSONValuePtr>> m_elements;
    // Created by the first AddListener, freed when the last listener leaves.
    ListenerSet* m_listeners = nullptr;
};

using JSONArrayPtr = JSONPtr<JSONArray>;
