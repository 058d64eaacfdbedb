// The shared depth sort.
#include "engine/main/render/processors/KyDepthSort.h"

#include <utility>

// Sorts two parallel arrays by partitioning around a median-of-three pivot and swapping depth and
// object together, so that an object and its depth keep the same position throughout.
float KyChooseDepthPivot(float a, float m, float z) {
    if (m > a) {
        if (m < z) return m;
        return !(a < z) ? a : z;
    }
    if (a < z) return a;
    return !(m < z) ? m : z;
}

void KySortObjectsByDepth(KyRenderObject** objects, float* depths, int32_t low, int32_t high) {
    while (low < high) {
        const float pivot = KyChooseDepthPivot(depths[low], depths[low + (high - low) / 2], depths[high]);
        int32_t i = low - 1;
        int32_t j = high + 1;
        // Both scans stop on a depth equal to the pivot, and the pivot is a value from the range,
        // so neither runs past its end. Depths 3, 1, 2 give pivot 2: 3 and 2 swap, the scans cross
        // with j = 1, and 0..1 is split from 2..2.
        for (;;) {
            do --j;
            while (depths[j] > pivot);
            do ++i;
            while (depths[i] < pivot);
            if (i >= j) break;
            std::swap(depths[i], depths[j]);
            std::swap(objects[i], objects[j]);
        }
        // j == high only when the last depth is the largest: it is in place.
        if (j == high) {
            high = j - 1;
        } else {
            KySortObjectsByDepth(objects, depths, low, j);
            low = j + 1;
        }
    }
}
