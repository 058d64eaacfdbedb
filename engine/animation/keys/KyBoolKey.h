// Bool keys (step) and the bool curve functions.
#pragma once

#include "engine/animation/keys/KyAnimationKey.h"

class KyBoolKey : public KyAnimationKey {
public:
    bool m_bValue = false;

    // As KyFloatKey's, for bools; no keys give false.
    static bool GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                          uint32_t& lastIndex, uint8_t stride);
    static bool GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint8_t stride);
    // The coefficients are floats: a is 1.0 for true, 0.0 for false.
    static bool FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                 float& end, float& a, float& b, float& c, float& d);
};

class KyBoolKeyStep : public KyBoolKey {
public:
    static bool RegisterKeyFunctions();
};

bool KyBoolKeyRegisterNone();
