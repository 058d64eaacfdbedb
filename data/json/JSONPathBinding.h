// A dotted path under a root object, resolved once and kept current by
// listening to every object along it.
#pragma once

#include <vector>

#include "data/json/JSONListeners.h"
#include "data/json/JSONValue.h"

class JSONPathBinding;

class JSONPathBindingListener {
public:
    virtual ~JSONPathBindingListener() = default;
    virtual void OnBindingDestroyed(JSONPathBinding* binding) = 0;
    virtual void OnBindingTargetFound(JSONPathBinding* binding, JSONValue* target) = 0;
    virtual void OnBindingTargetLost(JSONPathBinding* binding, JSONValue* lostTarget) = 0;
    virtual void OnBindingTargetChanged(JSONPathBinding* binding, JSONValue* newTarget,
                                        JSONValue* oldTarget) = 0;
};

// Owned by its user (not counted).
class JSONPathBinding final : public JSONObjectListener {
public:
    TOV_DECLARE_ALLOCATION

    // An empty path binds the root itself.
    JSONPathBinding(JSONObject* root, const char* path);
    // The same path under the same root, resolved afresh.
    JSONPathBinding(const JSONPathBinding& other);
    JSONPathBinding& operator=(const JSONPathBinding&) = delete;
    ~JSONPathBinding() override;

    JSONValue* GetTarget() const { return m_target; }
    bool IsResolved() const { return m_target != nullptr; }
    JSONObject* GetRoot() const;
    const JSONKeyVector& GetKeys() const { return m_keys; }

    void AddListener(JSONPathBindingListener* listener) { m_listeners.Add(listener); }
    void RemoveListener(JSONPathBindingListener* listener) { m_listeners.Remove(listener); }

    void OnObjectDestroyed(JSONObject* object) override;
    void OnMemberAdded(JSONObject* object, JSONKey* key, JSONValue* value) override;
    void OnMemberRemoved(JSONObject* object, JSONKey* key, JSONValue* value) override;
    void OnMemberChanged(JSONObject* object, JSONKey* key, JSONValue* newValue,
                         JSONValue* oldValue) override;

private:
    using ListenerSet = JSONListenerSet<JSONPathBindingListener>;

    void SplitPath(const char* path);
    bool Resolve(size_t start);
    size_t SlotOf(const JSONObject* object, size_t first) const;
    void SetChainSlot(size_t slot, JSONObject* object);
    // Leaves and clears the chain slots after `slot`, up to the first empty one.
    void ClearChainAfter(size_t slot);
    // Announces the move of the target from `oldTarget` to the current one.
    void AnnounceTransition(JSONValue* oldTarget);

    JSONPtr<JSONObject> m_root;
    JSONValuePtr m_target;
    JSONKeyVector m_keys;
    // Slot 0 is the root, slot i + 1 the object reached through keys 0..i;
    // the binding listens to every non-null slot.
    std::vector<JSONObject*, tov::StdAllocator<JSONObject*>> m_chain;
    ListenerSet m_listeners;
};
