// WAVE media the engine's sources read: 16-bit PCM in the extensible form
// (tag 0xFFFE) or our ADPCM (tag 2), mono to 5.1 with the channel mask, a
// loop (smpl) and markers (cue points labelled in a LIST "adtl").
//
// Our ADPCM "fmt " is 24 bytes: the 16 standard fields (tag 2, channels,
// rate, bytes per second, block align 36 x channels, 4 bits per sample), the
// extension size 6, the frames per block (64), then the u32 channel mask at
// byte 20, where the extensible form keeps it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bankgen {

// Vorbis media is ours too (tools/bankgen/VorbisEncoder.h).
enum class WaveEncoding : uint8_t { Pcm16, Adpcm, Vorbis };

constexpr uint16_t kWaveTagExtensible = 0xFFFE;
constexpr uint16_t kWaveTagAdpcm = 2;
constexpr uint16_t kWaveMaxChannels = 6;

// Speaker bits as the engine numbers them.
constexpr uint32_t kSpeakerFrontLeft = 0x1;
constexpr uint32_t kSpeakerFrontRight = 0x2;
constexpr uint32_t kSpeakerCenter = 0x4;
constexpr uint32_t kSpeakerLfe = 0x8;
constexpr uint32_t kSpeakerRearLeft = 0x10;
constexpr uint32_t kSpeakerRearRight = 0x20;

// The mask a file of that many channels gets by default: mono is the
// center, 2 stereo, 3 adds the center, 4 is quad, 5 is 5.0, 6 is 5.1; 0
// for counts the engine does not play.
uint32_t DefaultChannelMask(uint16_t channels);

struct WaveLoop {
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;  // inclusive
};

struct WaveMarker {
    uint32_t cueId = 0;
    uint32_t frame = 0;
    std::string label;  // none when empty
};

struct WaveDescription {
    WaveEncoding encoding = WaveEncoding::Pcm16;
    uint32_t sampleRate = 48000;
    uint16_t channels = 1;
    uint32_t channelMask = 0;     // 0: DefaultChannelMask(channels)
    std::vector<int16_t> frames;  // interleaved, channels samples per frame
    std::optional<WaveLoop> loop;
    std::vector<WaveMarker> markers;
};

// The file's bytes: "fmt ", then "cue " and LIST "adtl" when there are
// markers, "smpl" when there is a loop, "seek" for Vorbis, then "data". ADPCM data holds whole
// blocks: a last partial block repeats the last frame. Nothing is checked:
// the damaged-media variants are written through the same function.
std::vector<uint8_t> WriteWave(const WaveDescription& wave);

// A sine of `frequency` Hz at `amplitude` (of full scale) on every channel,
// `frames` frames long.
WaveDescription MakeSineWave(WaveEncoding encoding, float frequency, uint32_t frames,
                             uint32_t sampleRate, uint16_t channels = 1, float amplitude = 0.5f);

}  // namespace bankgen
