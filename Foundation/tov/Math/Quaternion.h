// Rotations as quaternions, with an approximate slerp that needs no trigonometry.
#pragma once

#include "tov/Math/Matrix3.h"
#include "tov/Math/Point3.h"

namespace tov {

// The identity rotation by default.
struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quaternion operator+(const Quaternion& other) const;
    Quaternion operator-(const Quaternion& other) const;
    Quaternion operator-() const;
    Quaternion operator*(float scale) const;
    // Hamilton product.
    Quaternion operator*(const Quaternion& other) const;
    bool operator==(const Quaternion&) const = default;

    float Dot(const Quaternion& other) const;
    Quaternion Conjugate() const;
    // The vector part of q·(0, v)·q*.
    Point3 Rotate(const Point3& point) const;
    Quaternion Log() const;
    // Of a pure quaternion.
    Quaternion Exp() const;
    // The inner control point at q between previous and next, for spline
    // interpolation.
    static Quaternion Intermediate(const Quaternion& previous, const Quaternion& current,
                                   const Quaternion& next);
    // Angle in radians; a rotation below 0.001 gives angle 0 and axis (0, 0, 0).
    void ToAngleAxis(float& angle, Point3& axis) const;
    // From a rotation matrix.
    void FromRotation(const Matrix3& matrix);
    // The rotation matrix of a unit quaternion, the one FromRotation reads.
    Matrix3 ToRotation() const;
    void Normalize();
    // A few multiply-adds instead of a square root; exact enough near unit length.
    void FastNormalize();
    // Components with 0 < |v| ≤ 1e-8 become 0.
    void Snap();

    // p at t = 0 to q at t = 1, approximately along the great arc (no sign
    // change for a negative dot product), fast-normalised.
    static Quaternion Slerp(float t, const Quaternion& p, const Quaternion& q);
    // Spherical cubic interpolation; answers out.
    static Quaternion& Squad(Quaternion& out, float t, const Quaternion& p, const Quaternion& a,
                             const Quaternion& b, const Quaternion& q);
};

}  // namespace tov
