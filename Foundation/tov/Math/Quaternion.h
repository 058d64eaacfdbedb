// Rotations as quaternions, with an approximate slerp that needs no trigonometry.
#pragma once

#include "tov/Math/Matrix3.h"
#include "tov/Math/Point3.h"

namespace tov {

namespace quaternion_detail {

constexpr double ConstexprSqrt(double value) {
    double root = value;
    for (int i = 0; i < 64; ++i) root = 0.5 * (root + value / root);
    return root;
}

// The fast normalisation is a first-order expansion of 1/sqrt(n) around
// kExpansionPoint, refined for lengths further from 1.
constexpr double kExpansionPoint = 0.959066;
constexpr float kExpansionA = static_cast<float>(1.000311 / ConstexprSqrt(kExpansionPoint));
constexpr float kExpansionB =
    static_cast<float>(-0.5 * 1.000311 / (ConstexprSqrt(kExpansionPoint) * kExpansionPoint));

}  // namespace quaternion_detail

// The identity rotation by default. The small arithmetic is defined here so
// that per-channel loops (pose blends, B-spline sums) inline it.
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

inline Quaternion Quaternion::operator+(const Quaternion& o) const {
    return {w + o.w, x + o.x, y + o.y, z + o.z};
}

inline Quaternion Quaternion::operator-(const Quaternion& o) const {
    return {w - o.w, x - o.x, y - o.y, z - o.z};
}

inline Quaternion Quaternion::operator-() const {
    return {-w, -x, -y, -z};
}

inline Quaternion Quaternion::operator*(float scale) const {
    return {w * scale, x * scale, y * scale, z * scale};
}

inline Quaternion Quaternion::operator*(const Quaternion& p) const {
    return {w * p.w - x * p.x - y * p.y - z * p.z, w * p.x + x * p.w + y * p.z - z * p.y,
            w * p.y + y * p.w + z * p.x - x * p.z, w * p.z + z * p.w + x * p.y - y * p.x};
}

inline float Quaternion::Dot(const Quaternion& o) const {
    return w * o.w + x * o.x + y * o.y + z * o.z;
}

inline Quaternion Quaternion::Conjugate() const {
    return {w, -x, -y, -z};
}

inline void Quaternion::FastNormalize() {
    using namespace quaternion_detail;
    constexpr float kPoint = static_cast<float>(kExpansionPoint);
    float n = Dot(*this);
    float s = kExpansionA + kExpansionB * (n - kPoint);
    if (n <= 0.915212f) {
        s = s * (kExpansionA + kExpansionB * (n * s * s - kPoint));
        if (n <= 0.6521197f) s = s * (kExpansionA + kExpansionB * (n * s * s - kPoint));
    }
    *this = *this * s;
}

}  // namespace tov
