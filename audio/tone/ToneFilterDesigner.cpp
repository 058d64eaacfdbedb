// Filter designs of the tone effect, in double precision.
#include "audio/tone/ToneFilterDesigner.h"

#include <cmath>
#include <limits>

namespace {

// Computes filter coefficients and per-sample time constants from frequencies, gains and
// milliseconds. The filter designs other than the identity limit the frequency as a fraction of
// the sample rate, warp it with a tangent (the bilinear transform) and write a section scaled to
// a0 = 1. Peaks and shelves put a boost in the numerator and a cut in the denominator, so equal
// boost and cut cancel exactly. The stages make a designer for their sample rate and copy the
// finished design into their channels.
constexpr double kDesignPi = 3.14159265358979323846;
constexpr double kDesignSqrt2 = 1.41421356237309504880;
constexpr double kLowestFrequency = 10.0 / 48000.0;
// Both limits are fractions of the sample rate: at 44100 Hz the upper one is 20212.5 Hz. It must
// stay below 0.5, where the tangent in the designs goes to infinity.
constexpr double kHighestFrequency = 22000.0 / 48000.0;
// How far a peak's boost or cut keeps part of itself up to the band edge.
constexpr double kModelPeakSpread = 1.0 / 18.0;
constexpr double kEqPeakSpread = 1.0 / 12.0;
// Share of the shelving polynomials that follows the gain.
constexpr double kShelfWeight = 0.85;

double LimitDesignValue(double value, double low, double high) {
    if (!(value >= low)) return low;  // NaN lands on the lower bound
    return value > high ? high : value;
}

void NormalizeDesign(BiquadDesign& out, double b0, double b1, double b2, double a0, double a1,
                     double a2) {
    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a0 = 1.0;
    out.a1 = a1 / a0;
    out.a2 = a2 / a0;
}

// The damping of a shelf's corner: √2, lowered by a steeper slope and a
// larger gain.
double ShelfDamping(double slope, double gainDb) {
    // The sign of the gain is dropped so that boost and cut get the same damping. At 18 dB and
    // slope 1, beta is 1 and the result is 1.414 - 0.8 = 0.614. The slope must not be negative, or
    // pow yields NaN.
    const double beta = std::sqrt(std::fabs(gainDb) / 18.0);
    const double rho = -1.6 * std::pow(slope, 0.25);
    return kDesignSqrt2 + 0.5 * rho * beta;
}

}  // namespace

void ToneFilterDesigner::SetSampleRate(int32_t sampleRate) {
    m_sampleRate = sampleRate;
    // Normalise uses only this reciprocal. Designs made earlier keep the old rate and have to be
    // made again.
    m_reciprocal = 1.0 / double(sampleRate);
}

double ToneFilterDesigner::Normalise(double f) const {
    return LimitDesignValue(f * m_reciprocal, kLowestFrequency, kHighestFrequency);
}

void ToneFilterDesigner::DesignIdentity(BiquadDesign& out) {
    out = BiquadDesign();
}

void ToneFilterDesigner::DesignHighPass1(double f, BiquadDesign& out) const {
    const double k = std::tan(kDesignPi * Normalise(f));
    out.b0 = 1.0 / (k + 1.0);
    out.b1 = -1.0 / (k + 1.0);
    out.b2 = 0.0;
    out.a0 = 1.0;
    out.a1 = (k - 1.0) / (k + 1.0);
    out.a2 = 0.0;
}

void ToneFilterDesigner::DesignLowPass1(double f, BiquadDesign& out) const {
    const double k = std::tan(kDesignPi * Normalise(f));
    out.b0 = k / (k + 1.0);
    out.b1 = out.b0;
    out.b2 = 0.0;
    out.a0 = 1.0;
    out.a1 = (k - 1.0) / (k + 1.0);
    out.a2 = 0.0;
}

// The gain at f is 1 / damping: √2 gives the flat Butterworth corner, 0.5 a resonance of twice the
// level.
void ToneFilterDesigner::DesignHighPass2(double f, double damping, BiquadDesign& out) const {
    const double k = std::tan(kDesignPi * Normalise(f));
    const double d = 1.0 + damping * k + k * k;
    out.b0 = 1.0 / d;
    out.b1 = -2.0 / d;
    out.b2 = 1.0 / d;
    out.a0 = 1.0;
    out.a1 = (2.0 * k * k - 2.0) / d;
    out.a2 = (1.0 - damping * k + k * k) / d;
}

void ToneFilterDesigner::DesignLowPass2(double f, double damping, BiquadDesign& out) const {
    const double k = std::tan(kDesignPi * Normalise(f));
    const double d = 1.0 + damping * k + k * k;
    out.b0 = k * k / d;
    out.b1 = 2.0 * k * k / d;
    out.b2 = k * k / d;
    out.a0 = 1.0;
    out.a1 = (2.0 * k * k - 2.0) / d;
    out.a2 = (1.0 - damping * k + k * k) / d;
}

// Multiplies the two first-order filters into one section. This relies on both having a0 = 1, so
// no scaling follows.
void ToneFilterDesigner::DesignBandLimit(double low, double high, BiquadDesign& out) const {
    BiquadDesign h;
    BiquadDesign l;
    DesignHighPass1(low, h);
    DesignLowPass1(high, l);
    out.b0 = h.b0 * l.b0;
    out.b1 = h.b1 * l.b0 + l.b1 * h.b0;
    out.b2 = h.b1 * l.b1;
    out.a0 = 1.0;
    out.a1 = h.a1 + l.a1;
    out.a2 = h.a1 * l.a1;
}

void ToneFilterDesigner::DesignPeakSpread(double f, double q, double gainDb, double spread,
                                          BiquadDesign& out) const {
    const double w = Normalise(f);
    const double k = std::tan(kDesignPi * w);
    const double a = std::pow(10.0, gainDb / 20.0);
    const double b = (k + 1.0) / q;
    const double o = std::fabs(gainDb) * spread;
    double t, v, s, u;
    if (a >= 1.0) {
        t = a * b;
        v = b;
        u = 1.0;
        // s is the gain left at the band edge, held between 1 and a. For an EQ peak of 12 dB with
        // q 1 at a quarter of the sample rate, o = 1, a = 3.98 and b = 2, so s = 0.75 + 0.25 ·
        // 7.96 = 2.74.
        s = LimitDesignValue(1.0 - o + o * (1.0 - w + w * a * b), 1.0, a);
    } else {
        t = b;
        v = b / a;
        s = 1.0;
        u = LimitDesignValue(1.0 - o + o * (1.0 - w + w * v), 1.0, 1.0 / a);
    }
    const double kk = k * k;
    NormalizeDesign(out, s + t * k + kk, 2.0 * kk - 2.0 * s, s - t * k + kk, u + v * k + kk,
                    2.0 * kk - 2.0 * u, u - v * k + kk);
}

void ToneFilterDesigner::DesignPeak(double f, double q, double gainDb, BiquadDesign& out) const {
    DesignPeakSpread(f, q, gainDb, kModelPeakSpread, out);
}

void ToneFilterDesigner::DesignEqPeak(double f, double q, double gainDb, BiquadDesign& out) const {
    DesignPeakSpread(f, q, gainDb, kEqPeakSpread, out);
}

void ToneFilterDesigner::DesignLowShelf(double f, double slope, double gainDb,
                                        BiquadDesign& out) const {
    const double k = std::tan(kDesignPi * Normalise(f));
    const double a = std::pow(10.0, gainDb / 20.0);
    const double e = ShelfDamping(slope, gainDb);
    const double g = kShelfWeight;
    double h, i, q, p;
    // The gain at DC is i / p, which equals a in both branches; at the band edge g cancels and
    // leaves 1.
    if (gainDb > 0.0) {
        h = (1.0 - g) + g * e * std::sqrt(a);
        i = a;
        q = (1.0 - g) + g * kDesignSqrt2;
        p = 1.0;
    } else {
        h = (1.0 - g) + g * kDesignSqrt2;
        i = 1.0;
        q = (1.0 - g) + g * e / std::sqrt(a);
        p = 1.0 / a;
    }
    const double kk = k * k;
    NormalizeDesign(out, g + h * k + i * kk, 2.0 * i * kk - 2.0 * g, g - h * k + i * kk,
                    g + q * k + p * kk, 2.0 * p * kk - 2.0 * g, g - q * k + p * kk);
}

void ToneFilterDesigner::DesignHighShelf(double f, double slope, double gainDb,
                                         BiquadDesign& out) const {
    const double w = Normalise(f);
    // The cotangent mirrors the low shelf: DC stays at 1 and the band edge gets l / u = a.
    const double c = 1.0 / std::tan(kDesignPi * w);
    const double a = std::pow(10.0, gainDb / 20.0);
    const double e = ShelfDamping(slope, gainDb);
    // The weight falls with the corner so that high corners still shelve.
    const double g = std::fmax(kShelfWeight * (1.0 - w), 0.015);
    double j, l, m, u;
    if (gainDb > 0.0) {
        j = (1.0 - g) + g * e * std::sqrt(a);
        l = a;
        m = (1.0 - g) + g * kDesignSqrt2;
        u = 1.0;
    } else {
        j = (1.0 - g) + g * kDesignSqrt2;
        l = 1.0;
        m = (1.0 - g) + g * e / std::sqrt(a);
        u = 1.0 / a;
    }
    const double cc = c * c;
    NormalizeDesign(out, g + j * c + l * cc, 2.0 * g - 2.0 * l * cc, g - j * c + l * cc,
                    g + m * c + u * cc, 2.0 * g - 2.0 * u * cc, g - m * c + u * cc);
}

// Gives the step of a one-pole smoother: 10 ms at 48000 Hz is 480 samples, so 1/480. Times under
// one sample, zero, negative or NaN give 1, a jump straight to the target; a larger step would
// overshoot.
double ToneTimeConstants::CoefficientForMs(double ms) const {
    const double n = double(m_sampleRate) * (ms > 0.0 ? ms : 0.0) / 1000.0;
    if (n == 0.0 || 1.0 / n > 1.0) return 1.0;
    return 1.0 / n;
}

int32_t ToneTimeConstants::SamplesForMs(double ms) const {
    const double n = double(m_sampleRate) * (ms > 0.0 ? ms : 0.0) / 1000.0;
    // Tested before the cast, which is undefined for values beyond the int range. Fractions are
    // dropped: 1.5 ms at 44100 Hz is 66.15, so 66.
    if (n >= double(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return int32_t(n);
}
