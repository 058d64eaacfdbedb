// The per-bin loops of the complex-domain onset. They live in a file of their
// own because it is compiled without errno for square roots (nothing reads
// it): with errno, g++ keeps a branch per root and runs the loops one bin at
// a time. Any thread; the arrays belong to the caller.
#pragma once

#include <cstdint>

// Each bin's magnitude and its phase as a unit phasor (interleaved cosine and
// sine) from an interleaved spectrum (re, im). A zero bin's phase is 0, or pi
// when its real part is -0.
void SpectrumToPhasors(const float* spectrum, int32_t bins, float* magnitude, float* phasor);

// Each bin's distance from where its magnitude and phase were heading: the
// previous magnitude against this one turned by the phases' second
// difference, the phasor product u(n) * conj(u(n-1))^2 * u(n-2).
void PredictionDistances(const float* phasor, const float* previousPhasor,
                         const float* olderPhasor, const float* magnitude,
                         const float* previousMagnitude, int32_t bins, float* distance);
