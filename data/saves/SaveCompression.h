// The zlib work of the save files: level-9 compression, and an inflate that
// never grows past the length the file promises. A stored plain length is
// outside input: it is believed only up to kMaxSavePlainLength and to what
// zlib can at most make of the compressed bytes, so a lying length cannot
// make the reader allocate more than the file could honestly hold.
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"

using TQSaveBytes = std::vector<uint8_t, tov::StdAllocator<uint8_t>>;

// Little-endian words, as every save layout stores them.
inline uint32_t TQReadSaveWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}
inline void TQAppendSaveWord(TQSaveBytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The largest plain length a save file or one of its chunks may claim.
inline constexpr uint64_t kMaxSavePlainLength = 64ull << 20;
// zlib's deflate never compresses better than about 1032 to 1.
inline constexpr uint64_t kMaxInflateRatio = 1032;

// False for a plain length above kMaxSavePlainLength or above what the
// compressed length can inflate to. Sums stay in 64 bits.
bool TQIsPlausiblePlainLength(uint64_t plainLength, uint64_t compressedLength);

// Appends the zlib stream (level 9) of the bytes to `out`; false, with `out`
// as it was, when zlib fails.
bool TQCompressLevel9(const uint8_t* bytes, size_t size, TQSaveBytes& out);

// Inflates one zlib stream into exactly `plainLength` bytes at `out`. False
// when the stream is damaged, ends short of that length or would run past
// it; bytes after the end of the stream are ignored.
bool TQInflateExactly(const uint8_t* compressed, size_t compressedSize, uint8_t* out,
                      size_t plainLength);
