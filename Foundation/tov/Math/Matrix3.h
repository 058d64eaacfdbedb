// A 3x3 matrix of 32-bit floats, row-major; rotations act on column vectors.
#pragma once

#include <cstdint>

#include "tov/Math/Point3.h"

namespace tov {

struct Matrix3 {
    // m[row][column]; all zero by default.
    float m[3][3] = {};

    void MakeIdentity();
    bool operator==(const Matrix3& other) const;
    Matrix3 operator+(const Matrix3& other) const;
    Matrix3 operator-(const Matrix3& other) const;
    Matrix3 operator*(const Matrix3& other) const;
    // Column vector: out[r] = Σ m[r][c]·p[c].
    Point3 operator*(const Point3& point) const;
    // Mᵀ·other
    Matrix3 TransposeTimes(const Matrix3& other) const;
    Matrix3 Transpose() const;
    void SetCols(const Point3& column0, const Point3& column1, const Point3& column2);
    // The adjugate divided by the determinant. When |det| ≤ 1e-6 the answer is
    // false and out holds the adjugate unscaled.
    bool Inverse(Matrix3& out) const;
    // Rotations by an angle in radians.
    void MakeXRotation(float angle);
    void MakeYRotation(float angle);
    void MakeZRotation(float angle);
    // The rotation by the angle (radians) about a unit axis, turning column
    // vectors counter-clockwise seen from the axis tip: cos·I + sin·[a]× +
    // (1 − cos)·a·aᵀ. Quaternion::FromRotation gives back that rotation.
    void MakeRotation(float angle, const Point3& axis);
    // X(x) · Y(y) · Z(z)
    void FromEulerAnglesXYZ(float x, float y, float z);
    // The angles FromEulerAnglesXYZ was given; false when the decomposition is
    // not unique (y at ±π/2), z then being 0.
    bool ToEulerAnglesXYZ(float& x, float& y, float& z) const;
    // out[i] = M·in[i] + translation
    void TransformPoints(Point3* out, const Point3* in, uint32_t count,
                         const Point3& translation) const;
    // Entries with 0 < |v| ≤ 1e-8 become 0.
    void Snap();
};

// Row vector: out[c] = Σ p[r]·m[r][c].
Point3 operator*(const Point3& point, const Matrix3& matrix);

}  // namespace tov
