// Saturating number readers of the online side.
#include "game/online/platform/JSONNumberReaders.h"

#include <cmath>
#include <limits>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"

// Turns JSON members into integers without an out-of-range cast, which C++ leaves undefined. The
// member getters look the number up by its interned key, then pass it to the saturating conversion
// of their width. The default travels through both steps, so a failed lookup and a NaN give the
// same answer.
const JSONNumber* TQFindJSONNumberMember(const JSONObject* object, const char* key) {
    if (object == nullptr || key == nullptr) return nullptr;
    const JSONValuePtr member = object->GetMember(JSONKey::Intern(key));
    return member != nullptr ? member->AsNumber() : nullptr;
}

int32_t TQSaturateToInt32(double value, int32_t defaultValue) {
    // NaN has to be caught first: it compares false with both bounds and would reach the cast.
    if (std::isnan(value)) return defaultValue;
    const double truncated = std::trunc(value);
    // Compared after truncation, so 2147483646.9 still converts to 2147483646, while 2147483647.5
    // takes the upper end.
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(truncated);
}

int64_t TQSaturateToInt64(double value, int64_t defaultValue) {
    if (std::isnan(value)) return defaultValue;
    const double truncated = std::trunc(value);
    // 2^63 is exact as a double; every double below it converts.
    if (truncated >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // -2^63 is itself a valid int64_t, so the equal case returns what the cast would.
    if (truncated <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(truncated);
}

int32_t TQGetJSONIntMember(const JSONObject* object, const char* key, int32_t defaultValue) {
    const JSONNumber* number = TQFindJSONNumberMember(object, key);
    return number != nullptr ? TQSaturateToInt32(number->GetValue(), defaultValue) : defaultValue;
}

int64_t TQGetJSONInt64Member(const JSONObject* object, const char* key, int64_t defaultValue) {
    const JSONNumber* number = TQFindJSONNumberMember(object, key);
    return number != nullptr ? TQSaturateToInt64(number->GetValue(), defaultValue) : defaultValue;
}
