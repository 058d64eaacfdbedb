// Marks pooled memory that nobody may touch, so that AddressSanitizer still
// catches overflows and use-after-free inside the allocator's own blocks.
// Everything here compiles to nothing outside sanitizer builds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/System/BuildFeatures.h"

#if defined(FV_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>

#include <mutex>
#endif

namespace tov {

#if defined(FV_ADDRESS_SANITIZER)
constexpr bool kMemoryPoisoning = true;
#else
constexpr bool kMemoryPoisoning = false;
#endif

#if defined(FV_ADDRESS_SANITIZER)
// The sanitizer keeps one mark per 8 bytes and rewrites it without atomicity.
// A block that does not start and end on those boundaries shares a mark with
// its neighbour, which another thread may be handing out or taking back at the
// same moment (caches hold blocks of any chunk): such changes take turns, or
// one thread's rewrite could undo the other's and mark a live block poisoned.
inline std::mutex& SharedMarkLock() {
    static std::mutex lock;
    return lock;
}

inline bool MayShareMarks(const void* address, size_t size) {
    return ((reinterpret_cast<uintptr_t>(address) | size) & 7) != 0;
}
#endif

inline void PoisonMemory(const void* address, size_t size) {
#if defined(FV_ADDRESS_SANITIZER)
    if (MayShareMarks(address, size)) {
        std::lock_guard<std::mutex> turn(SharedMarkLock());
        ASAN_POISON_MEMORY_REGION(address, size);
        return;
    }
    ASAN_POISON_MEMORY_REGION(address, size);
#else
    (void)address;
    (void)size;
#endif
}

inline void UnpoisonMemory(const void* address, size_t size) {
#if defined(FV_ADDRESS_SANITIZER)
    if (MayShareMarks(address, size)) {
        std::lock_guard<std::mutex> turn(SharedMarkLock());
        ASAN_UNPOISON_MEMORY_REGION(address, size);
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(address, size);
#else
    (void)address;
    (void)size;
#endif
}

// A live block always has its first byte handed out; reading it through the
// sanitizer's instrumentation reports a double or foreign release right where
// it happens, before the allocator unpoisons anything to find the block's size.
inline void CheckLiveBlock(const void* block) {
#if defined(FV_ADDRESS_SANITIZER)
    (void)*static_cast<const volatile uint8_t*>(block);
#else
    (void)block;
#endif
}

}  // namespace tov
