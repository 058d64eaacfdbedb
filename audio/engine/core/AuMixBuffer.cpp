// Storage and marker lists of buffer records: storage comes from the lower
// engine's buffer cache so that a steady mix takes no block; markers from
// the lower-engine pool.
#include "audio/engine/core/AuMixBuffer.h"

#include <cstring>

#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

uint32_t StorageBytes(uint32_t channels, uint32_t frames) {
    return channels * frames * static_cast<uint32_t>(sizeof(float));
}

}  // namespace

AURESULT AuMixBuffer::Allocate(uint16_t capacity, AuChannelMask mask) {
    const uint32_t bytes = StorageBytes(static_cast<uint32_t>(std::popcount(mask)), capacity);
    void* storage = CAuLowerEngine::GetCachedBuffer(bytes);
    if (storage == nullptr) return AU_InsufficientMemory;
    data = static_cast<float*>(storage);
    storageBytes = bytes;
    channelMask = mask;
    maxFrames = capacity;
    validFrames = 0;
    return AU_Success;
}

// The size goes back as it was taken: a buffer filed under a larger class
// than its storage would later be handed to a request it cannot hold.
// Storage that Allocate did not take (storageBytes 0) is not the cache's.
void AuMixBuffer::Release() {
    if (data != nullptr && storageBytes != 0)
        CAuLowerEngine::ReleaseCachedBuffer(storageBytes, data);
    data = nullptr;
    storageBytes = 0;
    maxFrames = 0;
}

void AuMixBuffer::FreeMarkers() {
    if (markers != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, markers);
    markers = nullptr;
    markerCount = 0;
}

void AuMixBuffer::ZeroPlanar(uint32_t frames) {
    if (frames == 0 || data == nullptr) return;
    const uint32_t channels = NumChannels();
    for (uint32_t channel = 0; channel < channels; ++channel)
        std::memset(Plane(channel), 0, frames * sizeof(float));
}

void AuMixBuffer::ZeroInterleaved(uint32_t frames) {
    if (frames == 0 || data == nullptr) return;
    std::memset(data, 0, static_cast<size_t>(frames) * NumChannels() * sizeof(float));
}

AURESULT AuMixBuffer::AppendMarkers(const AuBufferMarker* from, uint32_t count, uint32_t start,
                                    uint32_t frames) {
    auto inRange = [&](const AuBufferMarker& marker) {
        return marker.offsetInBuffer >= start && marker.offsetInBuffer - start < frames;
    };
    uint32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (inRange(from[i])) ++added;
    }
    if (added == 0) return AU_Success;

    auto* grown = static_cast<AuBufferMarker*>(AU::MemoryMgr::Malloc(
        g_LEngineDefaultPoolId, (markerCount + added) * sizeof(AuBufferMarker)));
    if (grown == nullptr) {
        FreeMarkers();
        return AU_InsufficientMemory;
    }
    if (markerCount != 0) std::memcpy(grown, markers, markerCount * sizeof(AuBufferMarker));
    uint32_t next = markerCount;
    for (uint32_t i = 0; i < count; ++i) {
        if (!inRange(from[i])) continue;
        grown[next] = from[i];
        grown[next].offsetInBuffer = 0;
        ++next;
    }
    if (markers != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, markers);
    markers = grown;
    markerCount = next;
    return AU_Success;
}
