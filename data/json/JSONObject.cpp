// Objects: member lookup and changes with their announcements, merging,
// cloning, dotted paths and writing.
#include "data/json/JSONObject.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "data/json/HashString.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONPrefetch.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"

JSONObject::MemberVector::const_iterator JSONObject::LowerBound(const JSONKey* key) const {
    return std::lower_bound(m_members.begin(), m_members.end(), key,
                            [](const Member& member, const JSONKey* wanted) {
                                return JSONKey::Compare(member.key, wanted);
                            });
}

// The first member with this very key, by the key's identity: one live key
// per text, so no text is compared. A small object (most are) is scanned in
// member order, which reads only the member records; a larger one searches
// the hashes and then scans the few members of an equal hash. Either way
// the member found is the lower bound's, the first of equal keys.
JSONObject::MemberVector::const_iterator JSONObject::FindMember(const JSONKey* key) const {
    if (key == nullptr) return m_members.end();
    constexpr size_t kScannedMembers = 16;
    if (m_members.size() <= kScannedMembers) {
        for (auto member = m_members.begin(); member != m_members.end(); ++member) {
            if (member->key.Get() == key) return member;
        }
        return m_members.end();
    }
    const uint32_t hash = key->GetHash();
    auto member =
        std::partition_point(m_members.begin(), m_members.end(),
                             [hash](const Member& each) { return each.key->GetHash() < hash; });
    for (; member != m_members.end() && member->key->GetHash() == hash; ++member) {
        if (member->key.Get() == key) return member;
    }
    return m_members.end();
}

const JSONValue* JSONObject::FindMemberValue(const JSONKey* key) const {
    auto found = FindMember(key);
    return found != m_members.end() ? JSONResolved(found->value.Get()) : nullptr;
}

JSONObject::MemberVector::const_iterator JSONObject::FindValue(const JSONValue* value) const {
    return std::find_if(m_members.begin(), m_members.end(),
                        [value](const Member& member) { return member.value.Get() == value; });
}

// Looks a name up in place, by its text in the members' own order (the
// name's hash, then its text): nothing is interned, no segment is copied,
// and neither the key table's lock nor a key's count is touched, so a path
// read costs its searches alone.
JSONValue* JSONObject::FindSegment(const char* bytes, size_t byteCount) const {
    if (bytes == nullptr) return nullptr;
    const uint32_t hash = tov::HashString(bytes, byteCount);
    const std::string_view name(bytes, byteCount);
    auto before = [hash, name](const Member& member) {
        const uint32_t memberHash = member.key->GetHash();
        if (memberHash != hash) return memberHash < hash;
        return std::string_view(member.key->GetText(), member.key->GetSize()) < name;
    };
    auto found = std::partition_point(m_members.begin(), m_members.end(), before);
    if (found == m_members.end() || found->key->GetHash() != hash ||
        std::string_view(found->key->GetText(), found->key->GetSize()) != name) {
        return nullptr;
    }
    return JSONResolved(found->value);
}

void JSONObject::EraseMember(MemberVector::const_iterator member) {
    NoteChange();
    m_members.erase(m_members.begin() + (member - m_members.cbegin()));
}

void JSONObject::Adopt(JSONValue* value) {
    NoteChange();
    if (JSONContainer* container = JSONOwnContainer(value)) container->SetParent(this);
    if (JSONBindingValue* binding = JSONAsBinding(value)) binding->AddListener(this);
}

void JSONObject::Disown(JSONValue* value) {
    NoteChange();
    if (JSONContainer* container = JSONOwnContainer(value)) container->SetParent(nullptr);
    if (JSONBindingValue* binding = JSONAsBinding(value)) binding->RemoveListener(this);
}

JSONValuePtr JSONObject::GetMember(const JSONKeyPtr& key) const {
    auto found = FindMember(key);
    return found != m_members.end() ? JSONValuePtr(JSONResolved(found->value)) : nullptr;
}

// The getters read the member in place: no count of the value moves for a
// look-up (a parsed tree's values count their holders for its whole free).
bool JSONObject::GetObjectMember(const JSONKeyPtr& key, JSONObjectPtr& out) const {
    const JSONValue* value = FindMemberValue(key);
    const JSONObject* object = value != nullptr ? value->AsObject() : nullptr;
    if (object == nullptr) return false;
    out = const_cast<JSONObject*>(object);
    return true;
}

bool JSONObject::GetStringMember(const JSONKeyPtr& key, tov::utf8string& out) const {
    const JSONValue* value = FindMemberValue(key);
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr) return false;
    // The key knows its size: no walk of the text for its end.
    const JSONKey* bytes = text->GetKey();
    if (bytes == nullptr) {
        out.clear();
    } else {
        out.assign(JSONKeyText(bytes), bytes->GetSize());
    }
    return true;
}

bool JSONObject::GetIntMember(const JSONKeyPtr& key, int32_t& out) const {
    const JSONValue* value = FindMemberValue(key);
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    out = JSONTruncateToInt32(number->GetValue());
    return true;
}

bool JSONObject::GetBoolMember(const JSONKeyPtr& key, bool& out) const {
    const JSONValue* value = FindMemberValue(key);
    const JSONBoolean* boolean = value != nullptr ? value->AsBoolean() : nullptr;
    if (boolean == nullptr) return false;
    out = boolean->GetValue();
    return true;
}

bool JSONObject::FindKeyOfValue(const JSONValue* value, JSONKeyPtr& out) const {
    auto found = FindValue(value);
    if (found == m_members.end()) return false;
    out = found->key;
    return true;
}

bool JSONObject::GetKeyTextOfValue(const JSONValue* value, tov::utf8string& out) const {
    auto found = FindValue(value);
    if (found == m_members.end()) return false;
    out.assign(found->key->GetText(), found->key->GetSize());
    return true;
}

void JSONObject::ForEachMember(MemberCallback callback, void* userData) const {
    if (callback == nullptr) return;
    MemberVector snapshot = m_members;
    for (const Member& member : snapshot) {
        if (!callback(member, member.value, userData)) break;
    }
}

void JSONObject::InsertMember(JSONKeyPtr key, JSONValuePtr value) {
    if (key == nullptr || value == nullptr) return;
    NoteChange();
    auto place = LowerBound(key);
    m_members.insert(m_members.begin() + (place - m_members.cbegin()),
                     Member{std::move(key), std::move(value)});
}

JSONObject::Member* JSONObject::TakeParsedMembers(Member* first, Member* last, bool inMemberOrder) {
    const size_t count = static_cast<size_t>(last - first);
    if (!m_members.empty()) {
        for (; first != last; ++first) InsertMember(std::move(first->key), std::move(first->value));
        return m_members.data();
    }
    if (inMemberOrder) {
        // In one step: the storage sized once, no capacity check per member.
        m_members.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        return m_members.data();
    }
    // Keys are unique per text, so only equal keys compare equal: among them
    // the later one goes first, as repeated insertion would put it.
    constexpr size_t kInPlaceSort = 24;
    if (count <= kInPlaceSort) {
        // The common small object: sorted where it lies, by insertion, which
        // takes no buffer and moves a member past the equal keys before it.
        // A member is two counted pointers: it moves as its bytes, as the
        // sort only permutes the members it was given (no count changes, no
        // member is left empty), without a call and a clearing a step.
        static_assert(sizeof(Member) == 2 * sizeof(void*), "a member is its two pointers");
        for (Member* next = first + 1; next < last; ++next) {
            const JSONKey* key = next->key.Get();
            if (!JSONKey::Compare(key, next[-1].key) && key != next[-1].key) continue;
            alignas(Member) unsigned char moving[sizeof(Member)];
            std::memcpy(moving, static_cast<const void*>(next), sizeof(Member));
            Member* hole = next;
            do {
                std::memcpy(static_cast<void*>(hole), static_cast<const void*>(hole - 1),
                            sizeof(Member));
                --hole;
            } while (hole != first &&
                     (JSONKey::Compare(key, hole[-1].key) || key == hole[-1].key));
            std::memcpy(static_cast<void*>(hole), moving, sizeof(Member));
        }
        m_members.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        return m_members.data();
    }
    m_members.reserve(count);
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [first](uint32_t left, uint32_t right) {
        const JSONKey* leftKey = first[left].key;
        const JSONKey* rightKey = first[right].key;
        if (leftKey != rightKey) return JSONKey::Compare(leftKey, rightKey);
        return left > right;
    });
    for (uint32_t index : order) m_members.push_back(std::move(first[index]));
    return m_members.data();
}

void JSONObject::SetMember(JSONKeyPtr key, JSONValuePtr value) {
    if (key == nullptr || value == nullptr) return;
    JSONValuePtr old;
    auto existing = FindMember(key);
    if (existing != m_members.end()) {
        old = existing->value;
        Disown(old);
        EraseMember(existing);
    }
    // A container leaves its previous parent, which announces the removal.
    value->DetachFromParent();
    JSONKey* announcedKey = key;
    InsertMember(std::move(key), value);
    Adopt(value);
    JSONValue* announced = JSONResolved(value);
    if (old != nullptr) {
        Announce([&](JSONObjectListener* listener) {
            listener->OnMemberChanged(this, announcedKey, announced, old);
        });
    } else {
        Announce([&](JSONObjectListener* listener) {
            listener->OnMemberAdded(this, announcedKey, announced);
        });
    }
}

bool JSONObject::AddMember(JSONKeyPtr key, JSONValuePtr value) {
    if (key == nullptr || value == nullptr) return false;
    if (FindMember(key) != m_members.end()) return false;
    value->DetachFromParent();
    JSONKey* announcedKey = key;
    InsertMember(std::move(key), value);
    Adopt(value);
    JSONValue* announced = JSONResolved(value);
    Announce([&](JSONObjectListener* listener) {
        listener->OnMemberAdded(this, announcedKey, announced);
    });
    return true;
}

bool JSONObject::RemoveMember(JSONKeyPtr key) {
    auto found = FindMember(key);
    if (found == m_members.end()) return false;
    RemoveFoundMember(found);
    return true;
}

// Removes the member that stores this very value, so that among members with
// equal names (parser duplicates) the right one goes.
bool JSONObject::RemoveChild(JSONValue* child) {
    auto found = FindValue(child);
    if (found == m_members.end()) return false;
    RemoveFoundMember(found);
    return true;
}

// The stored values, not the members as readers see them: a binding value's
// target is no member of this object.
void JSONObject::Clear() {
    MemberVector stored = m_members;
    for (const Member& member : stored) RemoveChild(member.value.Get());
}

void JSONObject::RemoveFoundMember(MemberVector::const_iterator found) {
    Member removed = *found;
    EraseMember(found);
    Disown(removed.value);
    JSONValue* announced = JSONResolved(removed.value);
    Announce([&](JSONObjectListener* listener) {
        listener->OnMemberRemoved(this, removed.key, announced);
    });
}

void JSONObject::Merge(JSONObject* source, bool overwrite) {
    if (source == nullptr || source == this) return;
    struct Listed {
        Member member;
        bool moved;
    };
    std::vector<Listed, tov::StdAllocator<Listed>> listed;
    MemberVector incoming = source->m_members;
    for (const Member& member : incoming) {
        auto existing = FindMember(member.key);
        if (existing == m_members.end()) {
            InsertMember(member.key, member.value);
            if (JSONContainer* container = JSONOwnContainer(member.value)) {
                container->SetParent(this);
            }
            listed.push_back({member, true});
            continue;
        }
        JSONValue* current = existing->value;
        int32_t type = current->GetType();
        if (type == member.value->GetType() && JSONOwnContainer(current) != nullptr) {
            if (type == kJSONTypeObject) {
                current->AsObject()->Merge(member.value->AsObject(), false);
            } else {
                current->AsArray()->TakeAll(member.value->AsArray());
            }
            listed.push_back({member, false});
        } else if (overwrite) {
            JSONValuePtr replaced = existing->value;
            EraseMember(existing);
            // Announced to nobody, but it must not keep this object as a
            // parent or as a listener of a binding it no longer holds.
            Disown(replaced);
            InsertMember(member.key, member.value);
            if (JSONContainer* container = JSONOwnContainer(member.value)) {
                container->SetParent(this);
            }
            listed.push_back({member, true});
        }
    }
    for (const Listed& entry : listed) {
        auto found = source->FindValue(entry.member.value);
        if (found == source->m_members.end()) continue;
        source->EraseMember(found);
        if (JSONBindingValue* binding = JSONAsBinding(entry.member.value)) {
            binding->RemoveListener(source);
        }
        source->Announce([&](JSONObjectListener* listener) {
            listener->OnMemberRemoved(source, entry.member.key, entry.member.value);
        });
    }
    for (const Listed& entry : listed) {
        if (!entry.moved) continue;
        JSONValue* announced = entry.member.value;
        if (JSONBindingValue* binding = JSONAsBinding(announced)) {
            binding->AddListener(this);
            announced = binding->GetTarget();
        }
        Announce([&](JSONObjectListener* listener) {
            listener->OnMemberAdded(this, entry.member.key, announced);
        });
    }
}

void JSONObject::SetPath(JSONKeyPtr path, JSONValuePtr value) {
    SetPath(path != nullptr ? path->GetText() : nullptr, std::move(value));
}

void JSONObject::SetPath(const char* path, JSONValuePtr value) {
    if (path == nullptr || value == nullptr) return;
    // Holds each object on the way while the next one is stored into it.
    JSONObjectPtr current(this);
    const char* segment = path;
    for (const char* dot = std::strchr(segment, '.'); dot != nullptr;
         dot = std::strchr(segment, '.')) {
        size_t length = static_cast<size_t>(dot - segment);
        JSONValue* member = current->FindSegment(segment, length);
        JSONObject* next = member != nullptr ? member->AsObject() : nullptr;
        if (next == nullptr) {
            JSONObjectPtr created(new JSONObject());
            current->SetMember(JSONKey::Intern(segment, length), created);
            next = created;
        }
        current = next;
        segment = dot + 1;
    }
    if (*segment != '\0') current->SetMember(JSONKey::Intern(segment), std::move(value));
}

bool JSONObject::RemovePath(JSONKeyPtr path) {
    return RemovePath(path != nullptr ? path->GetText() : nullptr);
}

bool JSONObject::RemovePath(const char* path) {
    if (path == nullptr) return false;
    const char* dot = std::strchr(path, '.');
    if (dot == nullptr) return RemoveMember(JSONKey::Find(path, std::strlen(path)));
    JSONValue* member = FindSegment(path, static_cast<size_t>(dot - path));
    JSONObject* object = member != nullptr ? member->AsObject() : nullptr;
    return object != nullptr && object->RemovePath(dot + 1);
}

JSONValuePtr JSONObject::SetStringMember(JSONKeyPtr key, const char* text) {
    JSONValuePtr value(new JSONString(text));
    SetMember(std::move(key), value);
    return value;
}

JSONValuePtr JSONObject::SetNumberMember(JSONKeyPtr key, double number) {
    JSONValuePtr value = JSONNumber::Create(number);
    SetMember(std::move(key), value);
    return value;
}

JSONValuePtr JSONObject::SetBoolMember(JSONKeyPtr key, bool boolean) {
    JSONValuePtr value(JSONBoolean::Get(boolean));
    SetMember(std::move(key), value);
    return value;
}

JSONValuePtr JSONObject::SetNullMember(JSONKeyPtr key) {
    JSONValuePtr value(new JSONNull());
    SetMember(std::move(key), value);
    return value;
}

JSONObjectPtr JSONObject::SetNewObjectMember(JSONKeyPtr key) {
    JSONObjectPtr value(new JSONObject());
    SetMember(std::move(key), value);
    return value;
}

JSONPtr<JSONArray> JSONObject::SetNewArrayMember(JSONKeyPtr key) {
    JSONPtr<JSONArray> value(new JSONArray());
    SetMember(std::move(key), value);
    return value;
}

JSONValuePtr JSONObject::SetBindingMember(JSONKeyPtr key, JSONObject* root, const char* path) {
    JSONValuePtr value(new JSONBindingValue(root, path));
    SetMember(std::move(key), value);
    return value;
}

JSONValuePtr JSONObject::AddStringMember(JSONKeyPtr key, const char* text) {
    JSONValuePtr value(new JSONString(text));
    return AddMember(std::move(key), value) ? value : nullptr;
}

JSONValuePtr JSONObject::AddNumberMember(JSONKeyPtr key, double number) {
    JSONValuePtr value = JSONNumber::Create(number);
    return AddMember(std::move(key), value) ? value : nullptr;
}

JSONValuePtr JSONObject::AddTrueMember(JSONKeyPtr key) {
    JSONValuePtr value(JSONBoolean::Get(true));
    return AddMember(std::move(key), value) ? value : nullptr;
}

JSONObjectPtr JSONObject::AddNewObjectMember(JSONKeyPtr key) {
    JSONObjectPtr value(new JSONObject());
    return AddMember(std::move(key), value) ? value : nullptr;
}

JSONPtr<JSONArray> JSONObject::AddNewArrayMember(JSONKeyPtr key) {
    JSONPtr<JSONArray> value(new JSONArray());
    return AddMember(std::move(key), value) ? value : nullptr;
}

void JSONObject::AddListener(JSONObjectListener* listener) {
    NoteChange();
    ListenerSet::AddOnDemand(m_listeners, listener);
}

void JSONObject::RemoveListener(JSONObjectListener* listener) {
    ListenerSet::RemoveOnDemand(m_listeners, listener);
}

// Copies carry no listeners, and the copy does not listen to the binding
// values it holds.
JSONValuePtr JSONObject::Clone() const {
    JSONObjectPtr clone(new JSONObject());
    clone->m_members.reserve(m_members.size());
    for (const Member& member : m_members) {
        JSONValuePtr copy = member.value->Clone();
        if (JSONContainer* container = JSONOwnContainer(copy)) container->SetParent(clone);
        clone->m_members.push_back(Member{member.key, std::move(copy)});
    }
    return clone;
}

// One scan of a segment finds both its dot and, for the last, its end.
const JSONValue* JSONObject::FindPathConst(const char* path) const {
    if (path == nullptr) return nullptr;
    const char* end = strchrnul(path, '.');
    const JSONValue* member = FindSegment(path, static_cast<size_t>(end - path));
    if (member == nullptr || *end == '\0') return member;
    return member->FindPathConst(end + 1);
}

JSONValue* JSONObject::FindPath(const char* path) {
    if (path == nullptr) return nullptr;
    const char* end = strchrnul(path, '.');
    JSONValue* member = FindSegment(path, static_cast<size_t>(end - path));
    if (member == nullptr || *end == '\0') return member;
    return member->FindPath(end + 1);
}

// Down through objects in one loop; any other value (a binding value's
// target that is no object among them) answers the rest itself.
JSONValue* JSONObject::FindByKeys(const JSONKeyPtr* first, const JSONKeyPtr* last) {
    if (first == last) return nullptr;
    const JSONObject* object = this;
    for (;;) {
        auto found = object->FindMember(*first);
        if (found == object->m_members.end()) return nullptr;
        JSONValue* member = JSONResolved(found->value);
        if (++first == last) return member;
        if (member->GetStoredType() != kJSONTypeObject) return member->FindByKeys(first, last);
        object = static_cast<const JSONObject*>(member);
    }
}

void JSONObject::WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                           int32_t depth) const {
    write(userData, "{\n");
    size_t written = 0;
    for (size_t runStart = 0; runStart < m_members.size();) {
        size_t runEnd = runStart + 1;
        while (runEnd < m_members.size() && m_members[runEnd].key == m_members[runStart].key)
            ++runEnd;
        // The parser puts a later member in front of earlier ones of the same
        // name, so a run of equal names is written last to first: reading the
        // text back rebuilds this order, and lookups find the same member.
        for (size_t i = runEnd; i-- > runStart;) {
            indent(write, userData, depth + 1);
            // Names are escaped like string values, so every written document
            // parses again whatever its member names hold.
            tov::utf8string name = JSONEscapeString(m_members[i].key->GetText());
            write(userData, "\"%s\" : ", name.c_str());
            m_members[i].value->WriteText(write, indent, userData, depth + 1);
            write(userData, ++written == m_members.size() ? "\n" : ",\n");
        }
        runStart = runEnd;
    }
    indent(write, userData, depth);
    write(userData, "}");
}

void JSONObject::GetChildren(JSONValueVector& out) const {
    out.reserve(out.size() + m_members.size());
    for (const Member& member : m_members) out.emplace_back(JSONResolved(member.value));
}

// A binding member that finds, loses or changes its target reads differently
// from then on: announced as a change of that member, with the placeholder
// null standing for "no target", as readers saw it.
void JSONObject::OnTargetFound(JSONBindingValue* binding, JSONValue* target) {
    JSONKeyPtr key;
    if (!FindKeyOfValue(binding, key)) return;
    JSONValue* placeholder = binding->GetPlaceholder();
    Announce([&](JSONObjectListener* listener) {
        listener->OnMemberChanged(this, key, target, placeholder);
    });
}

void JSONObject::OnTargetLost(JSONBindingValue* binding, JSONValue* lostTarget) {
    JSONKeyPtr key;
    if (!FindKeyOfValue(binding, key)) return;
    JSONValue* placeholder = binding->GetPlaceholder();
    Announce([&](JSONObjectListener* listener) {
        listener->OnMemberChanged(this, key, placeholder, lostTarget);
    });
}

void JSONObject::OnTargetChanged(JSONBindingValue* binding, JSONValue* newTarget,
                                 JSONValue* oldTarget) {
    JSONKeyPtr key;
    if (!FindKeyOfValue(binding, key)) return;
    Announce([&](JSONObjectListener* listener) {
        listener->OnMemberChanged(this, key, newTarget, oldTarget);
    });
}

JSONObject::~JSONObject() {
    // Freeing a tree reads every value and every key once more, long after
    // they were last used: their lines are asked for a whole object at a time
    // (the values before they are disowned; the keys of names and of string
    // values, and the members and elements of containers, before the members
    // are released) rather than one after another.
    // Numbers and keys are released in batches with those of the whole tree.
    JSONReleaseScope releases;
    for (const Member& member : m_members) __builtin_prefetch(member.value.Get());
    for (Member& member : m_members) {
        __builtin_prefetch(member.key.Get());
        JSONValue* value = member.value;
        if (value == nullptr) continue;
        const int32_t type = JSONPrefetchChild(value);
        // Only containers and binding values have anything to leave.
        if (type == kJSONTypeObject || type == kJSONTypeArray || type == kJSONTypeBindingValue) {
            Disown(value);
        }
    }
    Announce([&](JSONObjectListener* listener) { listener->OnObjectDestroyed(this); });
    tov::DeleteObject(m_listeners);
    m_listeners = nullptr;
    // Once no listener can look at them any more.
    for (Member& member : m_members) {
        JSONKey::DeferRelease(member.key.Detach());
        // By type: a binding value answers AsNumber for its target.
        if (member.value != nullptr && member.value->GetStoredType() == kJSONTypeNumber) {
            JSONNumber::DeferRelease(static_cast<JSONNumber*>(member.value.Detach()));
        }
    }
    // The members go from the last to the first, as an array's elements do:
    // a tree freed soon after it was built still has its last-made values
    // in the caches, and reaching them first keeps the walk from evicting
    // them before it gets there.
    while (!m_members.empty()) m_members.pop_back();
}
