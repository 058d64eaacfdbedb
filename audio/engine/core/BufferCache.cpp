// The lower engine's cache of mixing-buffer storage. Every buffer of a class
// is allocated at the class's full size, so a buffer released by a smaller
// request of the class serves any larger request of the same class.
#include <cstdint>

#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

namespace {

constexpr uint32_t kClassBytes = 1024;
constexpr uint32_t kNumClasses = 24;
constexpr uint32_t kKeptPerClass = 2;

// Free buffers of each class; the last one returned is handed out first.
struct BufferCacheState {
    void* kept[kNumClasses][kKeptPerClass] = {};
    uint32_t count[kNumClasses] = {};
};

BufferCacheState g_cache;

// Class k holds buffers of k * 1 KiB + 1 up to (k + 1) * 1 KiB; anything
// smaller counts as 1 KiB.
uint32_t ClassOf(uint32_t size) {
    if (size < kClassBytes) size = kClassBytes;
    return (size - 1) / kClassBytes;
}

}  // namespace

void* CAuLowerEngine::GetCachedBuffer(uint32_t size) {
    const uint32_t sizeClass = ClassOf(size);
    if (sizeClass >= kNumClasses) return AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, size);
    uint32_t& count = g_cache.count[sizeClass];
    if (count > 0) {
        --count;
        void* buffer = g_cache.kept[sizeClass][count];
        g_cache.kept[sizeClass][count] = nullptr;
        return buffer;
    }
    return AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, (sizeClass + 1) * kClassBytes);
}

void CAuLowerEngine::ReleaseCachedBuffer(uint32_t size, void* buffer) {
    if (buffer == nullptr) return;
    const uint32_t sizeClass = ClassOf(size);
    if (sizeClass < kNumClasses && g_cache.count[sizeClass] < kKeptPerClass) {
        g_cache.kept[sizeClass][g_cache.count[sizeClass]++] = buffer;
        return;
    }
    AU::MemoryMgr::Free(g_LEngineDefaultPoolId, buffer);
}

void CAuLowerEngine::FreeCachedBuffers() {
    for (uint32_t sizeClass = 0; sizeClass < kNumClasses; ++sizeClass) {
        for (uint32_t i = 0; i < g_cache.count[sizeClass]; ++i) {
            AU::MemoryMgr::Free(g_LEngineDefaultPoolId, g_cache.kept[sizeClass][i]);
            g_cache.kept[sizeClass][i] = nullptr;
        }
        g_cache.count[sizeClass] = 0;
    }
}
