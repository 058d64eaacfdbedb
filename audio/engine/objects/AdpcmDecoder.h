// IMA ADPCM in the engine's layout: per channel a block of 36 bytes (the
// first sample as s16, the step index, an unused byte, 32 data bytes) gives
// 64 samples; the channels' blocks follow each other.
#pragma once

#include <cstdint>

constexpr uint32_t AU_ADPCM_BLOCK_BYTES = 36;  // per channel
constexpr uint32_t AU_ADPCM_BLOCK_FRAMES = 64;

// The published IMA/DVI tables: the step size of each index, and the
// index move of each nibble. The bank writer's encoder searches with them.
inline constexpr int32_t AU_ADPCM_STEPS[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int32_t AU_ADPCM_INDEX_MOVES[16] = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                     -1, -1, -1, -1, 2, 4, 6, 8};

// Decodes one multichannel block (36 x channels bytes) into 64 interleaved
// frames. Indexes out of the table's range are clamped, as the nibbles'
// own index moves are.
void AuDecodeAdpcmBlock(const uint8_t* block, uint32_t channels, int16_t* frames);
