// The usual key kinds' segment functions (linear, Bezier and TCB keys of
// floats, points and rotations), inline. The kinds' tables hold them, and a
// caller that found a segment once (the transform interpolator's remembered
// segment) evaluates it through them without a call; one definition serves
// both, so both give the same bits. Any thread.
#pragma once

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "tov/Assert/Assert.h"

namespace kysegments {

using Key = KyAnimationKey;
using Q = tov::Quaternion;

// ---- Floats.
inline void FloatLinear(float u, const Key* k0, const Key* k1, void* result) {
    *static_cast<float*>(result) = KyFloatKey::Lerp(u, static_cast<const KyFloatKey*>(k0)->m_value,
                                                    static_cast<const KyFloatKey*>(k1)->m_value);
}
inline void FloatBezier(float u, const Key* k0, const Key* k1, void* result) {
    const auto* key0 = static_cast<const KyFloatKeyBezier*>(k0);
    const auto* key1 = static_cast<const KyFloatKeyBezier*>(k1);
    *static_cast<float*>(result) =
        KyFloatKey::Hermite(u, key0->m_value, key0->m_outTangent, key1->m_value, key1->m_inTangent);
}
inline void FloatTCB(float u, const Key* k0, const Key* k1, void* result) {
    const auto* key0 = static_cast<const KyFloatKeyTCB*>(k0);
    const auto* key1 = static_cast<const KyFloatKeyTCB*>(k1);
    *static_cast<float*>(result) = KyFloatKey::Hermite(u, key0->m_value, key0->m_outgoingTangent,
                                                       key1->m_value, key1->m_incomingTangent);
}

// ---- Points: the cubic p0 + u·(m + u·(a + u·b)) of the segment after a key.
inline KyPoint3 Cubic(float u, const KyPoint3& p0, const KyPoint3& m, const KyPoint3& a,
                      const KyPoint3& b) {
    return KyAdd(p0, KyAdd(m, KyAdd(a, b * u) * u) * u);
}
inline void Point3Linear(float u, const Key* k0, const Key* k1, void* result) {
    const KyPoint3 p0 = static_cast<const KyPoint3Key*>(k0)->m_value;
    const KyPoint3 p1 = static_cast<const KyPoint3Key*>(k1)->m_value;
    *static_cast<KyPoint3*>(result) = {u * p1.x + (1.0f - u) * p0.x, u * p1.y + (1.0f - u) * p0.y,
                                       u * p1.z + (1.0f - u) * p0.z};
}
inline void Point3Bezier(float u, const Key* k0, const Key*, void* result) {
    const auto& key = *static_cast<const KyPoint3KeyBezier*>(k0);
    *static_cast<KyPoint3*>(result) = Cubic(u, key.m_value, key.m_outTangent, key.m_a, key.m_b);
}
inline void Point3TCB(float u, const Key* k0, const Key*, void* result) {
    const auto& key = *static_cast<const KyPoint3KeyTCB*>(k0);
    *static_cast<KyPoint3*>(result) =
        Cubic(u, key.m_value, key.m_outgoingTangent, key.m_a, key.m_b);
}

// ---- Rotations. A curve passes through its keys exactly: the approximate
// slerp would renormalise the key's own quaternion at u = 0.
inline Q Squad(float u, const Q& p, const Q& q, const Q& a, const Q& b) {
    Q out;
    return Q::Squad(out, u, p, a, b, q);
}
inline void RotationLinear(float u, const Key* k0, const Key* k1, void* result) {
    const Q& q0 = static_cast<const KyRotKey*>(k0)->m_quat;
    *static_cast<Q*>(result) =
        u == 0.0f ? q0 : Q::Slerp(u, q0, static_cast<const KyRotKey*>(k1)->m_quat);
}
inline void RotationBezier(float u, const Key* k0, const Key* k1, void* result) {
    const auto& key0 = *static_cast<const KyRotKeyBezier*>(k0);
    const auto& key1 = *static_cast<const KyRotKeyBezier*>(k1);
    *static_cast<Q*>(result) =
        u == 0.0f ? key0.m_quat
                  : Squad(u, key0.m_quat, key1.m_quat, key0.m_intermediate, key1.m_intermediate);
}
inline void RotationTCB(float u, const Key* k0, const Key* k1, void* result) {
    const auto& key0 = *static_cast<const KyRotKeyTCB*>(k0);
    const auto& key1 = *static_cast<const KyRotKeyTCB*>(k1);
    *static_cast<Q*>(result) =
        u == 0.0f ? key0.m_quat : Squad(u, key0.m_quat, key1.m_quat, key0.m_a, key1.m_b);
}

// ---- A found segment's value at u, for a kind whose table holds an
// interpolate function (the caller checked it when it found the segment):
// what the key search answers there, from the same fallback value. The
// other kinds' call through the table is out of line, so that the usual
// kinds' results stay in registers.
template <typename Value>
[[gnu::noinline]] Value TableSegmentValue(float u, const Key* key0, const Key* key1,
                                          Key::KeyContent content, Key::KeyType type,
                                          Value fallback) {
    Value result = fallback;
    Key::GetInterpolateFunction(content, type)(u, key0, key1, &result);
    return result;
}
template <typename Value, Key::CurveFunction Linear, Key::CurveFunction Bezier,
          Key::CurveFunction TCB>
[[gnu::always_inline]] inline Value SegmentValue(float u, const Key* key0, const Key* key1,
                                                 Key::KeyContent content, Key::KeyType type,
                                                 Value fallback) {
    Value result = fallback;
    switch (type) {
        case Key::KEY_LINEAR:
            Linear(u, key0, key1, &result);
            return result;
        case Key::KEY_BEZIER:
            Bezier(u, key0, key1, &result);
            return result;
        case Key::KEY_TCB:
            TCB(u, key0, key1, &result);
            return result;
        default:
            return TableSegmentValue(u, key0, key1, content, type, fallback);
    }
}
[[gnu::always_inline]] inline float FloatAt(float u, const Key* key0, const Key* key1,
                                            Key::KeyType type) {
    return SegmentValue<float, FloatLinear, FloatBezier, FloatTCB>(u, key0, key1,
                                                                   Key::CONTENT_FLOAT, type, 0.0f);
}
[[gnu::always_inline]] inline KyPoint3 Point3At(float u, const Key* key0, const Key* key1,
                                                Key::KeyType type) {
    return SegmentValue<KyPoint3, Point3Linear, Point3Bezier, Point3TCB>(
        u, key0, key1, Key::CONTENT_POINT3, type, KyPoint3());
}
// Not for Euler records, which are evaluated at the time, not by segment.
[[gnu::always_inline]] inline Q RotationAt(float u, const Key* key0, const Key* key1,
                                           Key::KeyType type) {
    TOV_ASSERT(type != Key::KEY_EULER && "Euler keys have no segments to evaluate at");
    return SegmentValue<Q, RotationLinear, RotationBezier, RotationTCB>(
        u, key0, key1, Key::CONTENT_ROTATION, type, Q{1.0f, 0.0f, 0.0f, 0.0f});
}

}  // namespace kysegments
