// The header of WAVE media: the format chunk, the loop of a "smpl" chunk, the
// cue points and their labels, the Vorbis seek table and where the sample
// data lies. Every size is checked against the bytes that hold it.
//
// Thread safety: any thread; marker lists belong to one source.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"

// The cue points of a source, labels included, in the lower-engine pool.
class CAuMarkerList {
public:
    CAuMarkerList() = default;
    ~CAuMarkerList() { Term(); }
    CAuMarkerList(const CAuMarkerList&) = delete;
    CAuMarkerList& operator=(const CAuMarkerList&) = delete;

    // Room for `count` markers without labels; false without memory.
    bool Allocate(uint32_t count);
    // Copies the label (up to `size` bytes, stopped at a zero) to the marker
    // with that cue id; false without memory. An unknown id is passed over.
    bool SetLabel(uint32_t cueId, const uint8_t* text, uint32_t size);
    void Term();

    uint32_t Count() const { return m_count; }
    const AuMarker& operator[](uint32_t index) const { return m_markers[index]; }
    AuMarker& operator[](uint32_t index) { return m_markers[index]; }

private:
    AuMarker* m_markers = nullptr;
    uint32_t m_count = 0;
};

// The fields of a "fmt " chunk that the sources read. Ours and the
// extensible form both keep the channel mask at byte 20.
struct AuWaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t channelMask = 0;  // 0 when the chunk is shorter than 24 bytes
};

constexpr uint16_t AU_WAVE_TAG_ADPCM = 2;
constexpr uint16_t AU_WAVE_TAG_EXTENSIBLE = 0xFFFE;

struct AuWaveHeader {
    const uint8_t* fmt = nullptr;  // the first "fmt " chunk's body
    uint32_t fmtSize = 0;
    bool hasLoop = false;  // the first loop of a "smpl" chunk
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;  // inclusive
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;  // of the data chunk's body from the start of the media
    const uint8_t* seekTable = nullptr;
    uint32_t seekSize = 0;
};

// AU_Success once the data chunk is found; AU_InvalidParameter for no bytes;
// AU_InvalidFile for a header that is not RIFF WAVE (or XWMA), a chunk that
// runs past the bytes given (the data chunk's body excepted: streams hand
// over the header alone), cue points or labels past their chunk, a cue or
// data chunk before the format, a data chunk at an odd offset, or no data
// chunk. Markers are read only when
// a list is given.
AURESULT AuParseWaveHeader(const uint8_t* data, uint32_t size, AuWaveHeader& header,
                           CAuMarkerList* markers);

// The format chunk's fields; AU_InvalidFile when it is shorter than its 16
// standard bytes.
AURESULT AuReadWaveFormat(const AuWaveHeader& header, AuWaveFormat& format);
