// Reading values at dotted paths ("Static.Unlocks.Entries") under any root.
#pragma once

#include <cstdint>

#include "data/json/JSONKeyPath.h"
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

// The same reads at a path split once (JSONKeyPath), for walks that read
// one path in many entries; an invalid path fails as a null text does.
JSONArray* JSONGetArrayAtPath(const JSONKeyPath& path, JSONValue* root);
JSONObject* JSONGetObjectAtPath(const JSONKeyPath& path, JSONValue* root);
bool JSONGetNumberAtPath(const JSONKeyPath& path, const JSONValue* root, double& out);
bool JSONGetIntAtPath(const JSONKeyPath& path, const JSONValue* root, int32_t& out);
bool JSONGetBoolAtPath(const JSONKeyPath& path, const JSONValue* root, bool& out);
bool JSONGetStringAtPath(const JSONKeyPath& path, const JSONValue* root, tov::utf8string& out);
