// Matrix arithmetic, rotations and the XYZ Euler decomposition.
#include "tov/Math/Matrix3.h"

#include <cmath>
#include <numbers>

#include "tov/Math/FastMath.h"

namespace tov {
namespace {

constexpr float kSnapLimit = 1e-8f;
// Closer than this to ±π/2 the X and Z rotations cannot be told apart.
constexpr float kGimbalLimit = std::numbers::pi_v<float> / 2.0f - 0.001f;

}  // namespace

void Matrix3::MakeIdentity() {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
    }
}

bool Matrix3::operator==(const Matrix3& other) const {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (m[r][c] != other.m[r][c]) return false;
        }
    }
    return true;
}

Matrix3 Matrix3::operator+(const Matrix3& other) const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] + other.m[r][c];
    }
    return out;
}

Matrix3 Matrix3::operator-(const Matrix3& other) const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[r][c] - other.m[r][c];
    }
    return out;
}

Matrix3 Matrix3::operator*(const Matrix3& other) const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] =
                m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
        }
    }
    return out;
}

Point3 Matrix3::operator*(const Point3& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
}

Point3 operator*(const Point3& p, const Matrix3& matrix) {
    const auto& m = matrix.m;
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2]};
}

Matrix3 Matrix3::TransposeTimes(const Matrix3& other) const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] =
                m[0][r] * other.m[0][c] + m[1][r] * other.m[1][c] + m[2][r] * other.m[2][c];
        }
    }
    return out;
}

Matrix3 Matrix3::Transpose() const {
    Matrix3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] = m[c][r];
    }
    return out;
}

void Matrix3::SetCols(const Point3& column0, const Point3& column1, const Point3& column2) {
    const Point3* columns[3] = {&column0, &column1, &column2};
    for (int c = 0; c < 3; ++c) {
        m[0][c] = columns[c]->x;
        m[1][c] = columns[c]->y;
        m[2][c] = columns[c]->z;
    }
}

bool Matrix3::Inverse(Matrix3& out) const {
    Matrix3 adjugate;
    adjugate.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adjugate.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adjugate.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adjugate.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adjugate.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adjugate.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adjugate.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adjugate.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adjugate.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    float determinant =
        m[0][0] * adjugate.m[0][0] + m[0][1] * adjugate.m[1][0] + m[0][2] * adjugate.m[2][0];
    out = adjugate;
    if (std::fabs(determinant) <= 1e-6f) return false;
    float inverse = 1.0f / determinant;
    for (auto& row : out.m) {
        for (float& entry : row) entry *= inverse;
    }
    return true;
}

void Matrix3::MakeXRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    *this = Matrix3{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}

void Matrix3::MakeYRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    *this = Matrix3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}

void Matrix3::MakeZRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    *this = Matrix3{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

void Matrix3::MakeRotation(float angle, const Point3& axis) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    *this = Matrix3{{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                     {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                     {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

void Matrix3::FromEulerAnglesXYZ(float x, float y, float z) {
    Matrix3 rotationX;
    Matrix3 rotationY;
    Matrix3 rotationZ;
    rotationX.MakeXRotation(x);
    rotationY.MakeYRotation(y);
    rotationZ.MakeZRotation(z);
    *this = rotationX * (rotationY * rotationZ);
}

bool Matrix3::ToEulerAnglesXYZ(float& x, float& y, float& z) const {
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    float v = m[0][2];
    float arcSine = v >= 1.0f ? kHalfPi : (v <= -1.0f ? -kHalfPi : std::asin(v));
    y = -arcSine;
    if (y > -kGimbalLimit && y < kGimbalLimit) {
        x = FastAtan2(m[1][2], m[2][2]);
        z = FastAtan2(m[0][1], m[0][0]);
        return true;
    }
    x = y <= -kGimbalLimit ? -FastAtan2(m[1][0], m[1][1]) : FastAtan2(m[1][0], m[1][1]);
    z = 0.0f;
    return false;
}

void Matrix3::TransformPoints(Point3* out, const Point3* in, uint32_t count,
                              const Point3& translation) const {
    for (uint32_t i = 0; i < count; ++i) {
        Point3 moved = *this * in[i];
        moved += translation;
        out[i] = moved;
    }
}

void Matrix3::Snap() {
    for (auto& row : m) {
        for (float& entry : row) {
            if (entry != 0.0f && std::fabs(entry) <= kSnapLimit) entry = 0.0f;
        }
    }
}

}  // namespace tov
