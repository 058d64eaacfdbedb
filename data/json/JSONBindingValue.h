// A value that stands, in an array or object, for whatever a path binding
// currently finds.
#pragma once

#include "data/json/JSONListeners.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONPathBinding.h"
#include "data/json/JSONValue.h"

class JSONBindingValue final : public JSONValue, public JSONPathBindingListener {
public:
    JSONBindingValue(JSONObject* root, const char* path);
    // Takes ownership of the binding.
    explicit JSONBindingValue(JSONPathBinding* binding);
    ~JSONBindingValue() override;

    // The binding's target, or the placeholder null while unresolved; never null.
    JSONValue* GetTarget() const;
    JSONNull* GetPlaceholder() const { return m_placeholder; }
    JSONPathBinding* GetBinding() const { return m_binding; }

    // Called by the arrays and objects as this value enters and leaves them.
    void AddListener(JSONBindingListener* listener);
    void RemoveListener(JSONBindingListener* listener);

    int32_t GetType() const override { return kJSONTypeBindingValue; }
    JSONValuePtr Clone() const override;
    const JSONValue* FindPathConst(const char* path) const override;
    JSONValue* FindPath(const char* path) override;
    JSONValue* FindByKeys(const JSONKeyPtr* first, const JSONKeyPtr* last) override;
    bool IsContainer() const override;
    const JSONArray* AsArray() const override;
    JSONArray* AsArray() override;
    const JSONBindingValue* AsBindingValue() const override { return this; }
    JSONBindingValue* AsBindingValue() override { return this; }
    const JSONBoolean* AsBoolean() const override;
    JSONBoolean* AsBoolean() override;
    const JSONContainer* AsContainer() const override;
    JSONContainer* AsContainer() override;
    const JSONNull* AsNull() const override;
    JSONNull* AsNull() override;
    const JSONNumber* AsNumber() const override;
    JSONNumber* AsNumber() override;
    const JSONObject* AsObject() const override;
    JSONObject* AsObject() override;
    const JSONString* AsString() const override;
    JSONString* AsString() override;
    void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                   int32_t depth) const override;

    void OnBindingDestroyed(JSONPathBinding* binding) override {}
    void OnBindingTargetFound(JSONPathBinding* binding, JSONValue* target) override;
    void OnBindingTargetLost(JSONPathBinding* binding, JSONValue* lostTarget) override;
    void OnBindingTargetChanged(JSONPathBinding* binding, JSONValue* newTarget,
                                JSONValue* oldTarget) override;

private:
    using ListenerSet = JSONListenerSet<JSONBindingListener>;

    JSONPathBinding* m_binding;
    JSONPtr<JSONNull> m_placeholder;
    ListenerSet m_listeners;
};

// The value as a container reads it: a binding value's target or placeholder,
// anything else itself.
inline JSONValue* JSONResolved(JSONValue* value) {
    // The stored code, not the virtual call: every member and element read
    // passes here.
    if (value == nullptr || value->GetStoredType() != kJSONTypeBindingValue) return value;
    return static_cast<JSONBindingValue*>(value)->GetTarget();
}
