// The value types of scene objects, stored as 32-bit floats in files:
// points, colours, planes, 3x3 rotations, bounding spheres and transforms.
#pragma once

#include <cmath>
#include <cstdint>

#include "tov/Math/Matrix3.h"
#include "tov/Math/Point3.h"

class KyStream;
class KyDebugStringArray;

using KyPoint3 = tov::Point3;
// Row-major; rotations act on column vectors.
using KyMatrix3 = tov::Matrix3;

inline KyPoint3 KyAdd(const KyPoint3& a, const KyPoint3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline KyPoint3 KySubtract(const KyPoint3& a, const KyPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float KyDot(const KyPoint3& a, const KyPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Scales to unit length; a vector not longer than 1e-6 becomes zero.
inline void KyUnitize(KyPoint3& point) {
    const float length = std::sqrt(KyDot(point, point));
    if (length > 1e-6f) point = point * (1.0f / length);
    else point = KyPoint3();
}
// The same with a fallback: a vector not longer than 1e-6 becomes the
// fallback and 0 is answered; otherwise its former length.
inline float KyUnitize(KyPoint3& point, const KyPoint3& fallback) {
    const float length = std::sqrt(KyDot(point, point));
    if (length > 1e-6f) {
        point = point * (1.0f / length);
        return length;
    }
    point = fallback;
    return 0.0f;
}
// a x b at unit length (zero when shorter than 1e-6).
inline KyPoint3 KyUnitCross(const KyPoint3& a, const KyPoint3& b) {
    KyPoint3 cross = KyPoint3::Cross(a, b);
    KyUnitize(cross);
    return cross;
}

struct KyPoint2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const KyPoint2&) const = default;
};

struct KyColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    bool operator==(const KyColor&) const = default;
};

struct KyColorA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    bool operator==(const KyColorA&) const = default;
};

// A colour of four 8-bit channels.
struct KyRGBA {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    bool operator==(const KyRGBA&) const = default;
    // The channels as one word in memory order r, g, b, a.
    uint32_t Pack() const { return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24); }
    static KyRGBA Unpack(uint32_t word) {
        return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                static_cast<uint8_t>(word >> 24)};
    }
};

// A plane: normal and constant (normal · point = constant on the plane).
struct KyPlane {
    KyPoint3 normal;
    float constant = 0.0f;
    static KyPlane FromPoint(const KyPoint3& normal, const KyPoint3& point) {
        return {normal, KyDot(normal, point)};
    }
    bool operator==(const KyPlane&) const = default;
};

struct KyTransform;

// Half floats of mesh data. To float: 0 gives 0.0; any other value keeps its
// sign and rebases its exponent (no special case for denormals, infinities
// or NaN). To half: a magnitude below 2^-14 gives 0; otherwise sign,
// exponent and the top 10 mantissa bits, truncated; a magnitude past the
// largest half (and a NaN) gives the largest half of its sign.
inline float KyHalfToFloat(uint16_t half) {
    if (half == 0) return 0.0f;
    const uint32_t bits = (uint32_t{half & 0x8000u} << 16) | ((uint32_t{half & 0x7FFFu} << 13) + 0x38000000u);
    float value;
    __builtin_memcpy(&value, &bits, sizeof(value));
    return value;
}
// Integer bit operations only, no table and no rounding, so the kernels
// that call it per component stay free of float compares.
inline uint16_t KyFloatToHalf(float value) {
    uint32_t bits;
    __builtin_memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude < 0x38800000u) return 0;  // below 2^-14
    // 65,504 and past (and infinities and NaN): the largest half; truncation
    // gives it for everything from 65,504 up to 65,536 anyway.
    if (magnitude >= 0x477FE000u) return static_cast<uint16_t>(sign | 0x7BFFu);
    return static_cast<uint16_t>(sign | ((magnitude >> 13) - (112u << 10)));
}

// A bounding sphere; radius 0 is the empty bound.
struct KyBound {
    KyPoint3 center;
    float radius = 0.0f;

    // The sphere around the box of the points: centre the box's centre,
    // radius the distance to the farthest point. No points: zero.
    void ComputeFromData(int32_t count, const KyPoint3* points);
    // The same over three floats packed 12 bytes apart, and over half
    // floats packed 8 bytes apart (x, y, z and an unread fourth).
    static void ComputeFromPoints(KyBound& out, int32_t count, const float* points);
    static void ComputeFromHalfPoints(KyBound& out, int32_t count, const uint16_t* points);
    // Stride 12: floats; stride 8: halves; any other stride leaves the
    // bound unchanged.
    static void ComputeFromStream(KyBound& out, int32_t count, const void* points, uint32_t stride);
    // The same over float (or half) triples `stride` bytes apart; zero for
    // no points.
    static KyBound FromStridedPoints(uint32_t count, const uint8_t* first, uint32_t stride, bool halves);

    // Grows this sphere to enclose the other.
    void Merge(const KyBound& other);
    // This := the bound carried by the transform.
    void Update(const KyBound& bound, const KyTransform& transform);
    // Radius, then centre: exact float comparison (a NaN compares unequal).
    bool operator==(const KyBound& other) const {
        return radius == other.radius && center.x == other.center.x && center.y == other.center.y &&
               center.z == other.center.z;
    }
};

// Rotation, translation and uniform scale; identity by default.
struct KyTransform {
    KyMatrix3 rotate = Identity();
    KyPoint3 translate;
    float scale = 1.0f;

    static KyMatrix3 Identity() {
        KyMatrix3 matrix;
        matrix.MakeIdentity();
        return matrix;
    }
    void MakeIdentity() { *this = KyTransform(); }
    // this ∘ other: the other transform applied first.
    KyTransform operator*(const KyTransform& other) const;
    // False (identity) for a zero scale.
    bool Invert(KyTransform& out) const;
    bool operator==(const KyTransform& other) const {
        return rotate == other.rotate && translate == other.translate && scale == other.scale;
    }
    // a at t ≤ 0, b at t ≥ 1; between, linear scale and translation and a
    // quaternion slerp of the rotations.
    static KyTransform Interpolate(float t, const KyTransform& a, const KyTransform& b);
};

// ---- File forms (the stream's byte order applies to every float).
void KyLoad(KyStream& stream, KyPoint3& point);
void KySave(KyStream& stream, const KyPoint3& point);
void KyLoad(KyStream& stream, KyPoint2& point);
void KySave(KyStream& stream, const KyPoint2& point);
void KyLoad(KyStream& stream, KyColor& color);
void KySave(KyStream& stream, const KyColor& color);
void KyLoad(KyStream& stream, KyColorA& color);
void KySave(KyStream& stream, const KyColorA& color);
// One 32-bit word (its low byte red) before file version 20.4.0.11, four
// bytes r, g, b, a from it on; saved as the four bytes.
void KyLoad(KyStream& stream, KyRGBA& color);
void KySave(KyStream& stream, const KyRGBA& color);
void KyLoad(KyStream& stream, KyPlane& plane);
void KySave(KyStream& stream, const KyPlane& plane);
void KyLoad(KyStream& stream, KyBound& bound);
void KySave(KyStream& stream, const KyBound& bound);
void KyLoad(KyStream& stream, KyMatrix3& matrix);
// Entries of magnitude 1e-8 or less become 0 in the matrix itself first.
void KySave(KyStream& stream, KyMatrix3& matrix);
// Rotation, translation, scale.
void KyLoad(KyStream& stream, KyTransform& transform);
void KySave(KyStream& stream, KyTransform& transform);
void KyLoadArray(KyStream& stream, KyPoint3* points, uint32_t count);
void KySaveArray(KyStream& stream, const KyPoint3* points, uint32_t count);
void KyLoadArray(KyStream& stream, KyPoint2* points, uint32_t count);
void KyLoadArray(KyStream& stream, KyColorA* colors, uint32_t count);
void KySaveArray(KyStream& stream, const KyPoint2* points, uint32_t count);

// ---- Debug strings.
char* KyGetDebugStringPoint3(const char* label, const KyPoint3& point);
char* KyGetDebugStringMatrix3(const char* label, const KyMatrix3& matrix);
char* KyGetDebugStringBound(const char* label, const KyBound& bound);
char* KyGetDebugStringColor(const char* label, const KyColor& color);
char* KyGetDebugStringColorA(const char* label, const KyColorA& color);
