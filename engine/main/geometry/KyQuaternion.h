// KyQuaternion: the rotation value of older particle data, four floats in
// the order w, x, y, z (also on file).
#pragma once

#include "tov/Math/Quaternion.h"

struct KyQuaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const KyQuaternion&) const = default;
    // Angle (radians) and unit axis; a rotation without axis gives angle 0
    // and the zero axis.
    void ToAngleAxis(float& angle, tov::Point3& axis) const { tov::Quaternion{w, x, y, z}.ToAngleAxis(angle, axis); }
};

// "%s: (w=%g,x=%g,y=%g,z=%g)" in a new buffer of the label's length plus
// 128 characters (the caller frees it with tov::Free).
char* KyGetDebugStringQuaternion(const char* label, const KyQuaternion& rotation);
