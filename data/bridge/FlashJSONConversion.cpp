// The Flash and JSON value conversions.
#include "data/bridge/FlashJSONConversion.h"

#include <array>
#include <cstring>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"

namespace {

// The member names and string texts met in one conversion, each interned
// once for it while it keeps its slot: the objects of a list share their
// names and many of their texts, and every interning takes the key table's
// lock. A small table by the name's length and end bytes; a name
// that misses (or shares its slot) is interned as before.
class TextKeys {
public:
    JSONKeyPtr Get(const char* name) {
        const size_t length = std::strlen(name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(name);
        const size_t slot =
            length == 0 ? 0 : (length * 31u + bytes[0] * 7u + bytes[length - 1]) % kSlots;
        Entry& entry = m_entries[slot];
        if (entry.key == nullptr || entry.length != length ||
            std::memcmp(JSONKeyText(entry.key.Get()), name, length) != 0) {
            entry.key = JSONKey::Intern(name, length);
            entry.length = length;
        }
        return entry.key;
    }

private:
    static constexpr size_t kSlots = 64;
    struct Entry {
        JSONKeyPtr key;
        size_t length = 0;
    };
    std::array<Entry, kSlots> m_entries;
};

// The kit objects being converted, outermost first, and the member names
// and string texts met (apart: a list of distinct texts does not push out
// the names its objects share).
struct Path {
    std::vector<const uikit::KitObject*> objects;
    TextKeys names;
    TextKeys texts;
    // The members of the objects being converted, innermost last: an
    // object's members are gathered first, so that its numbers are made
    // together under one hold of the number table's lock and its member
    // table is filled and ordered once.
    struct Member {
        JSONKeyPtr key;
        JSONValuePtr value;  // null for a number still to make
        double number = 0.0;
    };
    std::vector<Member> members;
    std::vector<double> numbers;
    std::vector<JSONNumber*> made;
    std::vector<JSONObject::Member> finished;  // one object's, handed over whole
    // The objects that are elements of the arrays being converted keep
    // their gathered members until their array's last element is made:
    // a list of objects then makes the numbers of all of them in one
    // batch, not two or three under each hold of the lock.
    struct Deferred {
        JSONObject* object;  // held by its array
        size_t first;
        size_t last;
    };
    std::vector<Deferred> deferred;
};

bool OnPath(const Path& path, const uikit::Value& value) {
    for (const uikit::KitObject* object : path.objects)
        if (object == value.GetObject()) return true;
    return false;
}

JSONValuePtr NewNull() { return JSONValuePtr(new JSONNull()); }

// `element`: the value is an element of an array being converted.
JSONValuePtr ToJSON(const uikit::Value& value, Path& path, bool element = false);

class MemberConverter final : public uikit::Value::MemberVisitor {
public:
    explicit MemberConverter(Path& path) : m_path(path) {}
    void Visit(const char* name, const uikit::Value& value) override {
        JSONKeyPtr key = m_path.names.Get(name);
        if (value.GetKind() == uikit::kValueNumber) {
            m_path.members.push_back({std::move(key), nullptr, value.GetNumber()});
            return;
        }
        JSONValuePtr converted = ToJSON(value, m_path);
        m_path.members.push_back({std::move(key), std::move(converted), 0.0});
    }

private:
    Path& m_path;
};

// Makes the numbers still to make among the members gathered from `first`
// on, in their order, into path.made.
void MakeGatheredNumbers(Path& path, size_t first) {
    path.numbers.clear();
    for (size_t i = first; i < path.members.size(); ++i)
        if (path.members[i].value == nullptr) path.numbers.push_back(path.members[i].number);
    path.made.resize(path.numbers.size());
    if (!path.numbers.empty())
        JSONNumber::CreateMany(path.numbers.data(), path.numbers.size(), path.made.data());
}

// The gathered members [first, last) become the object's, in their order
// (the kit gives no two members of an object one name, so none replaces
// another), their numbers taken from path.made at `next` on; its container
// members are its children.
void HandOverMembers(JSONObject* object, Path& path, size_t first, size_t last, size_t& next) {
    path.finished.clear();
    bool inMemberOrder = true;
    const JSONKey* previous = nullptr;
    for (size_t i = first; i < last; ++i) {
        Path::Member& member = path.members[i];
        JSONValuePtr value = member.value != nullptr
                                 ? std::move(member.value)
                                 : JSONValuePtr::Adopt(path.made[next++]);
        if (member.key == nullptr || value == nullptr) continue;  // nothing to set, as SetMember
        if (inMemberOrder && previous != nullptr) inMemberOrder = JSONKey::Compare(previous, member.key);
        previous = member.key.Get();
        path.finished.push_back(JSONObject::Member{std::move(member.key), std::move(value)});
    }
    if (path.finished.empty()) return;
    JSONObject::Member* taken = object->TakeParsedMembers(
        path.finished.data(), path.finished.data() + path.finished.size(), inMemberOrder);
    for (size_t i = 0; i < path.finished.size(); ++i)
        if (JSONContainer* child = JSONOwnContainer(taken[i].value)) child->SetParent(object);
    path.finished.clear();
}

// The members gathered from `first` on become the object's.
void SetGatheredMembers(JSONObject* object, Path& path, size_t first) {
    MakeGatheredNumbers(path, first);
    size_t next = 0;
    HandOverMembers(object, path, first, path.members.size(), next);
    path.members.resize(first);
}

// An array's objects, from the deferred entry `deferredFirst` on, take
// their members, whose gathering began at `membersFirst`: only theirs lie
// there, every other object's having been handed over as it closed.
void SetDeferredMembers(Path& path, size_t deferredFirst, size_t membersFirst) {
    if (deferredFirst == path.deferred.size()) return;
    MakeGatheredNumbers(path, membersFirst);
    size_t next = 0;
    for (size_t i = deferredFirst; i < path.deferred.size(); ++i) {
        const Path::Deferred& entry = path.deferred[i];
        HandOverMembers(entry.object, path, entry.first, entry.last, next);
    }
    path.members.resize(membersFirst);
    path.deferred.resize(deferredFirst);
}

// Elements are inserted one by one: handed over whole, an array's table is
// sized to its count, and the small tables of that size measured slower
// half of the time in the heap than the grown ones.
class ElementConverter final : public uikit::Value::ArrayVisitor {
public:
    ElementConverter(JSONArray* array, Path& path) : m_array(array), m_path(path) {}
    void Visit(uint32_t index, const uikit::Value& value) override {
        m_array->InsertAt(ToJSON(value, m_path, true), index);
    }

private:
    JSONArray* m_array;
    Path& m_path;
};

JSONValuePtr ToJSON(const uikit::Value& value, Path& path, bool element) {
    switch (value.GetKind()) {
        case uikit::kValueBoolean: return JSONValuePtr(JSONBoolean::Get(value.GetBool()));
        case uikit::kValueNumber: return JSONNumber::Create(value.GetNumber());
        case uikit::kValueString: return JSONValuePtr(new JSONString(path.texts.Get(value.GetString())));
        case uikit::kValueObject:
        case uikit::kValueArray: {
            // A member that leads back to an object being converted, or one
            // past the depth limit, is null: the walk always ends.
            if (OnPath(path, value) || path.objects.size() >= kMaxConversionDepth) return NewNull();
            path.objects.push_back(value.GetObject());
            JSONValuePtr result;
            if (value.GetKind() == uikit::kValueObject) {
                JSONPtr<JSONObject> object(new JSONObject());
                const size_t first = path.members.size();
                MemberConverter members(path);
                value.VisitMembers(&members);
                if (element) {
                    path.deferred.push_back({object.Get(), first, path.members.size()});
                } else {
                    SetGatheredMembers(object.Get(), path, first);
                }
                result = JSONValuePtr(object.Get());
            } else {
                JSONPtr<JSONArray> array(new JSONArray());
                const size_t deferredFirst = path.deferred.size();
                const size_t membersFirst = path.members.size();
                ElementConverter elements(array.Get(), path);
                value.VisitElements(&elements, 0);
                SetDeferredMembers(path, deferredFirst, membersFirst);
                result = JSONValuePtr(array.Get());
            }
            path.objects.pop_back();
            return result;
        }
        default: return NewNull();  // undefined, null, wide strings, display objects
    }
}

void ToFlash(uikit::Value* out, uikit::MovieView* movie, const JSONValue* value, uint32_t depth) {
    out->SetUndefined();
    if (value == nullptr) return;
    switch (value->GetType()) {
        case kJSONTypeBoolean: *out = uikit::Value(value->AsBoolean()->GetValue()); return;
        case kJSONTypeNull: out->SetNull(); return;
        case kJSONTypeNumber: *out = uikit::Value(value->AsNumber()->GetValue()); return;
        case kJSONTypeString: movie->CreateString(out, value->AsString()->GetText()); return;
        case kJSONTypeArray: {
            // A binding can lead back into its own tree; the depth bounds it.
            if (depth >= kMaxConversionDepth) {
                out->SetNull();
                return;
            }
            const JSONArray* array = value->AsArray();
            movie->CreateArray(out);
            out->SetArraySize(array->GetCount());
            // One value carries every element in turn: the array keeps a copy.
            uikit::Value element;
            for (uint32_t i = 0; i < array->GetCount(); ++i) {
                ToFlash(&element, movie, array->GetStoredAt(i), depth + 1);
                out->SetElement(i, element);
            }
            return;
        }
        case kJSONTypeObject: {
            if (depth >= kMaxConversionDepth) {
                out->SetNull();
                return;
            }
            movie->CreateObject(out, nullptr, nullptr, 0);
            // Likewise one value for every member.
            uikit::Value converted;
            for (const JSONObject::Member& member : value->AsObject()->GetMembers()) {
                ToFlash(&converted, movie, member.value.Get(), depth + 1);
                out->SetMember(JSONKeyText(member.key), converted);
            }
            return;
        }
        case kJSONTypeBindingValue: {
            const JSONBindingValue* binding = value->AsBindingValue();
            const JSONValue* target = binding->GetTarget();
            if (target == nullptr || target == binding->GetPlaceholder()) return;  // nothing bound: undefined
            ToFlash(out, movie, target, depth + 1);
            return;
        }
        default: return;
    }
}

}  // namespace

JSONValuePtr FlashValueToJSON(const uikit::Value& value) {
    Path path;
    return ToJSON(value, path);
}

void JSONToFlashValue(uikit::Value* out, uikit::MovieView* movie, const JSONValue* value) {
    if (out == nullptr) return;
    if (movie == nullptr) {
        out->SetUndefined();
        return;
    }
    ToFlash(out, movie, value, 0);
}

namespace {

JSONValuePtr* g_capture = nullptr;

}  // namespace

void GFxCaptureJSONResult(JSONValuePtr* slot) {
    g_capture = slot;
}

void GFxReturnJSON(const uikit::FunctionHandler::Params& params, const JSONValue* value) {
    if (value == nullptr) return;
    if (params.movie == nullptr && g_capture != nullptr) {
        *g_capture = value->Clone();
        return;
    }
    JSONToFlashValue(params.result, params.movie, value);
}

void GFxReturnText(const uikit::FunctionHandler::Params& params, const char* text) {
    if (params.movie != nullptr) {
        params.movie->CreateString(params.result, text != nullptr ? text : "");
    } else if (g_capture != nullptr) {
        *g_capture = new JSONString(text != nullptr ? text : "");
    }
}
