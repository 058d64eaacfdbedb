// The query and binding objects of the movies.
#include "data/bridge/GFxDataObjects.h"

#include <cmath>
#include <cstring>

#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONPathHelpers.h"

namespace {

// Pointers to virtual members dispatch on the object's real class, so a subclass that overrides
// GetCount, GetItem, IsAtEnd, Seek or GetIndex is reached through this same table. The pair of
// nulls marks the end and must stay last.
const GFxNativeMethod<GFxQuery> kQueryMethods[] = {
    {"GetCount", &GFxQuery::GetCount},
    {"GetItem", &GFxQuery::GetItem},
    {"GetItemKey", &GFxQuery::GetItemKey},
    {"GetAllItems", &GFxQuery::GetAllItems},
    {"IsValid", &GFxQuery::IsValid},
    {"IsAtEnd", &GFxQuery::IsAtEnd},
    {"Seek", &GFxQuery::Seek},
    {"GetIndex", &GFxQuery::GetIndex},
    {nullptr, nullptr},
};

const GFxNativeMethod<GFxBinding> kBindingMethods[] = {
    {"GetTarget", &GFxBinding::GetTarget},
    {"IsValid", &GFxBinding::IsValid},
    {nullptr, nullptr},
};

// The member of that name of an object entry; null otherwise.
JSONValuePtr MemberOf(const JSONValuePtr& entry, const char* name) {
    // A null entry and an entry that is no object end alike in null, which callers hand on as "no
    // result" or leave out of a list.
    const JSONObject* object = entry != nullptr ? entry->AsObject() : nullptr;
    return object != nullptr ? object->GetMember(JSONKey::Intern(name)) : nullptr;
}

// A value has one parent: the array answered gets copies, so the entries stay
// in the tree.
JSONValuePtr CopyOf(const JSONValuePtr& entry) {
    return entry != nullptr ? entry->Clone() : nullptr;
}

// Exact, case-sensitive comparison of the whole text; an entry for which no string can be read at
// the path does not match.
bool KeyMatches(const JSONValue* entry, const char* keyPath, const char* keyValue) {
    tov::utf8string text;
    return JSONGetStringAtPath(keyPath, entry, text) && std::strcmp(text.c_str(), keyValue) == 0;
}

}  // namespace

void GFxNotifyListener(uikit::Value& listener, const char* method, int64_t index) {
    if (!listener.IsObject() || !listener.HasMember(method)) return;
    const uikit::Value argument(static_cast<double>(index));
    // Index 0 is a real position and is passed as an argument; only a negative index calls the
    // method with none. A 32-bit index fits a double exactly.
    listener.Invoke(method, nullptr, index >= 0 ? &argument : nullptr, index >= 0 ? 1u : 0u);
}

// ---- GFxQuery ------------------------------------------------------------------

GFxQuery::GFxQuery(uikit::Value& result, uikit::MovieView* movie, const uikit::Value& listener,
                   JSONQuery* query, GFxLiveObjects* list)
    : m_query(query), m_listener(listener), m_list(uikit::Ptr<GFxLiveObjects>::Share(list)) {
    GiveMethods(movie, result, kQueryMethods);
    if (m_query) m_query->AddListener(this);
    if (m_list) m_list->LinkFront(&m_link);
    // Last, because the listener's script may run here: the query is by now observed and linked
    // into the list. A null query reports "invalid".
    GFxNotifyListener(m_listener, m_query && m_query->HasSource() ? "valid" : "invalid");
}

GFxQuery::~GFxQuery() {
    if (m_list) m_list->Unlink(&m_link);
    // The listener comes off before the query is destroyed, so that the query's end cannot call
    // back into an object that is itself being torn down.
    if (m_query) m_query->RemoveListener(this);
    m_query.reset();
    m_listener.SetUndefined();
}

JSONValuePtr GFxQuery::EntryAt(const uikit::Value& index) const {
    if (!m_query || !index.IsNumber()) return nullptr;
    // A script's index: rounded to the nearest entry; nothing below the
    // first one (a negative, NaN or infinite number).
    const double number = index.GetNumber();
    // Tested before rounding, so -0.4 is refused although adding 0.5 and truncating would give 0.
    if (!std::isfinite(number) || number < 0) return nullptr;
    const double rounded = std::trunc(number + 0.5);
    // Compared as doubles, before the cast, since converting a number too large for uint32_t is
    // undefined. With 3 entries, 1.5 becomes 2 and gives the last entry, while 2.5 becomes 3 and
    // gives null.
    if (rounded >= static_cast<double>(m_query->GetCount())) return nullptr;
    return m_query->GetAt(static_cast<uint32_t>(rounded));
}

void GFxQuery::GetCount(const Params& params) {
    params.result->SetNull();
    // A query without a source counts as 0, whatever its list still holds.
    const bool valid = m_query && m_query->HasSource();
    *params.result = uikit::Value(static_cast<double>(valid ? m_query->GetCount() : 0));
}

// Takes either an index with an optional member name, or a key path and its text with an optional
// member name. Other argument types leave the result null.
void GFxQuery::GetItem(const Params& params) {
    params.result->SetNull();
    if (!m_query || !m_query->HasSource() || params.argumentCount == 0) return;
    const uikit::Value* arguments = params.arguments;
    if (arguments[0].IsNumber()) {
        JSONValuePtr entry = EntryAt(arguments[0]);
        // The member name is read only with exactly two arguments; with more, the whole entry is
        // answered.
        if (entry != nullptr && params.argumentCount == 2 && arguments[1].IsString())
            entry = MemberOf(entry, arguments[1].GetString());
        GFxReturnJSON(params, entry.Get());
        return;
    }
    if (params.argumentCount < 2 || !arguments[0].IsString() || !arguments[1].IsString()) return;
    // A linear search in list order that ends at the first match. If that entry lacks the
    // requested member the result stays null, and later matches are not tried.
    for (uint32_t i = 0; i < m_query->GetCount(); ++i) {
        JSONValuePtr entry = m_query->GetAt(i);
        if (!KeyMatches(entry.Get(), arguments[0].GetString(), arguments[1].GetString())) continue;
        if (params.argumentCount == 3 && arguments[2].IsString())
            entry = MemberOf(entry, arguments[2].GetString());
        GFxReturnJSON(params, entry.Get());
        return;
    }
}

void GFxQuery::GetItemKey(const Params& params) {
    params.result->SetNull();
    if (!m_query || !m_query->HasSource() || params.argumentCount == 0) return;
    // Answers the entry itself, as GetItem does for an index alone; further arguments are not
    // read.
    const JSONValuePtr entry = EntryAt(params.arguments[0]);
    GFxReturnJSON(params, entry.Get());
}

void GFxQuery::GetAllItems(const Params& params) {
    params.result->SetNull();
    // Made up front so that the script gets an array in every case: a missing source, a single
    // argument or no match gives an empty one.
    JSONArrayPtr all(new JSONArray());
    const uikit::Value* arguments = params.arguments;
    if (m_query && m_query->HasSource()) {
        if (params.argumentCount == 0) {
            for (uint32_t i = 0; i < m_query->GetCount(); ++i)
                all->Append(CopyOf(m_query->GetAt(i)));
        } else if (params.argumentCount >= 2 && arguments[0].IsString() &&
                   arguments[1].IsString()) {
            const bool member = params.argumentCount == 3 && arguments[2].IsString();
            for (uint32_t i = 0; i < m_query->GetCount(); ++i) {
                JSONValuePtr entry = m_query->GetAt(i);
                if (!KeyMatches(entry.Get(), arguments[0].GetString(), arguments[1].GetString()))
                    continue;
                if (member) entry = MemberOf(entry, arguments[2].GetString());
                // Matches without the member are left out, so positions here need not follow the
                // query's: three matches of which one lacks the member give two elements.
                if (entry != nullptr) all->Append(CopyOf(entry));
            }
        }
    }
    GFxReturnJSON(params, all.Get());
}

void GFxQuery::IsValid(const Params& params) {
    params.result->SetNull();
    *params.result = uikit::Value(m_query != nullptr && m_query->HasSource());
}

// There is no cursor at this level, so this, Seek and GetIndex give fixed answers and ignore their
// arguments.
void GFxQuery::IsAtEnd(const Params& params) {
    params.result->SetNull();
    *params.result = uikit::Value(false);
}

void GFxQuery::Seek(const Params& params) {
    params.result->SetNull();
    *params.result = uikit::Value(false);
}

void GFxQuery::GetIndex(const Params& params) {
    params.result->SetNull();
    *params.result = uikit::Value(0.0);
}

void GFxQuery::OnResultInserted(JSONQuery*, uint32_t index, JSONValue*) {
    GFxNotifyListener(m_listener, "inserted", index);
}
// Here the removed value comes before the index, the reverse of OnResultInserted; only the index
// goes to the script.
void GFxQuery::OnResultRemoved(JSONQuery*, JSONValue*, uint32_t index) {
    GFxNotifyListener(m_listener, "deleted", index);
}
void GFxQuery::OnSourceLost(JSONQuery*) {
    GFxNotifyListener(m_listener, "invalid");
}
void GFxQuery::OnSourceFound(JSONQuery*) {
    GFxNotifyListener(m_listener, "valid");
}
void GFxQuery::OnSourceChanged(JSONQuery*) {
    GFxNotifyListener(m_listener, "changed");
}

// ---- GFxBinding ----------------------------------------------------------------

GFxBinding::GFxBinding(uikit::MovieView* movie, uikit::Value& result, const uikit::Value& listener,
                       GFxLiveObjects* list, JSONPathBinding* binding)
    : m_binding(binding), m_listener(listener), m_list(uikit::Ptr<GFxLiveObjects>::Share(list)) {
    GiveMethods(movie, result, kBindingMethods);
    if (m_binding) m_binding->AddListener(this);
    if (m_list) m_list->LinkFront(&m_link);
    // Sent after the binding is observed and linked, as in GFxQuery's constructor.
    GFxNotifyListener(m_listener, m_binding && m_binding->IsResolved() ? "valid" : "invalid");
}

GFxBinding::~GFxBinding() {
    if (m_list) m_list->Unlink(&m_link);
    // Must precede the reset, for the same reason as in GFxQuery's destructor.
    if (m_binding) m_binding->RemoveListener(this);
    m_binding.reset();
    m_listener.SetUndefined();
}

void GFxBinding::GetTarget(const Params& params) {
    params.result->SetNull();
    if (m_binding) GFxReturnJSON(params, m_binding->GetTarget());
}

void GFxBinding::IsValid(const Params& params) {
    params.result->SetNull();
    *params.result = uikit::Value(m_binding != nullptr && m_binding->IsResolved());
}

void GFxBinding::OnBindingTargetFound(JSONPathBinding*, JSONValue*) {
    GFxNotifyListener(m_listener, "valid");
}
void GFxBinding::OnBindingTargetLost(JSONPathBinding*, JSONValue*) {
    GFxNotifyListener(m_listener, "invalid");
}
// Neither value is passed on; a script that wants the current one calls GetTarget.
void GFxBinding::OnBindingTargetChanged(JSONPathBinding*, JSONValue*, JSONValue*) {
    GFxNotifyListener(m_listener, "changed");
}
