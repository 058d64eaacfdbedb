// The IMA/DVI ADPCM step and index tables and the block decoder.
#include "audio/engine/objects/AdpcmDecoder.h"

#include <algorithm>

namespace {

constexpr int32_t kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int32_t kAdpcmIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8,
                                          -1, -1, -1, -1, 2, 4, 6, 8};

struct AdpcmChannelState {
    int32_t sample;
    int32_t index;

    int16_t Next(uint32_t nibble) {
        const int32_t step = kAdpcmSteps[index];
        int32_t difference = ((2 * static_cast<int32_t>(nibble & 7) + 1) * step) / 8;
        if ((nibble & 8) != 0) difference = -difference;
        sample = std::clamp(sample + difference, -32768, 32767);
        index = std::clamp(index + kAdpcmIndexMoves[nibble & 15], 0, 88);
        return static_cast<int16_t>(sample);
    }
};

}  // namespace

void AuDecodeAdpcmBlock(const uint8_t* block, uint32_t channels, int16_t* frames) {
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const uint8_t* data = block + channel * AU_ADPCM_BLOCK_BYTES;
        AdpcmChannelState state;
        state.sample = static_cast<int16_t>(data[0] | data[1] << 8);
        state.index = std::min<int32_t>(data[2], 88);
        int16_t* out = frames + channel;
        out[0] = static_cast<int16_t>(state.sample);
        uint32_t frame = 1;
        for (uint32_t byte = 4; byte < AU_ADPCM_BLOCK_BYTES; ++byte) {
            out[frame++ * channels] = state.Next(data[byte] & 0xF);
            // The last byte's high nibble would be a 65th sample: not used.
            if (frame < AU_ADPCM_BLOCK_FRAMES) out[frame++ * channels] = state.Next(data[byte] >> 4);
        }
    }
}
