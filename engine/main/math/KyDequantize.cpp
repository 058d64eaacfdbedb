// Dequantisation, four values a step.
#include "engine/main/math/KyDequantize.h"

// Maps 16-bit integers linearly to floats, four per step, with a second loop for the up to three
// left over; with offset 1 and scale 2, the value 32767 gives about 3.
void KyDequantizeShorts(const int16_t* values, float offset, float scale, float* out, uint32_t count) {
    const float factor = scale / 32767.0f;
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        out[i] = offset + factor * static_cast<float>(values[i]);
        out[i + 1] = offset + factor * static_cast<float>(values[i + 1]);
        out[i + 2] = offset + factor * static_cast<float>(values[i + 2]);
        out[i + 3] = offset + factor * static_cast<float>(values[i + 3]);
    }
    for (; i < count; ++i) out[i] = offset + factor * static_cast<float>(values[i]);
}
