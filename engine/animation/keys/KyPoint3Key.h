// Point3 keys (linear, Bezier, TCB, step), the point3 curve functions and
// the curve frames the path interpolator needs.
#pragma once

#include "engine/animation/keys/KyAnimationKey.h"
#include "engine/main/math/KyMath.h"

class KyPoint3Key : public KyAnimationKey {
public:
    KyPoint3 m_value;

    // As KyFloatKey's, for points.
    static KyPoint3 GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                              uint32_t& lastIndex, uint8_t stride);
    static KyPoint3 GenInterpAt(const Position& at, const KyAnimationKey* keys, KeyType type,
                                uint8_t stride);
    static KyPoint3 GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                     uint32_t count, uint8_t stride);
    static bool FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                 float& end, KyPoint3& a, KyPoint3& b, KyPoint3& c, KyPoint3& d);

    // The curve's frame at u between key0 and key1. Where the first
    // derivative vanishes the tangent is zero and the curvature 0; where the
    // curvature is 0 the normal is a fixed perpendicular of the tangent.
    static void CoordinateFrame(float u, const KyAnimationKey* key0, const KyAnimationKey* key1,
                                KeyType type, KyPoint3& tangent, KyPoint3& normal,
                                KyPoint3& binormal, float& curvature);
    // |d1 × d2| / |d1|², 0 where d1 is (nearly) zero.
    static float Curvature(const KyPoint3& d1, const KyPoint3& d2);
};

class KyPoint3KeyLinear : public KyPoint3Key {
public:
    static bool RegisterKeyFunctions();
};

class KyPoint3KeyBezier : public KyPoint3Key {
public:
    KyPoint3 m_inTangent;
    KyPoint3 m_outTangent;
    KyPoint3 m_a;  // derived cubic coefficients of the segment after the key
    KyPoint3 m_b;
    static bool RegisterKeyFunctions();
};

class KyPoint3KeyTCB : public KyPoint3Key {
public:
    float m_tension = 0.0f;
    float m_continuity = 0.0f;
    float m_bias = 0.0f;
    KyPoint3 m_incomingTangent;  // derived
    KyPoint3 m_outgoingTangent;  // derived
    KyPoint3 m_a;                // derived
    KyPoint3 m_b;                // derived
    static bool RegisterKeyFunctions();
};

class KyPoint3KeyStep : public KyPoint3Key {
public:
    static bool RegisterKeyFunctions();
};

bool KyPoint3KeyRegisterNone();
