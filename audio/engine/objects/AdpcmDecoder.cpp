// The IMA/DVI ADPCM block decoder.
#include "audio/engine/objects/AdpcmDecoder.h"

#include <algorithm>

namespace {

// Decodes one block per channel into interleaved 16-bit frames. AuDecodeAdpcmBlock loads the
// starting sample and step index from each channel's header, then feeds the nibbles in order
// through Next, which carries both values forward; a nibble cannot be decoded without those before
// it.
struct AdpcmChannelState {
    int32_t sample;
    int32_t index;

    int16_t Next(uint32_t nibble) {
        const int32_t step = AU_ADPCM_STEPS[index];
        // With a step of 16, nibble 3 gives 7 * 16 / 8 = 14 and nibble 11, the same with the sign
        // bit, gives -14.
        int32_t difference = ((2 * static_cast<int32_t>(nibble & 7) + 1) * step) / 8;
        if ((nibble & 8) != 0) difference = -difference;
        sample = std::clamp(sample + difference, -32768, 32767);
        // Moved after the step was used, so it affects the next nibble; the clamp keeps that table
        // lookup in range.
        index = std::clamp(index + AU_ADPCM_INDEX_MOVES[nibble & 15], 0, 88);
        return static_cast<int16_t>(sample);
    }
};

}  // namespace

void AuDecodeAdpcmBlock(const uint8_t* block, uint32_t channels, int16_t* frames) {
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const uint8_t* data = block + channel * AU_ADPCM_BLOCK_BYTES;
        AdpcmChannelState state;
        state.sample = static_cast<int16_t>(data[0] | data[1] << 8);
        // A header byte above 88 would index past the step table.
        state.index = std::min<int32_t>(data[2], 88);
        int16_t* out = frames + channel;
        out[0] = static_cast<int16_t>(state.sample);
        uint32_t frame = 1;
        for (uint32_t byte = 4; byte < AU_ADPCM_BLOCK_BYTES; ++byte) {
            // The low nibble comes first. With two channels, frame 1 of channel 1 lands in
            // frames[3].
            out[frame++ * channels] = state.Next(data[byte] & 0xF);
            // The last byte's high nibble would be a 65th sample: not used.
            if (frame < AU_ADPCM_BLOCK_FRAMES)
                out[frame++ * channels] = state.Next(data[byte] >> 4);
        }
    }
}
