// Small steps on the database tree shared by the service's files.
#pragma once

#include <cstdint>

#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

// The object member of that name; a missing member, or one of another kind,
// is replaced by a new empty object. Borrowed result.
JSONObject* EnsureObjectMember(JSONObject* parent, const char* name);
// The same one level down: parent.first.second.
JSONObject* EnsureObjectPath(JSONObject* parent, const char* first, const char* second);
// The number at the member as an unsigned 64-bit count: truncated toward zero,
// 0 when missing, negative or not a number, saturated above 2^64.
uint64_t ReadCount(const JSONObject* parent, const char* name);
// ASCII letters compared without case.
bool EqualsIgnoringCase(const tov::utf8string& left, const tov::utf8string& right);
