// The autocorrelations over FFTW's real transforms in single precision. The
// power spectrum of a real signal is real and even, so the inverse real
// transform of its half gives the same values as a forward transform of the
// whole.
#include "game/notedetect/Autocorrelator.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "tov/System/BuildFeatures.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// FFTW's planner keeps global state: plans are made and destroyed under one
// lock, while executing a plan needs none. Plans are estimated, never
// measured, so that every detector of a length computes the same bits.
tov::CriticalSection& PlannerLock() {
    static tov::CriticalSection lock;
    return lock;
}

constexpr size_t kBufferAlignment = 64;

size_t AlignedFloats(size_t count) {
    const size_t perLine = kBufferAlignment / sizeof(float);
    return (count + perLine - 1) / perLine * perLine;
}

// The cube root of a power (finite, not negative) to within a couple of units
// in the last place, without a call the compiler cannot vectorise: a guess
// from the exponent bits divided by three, then two Halley steps, each of
// which cubes the relative error. Powers beyond 2^-96 and 2^96 are scaled by
// 2^120 towards 1 first, so that the guess never starts from a subnormal and
// the cubes never overflow. The scale factors and the zero for powers that
// are not positive are picked with bit masks: g++ turns a conditional
// multiply or a final select into a branch, which keeps the loop over the
// bins from being vectorised.
inline float CubeRoot(float power) {
    const uint32_t tiny = 0u - uint32_t(power < 0x1p-96f);
    const uint32_t huge = 0u - uint32_t(power > 0x1p96f);
    const uint32_t plain = ~(tiny | huge);
    const float scaleIn = std::bit_cast<float>((tiny & 0x7b800000u) | (huge & 0x03800000u) |
                                   (plain & 0x3f800000u));  // 2^120, 2^-120, 1
    const float scaleOut = std::bit_cast<float>((tiny & 0x2b800000u) | (huge & 0x53800000u) |
                                    (plain & 0x3f800000u));  // 2^-40, 2^40, 1
    const float scaled = power * scaleIn;
    float root = std::bit_cast<float>(std::bit_cast<uint32_t>(scaled) / 3u + 0x2a5137a0u);
    for (int32_t step = 0; step < 2; ++step) {
        const float cube = root * root * root;
        root *= (cube + 2.0f * scaled) / (2.0f * cube + scaled);
    }
    return std::bit_cast<float>(std::bit_cast<uint32_t>(root * scaleOut) & (0u - uint32_t(power > 0.0f)));
}

// The cube roots of the bins' powers, interleaved with zero imaginary parts.
// The cube root is most of a block's arithmetic outside the transforms, so
// processors with AVX2 run a copy built for it, eight bins at a time; without
// fused multiply-adds, it computes the same bits.
FV_AVX2_CLONES void CompressedPower(
    const float* __restrict spectrum, int32_t bins, float* __restrict power) {
    for (int32_t k = 0; k < bins; ++k) {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        power[2 * k] = CubeRoot(re * re + im * im);
        power[2 * k + 1] = 0.0f;
    }
}

}  // namespace

TQAutocorrelator::TQAutocorrelator(int32_t length) : m_length(length) {
    if (length < 4 || (length & 1) != 0) return;
    const size_t samples = AlignedFloats(size_t(length));
    const size_t interleaved = AlignedFloats(2 * size_t(GetBinCount()));
    const size_t lags = AlignedFloats(size_t(GetLagCount()));
    const size_t floats = 2 * samples + 2 * interleaved + lags;
    m_block = tov::AlignedMalloc(floats * sizeof(float), kBufferAlignment, tov::kMemHintSizeKnown);
    if (m_block == nullptr) return;
    m_blockBytes = floats * sizeof(float);
    std::memset(m_block, 0, m_blockBytes);
    float* next = static_cast<float*>(m_block);
    m_input = next;
    m_spectrum = next += samples;
    m_power = next += interleaved;
    m_lags = next += interleaved;
    m_clipped = next += samples;

    tov::ScopedLock guard(PlannerLock());
    m_forward = fftwf_plan_dft_r2c_1d(length, m_input, reinterpret_cast<fftwf_complex*>(m_spectrum),
                                      FFTW_ESTIMATE);
    m_inverse = fftwf_plan_dft_c2r_1d(length, reinterpret_cast<fftwf_complex*>(m_power), m_lags,
                                      FFTW_ESTIMATE);
}

TQAutocorrelator::~TQAutocorrelator() {
    {
        tov::ScopedLock guard(PlannerLock());
        if (m_forward != nullptr) fftwf_destroy_plan(static_cast<fftwf_plan>(m_forward));
        if (m_inverse != nullptr) fftwf_destroy_plan(static_cast<fftwf_plan>(m_inverse));
    }
    if (m_block != nullptr) tov::AlignedFree(m_block, m_blockBytes);
}

void TQAutocorrelator::Transform(const float* input) {
    if (!IsValid()) return;
    std::memcpy(m_input, input, size_t(m_length) * sizeof(float));
    fftwf_execute(static_cast<fftwf_plan>(m_forward));
}

void TQAutocorrelator::Correlate(bool compress, float* lags) {
    // The inverse transform overwrites its input, so the imaginary parts are
    // zeroed every time.
    const int32_t bins = GetBinCount();
    const float* spectrum = m_spectrum;
    float* power = m_power;
    if (compress) {
        CompressedPower(spectrum, bins, power);
    } else {
        for (int32_t k = 0; k < bins; ++k) {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            power[2 * k] = re * re + im * im;
            power[2 * k + 1] = 0.0f;
        }
    }
    fftwf_execute(static_cast<fftwf_plan>(m_inverse));
    std::memcpy(lags, m_lags, size_t(GetLagCount()) * sizeof(float));
}

void TQAutocorrelator::Compute(const float* input, float* esacf, float* acf) {
    if (!IsValid()) return;
    Transform(input);
    if (acf != nullptr) Correlate(false, acf);
    Correlate(true, esacf);

    const int32_t lagCount = GetLagCount();
    float* clipped = m_clipped;
    for (int32_t i = 0; i < lagCount; ++i) {
        esacf[i] = std::max(esacf[i], 0.0f);
        clipped[i] = esacf[i];
    }
    // Subtract the copy stretched to twice its length: a peak at the period's
    // multiple gets cancelled by the peak at the period itself. Even and odd
    // lags apart, so that no lag's arithmetic depends on a branch.
    for (int32_t i = 0; 2 * i < lagCount; ++i) {
        const float even = clipped[2 * i] - clipped[i];
        esacf[2 * i] = even > 0.0f ? even : 0.0f;
    }
    for (int32_t i = 0; 2 * i + 1 < lagCount; ++i) {
        const float odd = clipped[2 * i + 1] - 0.5f * (clipped[i] + clipped[i + 1]);
        esacf[2 * i + 1] = odd > 0.0f ? odd : 0.0f;
    }
}

float TQAutocorrelator::Interpolate(const float* lags, int32_t lagCount, float lag) {
    int32_t whole = int32_t(std::floor(lag));
    int32_t b = whole >= 2 ? whole - 1 : 1;
    if (b >= lagCount - 3) b = lagCount - 4;
    const float t = lag - float(b);
    const float* y = lags + b;
    return -y[0] * (t - 1) * (t - 2) * (t - 3) / 6.0f + y[1] * t * (t - 2) * (t - 3) / 2.0f -
           y[2] * t * (t - 1) * (t - 3) / 2.0f + y[3] * t * (t - 1) * (t - 2) / 6.0f;
}
