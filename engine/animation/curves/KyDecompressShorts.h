// KyDecompressShorts: turns quantised 16-bit values back into floats, the
// decoding of compact B-spline control points. Any thread.
#pragma once

#include <cstdint>

// The single-precision value nearest 1/32767: s = ±32767 decodes to
// offset ± half range.
inline constexpr float kKyShortToUnit = 3.0518509e-05f;

// out[i] = offset + values[i] × (halfRange × kKyShortToUnit) for i < count;
// the scale is rounded to single precision once, before the loop.
void KyDecompressShorts(const int16_t* values, float offset, float halfRange, float* out,
                        uint32_t count);
