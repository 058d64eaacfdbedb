// The readers through which the online side takes numbers out of JSON
// objects it did not write: platform replies, score records, cached pages
// and requests. A number outside the result's range saturates at its end,
// a NaN and a member of another type read as the default, so no caller sees
// a wrapped or undefined conversion. Any thread, on an object that thread
// alone uses.
#pragma once

#include <cstdint>

class JSONNumber;
class JSONObject;

// The number stored under the key (borrowed: the object keeps it alive), or
// null when the member is missing or not a number.
const JSONNumber* TQFindJSONNumberMember(const JSONObject* object, const char* key);
// The number truncated toward zero and saturated to 32 bits, or the default.
int32_t TQGetJSONIntMember(const JSONObject* object, const char* key, int32_t defaultValue);
// The same to 64 bits.
int64_t TQGetJSONInt64Member(const JSONObject* object, const char* key, int64_t defaultValue);
// The saturating conversions themselves; a NaN gives the default.
int32_t TQSaturateToInt32(double value, int32_t defaultValue);
int64_t TQSaturateToInt64(double value, int64_t defaultValue);
