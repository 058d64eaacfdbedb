// Dequantisation of the signed 16-bit values animation data stores.
#pragma once

#include <cstdint>

// out[i] = offset + (scale / 32767) x values[i] for i < count; the factor
// is computed once in float, so 32767 maps to offset + scale exactly as
// the data's writer expects. Nothing is written for count 0.
void KyDequantizeShorts(const int16_t* values, float offset, float scale, float* out, uint32_t count);
