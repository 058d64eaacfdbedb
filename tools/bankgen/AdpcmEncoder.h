// Our IMA ADPCM encoder for the engine's block layout: per channel a 36-byte
// block of a 16-bit first sample, a step index, an unused byte and 32 data
// bytes, which decode to 64 samples (two per byte, low nibble first; the
// high nibble of the last byte is never decoded). A multichannel block is one
// such block per channel, in channel order.
#pragma once

#include <cstdint>
#include <vector>

namespace bankgen {

constexpr uint32_t kAdpcmFramesPerBlock = 64;
constexpr uint32_t kAdpcmBlockBytesPerChannel = 36;

// Encodes `frames` interleaved frames of `channels` channels. A last block
// that is not full repeats the last frame, so the tail holds still instead of
// clicking to 0. Each nibble is the one whose decoded sample, worked out with
// the decoder's own integer arithmetic and clamps, stays nearest the input
// over that sample and the next; a block starts with the step index the
// previous block of its channel ended with (the first block with the best of
// all 89).
std::vector<uint8_t> EncodeAdpcm(const int16_t* interleaved, uint32_t frames, uint16_t channels);

// The number of blocks `frames` frames take.
uint32_t AdpcmBlockCount(uint32_t frames);

}  // namespace bankgen
