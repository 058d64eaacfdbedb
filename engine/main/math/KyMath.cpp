// Bounds, transforms, and the file and text forms of the value types.
#include "engine/main/math/KyMath.h"

#include <cstring>

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Math/Quaternion.h"

// Computes bounding spheres, composes, inverts and blends transforms, moves the value types
// through a KyStream and formats them as debug lines. The functions that build a sphere from
// points differ in how they read a point and share one two-pass routine. The load and save
// functions of a type must agree in field order, and compound types call the functions of their
// parts, so changing a part changes the file layout of the whole.
void KyBound::Merge(const KyBound& other) {
    const KyPoint3 d = KySubtract(center, other.center);
    const float distanceSquared = KyDot(d, d);
    const float dr = other.radius - radius;
    // The other sphere encloses this one when the centres lie no further apart than the radii
    // differ. Comparing squares avoids the root but loses the sign of dr, so the sign is tested
    // separately to tell which sphere is the larger.
    if (dr >= 0.0f && distanceSquared <= dr * dr) {
        *this = other;
        return;
    }
    if (dr < 0.0f && distanceSquared <= dr * dr) return;
    const float distance = std::sqrt(distanceSquared);
    if (distance > 0.000001f) {
        // t runs from the other centre towards this one. With radius 1 at x = 0 and the other of
        // radius 2 at x = 5, dr is 1 and t is (5 - 1) / 10 = 0.4, so the centre moves to 3 and the
        // radius below becomes 4, spanning -1 to 7.
        const float t = (distance - dr) / (2.0f * distance);
        center = KyAdd(other.center, d * t);
    }
    radius = (distance + other.radius + radius) * 0.5f;
}

namespace {

// Two passes: the box, then the farthest point from its centre.
template <typename Read>
KyBound BoundOfPoints(int32_t count, Read read) {
    KyBound bound;
    if (count <= 0) return bound;
    KyPoint3 low = read(0);
    KyPoint3 high = low;
    for (int32_t i = 1; i < count; ++i) {
        const KyPoint3 p = read(i);
        if (p.x < low.x) low.x = p.x;
        if (p.y < low.y) low.y = p.y;
        if (p.z < low.z) low.z = p.z;
        if (p.x > high.x) high.x = p.x;
        if (p.y > high.y) high.y = p.y;
        if (p.z > high.z) high.z = p.z;
    }
    bound.center = {(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    float largest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        // Measuring the points themselves can give less than the box's corners would: (1,0,0),
        // (-1,0,0), (0,1,0) and (0,-1,0) give radius 1, where the corners lie 1.414 away. read
        // runs twice per point and must answer the same value both times.
        const KyPoint3 d = KySubtract(read(i), bound.center);
        const float squared = KyDot(d, d);
        if (squared > largest) largest = squared;
    }
    bound.radius = std::sqrt(largest);
    return bound;
}

}  // namespace

void KyBound::ComputeFromData(int32_t count, const KyPoint3* points) {
    *this = BoundOfPoints(count, [points](int32_t i) { return points[i]; });
}

void KyBound::ComputeFromPoints(KyBound& out, int32_t count, const float* points) {
    out = BoundOfPoints(count, [points](int32_t i) {
        const float* p = points + 3 * i;
        return KyPoint3{p[0], p[1], p[2]};
    });
}

void KyBound::ComputeFromHalfPoints(KyBound& out, int32_t count, const uint16_t* points) {
    out = BoundOfPoints(count, [points](int32_t i) {
        const uint16_t* p = points + 4 * i;
        return KyPoint3{KyHalfToFloat(p[0]), KyHalfToFloat(p[1]), KyHalfToFloat(p[2])};
    });
}

KyBound KyBound::FromStridedPoints(uint32_t count, const uint8_t* first, uint32_t stride, bool halves) {
    // BoundOfPoints counts in int32_t; without the clamp a larger count would turn negative and
    // give the empty bound.
    const int32_t n = count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
    if (halves) {
        return BoundOfPoints(n, [first, stride](int32_t i) {
            uint16_t h[3];
            // Copied bytewise because an arbitrary stride may leave the components unaligned for a
            // typed read; the offset is widened to size_t before the multiplication.
            std::memcpy(h, first + static_cast<size_t>(i) * stride, sizeof(h));
            return KyPoint3{KyHalfToFloat(h[0]), KyHalfToFloat(h[1]), KyHalfToFloat(h[2])};
        });
    }
    return BoundOfPoints(n, [first, stride](int32_t i) {
        float v[3];
        std::memcpy(v, first + static_cast<size_t>(i) * stride, sizeof(v));
        return KyPoint3{v[0], v[1], v[2]};
    });
}

void KyBound::ComputeFromStream(KyBound& out, int32_t count, const void* points, uint32_t stride) {
    if (stride == 12) ComputeFromPoints(out, count, static_cast<const float*>(points));
    else if (stride == 8) ComputeFromHalfPoints(out, count, static_cast<const uint16_t*>(points));
}

void KyBound::Update(const KyBound& bound, const KyTransform& transform) {
    // Scale and rotation act before translation. Each field is read before it is overwritten, so
    // bound may be this object itself.
    center = KyAdd(transform.translate, (transform.rotate * bound.center) * transform.scale);
    radius = bound.radius * transform.scale;
}

KyTransform KyTransform::operator*(const KyTransform& other) const {
    KyTransform result;
    result.rotate = rotate * other.rotate;
    result.scale = scale * other.scale;
    // The other translation passes through this rotation and scale too. Without rotation, scale 2
    // and translation 10 applied after scale 3 and translation 1 give scale 6 and translation 12:
    // the point 1 goes to 4, then 18, which is 6 x 1 + 12.
    result.translate = KyAdd(translate, (rotate * other.translate) * scale);
    return result;
}

bool KyTransform::Invert(KyTransform& out) const {
    // Resetting out first leaves the identity on failure, but it also means out must not be this
    // object, whose members are read afterwards.
    out = KyTransform();
    if (scale == 0.0f) return false;
    out.rotate = rotate.Transpose();
    out.scale = 1.0f / scale;
    // Needs out.rotate and out.scale already set, and the transpose is an inverse just for an
    // orthonormal rotate. Scale 2 with translation 10 and no rotation gives scale 0.5 and
    // translation -5, so 18 returns to 4.
    out.translate = (out.rotate * translate) * (-out.scale);
    return true;
}

KyTransform KyTransform::Interpolate(float t, const KyTransform& a, const KyTransform& b) {
    if (t <= 0.0f) return a;
    if (t >= 1.0f) return b;
    KyTransform result;
    result.scale = a.scale + (b.scale - a.scale) * t;
    result.translate = KyAdd(a.translate, KySubtract(b.translate, a.translate) * t);
    tov::Quaternion qa;
    tov::Quaternion qb;
    qa.FromRotation(a.rotate);
    qb.FromRotation(b.rotate);
    const tov::Quaternion q = tov::Quaternion::Slerp(t, qa, qb);
    // The rotation matrix of a unit quaternion.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // Holds for unit length, and q is not normalised again here. A quarter turn about z has w = z
    // = 0.7071, giving m[0][0] = 0, m[0][1] = -1 and m[1][0] = 1, so the x axis turns into y.
    result.rotate.m[0][0] = 1 - 2 * (y * y + z * z);
    result.rotate.m[0][1] = 2 * (x * y - w * z);
    result.rotate.m[0][2] = 2 * (x * z + w * y);
    result.rotate.m[1][0] = 2 * (x * y + w * z);
    result.rotate.m[1][1] = 1 - 2 * (x * x + z * z);
    result.rotate.m[1][2] = 2 * (y * z - w * x);
    result.rotate.m[2][0] = 2 * (x * z - w * y);
    result.rotate.m[2][1] = 2 * (y * z + w * x);
    result.rotate.m[2][2] = 1 - 2 * (x * x + y * y);
    return result;
}

// ---- File forms

void KyLoad(KyStream& stream, KyPoint3& point) {
    float values[3];
    stream.ReadFloats(values, 3);
    point = {values[0], values[1], values[2]};
}
void KySave(KyStream& stream, const KyPoint3& point) {
    const float values[3] = {point.x, point.y, point.z};
    stream.WriteFloats(values, 3);
}
void KyLoad(KyStream& stream, KyPoint2& point) {
    stream.Read(point.x);
    stream.Read(point.y);
}
void KySave(KyStream& stream, const KyPoint2& point) {
    stream.Write(point.x);
    stream.Write(point.y);
}
void KyLoad(KyStream& stream, KyColor& color) {
    float values[3];
    stream.ReadFloats(values, 3);
    color = {values[0], values[1], values[2]};
}
void KySave(KyStream& stream, const KyColor& color) {
    const float values[3] = {color.r, color.g, color.b};
    stream.WriteFloats(values, 3);
}
void KyLoad(KyStream& stream, KyRGBA& color) {
    if (stream.GetFileVersion() < 0x1404000B) {
        uint32_t word = 0;
        stream.Read(word);
        // A word of 0x04030201 unpacks to r 1, g 2, b 3, a 4.
        color = KyRGBA::Unpack(word);
        return;
    }
    stream.Read(color.r);
    stream.Read(color.g);
    stream.Read(color.b);
    stream.Read(color.a);
}
void KySave(KyStream& stream, const KyRGBA& color) {
    stream.Write(color.r);
    stream.Write(color.g);
    stream.Write(color.b);
    stream.Write(color.a);
}
void KyLoad(KyStream& stream, KyColorA& color) {
    float values[4];
    stream.ReadFloats(values, 4);
    color = {values[0], values[1], values[2], values[3]};
}
void KySave(KyStream& stream, const KyColorA& color) {
    const float values[4] = {color.r, color.g, color.b, color.a};
    stream.WriteFloats(values, 4);
}
void KyLoad(KyStream& stream, KyPlane& plane) {
    KyLoad(stream, plane.normal);
    stream.Read(plane.constant);
}
void KySave(KyStream& stream, const KyPlane& plane) {
    KySave(stream, plane.normal);
    stream.Write(plane.constant);
}
void KyLoad(KyStream& stream, KyBound& bound) {
    KyLoad(stream, bound.center);
    stream.Read(bound.radius);
}
void KySave(KyStream& stream, const KyBound& bound) {
    KySave(stream, bound.center);
    stream.Write(bound.radius);
}
void KyLoad(KyStream& stream, KyMatrix3& matrix) {
    stream.ReadFloats(&matrix.m[0][0], 9);
}
void KySave(KyStream& stream, KyMatrix3& matrix) {
    // Snapping writes to the caller's matrix, which is why neither this parameter nor the
    // transform in its KySave is const.
    matrix.Snap();
    stream.WriteFloats(&matrix.m[0][0], 9);
}
void KyLoad(KyStream& stream, KyTransform& transform) {
    KyLoad(stream, transform.rotate);
    KyLoad(stream, transform.translate);
    stream.Read(transform.scale);
}
void KySave(KyStream& stream, KyTransform& transform) {
    KySave(stream, transform.rotate);
    KySave(stream, transform.translate);
    stream.Write(transform.scale);
}
void KyLoadArray(KyStream& stream, KyPoint3* points, uint32_t count) {
    static_assert(sizeof(KyPoint3) == 12, "points are three packed floats");
    // The whole array is read in one call. count x 3 is a 32-bit product, so count may be at most
    // 1,431,655,765.
    if (count > 0) stream.ReadFloats(&points[0].x, count * 3);
}
void KySaveArray(KyStream& stream, const KyPoint3* points, uint32_t count) {
    // Relies on the packed size asserted in KyLoadArray.
    if (count > 0) stream.WriteFloats(&points[0].x, count * 3);
}
void KyLoadArray(KyStream& stream, KyColorA* colors, uint32_t count) {
    static_assert(sizeof(KyColorA) == 16, "colours are four packed floats");
    if (count > 0) stream.ReadFloats(&colors[0].r, count * 4);
}
void KyLoadArray(KyStream& stream, KyPoint2* points, uint32_t count) {
    static_assert(sizeof(KyPoint2) == 8, "points are two packed floats");
    if (count > 0) stream.ReadFloats(&points[0].x, count * 2);
}
void KySaveArray(KyStream& stream, const KyPoint2* points, uint32_t count) {
    if (count > 0) stream.WriteFloats(&points[0].x, count * 2);
}

// ---- Debug strings

char* KyGetDebugStringPoint3(const char* label, const KyPoint3& point) {
    // label must not be null, as strlen reads it directly. A finite float takes at most 12
    // characters under %g, such as -1.17549e-38, so three of them, 7 of punctuation and the
    // terminator need 44 of the 64 spare bytes.
    return KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(label)) + 64, "%s = (%g,%g,%g)",
                                     label, double{point.x}, double{point.y}, double{point.z});
}

char* KyGetDebugStringMatrix3(const char* label, const KyMatrix3& m) {
    return KyGetDebugStringFormatted(
        static_cast<uint32_t>(std::strlen(label)) + 192, "%s = ((%g,%g,%g),(%g,%g,%g),(%g,%g,%g))", label,
        double{m.m[0][0]}, double{m.m[0][1]}, double{m.m[0][2]}, double{m.m[1][0]}, double{m.m[1][1]},
        double{m.m[1][2]}, double{m.m[2][0]}, double{m.m[2][1]}, double{m.m[2][2]});
}

char* KyGetDebugStringBound(const char* label, const KyBound& bound) {
    return KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(label)) + 96, "%s = (%g, %g, %g) , %g",
                                     label, double{bound.center.x}, double{bound.center.y},
                                     double{bound.center.z}, double{bound.radius});
}

char* KyGetDebugStringColor(const char* label, const KyColor& color) {
    // %f has no exponent form: the largest float prints 39 digits before the point, 44 characters
    // with sign and decimals, so three need 140 of the 160 spare bytes.
    return KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(label)) + 160, "%s = (%5.3f,%5.3f,%5.3f)",
                                     label, double{color.r}, double{color.g}, double{color.b});
}

char* KyGetDebugStringColorA(const char* label, const KyColorA& color) {
    // Four such values, 8 of punctuation and the terminator need 185 of the 200.
    return KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(label)) + 200,
                                     "%s = (%5.3f,%5.3f,%5.3f,%5.3f)", label, double{color.r},
                                     double{color.g}, double{color.b}, double{color.a});
}
