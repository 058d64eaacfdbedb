// The engine-wide default instance of each property class of codes 0 to 11,
// which every new property state starts with. Made by the scene-graph
// library's start-up and released by its shutdown (main thread).
#pragma once

#include <cstdint>

// False when one of them could not be made (the others stay made).
bool KyCreateDefaultProperties();
void KyReleaseDefaultProperties();

// Whether the value is not 0 and has exactly one bit set (texture sizes).
constexpr bool KyIsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}
