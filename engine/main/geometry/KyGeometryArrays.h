// The array helpers every older geometry record shares: copies, element
// comparisons, and the "present byte, then the floats" form of optional
// arrays. Arrays are tov::Malloc blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/main/geometry/KyGeometryData.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

// A copy of `count` elements in a new block; null for none.
template <typename T>
T* KyCopyArray(const T* from, uint32_t count) {
    if (from == nullptr || count == 0) return nullptr;
    auto* to = static_cast<T*>(tov::Malloc(count * sizeof(T)));
    if (to != nullptr) std::memcpy(to, from, count * sizeof(T));
    return to;
}

// Both absent, or both present and equal element by element.
template <typename T>
bool KySameArray(const T* a, const T* b, uint32_t count) {
    if ((a == nullptr) != (b == nullptr)) return false;
    for (uint32_t i = 0; a != nullptr && i < count; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// A present byte and, when set, `count` records of floats into a new
// block (null when absent, empty or damaged).
template <typename T>
T* KyLoadOptionalFloats(KyStream& stream, uint32_t count) {
    uint8_t present = 0;
    stream.Read(present);
    if (present == 0 || count == 0 || !KyGeometryFits(stream, count, sizeof(T))) return nullptr;
    auto* array = static_cast<T*>(tov::Malloc(count * sizeof(T)));
    if (array == nullptr) {
        stream.MarkDamaged("a geometry array cannot be had");
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) new (&array[i]) T();
    stream.ReadFloats(reinterpret_cast<float*>(array), count * (sizeof(T) / 4));
    return array;
}

template <typename T>
void KySaveOptionalFloats(KyStream& stream, const T* array, uint32_t count) {
    stream.Write(static_cast<uint8_t>(array != nullptr ? 1 : 0));
    if (array != nullptr) stream.WriteFloats(reinterpret_cast<const float*>(array), count * (sizeof(T) / 4));
}
