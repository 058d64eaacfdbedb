// Real FFTs of one length and the two autocorrelations built on them: the
// plain one (the inverse transform of the power spectrum) and the enhanced
// summary autocorrelation (power compressed to its cube root, negatives
// clipped, the copy stretched by two subtracted so that only the true period
// of a harmonic sound keeps its peak). No transform is normalised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Memory/Memory.h"

class TQAutocorrelator {
public:
    // length: even, 2048, 4096 or 8192 in practice.
    explicit TQAutocorrelator(int32_t length);
    ~TQAutocorrelator();
    TQAutocorrelator(const TQAutocorrelator&) = delete;
    TQAutocorrelator& operator=(const TQAutocorrelator&) = delete;

    TOV_DECLARE_ALLOCATION

    // False when a transform could not be planned or its buffers allocated;
    // then every call leaves its outputs untouched.
    bool IsValid() const { return m_forward != nullptr && m_inverse != nullptr; }
    int32_t GetLength() const { return m_length; }
    int32_t GetLagCount() const { return m_length / 2; }
    int32_t GetBinCount() const { return m_length / 2 + 1; }

    // Forward transform of `length` samples (the caller applies any window);
    // the spectrum is kept for Real/Imaginary. Calls on one object come from
    // one thread at a time; objects on different threads run in parallel.
    void Transform(const float* input);
    // Transform, then the lag-count lags of the enhanced autocorrelation and,
    // when `acf` is not null, of the plain one.
    void Compute(const float* input, float* esacf, float* acf);

    // The value of the lags at a fractional lag: the cubic Lagrange curve
    // through the four lags around it.
    static float Interpolate(const float* lags, int32_t lagCount, float lag);

    // The generalised autocorrelation of the last Compute with its negative
    // lags clipped, before the stretched copy was subtracted.
    const float* GetClipped() const { return m_clipped; }

    // Interleaved re, im of GetBinCount() bins.
    const float* GetSpectrum() const { return m_spectrum; }
    float Real(int32_t bin) const { return m_spectrum[2 * bin]; }
    float Imaginary(int32_t bin) const { return m_spectrum[2 * bin + 1]; }

private:
    void Correlate(bool compress, float* lags);

    int32_t m_length;
    void* m_forward = nullptr;  // fftwf_plan over m_input and m_spectrum
    void* m_inverse = nullptr;  // fftwf_plan over m_power and m_lags
    // One block holds the buffers, each starting on a cache line so that the
    // transforms' vector code applies.
    void* m_block = nullptr;
    size_t m_blockBytes = 0;
    float* m_input = nullptr;     // length samples, a copy of the caller's
    float* m_spectrum = nullptr;  // interleaved re, im of GetBinCount() bins
    float* m_power = nullptr;     // interleaved; the inverse transform overwrites it
    float* m_lags = nullptr;      // length samples of the second transform
    float* m_clipped = nullptr;   // GetLagCount() lags
};
