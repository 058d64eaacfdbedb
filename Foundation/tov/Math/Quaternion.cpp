// Quaternion arithmetic, logarithm and exponent, and the approximate slerp.
#include "tov/Math/Quaternion.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace tov {
namespace {

// Converts rotations between quaternion, matrix and angle-axis form, and blends between them. Log
// and Exp pass between a unit quaternion and its axis scaled by half the angle; Intermediate
// builds a spline control point from that pair. Slerp and Squad share one approximate blend that
// ends in FastNormalize. The conversions expect unit length and do not check it.
constexpr float kQuaternionSnapLimit = 1e-8f;
// Below this sine the series x / sin x is taken as 1.
constexpr float kSmallSine = 0.001f;

// The approximate slerp, inlined into both callers: the squad's three
// slerps called out of line sent each answer back through the stack, and
// its first two could not share the work that depends on t alone.
[[gnu::always_inline]] inline Quaternion ApproximateSlerp(float t, const Quaternion& p,
                                                          const Quaternion& q) {
    float d = p.Dot(q);
    float factor = 1.0f - 0.8227969f * d;
    float k = 0.5854922f * factor * factor;
    // The bracket factors into (2u − 1)(u − 1), so the weights 0, 0.5 and 1 stay where they are. k
    // grows as the inputs move apart, from about 0.018 at d = 1 to 0.585 at d = 0. With d = 0, t =
    // 0.25 becomes about 0.305, and the mirrored upper half turns 0.75 into 0.695.
    auto correct = [k](float u) { return u * (1.0f + k * (2.0f * u * u - 3.0f * u + 1.0f)); };
    float corrected = t <= 0.5f ? correct(t) : 1.0f - correct(1.0f - t);
    Quaternion result = p + (q - p) * corrected;
    result.FastNormalize();
    return result;
}

// Rounding can push w of a unit quaternion slightly past ±1, where acos would give NaN; such
// values take the end angles instead.
float ClampedArcCosine(float w) {
    if (w <= -1.0f) return std::numbers::pi_v<float>;
    if (w >= 1.0f) return 0.0f;
    return std::acos(w);
}

}  // namespace

Point3 Quaternion::Rotate(const Point3& point) const {
    Quaternion rotated = *this * Quaternion{0.0f, point.x, point.y, point.z} * Conjugate();
    return {rotated.x, rotated.y, rotated.z};
}

Quaternion Quaternion::Log() const {
    float angle = ClampedArcCosine(w);
    float sine = std::sin(angle);
    // For a unit quaternion the vector part has length sin(angle), so this factor stretches it to
    // length angle; the identity avoids 0 / 0.
    float k = std::fabs(sine) < kSmallSine ? 1.0f : angle / sine;
    return {0.0f, k * x, k * y, k * z};
}

Quaternion Quaternion::Exp() const {
    float angle = std::sqrt(x * x + y * y + z * z);
    float sine = std::sin(angle);
    float k = std::fabs(sine) < kSmallSine ? 1.0f : sine / angle;
    return {std::cos(angle), k * x, k * y, k * z};
}

Quaternion Quaternion::Intermediate(const Quaternion& previous, const Quaternion& current,
                                    const Quaternion& next) {
    // The conjugate is the inverse only at unit length. Both neighbours are expressed relative to
    // current, so when they lie symmetrically around it their logarithms cancel and the result is
    // current itself.
    Quaternion inverse = current.Conjugate();
    Quaternion sum = (inverse * next).Log() + (inverse * previous).Log();
    return current * (sum * -0.25f).Exp();
}

void Quaternion::ToAngleAxis(float& angle, Point3& axis) const {
    float length = std::sqrt(x * x + y * y + z * z);
    if (length < 0.001f) {
        angle = 0.0f;
        axis = Point3{};
        return;
    }
    // w is the cosine of half the angle, hence the doubling: w = 0 gives a half turn.
    angle = 2.0f * ClampedArcCosine(w);
    axis = Point3{x / length, y / length, z / length};
}

Matrix3 Quaternion::ToRotation() const {
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float xy = x * y;
    const float xz = x * z;
    const float yz = y * z;
    const float wx = w * x;
    const float wy = w * y;
    const float wz = w * z;
    return Matrix3{{{1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy)},
                    {2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx)},
                    {2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy)}}};
}

void Quaternion::FromRotation(const Matrix3& matrix) {
    const auto& m = matrix.m;
    float trace = m[0][0] + m[1][1] + m[2][2];
    // For a rotation, trace + 1 is 4w², so a positive trace keeps root above 1 and the division
    // accurate. Otherwise the largest diagonal entry selects the component to divide by. A half
    // turn about x has the diagonal (1, −1, −1): i = 0 and root = 2, giving x = 1 and w = 0.
    if (trace > 0.0f) {
        float root = std::sqrt(trace + 1.0f);
        w = root / 2.0f;
        float s = 0.5f / root;
        x = (m[2][1] - m[1][2]) * s;
        y = (m[0][2] - m[2][0]) * s;
        z = (m[1][0] - m[0][1]) * s;
        return;
    }
    static constexpr int kNext[3] = {1, 2, 0};
    int i = m[1][1] > m[0][0] ? 1 : 0;
    if (m[2][2] > m[i][i]) i = 2;
    int j = kNext[i];
    int k = kNext[j];
    float root = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    float* components[3] = {&x, &y, &z};
    *components[i] = root / 2.0f;
    float s = 0.5f / root;
    w = (m[k][j] - m[j][k]) * s;
    *components[j] = (m[j][i] + m[i][j]) * s;
    *components[k] = (m[k][i] + m[i][k]) * s;
}

void Quaternion::Normalize() {
    float inverse = 1.0f / std::sqrt(Dot(*this));
    *this = *this * inverse;
}

void Quaternion::Snap() {
    for (float* component : {&w, &x, &y, &z}) {
        if (*component != 0.0f && std::fabs(*component) <= kQuaternionSnapLimit) *component = 0.0f;
    }
}

Quaternion Quaternion::Slerp(float t, const Quaternion& p, const Quaternion& q) {
    return ApproximateSlerp(t, p, q);
}

Quaternion& Quaternion::Squad(Quaternion& out, float t, const Quaternion& p, const Quaternion& a,
                              const Quaternion& b, const Quaternion& q) {
    // The outer weight is 0 at both ends and peaks at 0.5 for t = 0.5, so a and b bend the path
    // only in between. out is written last and may be one of the inputs.
    out = ApproximateSlerp(2.0f * t * (1.0f - t), ApproximateSlerp(t, p, q),
                           ApproximateSlerp(t, a, b));
    return out;
}

}  // namespace tov
