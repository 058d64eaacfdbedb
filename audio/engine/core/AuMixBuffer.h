// The audio buffer that voices, busses, effect plug-ins and sinks hand each
// other, and the packed audio format given to plug-ins.
#pragma once

#include <bit>
#include <cstdint>

#include "audio/engine/core/AuTypes.h"

class CAuPlaybackInstance;

// A marker of a playing source: one cue of its media.
struct AuMarker {
    uint32_t identifier = 0;      // the cue id
    uint32_t position = 0;        // frames from the start of the media
    const char* label = nullptr;  // zero-terminated, owned by the source's marker list; or null
};

// A marker that falls inside a buffer, for the marker callback.
struct AuBufferMarker {
    CAuPlaybackInstance* source = nullptr;  // the instance whose media holds the cue
    uint32_t offsetInBuffer = 0;            // frames from the buffer's first frame
    AuMarker marker;
};

// The position a source reports for its playing id: where a buffer's first
// frame sits in its source, what the play-position table takes.
struct AuPositionInfo {
    uint32_t position = 0;    // samples from the source's start
    float rate = 1.0f;        // playback rate, 1 is normal
    uint32_t duration = 0;    // samples
    uint32_t sampleRate = 0;  // of the source
};
// A buffer record whose stages reported no position carries this.
constexpr AuPositionInfo AU_NO_POSITION{0xFFFFFFFF, 1.0f, 0xFFFFFFFF, 1};
constexpr bool AuHasPosition(const AuPositionInfo& info) {
    return info.position != 0xFFFFFFFF;
}

// Planar 32-bit float samples: channel c starts at data + c * maxFrames.
// Planes run front left, front right, centre, rear left, rear right, LFE.
// Sources hand interleaved frames in the same shape until the pitch stage
// converts them. Markers and the position record travel with the samples
// down the voice's stages.
struct AuMixBuffer {
    float* data = nullptr;              // owned by whoever allocated the storage
    AuChannelMask channelMask = 0;      // 18 defined bits, one per channel
    AURESULT state = AU_DataNeeded;     // AU_DataNeeded, AU_DataReady or AU_NoMoreData
    uint16_t maxFrames = 0;             // capacity of each plane
    uint16_t validFrames = 0;           // frames that hold samples
    AuBufferMarker* markers = nullptr;  // lower-engine pool, owned by the buffer's holder
    uint32_t markerCount = 0;
    AuPositionInfo position = AU_NO_POSITION;
    // Bytes Allocate took from the buffer cache: Release gives back exactly
    // these, whatever SetChannelMask did to the mask since.
    uint32_t storageBytes = 0;

    uint32_t NumChannels() const { return static_cast<uint32_t>(std::popcount(channelMask)); }
    float* Plane(uint32_t channel) const { return data + channel * maxFrames; }

    // Storage and marker operations use the lower engine's buffer cache and
    // pool: audio thread only.
    //
    // Storage of channels x capacity floats from the buffer cache;
    // AU_InsufficientMemory leaves the record without storage and its
    // capacity as it was. Sets mask and capacity, valid frames 0.
    [[nodiscard]] AURESULT Allocate(uint16_t capacity, AuChannelMask mask);
    // Gives the storage back to the cache.
    void Release();
    void FreeMarkers();
    // The first `frames` samples of every plane.
    void ZeroPlanar(uint32_t frames);
    // The first frames x channels floats, while the data is still interleaved.
    void ZeroInterleaved(uint32_t frames);
    // The mask alone: storage, capacity and frame counts stay.
    AURESULT SetChannelMask(AuChannelMask mask) {
        channelMask = mask;
        return AU_Success;
    }
    // Appends copies of the markers whose offset lies in [start, start +
    // frames), each at offset 0 of this buffer. When the longer list cannot
    // be had this buffer's markers are dropped and the answer is
    // AU_InsufficientMemory.
    AURESULT AppendMarkers(const AuBufferMarker* from, uint32_t count, uint32_t start,
                           uint32_t frames);
};

// The number of channels of a mask: one per bit set.
inline uint32_t AuChannelCount(AuChannelMask mask) {
    return static_cast<uint32_t>(std::popcount(mask));
}

// Two 32-bit words: the sample rate, then the channel mask (bits 0-17), bits
// per sample (18-23), block align (24-28), type (29-30) and interleave id
// (bit 31: 0 interleaved, 1 planar).
struct AuAudioFormat {
    uint32_t sampleRate = 0;
    uint32_t packed = 0;

    uint32_t GetChannelMask() const { return packed & 0x3FFFF; }
    uint32_t GetBitsPerSample() const { return (packed >> 18) & 0x3F; }
    uint32_t GetBlockAlign() const { return (packed >> 24) & 0x1F; }
    uint32_t GetType() const { return (packed >> 29) & 0x3; }
    uint32_t GetInterleaveID() const { return packed >> 31; }
    uint32_t GetNumChannels() const {
        return static_cast<uint32_t>(std::popcount(GetChannelMask()));
    }
};

// Values wider than their fields are cut.
inline void AuSampleFormat(AuAudioFormat& format, uint32_t sampleRate, uint32_t channelMask,
                           uint32_t bitsPerSample, uint32_t blockAlign, uint32_t type,
                           uint32_t interleaveId) {
    format.sampleRate = sampleRate;
    format.packed = (channelMask & 0x3FFFF) | ((bitsPerSample & 0x3F) << 18) |
                    ((blockAlign & 0x1F) << 24) | ((type & 0x3) << 29) |
                    ((interleaveId & 0x1) << 31);
}

// Sample types of the packed format.
constexpr uint32_t AU_INT = 0;
constexpr uint32_t AU_FLOAT = 1;
constexpr uint32_t AU_INTERLEAVED = 0;
constexpr uint32_t AU_NONINTERLEAVED = 1;
