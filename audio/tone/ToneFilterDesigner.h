// Second-order filter sections and the designs that give them coefficients,
// plus the conversion of millisecond times into per-sample rates and counts.
// Designs run in double precision when settings change; sections run per
// sample in 32-bit floats.
#pragma once

#include <cstdint>

// Coefficients of one section as designed; every design leaves a0 at 1.
struct BiquadDesign {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// One running section: five coefficients and the memory of two inputs and two
// outputs. Zero-filled it outputs silence; `Set` keeps the memory so that a
// settings change never restarts the filter.
struct ToneBiquad {
    float b0;
    float b1;
    float b2;
    float a1;
    float a2;
    float x1;  // previous input
    float x2;  // input before that
    float y1;  // previous output
    float y2;  // output before that

    void Set(const BiquadDesign& design) {
        b0 = float(design.b0);
        b1 = float(design.b1);
        b2 = float(design.b2);
        a1 = float(design.a1);
        a2 = float(design.a2);
    }

    // Direct form I; the sum order is part of the sound, keep it.
    float Process(float x) {
        const float y = (b2 * x2 + b1 * x1) + b0 * x - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Turns frequencies, widths and gains into section coefficients at one sample
// rate. A designer is a small value made by the stage that designs, holding
// that stage's rate, so designs of different stages (or threads) never share
// working state. Frequencies are clamped to 10/48000 .. 22000/48000 of the
// rate: the bounds are normalised and do not follow the rate.
class ToneFilterDesigner {
public:
    static constexpr int32_t kDefaultRate = 44100;

    explicit ToneFilterDesigner(int32_t sampleRate = kDefaultRate) { SetSampleRate(sampleRate); }

    void SetSampleRate(int32_t sampleRate);
    int32_t GetSampleRate() const { return m_sampleRate; }

    static void DesignIdentity(BiquadDesign& out);
    void DesignHighPass1(double f, BiquadDesign& out) const;
    void DesignLowPass1(double f, BiquadDesign& out) const;
    // damping is 1/Q: 1.414 is the flat (Butterworth) corner.
    void DesignHighPass2(double f, double damping, BiquadDesign& out) const;
    void DesignLowPass2(double f, double damping, BiquadDesign& out) const;
    // A first-order high-pass at `low` and low-pass at `high` as one section.
    void DesignBandLimit(double low, double high, BiquadDesign& out) const;
    // Peaking sections of the voicing models and of the EQ stage; they differ
    // only in how far a boost or cut spreads towards the band edge.
    void DesignPeak(double f, double q, double gainDb, BiquadDesign& out) const;
    void DesignEqPeak(double f, double q, double gainDb, BiquadDesign& out) const;
    // Shelves whose corner resonance rises with the slope S.
    void DesignLowShelf(double f, double slope, double gainDb, BiquadDesign& out) const;
    void DesignHighShelf(double f, double slope, double gainDb, BiquadDesign& out) const;

private:
    // The normalised, clamped frequency f/fs.
    double Normalise(double f) const;
    void DesignPeakSpread(double f, double q, double gainDb, double spread,
                          BiquadDesign& out) const;

    int32_t m_sampleRate = kDefaultRate;
    double m_reciprocal = 1.0 / kDefaultRate;
};

// Millisecond times as per-sample smoothing coefficients and sample counts at
// one rate. Negative times count as 0.
class ToneTimeConstants {
public:
    explicit ToneTimeConstants(int32_t sampleRate = ToneFilterDesigner::kDefaultRate)
        : m_sampleRate(sampleRate) {}

    // The fraction of the remaining distance a smoothed value moves each
    // sample: 1/n for n = fs·t/1000 samples, and 1 when n is below one sample.
    double CoefficientForMs(double ms) const;
    // fs·t/1000 whole samples, saturated to the 32-bit range.
    int32_t SamplesForMs(double ms) const;

private:
    int32_t m_sampleRate;
};
