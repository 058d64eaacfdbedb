// Float keys (linear, Bezier, TCB, step) and the float curve functions.
#pragma once

#include "engine/animation/keys/KyAnimationKey.h"

class KyFloatKey : public KyAnimationKey {
public:
    float m_value = 0.0f;

    static float Lerp(float u, float y0, float y1) { return (1.0f - u) * y0 + u * y1; }
    // p0 + u·(m0 + u·(A + u·B)) with A = 3(p1 − p0) − (m1 + 2·m0) and
    // B = m0 + m1 − 2(p1 − p0).
    static float Hermite(float u, float p0, float m0, float p1, float m1);

    // The value at `time` from the remembered index `lastIndex` (kept for the
    // next call, so forward playback costs constant time). Past the last key
    // the last value holds, before the first the first. count ≥ 1.
    static float GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                           uint32_t& lastIndex, uint8_t stride);
    // The value at a position FindPosition found in this array (for callers
    // that search once for several arrays keyed at the same times).
    static float GenInterpAt(const Position& at, const KyAnimationKey* keys, KeyType type,
                             uint8_t stride);
    // Any time, any count (0 when there are no keys).
    static float GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                  uint32_t count, uint8_t stride);
    // The segment holding `time` as value(u) = a + u·(b + u·(c + u·d)) over
    // [start, end]. One key: constant over [0, FLT_MAX]. Past the last key
    // (at it, for step keys): the last value with start = end = the last
    // time; before the first key the first value with start =
    // end = its time. False for an empty array.
    static bool FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                 float& end, float& a, float& b, float& c, float& d);
};

class KyFloatKeyLinear : public KyFloatKey {
public:
    static bool RegisterKeyFunctions();
};

class KyFloatKeyBezier : public KyFloatKey {
public:
    float m_inTangent = 0.0f;   // slope over the segment before, times its length
    float m_outTangent = 0.0f;  // slope over the segment after, times its length
    static bool RegisterKeyFunctions();
};

class KyFloatKeyTCB : public KyFloatKey {
public:
    float m_tension = 0.0f;
    float m_continuity = 0.0f;
    float m_bias = 0.0f;
    float m_incomingTangent = 0.0f;  // derived (FillDerived), never stored
    float m_outgoingTangent = 0.0f;  // derived
    static bool RegisterKeyFunctions();
};

class KyFloatKeyStep : public KyFloatKey {
public:
    static bool RegisterKeyFunctions();
};

// The abstract record; registered so that its absent entries read as such.
bool KyFloatKeyRegisterNone();
