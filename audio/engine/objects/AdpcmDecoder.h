// IMA ADPCM in the engine's layout: per channel a block of 36 bytes (the
// first sample as s16, the step index, an unused byte, 32 data bytes) gives
// 64 samples; the channels' blocks follow each other.
#pragma once

#include <cstdint>

constexpr uint32_t AU_ADPCM_BLOCK_BYTES = 36;   // per channel
constexpr uint32_t AU_ADPCM_BLOCK_FRAMES = 64;

// Decodes one multichannel block (36 x channels bytes) into 64 interleaved
// frames. Indexes out of the table's range are clamped, as the nibbles'
// own index moves are.
void AuDecodeAdpcmBlock(const uint8_t* block, uint32_t channels, int16_t* frames);
