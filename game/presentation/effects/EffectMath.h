// Vector arithmetic the game's effects need beyond the foundation's point:
// sums, differences, lengths, unit vectors and turns about an axis.
#pragma once

#include <cmath>

#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"

namespace tqeffects {

inline constexpr float kRadiansPerDegree = 0.017453292f;

// Numbers of content and scripts: a value that is not finite is refused
// where it enters.
inline bool IsFinite(float value) {
    return std::isfinite(value);
}
inline bool IsFinite(const tov::Point2& value) {
    return std::isfinite(value.x) && std::isfinite(value.y);
}
inline bool IsFinite(const tov::Point3& value) {
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

inline tov::Point3 Add(const tov::Point3& a, const tov::Point3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline tov::Point3 Sub(const tov::Point3& a, const tov::Point3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot(const tov::Point3& a, const tov::Point3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(const tov::Point3& a) {
    return std::sqrt(Dot(a, a));
}
// The zero vector stays zero.
inline tov::Point3 Unit(const tov::Point3& a) {
    const float length = Length(a);
    return length > 0.0f ? a * (1.0f / length) : tov::Point3{};
}
inline tov::Point3 UnitCross(const tov::Point3& a, const tov::Point3& b) {
    return Unit(tov::Point3::Cross(a, b));
}
// `v` turned by `radians` about the unit `axis` (right-handed).
inline tov::Point3 Rotate(const tov::Point3& v, const tov::Point3& axis, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return Add(Add(v * c, tov::Point3::Cross(axis, v) * s), axis * (Dot(axis, v) * (1.0f - c)));
}

}  // namespace tqeffects
