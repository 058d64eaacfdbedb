// Curve evaluation and the seven lookup tables. Everything after start-up is
// a table lookup with linear interpolation.
#include "audio/engine/core/Curves.h"

#include <cmath>
#include <cstring>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

// Samples seven functions into g_tables and evaluates fades, level conversions and curves from
// them. BuildTables must fill the tables before a call reads them, and FreeTables empties them; no
// lock guards either, so neither may overlap with lookups. AuCurve::Evaluate finds the segment
// around x, shapes the position within it and passes the result through ApplyScaling.
// EvaluateSwitch takes the same path for ids held in the bits of y.
constexpr float kSilenceDb = -96.3f;

// The values index g_tables, so kNumTables must stay last.
enum TableId : uint32_t {
    kTablePower141,
    kTableSine,
    kTableCube,
    kTableDbToGain,
    kTableDecadeLog,
    kTableDbScaling,
    kTableFrequencyScaling,
    kNumTables,
};

AuLookupTable g_tables[kNumTables];

using SampleFunction = double (*)(double);

double Power141(double x) {
    return std::pow(x, 1.41);
}
// Equals 1 - cos(x pi/2): 0 at 0, about 0.293 at 0.5, 1 at 1. Interpolate mirrors this slow start
// to get the fast-starting sine.
double Sine(double x) {
    return 1.0 - std::sin((1.0 - x) * 1.5707963705062866);
}
double Cube(double x) {
    return x * x * x;
}
double DbToGain(double x) {
    return std::pow(10.0, x * 0.05);
}
// Sampled over the single decade 1..10, giving 0..20 dB; GainToDecibels first brings its argument
// into that range.
double DecadeLog(double x) {
    return 20.0 * std::log10(x);
}
// Symmetric about 0: 48.15 gives about 6.02 and -48.15 about -6.02. The end tests come before the
// logarithms, whose argument would reach 0 at 96.3.
double DbScaling(double x) {
    if (x == 0.0) return 0.0;
    if (x >= 96.3) return static_cast<double>(96.3f);
    if (x <= -96.3) return static_cast<double>(-96.3f);
    if (x < 0.0) return 20.0 * std::log10((x + 96.3) / 96.3);
    return -20.0 * std::log10((96.3 - x) / 96.3);
}
// Maps 20..20000 onto itself exponentially: three decades spread over 19980, starting at
// log10(20). The middle, 10010, gives about 632.
double FrequencyScaling(double x) {
    if (x >= 20000.0) return 20000.0;
    if (x <= 20.0) return 20.0;
    return std::pow(10.0, (x - 20.0) * 0.00015015015015015014 + 1.3010299956639813);
}

// Writes the table's fields only after the allocation succeeds, so null samples keep meaning "not
// built".
bool BuildTable(AuLookupTable& table, SampleFunction function, uint32_t count, double minimum,
                double maximum) {
    // A single sample would make the divisor count - 1 zero.
    if (count < 2) return false;
    auto* samples =
        static_cast<float*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(float) * count));
    if (samples == nullptr) return false;
    double step = (maximum - minimum) / static_cast<double>(count - 1);
    for (uint32_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(function(minimum + static_cast<double>(i) * step));
    }
    table.samples = samples;
    table.count = count;
    table.minimum = static_cast<float>(minimum);
    table.maximum = static_cast<float>(maximum);
    table.scale = static_cast<float>(static_cast<double>(count - 1) / (maximum - minimum));
    return true;
}

// Plain lookups of the three shape tables.
float PowerShape(float x) {
    return g_tables[kTablePower141].Lookup(x);
}
float SineShape(float x) {
    return g_tables[kTableSine].Lookup(x);
}
float CubeShape(float x) {
    return g_tables[kTableCube].Lookup(x);
}

}  // namespace

float AuLookupTable::Lookup(float x) const {
    float position = (x - minimum) * scale;
    // Outside the range there is no sample to interpolate; the ends stand in.
    if (!(position > 0.0f)) return samples[0];
    // Compared as a float first: a bank's curve can ask far past any index.
    if (position >= static_cast<float>(count - 1)) return samples[count - 1];
    auto index = static_cast<uint32_t>(position);
    // Keeps index + 1 inside the array for the blend below.
    if (index >= count - 1) return samples[count - 1];
    float fraction = position - static_cast<float>(index);
    return samples[index] + fraction * (samples[index + 1] - samples[index]);
}

// Compares x itself with the ends, so rounding in the scaled position plays no part there. NaN
// passes both tests and is settled by Lookup.
float AuLookupTable::LookupClamped(float x) const {
    if (x >= maximum) return samples[count - 1];
    if (x <= minimum) return samples[0];
    return Lookup(x);
}

namespace AuCurves {

AURESULT BuildTables(uint32_t flags, uint32_t shapeSamples, uint32_t samples) {
    struct Recipe {
        TableId id;
        SampleFunction function;
        double minimum;
        double maximum;
        uint32_t onlyWithFlag;  // 0: always built
    };
    static const Recipe kRecipes[] = {
        {kTablePower141, Power141, 0.0, 1.0, kBuildPower141},
        {kTableSine, Sine, 0.0, 1.0, kBuildSine},
        {kTableCube, Cube, 0.0, 1.0, kBuildCube},
        {kTableDbToGain, DbToGain, -96.3, 96.3, 0},
        {kTableDecadeLog, DecadeLog, 1.0, 10.0, 0},
        {kTableDbScaling, DbScaling, -96.3, 96.3, 0},
        {kTableFrequencyScaling, FrequencyScaling, 20.0, 20000.0, 0},
    };
    for (const Recipe& recipe : kRecipes) {
        if (recipe.onlyWithFlag != 0 && (flags & recipe.onlyWithFlag) == 0) continue;
        // Tables already built are kept, whatever their sample count, so a call after a failure
        // only adds what is lacking.
        if (g_tables[recipe.id].samples != nullptr) continue;
        uint32_t count = recipe.onlyWithFlag != 0 ? shapeSamples : samples;
        if (!BuildTable(g_tables[recipe.id], recipe.function, count, recipe.minimum,
                        recipe.maximum)) {
            return AU_Fail;
        }
    }
    return AU_Success;
}

// Resetting each entry to its defaults makes a second call harmless and lets BuildTables start
// afresh.
void FreeTables() {
    for (AuLookupTable& table : g_tables) {
        if (table.samples != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, table.samples);
        table = AuLookupTable{};
    }
}

// Also false when the flags left out a shape table.
bool TablesBuilt() {
    for (const AuLookupTable& table : g_tables) {
        if (table.samples == nullptr) return false;
    }
    return true;
}

// The shape tables hold slow-starting curves; 1 - f(1 - t) turns one into its fast-starting
// mirror. For Sine at t = 0.5 that is 1 - 0.293 = 0.707 of the range. Linear and Constant need no
// table.
float Interpolate(float t, float a, float b, AuCurveInterpolation shape) {
    float range = b - a;
    switch (shape) {
        case AuCurveInterpolation_Log3:
            return a + (1.0f - CubeShape(1.0f - t)) * range;
        case AuCurveInterpolation_Sine:
            return a + (1.0f - SineShape(1.0f - t)) * range;
        case AuCurveInterpolation_Log1:
            return a + (1.0f - PowerShape(1.0f - t)) * range;
        case AuCurveInterpolation_InvSCurve:
            // Each half runs over a full table, and both meet at 0.5 of the range. At t = 0.25
            // this half gives about 0.354.
            if (t < 0.5f) return a + (1.0f - SineShape(1.0f - 2.0f * t)) * 0.5f * range;
            return a + (SineShape(2.0f * t - 1.0f) * 0.5f + 0.5f) * range;
        case AuCurveInterpolation_Linear:
            return a + t * range;
        case AuCurveInterpolation_SCurve:
            // At t = 0.25 the table is read at 0.5, giving 0.293 * 0.5, about 0.146 of the range.
            if (t < 0.5f) return a + SineShape(2.0f * t) * 0.5f * range;
            return a + ((1.0f - SineShape(1.0f - (2.0f * t - 1.0f))) * 0.5f + 0.5f) * range;
        case AuCurveInterpolation_Exp1:
            return a + PowerShape(t) * range;
        case AuCurveInterpolation_SineRecip:
            return a + SineShape(t) * range;
        case AuCurveInterpolation_Exp3:
            return a + CubeShape(t) * range;
        case AuCurveInterpolation_Constant:
        default:
            return a;
    }
}

float GainToDecibels(float x) {
    if (x <= 0.0f) return kSilenceDb;
    float offset = 0.0f;
    // Each factor of ten moved out of x is worth 20 dB: 50 becomes 5 with offset 20, so the result
    // is about 33.98.
    while (x > 10.0f) {
        x *= 0.1f;
        offset += 20.0f;
    }
    while (x < 1.0f) {
        x *= 10.0f;
        offset -= 20.0f;
    }
    return offset + g_tables[kTableDecadeLog].Lookup(x);
}

// a and b are linear gains; only the blended gain is converted. Halfway from 0 to 1 with the
// linear shape gives about -6.02 dB.
float InterpolateDecibels(float t, float a, float b, AuCurveInterpolation shape) {
    return GainToDecibels(Interpolate(t, a, b, shape));
}

// The clamp means even -200 dB gives the gain of -96.3 dB, about 0.000015, rather than 0.
float DecibelsToGain(float dB) {
    return g_tables[kTableDbToGain].LookupClamped(dB);
}

}  // namespace AuCurves

namespace {

float ApplyScaling(uint32_t scaling, float value) {
    switch (scaling) {
        case AuCurveScaling_dB:
            return g_tables[kTableDbScaling].LookupClamped(value);
        case AuCurveScaling_Log:
            return g_tables[kTableFrequencyScaling].LookupClamped(value);
        case AuCurveScaling_dBToLin:
            return g_tables[kTableDbScaling].Lookup(value);
        default:
            return value;
    }
}

// Walks the points; `yOf` reads a point's y as the variant needs it.
template <typename ReadY>
float EvaluatePoints(const AuCurvePoint* points, uint32_t count, float x, ReadY yOf) {
    // Callers must rule out a count of 0, since the last point is read unconditionally at the end.
    if (count == 1) return yOf(points[0]);
    for (uint32_t i = 0; i < count; ++i) {
        // Answers x before the first point and x exactly on a point. Where two points share an x,
        // the earlier one wins at that x and the later one starts the next segment.
        if (x <= points[i].x) return yOf(points[i]);
        // Both comparisons are strict by now, so the divisor is above 0 and t lies between the
        // points, even with duplicate x values.
        if (i + 1 < count && x < points[i + 1].x) {
            float y0 = yOf(points[i]);
            float y1 = yOf(points[i + 1]);
            float t = (x - points[i].x) / (points[i + 1].x - points[i].x);
            switch (points[i].shape) {
                case AuCurveInterpolation_Linear:
                    return y0 + t * (y1 - y0);
                case AuCurveInterpolation_Constant:
                    return y0;
                default:
                    return AuCurves::Interpolate(t, y0, y1, points[i].shape);
            }
        }
    }
    // Reached past the last point, and for a NaN x, which fails every comparison.
    return yOf(points[count - 1]);
}

}  // namespace

// An empty curve is the identity: x comes back without scaling.
float AuCurve::Evaluate(float x) const {
    if (count == 0) return x;
    float value =
        EvaluatePoints(points, count, x, [](const AuCurvePoint& point) { return point.y; });
    return ApplyScaling(scaling, value);
}

// An empty curve gives id 0. The walk matches EvaluatePoints but keeps ids as integers, because a
// float holds whole numbers exactly only up to 2^24.
uint32_t AuCurve::EvaluateSwitch(float x) const {
    if (count == 0) return 0;
    auto switchId = [](const AuCurvePoint& point) {
        uint32_t id;
        std::memcpy(&id, &point.y, sizeof(id));
        return id;
    };
    // Points, the ends and constant segments give the stored id unchanged;
    // only an interpolated value goes through floating point.
    uint32_t value = switchId(points[count - 1]);
    if (count == 1) value = switchId(points[0]);
    for (uint32_t i = 0; count > 1 && i < count; ++i) {
        if (x <= points[i].x) {
            value = switchId(points[i]);
            break;
        }
        if (i + 1 < count && x < points[i + 1].x) {
            if (points[i].shape == AuCurveInterpolation_Constant) {
                value = switchId(points[i]);
                break;
            }
            auto y0 = static_cast<float>(switchId(points[i]));
            auto y1 = static_cast<float>(switchId(points[i + 1]));
            float t = (x - points[i].x) / (points[i + 1].x - points[i].x);
            float interpolated = points[i].shape == AuCurveInterpolation_Linear
                                     ? y0 + t * (y1 - y0)
                                     : AuCurves::Interpolate(t, y0, y1, points[i].shape);
            // Truncates: ids 10 and 20 at t = 0.55 give 15. The step through int64_t covers a
            // float rounded up to 2^32, which uint32_t cannot hold.
            value = static_cast<uint32_t>(static_cast<int64_t>(interpolated));
            break;
        }
    }
    if (scaling == AuCurveScaling_dB || scaling == AuCurveScaling_Log ||
        scaling == AuCurveScaling_dBToLin) {
        // Scaling also goes through float and truncates: 48 on the dB table gives about 5.99,
        // hence 5.
        return static_cast<uint32_t>(
            static_cast<int64_t>(ApplyScaling(scaling, static_cast<float>(value))));
    }
    return value;
}
