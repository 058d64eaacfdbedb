// Small steps on the database tree.
#include "data/database/DatabaseTreeHelpers.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "tov/System/TextHelpers.h"

// Finds or makes object members by name and reads counts leniently, so that callers need not test
// each step. Names are interned to keys before a lookup, and a null parent yields null or 0.
JSONObject* EnsureObjectMember(JSONObject* parent, const char* name) {
    if (parent == nullptr || name == nullptr) return nullptr;
    JSONKeyPtr key = JSONKey::Intern(name);
    JSONValuePtr member = parent->GetMember(key);
    if (member != nullptr && member->AsObject() != nullptr) return member->AsObject();
    // The parent holds the new object: the borrowed pointer stays valid.
    return parent->SetNewObjectMember(key);
}

JSONObject* EnsureObjectPath(JSONObject* parent, const char* first, const char* second) {
    return EnsureObjectMember(EnsureObjectMember(parent, first), second);
}

uint64_t ReadCount(const JSONObject* parent, const char* name) {
    if (parent == nullptr) return 0;
    JSONValuePtr member = parent->GetMember(JSONKey::Intern(name));
    const JSONNumber* number = member != nullptr ? member->AsNumber() : nullptr;
    if (number == nullptr) return 0;
    const double value = number->GetValue();
    // Written as a negation so that NaN, which fails this comparison, also gives 0.
    if (!(value > 0.0)) return 0;
    // The bound is 2^64; from there on the cast would be undefined, so it is answered first.
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

bool EqualsIgnoringCase(const tov::utf8string& left, const tov::utf8string& right) {
    return left.size() == right.size() && tov::Stricmp(left.c_str(), right.c_str()) == 0;
}
