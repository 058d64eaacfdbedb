// Queries: building and sorting the results, and following the source and
// the path as the tree changes.
#include "data/json/JSONQuery.h"

#include <algorithm>
#include <cstring>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"

namespace {

// Callers rule out mode 0 first, since here it would count as descending.
bool IsAscending(int32_t sortMode) {
    return sortMode == 1 || sortMode == 3;
}

// ASCII letters only, whatever the process locale.
int CompareIgnoringCase(const char* left, const char* right) {
    // Bytes are compared as unsigned, so those above 127 sort after every ASCII character. The
    // terminator takes part in the comparison: "ab" against "abc" ends at 0 - 'c', which is
    // negative, so the shorter text goes first.
    for (;; ++left, ++right) {
        int a = static_cast<unsigned char>(*left);
        int b = static_cast<unsigned char>(*right);
        if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
        if (b >= 'A' && b <= 'Z') b += 'a' - 'A';
        if (a != b || a == 0) return a - b;
    }
}

}  // namespace

JSONQuery::JSONQuery(int32_t sortMode, JSONObject* root, const char* path, const char* primarySort,
                     const char* secondarySort)
    : m_binding(new JSONPathBinding(root, path)), m_sortMode(sortMode) {
    // The current target is joined by hand here; later changes of target arrive through the
    // OnBindingTarget callbacks. The sort keys must be split before Rebuild, which sorts by them.
    m_binding->AddListener(this);
    JSONValue* target = m_binding->GetTarget();
    if (target != nullptr && target->AsContainer() != nullptr) JoinSource(target->AsContainer());
    SplitSortKeys(primarySort, m_primaryKeys);
    SplitSortKeys(secondarySort, m_secondaryKeys);
    Rebuild();
}

JSONQuery::~JSONQuery() {
    // Both registrations are undone before the binding is deleted, so no tree change can reach a
    // half-destroyed query. Listeners are told last: the results can still be read during that
    // call, but HasSource() is already false.
    LeaveSource();
    m_binding->RemoveListener(this);
    delete m_binding;
    m_binding = nullptr;
    Announce([&](JSONQueryListener* listener) { listener->OnQueryDestroyed(this); });
}

JSONValuePtr JSONQuery::GetAt(uint32_t index) const {
    return index < m_results.size() ? m_results[index] : nullptr;
}

void JSONQuery::SplitSortKeys(const char* text, JSONKeyVector& keys) {
    if (text == nullptr) return;
    const char* piece = text;
    // Each dot closes a piece, and the rest after the last dot is added below the loop. "a.b"
    // gives the keys a and b; "a." gives a and the empty name.
    for (const char* dot = std::strchr(piece, '.'); dot != nullptr; dot = std::strchr(piece, '.')) {
        keys.push_back(JSONKey::Intern(piece, static_cast<size_t>(dot - piece)));
        piece = dot + 1;
    }
    keys.push_back(JSONKey::Intern(piece));
}

// A strict ordering, as the standard sorts require: it returns false for equal entries, and never
// true for both (left, right) and (right, left).
bool JSONQuery::CompareEntries(JSONValue* left, JSONValue* right, const JSONKeyVector& keys,
                               int32_t sortMode) {
    if (keys.empty() || sortMode == 0) return false;
    const JSONKeyPtr* first = keys.data();
    const JSONKeyPtr* last = first + keys.size();
    JSONValue* a = left != nullptr ? left->FindByKeys(first, last) : nullptr;
    JSONValue* b = right != nullptr ? right->FindByKeys(first, last) : nullptr;
    bool ascending = IsAscending(sortMode);
    // Two entries without the value tie. If just one lacks it, that entry goes last when ascending
    // and first when descending.
    if (a == nullptr && b == nullptr) return false;
    // Ascending lists the entries that have the value first.
    if (a == nullptr) return !ascending;
    if (b == nullptr) return ascending;
    int32_t typeA = a->GetType();
    int32_t typeB = b->GetType();
    // Values of different types are grouped by type number. Past this line both sides have the
    // same type, which is why b's view is used below without a null check.
    if (typeA != typeB) return ascending ? typeA < typeB : typeA > typeB;
    if (const JSONString* textA = a->AsString()) {
        const char* x = textA->GetText();
        const char* y = b->AsString()->GetText();
        int order = CompareIgnoringCase(x != nullptr ? x : "", y != nullptr ? y : "");
        return ascending ? order < 0 : order > 0;
    }
    if (const JSONNumber* numberA = a->AsNumber()) {
        double x = numberA->GetValue();
        double y = b->AsNumber()->GetValue();
        return ascending ? x < y : y < x;
    }
    // Ascending puts true before false, unlike the order of the numbers 1 and 0.
    if (const JSONBoolean* booleanA = a->AsBoolean()) {
        bool x = booleanA->GetValue();
        bool y = b->AsBoolean()->GetValue();
        if (x == y) return false;
        return ascending ? x : y;
    }
    // Values of the remaining types tie, so a stable sort leaves them in the order they had.
    return false;
}

// The counted m_source keeps the container alive until LeaveSource has taken the listener off it.
// The two methods must pick the array or object registration in the same way.
void JSONQuery::JoinSource(JSONContainer* source) {
    m_source = source;
    if (JSONArray* array = source->AsArray()) {
        array->AddListener(static_cast<JSONArrayListener*>(this));
    } else if (JSONObject* object = source->AsObject()) {
        object->AddListener(static_cast<JSONObjectListener*>(this));
    }
}

// Does nothing without a source, so the destructor may call it whether or not the path was
// resolved.
void JSONQuery::LeaveSource() {
    if (m_source == nullptr) return;
    if (JSONArray* array = m_source->AsArray()) {
        array->RemoveListener(static_cast<JSONArrayListener*>(this));
    } else if (JSONObject* object = m_source->AsObject()) {
        object->RemoveListener(static_cast<JSONObjectListener*>(this));
    }
    m_source = nullptr;
}

void JSONQuery::Rebuild() {
    m_results.clear();
    if (m_source == nullptr) return;
    m_source->GetChildren(m_results);
    if (m_sortMode == 0) return;
    // Sorting by the secondary keys first works because the later primary sort is stable and keeps
    // that order among its ties. Ascending, (x,2) (y,1) (x,1) becomes (y,1) (x,1) (x,2), then
    // (x,1) (x,2) (y,1).
    auto sortBy = [this](const JSONKeyVector& keys) {
        std::stable_sort(m_results.begin(), m_results.end(),
                         [&](const JSONValuePtr& left, const JSONValuePtr& right) {
                             return CompareEntries(left, right, keys, m_sortMode);
                         });
    };
    if (!m_secondaryKeys.empty()) sortBy(m_secondaryKeys);
    if (!m_primaryKeys.empty()) sortBy(m_primaryKeys);
}

uint32_t JSONQuery::InsertResult(JSONValue* value) {
    // The upper bound puts a new entry behind its equals: a 3 added to 1, 3, 3, 5 gets index 3. In
    // mode 0, or without primary keys, no entry compares as less, so the place is the end.
    auto place =
        std::upper_bound(m_results.begin(), m_results.end(), value,
                         [this](JSONValue* wanted, const JSONValuePtr& result) {
                             return CompareEntries(wanted, result, m_primaryKeys, m_sortMode);
                         });
    place = m_results.insert(place, JSONValuePtr(value));
    return static_cast<uint32_t>(place - m_results.begin());
}

void JSONQuery::AddResult(JSONValue* value) {
    if (value == nullptr) return;
    uint32_t index = InsertResult(value);
    Announce([&](JSONQueryListener* listener) { listener->OnResultInserted(this, index, value); });
}

// Matches by identity, not by content, and takes out the first match. A value that isn't among the
// results is ignored without an announcement.
void JSONQuery::RemoveResult(JSONValue* value) {
    auto found = std::find_if(m_results.begin(), m_results.end(),
                              [value](const JSONValuePtr& result) { return result == value; });
    if (found == m_results.end()) return;
    uint32_t index = static_cast<uint32_t>(found - m_results.begin());
    // Kept alive until the listeners have seen it.
    JSONValuePtr removed = std::move(*found);
    m_results.erase(found);
    Announce([&](JSONQueryListener* listener) { listener->OnResultRemoved(this, removed, index); });
}

void JSONQuery::OnElementInserted(JSONArray*, uint32_t, JSONValue* value) {
    AddResult(value);
}

void JSONQuery::OnElementRemoved(JSONArray*, uint32_t, JSONValue* value) {
    RemoveResult(value);
}

// Handled as a removal and an insertion because the new value may sort elsewhere. Listeners
// therefore hear two events, and the results are one entry short between them.
void JSONQuery::OnElementReplaced(JSONArray*, uint32_t, JSONValue* oldValue, JSONValue* newValue) {
    if (oldValue == newValue) return;
    RemoveResult(oldValue);
    AddResult(newValue);
}

void JSONQuery::OnMemberAdded(JSONObject*, JSONKey*, JSONValue* value) {
    AddResult(value);
}

void JSONQuery::OnMemberRemoved(JSONObject*, JSONKey*, JSONValue* value) {
    RemoveResult(value);
}

// The new value comes before the old one here, the opposite of OnElementReplaced.
void JSONQuery::OnMemberChanged(JSONObject*, JSONKey*, JSONValue* newValue, JSONValue* oldValue) {
    if (oldValue == newValue) return;
    RemoveResult(oldValue);
    AddResult(newValue);
}

void JSONQuery::OnBindingTargetFound(JSONPathBinding*, JSONValue* target) {
    JSONContainer* container = target != nullptr ? target->AsContainer() : nullptr;
    if (container == nullptr) return;
    JoinSource(container);
    Rebuild();
    Announce([&](JSONQueryListener* listener) { listener->OnSourceFound(this); });
}

// The results are emptied and the source released before the announcement, so listeners already
// see an empty query.
void JSONQuery::OnBindingTargetLost(JSONPathBinding*, JSONValue*) {
    m_results.clear();
    LeaveSource();
    Announce([&](JSONQueryListener* listener) { listener->OnSourceLost(this); });
}

// With a source, the outcome is a change or a loss, depending on whether the new target is a
// container. Without one, a container counts as found, and anything else goes unannounced.
void JSONQuery::OnBindingTargetChanged(JSONPathBinding*, JSONValue* newTarget, JSONValue*) {
    JSONContainer* container = newTarget != nullptr ? newTarget->AsContainer() : nullptr;
    if (m_source != nullptr) {
        LeaveSource();
        if (container == nullptr) {
            m_results.clear();
            Announce([&](JSONQueryListener* listener) { listener->OnSourceLost(this); });
            return;
        }
        JoinSource(container);
        Rebuild();
        Announce([&](JSONQueryListener* listener) { listener->OnSourceChanged(this); });
        return;
    }
    if (container == nullptr) return;
    JoinSource(container);
    Rebuild();
    Announce([&](JSONQueryListener* listener) { listener->OnSourceFound(this); });
}
