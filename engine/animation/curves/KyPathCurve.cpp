/*
 * Measures a path of point3 keys by arc length, finds the segment and parameter at a fraction of
 * that length, and builds the rotation that follows the path. FillArcLengths has to fill the table
 * before ConstantVelocity searches it, and its result is the total passed along. No state is kept
 * between calls; keys and tables belong to the caller.
 */
#include "engine/animation/curves/KyPathCurve.h"

#include <cmath>
#include <cstring>

#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/main/stream/KyStream.h"

namespace KyPathCurve {

namespace {

// The nodes lie in [0, 1] and the weights sum to 1, so ArcLength scales by x: a constant speed of
// 3 over x = 0.5 gives 1.5.
constexpr float kNodes[5] = {0.046910077f, 0.23076534f, 0.5f, 0.76923466f, 0.9530899f};
constexpr float kWeights[5] = {0.11846344f, 0.23931433f, 0.28444445f, 0.23931433f, 0.11846344f};
constexpr float kPi = 3.14159265358979f;

}  // namespace

namespace {

// One segment's speed and arc length with the derivative looked up once: the
// constant-velocity search asks them up to a few hundred times a fill. The
// Bezier and TCB keys' derivative is their segment's quadratic, evaluated
// here in the keys' own order of operations, so the lengths do not change;
// other kinds go through their function.
struct Segment {
    Segment(const KyPathKeys& keys, uint32_t i0, uint32_t i1)
        : derivative(KyAnimationKey::GetFirstDerivativeFunction(KyAnimationKey::CONTENT_POINT3,
                                                                 keys.m_eType)),
          first(keys.At(i0)),
          second(keys.At(i1)) {
        if (keys.m_eType == KyAnimationKey::KEY_BEZIER) {
            const auto& key = *static_cast<const KyPoint3KeyBezier*>(first);
            SetCubic(key.m_outTangent, key.m_a, key.m_b);
        } else if (keys.m_eType == KyAnimationKey::KEY_TCB) {
            const auto& key = *static_cast<const KyPoint3KeyTCB*>(first);
            SetCubic(key.m_outgoingTangent, key.m_a, key.m_b);
        }
    }

    // The derivative of m*u + a*u^2 + b*u^3 is m + 2a*u + 3b*u^2. With m = 1, a = 2, b = 3 and u =
    // 0.5, Speed gets 1 + (4 + 4.5) * 0.5 = 5.25.
    void SetCubic(const KyPoint3& m, const KyPoint3& a, const KyPoint3& b) {
        cubic = true;
        slope = m;
        twiceA = {a.x * 2.0f, a.y * 2.0f, a.z * 2.0f};
        coefficientB = b;
    }

    float Speed(float u) const {
        KyPoint3 d;
        if (cubic) {
            const float u3 = 3.0f * u;
            d.x = slope.x + (twiceA.x + coefficientB.x * u3) * u;
            d.y = slope.y + (twiceA.y + coefficientB.y * u3) * u;
            d.z = slope.z + (twiceA.z + coefficientB.z * u3) * u;
        } else {
            // A key type without a derivative function has speed and length 0, which ends the
            // search in ConstantVelocity before it divides.
            if (derivative == nullptr) return 0.0f;
            derivative(u, first, second, &d);
        }
        return std::sqrt(KyDot(d, d));
    }

    float ArcLength(float x) const {
        float sum = 0.0f;
        for (int k = 0; k < 5; ++k) sum += kWeights[k] * Speed(x * kNodes[k]);
        return x * sum;
    }

    KyAnimationKey::CurveFunction derivative;
    const KyAnimationKey* first;
    const KyAnimationKey* second;
    bool cubic = false;
    KyPoint3 slope;
    KyPoint3 twiceA;
    KyPoint3 coefficientB;
};

}  // namespace

float SegmentSpeed(const KyPathKeys& keys, uint32_t i0, uint32_t i1, float u) {
    return Segment(keys, i0, i1).Speed(u);
}

float SegmentArcLength(const KyPathKeys& keys, uint32_t i0, uint32_t i1, float x) {
    return Segment(keys, i0, i1).ArcLength(x);
}

// Segment lengths 2, 3 and 5 give the table 0, 2, 5, 10 and the result 10. Without keys the table
// is not touched.
float FillArcLengths(const KyPathKeys& keys, float* table) {
    if (keys.m_uiCount == 0) return 0.0f;
    table[0] = 0.0f;
    for (uint32_t i = 0; i + 1 < keys.m_uiCount; ++i)
        table[i + 1] = table[i] + SegmentArcLength(keys, i, i + 1, 1.0f);
    return table[keys.m_uiCount - 1];
}

// -0.25 becomes 0.75 and 2.25 becomes 0.25. Whole numbers differ by side: -1 becomes 1, but 2
// becomes 0.
float Wrap(float p) {
    if (p < 0.0f) return std::fmod(p, 1.0f) + 1.0f;
    if (p > 1.0f) return std::fmod(p, 1.0f);
    return p;
}

void ConstantVelocity(const KyPathKeys& keys, const float* table, float total, float p,
                      uint32_t& i0, float& u) {
    const uint32_t n = keys.m_uiCount;
    // The negated comparison also sends a NaN p to the start.
    if (n < 2 || table == nullptr || !(p > 0.0f)) {
        i0 = 0;
        u = 0.0f;
        return;
    }
    if (p >= 1.0f) {
        i0 = n - 2;
        u = 1.0f;
        return;
    }
    const float length = p * total;
    // The first segment whose end reaches the length; rounding past the last
    // entry takes the last segment.
    uint32_t i = 0;
    while (i + 2 < n && !(length <= table[i + 1])) ++i;
    // The first guess assumes constant speed within the segment. With the table 0, 2, 5, 10 and p
    // = 0.4, the length is 4, i is 1, e is 2 and u starts at 2 / 3.
    const float span = table[i + 1] - table[i];
    const float e = length - table[i];
    u = span > 0.0f ? e / span : 0.0f;
    const Segment segment(keys, i, i + 1);
    // Newton's method: the slope of the arc length is the speed, so a step moves u by the length
    // error over the speed. A speed of 0 ends it, as there is nothing to divide by.
    for (int round = 0; round < 32; ++round) {
        const float diff = segment.ArcLength(u) - e;
        if (std::fabs(diff) <= 0.0001f) break;
        const float speed = segment.Speed(u);
        if (!(speed > 0.0f)) break;
        u = static_cast<float>(static_cast<double>(u) - static_cast<double>(diff) / speed);
    }
    i0 = i;
}

// The axis has to be of unit length, or the result is no rotation. A turn of 90 degrees about z
// takes x to y.
KyMatrix3 AxisRotation(const KyPoint3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    KyMatrix3 r;
    r.m[0][0] = t * axis.x * axis.x + c;
    r.m[0][1] = t * axis.x * axis.y - s * axis.z;
    r.m[0][2] = t * axis.x * axis.z + s * axis.y;
    r.m[1][0] = t * axis.x * axis.y + s * axis.z;
    r.m[1][1] = t * axis.y * axis.y + c;
    r.m[1][2] = t * axis.y * axis.z - s * axis.x;
    r.m[2][0] = t * axis.x * axis.z - s * axis.y;
    r.m[2][1] = t * axis.y * axis.z + s * axis.x;
    r.m[2][2] = t * axis.z * axis.z + c;
    return r;
}

KyMatrix3 Rotation(const KyPathKeys& keys, const KyPathFrameParameters& parameters, uint32_t i0,
                   uint32_t i1, float u) {
    KyMatrix3 result;
    result.MakeIdentity();
    const uint32_t n = keys.m_uiCount;
    if (keys.m_pkKeys == nullptr || n < 2 || i1 >= n) return result;
    const uint16_t flags = parameters.m_usFlags;
    const float s = parameters.m_fSmoothing;
    KyPoint3 tangent;
    KyPoint3 normal;
    KyPoint3 binormal;
    float curvature = 0.0f;
    KyPoint3Key::CoordinateFrame(u, keys.At(i0), keys.At(i1), keys.m_eType, tangent, normal,
                                 binormal, curvature);
    KyPoint3 x = tangent;
    KyPoint3 y;
    KyPoint3 z;
    if ((flags & PATH_ALLOW_FLIP) != 0) {
        const bool closed = (flags & PATH_OPEN_CURVE) == 0;
        KyPoint3 t1, n1, b1, t2, n2, b2;
        float k1 = 0.0f;
        float k2 = 0.0f;
        // Near the segment's end the normal and curvature blend into the next segment's. m falls
        // from 1 at u = 1 - s to 0.5 at u = 1; s = 0.1 and u = 0.95 give 0.75.
        if (s != 0.0f && u >= 1.0f - s) {
            uint32_t j = i1;
            // A closed path runs on from its last key into segment 0. On an open path j stays n -
            // 1 and nothing is blended.
            if (closed && i1 == n - 1) j = 0;
            if (j < n - 1) {
                const float m = (1.0f - u + s) / (2.0f * s);
                KyPoint3Key::CoordinateFrame(1.0f - s, keys.At(i0), keys.At(i1), keys.m_eType, t1,
                                             n1, b1, k1);
                KyPoint3Key::CoordinateFrame(s, keys.At(j), keys.At(j + 1), keys.m_eType, t2, n2,
                                             b2, k2);
                normal = KyAdd(n1 * m, n2 * (1.0f - m));
                KyUnitize(normal);
                curvature = m * k1 + (1.0f - m) * k2;
                binormal = KyPoint3::Cross(tangent, normal);
            }
        } else if (s != 0.0f && u <= s) {
            // The mirror case: m, now the previous segment's weight, falls from 0.5 at u = 0 to 0
            // at u = s, so both sides of a key meet at the same even mix.
            uint32_t j = i0;
            if (closed && i0 == 0) j = n - 1;
            if (j >= 1) {
                const float m = (s - u) / (2.0f * s);
                KyPoint3Key::CoordinateFrame(s, keys.At(i0), keys.At(i1), keys.m_eType, t1, n1, b1,
                                             k1);
                KyPoint3Key::CoordinateFrame(1.0f - s, keys.At(j - 1), keys.At(j), keys.m_eType, t2,
                                             n2, b2, k2);
                normal = KyAdd(n1 * (1.0f - m), n2 * m);
                KyUnitize(normal);
                curvature = (1.0f - m) * k1 + m * k2;
                binormal = KyPoint3::Cross(tangent, normal);
            }
        }
        y = normal * -1.0f;
        z = binormal * -1.0f;
    } else {
        y = KyUnitCross(KyPoint3{0.0f, 0.0f, 1.0f}, tangent);
        z = KyPoint3::Cross(tangent, y);
    }
    // Negating two axes is a half turn about z and keeps the frame right-handed. It comes before
    // the axis choice, so the chosen axis points backwards.
    if ((flags & PATH_FLIP) != 0) {
        x = x * -1.0f;
        y = y * -1.0f;
    }
    // A quarter turn moves the tangent column onto y or z, with one sign changed to stay
    // right-handed. Other values leave it on x.
    if (parameters.m_usFollowAxis == 1) {
        const KyPoint3 oldX = x;
        x = y * -1.0f;
        y = oldX;
    } else if (parameters.m_usFollowAxis == 2) {
        const KyPoint3 oldX = x;
        x = z * -1.0f;
        z = oldX;
    }
    result.SetCols(x, y, z);
    if ((flags & PATH_BANK) != 0) {
        float angle = static_cast<float>(parameters.m_iBankDirection) * parameters.m_fMaxBankAngle;
        // The factor reaches 1 exactly at the maximum curvature, since atan(1) is pi / 4, so the
        // angle does not jump there. Half the maximum gives about 0.59 of the full angle.
        if (curvature < parameters.m_fMaxCurvature)
            angle = angle * (4.0f / kPi) * std::atan(curvature / parameters.m_fMaxCurvature);
        // Multiplying on the left banks the finished frame about the path's tangent, whichever
        // local axis follows it.
        result = AxisRotation(tangent, angle) * result;
    }
    return result;
}

void SaveFrame(KyStream& stream, const KyPathFrameParameters& frame) {
    // The write order is the record's layout and differs from the struct's order; the maximum
    // curvature is not part of it.
    stream.Write(frame.m_usFlags);
    stream.Write(frame.m_iBankDirection);
    stream.Write(frame.m_fMaxBankAngle);
    stream.Write(frame.m_fSmoothing);
    stream.Write(frame.m_usFollowAxis);
}

bool SameArcLengths(const float* a, const float* b, uint32_t count) {
    if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
    // The comparison is by bytes, so 0.0 and -0.0 count as different.
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

}  // namespace KyPathCurve
