// Reading values at dotted paths ("Static.Unlocks.Entries") under any root.
#pragma once

#include <cstdint>

#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

// Each fails (null or false, outputs unchanged) when the root or the path is
// null, when the path leads nowhere or to a value of another class. Results
// are borrowed.
JSONArray* JSONGetArrayAtPath(const char* path, JSONValue* root);
JSONObject* JSONGetObjectAtPath(const char* path, JSONValue* root);
bool JSONGetNumberAtPath(const char* path, const JSONValue* root, double& out);
bool JSONGetFloatAtPath(const char* path, const JSONValue* root, float& out);
// Truncated toward zero to 64 bits, of which the low 32 are kept.
bool JSONGetIntAtPath(const char* path, const JSONValue* root, int32_t& out);
bool JSONGetBoolAtPath(const char* path, const JSONValue* root, bool& out);
bool JSONGetStringAtPath(const char* path, const JSONValue* root, tov::utf8string& out);
