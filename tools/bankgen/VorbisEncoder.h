// Vorbis media of our own, encoded through libvorbisenc: the Ogg stream of a
// WAVE's data chunk, its pages holding whole packets, and the seek table of
// (frame, byte offset) pairs at page starts that the engine's Vorbis sources
// restart from. The same frames and quality give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace bankgen {

struct WaveDescription;

constexpr uint16_t kWaveTagVorbis = 0x4F56;
constexpr uint32_t kCodecVorbis = 0x00030001;
// Enough entries for any length while the header still fits a streamed
// file's first 2048-byte buffer: long streams list every n-th page.
constexpr uint32_t kVorbisMaxSeekEntries = 160;

struct VorbisSeekEntry {
    uint32_t frame = 0;       // the first frame decoded from the page
    uint32_t byteOffset = 0;  // of the page in the stream
};

struct VorbisStream {
    std::vector<uint8_t> ogg;
    std::vector<VorbisSeekEntry> seek;  // the first audio page first, at frame 0
    uint32_t totalFrames = 0;
    bool ok = false;  // false when the encoder refused the format
};

// Encodes the wave's frames (channels in the order of its mask) at the
// quality (-0.1..1).
VorbisStream EncodeVorbis(const WaveDescription& wave, float quality = 0.4f);

// The 28-byte "fmt " of our Vorbis media and the "seek" chunk's body.
std::vector<uint8_t> VorbisFormatBody(const WaveDescription& wave, uint32_t channelMask,
                                      const VorbisStream& stream);
std::vector<uint8_t> VorbisSeekBody(const VorbisStream& stream);

}  // namespace bankgen
