/*
 * Decodes quantised shorts linearly around an offset, four per pass and then one by one.
 */
#include "engine/animation/curves/KyDecompressShorts.h"

void KyDecompressShorts(const int16_t* values, float offset, float halfRange, float* out,
                        uint32_t count) {
    const float scale = halfRange * kKyShortToUnit;
    uint32_t i = 0;
    // Four at a time: the loop the compiler turns into one vector step.
    for (; i + 4 <= count; i += 4) {
        out[i] = offset + static_cast<float>(values[i]) * scale;
        out[i + 1] = offset + static_cast<float>(values[i + 1]) * scale;
        out[i + 2] = offset + static_cast<float>(values[i + 2]) * scale;
        out[i + 3] = offset + static_cast<float>(values[i + 3]) * scale;
    }
    // Takes the zero to three values left over: with a count of 6 the loop above decodes 0 to 3
    // and this one 4 and 5.
    for (; i < count; ++i) out[i] = offset + static_cast<float>(values[i]) * scale;
}
