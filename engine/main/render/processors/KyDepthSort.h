// The depth sort the sort processors and the accumulators share: an
// in-place quicksort of render objects and their depths together, by
// ascending depth, with the median of the first, middle and last depths as
// pivot. Equal depths keep no defined order.
#pragma once

#include <cstdint>

class KyRenderObject;

// The median of three depths.
float KyChooseDepthPivot(float first, float middle, float last);
// Sorts positions low to high (inclusive) of both arrays.
void KySortObjectsByDepth(KyRenderObject** objects, float* depths, int32_t low, int32_t high);
