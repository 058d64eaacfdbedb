// The memory of one surface or volume level: every resource of the layer
// owns its texels, so locks hand out real bytes on both devices.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/gpu/D3D9Formats.h"

namespace gpu::detail {

// Every change of any level that a backend's copy or its marks depend on,
// counted process-wide (a level of any device counts): a new revision, or a
// read-back that made memory and backend alike again. A backend that finds
// the count it saw knows no level changed since, without visiting one.
// Relaxed: levels change on their device's thread; the count only orders
// that thread's own looks.
inline std::atomic<uint64_t> g_imageChanges{0};
inline uint64_t ImageChangeCount() { return g_imageChanges.load(std::memory_order_relaxed); }
inline void CountImageChange() { g_imageChanges.fetch_add(1, std::memory_order_relaxed); }

struct ImageLevel {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t rowPitch = 0;    // bytes of a row of texels (of blocks when compressed)
    uint32_t slicePitch = 0;  // bytes of one depth slice
    std::vector<uint8_t> bytes;
    // Bumped by every write (an unlock without READONLY, a copy into it); a
    // backend re-uploads when its copy is of an older revision.
    uint32_t revision = 1;
    // A write: the next revision, counted.
    void Written() {
        ++revision;
        CountImageChange();
    }
    // The backend's copy is newer (it was drawn into); a lock or a copy out
    // of the level asks the backend to read it back first.
    bool deviceNewer = false;
    bool locked = false;

    void Allocate(D3DFORMAT levelFormat, uint32_t levelWidth, uint32_t levelHeight,
                  uint32_t levelDepth);
    uint8_t* Texel(uint32_t x, uint32_t y, uint32_t z = 0);
};

// Size of mip level `level` of an extent (at least 1).
inline uint32_t LevelExtent(uint32_t extent, uint32_t level) {
    const uint32_t value = level >= 32 ? 0 : extent >> level;
    return value ? value : 1;
}
// Levels of a full chain down to 1 x 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height, uint32_t depth);

}  // namespace gpu::detail
