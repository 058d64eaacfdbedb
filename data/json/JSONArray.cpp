// Arrays: element operations, their announcements, cloning and writing.
#include "data/json/JSONArray.h"

#include <algorithm>
#include <iterator>

#include "data/json/JSONBindingValue.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONPrefetch.h"

// The array becomes the parent of a container and a listener of a binding value.
void JSONArray::Adopt(JSONValue* value) {
    NoteChange();
    if (JSONContainer* container = JSONOwnContainer(value)) container->SetParent(this);
    if (JSONBindingValue* binding = JSONAsBinding(value)) binding->AddListener(this);
}

void JSONArray::Disown(JSONValue* value) {
    NoteChange();
    if (JSONContainer* container = JSONOwnContainer(value)) container->SetParent(nullptr);
    if (JSONBindingValue* binding = JSONAsBinding(value)) binding->RemoveListener(this);
}

JSONValuePtr JSONArray::GetAt(uint32_t index) const {
    if (index >= m_elements.size()) return nullptr;
    return JSONValuePtr(JSONResolved(m_elements[index].Get()));
}

uint32_t JSONArray::IndexOf(const JSONValue* value) const {
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].Get() == value) return static_cast<uint32_t>(i);
    }
    return GetCount();
}

bool JSONArray::SetAt(JSONValuePtr value, uint32_t index) {
    if (value == nullptr || index >= m_elements.size()) return false;
    NoteChange();
    // Only containers and binding values must be in one place; numbers and
    // booleans are shared instances, so `a[0] = true` must work while another
    // element is true.
    bool placed = JSONOwnContainer(value) != nullptr || JSONAsBinding(value) != nullptr;
    if (placed && IndexOf(value) < GetCount()) return false;
    value->DetachFromParent();
    // Detaching may have removed an element of this very array.
    if (index >= m_elements.size()) return false;
    JSONValuePtr old = m_elements[index];
    m_elements[index] = value;
    Disown(old);
    Adopt(value);
    JSONValue* announcedOld = JSONResolved(old);
    JSONValue* announcedNew = JSONResolved(value);
    Announce([&](JSONArrayListener* listener) {
        listener->OnElementReplaced(this, index, announcedOld, announcedNew);
    });
    return true;
}

bool JSONArray::InsertAt(JSONValuePtr value, uint32_t index) {
    if (value == nullptr) return false;
    NoteChange();
    // A container that is already an element here leaves its old position first.
    value->DetachFromParent();
    if (index < m_elements.size()) {
        m_elements.insert(m_elements.begin() + index, value);
    } else {
        m_elements.push_back(value);
        index = GetCount() - 1;
    }
    Adopt(value);
    // Announced as readers see it, like every other announcement of elements:
    // a listener that mirrors the array must recognise it again on removal.
    JSONValue* announced = JSONResolved(value);
    Announce(
        [&](JSONArrayListener* listener) { listener->OnElementInserted(this, index, announced); });
    return true;
}

bool JSONArray::Append(JSONValuePtr value) {
    return InsertAt(value, GetCount());
}

bool JSONArray::RemoveAt(uint32_t index) {
    if (index >= m_elements.size()) return false;
    NoteChange();
    JSONValuePtr element = m_elements[index];
    m_elements.erase(m_elements.begin() + index);
    Disown(element);
    JSONValue* announced = JSONResolved(element);
    Announce(
        [&](JSONArrayListener* listener) { listener->OnElementRemoved(this, index, announced); });
    return true;
}

bool JSONArray::Remove(JSONValue* value) {
    uint32_t index = IndexOf(value);
    return index < GetCount() && RemoveAt(index);
}

// The stored values, not the children as readers see them: a binding value's
// target is no element of this array.
void JSONArray::Clear() {
    JSONValueVector stored(m_elements.begin(), m_elements.end());
    for (const JSONValuePtr& element : stored) Remove(element.Get());
}

bool JSONArray::Move(uint32_t from, uint32_t to) {
    uint32_t count = GetCount();
    if (to >= count || from >= count || from == to) return false;
    NoteChange();
    JSONValuePtr element = std::move(m_elements[from]);
    m_elements.erase(m_elements.begin() + from);
    m_elements.insert(m_elements.begin() + to, std::move(element));
    Announce([&](JSONArrayListener* listener) { listener->OnElementMoved(this, from, to); });
    return true;
}

void JSONArray::TakeAll(JSONArray* source) {
    if (source == nullptr || source == this) return;
    NoteChange();
    source->NoteChange();
    // The source keeps its elements until every insertion has been announced.
    JSONValueVector moved(source->m_elements.begin(), source->m_elements.end());
    for (const JSONValuePtr& element : moved) {
        if (JSONContainer* container = JSONOwnContainer(element)) container->SetParent(this);
        m_elements.push_back(element);
        uint32_t index = GetCount() - 1;
        if (JSONBindingValue* binding = JSONAsBinding(element)) binding->AddListener(this);
        JSONValue* announced = JSONResolved(element);
        Announce([&](JSONArrayListener* listener) {
            listener->OnElementInserted(this, index, announced);
        });
    }
    for (size_t i = 0; i < moved.size(); ++i) {
        JSONValue* announced = JSONResolved(moved[i]);
        uint32_t index = static_cast<uint32_t>(i);
        source->Announce([&](JSONArrayListener* listener) {
            listener->OnElementRemoved(source, index, announced);
        });
        if (JSONBindingValue* binding = JSONAsBinding(moved[i])) binding->RemoveListener(source);
    }
    source->m_elements.clear();
}

void JSONArray::AddListener(JSONArrayListener* listener) {
    NoteChange();
    ListenerSet::AddOnDemand(m_listeners, listener);
}

void JSONArray::RemoveListener(JSONArrayListener* listener) {
    ListenerSet::RemoveOnDemand(m_listeners, listener);
}

JSONValuePtr* JSONArray::TakeParsedElements(JSONValuePtr* first, JSONValuePtr* last) {
    if (m_elements.empty()) {
        // In one step: the storage sized once, no capacity check per element.
        m_elements.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        return m_elements.data();
    }
    m_elements.reserve(m_elements.size() + static_cast<size_t>(last - first));
    for (; first != last; ++first) m_elements.push_back(std::move(*first));
    return m_elements.data();
}

JSONValuePtr JSONArray::Clone() const {
    JSONArrayPtr clone(new JSONArray());
    clone->m_elements.reserve(m_elements.size());
    for (const JSONValuePtr& element : m_elements) {
        JSONValuePtr copy = element->Clone();
        clone->Adopt(copy);
        clone->m_elements.push_back(std::move(copy));
    }
    return clone;
}

void JSONArray::WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                          int32_t depth) const {
    write(userData, "\n");
    indent(write, userData, depth);
    write(userData, "[\n");
    for (size_t i = 0; i < m_elements.size(); ++i) {
        indent(write, userData, depth + 1);
        m_elements[i]->WriteText(write, indent, userData, depth + 1);
        write(userData, i + 1 == m_elements.size() ? "\n" : ",\n");
    }
    indent(write, userData, depth);
    write(userData, "]");
}

void JSONArray::GetChildren(JSONValueVector& out) const {
    out.reserve(out.size() + m_elements.size());
    for (const JSONValuePtr& element : m_elements) out.emplace_back(JSONResolved(element));
}

// A retargeted binding element looks to listeners like an in-place replacement.
void JSONArray::OnTargetFound(JSONBindingValue* binding, JSONValue* target) {
    uint32_t index = IndexOf(binding);
    if (index >= GetCount()) return;
    JSONValue* placeholder = binding->GetPlaceholder();
    Announce([&](JSONArrayListener* listener) {
        listener->OnElementReplaced(this, index, placeholder, target);
    });
}

void JSONArray::OnTargetLost(JSONBindingValue* binding, JSONValue* lostTarget) {
    uint32_t index = IndexOf(binding);
    if (index >= GetCount()) return;
    JSONValue* placeholder = binding->GetPlaceholder();
    Announce([&](JSONArrayListener* listener) {
        listener->OnElementReplaced(this, index, lostTarget, placeholder);
    });
}

void JSONArray::OnTargetChanged(JSONBindingValue* binding, JSONValue* newTarget,
                                JSONValue* oldTarget) {
    uint32_t index = IndexOf(binding);
    if (index >= GetCount()) return;
    Announce([&](JSONArrayListener* listener) {
        listener->OnElementReplaced(this, index, oldTarget, newTarget);
    });
}

JSONArray::~JSONArray() {
    // As for objects: the elements' lines, then their keys' and their own
    // elements' and members', are asked for all at once before they are read.
    // Numbers and keys are released in batches with those of the whole tree.
    JSONReleaseScope releases;
    for (const JSONValuePtr& element : m_elements) __builtin_prefetch(element.Get());
    for (JSONValuePtr& element : m_elements) {
        JSONValue* value = element;
        if (value == nullptr) continue;
        const int32_t type = JSONPrefetchChild(value);
        if (type == kJSONTypeObject || type == kJSONTypeArray) {
            static_cast<JSONContainer*>(value)->SetParent(nullptr);
        }
    }
    Announce([&](JSONArrayListener* listener) { listener->OnArrayDestroyed(this); });
    tov::DeleteObject(m_listeners);
    m_listeners = nullptr;
    for (JSONValuePtr& element : m_elements) {
        if (JSONBindingValue* binding = JSONAsBinding(element)) binding->RemoveListener(this);
        // By type: a binding value answers AsNumber for its target.
        if (element != nullptr && element->GetStoredType() == kJSONTypeNumber) {
            JSONNumber::DeferRelease(static_cast<JSONNumber*>(element.Detach()));
        }
    }
    while (!m_elements.empty()) m_elements.pop_back();
}
