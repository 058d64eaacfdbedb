// The observer interfaces of arrays, objects and binding values, and the
// listener sets through which every change is announced.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "data/json/JSONValue.h"
#include "tov/Memory/Memory.h"

// Values passed to listeners are borrowed for the duration of the call.
class JSONArrayListener {
public:
    virtual ~JSONArrayListener() = default;
    virtual void OnArrayDestroyed(JSONArray* array) = 0;
    virtual void OnElementInserted(JSONArray* array, uint32_t index, JSONValue* value) = 0;
    virtual void OnElementRemoved(JSONArray* array, uint32_t index, JSONValue* value) = 0;
    // Note the order: old value first (objects and bindings pass new first).
    virtual void OnElementReplaced(JSONArray* array, uint32_t index, JSONValue* oldValue,
                                   JSONValue* newValue) = 0;
    virtual void OnElementMoved(JSONArray* array, uint32_t from, uint32_t to) = 0;
};

class JSONObjectListener {
public:
    virtual ~JSONObjectListener() = default;
    virtual void OnObjectDestroyed(JSONObject* object) = 0;
    virtual void OnMemberAdded(JSONObject* object, JSONKey* key, JSONValue* value) = 0;
    virtual void OnMemberRemoved(JSONObject* object, JSONKey* key, JSONValue* value) = 0;
    virtual void OnMemberChanged(JSONObject* object, JSONKey* key, JSONValue* newValue,
                                 JSONValue* oldValue) = 0;
};

// Implemented by the arrays and objects that hold binding values.
class JSONBindingListener {
public:
    virtual ~JSONBindingListener() = default;
    virtual void OnTargetFound(JSONBindingValue* binding, JSONValue* target) = 0;
    virtual void OnTargetLost(JSONBindingValue* binding, JSONValue* lostTarget) = 0;
    virtual void OnTargetChanged(JSONBindingValue* binding, JSONValue* newTarget,
                                 JSONValue* oldTarget) = 0;
};

// An unordered set of non-owning listener pointers without duplicates. A
// listener leaves every set it joined before it is destroyed.
template <typename Listener>
class JSONListenerSet {
public:
    TOV_DECLARE_ALLOCATION

    // False when the listener was already in the set.
    bool Add(Listener* listener) {
        if (listener == nullptr || Contains(listener)) return false;
        m_listeners.push_back(listener);
        return true;
    }
    bool Remove(Listener* listener) {
        auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
        if (found == m_listeners.end()) return false;
        *found = m_listeners.back();
        m_listeners.pop_back();
        return true;
    }
    bool Contains(Listener* listener) const {
        return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
    }
    bool IsEmpty() const { return m_listeners.empty(); }
    size_t GetCount() const { return m_listeners.size(); }

    // For owners that create their set on demand: the set is made by the first
    // listener and freed when the last one leaves.
    static void AddOnDemand(JSONListenerSet*& set, Listener* listener) {
        if (listener == nullptr) return;
        if (set == nullptr) set = tov::NewObject<JSONListenerSet>();
        set->Add(listener);
    }
    static void RemoveOnDemand(JSONListenerSet*& set, Listener* listener) {
        if (set == nullptr) return;
        set->Remove(listener);
        if (set->IsEmpty()) {
            tov::DeleteObject(set);
            set = nullptr;
        }
    }

    // Calls `call(listener)` for each listener of a snapshot taken now,
    // skipping any that left the live set meanwhile; listeners that joined
    // meanwhile are not called. `live` is the owner's own pointer to its set,
    // read again before each call, because a listener that leaves may free a
    // set its owner creates on demand.
    template <typename Call>
    static void Notify(JSONListenerSet* const& live, Call&& call) {
        if (live == nullptr || live->m_listeners.empty()) return;
        constexpr size_t kInline = 8;
        Listener* inlineCopy[kInline];
        std::vector<Listener*, tov::StdAllocator<Listener*>> heapCopy;
        Listener** snapshot = inlineCopy;
        size_t count = live->m_listeners.size();
        if (count > kInline) {
            heapCopy = live->m_listeners;
            snapshot = heapCopy.data();
        } else {
            std::copy(live->m_listeners.begin(), live->m_listeners.end(), inlineCopy);
        }
        for (size_t i = 0; i < count; ++i) {
            if (live != nullptr && live->Contains(snapshot[i])) call(snapshot[i]);
        }
    }

private:
    std::vector<Listener*, tov::StdAllocator<Listener*>> m_listeners;
};
