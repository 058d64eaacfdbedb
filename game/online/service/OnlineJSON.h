// Small readers and writers of JSON members shared by the online service's
// parts, and the caps on texts that come from outside (peer names and ids,
// feed entries). Any thread, on a tree that thread alone uses.
#pragma once

#include <cstdint>

#include "data/json/JSONArray.h"
#include "data/json/JSONObject.h"
#include "tov/Strings/utf8string.h"

// The member when it has the kind asked for, else null (borrowed).
const JSONString* TQFindJSONStringMember(const JSONObject* object, const char* key);
JSONArray* TQFindJSONArrayMember(const JSONObject* object, const char* key);
const JSONBoolean* TQFindJSONBoolMember(const JSONObject* object, const char* key);
JSONObject* TQFindJSONObjectMember(const JSONObject* object, const char* key);
// The string member's text, or null.
const char* TQGetJSONStringMemberText(const JSONObject* object, const char* key);
// The string member's text, or the empty text.
tov::utf8string TQGetJSONText(const JSONObject* object, const char* key);
// The boolean member, or the default for a missing member or another type.
bool TQGetJSONBool(const JSONObject* object, const char* key, bool defaultValue);
// The object at a dotted path below the root, or null (borrowed).
JSONObject* TQFindJSONObjectAtPath(JSONObject* root, const char* path);
JSONArray* TQFindJSONArrayAtPath(JSONObject* root, const char* path);

void TQSetJSONText(JSONObject* object, const char* key, const char* text);
void TQSetJSONNumber(JSONObject* object, const char* key, double value);
void TQSetJSONBool(JSONObject* object, const char* key, bool value);
// A deep copy of the value (null for null).
JSONValuePtr TQCloneJSON(const JSONValue* value);
JSONPtr<JSONObject> TQCloneJSONObject(const JSONObject* object);
JSONValuePtr TQMakeJSONString(const char* text);

// Both texts present and equal ignoring ASCII case.
bool TQSameTextIgnoringCase(const char* left, const char* right);
// "Cache.Leaderboards.<filter>.<id>" of the "Online" object.
tov::utf8string TQLeaderboardCachePath(const char* filter, const char* id);

// Longest peer name or id kept, in bytes.
constexpr uint32_t kPeerTextLimit = 64;
// Longest feed entry kept, in bytes.
constexpr uint32_t kFeedTextLimit = 1024;
// The text cut at the limit on a character boundary, with its control
// characters (below 0x20, and 0x7F) dropped.
tov::utf8string TQCapPlainText(const char* text, uint32_t limitBytes);
