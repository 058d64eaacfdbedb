// JSON member helpers and the text caps of the online service.
#include "game/online/service/OnlineJSON.h"

#include <strings.h>

#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"

namespace {
// The one lookup behind the typed finders below. It answers null for a null object or key, so they
// can be chained on a member that may be missing. The pointer is borrowed and lives only as long
// as the tree holds the value.
JSONValue* Member(const JSONObject* object, const char* key) {
    if (object == nullptr || key == nullptr) return nullptr;
    return object->GetMember(JSONKey::Intern(key)).Get();
}
}  // namespace

const JSONString* TQFindJSONStringMember(const JSONObject* object, const char* key) {
    JSONValue* value = Member(object, key);
    return value != nullptr ? value->AsString() : nullptr;
}

JSONArray* TQFindJSONArrayMember(const JSONObject* object, const char* key) {
    JSONValue* value = Member(object, key);
    return value != nullptr ? value->AsArray() : nullptr;
}

const JSONBoolean* TQFindJSONBoolMember(const JSONObject* object, const char* key) {
    JSONValue* value = Member(object, key);
    return value != nullptr ? value->AsBoolean() : nullptr;
}

JSONObject* TQFindJSONObjectMember(const JSONObject* object, const char* key) {
    JSONValue* value = Member(object, key);
    return value != nullptr ? value->AsObject() : nullptr;
}

const char* TQGetJSONStringMemberText(const JSONObject* object, const char* key) {
    const JSONString* text = TQFindJSONStringMember(object, key);
    return text != nullptr ? text->GetText() : nullptr;
}

tov::utf8string TQGetJSONText(const JSONObject* object, const char* key) {
    // A missing member reaches the string's constructor as null, and the promised empty text rests
    // on that constructor accepting it.
    return tov::utf8string(TQGetJSONStringMemberText(object, key));
}

bool TQGetJSONBool(const JSONObject* object, const char* key, bool defaultValue) {
    const JSONBoolean* value = TQFindJSONBoolMember(object, key);
    // A stored false is returned as false even when the default is true; only a missing member or
    // another type gives the default.
    return value != nullptr ? value->GetValue() : defaultValue;
}

JSONObject* TQFindJSONObjectAtPath(JSONObject* root, const char* path) {
    if (root == nullptr || path == nullptr) return nullptr;
    JSONValue* value = root->FindPath(path);
    return value != nullptr ? value->AsObject() : nullptr;
}

JSONArray* TQFindJSONArrayAtPath(JSONObject* root, const char* path) {
    if (root == nullptr || path == nullptr) return nullptr;
    JSONValue* value = root->FindPath(path);
    return value != nullptr ? value->AsArray() : nullptr;
}

// A null text is stored as an empty string, so the member exists afterwards either way.
void TQSetJSONText(JSONObject* object, const char* key, const char* text) {
    if (object != nullptr)
        object->SetStringMember(JSONKey::Intern(key), text != nullptr ? text : "");
}

void TQSetJSONNumber(JSONObject* object, const char* key, double value) {
    if (object != nullptr) object->SetNumberMember(JSONKey::Intern(key), value);
}

void TQSetJSONBool(JSONObject* object, const char* key, bool value) {
    if (object != nullptr) object->SetBoolMember(JSONKey::Intern(key), value);
}

JSONValuePtr TQCloneJSON(const JSONValue* value) {
    return value != nullptr ? value->Clone() : JSONValuePtr();
}

JSONPtr<JSONObject> TQCloneJSONObject(const JSONObject* object) {
    if (object == nullptr) return JSONPtr<JSONObject>();
    // The copy is held by a counted pointer until the typed pointer has taken its own reference; a
    // bare pointer from Clone would outlive its owner.
    JSONValuePtr copy = object->Clone();
    return JSONPtr<JSONObject>(copy != nullptr ? copy->AsObject() : nullptr);
}

JSONValuePtr TQMakeJSONString(const char* text) {
    return JSONValuePtr(new JSONString(text != nullptr ? text : ""));
}

// With a limit of 5, "abc" and a two-byte character fit exactly. After "abcd" the same character
// would make 6, so the loop ends with "abcd" and tries no shorter character behind it.
tov::utf8string TQCapPlainText(const char* text, uint32_t limitBytes) {
    tov::utf8string out;
    if (text == nullptr) return out;
    for (const char* cursor = text; *cursor != '\0';) {
        const auto lead = static_cast<unsigned char>(*cursor);
        uint32_t length = tov::kUtf8SequenceLength[lead];
        // A lead byte for which the table gives 0 counts as one byte, so the cursor moves on in
        // each round and the loop ends.
        if (length == 0) length = 1;
        // A character cut by the text's end is dropped with what follows.
        for (uint32_t i = 1; i < length; ++i) {
            if (cursor[i] == '\0') return out;
        }
        // Tabs and line breaks fall under this too. Dropped characters do not count towards the
        // limit.
        if (lead < 0x20 || lead == 0x7F) {
            cursor += length;
            continue;
        }
        if (static_cast<uint32_t>(out.tov::utf8storage::size()) + length > limitBytes) break;
        out.append(cursor, length);
        cursor += length;
    }
    return out;
}

// Two null texts are not the same text here, so a missing type or filter matches no name.
bool TQSameTextIgnoringCase(const char* left, const char* right) {
    return left != nullptr && right != nullptr && strcasecmp(left, right) == 0;
}

// Filter "World" and id "abc" give "Cache.Leaderboards.World.abc", a path to be looked up from the
// "Online" object and not from the transient root.
tov::utf8string TQLeaderboardCachePath(const char* filter, const char* id) {
    return tov::utf8string(tov::utf8string::kFormatted, "Cache.Leaderboards.%s.%s", filter, id);
}
