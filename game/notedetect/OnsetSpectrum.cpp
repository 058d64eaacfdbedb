// The onset's per-bin loops, written so that they vectorise: no branch, and
// (see the header) no errno.
#include "game/notedetect/OnsetSpectrum.h"

#include <bit>
#include <cmath>

namespace {

// Turns a spectrum of interleaved real and imaginary parts into magnitudes and unit phasors, then
// measures how far each bin strays from a steady tone's prediction. The second step needs the
// phasors of three successive frames and the magnitudes of the last two.
constexpr uint32_t kOneBits = 0x3f800000u;  // 1.0f
constexpr uint32_t kSignBit = 0x80000000u;

}  // namespace

void SpectrumToPhasors(const float* __restrict spectrum, int32_t bins, float* __restrict magnitude,
                       float* __restrict phasor) {
    for (int32_t k = 0; k < bins; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        const float length = std::sqrt(re * re + im * im);
        magnitude[k] = length;
        // Both the divided and the zero bin's phasor are computed and a bit
        // mask picks one: g++ turns a select into a branch here.
        const uint32_t positive = 0u - uint32_t(length > 0.0f);
        // A zero bin divides by 1 instead of 0, which keeps NaN out of the phasor.
        const float divisor = std::bit_cast<float>((std::bit_cast<uint32_t>(length) & positive) | (kOneBits & ~positive));
        // A zero bin gets phasor (1, 0) or (-1, 0), following the sign bit of its real part.
        const uint32_t zeroPhase = kOneBits | (std::bit_cast<uint32_t>(re) & kSignBit);
        phasor[2 * k] = std::bit_cast<float>((std::bit_cast<uint32_t>(re / divisor) & positive) | (zeroPhase & ~positive));
        phasor[2 * k + 1] = std::bit_cast<float>(std::bit_cast<uint32_t>(im / divisor) & positive);
    }
}

void PredictionDistances(const float* __restrict phasor, const float* __restrict previousPhasor,
                         const float* __restrict olderPhasor, const float* __restrict magnitude,
                         const float* __restrict previousMagnitude, int32_t bins,
                         float* __restrict distance) {
    for (int32_t k = 0; k < bins; ++k) {
        const float nowRe = phasor[2 * k], nowIm = phasor[2 * k + 1];
        const float prevRe = previousPhasor[2 * k], prevIm = previousPhasor[2 * k + 1];
        const float oldRe = olderPhasor[2 * k], oldIm = olderPhasor[2 * k + 1];
        const float outerRe = nowRe * oldRe - nowIm * oldIm;
        const float outerIm = nowRe * oldIm + nowIm * oldRe;
        const float backRe = prevRe * prevRe - prevIm * prevIm;
        const float backIm = -2.0f * prevRe * prevIm;
        // The product now * old * conj(prev)^2 has the angle now - 2 * prev + old, which is zero
        // when the phase advances evenly, so no arctangent is needed.
        const float cosine = outerRe * backRe - outerIm * backIm;
        const float sine = outerRe * backIm + outerIm * backRe;
        // Distance between the previous magnitude and the current one turned by that angle: 1 and
        // 1 give 0 at no deviation and 2 at half a turn.
        const float along = previousMagnitude[k] - magnitude[k] * cosine;
        const float across = magnitude[k] * sine;
        distance[k] = std::sqrt(along * along + across * across);
    }
}
