// The free path getters over FindPath and FindPathConst.
#include "data/json/JSONPathHelpers.h"

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"

namespace {

// Reads typed values at a path in two steps: a lookup that yields a borrowed value or null, then a
// class check that either writes the output or reports failure. Text paths to scalars go through
// Find, which absorbs a null path or root, while the JSONKeyPath overloads use the path's own
// Find. Both feed the same Read helpers, so the two families differ only in how the value is
// located.
const JSONValue* Find(const char* path, const JSONValue* root) {
    if (path == nullptr || root == nullptr) return nullptr;
    return root->FindPathConst(path);
}

// Serves only the float getter, which needs the number object itself in order to narrow its value.
const JSONNumber* FindNumber(const char* path, const JSONValue* root) {
    const JSONValue* value = Find(path, root);
    return value != nullptr ? value->AsNumber() : nullptr;
}

// The value's number, boolean or text into `out`; false, `out` unchanged,
// for another class or none.
bool ReadNumber(const JSONValue* value, double& out) {
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    out = number->GetValue();
    return true;
}

// The class must match exactly: a boolean or a numeric string is not converted, and `out` then
// keeps the caller's default.
bool ReadInt(const JSONValue* value, int32_t& out) {
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    // For example, -2.9 gives -2, and 4294967301 (2^32 + 5) gives 5 rather than a failure or a
    // clamped value.
    out = JSONTruncateToInt32(number->GetValue());
    return true;
}

// Numbers are not read as truth values, so a stored 1 fails here instead of giving true.
bool ReadBool(const JSONValue* value, bool& out) {
    const JSONBoolean* boolean = value != nullptr ? value->AsBoolean() : nullptr;
    if (boolean == nullptr) return false;
    out = boolean->GetValue();
    return true;
}

bool ReadString(const JSONValue* value, tov::utf8string& out) {
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    if (text == nullptr) return false;
    const char* bytes = text->GetText();
    // A string value without text still counts as found: it yields an empty string and true, and
    // the null pointer never reaches assign.
    out.assign(bytes != nullptr ? bytes : "");
    return true;
}

}  // namespace

// Calls FindPath directly because Find returns a const value and the caller gets a mutable array.
// The null checks are therefore repeated here.
JSONArray* JSONGetArrayAtPath(const char* path, JSONValue* root) {
    if (path == nullptr || root == nullptr) return nullptr;
    JSONValue* value = root->FindPath(path);
    return value != nullptr ? value->AsArray() : nullptr;
}

JSONObject* JSONGetObjectAtPath(const char* path, JSONValue* root) {
    if (path == nullptr || root == nullptr) return nullptr;
    JSONValue* value = root->FindPath(path);
    return value != nullptr ? value->AsObject() : nullptr;
}

bool JSONGetNumberAtPath(const char* path, const JSONValue* root, double& out) {
    return ReadNumber(Find(path, root), out);
}

bool JSONGetFloatAtPath(const char* path, const JSONValue* root, float& out) {
    const JSONNumber* number = FindNumber(path, root);
    if (number == nullptr) return false;
    // Narrowing can lose digits: 16777217 is stored as 16777216, since a float has 24 significant
    // bits.
    out = static_cast<float>(number->GetValue());
    return true;
}

bool JSONGetIntAtPath(const char* path, const JSONValue* root, int32_t& out) {
    return ReadInt(Find(path, root), out);
}

bool JSONGetBoolAtPath(const char* path, const JSONValue* root, bool& out) {
    return ReadBool(Find(path, root), out);
}

bool JSONGetStringAtPath(const char* path, const JSONValue* root, tov::utf8string& out) {
    return ReadString(Find(path, root), out);
}

// A null root or an invalid path is left to JSONKeyPath::Find, so only its result is tested here.
JSONArray* JSONGetArrayAtPath(const JSONKeyPath& path, JSONValue* root) {
    JSONValue* value = path.Find(root);
    return value != nullptr ? value->AsArray() : nullptr;
}

JSONObject* JSONGetObjectAtPath(const JSONKeyPath& path, JSONValue* root) {
    JSONValue* value = path.Find(root);
    return value != nullptr ? value->AsObject() : nullptr;
}

// The root is const here, unlike in the two getters above, and the value is copied into `out`, so
// nothing borrowed from the tree reaches the caller.
bool JSONGetNumberAtPath(const JSONKeyPath& path, const JSONValue* root, double& out) {
    return ReadNumber(path.Find(root), out);
}

bool JSONGetIntAtPath(const JSONKeyPath& path, const JSONValue* root, int32_t& out) {
    return ReadInt(path.Find(root), out);
}

bool JSONGetBoolAtPath(const JSONKeyPath& path, const JSONValue* root, bool& out) {
    return ReadBool(path.Find(root), out);
}

bool JSONGetStringAtPath(const JSONKeyPath& path, const JSONValue* root, tov::utf8string& out) {
    return ReadString(path.Find(root), out);
}
