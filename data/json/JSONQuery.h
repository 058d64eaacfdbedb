// A live, optionally sorted list of the children of the container that a path
// under a root object names.
#pragma once

#include <cstdint>

#include "data/json/JSONListeners.h"
#include "data/json/JSONPathBinding.h"
#include "data/json/JSONValue.h"

class JSONQuery;

class JSONQueryListener {
public:
    virtual ~JSONQueryListener() = default;
    virtual void OnQueryDestroyed(JSONQuery* query) = 0;
    virtual void OnResultInserted(JSONQuery* query, uint32_t index, JSONValue* value) = 0;
    // Note the order: value before index.
    virtual void OnResultRemoved(JSONQuery* query, JSONValue* value, uint32_t index) = 0;
    // The path no longer names a container; the results are empty.
    virtual void OnSourceLost(JSONQuery* query) = 0;
    // The path names a container again; the results have been rebuilt.
    virtual void OnSourceFound(JSONQuery* query) = 0;
    // The path names another container; the results have been rebuilt.
    virtual void OnSourceChanged(JSONQuery* query) = 0;
};

// Sort modes: 0 keeps the source's order and appends new children; 1 and 3
// ascend; 2, 4 and any other value descend.
enum JSONQuerySortMode : int32_t {
    kJSONQueryUnsorted = 0,
    kJSONQueryAscending = 1,
    kJSONQueryDescending = 2,
    kJSONQueryAscendingSpecial = 3,
    kJSONQueryDescendingSpecial = 4,
};

// Owned by its user (not counted); used on the thread that owns the tree.
class JSONQuery final : public JSONArrayListener,
                        public JSONObjectListener,
                        public JSONPathBindingListener {
public:
    TOV_DECLARE_ALLOCATION

    // Sort texts are dotted key paths walked from each child; a null text
    // gives no keys, an empty one the key of the empty name.
    JSONQuery(int32_t sortMode, JSONObject* root, const char* path, const char* primarySort,
              const char* secondarySort);
    JSONQuery(const JSONQuery&) = delete;
    JSONQuery& operator=(const JSONQuery&) = delete;
    ~JSONQuery() override;

    uint32_t GetCount() const { return static_cast<uint32_t>(m_results.size()); }
    JSONValuePtr GetAt(uint32_t index) const;
    // Borrowed, without a count: valid while the results are unchanged; null
    // past the end.
    const JSONValue* GetStoredAt(uint32_t index) const {
        return index < m_results.size() ? m_results[index].Get() : nullptr;
    }
    bool HasSource() const { return m_source != nullptr; }

    void AddListener(JSONQueryListener* listener) { m_listeners.Add(listener); }
    void RemoveListener(JSONQueryListener* listener) { m_listeners.Remove(listener); }

    // True when `left` goes before `right` under these keys and mode.
    static bool CompareEntries(JSONValue* left, JSONValue* right, const JSONKeyVector& keys,
                               int32_t sortMode);

    void OnArrayDestroyed(JSONArray* array) override {}
    void OnElementInserted(JSONArray* array, uint32_t index, JSONValue* value) override;
    void OnElementRemoved(JSONArray* array, uint32_t index, JSONValue* value) override;
    void OnElementReplaced(JSONArray* array, uint32_t index, JSONValue* oldValue,
                           JSONValue* newValue) override;
    void OnElementMoved(JSONArray* array, uint32_t from, uint32_t to) override {}

    void OnObjectDestroyed(JSONObject* object) override {}
    void OnMemberAdded(JSONObject* object, JSONKey* key, JSONValue* value) override;
    void OnMemberRemoved(JSONObject* object, JSONKey* key, JSONValue* value) override;
    void OnMemberChanged(JSONObject* object, JSONKey* key, JSONValue* newValue,
                         JSONValue* oldValue) override;

    void OnBindingDestroyed(JSONPathBinding* binding) override {}
    void OnBindingTargetFound(JSONPathBinding* binding, JSONValue* target) override;
    void OnBindingTargetLost(JSONPathBinding* binding, JSONValue* lostTarget) override;
    void OnBindingTargetChanged(JSONPathBinding* binding, JSONValue* newTarget,
                                JSONValue* oldTarget) override;

private:
    using ListenerSet = JSONListenerSet<JSONQueryListener>;

    static void SplitSortKeys(const char* text, JSONKeyVector& keys);
    void JoinSource(JSONContainer* source);
    void LeaveSource();
    void Rebuild();
    uint32_t InsertResult(JSONValue* value);
    void AddResult(JSONValue* value);
    void RemoveResult(JSONValue* value);
    template <typename Call>
    void Announce(Call&& call) {
        ListenerSet* live = &m_listeners;
        ListenerSet::Notify(live, call);
    }

    JSONPathBinding* m_binding;
    JSONPtr<JSONContainer> m_source;
    JSONKeyVector m_primaryKeys;
    JSONKeyVector m_secondaryKeys;
    int32_t m_sortMode;
    JSONValueVector m_results;
    ListenerSet m_listeners;
};
