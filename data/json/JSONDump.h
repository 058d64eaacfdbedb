// Human-readable outlines of value trees for debugging: one with the values,
// one with only the types (a schema view). Lines end in CR LF.
#pragma once

#include <cstdint>

#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

// Both append to `out`; depth is the number of tabs before the first level.
void JSONDumpValues(const JSONValue* value, tov::utf8string& out, int32_t depth);
// Only the first element of an array stands for all of them, and an object
// whose members are keyed by ids is described by its first such member.
void JSONDumpTypes(const JSONValue* value, tov::utf8string& out, int32_t depth);
