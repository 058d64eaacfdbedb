// Typed reads of entity properties for the services that copy them into
// engine objects. Property values come from block files and scripts, so
// they are outside input: a float or point that is not finite reads as
// missing, and the caller keeps what it had. Each answers whether a value
// was read; on false `value` is untouched.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Color.h"
#include "tov/Math/Point3.h"

namespace entityreads {

inline bool ReadBool(tun::Entity* entity, tun::PropertyID id, bool& value) {
    bool read = false;
    if (entity == nullptr || entity->GetPropertyValue(id, &read, tun::BooleanType::kDataType) != 0)
        return false;
    value = read;
    return true;
}

inline bool ReadUInt32(tun::Entity* entity, tun::PropertyID id, uint32_t& value) {
    uint32_t read = 0;
    if (entity == nullptr || entity->GetPropertyValue(id, &read, tun::UInt32Type::kDataType) != 0)
        return false;
    value = read;
    return true;
}

inline bool ReadUInt16(tun::Entity* entity, tun::PropertyID id, uint16_t& value) {
    uint16_t read = 0;
    if (entity == nullptr || entity->GetPropertyValue(id, &read, tun::UInt16Type::kDataType) != 0)
        return false;
    value = read;
    return true;
}

inline bool ReadFloat(tun::Entity* entity, tun::PropertyID id, float& value) {
    float read = 0.0f;
    if (entity == nullptr ||
        entity->GetPropertyValue(id, &read, tun::Float32Type::kDataType) != 0 ||
        !std::isfinite(read))
        return false;
    value = read;
    return true;
}

// A finite float not below `minimum` (radii, distances, scales).
inline bool ReadFloatAtLeast(tun::Entity* entity, tun::PropertyID id, float minimum,
                             float& value) {
    float read = 0.0f;
    if (!ReadFloat(entity, id, read) || read < minimum) return false;
    value = read;
    return true;
}

inline bool ReadPoint3(tun::Entity* entity, tun::PropertyID id, tov::Point3& value) {
    tov::Point3 read;
    if (entity == nullptr || entity->GetPropertyValue(id, &read, tun::Point3Type::kDataType) != 0 ||
        !std::isfinite(read.x) || !std::isfinite(read.y) || !std::isfinite(read.z))
        return false;
    value = read;
    return true;
}

inline bool ReadColor(tun::Entity* entity, tun::PropertyID id, tov::Color& value) {
    tov::Color read;
    if (entity == nullptr || entity->GetPropertyValue(id, &read, tun::ColorType::kDataType) != 0 ||
        !std::isfinite(read.r) || !std::isfinite(read.g) || !std::isfinite(read.b))
        return false;
    value = read;
    return true;
}

// Whether the entity's model has the property at all.
inline bool HasProperty(tun::Entity* entity, tun::PropertyID id) {
    tov::ClassID type = 0;
    return entity != nullptr && entity->GetPropertyDataType(id, type) == 0;
}

}  // namespace entityreads
