// Our Vorbis media and the decoder both Vorbis sources share.
//
// The media is a RIFF WAVE:
// - "fmt " of 28 bytes: tag AU_WAVE_TAG_VORBIS, channels, rate, average bytes
//   per second, block align 1, bits per sample 0, extension size 10, a
//   reserved u16, the u32 channel mask at byte 20 (where PCM and ADPCM keep
//   it) and the u32 total frames at byte 24;
// - "seek": pairs {u32 frame, u32 byte offset into the data} at page starts,
//   both rising; decoding from that page gives that frame first;
// - "data": one Ogg Vorbis stream whose pages hold whole packets, channels in
//   the order of the mask's bits, as in PCM.
// The seek chunk comes before the data, so a streamed file's first buffer
// holds the whole header.
//
// Thread safety: a decoder belongs to one source, on the audio thread.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/objects/WaveHeader.h"

constexpr uint16_t AU_WAVE_TAG_VORBIS = 0x4F56;
constexpr uint32_t AU_VORBIS_FMT_BYTES = 28;
constexpr uint32_t AU_VORBIS_SEEK_ENTRY_BYTES = 8;

struct AuVorbisSeekEntry {
    uint32_t frame = 0;       // the first frame decoded from this page
    uint32_t byteOffset = 0;  // of the page, from the start of the data chunk's body
};

// The total frames of a Vorbis fmt; AU_InvalidFile when the chunk is not ours.
AURESULT AuReadVorbisFormat(const AuWaveHeader& header, const AuWaveFormat& format,
                            uint32_t& totalFrames);

// A seek table of the media, checked once: at least one entry, the first at
// frame 0, frames and offsets rising, offsets inside the data and frames below the total.
class CAuVorbisSeekTable {
public:
    CAuVorbisSeekTable() = default;
    ~CAuVorbisSeekTable() { Term(); }
    CAuVorbisSeekTable(const CAuVorbisSeekTable&) = delete;
    CAuVorbisSeekTable& operator=(const CAuVorbisSeekTable&) = delete;

    // Copies the table into the lower-engine pool (a streamed source's header
    // buffer goes back to the stream). AU_InvalidFile for a bad table,
    // AU_InsufficientMemory without memory.
    AURESULT Init(const uint8_t* table, uint32_t size, uint32_t dataSize, uint32_t totalFrames);
    void Term();

    uint32_t Count() const { return m_count; }
    const AuVorbisSeekEntry& operator[](uint32_t index) const { return m_entries[index]; }
    // The last entry at or before the frame.
    uint32_t Find(uint32_t frame) const;

private:
    AuVorbisSeekEntry* m_entries = nullptr;
    uint32_t m_count = 0;
};

class CAuVorbisDecoder {
public:
    CAuVorbisDecoder() = default;
    ~CAuVorbisDecoder() { Term(); }
    CAuVorbisDecoder(const CAuVorbisDecoder&) = delete;
    CAuVorbisDecoder& operator=(const CAuVorbisDecoder&) = delete;

    // The Ogg and Vorbis states; AU_InsufficientMemory without memory.
    AURESULT Init(uint32_t channels, uint32_t sampleRate, AuChannelMask channelMask);
    void Term();
    bool IsInitialized() const { return m_state != nullptr; }
    bool HeadersRead() const { return m_headersRead; }

    // Bytes of the stream, in order; false when the sync layer cannot take them.
    [[nodiscard]] bool Feed(const uint8_t* data, uint32_t size);
    // Reads the three header packets from what was fed: AU_Success once the
    // synthesis is set up; AU_NoDataReady for more bytes; AU_InvalidFile for
    // a stream that is not Vorbis or not of the format its header gives.
    AURESULT ReadHeaders();
    // The next bytes fed start at a page elsewhere in the stream: what was
    // buffered is dropped.
    void Restart();

    // Decodes into planes of `stride` floats (in the engine's plane order):
    // first drops `drop` frames (counted down), then writes frames from
    // `filled` on until `wanted`. AU_DataReady once `filled` reaches it;
    // AU_NoDataReady when bytes are needed first; AU_Fail when the stream
    // does not decode.
    AURESULT Decode(float* planes, uint32_t stride, uint32_t wanted, uint32_t& filled,
                    uint32_t& drop);

    // Hands the decoder more bytes: AU_DataReady when it fed some, else why
    // not (AU_NoDataReady, AU_NoMoreData, AU_Fail).
    using FeedFunc = AURESULT (*)(void* context, CAuVorbisDecoder& decoder);
    // Up to `wanted` frames into planes, feeding as needed: `filled` frames
    // stand in planes of `filled` floats each. AU_DataReady when all came;
    // else the feed's answer, or AU_Fail when the stream does not decode.
    AURESULT Fill(float* planes, uint32_t wanted, uint32_t& filled, uint32_t& drop, FeedFunc feed,
                  void* context);

private:
    struct State;

    AURESULT NextPacket();

    State* m_state = nullptr;
    uint32_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint8_t m_planeOf[6] = {};  // the plane of each channel of the stream
    uint8_t m_headersSeen = 0;
    bool m_headersRead = false;
    bool m_serialKnown = false;
};
