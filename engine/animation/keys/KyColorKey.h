// Colour keys (linear, step) and the colour curve functions.
#pragma once

#include "engine/animation/keys/KyAnimationKey.h"
#include "engine/main/math/KyMath.h"

// Linear and step keys share this layout, and ValueOf reads either through this type.
class KyColorKey : public KyAnimationKey {
public:
    KyColorA m_color;

    // As KyFloatKey's, for colours; no keys give (0, 0, 0, 1).
    static KyColorA GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                              uint32_t& lastIndex, uint8_t stride);
    // Takes no remembered index, which suits a single query such as sampling the colour for an
    // inserted key.
    static KyColorA GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                     uint32_t count, uint8_t stride);
    static bool FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                 float& end, KyColorA& a, KyColorA& b, KyColorA& c, KyColorA& d);
};

// Adds no fields; the class only selects the registered functions. The record size must fit the
// 8-bit stride.
class KyColorKeyLinear : public KyColorKey {
public:
    static bool RegisterKeyFunctions();
};

class KyColorKeyStep : public KyColorKey {
public:
    static bool RegisterKeyFunctions();
};

// Returns true only for the call that fills the row.
bool KyColorKeyRegisterNone();
