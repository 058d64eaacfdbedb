// Numeric helpers that trade a little accuracy for speed.
#pragma once

#include <cstdint>

namespace tov {

// The process-wide 256-entry square-root table: built by the foundation's
// start-up, freed by its shutdown. Both may be called again.
void InitSqrtTable();
void ShutdownSqrtTable();

// The square root with 7 mantissa bits of accuracy, from one table lookup.
// Works without the table too (the entry is then computed), only slower.
float TableSqrt(float value);

// Normalises count vectors of three floats in place, vector k starting stride
// bytes after vector k - 1, with TableSqrt; a zero vector stays zero.
void NormalizePoint3Array(float* first, uint32_t count, uint32_t stride);

// atan2 from a polynomial, without a trigonometric call; (0, 0) gives 0 and
// the result lies in (-π, π].
float FastAtan2(float y, float x);

}  // namespace tov
