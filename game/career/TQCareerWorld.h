// What the career asks of the running game, and the one way the career
// turns numbers from profiles, tables and scripts into integers.
//
// The session implements ITQCareerWorld; tests fake it over a real database.
// Main thread only.
#pragma once

#include <cmath>
#include <cstdint>

#include "data/json/JSON.h"

class DatabaseService;

class ITQCareerWorld {
public:
    virtual ~ITQCareerWorld() = default;
    // Null before the database is up.
    virtual DatabaseService* GetDatabase() = 0;
    // The player's guitar class code: 1 Standard, 2 Bass.
    virtual int32_t GetPlayerGuitarClass(int32_t player) = 0;
    // Seconds since 1970-01-01 UTC.
    virtual double NowSeconds() = 0;
    // The platform's achievement of that id (1 to 60); obtaining one twice is
    // harmless. False while no platform service runs.
    virtual bool ObtainAchievement(int32_t /*player*/, int32_t /*id*/) { return false; }
    // A boolean option of the player ("GuitarSimulated"); false when unset.
    virtual bool GetPlayerOptionBool(int32_t /*player*/, const char* /*name*/) { return false; }
    // The play-next item of that command succeeded and is cleaned up; nothing
    // without a play-next list.
    virtual void CompletePlayNextCommand(int32_t /*player*/, const char* /*command*/) {}
};

namespace TQCareerNumbers {

// Outside numbers saturate where they are read: NaN reads as 0, infinities
// and values beyond the range as its ends, fractions are cut off.
inline uint64_t ToCount(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}
inline int64_t ToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}
inline int32_t ToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The number member, or false (out unchanged) when missing or not a number.
inline bool GetNumber(const JSONObject* object, const char* name, double& out) {
    if (object == nullptr) return false;
    const JSONValuePtr value = object->GetMember(JSONKey::Intern(name));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    if (number == nullptr) return false;
    out = number->GetValue();
    return true;
}
inline uint64_t GetCount(const JSONObject* object, const char* name, uint64_t missing = 0) {
    double value = 0.0;
    return GetNumber(object, name, value) ? ToCount(value) : missing;
}
inline int32_t GetInt32(const JSONObject* object, const char* name, int32_t missing = 0) {
    double value = 0.0;
    return GetNumber(object, name, value) ? ToInt32(value) : missing;
}

}  // namespace TQCareerNumbers
