// The autocorrelations over KissFFT's real transforms. The power spectrum of
// a real signal is real and even, so the inverse real transform of its half
// gives the same values as a forward transform of the whole.
#include "game/notedetect/Autocorrelator.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline uint32_t ToBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float FromBits(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void* AllocateTransform(int32_t length, bool inverse, size_t& bytes) {
    size_t needed = 0;
    kiss_fftr_alloc(length, inverse ? 1 : 0, nullptr, &needed);
    if (needed == 0) return nullptr;
    void* memory = tov::AlignedMalloc(needed, 16, tov::kMemHintSizeKnown);
    if (memory == nullptr) return nullptr;
    size_t given = needed;
    if (kiss_fftr_alloc(length, inverse ? 1 : 0, memory, &given) == nullptr) {
        tov::AlignedFree(memory, needed);
        return nullptr;
    }
    bytes = needed;
    return memory;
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
    const float scaleIn = FromBits((tiny & 0x7b800000u) | (huge & 0x03800000u) |
                                   (plain & 0x3f800000u));  // 2^120, 2^-120, 1
    const float scaleOut = FromBits((tiny & 0x2b800000u) | (huge & 0x53800000u) |
                                    (plain & 0x3f800000u));  // 2^-40, 2^40, 1
    const float scaled = power * scaleIn;
    float root = FromBits(ToBits(scaled) / 3u + 0x2a5137a0u);
    for (int32_t step = 0; step < 2; ++step) {
        const float cube = root * root * root;
        root *= (cube + 2.0f * scaled) / (2.0f * cube + scaled);
    }
    return FromBits(ToBits(root * scaleOut) & (0u - uint32_t(power > 0.0f)));
}

}  // namespace

TQAutocorrelator::TQAutocorrelator(int32_t length) : m_length(length) {
    if (length < 4 || (length & 1) != 0) return;
    m_forward = AllocateTransform(length, false, m_forwardBytes);
    m_inverse = AllocateTransform(length, true, m_inverseBytes);
    m_spectrum.assign(size_t(GetBinCount()) * 2, 0.0f);
    m_power.assign(size_t(GetBinCount()) * 2, 0.0f);
    m_lags.assign(size_t(length), 0.0f);
    m_clipped.assign(size_t(GetLagCount()), 0.0f);
}

TQAutocorrelator::~TQAutocorrelator() {
    if (m_forward != nullptr) tov::AlignedFree(m_forward, m_forwardBytes);
    if (m_inverse != nullptr) tov::AlignedFree(m_inverse, m_inverseBytes);
}

void TQAutocorrelator::Transform(const float* input) {
    if (!IsValid()) return;
    kiss_fftr(static_cast<kiss_fftr_cfg>(m_forward), input,
              reinterpret_cast<kiss_fft_cpx*>(m_spectrum.data()));
}

void TQAutocorrelator::Correlate(bool compress, float* lags) {
    // The imaginary parts of m_power stay 0 from construction on.
    const int32_t bins = GetBinCount();
    const float* spectrum = m_spectrum.data();
    float* power = m_power.data();
    if (compress) {
        for (int32_t k = 0; k < bins; ++k) {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            power[2 * k] = CubeRoot(re * re + im * im);
        }
    } else {
        for (int32_t k = 0; k < bins; ++k) {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            power[2 * k] = re * re + im * im;
        }
    }
    kiss_fftri(static_cast<kiss_fftr_cfg>(m_inverse),
               reinterpret_cast<const kiss_fft_cpx*>(m_power.data()), m_lags.data());
    for (int32_t i = 0; i < GetLagCount(); ++i) lags[i] = m_lags[i];
}

void TQAutocorrelator::Compute(const float* input, float* esacf, float* acf) {
    if (!IsValid()) return;
    Transform(input);
    if (acf != nullptr) Correlate(false, acf);
    Correlate(true, esacf);

    const int32_t lagCount = GetLagCount();
    float* clipped = m_clipped.data();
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
