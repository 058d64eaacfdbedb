// Rotation keys (linear, Bezier, TCB, step, Euler) and the rotation curve
// functions. A rotation array of key type KEY_EULER holds one
// KyRotKeyEuler: three float curves of angles about x, y and z.
#pragma once

#include "engine/animation/keys/KyAnimationKey.h"
#include "tov/Math/Quaternion.h"

class KyRotKey : public KyAnimationKey {
public:
    tov::Quaternion m_quat{0.0f, 0.0f, 0.0f, 0.0f};  // created zeroed

    // As KyFloatKey's, for rotations; no keys give the identity. An Euler
    // array is evaluated at the absolute time (each axis held at its ends).
    static tov::Quaternion GenInterp(float time, const KyAnimationKey* keys, KeyType type,
                                     uint32_t count, uint32_t& lastIndex, uint8_t stride);
    // Not for Euler arrays, which are evaluated at the time, not by segment.
    static tov::Quaternion GenInterpAt(const Position& at, const KyAnimationKey* keys, KeyType type,
                                       uint8_t stride);
    static tov::Quaternion GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                            uint32_t count, uint8_t stride);
    // a, b, c, d are the squad's p, q and its two controls. False for an
    // empty array and for Euler keys, which have no segments.
    static bool FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                 float& end, tov::Quaternion& a, tov::Quaternion& b,
                                 tov::Quaternion& c, tov::Quaternion& d);
    // Neighbours made sign-continuous (dot ≥ 0), then every w clamped into
    // [−1, 1].
    static void MakeSignsContinuous(KyAnimationKey* keys, uint32_t count, uint8_t stride);
};

class KyRotKeyLinear : public KyRotKey {
public:
    static bool RegisterKeyFunctions();
};

class KyRotKeyBezier : public KyRotKey {
public:
    tov::Quaternion m_intermediate{0.0f, 0.0f, 0.0f, 0.0f};  // derived
    static bool RegisterKeyFunctions();
};

class KyRotKeyTCB : public KyRotKey {
public:
    float m_tension = 0.0f;
    float m_continuity = 0.0f;
    float m_bias = 0.0f;
    tov::Quaternion m_a{0.0f, 0.0f, 0.0f, 0.0f};  // derived outgoing control
    tov::Quaternion m_b{0.0f, 0.0f, 0.0f, 0.0f};  // derived incoming control
    static bool RegisterKeyFunctions();
};

class KyRotKeyStep : public KyRotKey {
public:
    static bool RegisterKeyFunctions();
};

class KyFloatKey;

class KyRotKeyEuler : public KyAnimationKey {
public:
    static constexpr uint32_t kAxes = 3;

    // Per axis x, y, z: an axis with count 0 has no array and gives angle 0.
    uint32_t m_numKeys[kAxes] = {0, 0, 0};
    uint32_t m_keyType[kAxes] = {0, 0, 0};                    // a float KeyType
    uint8_t m_keySize[kAxes] = {0, 0, 0};                     // the float stride, 0 without keys
    KyFloatKey* m_keys[kAxes] = {nullptr, nullptr, nullptr};  // owned
    // The axes' remembered search indices; evaluation moves them.
    mutable uint32_t m_lastIndex[kAxes] = {0, 0, 0};

    KyRotKeyEuler() = default;
    // Takes the arrays: strides from the table, last indices 0; an axis of
    // count 0 keeps no array and no type.
    KyRotKeyEuler(const uint32_t numKeys[kAxes], const KeyType keyTypes[kAxes],
                  KyFloatKey* keys[kAxes]);
    void Initialize(const uint32_t numKeys[kAxes], const KeyType keyTypes[kAxes],
                    KyFloatKey* keys[kAxes]);
    // Frees the axis arrays; the record then has no axes.
    void ReleaseAxes();
    // The rotation at the absolute time.
    tov::Quaternion Evaluate(float time) const;
    // The quaternion of the angles about x, then y, then z (half-angle form).
    static tov::Quaternion FromAngles(float x, float y, float z);

    static bool RegisterKeyFunctions();
};

bool KyRotKeyRegisterNone();
