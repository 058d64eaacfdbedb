// Decibels and vectors.
#include "audio/engine/core/AuMath.h"

#include <cmath>
#include <cstring>

#include "tov/Math/Random.h"

namespace {

// Entry k is 10^((k - 97) / 20): whole decibels from -97 to 0.
struct DecibelTable {
    float gains[98];
    DecibelTable() {
        for (int k = 0; k < 98; ++k) gains[k] = static_cast<float>(std::pow(10.0, (k - 97) / 20.0));
    }
};

const DecibelTable& DecibelGains() {
    // Built on first use; the language makes this initialisation safe when several threads arrive
    // together.
    static const DecibelTable table;
    return table;
}

}  // namespace

namespace AuMath {

float DbToLinear(float decibels) {
    // Keeps b above about 0.7, so the index below cannot be negative.
    if (decibels <= -96.3f) return 0.0f;
    if (decibels >= 0.0f) return 1.0f;
    const float b = decibels + 97.0f;
    // Just below 0 dB, b rounds to 97 in float: the last segment is 96..97.
    int k = static_cast<int>(std::lround(b - 0.5f));
    // An index of 97 would make the interpolation read gains[98], past the end. With k at 96, f is
    // 1 and the result is gains[97], which is 1.
    if (k > 96) k = 96;
    // For -6.5 dB, b is 90.5, k is 90 and f is 0.5: halfway between the gains of -7 and -6 dB,
    // about 0.474.
    const float f = b - static_cast<float>(k);
    const float* gains = DecibelGains().gains;
    return (1.0f - f) * gains[k] + f * gains[k + 1];
}

// Splits x into m x 2^exponent with m in [1, 2), so x must be positive. For 10 the exponent is 3
// and m is 1.25, and the result is about 1.0.
float FastLog10(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
    bits = (bits & 0x807FFFFFu) | 0x3F800000u;  // the exponent of 1.0
    float m;
    std::memcpy(&m, &bits, sizeof(m));
    const float a = (m - 1.0f) / (m + 1.0f);
    // The first two terms of the series ln m = 2(a + a^3/3 + ...), plus exponent x ln 2, then
    // scaled from natural to base-10 logarithm.
    return (2.0f * a * (1.0f + a * a * 0.33333334f) + static_cast<float>(exponent) * 0.6931472f) *
           0.4342945f;
}

float LinearMap(float x0, float y0, float x1, float y1, float x) {
    // These two returns also cover x0 equal to x1, so the division never sees a zero width.
    if (x <= x0) return y0;
    if (x >= x1) return y1;
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

float DegreesToRadians(float degrees) {
    return (degrees - std::trunc(degrees / 360.0f)) * 0.017453292f;
}

float Length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float DistanceBetween(const Vector3& a, const Vector3& b) {
    return Length(Vector3{a.x - b.x, a.y - b.y, a.z - b.z});
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void Normalize(Vector3& v) {
    const float length = Length(v);
    // Without this a zero vector would be divided by zero and turn into NaNs.
    if (length == 0.0f) return;
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    // A separate result, so the product may be assigned back to either operand.
    Matrix3 product{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += a.m[row][k] * b.m[k][column];
            product.m[row][column] = sum;
        }
    }
    return product;
}

int Rand() {
    // Stops the build if the generator's range changes, since callers scale by kRandMax.
    static_assert(kRandMax == tov::kRandMax);
    return tov::Rand();
}

}  // namespace AuMath
