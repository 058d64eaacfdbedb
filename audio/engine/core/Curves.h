// Curves, interpolation shapes and the lookup tables behind every non-linear
// mapping of the engine. The tables are built once at start-up and read by
// every thread without a lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

enum AuCurveInterpolation : uint32_t {
    AuCurveInterpolation_Log3 = 0,       // 1 - (1 - t)^3
    AuCurveInterpolation_Sine = 1,       // sin(t pi/2)
    AuCurveInterpolation_Log1 = 2,       // 1 - (1 - t)^1.41
    AuCurveInterpolation_InvSCurve = 3,  // sin(pi t)/2, then 1 - sin(pi t)/2
    AuCurveInterpolation_Linear = 4,
    AuCurveInterpolation_SCurve = 5,     // (1 - cos(pi t))/2
    AuCurveInterpolation_Exp1 = 6,       // t^1.41
    AuCurveInterpolation_SineRecip = 7,  // 1 - cos(t pi/2)
    AuCurveInterpolation_Exp3 = 8,       // t^3
    AuCurveInterpolation_Constant = 9,
};

// Scaling of a curve's result.
enum AuCurveScaling : uint32_t {
    AuCurveScaling_None = 0,
    AuCurveScaling_dB = 2,       // dB scaling table, clamped
    AuCurveScaling_Log = 3,      // frequency scaling table, clamped
    AuCurveScaling_dBToLin = 4,  // dB scaling table, plain lookup
};

// 12 bytes, as in sound banks: the segment from this point to the next
// follows `shape`. In switch curves y holds a switch id (read as u32).
struct AuCurvePoint {
    float x;
    float y;
    AuCurveInterpolation shape;
};
static_assert(sizeof(AuCurvePoint) == 12);

struct AuCurve {
    const AuCurvePoint* points = nullptr;  // increasing x
    uint32_t count = 0;
    uint32_t scaling = AuCurveScaling_None;

    float Evaluate(float x) const;
    uint32_t EvaluateSwitch(float x) const;
};

// f sampled at `count` points over [minimum, maximum].
struct AuLookupTable {
    float* samples = nullptr;
    uint32_t count = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float scale = 0.0f;  // (count - 1) / (maximum - minimum)

    // Interpolated; inputs outside the range take the end samples.
    float Lookup(float x) const;
    float LookupClamped(float x) const;
};

namespace AuCurves {

// Start-up flags: which of the three shape tables to build.
constexpr uint32_t kBuildPower141 = 1;
constexpr uint32_t kBuildSine = 2;
constexpr uint32_t kBuildCube = 4;
constexpr uint32_t kDefaultSampleCount = 333;

// Builds the seven tables in the default pool; AU_Fail when one cannot be
// allocated (those built stay until FreeTables).
AURESULT BuildTables(uint32_t flags = 0xFF, uint32_t shapeSamples = kDefaultSampleCount,
                     uint32_t samples = kDefaultSampleCount);
void FreeTables();
bool TablesBuilt();

// The shape function for t in [0, 1) between a and b.
float Interpolate(float t, float a, float b, AuCurveInterpolation shape);
// 20 log10(x), -96.3 for x <= 0.
float GainToDecibels(float x);
float InterpolateDecibels(float t, float a, float b, AuCurveInterpolation shape);

// The dB to gain table, clamped.
float DecibelsToGain(float dB);

}  // namespace AuCurves
