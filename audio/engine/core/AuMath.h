// Decibels, the fast logarithm and the small vector helpers that every
// volume computation of the engine shares.
//
// Thread safety: pure functions; the decibel table is constant.
#pragma once

#include <cstdint>

namespace AuMath {

// Linear gain of a level: 0 at -96.3 dB and below, 1 at 0 dB and above,
// between them a lookup in a table of whole decibels, interpolated.
float DbToLinear(float decibels);
// log10 from the float's mantissa and exponent; decibels are 20 x
// FastLog10(gain). No case for 0: it answers about -38.2.
float FastLog10(float x);
// The engine's random draws (containers, delays, ranges, paths): 0..32767
// from the process's one generator.
constexpr int kRandMax = 32767;
int Rand();

// y0 at and below x0, y1 at and above x1, linear between.
float LinearMap(float x0, float y0, float x1, float y1, float x);
// (d - trunc(d / 360)) x 0.017453292: the turns are taken off one degree each.
float DegreesToRadians(float degrees);

struct Vector3 {
    float x;
    float y;
    float z;
};

float Length(const Vector3& v);
float Dot(const Vector3& a, const Vector3& b);
float DistanceBetween(const Vector3& a, const Vector3& b);
Vector3 Cross(const Vector3& a, const Vector3& b);
// A zero vector stays as it is.
void Normalize(Vector3& v);

// Row-major 3 x 3.
struct Matrix3 {
    float m[3][3];
};
Matrix3 Multiply(const Matrix3& a, const Matrix3& b);

}  // namespace AuMath
