// What the save tests share: overwriting a stored word to make a file lie.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/saves/SaveCompression.h"

namespace savetest {

inline void PutWord(TQSaveBytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t Word(const TQSaveBytes& bytes, size_t offset) {
    return TQReadSaveWord(bytes.data() + offset);
}

}  // namespace savetest
