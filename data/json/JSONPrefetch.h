// Asking ahead for the memory a container's destruction reads next.
#pragma once

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"

// Asks for the lines that releasing a container's child will read: a string's
// key, or a container's own members or elements. Returns the child's type, so
// the caller need not ask for it again.
inline int32_t JSONPrefetchChild(const JSONValue* value) {
    const int32_t type = value->GetStoredType();
    if (type == kJSONTypeString) {
        __builtin_prefetch(static_cast<const JSONString*>(value)->GetKey());
    } else if (type == kJSONTypeObject) {
        __builtin_prefetch(static_cast<const JSONObject*>(value)->GetMembers().data());
    } else if (type == kJSONTypeArray) {
        __builtin_prefetch(static_cast<const JSONArray*>(value)->GetStorage());
    }
    return type;
}
