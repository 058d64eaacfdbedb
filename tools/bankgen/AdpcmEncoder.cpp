// The ADPCM encoder: an analysis-by-synthesis search over the decoder's own
// steps, so what the engine decodes is what the search measured.
#include "tools/bankgen/AdpcmEncoder.h"

#include <cstdlib>

#include "audio/engine/objects/AdpcmDecoder.h"

namespace bankgen {

namespace {

constexpr uint32_t kDataBytes = 32;

// The decoder's state between two samples.
struct DecoderState {
    int32_t sample = 0;
    int32_t index = 0;
};

// One nibble exactly as the engine decodes it.
DecoderState Step(DecoderState state, uint32_t nibble) {
    const int32_t step = AU_ADPCM_STEPS[state.index];
    int32_t difference = ((2 * static_cast<int32_t>(nibble & 7) + 1) * step) / 8;
    if ((nibble & 8) != 0) difference = -difference;
    int32_t sample = state.sample + difference;
    if (sample > 32767) sample = 32767;
    if (sample < -32768) sample = -32768;
    int32_t index = state.index + AU_ADPCM_INDEX_MOVES[nibble];
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    return DecoderState{sample, index};
}

int64_t Squared(int32_t value) {
    return static_cast<int64_t>(value) * value;
}

// The nibble for `target`, looking one sample further when there is one:
// a nibble that lands a little off but leaves a step that can follow the
// signal beats one that lands closer and leaves the step stuck.
uint32_t ChooseNibble(DecoderState state, int32_t target, const int32_t* next) {
    uint32_t best = 0;
    int64_t bestError = -1;
    for (uint32_t nibble = 0; nibble < 16; ++nibble) {
        const DecoderState after = Step(state, nibble);
        int64_t error = Squared(after.sample - target);
        if (next != nullptr) {
            int64_t nextError = -1;
            for (uint32_t following = 0; following < 16; ++following) {
                const int64_t e = Squared(Step(after, following).sample - *next);
                if (nextError < 0 || e < nextError) nextError = e;
            }
            error += nextError;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = nibble;
        }
    }
    return best;
}

// Encodes one channel's 64 samples into `out` (36 bytes) from `index`;
// returns the index the decoder ends the block with and adds the squared
// error to `error`. Without `lookAhead` each nibble only minds its own
// sample: a quick measure for choosing among start indexes.
int32_t EncodeBlock(const int32_t* samples, int32_t index, bool lookAhead, uint8_t* out,
                    int64_t& error) {
    const auto first = static_cast<uint16_t>(static_cast<int16_t>(samples[0]));
    out[0] = static_cast<uint8_t>(first);
    out[1] = static_cast<uint8_t>(first >> 8);
    out[2] = static_cast<uint8_t>(index);
    out[3] = 0;
    DecoderState state{samples[0], index};
    for (uint32_t i = 1; i < kAdpcmFramesPerBlock; ++i) {
        const int32_t* next = lookAhead && i + 1 < kAdpcmFramesPerBlock ? &samples[i + 1] : nullptr;
        const uint32_t nibble = ChooseNibble(state, samples[i], next);
        state = Step(state, nibble);
        error += Squared(state.sample - samples[i]);
        // Sample 1 is the low nibble of data byte 0, sample 2 its high one.
        const uint32_t at = 4 + (i - 1) / 2;
        if ((i - 1) % 2 == 0) {
            out[at] = static_cast<uint8_t>(nibble);
        } else {
            out[at] = static_cast<uint8_t>(out[at] | (nibble << 4));
        }
    }
    return state.index;
}

}  // namespace

uint32_t AdpcmBlockCount(uint32_t frames) {
    return (frames + kAdpcmFramesPerBlock - 1) / kAdpcmFramesPerBlock;
}

std::vector<uint8_t> EncodeAdpcm(const int16_t* interleaved, uint32_t frames, uint16_t channels) {
    std::vector<uint8_t> out;
    if (channels == 0 || frames == 0) return out;
    const uint32_t blocks = AdpcmBlockCount(frames);
    out.assign(static_cast<size_t>(blocks) * kAdpcmBlockBytesPerChannel * channels, 0);
    std::vector<int32_t> indexes(channels, -1);
    int32_t samples[kAdpcmFramesPerBlock];
    static_assert(4 + kDataBytes == kAdpcmBlockBytesPerChannel);
    for (uint32_t block = 0; block < blocks; ++block) {
        for (uint16_t channel = 0; channel < channels; ++channel) {
            for (uint32_t i = 0; i < kAdpcmFramesPerBlock; ++i) {
                uint32_t frame = block * kAdpcmFramesPerBlock + i;
                if (frame >= frames) frame = frames - 1;
                samples[i] = interleaved[static_cast<size_t>(frame) * channels + channel];
            }
            uint8_t* blockOut = out.data() + (static_cast<size_t>(block) * channels + channel) *
                                                 kAdpcmBlockBytesPerChannel;
            if (indexes[channel] < 0) {
                // The first block tries every start and keeps the closest.
                int64_t bestError = -1;
                int32_t bestIndex = 0;
                for (int32_t start = 0; start < 89; ++start) {
                    int64_t error = 0;
                    EncodeBlock(samples, start, false, blockOut, error);
                    if (bestError < 0 || error < bestError) {
                        bestError = error;
                        bestIndex = start;
                    }
                }
                indexes[channel] = bestIndex;
            }
            int64_t error = 0;
            indexes[channel] = EncodeBlock(samples, indexes[channel], true, blockOut, error);
        }
    }
    return out;
}

}  // namespace bankgen
