// Binding values: forwarding to the target and passing target changes on to
// the containers that hold them.
#include "data/json/JSONBindingValue.h"

// Stands in a JSON tree for a value that a path binding finds elsewhere. Casts, searches and
// writing go to the current target, while news of a found, lost or changed target travels the
// other way: the path binding calls the OnBindingTarget methods, which pass it to the registered
// listeners with this value as the sender. An unresolved binding reads as null through GetTarget,
// but casts and searches then return a null pointer.
JSONBindingValue::JSONBindingValue(JSONObject* root, const char* path)
    : JSONBindingValue(new JSONPathBinding(root, path)) {}

// Takes ownership of the path binding, which the destructor deletes. A null one is allowed and
// leaves the value unresolved.
JSONBindingValue::JSONBindingValue(JSONPathBinding* binding)
    : JSONValue(kJSONTypeBindingValue), m_binding(binding), m_placeholder(new JSONNull()) {
    if (m_binding != nullptr) m_binding->AddListener(this);
}

JSONBindingValue::~JSONBindingValue() {
    if (m_binding != nullptr) {
        // Leaving the binding's listeners first keeps its deletion from calling back into a value
        // that is half destroyed.
        m_binding->RemoveListener(this);
        delete m_binding;
    }
}

JSONValue* JSONBindingValue::GetTarget() const {
    JSONValue* target = m_binding != nullptr ? m_binding->GetTarget() : nullptr;
    return target != nullptr ? target : m_placeholder.Get();
}

void JSONBindingValue::AddListener(JSONBindingListener* listener) {
    m_listeners.Add(listener);
}

void JSONBindingValue::RemoveListener(JSONBindingListener* listener) {
    m_listeners.Remove(listener);
}

JSONValuePtr JSONBindingValue::Clone() const {
    if (m_binding == nullptr) return JSONValuePtr(new JSONBindingValue(nullptr));
    // Each value deletes its own path binding, so the clone needs a copy of it. The original's
    // listeners are not carried over.
    return JSONValuePtr(new JSONBindingValue(new JSONPathBinding(*m_binding)));
}

namespace {

// The binding's own target: null while unresolved (not the placeholder).
inline JSONValue* TargetOf(const JSONPathBinding* binding) {
    return binding != nullptr ? binding->GetTarget() : nullptr;
}

}  // namespace

const JSONValue* JSONBindingValue::FindPathConst(const char* path) const {
    const JSONValue* target = TargetOf(m_binding);
    return target != nullptr ? target->FindPathConst(path) : nullptr;
}

JSONValue* JSONBindingValue::FindPath(const char* path) {
    JSONValue* target = TargetOf(m_binding);
    return target != nullptr ? target->FindPath(path) : nullptr;
}

JSONValue* JSONBindingValue::FindByKeys(const JSONKeyPtr* first, const JSONKeyPtr* last) {
    JSONValue* target = TargetOf(m_binding);
    return target != nullptr ? target->FindByKeys(first, last) : nullptr;
}

bool JSONBindingValue::IsContainer() const {
    const JSONValue* target = TargetOf(m_binding);
    return target != nullptr && target->IsContainer();
}

// The casts answer for the target, so a binding to a number gives that number from AsNumber. While
// unresolved even AsNull returns a null pointer, although GetTarget gives the JSONNull
// placeholder.
#define JSON_FORWARD_CAST(Type, Name)                        \
    const Type* JSONBindingValue::Name() const {             \
        const JSONValue* target = TargetOf(m_binding);       \
        return target != nullptr ? target->Name() : nullptr; \
    }                                                        \
    Type* JSONBindingValue::Name() {                         \
        JSONValue* target = TargetOf(m_binding);             \
        return target != nullptr ? target->Name() : nullptr; \
    }

JSON_FORWARD_CAST(JSONArray, AsArray)
JSON_FORWARD_CAST(JSONBoolean, AsBoolean)
JSON_FORWARD_CAST(JSONContainer, AsContainer)
JSON_FORWARD_CAST(JSONNull, AsNull)
JSON_FORWARD_CAST(JSONNumber, AsNumber)
JSON_FORWARD_CAST(JSONObject, AsObject)
JSON_FORWARD_CAST(JSONString, AsString)

#undef JSON_FORWARD_CAST

// Written text never shows a binding: the target, or null while unresolved.
void JSONBindingValue::WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                                 int32_t depth) const {
    GetTarget()->WriteText(write, indent, userData, depth);
}

void JSONBindingValue::OnBindingTargetFound(JSONPathBinding*, JSONValue* target) {
    ListenerSet* live = &m_listeners;
    ListenerSet::Notify(
        live, [&](JSONBindingListener* listener) { listener->OnTargetFound(this, target); });
}

void JSONBindingValue::OnBindingTargetLost(JSONPathBinding*, JSONValue* lostTarget) {
    ListenerSet* live = &m_listeners;
    ListenerSet::Notify(
        live, [&](JSONBindingListener* listener) { listener->OnTargetLost(this, lostTarget); });
}

void JSONBindingValue::OnBindingTargetChanged(JSONPathBinding*, JSONValue* newTarget,
                                              JSONValue* oldTarget) {
    // The new target comes before the old one. Both have the same type, so a swap would compile
    // unnoticed; JSONArray turns them round for OnElementReplaced, which takes the old value
    // first.
    ListenerSet* live = &m_listeners;
    ListenerSet::Notify(live, [&](JSONBindingListener* listener) {
        listener->OnTargetChanged(this, newTarget, oldTarget);
    });
}
